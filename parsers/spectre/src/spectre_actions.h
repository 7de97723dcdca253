// Building blocks of the Spectre grammar's actions that only this dialect uses: the netlist
// frame, statement locations, instance completion, binned models, subcircuit heads, value and
// expression nodes, includes and the statements kept as ignorable nodes. The blocks every
// dialect shares are in granite/dialect_support/tree_build.h.
#pragma once

#include "spectre_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/tree_build.h>
#include <granite/parser/info_netlist.h>

#include <string>

namespace granite_parser_implementation {

class spectre_driver;

namespace grammar {

// The netlist frame: the title and the body go under the driver's node (a driver without a
// node drops them).
void add_to_netlist(spectre_driver& driver, node* item);

// The statement location from the begin of `first` to the end of `last`.
void set_location(node* statement, location const& first, location const& last);

// A statement of a name and a master word alone (no pins, no parameters): an analysis (with a
// warning) or control word gives an ignorable node ("options" an empty container), anything
// else a device.
[[nodiscard]] node* bare_statement(spectre_driver& driver, node* name, std::string* master,
                                   location const& where);
// A statement of a name, a master word and parameters: analyses and control words are
// ignorable nodes, "options" gives its options, "analogmodel" names its master by its
// "modelname" parameter, anything else is a device.
[[nodiscard]] node* statement_with_parameters(spectre_driver& driver, node* name,
                                              std::string* master, node* parameters,
                                              location const& where);
// An instance with pins and parameters: an analysis word gives an ignorable node (with the
// unit), "analogmodel" names its master by a parameter, anything else (a control word
// included) is a device.
[[nodiscard]] node* device_with_pins(spectre_driver& driver, node* name, node* pins,
                                     std::string* master, node* parameters);
// The instance with its pins, parameters, master, master type "discover" and the unit "m".
[[nodiscard]] node* complete_device(node* instance, node* pins, node* parameters,
                                    std::string const& master);

// A binned model group: evModelSelect (the model name, one evStringValue per bin) then one
// evModel per bin named model + "_bin_" + bin, ending with evModelMaster (the type).
[[nodiscard]] node* model_group(std::string const& name, std::string const& type, node* bins,
                                granite::parser::info_netlist* where);
// One bin: evModel (its name) holding the parameters.
[[nodiscard]] node* model_bin(std::string* name, node* parameters);

// evSubcircuit (the name) with one evPin per name of the list (consumed; may be null).
[[nodiscard]] node* subcircuit_head(std::string* name, node* names);

// Texts of compound names.
[[nodiscard]] std::string* joined(std::string* first, std::string* second);
// first + "(" + inner + close + tail (tail may be null).
[[nodiscard]] std::string* call_text(std::string* first, std::string* inner, char const* close,
                                     std::string* tail);
// first + " " + second.
[[nodiscard]] std::string spaced(std::string first, std::string second);

// ---- Values ------------------------------------------------------------------------------
// A name, wildcard or braced expression: prepared, as evStringButMightBeExpressionValue at the
// location.
[[nodiscard]] node* name_value(spectre_driver& driver, std::string text, location const& where);
// Numbers: prepare_number decides between evDoubleValue (a scale letter) and evIntegerValue;
// floating and exponential numbers are evDoubleValue.
[[nodiscard]] node* number(spectre_driver& driver, std::string* text);
[[nodiscard]] node* floating(spectre_driver& driver, std::string* text);
[[nodiscard]] node* exponential(spectre_driver& driver, std::string* text);
// The text of a value node (an expression's joined text, not yet prepared); frees the node.
[[nodiscard]] std::string value_text(spectre_driver& driver, node* value);
// Expressions: evExpressionValue of the joined texts, prepared by finish_value.
[[nodiscard]] node* operation(spectre_driver& driver, node* left, char const* op, node* right);
[[nodiscard]] node* wrapped(spectre_driver& driver, char const* before, node* value,
                            char const* after, std::string* tail);
[[nodiscard]] node* call(spectre_driver& driver, std::string* name, std::string* arguments,
                         std::string* tail);
// The value as it goes into the tree: an expression's text prepared.
[[nodiscard]] node* finish_value(spectre_driver& driver, node* value);
// evConditional with the condition's text, at the condition's location.
[[nodiscard]] node* condition(spectre_driver& driver, node* value, location const& where);

// evFunction (the name) with the arguments and the body.
[[nodiscard]] node* function(std::string* name, node* arguments, node* body);

// ---- Control statements --------------------------------------------------------------------
// evIgnoreNode "simulator" with "lang" = "spectre".
[[nodiscard]] node* language_switch();
// The warning "<keyword> statement is not supported." and evIgnoreNode (the keyword).
[[nodiscard]] node* unsupported(spectre_driver& driver, char const* keyword, location const& where);
// A named value holding an evStringValue.
[[nodiscard]] node* string_parameter(std::string const& name, std::string const& value);
// An include: the file name unquoted, its environment references expanded and resolved by the
// running parser; evIncludeContainer of it holding the anchor and then the parameters; the file
// (or, when `sections` and a "section" parameter names one, that section) registered with the
// parse task for the dialect. A refused include is an error (".include path is invalid: ...").
[[nodiscard]] node* include_file(spectre_driver& driver, std::string* file, node* parameters,
                                 char const* dialect, bool sections, location const& where);
// A "simulator lang=spice" block: evIncludeContainer "file:line" holding the anchor; the text
// registered with the parse task for the native dialect (a refusal is an error).
[[nodiscard]] node* spice_block(spectre_driver& driver, std::string* lines, location const& where);

} // namespace grammar

// The message of a syntax error: the unexpected token and at most four expected terminals,
// each by its display name.
[[nodiscard]] std::string syntax_error_message(spectre_parser::context const& context);

} // namespace granite_parser_implementation
