// The shared fields as the statements read them: numbers cut after their scale letter, names,
// expressions with their locations, and bus ranges that are refused.
#include "support/pspice_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pspice_testing::check_rows;
using pspice_testing::parse_statements;

// The value node of "R1 a b <value>".
std::string resistance(std::string const& value) {
    auto const r = parse_statements("R1 a b " + value + "\n");
    if (!r.ok || !r.root->has_children())
        return "(no parse)";
    auto const& element = *(*r.root)[0];
    auto const& named = *element[2];
    return dialect_testing::summary(named);
}

TEST(pspice_fields, numbers_and_expressions) {
    struct row {
        char const* written;
        char const* value;
        char const* why;
    } const rows[] = {
        {"100", "r=int:100", "an integer without scale letter"},
        {"100k", "r=double:100k", "a scale letter makes a double"},
        {"10kohm", "r=double:10k", "the unit after the scale letter is cut"},
        {"3meg", "r=double:3meg", "meg is one scale"},
        {"2.5ns", "r=double:2.5n", "a decimal number"},
        {"10v", "r=int:10", "a unit alone is cut, the number stays an integer"},
        {"1e-3v", "r=double:1e-3", "an exponent stays"},
        {"{RVAL*2}", "r=expr:rval*2", "a brace expression, lower-cased"},
        {"(1.5)", "r=double:1.5", "a number in parentheses"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(resistance(r.written), r.value) << r.written;
    }
}

// Braces nested 10 000 deep are counted, not recursed into: the parse ends (no stack overflow)
// with the whole text as one expression, its inner braces turned into parentheses.
TEST(pspice_fields, deeply_nested_brace_expression) {
    constexpr int depth = 10000;
    std::string const written = std::string(depth, '{') + "x" + std::string(depth, '}');
    std::string const cleaned = std::string(depth - 1, '(') + "x" + std::string(depth - 1, ')');
    EXPECT_EQ(resistance(written), "r=expr:" + cleaned);
}

// Expressions and identifiers used as values carry their own locations (the end one past the
// last character); numbers carry none.
TEST(pspice_fields, locations_of_values_and_statements) {
    auto const r = parse_statements("R1 a b {RVAL * 2}\nR2 a b R=rval\n");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(
        r.tree(true),
        "evInstance \"r1\" [t.cir[1:1-1:18]]\n"
        "  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
        "  evNamedValue \"r\"\n    evExpressionValue \"rval*2\" [t.cir[1:8-1:18]]\n"
        "  evInstanceMaster \"resistor\"\n  evInstanceMasterType \"device\"\n"
        "evInstance \"r2\" [t.cir[2:1-2:14]]\n"
        "  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
        "  evNamedValue \"r\"\n    evStringButMightBeExpressionValue \"rval\" [t.cir[2:10-2:14]]\n"
        "  evInstanceMaster \"resistor\"\n  evInstanceMasterType \"device\"\n");
}

// A bus range is expanded only within its cap and with plain numbers as bounds: anything else
// is an error of the statement, never a huge allocation.
TEST(pspice_fields, bus_ranges_that_cannot_be_expanded) {
    check_rows({
        {".EXTERNAL INPUT NET<3:0> a[0:4000000000]\n", "",
         "PARSER-4 Bus range a[0:4000000000] has more than 1000000 members.", false,
         "a range past the cap"},
        {".EXTERNAL INPUT d[0:99999999999999999999]\n", "",
         "PARSER-4 Invalid bus range d[0:99999999999999999999]: the bounds must be numbers.", false,
         "a bound beyond 64 bits"},
        {".EXTERNAL INPUT D[-1:3]\n", "", "PARSER-2", false,
         "a signed bound makes no bus: the bracket holds a name, a syntax error here"},
        {".EXTERNAL INPUT NET<3:0>\n", "Control:external",
         "PARSER-4 .EXTERNAL statement is not supported.", true, "a range within the cap"},
    });
}

} // namespace
