/*
 * Runs the inner sweep points that belong to one outer point of a task sweep, through hooks that
 * analysis_sweep::run calls. The device input of the circuit carries the step position and phase
 * from hook to hook, and the converged flag decides whether a point is accepted and whether the
 * loop goes on. Each written point merges the outer values with the current inner ones.
 */
#include "voltaic/analyses/analysis_nested_sweep.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device_output.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/sweep_point.h"

#include "osprey/mem_info.h"

#include <stdexcept>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_nested_sweep::csParamTable;

analysis_nested_sweep::analysis_nested_sweep(task_link& owner, sweep_point const& outer,
                                             sweeps const& inner, osprey::id const& reporting_task,
                                             output::output_id const& id,
                                             solver::results_cache& results_cache)
    : analysis_sweep(owner, id), outer_point(outer), inner_sweeps(inner), cache(results_cache),
      task_id(reporting_task) {}

analysis_nested_sweep::~analysis_nested_sweep() = default;

circuit_link& analysis_nested_sweep::circuit() const {
    circuit_link* c = task.get_solver_circuit();
    if (c == nullptr)
        throw std::logic_error(
            "voltaic::analysis::analysis_nested_sweep: the task holds no solver circuit");
    return *c;
}

// Puts the inner sweep back to its start and the devices into the initial phase. The converged
// flag is cleared, so the accept_current_point call that run makes next leaves that phase alone.
bool analysis_nested_sweep::start_run() {
    converged = false;
    point_index = 0;
    inner_sweeps.restart();
    circuit().get_device_input().phase = devices::device_input::evInitOp;
    return true;
}

// Only the first outer point keeps the initial phase set by start_run. Later outer points begin as
// a middle step in the running phase, so dcflow treats them as a continuation and skips its Phase
// I. The finish flag is cleared because is_last_point would otherwise end the sweep on an old
// request.
void analysis_nested_sweep::set_first_point() {
    auto& input = circuit().get_device_input();
    if (first_task_point) {
        input.step_position = devices::device_input::evFirstStep;
    } else {
        input.step_position = devices::device_input::evMiddleStep;
        input.phase = devices::device_input::evRunning;
    }
    circuit().get_device_output().finish = false;
}

// The last step is marked only when the inner sweep and the outer sweep both end here. A position
// that is still first becomes evFirstAndLastStep, so that a sweep of a single point keeps both
// facts.
void analysis_nested_sweep::check_last_point() {
    if (!is_last_point() || !last_task_point)
        return;
    auto& p = circuit().get_device_input().step_position;
    p = (p == devices::device_input::evFirstStep || p == devices::device_input::evFirstAndLastStep)
            ? devices::device_input::evFirstAndLastStep
            : devices::device_input::evLastStep;
}

// Prints the point and reports failure with converged left false, so the loop writes nothing and
// is_finished ends it after one point. A class that does solve has to set converged itself.
bool analysis_nested_sweep::solve_system() {
    print_sweep_point();
    converged = false;
    fail();
    exit_code = 31; // "Failed to get DC convergence."
    return false;
}

void analysis_nested_sweep::accept_current_point() {
    if (!converged)
        return;
    auto& input = circuit().get_device_input();
    // A last-step mark made by check_last_point is kept, and every other position becomes a middle
    // step for the next solve.
    if (input.step_position != devices::device_input::evLastStep &&
        input.step_position != devices::device_input::evFirstAndLastStep)
        input.step_position = devices::device_input::evMiddleStep;
    input.phase = devices::device_input::evRunning;
}

bool analysis_nested_sweep::is_finished() {
    if (converged)
        return is_last_point();
    fail();
    return true;
}

// The devices can end the sweep early by raising finish in the device output.
bool analysis_nested_sweep::is_last_point() {
    if (inner_sweeps.is_last())
        return true;
    return circuit().get_device_output().finish;
}

void analysis_nested_sweep::advance_to_next_point() {
    ++point_index;
    // The sweep moves first, so that the new point is already current when the values are applied.
    inner_sweeps.advance();
    apply_sweep_values();
}

std::uint64_t analysis_nested_sweep::value_count() const {
    return outer_point.values.size() + inner_sweeps.current().values.size();
}

void analysis_nested_sweep::set_output_sweep_point(output::sweep_point& out) const {
    auto const put = [&out](sweep_value const& v) {
        // The tag picks the slot, not the order of the two lists. Tags must therefore be distinct
        // and below value_count, which sizes the point in write_outputs: two outer values and one
        // inner value use tags 0 to 2.
        auto& entry = out.values.at(v.tag);
        entry.name = v.name;
        entry.unit = "XXX unused tbrm";
        entry.text.clear();
        entry.value = v.value;
    };
    for (auto const& v : outer_point.values)
        put(v);
    for (auto const& v : inner_sweeps.current().values)
        put(v);
}

void analysis_nested_sweep::get_analysis_results(output_port& /*out*/,
                                                 output::analysis_results& /*r*/) {}

void analysis_nested_sweep::write_outputs() {
    has_output = true;
    output::sweep_point point(output, value_count());
    set_output_sweep_point(point);
    auto& out = task.get_output();
    out.start_sweep_point(task_id, output, point);
    output::analysis_results r;
    r.id = output;
    get_analysis_results(out, r);
    // Analysis results are sent only if get_analysis_results filled something in, and they go out
    // between the start and the stop of the point.
    if (!r.real_values.empty() || !r.complex_values.empty())
        out.send_analysis_results(task_id, output, r);
    out.send_results(task_id, output, point, get_results());
    out.stop_sweep_point(task_id, output);
    (void)take_output_status(false);
}

void analysis_nested_sweep::print_sweep_point() const {
    std::string text = outer_point.to_string();
    text += inner_sweeps.current().to_string();
    text += '\n';
    glStdoutStr.output(text);
}

// With wrap the phase is brought into 0 to 360, where 360 itself stays: -30 gives 330 and 725
// gives 5. Without wrap it is shifted by full turns until it is near the previous value: after
// 170, a phase of -170 becomes 190. A jump of exactly 180 is shifted as well, so 0 after 180
// becomes 360.
double analysis_nested_sweep::get_continuous_phase(double previous, double phase, bool wrap) {
    if (wrap) {
        while (phase < 0.0)
            phase += 360.0;
        while (phase > 360.0)
            phase -= 360.0;
        return phase;
    }
    if (previous > phase && previous - phase >= 180.0) {
        while (previous - phase >= 180.0)
            phase += 360.0;
    } else if (previous < phase && phase - previous >= 180.0) {
        while (phase - previous >= 180.0)
            phase -= 360.0;
    }
    return phase;
}

void analysis_nested_sweep::get_analysis_size(osprey::mem_info& report) const {
    analysis::get_analysis_size(report);
    std::uint64_t bytes = sizeof(sweep_point) +
                          outer_point.values.capacity() * sizeof(sweep_value) +
                          outer_point.changed.capacity() * sizeof(std::uint64_t) +
                          inner_sweeps.get_mem_usage() + probe_name.capacity();
    for (auto const& v : outer_point.values)
        bytes += sizeof(sweep_value) + v.name.capacity();
    report.get_member("nested_sweep").add_size(bytes);
}

} // namespace voltaic::analysis
