// What every walker of the parse-tree-to-hierarchy conversion shares: the three callback
// values, the language lookups, prepared expressions, named values stored into scopes, pins,
// selectors, boolean spellings and the builders' error reports.
//
// A walker registers its handlers on a granite::ast::walker; each handler receives (node,
// netlist directory, language name) as boost::any values. A statement that needs a walk of
// its own is handed to a nested walker on a fresh tree walker (walk_nested). Named values:
//
//   granite::scope s;
//   extract_named_value(&s, named_value_node, directory, "voltaic3", true); // false: reported
#pragma once

#include "granite/circuit/ast2hco/export.h"

#include <granite/ast/node_type.h>
#include <granite/language/base.h>
#include <granite/language/id.h>
#include <granite/params/expression.h>

#include <boost/any.hpp>

#include <string>
#include <vector>

namespace granite {
class scope;
class selector;
} // namespace granite

namespace granite::ast {
class node;
class walker;
} // namespace granite::ast

namespace granite::parser {
class info;
}

namespace granite::circuit {
class hierarchical;
}

namespace granite::circuit::hierarchy {
class pin;
}

namespace granite::circuit::ast2hco {

// The three values a walker callback receives, taken out of their boost::any holders: the node
// by pointer, the texts by reference (valid while the callback runs). A holder of another type
// throws boost::bad_any_cast.
struct GRANITE_CIRCUIT_AST2HCO_API callback_values {
    callback_values(boost::any& node_value, boost::any& directory_value,
                    boost::any& language_value);
    // The same values where a walker calls its handlers itself.
    callback_values(ast::node* node_value, std::string const& directory_value,
                    std::string const& language_value)
        : node(node_value), directory(directory_value), language(language_value) {}

    ast::node* node;
    std::string const& directory; // of the netlist or include file that holds the node
    std::string const& language;  // the language name in force ("voltaic3": native dialect)
};

// The description registered under a language name; granite::language::invalid_language for a
// name the registry does not know.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API granite::language::base const&
get_language(std::string const& language_name);
// The identifier the registry's name table gives the name; evIdNone (10) when it has none.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API granite::language::et_id
get_language_id(std::string const& language_name);

// An expression of a netlist text in the dialect of the language: the dialect set, compile
// marks reset (derivatives and the optimiser off), the text compiled once. Throws
// granite::invalid_expression for a text that is no expression of the dialect, and
// invalid_language for an unknown language name.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API granite::expression
make_expression(std::string const& text, std::string const& language_name);
// The same, the text checked (with the same errors) but not compiled: its first evaluation
// compiles it.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API granite::expression
make_checked_expression(std::string const& text, std::string const& language_name);

// Raises the database's status to state 2 unless it is 3 already.
GRANITE_CIRCUIT_AST2HCO_API void mark_failed(granite::circuit::hierarchical& database);

// Stores the named value (its first child is the value node) into the scope under the node's
// own value, as its value node's type says (text, number, boolean as 1 or 0, expression or
// text that may be one; other kinds are passed over). Expressions are passed over when
// take_expressions is false, except a "model" value kept as text in languages that keep it so.
// A number that does not read reports "EXPRESSION-11.2" (with the value's location) or
// "EXPRESSION-11.1", an invalid expression "EXPRESSION-10.2" or "EXPRESSION-10.1", and false is
// returned with the scope unchanged. A node without children throws ast::missing_children.
// With compile_later, an expression is checked as always but stored as its text, compiled when
// first evaluated: for values that are evaluated once (the top level's instances, whose records
// go to the devices), where a compiled program held from the parse to the expansion cost some
// 800 bytes a value.
GRANITE_CIRCUIT_AST2HCO_API bool extract_named_value(granite::scope* scope, ast::node* named_value,
                                                     std::string const& directory,
                                                     std::string const& language_name,
                                                     bool take_expressions,
                                                     bool compile_later = false);
// The same under the given name, expressions always taken.
GRANITE_CIRCUIT_AST2HCO_API bool extract_named_value(granite::scope* scope, std::string const& name,
                                                     ast::node* named_value,
                                                     std::string const& directory,
                                                     std::string const& language_name);

// True for "y", "yes", "t", "true", "1" and "on" in any case; false for everything else.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API bool convert_boolean_value(std::string const& text);

// The pin of a pin node: a first child that is a named value gives the net (its value's text)
// and the name it was given under; any other first child gives the net alone. A node without
// children throws ast::missing_children.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API granite::circuit::hierarchy::pin
ast_to_pin(ast::node* pin_node);
// Appends that pin to the list, made in place (no pin made and moved, then destroyed).
GRANITE_CIRCUIT_AST2HCO_API void append_pin(std::vector<granite::circuit::hierarchy::pin>& pins,
                                            ast::node* pin_node);

// The selector takes the node's value as pattern and, for the six selector node types, the
// kind they stand for; its matcher is rebuilt (a pattern the regular-expression library
// rejects throws its error).
GRANITE_CIRCUIT_AST2HCO_API void populate_selector(granite::selector& selector,
                                                   ast::node const& selector_node);

// Sends id on "granite/hco/error" with the name and the location's text, or the name alone
// without a location.
GRANITE_CIRCUIT_AST2HCO_API void error_output(std::string const& id, std::string const& name,
                                              granite::parser::info const* location);
// Sends id with the name, the existing item's location and the new item's location; with the
// name alone when either location is missing.
GRANITE_CIRCUIT_AST2HCO_API void error_output(std::string const& id, std::string const& name,
                                              granite::parser::info const* new_location,
                                              granite::parser::info const* existing_location);

// The location's text, or "" for none.
[[nodiscard]] GRANITE_CIRCUIT_AST2HCO_API std::string
location_text(granite::parser::info const* location);

} // namespace granite::circuit::ast2hco
