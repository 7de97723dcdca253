/*
 * Expands a bus range into one name per member, in the order its bounds are written. The bounds
 * are parsed first, then the size is checked against a limit before memory is reserved. Either
 * failure fills the error text and returns an empty list.
 */
#include "granite/dialect_support/bus.h"

#include "granite/dialect_support/text.h"

#include <charconv>

namespace granite_parser_implementation::grammar {

std::vector<std::string> expand_bus(std::string const& head, std::string const& open,
                                    std::string const& first, std::string const& last,
                                    std::string const& close, std::string const& tail,
                                    std::string* error) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    auto const read = [](std::string const& digits, std::uint64_t& value) {
        auto const result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return !digits.empty() && result.ec == std::errc() &&
               result.ptr == digits.data() + digits.size();
    };
    std::string const name = lower_copy(head);
    if (!read(first, a) || !read(last, b)) {
        *error = "Invalid bus range " + name + open + first + ":" + last + close +
                 ": the bounds must be numbers.";
        return {};
    }
    // One less than the number of names: 3:0 gives 3 and four names, 5:5 gives 0 and one name.
    // Subtracting the smaller bound keeps the unsigned result from wrapping.
    std::uint64_t const members = (a > b ? a - b : b - a);
    if (members >= csMaxBusMembers) {
        *error = "Bus range " + name + open + first + ":" + last + close + " has more than " +
                 std::to_string(csMaxBusMembers) + " members.";
        return {};
    }
    std::vector<std::string> names;
    names.reserve(members + 1);
    for (std::uint64_t i = 0; i <= members; ++i) {
        // A larger first bound counts down, so 3:0 yields 3, 2, 1, 0.
        std::uint64_t const index = a > b ? a - i : a + i;
        names.push_back(name + open + std::to_string(index) + close + tail);
    }
    return names;
}

} // namespace granite_parser_implementation::grammar
