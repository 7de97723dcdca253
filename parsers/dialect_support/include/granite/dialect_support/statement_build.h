// Building blocks of the PSpice-family grammars' statement actions: the netlist frame, the heads
// of sources, waveforms and piecewise-linear points, model references of capacitors and
// inductors, user functions, includes and the AC and DC sweeps. What only one dialect does stays
// with that dialect.
#pragma once

#include "granite/dialect_support/bus.h"
#include "granite/dialect_support/location.h"
#include "granite/dialect_support/tree_build.h"

#include <granite/ast/node.h>

#include <string>

namespace granite::parser {
class info;
}

namespace granite_parser_implementation {

class dialect_driver;
class spice_driver;

namespace grammar {

// The netlist frame: the title and the body go under the driver's node (a driver without a
// node drops them).
void add_to_netlist(dialect_driver& driver, node* item);

// After a syntax error: the next line starts afresh, with the words after its pins read as
// names until its own pins are complete and two control fields to a dimension.
void forget_line(spice_driver& driver);

// A source's head: the element with its two pins, the master (the source kind) and the master
// type. Switches the scanner to keywords first, so that the words after the pins are keywords.
[[nodiscard]] node* source_head(spice_driver& driver, std::string* name, node* first_pin,
                                node* second_pin, char const* kind);

// A waveform: the evSpecialFunction of the function named, the values (consumed; may be null)
// as its positional parameters (copies of type and text; surplus values dropped), then the
// keyword parameters of the list (consumed).
[[nodiscard]] node* waveform(std::string const& function, node* values, node* keywords);

// One corner point of a piecewise-linear waveform: the time and the value under the names the
// driver gives the current point; returns the list.
node* corner_point(spice_driver& driver, node* list, node* time, node* value);

// A capacitor or inductor with a model name before its value: a name starting with "p" is a
// parameter expression ("pparam", at its location) of the built-in device, any other name the
// model. Then the value and the parameters.
[[nodiscard]] node* model_form(dialect_driver& driver, node* element, std::string* model,
                               granite::parser::info* where, value_words const& words, node* value,
                               node* parameters);

// .FUNC: evFunction (lower-cased name) with one evFunctionArg per argument and the body as
// evFunctionExpression.
[[nodiscard]] node* user_function(dialect_driver& driver, std::string* name, node* arguments,
                                  std::string* body);

// .INCLUDE: the file name unquoted, its environment references expanded and resolved by the
// running parser, an evIncludeContainer of it holding the target evNetlistContainer and then
// the parameters; the file (or its last SECTION) is registered with the parse task for the
// dialect `language`. A refused include is an error (".include path is invalid: ..."); the node
// is built all the same.
[[nodiscard]] node* include_statement(dialect_driver& driver, char const* language,
                                      std::string* file, node* parameters, location const& where);

// .AC: evAnalysis "ac" with one evSweep (freq, the type, then "np", "start" and "stop" copied
// from the first three values); consumes both.
[[nodiscard]] node* ac_analysis(std::string* type, node* values);
// A .DC sweep: evSweep with the variable, "type" linear, "start", "stop" and "step".
[[nodiscard]] node* dc_sweep(std::string* variable, node* start, node* stop, node* step);

} // namespace grammar
} // namespace granite_parser_implementation
