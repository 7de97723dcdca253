/*
 * Supplies the neutral default behaviour of source functions and the helpers that concrete
 * waveforms and controlled sources share. A table maps function names to creators. For controlled
 * sources, control names are collected with a three-character prefix, then setup_expression binds
 * each one to a value slot and, where the expression really depends on its controls, to a
 * derivative slot. Problems found while reading parameters are reported through glError and
 * recorded in the status bits, not thrown.
 */
#include "voltaic/sources/function.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/sources/device_cross.h"
#include "voltaic/sources/function_am.h"
#include "voltaic/sources/function_bit.h"
#include "voltaic/sources/function_equation.h"
#include "voltaic/sources/function_exp.h"
#include "voltaic/sources/function_laplace.h"
#include "voltaic/sources/function_poly.h"
#include "voltaic/sources/function_pspice_pwl.h"
#include "voltaic/sources/function_pulse.h"
#include "voltaic/sources/function_pwl.h"
#include "voltaic/sources/function_sffm.h"
#include "voltaic/sources/function_sin.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <iterator>
#include <stdexcept>

namespace voltaic::devices {

// Filled on first use by init_func_table, so code that wants the creators has to go through
// get_func_table and not read this directly.
function::func_table function::csFuncTable;
// Directory in which resolve_source_file looks first for a relative file name; while it is empty,
// names are used as given.
std::string function::csSourceDirectory;

namespace {

// The unsigned char parameter matters: std::toupper is undefined for negative values, which a
// plain char can hold.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

double function::get_period() {
    return -1.0;
}
double function::get_delay() {
    return 0.0;
}
double function::get_max() {
    return 0.0;
}
bool function::is_limited() const {
    return false;
}
void function::get_breakpoints(analysis::breakpoints&, device_input const&,
                               granite::circuit::id const&) {}
// The flag says whether a step bound applies, and the number is the bound; with false the number
// has no meaning.
std::pair<bool, double> function::get_boundstep(device_input const&) {
    return {false, 0.0};
}
void function::print_parameters() const {}
double function::eval(double) {
    return 0.0;
}
double function::eval(std::vector<double> const&) {
    return 0.0;
}
double function::integral(double) {
    return 0.0;
}
bool function::check_error(std::string const&, granite::language::et_id) {
    return false;
}
bool function::need_cross() const {
    return false;
}
double function::get_result() const {
    return 0.0;
}
double function::get_last_accepted_result() const {
    return 0.0;
}
bool function::is_branch_changed() const {
    return false;
}
void function::reset_history() {}
void function::setup_control_inputs(granite::status&, value_array&, deriv_array&,
                                    std::vector<std::string>&, std::vector<std::string>&,
                                    device_cross&) {}
double function::eval_function(device_input const&, value_array const&, deriv_array&) {
    return 0.0;
}
double function::eval_function_rhs(device_input const&, value_array const&) {
    return get_result();
}
void function::evaluate_ac(device_input const&, deriv_array&, deriv_array&) {}
void function::accept_timepoint(double, value_array const&, double, device_cross&) {}
void function::check_event() {}
void function::eval_cross(cross_xdata&, double*, granite::expression_value const&) {}

// Forward difference for functions without a formula for their slope. It costs two evaluations and
// h must not be zero: values 1.0 and 1.5 with h = 0.25 give 2.0. Any state that eval keeps is left
// as of t + h.
double function::get_dvdt(double t, double h) {
    double const v0 = eval(t);
    double const v1 = eval(t + h);
    return (v1 - v0) / h;
}

std::pair<double, bool> function::check_tran_init(device_input const&) {
    return {0.0, false};
}
// sizeof sees only the class in which this is written, so a derived class has to repeat the method
// to report its own size.
std::size_t function::get_self_size() const {
    return sizeof(*this);
}
std::size_t function::get_func_mem_size() const {
    return owner_name.capacity();
}
bool function::has_control_values() const {
    return false;
}
bool function::error_check() {
    return true;
}
bool function::is_const_if() const {
    return false;
}
double function::fx(double) {
    return 0.0;
}
double function::dfdx(double) {
    return 0.0;
}
function::~function() = default;

// Does nothing once the table has entries, so repeated calls are harmless. Several names share one
// creator; the record passed to it is what can tell them apart.
void function::init_func_table() {
    if (!csFuncTable.empty()) {
        return;
    }
    std::pair<char const*, creator> const rows[] = {
        {"pulse", &function_pulse::create_function},
        {"sin", &function_sin::create_function},
        {"pwl_waveform", &function_pwl::create_function},
        {"table", &function_pwl::create_function},
        {"pspice_pwl_waveform", &function_pspice_pwl::create_function},
        {"pwl", &function_pwl::create_function},
        {"poly", &function_poly::create_function},
        {"exp", &function_exp::create_function},
        {"am", &function_am::create_function},
        {"sffm", &function_sffm::create_function},
        {"pbit", &function_pbit::create_function},
        {"ebit", &function_ebit::create_function},
        {"laplace", &function_laplace::create_function},
        {"pwl_model", &function_pwl::create_function},
        {"equation", &function_equation::create_function},
        {"pwl_smooth", &function_pwl::create_function},
    };
    for (auto const& [name, make] : rows) {
        csFuncTable.emplace(name, make);
    }
}

function::func_table const& function::get_func_table() {
    if (csFuncTable.empty()) {
        init_func_table();
    }
    return csFuncTable;
}

// Takes the text between the first '(' and the last ')' and splits it at the first comma: "v(a,b)"
// gives a and b, "i(v1)" gives v1. Blanks are kept, and a second comma stays inside the second
// name. Missing or reversed parentheses throw.
void function::get_ctrl_info(std::string const& text, std::vector<std::string>& names) {
    auto const open = text.find('(');
    auto const comma = text.find(',');
    auto const close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        throw std::out_of_range("voltaic::devices::function: malformed control text \"" + text +
                                "\"");
    }
    if (comma == std::string::npos || comma > close) {
        names.push_back(text.substr(open + 1, close - open - 1));
    } else {
        names.push_back(text.substr(open + 1, comma - open - 1));
        names.push_back(text.substr(comma + 1, close - comma - 1));
    }
}

// Turns "v(a,b)" into nv:a and nv:b, and "i(v1)" into bi:v1. Nothing happens if either list
// already has entries, so names collected earlier win. The first letter must be lower case; other
// letters add nothing, and an empty text makes at() throw.
void function::get_ctrl_info_from_string(std::string const& text,
                                         std::vector<std::string>& voltages,
                                         std::vector<std::string>& currents) {
    if (!voltages.empty() || !currents.empty()) {
        return;
    }
    char const first = text.at(0);
    auto* list = first == 'v' ? &voltages : first == 'i' ? &currents : nullptr;
    if (list == nullptr) {
        return;
    }
    char const* prefix = first == 'v' ? "nv:" : "bi:";
    std::vector<std::string> names;
    get_ctrl_info(text, names);
    for (auto const& n : names) {
        list->push_back(prefix + n);
    }
}

// A current can be a control only if the element name after "bi:" starts with v, e, h or l. The
// first other one is reported, bi:r1 as i(r1), and ends the check, so later names are not looked
// at.
bool function::check_control_source(std::vector<std::string> const& currents) const {
    for (auto const& name : currents) {
        auto const head = name.substr(0, 4);
        if (head == "bi:v" || head == "bi:e" || head == "bi:h" || head == "bi:l") {
            continue;
        }
        // The min keeps substr from throwing on a name shorter than the prefix.
        glError.do_named_packet("FUNCTION-11",
                                "i(" + name.substr(std::min<std::size_t>(3, name.size())) + ")",
                                owner_name);
        return false;
    }
    return true;
}

// Counterpart of get_ctrl_info_from_string for a parsed expression, with the same rule that lists
// already filled are left alone.
void function::get_ctrl_info_from_expression(granite::expression& e,
                                             std::vector<std::string>& voltages,
                                             std::vector<std::string>& currents) {
    if (!voltages.empty() || !currents.empty()) {
        return;
    }
    using kind = granite::expression::param;
    e.get_param_names(voltages, false, kind::evNode);
    e.get_param_names(currents, false, kind::evBranch);
}

namespace {

// Whether a result cell holds something other than an exact zero.
bool nonzero(granite::expression_value const& v) {
    if (v.is_real()) {
        return v.get_double() != 0.0;
    }
    if (v.is_complex()) {
        return v.get_complex() != std::complex<double>(0.0, 0.0);
    }
    if (v.is_text()) {
        return !v.get_string().empty();
    }
    return true; // a derivative value is not a plain zero
}

// Clearing the flag alone is not enough: the evaluators were made while derivatives were on, so
// they are freed and the expression is marked for parsing and initialisation again.
void derivatives_off(granite::expression& e) {
    e.derivatives = false;
    e.needs_parse = true;
    e.free_evaluators();
    e.needs_init = true;
}

// Control values at which a derivative that vanishes at zero (a product of controls) shows.
// Positive and unrelated, so that logarithms and square roots of controls stay defined.
double sample_value(std::size_t point, std::size_t slot) {
    // The point index must stay below 3, which the caller ensures by passing p - 1 for p from 1 to
    // 3. Point 0 and slot 1 give 0.7316 * 1.1173, about 0.8174. The factor repeats every seven
    // slots, so slots 0 and 7 get equal values.
    static constexpr double bases[] = {0.7316, 1.3791, 2.2137};
    return bases[point] * (1.0 + 0.1173 * static_cast<double>(slot % 7));
}

} // namespace

// Decides by trial evaluation whether the derivatives are worth keeping. If they are zero at every
// point tried, they are turned off and evControlFree is set, which setup_expression reads next.
// For a product x*y both derivatives vanish at the zero point, but the first sample gives nonzero
// ones and keeps them. The values array must be the storage the expression's variables are bound
// to, or the samples would have no effect.
void function::check_expression_derivatives(granite::expression& e, std::size_t count,
                                            double* values) {
    e.enable_derivatives(false);
    e.free_evaluators();
    e.needs_init = true;
    if (count == 0) {
        derivatives_off(e);
        status |= evControlFree;
        return;
    }
    // The zero point first, then the samples; any derivative that is not identically zero at
    // one of them keeps the derivatives.
    std::size_t const points = values == nullptr ? 1 : 4;
    // Without a values array the controls cannot be moved, so one evaluation at their present
    // values has to decide.
    for (std::size_t p = 0; p < points; ++p) {
        if (values != nullptr) {
            for (std::size_t k = 0; k < count; ++k)
                values[k] = p == 0 ? 0.0 : sample_value(p - 1, k);
        }
        bool any = false;
        try {
            e.eval_all();
            // If the evaluation itself cleared the flag, the results say nothing about the
            // derivatives, so the test ends without marking the expression control free.
            if (!e.derivatives) {
                any = true;
            }
            // Derivative results start at 1, in slot order, matching the k + 1 used when
            // setup_expression binds them.
            for (std::size_t k = 1; !any && k <= count; ++k) {
                any = nonzero(*e.get_value(k));
            }
        } catch (std::out_of_range const&) {
            any = true; // a missing derivative result: keep the derivatives
        }
        if (any) {
            // The samples are only probes; the slots go back to zero so that none is later taken
            // for a real control value.
            if (values != nullptr)
                std::fill(values, values + count, 0.0);
            return;
        }
    }
    if (values != nullptr)
        std::fill(values, values + count, 0.0);
    derivatives_off(e);
    status |= evControlFree;
}

// Voltages take the first slots and currents follow: with two voltages and one current, the
// current is slot 2 and its derivative is result 3. The expression keeps raw pointers into values
// and derivs, so both arrays must outlive its use, and replacing them means binding again. The
// output name lists are appended to, without the prefix.
void function::setup_expression(granite::expression& e, std::vector<std::string> const& voltages,
                                std::vector<std::string> const& currents,
                                std::vector<std::string>& voltage_nodes,
                                std::vector<std::string>& current_elements, value_array& values,
                                deriv_array& derivs, bool with_derivatives) {
    std::size_t const nv = voltages.size();
    std::size_t const n = nv + currents.size();
    values = value_array(new double[n]());
    derivs = deriv_array(new granite::expression_value[n]);
    auto bind = [&](std::string const& name, std::size_t slot, std::vector<std::string>& out) {
        if (with_derivatives) {
            // Has to come before the derivative check below, which evaluates the expression with
            // respect to these parameters.
            e.mark_param_independent(name);
        }
        e.set_variable_ptr(name, &values[slot]);
        out.push_back(name.substr(3));
    };
    for (std::size_t k = 0; k < nv; ++k)
        bind(voltages[k], k, voltage_nodes);
    for (std::size_t j = 0; j < currents.size(); ++j)
        bind(currents[j], nv + j, current_elements);
    if (!with_derivatives) {
        return;
    }
    check_expression_derivatives(e, n, values.get());
    if ((status & evControlFree) != 0) {
        return;
    }
    for (std::size_t k = 0; k < n; ++k)
        e.set_result_ptr(&derivs[k], k + 1);
}

// Newton iteration x += -f/f' with at most 10 rounds. For f = x*x - 4 starting at 3, the first
// step is -5/6 and x becomes about 2.167. Using up all 10 rounds counts as failure even if the
// last step was small, and the x reached is returned in either case.
std::pair<bool, double> function::simple_newton(double start, double tolerance) {
    double x = start;
    // Starts above a positive tolerance so that the loop is entered at least once.
    double step = 2.0 * tolerance;
    bool converged = true;
    int iterations = 0;
    while (iterations < 10 && std::fabs(step) > tolerance) {
        double const d = dfdx(x);
        if (d != 0.0) {
            step = -fx(x) / d;
            x += step;
        } else {
            // With a zero slope x stays where it is, and the cleared flag is never set again, so
            // the result is a failure.
            converged = false;
        }
        ++iterations;
    }
    if (iterations == 10) {
        return {false, x};
    }
    return {converged && std::fabs(step) < tolerance, x};
}

// Leaves value untouched when the name is absent, so the caller's default stands. Only a missing
// required parameter is reported and marks the creation as failed; the caller goes on, which lets
// several missing names be reported in one pass.
bool function::read_param(granite::scope const& scope, std::string const& name,
                          char const* function_name, double& value, bool required) {
    if (scope.find_entry(name) != nullptr) {
        value = scope.get_double(name);
        return true;
    }
    if (required) {
        glError.do_named_packet("FUNCTION-14", upper(name), std::string(function_name));
        status |= evCreateFailed;
    }
    return false;
}

} // namespace voltaic::devices
