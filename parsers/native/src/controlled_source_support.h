// Building blocks of the controlled sources (g, e, f, h): the linear form, which becomes a
// limited nonlinear source when a maximum or minimum is given, the special-function form and the
// transformer form. Like the other grammar helpers they own every pointer they receive.
#pragma once

#include "grammar_support.h"

#include <string>

namespace granite_parser_implementation::grammar {

// How a controlled source is controlled and which masters its forms get.
struct controlled_kind {
    bool current = false;       // by the current through a named source (f, h)
    char const* linear = "";    // "vccs", "vcvs", "cccs", "ccvs"
    char const* nonlinear = ""; // "nonlinear_vccs", ...
};

inline constexpr controlled_kind csVccs{false, "vccs", "nonlinear_vccs"};
inline constexpr controlled_kind csVcvs{false, "vcvs", "nonlinear_vcvs"};
inline constexpr controlled_kind csCccs{true, "cccs", "nonlinear_cccs"};
inline constexpr controlled_kind csCcvs{true, "ccvs", "nonlinear_ccvs"};

// The linear form: head (instance with its output pins), the control (two pins for voltage
// control, the source name for current control; the others null), the coefficient and the
// parameters. With "max" or "min" among the parameters the limited shapes are built: smooth
// limiting (a "pwl_smooth" special function) or, with a negative delta, hard limiting (an
// equation applying limit()). A delta that is not a number is a context error at `where`.
[[nodiscard]] node* linear_controlled_source(voltaic3_driver& driver, controlled_kind const& kind,
                                             node* head, node* control_p, node* control_n,
                                             std::string* source, node* coefficient,
                                             node* parameters,
                                             voltaic3_parser::location_type const& where);
// The special-function form: head, the function, the parameters, the nonlinear master.
[[nodiscard]] node* nonlinear_controlled_source(controlled_kind const& kind, node* head,
                                                node* function, node* parameters);
// The transformer form: head, the two further pins, the parameters, master "transformer".
[[nodiscard]] node* transformer_source(node* head, node* first_pin, node* second_pin,
                                       node* parameters);

} // namespace granite_parser_implementation::grammar
