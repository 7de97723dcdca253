/*
 * Chooses between the ways to evaluate a source whose output is a transfer function H(s) applied
 * to a control expression, and holds the parts those forms can share. create_function picks the
 * form from the record's entries and the "laplace" option. Setup then binds the "lhs" expression
 * to its control names and stores it as "ctrl", which control_value reads, so binding has to come
 * before evaluation and before a time point is accepted. Slopes go back to the caller per control
 * slot, with the sign following the slot's place in a pair.
 */
#include "voltaic/sources/function_laplace.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/sources/function_fft_convolution.h"

#include <osprey/options.h>

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>

namespace voltaic::devices {

namespace {
constexpr double two_pi = 6.283185307179586;
} // namespace

// A coefficient list ("dim_num") is looked for first, so it wins over the option. The result is a
// raw pointer made with new that the caller takes over; it is null when "rhs" is missing or is not
// an expression. An option text other than "fitting" or "fft" ends in the plain convolution form.
function* function_laplace::create_function(granite::circuit::expansion::function const& record,
                                            granite::circuit::flattened& circuit) {
    auto const& scope = record.parameters;
    if (scope.find_entry("dim_num") != nullptr) {
        return new function_laplace_statespace(record);
    }
    if (scope.find_entry("rhs") == nullptr || !scope.is_expression("rhs")) {
        return nullptr;
    }
    auto const form = osprey::options::instance().get_option_as<std::string>("laplace");
    if (form == "fitting") {
        // Held by unique_ptr so that a failed fit is destroyed on the way to the fallback;
        // release() hands over only an object without evCreateFailed.
        auto fitted = std::make_unique<function_laplace_statespace>(record, circuit);
        if ((fitted->status & evCreateFailed) == 0) {
            return fitted.release();
        }
        // No exact fit (or no fitting program): the convolution form computes the same H.
        glWarning.do_named_packet("FUNCTION-32", scope.get_expression("rhs").get_text());
        return new function_laplace_convolution(record);
    }
    if (form == "fft") {
        return new function_fft_convolution(record);
    }
    return new function_laplace_convolution(record);
}

void function_laplace::init_function(granite::scope const& scope) {
    parameters = scope;
}

double function_laplace::get_result() const {
    return result;
}

void function_laplace::setup_control_inputs(granite::status& status_out, value_array& values,
                                            deriv_array& derivs,
                                            std::vector<std::string>& voltage_names,
                                            std::vector<std::string>& current_names,
                                            device_cross& /*cross*/) {
    bind_control(*this, parameters, voltage_controls, current_controls, status_out, values, derivs,
                 voltage_names, current_names);
}

void function_laplace::bind_control(function& owner, granite::scope& scope,
                                    std::vector<std::string>& voltage_controls,
                                    std::vector<std::string>& current_controls,
                                    granite::status& status_out, value_array& values,
                                    deriv_array& derivs, std::vector<std::string>& voltage_names,
                                    std::vector<std::string>& current_names) {
    // Without an "lhs" expression there is nothing to bind: evError is raised and values, derivs
    // and the name lists stay as they were.
    if (scope.find_entry("lhs") == nullptr || !scope.is_expression("lhs")) {
        status_out.raise(granite::status::evError);
        return;
    }
    auto& lhs = scope.get_expression("lhs");
    std::string const text = lhs.get_text();
    if (!text.empty()) {
        get_ctrl_info_from_string(text, voltage_controls, current_controls);
    }
    owner.setup_expression(lhs, voltage_controls, current_controls, voltage_names, current_names,
                           values, derivs, false);
    // "ctrl" reads the bound control slots at every evaluation.
    scope.set_param("ctrl", lhs, false);
    // Comes after set_param, so that the scope already holds "ctrl" when its expressions are
    // resolved.
    if (!scope.resolve_expressions(7)) {
        status_out.raise(granite::status::evError);
    }
}

double function_laplace::eval_function(device_input const&, value_array const&, deriv_array&) {
    return 0.0;
}
double function_laplace::eval_function_rhs(device_input const&, value_array const&) {
    return 0.0;
}

// The output depends on the difference of a pair of voltages, so even slots get the slope and odd
// slots its negative: a slope of 2 on v(a,b) writes 2 and -2. With no voltage controls, the
// current slots get the slope unsigned.
void function_laplace::write_slope(deriv_array& derivs, double slope) const {
    auto put = [&derivs](std::size_t i, double v) {
        derivs[i].clear();
        derivs[i].set_double(v);
    };
    if (voltage_controls.empty()) {
        for (std::size_t i = 0; i < current_controls.size(); ++i)
            put(i, slope);
        return;
    }
    for (std::size_t i = 0; i < voltage_controls.size(); ++i)
        put(i, i % 2 == 0 ? slope : -slope);
}

// Works like write_slope with a complex slope split over two arrays, using the same signs. The
// frequency is in hertz, so 1000 becomes s = j 6283.2.
void function_laplace::evaluate_ac(device_input const& input, deriv_array& re, deriv_array& im) {
    std::complex<double> const h = eval_laplace_ac({0.0, two_pi * input.frequency});
    auto put = [&](std::size_t i, std::complex<double> v) {
        re[i].clear();
        re[i].set_double(v.real());
        im[i].clear();
        im[i].set_double(v.imag());
    };
    if (voltage_controls.empty()) {
        for (std::size_t i = 0; i < current_controls.size(); ++i)
            put(i, h);
        return;
    }
    for (std::size_t i = 0; i < voltage_controls.size(); ++i)
        put(i, i % 2 == 0 ? h : -h);
}

// The control is 0 when "ctrl" has not been bound yet, is not an expression, or evaluates to
// something that is not real.
double function_laplace::control_value() {
    auto const* entry = parameters.find_entry("ctrl");
    if (entry == nullptr || !entry->is_expression()) {
        return 0.0;
    }
    auto const* v = parameters.get_expression(*entry).eval(0);
    return v->is_real() ? v->get_double() : 0.0;
}

// The slot values are not needed, because the bound "ctrl" expression yields the control itself;
// the two-argument overload does the storing.
void function_laplace::accept_timepoint(double time, value_array const& /*values*/,
                                        double /*count*/, device_cross& /*cross*/) {
    accept_timepoint(time, control_value());
}

std::complex<double> function_laplace::eval_laplace_ac(std::complex<double>) {
    return {0.0, 0.0};
}
void function_laplace::accept_timepoint(double, double) {}

// Writes s into the stored "rhs" expression before evaluating it, so each call overwrites the s of
// the one before. A real result, as from an expression without s, gets a zero imaginary part; a
// result that is neither real nor complex counts as 0.
std::complex<double> function_laplace::eval_rhs(std::complex<double> s) {
    auto& rhs = parameters.get_expression("rhs");
    rhs.set_variable("s", s);
    auto const* v = rhs.eval_all();
    if (v->is_complex())
        return v->get_complex();
    if (v->is_real())
        return {v->get_double(), 0.0};
    return {0.0, 0.0};
}

std::size_t function_laplace::get_func_mem_size() const {
    std::size_t bytes = owner_name.capacity() + parameters.get_mem_usage();
    for (auto const& n : voltage_controls)
        bytes += n.capacity() + sizeof(std::string);
    for (auto const& n : current_controls)
        bytes += n.capacity() + sizeof(std::string);
    return bytes;
}

} // namespace voltaic::devices
