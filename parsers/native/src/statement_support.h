// Building blocks of the control statements' actions: scale kinds and selectors, the deprecated
// .SUBTOL pairs, patterns, positional analysis values and the .LOAD flags.
#pragma once

#include <granite/ast/node.h>

#include <string>
#include <vector>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

// A scale node of the kind: evScaleModelType (polarity) when given, then evScaleModelLevel with
// the level value's text, or with the default level when no level value is given and a default
// exists. The level value node is consumed.
[[nodiscard]] granite::ast::node* scale_kind(granite::ast::et_node_type type,
                                             std::string const& kind, std::string const& polarity,
                                             std::string const& default_level,
                                             granite::ast::node* level);
// A selector pattern: the expression prepared, then lower-cased. Consumes the text.
[[nodiscard]] granite::ast::node*
scale_pattern(voltaic3_driver& driver, granite::ast::et_node_type type, std::string* expression);
// A pattern token lower-cased and then prepared as a regular expression. Consumes the text.
[[nodiscard]] std::string prepared_pattern(voltaic3_driver& driver, std::string* pattern);

// The deprecated .SUBTOL form: a collector of evSubtol nodes, one per pair of node name and
// relative tolerance. Null when a name has no tolerance. Consumes the list.
[[nodiscard]] granite::ast::node* deprecated_subtol(granite::ast::node* values);

// Appends the values of the list as named values, named in turn by the names; values past the
// names are dropped. Consumes the list.
void add_named_positions(granite::ast::node& target, granite::ast::node* values,
                         std::vector<std::string> const& names);
// add_points (the "point_N" values of a list) comes with the sweep support (analysis_support.h).

// A group of supplies: the node of the type taking the collector's items; the braces are freed.
[[nodiscard]] granite::ast::node* supply_group(granite::ast::et_node_type type, std::string* open,
                                               granite::ast::node* items, std::string* close);

// The evHdlFile of a .LOAD: one "options" = "-G" per debug flag, "force" = "y" when no usecache
// flag is given. Consumes the file name and both flag lists.
[[nodiscard]] granite::ast::node* load_file(std::string* file_name, granite::ast::node* before,
                                            granite::ast::node* after);

} // namespace grammar
} // namespace granite_parser_implementation
