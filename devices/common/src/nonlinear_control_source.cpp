/*
 * Holds what controlled sources have in common: the control function, the controlling values, the
 * derivatives and the handling of jumps between the function's branches. setup sizes the arrays,
 * check_bypass loads the controls, and an evaluate method computes the output and gives the
 * derivatives the sign the output kind needs. When a function can switch branches, check_cross
 * looks for a jump since the last accepted point and output_holder may then keep the previous
 * output. These two and update_status communicate through bits in flags, so their order matters;
 * accept_timepoint clears the jump marks.
 */
#include "voltaic/devpack_common/nonlinear_control_source.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/devices/visitor_returns.h>
#include <voltaic/sources/function_equation.h>
#include <voltaic/sources/function_if.h>

#include <granite/language/id.h>
#include <granite/params/expression.h>
#include <granite/util/status.h>

#include <cmath>
#include <stdexcept>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// Releases what the cell held, then stores the real.
void store_real(granite::expression_value& cell, double x) {
    cell.clear();
    cell.set_double(x);
}

// A cell that does not hold a real number counts as 0.
double real_of(granite::expression_value const& cell) {
    return cell.is_real() ? cell.get_double() : 0.0;
}

bool mode(vd::device_input const& input, std::uint32_t bit) {
    return (input.mode_flags & bit) != 0;
}

} // namespace

nonlinear_control_source::nonlinear_control_source(et_type kind) : output_kind(kind) {}

// The function and the arrays are held by shared pointers, so a copy shares them with its source:
// new control values written through one are seen by the other.
nonlinear_control_source&
nonlinear_control_source::operator=(nonlinear_control_source const& other) {
    if (this == &other) {
        return *this;
    }
    device_id = other.device_id;
    output_kind = other.output_kind;
    control_count = other.control_count;
    control_nodes = other.control_nodes;
    control_sources = other.control_sources;
    control_values = other.control_values;
    saved_control_values = other.saved_control_values;
    derivatives = other.derivatives;
    ac_derivatives = other.ac_derivatives;
    derivative_slots = other.derivative_slots;
    ac_derivative_slots = other.ac_derivative_slots;
    flags = other.flags;
    control_function = other.control_function;
    hold_mode = other.hold_mode;
    hold_time = other.hold_time;
    cross = other.cross;
    return *this;
}

nonlinear_control_source::~nonlinear_control_source() = default;

// Takes ownership of f. A null pointer leaves the present function in place, so a caller may pass
// on an empty result.
void nonlinear_control_source::set_function_ptr(function* f) {
    if (f == nullptr) {
        return;
    }
    control_function.reset(f);
    switch (f->type) {
    case function::evPwl:
        flags |= pwl_control;
        break;
    case function::evPoly:
        flags |= poly_control;
        break;
    case function::evLaplace:
    case function::evFftConv:
        flags |= laplace_control;
        break;
    case function::evPwlTable:
        flags |= table_control;
        break;
    case function::evEquation:
        flags |= equation_control;
        break;
    default:
        break;
    }
}

void nonlinear_control_source::setup(vd::device const* owner, granite::status& status) {
    device_id = owner->get_id();
    if (control_function == nullptr) {
        voltaic::glError.do_named_packet("DEVICE-42", owner->get_name());
        status.raise(granite::status::evError);
        return;
    }
    // Fills in the control names, from which the arrays below are sized.
    control_function->setup_control_inputs(status, control_values, derivatives, control_nodes,
                                           control_sources, cross);
    if (status.state == granite::status::evError || status.state == granite::status::evFatal) {
        return;
    }
    if (control_function->type == function::evEquation && control_function->is_const_if()) {
        // A conditional that depends on no control: evaluated as a conditional function.
        auto const& equation = static_cast<vd::function_equation const&>(*control_function);
        // The expression is copied first, because equation refers into the function that the next
        // line replaces.
        granite::expression const copy(equation.expression);
        control_function = std::make_shared<vd::function_if>(copy);
        // Dropped so that the new function's setup starts without the old function's control
        // values.
        control_values.reset();
        control_function->setup_control_inputs(status, control_values, derivatives, control_nodes,
                                               control_sources, cross);
    }
    control_function->owner_name = owner->get_name();
    if (owner->get_language() == granite::language::evIdPspice) {
        flags |= pspice_dialect;
    } else if (owner->get_language() == granite::language::evIdIsspice) {
        flags |= isspice_dialect;
    }
    // Two control nodes and one source make three controls, nodes first. The arrays sized from
    // this start at zero.
    control_count = control_nodes.size() + control_sources.size();
    saved_control_values = function::value_array(new double[control_count]());
    derivative_slots = function::value_array(new double[control_count]());
    ac_derivative_slots = function::value_array(new double[control_count]());
    // Allocated here only if the function's own setup has not already provided the derivatives.
    if (derivatives == nullptr) {
        derivatives = function::deriv_array(new granite::expression_value[control_count]);
    }
    // The second set exists only for a function that has its own AC evaluation and depends on
    // controls; elsewhere a null ac_derivatives means there is none.
    if ((control_function->status & function::evOwnAc) != 0 &&
        (control_function->status & function::evControlFree) == 0) {
        ac_derivatives = function::deriv_array(new granite::expression_value[control_count]);
    }
}

