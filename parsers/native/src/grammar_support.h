// Building blocks of the native grammar's actions: ownership of the values on the parser stack,
// collector nodes, value nodes, names, buses, pins and special functions.
//
// Every value an action consumes is taken off its stack slot first (take), so that the slot is
// empty when the action throws and the parser's clean-up does not free it a second time; the
// helpers own what they receive and free it on every path.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/ast/node.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace granite_parser_implementation {

class voltaic3_driver;

namespace grammar {

using granite::ast::et_node_type;
using node = granite::ast::node;
using node_ptr = std::unique_ptr<node>;
using text_list = std::vector<std::string>;

// The value of a stack slot, leaving the slot empty.
template <class T> [[nodiscard]] T* take(T*& slot) {
    T* value = slot;
    slot = nullptr;
    return value;
}

// The text of a consumed token (empty for a token without text); frees it.
[[nodiscard]] std::string text(std::string* value);
// The same, lower-cased.
[[nodiscard]] std::string lower(std::string* value);
// A new heap text for a text-valued symbol.
[[nodiscard]] std::string* new_text(std::string value);
// The consumed token's own text, lower-cased in place (an empty text for a token without one).
[[nodiscard]] std::string* lowered(std::string* value);

// A new collector: an evNetlistContainer with an empty value.
[[nodiscard]] node* collector();
// A collector holding one item.
[[nodiscard]] node* collector(node* item);
// Appends the item to the list; returns the list. A null list (an empty parameter list that
// made no collector, see the resistor and capacitor forms) becomes a new collector once an
// item comes; a null item leaves the list as it is.
node* append(node* list, node* item);
// Appends a named value as it is, or the children of any other node (a collector of several
// entries), which is then freed; returns the list (null lists as in append).
node* append_entries(node* list, node* entries);
// Moves the children of the collector to the end of the target and frees the collector; a null
// collector moves nothing.
void take_all(node& target, node* list);

// Value nodes of the shared fields.
[[nodiscard]] node* integer_field(voltaic3_driver& driver, std::string* number);
[[nodiscard]] node* double_field(voltaic3_driver& driver, std::string* number);
[[nodiscard]] node* exponential_field(voltaic3_driver& driver, std::string* number);
// An expression token: prepared, as evExpressionValue; with the location when one is given.
[[nodiscard]] node* expression_field(voltaic3_driver& driver, std::string* expression,
                                     granite::parser::info* where);
// An identifier where a value is expected: prepared, as evStringButMightBeExpressionValue.
[[nodiscard]] node* identifier_value_field(voltaic3_driver& driver, std::string* identifier,
                                           granite::parser::info* where);
// A named value holding the value node.
[[nodiscard]] node* named(std::string const& name, node* value);
[[nodiscard]] node* named(granite::ast::fixed_text const& name, node* value);
// A "parameter name = value" parameter: a plain-text value becomes
// evStringButMightBeExpressionValue.
[[nodiscard]] node* free_parameter(std::string* name, node* value);

// Names: lower(head) + opening + index + closing (+ tail), texts as the scanner gave them.
[[nodiscard]] std::string* bracket_name(std::string* head, std::string* open, std::string* index,
                                        std::string* close, std::string* tail);
// lower(head + "(" + inner + ")" + separator + tail).
[[nodiscard]] std::string* call_name(std::string* head, std::string* inner,
                                     std::string const& separator, std::string* tail);
// lower(prefix) + name.
[[nodiscard]] std::string* prefixed_name(std::string* prefix, std::string* name);
// A stray character (any byte no name rule takes, such as "?" or one byte of a non-ASCII
// letter) joined to the name after it, as prefixed_name does; warns "PARSER-34" with the
// character's location, since the joined name silently shifts the fields that follow.
[[nodiscard]] std::string* joined_character_name(voltaic3_driver& driver, std::string* character,
                                                 std::string* name,
                                                 voltaic3_parser::location_type const& where);

// Buses hold at most this many members.
inline constexpr std::uint64_t csMaxBusMembers = 1000000;
// The names of a bus a[first:last] (with the brackets as written and an optional tail after the
// closing bracket), counting down when last < first. Empty when a bound is not a number or the
// range is longer than csMaxBusMembers; the reason is then in *error.
[[nodiscard]] text_list expand_bus(std::string const& head, std::string const& open,
                                   std::string const& first, std::string const& last,
                                   std::string const& close, std::string const& tail,
                                   std::string* error);

// The netlist frame: the title and the statements go under the driver's node (a driver without
// a node drops them); a rerun or modify block is an evChangeContainer with its kind as first
// child.
void add_to_netlist(voltaic3_driver& driver, node* statement);
void move_to_netlist(voltaic3_driver& driver, node* list);
[[nodiscard]] node* change_container(et_node_type kind, std::string const& text);

// The location from the begin of `first` to the end of `last`.
[[nodiscard]] voltaic3_parser::location_type span(voltaic3_parser::location_type const& first,
                                                  voltaic3_parser::location_type const& last);

// An element instance: evInstance (element name) holding its two pins.
[[nodiscard]] node* element_base(std::string* name, node* first_pin, node* second_pin);
// The name of a two-pin element's main value and its built-in device: made once, with their
// keys in the tree's text cache, as the rules give them at every element statement.
struct value_words {
    granite::ast::fixed_text parameter;
    granite::ast::fixed_text device;
};
inline value_words const csResistorWords{granite::ast::fixed_text("r"), granite::ast::fixed_text("resistor")};
inline value_words const csCapacitorWords{granite::ast::fixed_text("c"), granite::ast::fixed_text("capacitor")};
inline value_words const csInductorWords{granite::ast::fixed_text("l"), granite::ast::fixed_text("inductor")};
// The element, the named value of its main value, the parameters and the built-in device.
[[nodiscard]] node* value_form(node* element, value_words const& words, node* value,
                               node* parameters);
// Values after a resistance named by their position (tc1, tc2, w, l, temp, m, noise, rth, cth,
// heat, param): each one a warning, past the eleventh an error and dropped.
void add_positional_values(voltaic3_driver& driver, node& element, node* values,
                           voltaic3_parser::location_type const& where);
// "PARSER-17": a parameter given to an element that does not use it.
void warn_ignored_parameter(std::string const& parameter, std::string const& element,
                            std::string const& where);
// A mutual inductor's coupling, master and master type.
[[nodiscard]] node* coupling(node* element, std::string const& name, node* value);
// An evOption holding the value; a plain text may not be an expression here.
[[nodiscard]] node* option(std::string const& name, node* value);
// A .DEFAULT type: the type's named value holding "1", or holding the level.
[[nodiscard]] node* default_type(std::string const& type, node* level);
// A named value taking the children of a value list.
[[nodiscard]] node* list_parameter(std::string* name, node* values);

// Pins: an evPin holding the net name, or a pin function holding it.
[[nodiscard]] node* pin(std::string* net);
[[nodiscard]] node* function_pin(std::string const& function, std::string* net);
// A collector with one evStringValue per name / one evPin per name.
node* append_names(node* list, text_list* names);
node* append_pins(node* list, text_list* names);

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
// evInstanceMaster (device) and evInstanceMasterType "device".
void add_device(node& instance, std::string const& device);
void add_device(node& instance, granite::ast::fixed_text const& device);

} // namespace grammar
} // namespace granite_parser_implementation
