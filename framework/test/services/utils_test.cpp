/*
 * Checks the run-list parser and the string helpers that escape, unescape and quote text, mostly
 * by tables of input, wanted result and reason. SCOPED_TRACE adds the reason to a failure message,
 * which tells the rows of one loop apart. The EXPECT macros let the loop go on, so one bad row
 * does not hide the next. The tests share no state and can run in any order.
 */
#include "osprey/utils/range.h"
#include "osprey/utils/string.h"

#include <gtest/gtest.h>

#include <set>

using items = std::set<std::uint64_t>;

// Validity and contents are checked apart, because an empty set can mean either: "7-3" is valid
// and names nothing, while "1,5,x" is invalid and must also drop the 1 and 5 before the bad piece.
// The range ending at 18446744073709551615 matters because a loop that counts up while the number
// is at most the end would wrap to 0 and never stop.
TEST(utils_range, run_list_cases) {
    struct row {
        char const* text;
        bool valid;
        items expected;
        char const* why;
    };
    row const rows[] = {
        {"3", true, {3}, "one number"},
        {"1,4,10-12", true, {1, 4, 10, 11, 12}, "numbers and a range"},
        {"5-5", true, {5}, "range of one"},
        {"7-3", true, {}, "reversed range names nothing but is valid"},
        {"2,2,1", true, {1, 2}, "a set: ordered, no repeats"},
        {"1-3-5", true, {1, 2, 3, 4, 5}, "middle parts are not looked at"},
        {"007", true, {7}, "leading zeros"},
        {"", true, {}, "empty text: empty and valid"},
        {"18446744073709551615", true, {18446744073709551615ull}, "largest 64-bit number"},
        {"18446744073709551614-18446744073709551615",
         true,
         {18446744073709551614ull, 18446744073709551615ull},
         "a range ending at the largest number terminates"},
        {"1, 2", false, {}, "blank after the comma"},
        {"1,,2", false, {}, "empty piece inside"},
        {",1", false, {}, "empty piece first"},
        {"1,", false, {}, "empty piece last"},
        {"-3", false, {}, "no first number"},
        {"3-", false, {}, "no last number"},
        {"a", false, {}, "not a number"},
        {"+3", false, {}, "no signs"},
        {"18446744073709551616", false, {}, "beyond 64 bits"},
        {"1,5,x", false, {}, "a bad piece empties what came before"},
        {"1-99999999999", false, {}, "too many numbers in one range"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        osprey::utils::range rg(r.text);
        EXPECT_EQ(rg.is_valid(), r.valid);
        EXPECT_EQ(rg.get_items(), r.expected);
    }
}

// A second extraction merges into the set the constructor filled: 1 and 2 stay, and 5 joins them.
TEST(utils_range, extract_items_adds_to_earlier_items) {
    osprey::utils::range rg("1-2");
    rg.extract_items("5");
    EXPECT_EQ(rg.get_items(), (items{1, 2, 5}));
    EXPECT_TRUE(rg.contains(5));
}

// Each row is checked in both directions. The ampersand of a text that already looks like an
// entity must be escaped again, or unescaping would shorten that text and the round trip would
// lose it.
TEST(utils_string, escape_and_unescape_cases) {
    struct row {
        char const* plain;
        char const* escaped;
        char const* why;
    };
    row const rows[] = {
        {"", "", "empty"},
        {"abc", "abc", "nothing special"},
        {"a&b", "a&amp;b", "ampersand"},
        {"x:y", "x&colon;y", "colon"},
        {"f(a)", "f&lparen;a&rparen;", "parentheses"},
        {"<>", "&lt;&gt;", "angle brackets"},
        {"it's \"q\"", "it&apos;s &quot;q&quot;", "quotes"},
        {"&amp;", "&amp;amp;", "an entity text is escaped again"},
        {";", ";", "a semicolon is not special"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::utils::string::escape_string(r.plain), r.escaped);
        EXPECT_EQ(osprey::utils::string::unescape_string(r.escaped), r.plain) << "round trip";
    }
}

// Only unescaping is checked, since most of these texts are not what escaping produces. In the
// third row the second ampersand drops the pending "am" and starts a new entity, so just the angle
// bracket is left.
TEST(utils_string, unescape_edge_cases) {
    struct row {
        char const* in;
        char const* expected;
        char const* why;
    };
    row const rows[] = {
        {"a&lt", "a", "an entity open at the end gives nothing"},
        {"a&", "a", "a lone ampersand at the end gives nothing"},
        {"&am&lt;", "<", "an ampersand restarts the entity"},
        {"a;b", "a;b", "a semicolon outside an entity is kept"},
        {"&;", "", "an empty entity gives nothing"},
        {"&nbsp;x", "&nbsp;x", "an unknown entity is kept as written"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::utils::string::unescape_string(r.in), r.expected);
    }
}

// A quoted file text can neither flood the listing nor reach a terminal as control bytes.
TEST(utils_string, quote_for_message_cases) {
    struct row {
        // A std::string and not a C string, so that an input can hold a zero byte; the row with
        // one passes its length, 3, for the same reason.
        std::string in;
        std::string expected;
        char const* why;
    };
    // The longest input shown whole. The limit counts input bytes, not output characters: 79
    // letters, \x01 and z are 81 bytes, so z is cut, and the result has 79 + 4 + 3 = 86
    // characters.
    std::string const eighty(80, 'a');
    row const rows[] = {
        {"1n", "1n", "printable text is kept"},
        {"", "", "empty"},
        {"\x1b[2J", "\\x1B[2J", "an escape sequence cannot clear the screen"},
        {std::string("a\0b", 3), "a\\x00b", "a zero byte is shown, not a cut"},
        {"\t\r\n\x7f\xff", "\\x09\\x0D\\x0A\\x7F\\xFF", "control, delete and high bytes"},
        {eighty, eighty, "80 bytes are shown whole"},
        {eighty + "b", eighty + "...", "the 81st byte is cut"},
        {std::string(79, 'a') + "\x01z", std::string(79, 'a') + "\\x01...",
         "cut by bytes of the input"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(osprey::utils::string::quote_for_message(r.in), r.expected);
    }
    // The 80 bytes kept plus three dots make 83, however long the input is.
    EXPECT_EQ(osprey::utils::string::quote_for_message(std::string(5'000'000, 'x')).size(), 83u);
}
