// A text dump of a parse tree for tests: one node a line, indented two blanks a level, with the
// type name, the value in double quotes, and the location in brackets when the node has one:
//
//   evInstance "r1" [t.vlt 2:1-2:10]
//     evPin
//       evStringValue "a"
//
// The children of an evReferenceContainer are not followed (they belong to another file's tree).
#pragma once

#include <granite/ast/node.h>

#include <string>
#include <vector>

namespace dialect_testing {

struct dump_options {
    bool locations = true;
};

[[nodiscard]] std::string dump_tree(granite::ast::node const& tree, dump_options options = {});
// The dump of each child, joined, without the node itself.
[[nodiscard]] std::string dump_children(granite::ast::node const& tree, dump_options options = {});

// A one-line summary of a node's children for tables of statements, each child as
//   pin:a  pin:pwl(x)  r=double:1k  master:resistor  alias:m  type:device  fn:poly{dimension=int:1
//   ...}
// and any other node as type:value{children}. Value types are written int, double, str, expr,
// maybe (a string that might be an expression), bool.
[[nodiscard]] std::string summary(granite::ast::node const& n);
[[nodiscard]] std::string summary_of_children(granite::ast::node const& n);

// A tree on one line, each node as its type without the "ev" prefix, ":" and the value when it
// has one, and its children in braces:
//
//   Analysis:pz{NamedValue:inp{StringValue:in} NamedValue:type{StringValue:vol}}
[[nodiscard]] std::string one_line_tree(granite::ast::node const& tree);
[[nodiscard]] std::string one_line_children(granite::ast::node const& tree);

} // namespace dialect_testing
