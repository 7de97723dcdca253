#include "host/platform/decimal_separator.h"

#include <gtest/gtest.h>

namespace {

using namespace host::platform;

TEST(DecimalSeparator, NumbersFollowTheProcessSeparator) {
    struct row {
        char separator;
        char const* text;
        std::optional<double> expected;
        char const* why;
    } const rows[] = {
        {'.', "1.5", 1.5, "plain"},
        {'.', " -2.5e-3 ", -2.5e-3, "blanks, sign and exponent"},
        {'.', "+4", 4.0, "a plus sign"},
        {'.', "1,5", std::nullopt, "the other separator is not a number"},
        {',', "1,5", 1.5, "a decimal comma"},
        {',', "1.5", std::nullopt, "a point under a decimal comma is refused"},
        {'.', "", std::nullopt, "empty"},
        {'.', "1e", std::nullopt, "exponent without digits"},
        {'.', "inf", std::nullopt, "no words"},
        {'.', "1e999", std::nullopt, "out of range"},
        {'.', ".5", 0.5, "no leading digit"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        scoped_decimal_separator sep(r.separator);
        EXPECT_EQ(text_to_double(r.text), r.expected);
    }
    EXPECT_EQ(decimal_separator(), '.');
}

TEST(DecimalSeparator, ScopeRestoresAndTextUsesTheSeparator) {
    set_decimal_separator(',');
    {
        scoped_decimal_separator point;
        EXPECT_EQ(double_to_text(0.25), "0.25");
    }
    EXPECT_EQ(decimal_separator(), ',');
    EXPECT_EQ(double_to_text(0.25), "0,25");
    EXPECT_EQ(text_to_double(double_to_text(1.0 / 3.0)), 1.0 / 3.0);
    set_decimal_separator('.');
}

} // namespace
