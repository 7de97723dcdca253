/*
 * Shared base for sweeps that solve a complex system at each frequency around a DC operating
 * point. prepare_run sizes the buffers, start_sweep reads the sweep values and starts the DC side,
 * and solve_at_frequency then handles one point, using the solve callback of the derived class.
 * op_varies records whether anything besides the frequency is swept; it is passed to the
 * small_signal helpers and also rules out the cache shortcut set in accept_current_point.
 */
#include "voltaic/smallsignal/analysis_freq_sweep.h"

#include "voltaic/devices/ac_evaluation.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/smallsignal/small_signal.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/flattened.h>

namespace voltaic::analysis {

analysis_freq_sweep::analysis_freq_sweep(task_link& owner, sweep_point const& outer,
                                         sweeps const& inner, osprey::id const& reporting_task,
                                         output::output_id const& id,
                                         solver::results_cache& results_cache)
    : analysis_dc_sweep(owner, outer, inner, reporting_task, id, results_cache),
      real_matrix(task.get_matrix()) {
    parameters.resize_texts(3);
    // Without a solver circuit ac_flow stays null. The constructor does not fail; prepare_run,
    // start_sweep and solve_at_frequency test for this and return false.
    if (solver::circuit* c = solver_circuit()) {
        ac_results.size = c->num_nodes();
        ac_results.allocate_solution_mem();
        ac_flow = std::make_unique<acflow>(ac_results, *c);
    }
}

analysis_freq_sweep::~analysis_freq_sweep() = default;

solver::circuit* analysis_freq_sweep::solver_circuit() const {
    return dynamic_cast<solver::circuit*>(task.get_solver_circuit());
}

bool analysis_freq_sweep::prepare_run() {
    bool const prepared = analysis_dc_sweep::prepare_run();
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr)
        return false;
    // The node count is read again, so the buffers fit even if it has changed since construction.
    ac_results.size = c->num_nodes();
    ac_results.free_solution_mem();
    ac_results.allocate_solution_mem();
    if (!dc_op_given && dc_flow != nullptr)
        setup_ic_for_small_signal_op(*dc_flow);
    return prepared;
}

void analysis_freq_sweep::initialize_from_sweeps() {
    // Any outer value counts as a change of the operating point; an inner value does so unless it
    // is the frequency. With no outer values and an inner point of frequency 1000 alone, op_varies
    // is false; a second inner value of another kind makes it true. With no frequency among the
    // values, frequency keeps its former value.
    op_varies = !outer_point.values.empty();
    for (auto const& v : inner_sweeps.current().values) {
        if (v.kind == sweep_value::evFrequency)
            frequency = v.value;
        else
            op_varies = true;
    }
}

bool analysis_freq_sweep::start_sweep(std::function<bool()> const& check,
                                      std::function<void()> const& op_solved) {
    // Cleared for each start, since a flag kept from an earlier run would vouch for another
    // solution.
    cache_holds_solution = false;
    initialize_from_sweeps();
    // Checked before the DC start, so a failing check costs no DC work.
    if (!check())
        return false;
    if (!analysis_dc_sweep::start_run())
        return false;
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr)
        return false;
    // The second callback captures op_solved by reference, and that reference is good only until
    // start_sweep returns. The callbacks must therefore run within this call and not be kept for
    // later points.
    return small_signal::start_frequency_sweep(
        *c, op_varies, frequency, ac_results, real_matrix,
        [this] {
            if (solve_dc(true))
                return true;
            exit_code = 31; // "Failed to get DC convergence."
            return false;
        },
        [this, &op_solved] {
            // Runs ahead of the releases below, so the callback still finds the DC work vectors in
            // place.
            op_solved();
            // The operating point is fixed for the sweep: the DC solvers' work vectors are not
            // read again before the next DC run allocates them, nor the solver matrix's levels
            // and factor copies before its next factorisation makes them again, so they do not
            // wait beside the complex matrix and its ordering.
            if (dc_flow != nullptr)
                dc_flow->release_work_vectors();
            if (auto* solver = dynamic_cast<matrix::asmp*>(real_matrix))
                solver->release_speedups();
        });
}

