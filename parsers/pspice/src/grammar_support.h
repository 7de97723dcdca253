// Building blocks of the PSpice grammar's actions that only this dialect uses: the netlist
// frame, the heads of sources, waveforms and piecewise-linear points, model references of
// capacitors and inductors, user functions, includes, options, probes and analyses. The blocks
// every dialect shares are in granite/dialect_support/tree_build.h.
#pragma once

#include "pspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/bus.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class pspice_driver;

namespace grammar {

// The netlist frame: the title and the body go under the driver's node (a driver without a
// node drops them).
void add_to_netlist(pspice_driver& driver, node* item);

// After a syntax error: the next line starts afresh, with the words after its pins read as
// names until its own pins are complete and two control fields to a dimension.
void forget_line(pspice_driver& driver);

// A source's head: the element with its two pins, the master (the source kind) and the master
// type. Sets the scanner's pins_complete first, so that the words after the pins are keywords.
[[nodiscard]] node* source_head(pspice_driver& driver, std::string* name, node* first_pin,
                                node* second_pin, char const* kind);

// A waveform: the evSpecialFunction of the function named, the values (consumed; may be null)
// as its positional parameters (copies of type and text; surplus values dropped), then the
// keyword parameters of the list (consumed).
[[nodiscard]] node* waveform(std::string const& function, node* values, node* keywords);

// One corner point of a piecewise-linear waveform: the time and the value under the names the
// driver gives the current point; returns the list.
node* corner_point(pspice_driver& driver, node* list, node* time, node* value);

// A capacitor or inductor with a model name before its value: a name starting with "p" is a
// parameter expression ("pparam", at its location) of the built-in device, any other name the
// model. Then the value and the parameters.
[[nodiscard]] node* model_form(pspice_driver& driver, node* element, std::string* model,
                               granite::parser::info* where, value_words const& words, node* value,
                               node* parameters);

// .FUNC: evFunction (lower-cased name) with one evFunctionArg per argument and the body as
// evFunctionExpression.
[[nodiscard]] node* user_function(pspice_driver& driver, std::string* name, node* arguments,
                                  std::string* body);

// .INCLUDE: the file name unquoted, its environment references expanded and resolved by the
// running parser, an evIncludeContainer of it holding the target evNetlistContainer and then
// the parameters; the file (or its last SECTION) is registered with the parse task for this
// dialect. A refused include is an error (".include path is invalid: ..."); the node is built
// all the same.
[[nodiscard]] node* include_statement(pspice_driver& driver, std::string* file, node* parameters,
                                      location const& where);

// The native name of an option written with "=": abstol iabstol, vntol vabstol, itl4 maxiters,
// pivtol pivabs; any other name as it is.
[[nodiscard]] std::string native_option(std::string name);

// .PROBE alone: all voltages, then all currents, for every analysis.
[[nodiscard]] node* probe_everything();
// One output request for every analysis: evOutput with "anal" = "all", the type node and the
// signal's named values (both consumed).
[[nodiscard]] node* output_request(node* type, node* signal);

// RDINIT of .OP: a collector with "rdinit" (the unquoted name) and the evIncludeContainer of
// the file; an existing file is registered with the parse task as a native-dialect include.
[[nodiscard]] node* read_init_file(pspice_driver& driver, std::string* file, location const& where);

// .AC: evAnalysis "ac" with one evSweep (freq, the type, then "np", "start" and "stop" copied
// from the first three values); consumes both.
[[nodiscard]] node* ac_analysis(std::string* type, node* values);
// A .DC sweep: evSweep with the variable, "type" linear, "start", "stop" and "step".
[[nodiscard]] node* dc_sweep(std::string* variable, node* start, node* stop, node* step);
// .TRAN: evAnalysis "transient" with "tstep", "tstop", "tstart", "tmax", "tshift" and "tmin"
// copied from the values in turn (a fourth value that is a "schedule" expression is dropped
// with a warning), then the parameters; consumes both (values may be null).
[[nodiscard]] node* transient_analysis(pspice_driver& driver, node* values, node* parameters,
                                       location const& where);
// .NOISE: evAnalysis "noise" with "outp" and "insrc".
[[nodiscard]] node* noise_analysis(std::string* output, std::string* source);

} // namespace grammar
} // namespace granite_parser_implementation
