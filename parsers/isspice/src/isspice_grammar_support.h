// Building blocks of the IsSpice grammar's actions that only this dialect uses: values taken to
// the end of their statement, the two-value controlled sources, B elements, options and the
// transient analysis. The blocks the PSpice-family dialects share are in
// granite/dialect_support/statement_build.h, device_build.h and function_build.h.
#pragma once

#include "isspice_parser.hh"

#include <granite/ast/node.h>
#include <granite/dialect_support/device_build.h>
#include <granite/dialect_support/function_build.h>
#include <granite/dialect_support/statement_build.h>
#include <granite/dialect_support/tree_build.h>

#include <string>

namespace granite_parser_implementation {

class isspice_driver;

namespace grammar {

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

// .TRAN: evAnalysis "transient" with "tstep", "tstop", "tstart", "tmax", "tshift" and "tmin"
// copied from the values in turn, then the parameters; consumes both (values may be null).
[[nodiscard]] node* transient_analysis(node* values, node* parameters);

} // namespace grammar
} // namespace granite_parser_implementation
