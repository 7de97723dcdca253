// Tables of statements and the trees they give, for the statement-family tests. A tree is
// written on one line, each node as its type without the "ev" prefix, ":" and the value when it
// has one, and its children in braces:
//
//   Analysis:pz{NamedValue:inp{StringValue:in} NamedValue:type{StringValue:vol}}
//
// Messages are written by their id, context messages ("PARSER-4") with their text, joined by
// "; ".
#pragma once

#include <granite/ast/node.h>

#include <initializer_list>
#include <string>

namespace voltaic3_testing {

struct statement_row {
    char const* netlist;  // the lines of an included file
    char const* tree;     // the children of the file's node
    char const* messages; // the messages reported
    bool ok;              // whether the parse succeeds
    char const* why;
};

[[nodiscard]] std::string one_line_tree(granite::ast::node const& tree);
[[nodiscard]] std::string one_line_children(granite::ast::node const& tree);

// Parses each row's text as an included file and compares tree, messages and result.
void check_rows(std::initializer_list<statement_row> rows);

} // namespace voltaic3_testing
