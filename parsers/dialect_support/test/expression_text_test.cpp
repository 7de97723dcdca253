// Expressions as a scanner collects them, cleaned into the text the expression parser reads.
#include "granite/dialect_support/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using granite_parser_implementation::clean_expression;

// The first row shows the order of steps: the lines "{X +" and "+ 2}" join to "{X + 2}", the outer
// braces go, then blanks are dropped and letters lowered, giving "x+2". Braces are removed once
// each, the first opening and the last closing one, so "{a}}" keeps a brace that turns into a
// parenthesis.
TEST(clean_expression, continued_braced_and_commented_texts) {
    struct row {
        char const* collected;
        char const* cleaned;
        char const* why;
    } const rows[] = {
        {"{X +\n+ 2}", "x+2", "a continuation's + goes, the one before the line end stays"},
        {"{a*\n* a comment line\n+ b}", "a*b", "a comment line inside the braces is dropped"},
        {"{ R1 \t* {K}  }", "r1*(k)", "outer braces go, inner ones become parentheses"},
        {"'A*B'", "'a*b'", "a quoted expression keeps its quotes"},
        {"{x}\r\n", "x", "carriage returns and blanks at a line end are trimmed"},
        {"{\n\n x \n}", "x", "empty pieces join nothing"},
        {"{a}}", "a)", "only the last closing brace goes, the other becomes a parenthesis"},
        {"", "", "an empty text stays empty"},
        {"+", "", "a piece of only a continuation mark"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A copy, because clean_expression rewrites its argument.
        std::string text = r.collected;
        clean_expression(text);
        EXPECT_EQ(text, r.cleaned);
    }
}

} // namespace
