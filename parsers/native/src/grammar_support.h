// Building blocks of the native grammar's actions that only this dialect uses: the netlist
// frame, stray characters, special functions, model references and the parameter forms of its
// elements. The blocks every dialect shares are in granite/dialect_support/tree_build.h.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/bus.h>
#include <granite/dialect_support/tree_build.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

// A stray character (any byte no name rule takes, such as "?" or one byte of a non-ASCII
// letter) joined to the name after it, as prefixed_name does; warns "PARSER-34" with the
// character's location, since the joined name silently shifts the fields that follow.
[[nodiscard]] std::string* joined_character_name(voltaic3_driver& driver, std::string* character,
                                                 std::string* name,
                                                 voltaic3_parser::location_type const& where);

// The netlist frame: the title and the statements go under the driver's node (a driver without
// a node drops them); a rerun or modify block is an evChangeContainer with its kind as first
// child.
void add_to_netlist(voltaic3_driver& driver, node* statement);
void move_to_netlist(voltaic3_driver& driver, node* list);
[[nodiscard]] node* change_container(et_node_type kind, std::string const& text);

// Values after a resistance named by their position (tc1, tc2, w, l, temp, m, noise, rth, cth,
// heat, param): each one a warning, past the eleventh an error and dropped.
void add_positional_values(voltaic3_driver& driver, node& element, node* values,
                           voltaic3_parser::location_type const& where);
// A .DEFAULT type: the type's named value holding "1", or holding the level.
[[nodiscard]] node* default_type(std::string const& type, node* level);
// A named value taking the children of a value list.
[[nodiscard]] node* list_parameter(std::string* name, node* values);

// Special functions. The item list is consumed; counts that are negative or larger than the
// items present are refused (null) with the reason in *error.
[[nodiscard]] node* poly_function(std::string const& kind, node* dimension, node* items,
                                  std::uint64_t sources, voltaic3_driver& driver,
                                  std::string* error);
[[nodiscard]] node* laplace_function(node* numerator, node* denominator, node* items,
                                     std::string* error);
[[nodiscard]] node* equation_function(voltaic3_driver& driver, std::string* expression);

// The children of a model reference by a name from model_name or model_name_any: a name
// starting with p is a parameter expression ("pparam") of the built-in device.
void add_model_reference(voltaic3_driver& driver, node& instance, std::string const& model,
                         granite::parser::info* where, std::string const& device);
// evInstanceMasterAlias (prepared alias) and evInstanceMasterType "model".
void add_alias_reference(voltaic3_driver& driver, node& instance, std::string* alias);

} // namespace grammar
} // namespace granite_parser_implementation