double nonlinear_control_source::derivative(std::uint64_t i) const {
    return real_of(derivatives[i]);
}

// Mirrors the derivative cells as plain doubles. It has to run after each change of the cells, or
// the slots keep the old values.
void nonlinear_control_source::copy_slots() {
    for (std::uint64_t i = 0; i < control_count; ++i) {
        derivative_slots[i] = real_of(derivatives[i]);
        if (ac_derivatives != nullptr) {
            ac_derivative_slots[i] = real_of(ac_derivatives[i]);
        }
    }
}

// A function free of controls has no derivatives to sign, and its slots stay at the zeros from
// setup.
void nonlinear_control_source::sign_derivatives(bool with_ac) {
    if ((control_function->status & function::evControlFree) != 0) {
        return;
    }
    set_derivaties(with_ac);
}

void nonlinear_control_source::set_derivaties(bool with_ac) {
    // A held output does not follow its controls, so its derivatives are zero.
    if (has(output_held)) {
        for (std::uint64_t i = 0; i < control_count; ++i) {
            store_real(derivatives[i], 0.0);
        }
    } else if (output_kind == evVoltageOutput) {
        // For a voltage output the control terms stand on the other side of the branch equation, v
        // - f = 0, so a derivative of 3 is stored as -3. The change is made in place: a second
        // call without a new evaluation would turn the sign back.
        for (std::uint64_t i = 0; i < control_count; ++i) {
            store_real(derivatives[i], -real_of(derivatives[i]));
        }
        if (with_ac && ac_derivatives != nullptr) {
            for (std::uint64_t i = 0; i < control_count; ++i) {
                store_real(ac_derivatives[i], -real_of(ac_derivatives[i]));
            }
        }
    }
    copy_slots();
}

double nonlinear_control_source::evaluate_dc(double previous, bool hold,
                                             vd::device_input const& input) {
    double v = control_function->eval_function(input, control_values, derivatives);
    if ((control_function->status & function::evNeedCross) != 0) {
        // Must come first, since output_holder decides by the flags it sets. A piecewise-linear
        // table is exempt from the caller's request to hold.
        check_cross(input, false);
        v = output_holder(previous, v, input,
                          hold && control_function->type != function::evPwlTable);
    }
    // While the sources are being stepped up, the two dialects scale the output too: a ratio of
    // 0.2 turns 5 into 1.
    if ((control_function->status & function::evSourceScalable) != 0 &&
        mode(input, vd::device_input::evDcSourceStep) &&
        has_any(pspice_dialect | isspice_dialect)) {
        v *= input.source_scale_ratio;
    }
    // Comes after output_holder, because it zeroes the derivatives of a held output.
    sign_derivatives(false);
    return v;
}

// Computes the value alone and leaves the derivatives and their slots as the last full evaluation
// left them.
double nonlinear_control_source::evaluate_rhs(double previous, vd::device_input const& input) {
    double v = control_function->eval_function_rhs(input, control_values);
    if ((control_function->status & function::evNeedCross) != 0) {
        check_cross(input, false);
        v = output_holder(previous, v, input, false);
    }
    return v;
}

