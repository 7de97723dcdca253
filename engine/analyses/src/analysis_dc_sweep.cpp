/*
 * Solves the DC operating point at each point of a nested sweep and writes the first and last
 * results. Preparing a run sets up node sets and limits, starting it applies the swept device
 * values, loads a start solution from the cache and sets the tolerances, and after solving an
 * accepted point goes back to the cache. If an operating point was handed in through
 * set_dc_op_result, the solver is bypassed throughout and that solution is used as it is.
 */
#include "voltaic/analyses/analysis_dc_sweep.h"

#include "voltaic/analyses/circuit_link.h"
#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/devices/device.h"
#include "voltaic/output/sweep_point.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <algorithm>
#include <cctype>

namespace voltaic::analysis {

granite::circuit::parameter_table analysis_dc_sweep::csParamTable;

namespace {

bool stop_signal_seen() {
    return osprey::exception::seen_signals({2, 15, 5901, 5902});
}

// With matching sizes the values are copied into the existing buffer, which keeps its address, and
// only the first solution vector is transferred. A missing or differently sized target takes a
// full assignment instead.
void copy_results(solver::results const& from, solver::results& to) {
    if (to.size != from.size || to.memory == nullptr)
        to = from;
    else
        std::copy(from.solutions[0], from.solutions[0] + from.size, to.solutions[0]);
}

} // namespace

analysis_dc_sweep::analysis_dc_sweep(task_link& owner, sweep_point const& outer,
                                     sweeps const& inner, osprey::id const& reporting_task,
                                     output::output_id const& id,
                                     solver::results_cache& results_cache)
    : analysis_nested_sweep(owner, outer, inner, reporting_task, id, results_cache) {
    // One slot for each of the four texts that create_nested_sweep writes by index.
    parameters.resize_texts(4);
    if (auto* c = task.get_solver_circuit()) {
        // The size has to be known before the solution memory is allocated below. Without a
        // circuit no solver is built here; prepare_run makes up for it.
        solution.size = c->equation_count;
        dc_flow = std::make_unique<dcflow>(solution, *c, task.get_matrix());
    }
    solution.free_solution_mem();
    solution.allocate_solution_mem();
}

analysis_dc_sweep::~analysis_dc_sweep() {
    // The solver was built on solution, so it is released while that member still exists, whatever
    // the order of declaration.
    dc_flow.reset();
}

// From here on the flag keeps later steps from solving or from loading a cached start value.
void analysis_dc_sweep::set_dc_op_result(solver::results const& r) {
    solution = r;
    dc_op_given = true;
}

bool analysis_dc_sweep::check() {
    glError.do_named_packet("DC-1");
    return false;
}

bool analysis_dc_sweep::prepare_run() {
    if (!dc_op_given) {
        circuit_link& c = circuit();
        c.update_sources();
        // Covers an object that had no circuit when it was constructed; otherwise the existing
        // solver is reused.
        if (dc_flow == nullptr)
            dc_flow = std::make_unique<dcflow>(solution, c, task.get_matrix());
        (void)setup_netlist_nodesets(*dc_flow, nodeset_name());
        // Device node sets follow those of the netlist, whose result is ignored, so a failure
        // there does not stop the preparation. Initial value stamps are left out for an AC sweep.
        setup_device_nodesets(*dc_flow);
        if (!is_ac_sweep())
            setup_initial_value_stamps(*dc_flow);
        // The flag is cleared explicitly as well as set, since the solver object may carry it from
        // an earlier run.
        if (osprey::options::instance().get_option_as<bool>("check_dcmax"))
            dc_flow->flags |= dcflow::evCheckLimits;
        else
            dc_flow->flags &= ~dcflow::evCheckLimits;
    }
    task.set_dc_results(solution);
    return true;
}

bool analysis_dc_sweep::start_run() {
    (void)analysis_nested_sweep::start_run();
    // The swept values and the start solution have to be in place before the first solve, so they
    // are applied at the start of the run.
    apply_sweep_values();
    if (!dc_op_given && dc_flow != nullptr) {
        dc_flow->set_tols(vabstol, iabstol, reltol);
        if (auto* m = task.get_matrix())
            circuit().map_jacobian(*m);
    }
    return true;
}

void analysis_dc_sweep::apply_sweep_values() {
    bool changed = false;
    for (auto const& v : inner_sweeps.current().values) {
        // Only device values are applied here; other kinds of sweep value and entries without a
        // device are skipped.
        if (v.kind != sweep_value::evDevice || v.device == nullptr)
            continue;
        v.device->set_dc_sweep_param(v.value);
        changed = true;
    }
    // A device keeps its swept value after the sweep: the operating point saved before it no
    // longer stands for the circuit.
    if (changed)
        circuit().values_changed();
    load_result();
}

std::uint64_t analysis_dc_sweep::inner_levels() const {
    return inner_sweeps.current().values.size();
}

// Picks the start value for the next solve. The cache holds one entry per sweep level, the k inner
// levels first and the outer ones behind them. The first inner point under an outer sweep starts
// from the outer entry: with k = 2 and outer level 0 changed, that is entry 2. Other points use
// the entry of the outermost inner level that changed.
void analysis_dc_sweep::load_result() {
    // A given operating point (a transient punch point's) is the solution: a start value
    // kept from an earlier run must not replace it.
    if (cache.empty || dc_op_given || cache_holds_solution)
        return;
    std::uint64_t const k = inner_levels();
    if (point_index != 0 || outer_point.values.empty()) {
        if (inner_sweeps.current().values.empty())
            return;
        copy_results(cache.entries.at(inner_sweeps.current().outermost_changed), solution);
        return;
    }
    copy_results(cache.entries.at(k + outer_point.outermost_changed), solution);
}

// Mirror of load_result with the same layout. A solution is stored under every level that changed
// at this point, so if inner levels 0 and 1 both moved, entries 0 and 1 receive it. The outer
// entries are written only at the first inner point. The cache must have room for all levels, as
// at() throws otherwise.
void analysis_dc_sweep::save_result() {
    if (cache_holds_solution)
        return;
    std::uint64_t const k = inner_levels();
    if (point_index == 0 && !outer_point.values.empty()) {
        for (std::uint64_t const j : outer_point.changed) {
            copy_results(solution, cache.entries.at(k + j));
            cache.empty = false;
        }
    }
    if (inner_sweeps.current().values.empty())
        return;
    for (std::uint64_t const i : inner_sweeps.current().changed) {
        copy_results(solution, cache.entries.at(i));
        cache.empty = false;
    }
}

// Without a given operating point this needs an existing dc_flow, from the constructor or
// prepare_run.
bool analysis_dc_sweep::solve_dc(bool keep_op) {
    if (dc_op_given) {
        converged = true;
        return true;
    }
    converged = dc_flow->run_all(keep_op);
    return converged;
}

// Returns false on a stop signal even if the solve succeeded, so converged can be true while the
// result is false. The signal is checked before the solve and again after the output, the two
// places where time may have passed.
bool analysis_dc_sweep::solve_system() {
    print_sweep_point();
    if (stop_signal_seen())
        return false;
    if (dc_op_given) {
        converged = true;
    } else {
        converged = dc_flow->run_all(false);
        // A failed point leaves before the initial outputs, so no unconverged solution is written
        // there.
        if (!converged) {
            fail();
            exit_code = 31; // "Failed to get DC convergence."
            return !stop_signal_seen() && converged;
        }
    }
    if (circuit().get_device_input().phase == devices::device_input::evInitOp)
        write_init_dc_outputs();
    if (stop_signal_seen())
        return false;
    return converged;
}

void analysis_dc_sweep::accept_current_point() {
    // Only a converged solution reaches the devices and the cache; a failed one would otherwise
    // become the start value of later points. The base class step runs in both cases.
    if (converged) {
        circuit().accept_device_dcpoint(solution.solutions[0]);
        save_result();
    }
    analysis_nested_sweep::accept_current_point();
}

void analysis_dc_sweep::write_cap_table(std::string const& title) {
    // A true result from output_cap_table signals failure.
    if (circuit().output_cap_table(title)) {
        fail();
        exit_code = 37; // "Failure in processing output during analysis."
    }
}

void analysis_dc_sweep::write_init_dc_outputs() {
    has_output = true;
    output::sweep_point point(output, value_count());
    set_output_sweep_point(point);
    task.get_output().send_init_results(task_id, output, point, solution, get_wrinit());
    // The table is written only while tpunch_time is -1.0; set_tpunch_point replaces that value
    // with the time of its point.
    if (osprey::options::instance().get_option_as<bool>("cap") && tpunch_time == -1.0) {
        std::string title;
        if (output.kind == 1) {
            title = "DC TRANSFER-CURVE SOLUTION (FIRST)";
        } else {
            title = output.name;
            // The conversion to unsigned char is needed because toupper is undefined for negative
            // character values. An output named "transient" gives "TRANSIENT OPERATING POINT".
            std::transform(title.begin(), title.end(), title.begin(),
                           [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
            title += " OPERATING POINT";
        }
        write_cap_table(title);
    }
}

void analysis_dc_sweep::write_final_outputs() {
    // The final results belong to the last step alone; a sweep with a single point reports it as
    // first and last at once, so both values are accepted.
    auto const p = circuit().get_device_input().step_position;
    if (p != devices::device_input::evLastStep && p != devices::device_input::evFirstAndLastStep)
        return;
    output::sweep_point point(output, value_count());
    set_output_sweep_point(point);
    task.get_output().send_final_results(task_id, output, point, solution,
                                         parameters.get_str(evWrfinal));
    if (osprey::options::instance().get_option_as<bool>("cap"))
        write_cap_table("DC TRANSFER-CURVE SOLUTION (LAST)");
}

void analysis_dc_sweep::get_analysis_size(osprey::mem_info& report) const {
    analysis_nested_sweep::get_analysis_size(report);
    auto& dc = report.get_member("dc_sweep");
    dc.get_member("dc_results")
        .add_size(sizeof(solution) + sizeof(double) * solution.get_buffer_size() +
                  5 * sizeof(double) * solution.levels);
    // The solver is optional and is counted only if it exists.
    if (dc_flow != nullptr)
        dc_flow->extract_mem_usage(dc.get_member("dcflow"));
}

} // namespace voltaic::analysis