bool analysis_freq_sweep::solve_at_frequency(std::int32_t point_kind, std::int32_t own_kind,
                                             std::function<bool()> const& solve) {
    solver::circuit* c = solver_circuit();
    if (c == nullptr || ac_flow == nullptr)
        return false;
    if (!small_signal::begin_frequency_point(
            *c, op_varies, point_kind, frequency, ac_results,
            [this] { return analysis_dc_sweep::solve_system(); }, [this] { print_sweep_point(); }))
        return false;
    // The thread count is picked at the first point to get this far and reused while chosen()
    // holds, so point_work is not recounted at each frequency.
    if (!point_arena.chosen())
        point_arena.choose(point_threads::count_for(point_work(), csEvaluationsPerThread,
                                                    point_threads::available_threads()));
    bool const solved = point_arena.run(solve);
    // The closing call stands left of the && so that it also runs after a failed solve; swapping
    // the operands would skip it then.
    return small_signal::end_frequency_point(*c, op_varies, own_kind, real_matrix) && solved;
}

void analysis_freq_sweep::apply_sweep_values() {
    analysis_dc_sweep::apply_sweep_values();
    // Repeats the frequency part of initialize_from_sweeps for the current point, leaving
    // op_varies as start_sweep set it.
    for (auto const& v : inner_sweeps.current().values)
        if (v.kind == sweep_value::evFrequency)
            frequency = v.value;
}

void analysis_freq_sweep::accept_current_point() {
    analysis_dc_sweep::accept_current_point();
    // The first point is excluded because no earlier point has saved this solution yet. In a sweep
    // of frequency alone, point 0 leaves the flag false and point 1 can set it if it converged; it
    // then stays set until the next start_sweep.
    if (cache_holds_solution || op_varies || dc_op_given || !converged || point_index == 0)
        return;
    // Every point changes the frequency level only: it loads that level's entry, which the
    // previous point saved from the same solution, and saves it back unchanged.
    if (inner_sweeps.current().values.size() != 1)
        return;
    solver::circuit const* c = solver_circuit();
    if (c == nullptr || c->fc == nullptr)
        return;
    // One non-empty container in the "hdl" group is enough to keep the flag false.
    if (auto const* hdl = c->fc->get_devices().find_group("hdl"))
        for (auto const& [type, container] : *hdl)
            if (container->size() > 0)
                return;
    cache_holds_solution = true;
}

void analysis_freq_sweep::write_init_dc_outputs() {
    analysis_dc_sweep::write_init_dc_outputs();
    task.get_output().done_with_inits(task_id, output);
}

void analysis_freq_sweep::stop_run() {
    if (dc_flow != nullptr)
        dc_flow->restore_matrix();
}

std::uint64_t analysis_freq_sweep::frequency_sweep_bytes() const {
    // Counts the buffer in doubles: a buffer size of 1000 adds 8000 bytes where a double takes 8.
    std::uint64_t bytes = sizeof(double) * ac_results.get_buffer_size();
    if (ac_flow != nullptr)
        bytes += ac_flow->lin_sys.get_mem_usage();
    return bytes;
}

// Estimates the work of one point in device evaluations, for the choice of thread count. Devices
// that need an AC visit count one each, and the matrix entries are converted at
// csEntriesPerEvaluation entries to one evaluation. Without a circuit the estimate is 0.
std::uint64_t analysis_freq_sweep::point_work() const {
    solver::circuit const* c = solver_circuit();
    if (c == nullptr || c->fc == nullptr)
        return 0;
    std::uint64_t work = 0;
    if (auto const* types =
            c->fc->get_devices().find_group(granite::circuit::devices::csAllDevices))
        for (auto const& [type, container] : *types)
            if (devices::ac_evaluation::needs_visit(type))
                work += container->size();
    std::uint64_t entries = 0;
    // A negative nonzeros counts as 0; cast straight to unsigned, -1 would become a huge number.
    for (matrix::ija const* store :
         {&c->ija_linear_static, &c->ija_nonlinear_static, &c->ija_linear_dynamic,
          &c->ija_nonlinear_dynamic, &c->ija_freq_static, &c->ija_freq_dynamic})
        entries += static_cast<std::uint64_t>(std::max(store->nonzeros, 0));
    // Integer division: fewer entries than csEntriesPerEvaluation add nothing.
    return work + entries / csEntriesPerEvaluation;
}

} // namespace voltaic::analysis