// Evaluates without looking for jumps and without source scaling.
double nonlinear_control_source::evaluate_discrete(vd::device_input const& input) {
    double const v = control_function->eval_function(input, control_values, derivatives);
    sign_derivatives(false);
    return v;
}

void nonlinear_control_source::evaluate_ac(vd::device_input const& input) {
    if ((control_function->status & function::evOwnAc) == 0) {
        return;
    }
    control_function->evaluate_ac(input, derivatives, ac_derivatives);
    set_derivaties(true);
}

namespace {

// The bypass test and copy of the control part's n values, the node controls first, controlling
// value i given by w(i).
template <class Value>
bool bypass_or_take(nonlinear_control_source& c, std::uint64_t n, Value const& w,
                    vd::device_input const& input) {
    std::uint64_t const a = c.control_nodes.size();
    // True means the last results can be used again. Up to iteration 3 the new values are taken
    // without a test. The comparison is with the values last taken, not with the previous
    // iteration, so a slow drift adds up until it exceeds the tolerance.
    if (mode(input, vd::device_input::evTranBypass) && input.iteration > 3) {
        bool moved = false;
        for (std::uint64_t i = 0; i < n && !moved; ++i) {
            // With two nodes and one source, values 0 and 1 use the first tolerance and value 2
            // the second.
            double const tol = i < a ? input.bypass_tol_1 : input.bypass_tol_2;
            moved = std::fabs(c.control_values[i] - w(i)) > tol;
        }
        if (!moved) {
            return true;
        }
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        c.control_values[i] = w(i);
    }
    return false;
}

} // namespace

bool nonlinear_control_source::check_bypass(std::vector<double> const& w,
                                            vd::device_input const& input) {
    std::uint64_t const n = control_nodes.size() + control_sources.size();
    if (w.size() < n) {
        throw std::out_of_range("nonlinear_control_source::check_bypass");
    }
    return bypass_or_take(
        *this, n, [&w](std::uint64_t i) { return w[i]; }, input);
}

bool nonlinear_control_source::check_bypass_at(vd::device const& d, double const* x,
                                               std::uint64_t first, vd::device_input const& input) {
    std::uint64_t const n = control_nodes.size() + control_sources.size();
    if (control_count > 0) {
        static_cast<void>(d.node(first + control_count - 1)); // the last slot read
    }
    // control_count is set at the end of setup, so a part that has names but no completed setup is
    // refused here.
    if (control_count < n) {
        throw std::out_of_range("nonlinear_control_source::check_bypass");
    }
    return bypass_or_take(
        *this, n, [&d, x, first](std::uint64_t i) { return x[d.node(first + i)]; }, input);
}

void nonlinear_control_source::check_cross(vd::device_input const& input, bool force) {
    // Each check starts afresh, so a jump seen at an earlier trial point does not linger.
    flags &= ~(branch_changed | branch_pending | cross_found);
    if (!control_function->is_branch_changed()) {
        return;
    }
    double const last = control_function->get_last_accepted_result();
    double const now = control_function->get_result();
    double const tol = output_kind == evCurrentOutput ? input.cross_tol_2 : input.cross_tol_1;
    // A change of branch with hardly any step in the output is ignored: from 0 to 5 with a
    // tolerance of 0.001 goes on, from 0 to 0.0005 does not. Written as a negation, the test also
    // returns when the difference is NaN.
    if (!(std::fabs(now - last) > tol)) {
        return;
    }
    flags |= branch_changed | branch_pending;
    // The search for the exact time is made past time zero, and then only on request or in event
    // search; otherwise the jump stays pending.
    if (input.time > 0.0 && (force || mode(input, vd::device_input::evEventSearch))) {
        eval_cross(input);
    }
}

void nonlinear_control_source::eval_cross(vd::device_input const& input) {
    flags &= ~cross_found;
    // Without an accepted point there is nothing to search from.
    if (cross.accepted_times.empty()) {
        return;
    }
    double const t = input.time;
    double const t_last = cross.accepted_times.back();
    // A step no longer than the time tolerance is not narrowed down further.
    if (!(t - t_last > vd::device_cross::csCross_Ttol + 2.2206e-16)) {
        return;
    }
    // The search is given the live control values to work on, so they are saved before it and put
    // back after it.
    save_ctrl_value();
    cross.search_event(*control_function, t, control_values.get());
    restore_ctrl_value();
    // The event counts if its lower bound lies after the last accepted point, or if it sits right
    // at the start.
    if (cross.lower_time > t_last || cross.at_start) {
        flags |= cross_found;
    }
}

