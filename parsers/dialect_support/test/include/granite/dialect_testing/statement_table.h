// Tables of statements and the trees they give, for the statement-family tests of a dialect. A
// tree is written on one line (one_line_children of the file's node); messages by their id,
// context messages ("PARSER-4") with their text, joined by "; ".
#pragma once

#include "granite/dialect_testing/parse_support.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace dialect_testing {

struct statement_row {
    char const* netlist;  // the lines of an included file
    char const* tree;     // the children of the file's node
    char const* messages; // the messages reported
    bool ok;              // whether the parse succeeds
    char const* why;
};

// Parses each row's text with `parse` (as an included file) and compares tree, messages and
// result.
void check_rows(std::initializer_list<statement_row> rows,
                std::function<parse_result(std::string const&)> const& parse);

} // namespace dialect_testing
