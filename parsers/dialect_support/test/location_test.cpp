// The token locations the dialect grammars share: the scanners' moves and the trace's form.
#include "granite/dialect_support/location.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using granite_parser_implementation::location;
using granite_parser_implementation::position;

std::string shown(location const& where) {
    std::ostringstream out;
    out << where;
    return out.str();
}

// A line end starts the next line at column 1; a column never goes below 1; a step starts the
// next token at the end of the last.
TEST(dialect_location, moves_of_the_scanners) {
    std::string const file = "t.cir";
    location where(&file);
    where.columns(4);
    EXPECT_EQ(where.end.column, 5);
    where.lines(2);
    EXPECT_EQ(where.end.line, 3);
    EXPECT_EQ(where.end.column, 1);
    where.lines(0);
    EXPECT_EQ(where.end.line, 3) << "no line moved";
    where.columns(-10);
    EXPECT_EQ(where.end.column, 1) << "never before column 1";
    where.step();
    EXPECT_EQ(where.begin.line, 3);
    EXPECT_EQ(where.begin.column, 1);
}

// The trace shows what the end adds to the begin, with the last character's column.
TEST(dialect_location, trace_form) {
    std::string const file = "t.cir";
    std::string const other = "u.cir";
    EXPECT_EQ(shown(location(position(&file, 2, 3), position(&file, 2, 4))), "t.cir:2.3");
    EXPECT_EQ(shown(location(position(&file, 2, 3), position(&file, 2, 9))), "t.cir:2.3-8");
    EXPECT_EQ(shown(location(position(&file, 2, 3), position(&file, 4, 1))), "t.cir:2.3-4.0");
    EXPECT_EQ(shown(location(position(&file, 2, 3), position(&other, 2, 5))),
              "t.cir:2.3-u.cir:2.4");
}

} // namespace