// Chooses between the previous output and the new one. Past time zero the previous one is kept
// when a crossing was found, or when a jump is pending and no event search is running: with held =
// 0 and fresh = 5 it returns 0. force keeps it at time zero too. The mode and time are noted for
// update_status.
double nonlinear_control_source::output_holder(double held, double fresh,
                                               vd::device_input const& input, bool force) {
    std::uint32_t const old = flags;
    flags &= ~output_held;
    hold_mode = mode(input, vd::device_input::evEventSearch);
    hold_time = input.time;
    if (input.time > 0.0 &&
        ((old & cross_found) != 0 ||
         ((old & branch_pending) != 0 && !mode(input, vd::device_input::evEventSearch)))) {
        flags |= output_held;
        return held;
    }
    if (force) {
        flags |= output_held;
        return held;
    }
    return fresh;
}

void nonlinear_control_source::check_event(vd::device_input const& input) {
    if (!mode(input, vd::device_input::evEventCheck)) {
        // Evaluated for its effect on the function's stored result, which check_cross reads; the
        // value itself is not needed.
        static_cast<void>(control_function->eval_function_rhs(input, control_values));
    }
    if ((control_function->status & function::evNeedCross) != 0) {
        check_cross(input, true);
    }
}

void nonlinear_control_source::accept_timepoint(double time) {
    // The accepted point becomes the new reference, so a jump leading up to it is no longer
    // outstanding.
    flags &= ~(branch_changed | branch_pending);
    control_function->accept_timepoint(time, control_values, static_cast<double>(control_count),
                                       cross);
}

void nonlinear_control_source::update_status(vd::device_output& status) const {
    if (has(branch_changed)) {
        status.flags |= vd::device_output::evDiscontinuous;
        status.valid = true;
    }
    // A located crossing gives the time to step to: the upper bound when it lies at the start,
    // otherwise the lower one. A jump that is merely pending reports the time at which the output
    // was last judged, unless that was during event search.
    if (has(cross_found)) {
        status.set_discontinuity_time(cross.at_start ? cross.upper_time : cross.lower_time,
                                      device_id);
    } else if (has(branch_pending) && !hold_mode) {
        status.set_discontinuity_time(hold_time, device_id);
    }
}

// Relies on the saved array that setup sized to control_count.
void nonlinear_control_source::save_ctrl_value() {
    for (std::uint64_t i = 0; i < control_count; ++i) {
        saved_control_values[i] = control_values[i];
    }
}

void nonlinear_control_source::restore_ctrl_value() {
    for (std::uint64_t i = 0; i < control_count; ++i) {
        control_values[i] = saved_control_values[i];
    }
}

void nonlinear_control_source::get_stats(vd::device_stats& stats) const {
    if (control_function != nullptr && (control_function->status & function::evNeedCross) != 0 &&
        has_any(pspice_dialect | isspice_dialect)) {
        stats.flags |= 1U;
    }
}

std::int64_t nonlinear_control_source::get_dev_mem_usage() const {
    std::uint64_t bytes = 0;
    for (auto const* names : {&control_nodes, &control_sources}) {
        // Counts reserved capacity rather than the length in use.
        bytes += names->capacity() * sizeof(std::string);
        for (std::string const& name : *names) {
            bytes += name.capacity();
        }
    }
    // Control values, saved values and the two rows of derivative slots.
    bytes += 32 * control_count;
    // With three controls this adds 96 bytes to the 96 above, or 192 when there is a separate set
    // of AC derivatives.
    bytes += 32 * control_count * (ac_derivatives != nullptr ? 2 : 1);
    if (control_function != nullptr) {
        bytes += control_function->get_self_size() + control_function->get_func_mem_size();
    }
    bytes += cross.get_mem_usage();
    return static_cast<std::int64_t>(bytes);
}

} // namespace voltaic::plugin::device
