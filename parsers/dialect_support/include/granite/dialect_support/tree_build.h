// Building blocks of the dialect grammars' actions: ownership of the values on the parser
// stack, collector nodes, value nodes, names, pins and the master of an element.
//
// Every value an action consumes is taken off its stack slot first (take), so that the slot is
// empty when the action throws and the parser's clean-up does not free it a second time; the
// helpers own what they receive and free it on every path.
#pragma once

#include "granite/dialect_support/location.h"
#include "granite/dialect_support/text.h"

#include <granite/ast/node.h>

#include <memory>
#include <string>
#include <vector>

namespace granite::parser {
class driver_base;
class info;
} // namespace granite::parser

namespace granite_parser_implementation::grammar {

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

// A consumed token text, given back for later tokens when it goes.
struct return_text {
    void operator()(std::string* value) const noexcept { return_token_text(value); }
};
using token_text = std::unique_ptr<std::string, return_text>;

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
// made no collector) becomes a new collector once an item comes; a null item leaves the list as
// it is.
node* append(node* list, node* item);
// Appends a named value as it is, or the children of any other node (a collector of several
// entries), which is then freed; returns the list (null lists as in append).
node* append_entries(node* list, node* entries);
// Appends the children of a collector (an evNetlistContainer, which is then freed), or any
// other node as it is; returns the list (null lists as in append).
node* append_flat(node* list, node* item);
// Moves the children of the collector to the end of the target and frees the collector; a null
// collector moves nothing.
void take_all(node& target, node* list);
// The children of a list node, in order (none for null or a node without children).
[[nodiscard]] std::vector<node*> children_of(node const* list);

// Value nodes of the shared fields: the number lower-cased and cut by the driver's
// prepare_number (an integer without scale letter is evIntegerValue, everything else
// evDoubleValue) or prepare_exp_number.
[[nodiscard]] node* integer_field(granite::parser::driver_base& driver, std::string* number);
[[nodiscard]] node* double_field(granite::parser::driver_base& driver, std::string* number);
[[nodiscard]] node* exponential_field(granite::parser::driver_base& driver, std::string* number);
// An expression token: prepared, as evExpressionValue; with the location when one is given.
[[nodiscard]] node* expression_field(granite::parser::driver_base& driver, std::string* expression,
                                     granite::parser::info* where);
// An identifier where a value is expected: prepared, as evStringButMightBeExpressionValue.
[[nodiscard]] node* identifier_value_field(granite::parser::driver_base& driver,
                                           std::string* identifier, granite::parser::info* where);
// A new node of the same type and value text as the value node, without its children or
// netlist location.
[[nodiscard]] node* copy_value(node const& value);
// A named value holding the value node.
[[nodiscard]] node* named(std::string const& name, node* value);
[[nodiscard]] node* named(granite::ast::fixed_text const& name, node* value);
// A "parameter name = value" parameter: a plain-text value becomes
// evStringButMightBeExpressionValue.
[[nodiscard]] node* free_parameter(std::string* name, node* value);
// An evOption holding the value; a plain text may not be an expression here.
[[nodiscard]] node* option(std::string const& name, node* value);

// Names: lower(head) + opening + index + closing (+ tail), texts as the scanner gave them.
[[nodiscard]] std::string* bracket_name(std::string* head, std::string* open, std::string* index,
                                        std::string* close, std::string* tail);
// lower(head + "(" + inner + ")" + separator + tail).
[[nodiscard]] std::string* call_name(std::string* head, std::string* inner,
                                     std::string const& separator, std::string* tail);
// lower(prefix) + name.
[[nodiscard]] std::string* prefixed_name(std::string* prefix, std::string* name);

// The location from the begin of `first` to the end of `last`.
[[nodiscard]] location span(location const& first, location const& last);

// Pins: an evPin holding the net name, or a pin function (a named value) holding it.
[[nodiscard]] node* pin(std::string* net);
[[nodiscard]] node* function_pin(std::string const& function, std::string* net);
// A collector with one evStringValue per name / one evPin per name.
node* append_names(node* list, text_list* names);
node* append_pins(node* list, text_list* names);

// An element instance: evInstance (element name) holding its two pins.
[[nodiscard]] node* element_base(std::string* name, node* first_pin, node* second_pin);
// evInstanceMaster (device) and evInstanceMasterType "device".
void add_device(node& instance, std::string const& device);
void add_device(node& instance, granite::ast::fixed_text const& device);
// The name of a two-pin element's main value and its built-in device: made once, with their
// keys in the tree's text cache, as the rules give them at every element statement.
struct value_words {
    granite::ast::fixed_text parameter;
    granite::ast::fixed_text device;
};
inline value_words const csResistorWords{granite::ast::fixed_text("r"),
                                         granite::ast::fixed_text("resistor")};
inline value_words const csCapacitorWords{granite::ast::fixed_text("c"),
                                          granite::ast::fixed_text("capacitor")};
inline value_words const csInductorWords{granite::ast::fixed_text("l"),
                                         granite::ast::fixed_text("inductor")};
// The element, the named value of its main value, the parameters and the built-in device.
[[nodiscard]] node* value_form(node* element, value_words const& words, node* value,
                               node* parameters);

// A mutual inductor's coupling (the named value), master and master type.
[[nodiscard]] node* coupling(node* element, std::string const& name, node* value);

// "PARSER-17" on the warning channel: a parameter given to an element that does not use it
// (the parameter as written, the element kind, the location text).
void warn_ignored_parameter(std::string const& parameter, std::string const& element,
                            std::string const& where);

} // namespace granite_parser_implementation::grammar
