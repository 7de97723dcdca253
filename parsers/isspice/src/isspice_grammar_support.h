// Building blocks of the IsSpice grammar's actions that only this dialect uses: the netlist
// frame, the heads of sources, waveforms and piecewise-linear points, model references of
// capacitors and inductors, user functions, includes, options, probes and analyses. The blocks
// every dialect shares are in granite/dialect_support/tree_build.h.
#pragma once

#include "isspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/bus.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class isspice_driver;

namespace grammar {

// The netlist frame: the title and the body go under the driver's node (a driver without a
// node drops them).
void add_to_netlist(isspice_driver& driver, node* item);

// After a syntax error: the next line starts afresh, with the words after its pins read as
// names until its own pins are complete and two control fields to a dimension.
void forget_line(isspice_driver& driver);

// A source's head: the element with its two pins, the master (the source kind) and the master
// type. Sets the scanner's keyword_mode first, so that the words after the pins are keywords.
[[nodiscard]] node* source_head(isspice_driver& driver, std::string* name, node* first_pin,
                                node* second_pin, char const* kind);

// A waveform: the evSpecialFunction of the function named, the values (consumed; may be null)
// as its positional parameters (copies of type and text; surplus values dropped), then the
// keyword parameters of the list (consumed).
[[nodiscard]] node* waveform(std::string const& function, node* values, node* keywords);

// One corner point of a piecewise-linear waveform: the time and the value under the names the
// driver gives the current point; returns the list.
node* corner_point(isspice_driver& driver, node* list, node* time, node* value);

// A capacitor or inductor with a model name before its value: a name starting with "p" is a
// parameter expression ("pparam", at its location) of the built-in device, any other name the
// model. Then the value and the parameters.
[[nodiscard]] node* model_form(isspice_driver& driver, node* element, std::string* model,
                               granite::parser::info* where, value_words const& words, node* value,
                               node* parameters);

// .FUNC: evFunction (lower-cased name) with one evFunctionArg per argument and the body as
// evFunctionExpression.
[[nodiscard]] node* user_function(isspice_driver& driver, std::string* name, node* arguments,
                                  std::string* body);

// .INCLUDE: the file name unquoted, its environment references expanded and resolved by the
// running parser, an evIncludeContainer of it holding the target evNetlistContainer and then
// the parameters; the file (or its last SECTION) is registered with the parse task for this
// dialect. A refused include is an error (".include path is invalid: ..."); the node is built
// all the same.
[[nodiscard]] node* include_statement(isspice_driver& driver, std::string* file, node* parameters,
                                      location const& where);

// A value taken to the end of its statement (R=, C=, V= or I=) that holds nothing: the context
// error "missing value" and true (the text is then freed); false for any other text.
[[nodiscard]] bool take_empty_value(isspice_driver& driver, std::string*& value,
                                    location const& where);
// A resistor's identifier value: an expression, with a trailing "/gmin" (from the last one on)
// removed.
[[nodiscard]] node* identifier_resistance(isspice_driver& driver, std::string* identifier,
                                          granite::parser::info* where);
// A capacitor's C= value on the element: a text that reads a node voltage ("v(") is a nonlinear
// capacitor ("charge" 0, the special function "equation"); any other a capacitor whose "c" is
// the expression (with its location).
[[nodiscard]] node* assigned_capacitance(isspice_driver& driver, node* element,
                                         std::string* expression, granite::parser::info* where);
// A B element: the special function "equation" of the prepared expression, the master and
// master type "device".
[[nodiscard]] node* nonlinear_source(isspice_driver& driver, node* element, std::string* expression,
                                     std::string const& master);

// The control of a two-value E or G source: "v(" + the two pins' nets + ")" (both consumed).
[[nodiscard]] std::string voltage_control(node* plus, node* minus);
// The two-value form of a controlled source, offset + gain * control: the special function
// "equation" of the prepared text (both values consumed).
[[nodiscard]] node* offset_gain_equation(isspice_driver& driver, node* offset, node* gain,
                                         std::string const& control);

// The name of an option written with "=" as the simulator knows it: abstol iabstol, vntol
// vabstol; itl4, method and tres by the names of their transient settings; any other name as it
// is.
[[nodiscard]] std::string native_option(std::string name);

// .AC: evAnalysis "ac" with one evSweep (freq, the type, then "np", "start" and "stop" copied
// from the first three values); consumes both.
[[nodiscard]] node* ac_analysis(std::string* type, node* values);
// A .DC sweep: evSweep with the variable, "type" linear, "start", "stop" and "step".
[[nodiscard]] node* dc_sweep(std::string* variable, node* start, node* stop, node* step);
// .TRAN: evAnalysis "transient" with "tstep", "tstop", "tstart", "tmax", "tshift" and "tmin"
// copied from the values in turn, then the parameters; consumes both (values may be null).
[[nodiscard]] node* transient_analysis(node* values, node* parameters);

} // namespace grammar
} // namespace granite_parser_implementation
