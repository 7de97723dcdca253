// Building blocks of the PSpice-family grammars' model, subcircuit and device statements: model
// kinds and parameters with the nonlinear promotion of capacitor and inductor models, subcircuit
// headers and bodies, and the masters, areas and parameters of the device lines.
#pragma once

#include "granite/dialect_support/location.h"
#include "granite/dialect_support/tree_build.h"

#include <granite/ast/node.h>

#include <string>

namespace granite_parser_implementation {

class dialect_driver;
class spice_driver;

namespace grammar {

// ---- Models ----------------------------------------------------------------------------------

// The kind of a model: a collector of its evModelMaster and, when given, its evModelType.
[[nodiscard]] node* model_kind(char const* master, char const* type = nullptr);

// How a model parameter written "name = values" is named.
enum et_model_parameter_form : unsigned char {
    evModelParameterDevice, // level becomes evModelLevel, t_measured tnom, t_abs temp
    evModelParameterMos,    // t_measured tnom, t_abs temp; level stays a named value
    evModelParameterLine,   // every name as written
};
// The parameter holding all its values (consumed), or for "level" in a device list the
// evModelLevel of the first value's text.
[[nodiscard]] node* model_parameter(std::string* name, node* values, et_model_parameter_form form);
// A bare MOS flag word: the named value holding the integer 1.
[[nodiscard]] node* model_flag(char const* name);

// The model node (consumed, as are the kind and the parameters) with the kind's children, then
// the parameters, at the location. A device model of a capacitor or inductor with a nonzero
// vc1, vc2, il1 or il2 (as written: "0" is zero, "0.0" is not) becomes the nonlinear kind.
[[nodiscard]] node* model_statement(node* model, node* kind, node* parameters,
                                    location const& where, bool promote);

// ---- Subcircuits -----------------------------------------------------------------------------

// OPTIONAL: and TEXT: groups: each parameter of the list (consumed) as an evOptionalPin or an
// evNamedValue holding the plain text of its value.
[[nodiscard]] node* text_parameters(node* parameters, et_node_type item);

// The subcircuit: its header (consumed) takes the body's statements (consumed); the location
// runs from `header_where` to the end of the .ENDS statement (consumed).
[[nodiscard]] node* subcircuit(node* header, node* body, node* ends, location const& header_where);

// A parameter line with temperature coefficients: the notice on standard output, and an empty
// collector in place of the parameter (the name is consumed).
[[nodiscard]] node* temperature_parameter(std::string* name);

// ---- Device lines ----------------------------------------------------------------------------

// A JFET's or MOSFET's head: sets the scanner's keyword_mode first, then the element with its
// three or four pins (the fourth may be null).
[[nodiscard]] node* semiconductor_head(spice_driver& driver, std::string* name, node* first,
                                       node* second, node* third, node* fourth);

// The master of a device line: evInstanceMaster of the model name, or evInstanceMasterAlias of
// the prepared alias.
void add_model(node& instance, std::string* model);
void add_model_alias(dialect_driver& driver, node& instance, std::string* alias);

// The statement node (consumed) with the positional area (may be null), the parameters, the
// MOSFET's unit mark when asked, at the location.
[[nodiscard]] node* device_statement(node* instance, node* area, node* parameters,
                                     location const& where, bool mosfet);

// A controlled source: the statement node (consumed) with its middle part (the control pins or
// source name and the gain, or the function: a collector or a node, consumed), the parameters
// (consumed), the device kind with master type "device", at the location.
[[nodiscard]] node* controlled_source(node* instance, node* middle, node* parameters,
                                      char const* device, location const& where);

} // namespace grammar
} // namespace granite_parser_implementation
