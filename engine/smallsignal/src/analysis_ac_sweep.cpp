/*
 * Runs one AC sweep on top of analysis_freq_sweep and adds what is specific to AC: the source
 * check, the complex solve and the hand-over of the results to the task. start_run passes the
 * check and the initial DC output to start_sweep as callbacks. solve_system passes the solve to
 * solve_at_frequency, which deals with the operating point first and calls back for the complex
 * system.
 */
#include "voltaic/smallsignal/analysis_ac_sweep.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_ac_sweep::csParamTable;

analysis_ac_sweep::analysis_ac_sweep(task_link& owner, sweep_point const& outer,
                                     sweeps const& inner, osprey::id const& reporting_task,
                                     output::output_id const& id,
                                     solver::results_cache& results_cache)
    : analysis_freq_sweep(owner, outer, inner, reporting_task, id, results_cache) {}

analysis_ac_sweep::~analysis_ac_sweep() = default;

bool analysis_ac_sweep::prepare_run() {
    bool const prepared = analysis_freq_sweep::prepare_run();
    if (solver_circuit() == nullptr || ac_flow == nullptr)
        return false;
    // The base call above frees and reallocates ac_results, so the hand-over has to come after it.
    task.set_ac_results(ac_results);
    return prepared;
}

bool analysis_ac_sweep::check_ac_source() {
    solver::circuit* c = solver_circuit();
    return c != nullptr && small_signal::check_ac_source(*c);
}

bool analysis_ac_sweep::start_run() {
    return start_sweep([this] { return check_ac_source(); }, [this] { write_init_dc_outputs(); });
}

bool analysis_ac_sweep::solve_system() {
    return solve_at_frequency(devices::device_input::evAc, output.kind, [this] {
        solve_ac_system();
        // A non-finite solution fails this point: the warning carries its frequency, and the false
        // result is returned through solve_at_frequency after that method's closing step.
        if (!ac_flow->non_finite)
            return true;
        glWarning.do_named_packet("AC-6", frequency);
        return false;
    });
}

void analysis_ac_sweep::solve_ac_system() {
    ac_flow->solve(solution, frequency);
}

void analysis_ac_sweep::get_analysis_size(osprey::mem_info& report) const {
    analysis_dc_sweep::get_analysis_size(report);
    report.get_member("ac_sweep").add_size(frequency_sweep_bytes());
}

} // namespace voltaic::analysis
