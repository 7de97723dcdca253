// Bus ranges: the member names in the order written, and the ranges refused before any name is
// made (a bound that is no plain number, more members than the cap).
#include "granite/dialect_support/bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using granite_parser_implementation::grammar::csMaxBusMembers;
using granite_parser_implementation::grammar::expand_bus;

// Both bounds belong to the range, so 3 to 0 gives four names and 5 to 5 gives one. The first
// bound may be the larger; it decides the direction.
TEST(dialect_bus, members_in_the_order_written) {
    struct row {
        char const* head;
        char const* open;
        char const* first;
        char const* last;
        char const* close;
        char const* tail;
        std::vector<std::string> names;
        char const* why;
    } const rows[] = {
        {"NET",
         "<",
         "3",
         "0",
         ">",
         "",
         {"net<3>", "net<2>", "net<1>", "net<0>"},
         "counting down, the head lower-cased"},
        {"d", "[", "0", "2", "]", "", {"d[0]", "d[1]", "d[2]"}, "counting up"},
        {"a", "[", "5", "5", "]", "_x", {"a[5]_x"}, "one member, with its tail"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string error;
        EXPECT_EQ(expand_bus(r.head, r.open, r.first, r.last, r.close, r.tail, &error), r.names);
        // An accepted range must also leave the error text empty.
        EXPECT_EQ(error, "");
    }
}

// A refused range has to give no names at all and a message that repeats the bounds as written.
// Since both ends count, 0:1000000 has 1000001 members, one too many. The bound 4000000000 does
// not fit a signed 32-bit integer, so a count kept in one would go wrong there.
TEST(dialect_bus, ranges_refused_with_their_reason) {
    struct row {
        char const* first;
        char const* last;
        char const* error;
        char const* why;
    } const rows[] = {
        {"0", "1000000", "Bus range a[0:1000000] has more than 1000000 members.",
         "one past the cap"},
        {"0", "4000000000", "Bus range a[0:4000000000] has more than 1000000 members.",
         "far past the cap"},
        {"0", "99999999999999999999",
         "Invalid bus range a[0:99999999999999999999]: the bounds must be numbers.",
         "a bound beyond 64 bits"},
        {"-1", "3", "Invalid bus range a[-1:3]: the bounds must be numbers.", "a signed bound"},
        {"1x", "3", "Invalid bus range a[1x:3]: the bounds must be numbers.", "letters after it"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::string error;
        EXPECT_TRUE(expand_bus("a", "[", r.first, r.last, "]", "", &error).empty());
        EXPECT_EQ(error, r.error);
    }
    // The accepted side of the limit: 999999 down to 0 is exactly 1000000 names, and all of them
    // are really made. It also runs the count downwards, where the refused rows above count up.
    std::string error;
    EXPECT_EQ(expand_bus("a", "[", "999999", "0", "]", "", &error).size(), csMaxBusMembers)
        << "exactly the cap is still a bus";
}

} // namespace
