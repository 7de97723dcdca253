// voltaic::analysis::analysis_freq_sweep: what the nested frequency sweeps of the AC analysis
// (and the noise and transfer-function sweeps built on it) and of the stability analysis
// share: the complex solution and its AC flow, the frequency of the point and whether the
// operating point varies along the sweep, and the frame of a sweep and of its points.
//
//   start_run():    start_sweep(check, write_init): the frequency and op_varies from the sweep
//                   point, the sweep's own check, the DC start, the operating point (once, or
//                   at every point when it varies) and the ordering of the complex matrix;
//   solve_system(): solve_at_frequency(point_kind, own_kind, solve): the frame around the sweep's
//                   own solve at `frequency`; the solve runs on the threads point_work() has
//                   work for (see point_threads), chosen at the first point.
//
// Parameter texts: 0 "rdinit", 1 "wrinit", 2 "initerror" (set by the creating analysis).
#pragma once

#include "voltaic/analyses/analysis_dc_sweep.h"
#include "voltaic/base/export.h"
#include "voltaic/circuit/results.h"
#include "voltaic/smallsignal/acflow.h"
#include "voltaic/smallsignal/point_threads.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace voltaic::solver {
class circuit;
}

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_freq_sweep : public analysis_dc_sweep {
public:
    enum et_text : std::uint64_t { evRdinit = 0, evWrinit = 1, evInitError = 2 };

    analysis_freq_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                        osprey::id const& reporting_task, output::output_id const& id,
                        solver::results_cache& results_cache);
    ~analysis_freq_sweep() override;

    [[nodiscard]] std::string get_initerror() const override {
        return parameters.get_str(evInitError);
    }
    [[nodiscard]] std::string get_wrinit() const override { return parameters.get_str(evWrinit); }
    bool check() override { return true; }
    // Sizes the complex solution to the circuit and sets up the small-signal operating
    // point's initial conditions; false without a solver circuit.
    bool prepare_run() override;
    void write_final_outputs() override {}
    void stop_run() override;
    [[nodiscard]] solver::results const& get_results() const override { return ac_results; }
    void apply_sweep_values() override;
    // The DC sweep's acceptance; once a point after the first has been accepted with an
    // operating point that does not vary, the cache holds that solution for every later point
    // (cache_holds_solution), unless "hdl" devices, whose acceptance gets the solution to
    // write, are present.
    void accept_current_point() override;
    // The DC sweep's initial outputs, then "done with inits".
    void write_init_dc_outputs() override;
    [[nodiscard]] std::string nodeset_name() const override { return "op"; }

    solver::results ac_results{1, 2}; // n entries, real and imaginary part each
    std::unique_ptr<acflow> ac_flow;  // null when the task's circuit is no solver circuit
    matrix::matrix* real_matrix = nullptr;
    double frequency = 0.0; // Hz
    bool op_varies = false;

protected:
    // The solver circuit of the task (null for other circuits).
    [[nodiscard]] solver::circuit* solver_circuit() const;
    // Whether the operating point is solved at every point, and the first point's frequency.
    void initialize_from_sweeps();
    // The sweep's start (see the header comment): false when `check` refuses, the DC start
    // fails or the operating point does not converge (exit code 31); `op_solved` runs once
    // the fixed operating point is solved.
    bool start_sweep(std::function<bool()> const& check, std::function<void()> const& op_solved);
    // The point's frame around `solve` (device input kind `point_kind` during the solve, `own_kind`
    // after it): false when the operating point of a varying sweep fails, a stop signal is
    // seen or `solve` returns false (the later frequencies are still solved).
    bool solve_at_frequency(std::int32_t point_kind, std::int32_t own_kind,
                            std::function<bool()> const& solve);
    // The sweep's memory beyond the DC sweep's: the complex solution and the AC flow's system.
    [[nodiscard]] std::uint64_t frequency_sweep_bytes() const;
    // A point's parallel work in device evaluations: the devices the AC evaluation visits and
    // the matrix stores' entries (csEntriesPerEvaluation of them count as one).
    [[nodiscard]] virtual std::uint64_t point_work() const;

    // A thread is given a point's parallel walks when they hold at least this many device
    // evaluations for it (about a tenth of a millisecond each on one core).
    static constexpr std::uint64_t csEvaluationsPerThread = 4096;
    static constexpr std::uint64_t csEntriesPerEvaluation = 32;

    point_threads point_arena;
};

} // namespace voltaic::analysis
