// The transient analysis object: construction, the factory, the preparation before the run
// and the memory report.
#include "voltaic/transient/analysis_tran.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"

#include "tran_options.h"

#include <stdexcept>

namespace voltaic::analysis {

using namespace tran_detail;

namespace {

// dynamic_cast gives null both for a task without a circuit and for a circuit of another type, so
// both end in the same logic_error and callers get a reference they need not test.
solver::circuit& solver_circuit_of(task_link& task) {
    auto* c = dynamic_cast<solver::circuit*>(task.get_solver_circuit());
    if (c == nullptr)
        throw std::logic_error(
            "voltaic::analysis::analysis_tran: the task holds no solver circuit");
    return *c;
}

// The measures client reads the output collection's measures through the controller.
output::controller& controller_of(task_link& task) {
    auto* c = task.get_output().get_controller();
    if (c == nullptr)
        throw std::logic_error(
            "voltaic::analysis::analysis_tran: the task's output has no controller");
    return *c;
}

} // namespace

// Returns a bare new object, so the caller takes ownership; a throw from the constructor reaches
// the caller as well.
analysis* analysis_tran::create_analysis(statement_view const& statement, task_link& owner) {
    return new analysis_tran(statement, owner);
}

// The helpers in the initializer list throw when the circuit or the controller is missing, so the
// body runs only once both were found. The members are built in the order of their declaration in
// the class, not in the order written here.
analysis_tran::analysis_tran(statement_view const& statement, task_link& owner)
    : analysis_tran_params(statement, owner), solver_circuit(&solver_circuit_of(owner)),
      newton(results), flow(results, solver_circuit_of(owner), owner.get_matrix()),
      server(solver_circuit_of(owner)), client_breakpoints(breakpoint_list),
      client_boundstep(solver_circuit_of(owner)), client_dvdt(solver_circuit_of(owner), results),
      client_measures(controller_of(owner), get_task_id(), output),
      client_discontinuity(solver_circuit_of(owner), results),
      client_devices(solver_circuit_of(owner)), statistics(solver_circuit_of(owner)) {
    active_matrix = flat_matrix = task.get_matrix();
    pms_matrix = task.get_partitioned_matrix();
    init_parameters();
    stats_enabled = opt_bool("cml::stats");
    // The phase times are printed only with the statistics.
    newton.time_phases = stats_enabled;
    debug_level = opt_int("cml::debug");
    // A valid step of length zero at time 0 stands for the state before the first solve.
    current_step.step = 0.0;
    current_step.valid = true;
    current_time = 0.0;
}

// The destructor body runs before any member is destroyed, so this order holds wherever the
// members are declared.
analysis_tran::~analysis_tran() {
    // The punch task's analyses share this analysis's circuit; they go first.
    small_signal_task.reset();
}

void analysis_tran::set_optimal_step_window(double low, double high) {
    newton.step_ratio_low = low;
    newton.step_ratio_high = high;
}

bool analysis_tran::is_restarting() {
    return !opt_str("cml::restart").empty();
}

void analysis_tran::process_interactions() {
    // The small-signal analyses of the job run at each punch point on the transient's own
    // operating point, in a child task that takes them over from this task (which then no
    // longer runs them at its DC operating point).
    if (client_tpunch.times.empty() || !opt_bool("tpunch_small_signal"))
        return;
    // Each analysis taken over is for a while both in this task's list and owned by the child. The
    // list is emptied only after the loop, so it does not change under the iteration.
    for (analysis* a : task.get_analyses()) {
        if (a == this || !a->is_small_signal())
            continue;
        (void)a->prepare_run(); // the punch task prepares it again before every run
        // The child is made at the first small-signal analysis and reused for the later ones: with
        // a transient, an AC and a noise analysis, AC creates it and noise joins it. Without any
        // it stays null and the task's list is left alone.
        if (small_signal_task == nullptr) {
            small_signal_task = task.create_child_task();
            small_signal_task->set_kind(4);
            small_signal_task->add_flags(task_link::evRunAnalyses | task_link::evNoTimeSummary);
        }
        small_signal_task->add_full_analysis(a->name, std::unique_ptr<analysis>(a));
    }
    if (small_signal_task != nullptr)
        task.remove_small_signal_analyses();
}

bool analysis_tran::prepare_run() {
    solver::circuit& c = circuit();
    // The size is set before the buffers are allocated, and old buffers are freed first, so a
    // repeated preparation starts with fresh ones.
    results.size = c.equation_count;
    results.free_solution_mem();
    results.allocate_solution_mem();
    // The devices must not keep a pointer to a solution of an earlier run, whose memory may just
    // have been freed.
    c.get_device_input().accepted_solution = nullptr;

    // The only failure exit: the options and flags further down are then not applied.
    if (!setup_netlist_nodesets(flow, ""))
        return false;
    if ((flags & evSkipNodeIc) == 0)
        setup_netlist_icvalues(flow);
    setup_device_nodesets(flow);
    if ((flags & evSkipDeviceIc) == 0)
        setup_device_icvalues(flow);
    setup_initial_value_stamps(flow);

    // The bit is cleared explicitly, so that a value left from an earlier preparation does not
    // survive a changed option.
    if (opt_bool("check_dcmax", true))
        flow.flags |= dcflow::evCheckLimits;
    else
        flow.flags &= ~dcflow::evCheckLimits;
    control_node_count = opt_int("cml::ctrl_node");

    // "dc_only" counts like "off" here because this setting goes to the transient's own Newton
    // solver; either one raises the warning at each preparation.
    std::string const kcl = opt_str("kcl_check", "on");
    if (kcl == "off" || kcl == "dc_only") {
        newton.control |= newton::newton::skip_kcl;
        glWarning.do_named_packet("SOLVER-9", std::string("TRAN"));
    }
    task.set_dc_results(results);
    newton.discontinuous_nodes = &failed_nodes;
    set_flag(evTranLimiting, opt_bool("tran_limiting"));
    return true;
}

// The solvers report under their own entries, the remaining buffers on the report itself. Vectors
// and strings count by capacity, not by length: room for 100 charges adds 800 bytes with 8-byte
// doubles, even if fewer are stored. The history is asked for its size only once it has memory,
// and counts as 0 before.
void analysis_tran::get_analysis_size(osprey::mem_info& report) const {
    auto& base = report.get_member("base_analysis");
    base.add_size(parameters.get_mem_usage() + scope.get_mem_usage() + kind_name.capacity() +
                  name.capacity() + label.capacity());
    newton.extract_mem_usage(report.get_member("newton"));
    flow.extract_mem_usage(report.get_member("dcflow"));
    report.add_size(alarm.get_mem_usage() + breakpoint_list.get_mem_usage() +
                    linear_system.get_mem_usage() + sizeof(double) * results.get_buffer_size() +
                    sizeof(double) * (accepted.history.memory != nullptr
                                          ? accepted.history.get_buffer_size()
                                          : 0) +
                    sizeof(double) * accepted.charges.capacity() + restart.get_mem_usage());
}

} // namespace voltaic::analysis
