// voltaic::analysis::analysis_nested_sweep: the analysis a task-level sweep puts into each of
// its sweep-point tasks. It steps through the points of the device and frequency sweeps
// under one fixed point of the parameter and temperature sweeps (the outer point), keeps the
// devices' first/last marks of the whole sweep family, ends at the first point that does not
// converge, and writes each point into the output stream of the analysis that created it.
// Solving a point and applying its values are the subclasses' (the nested DC sweep).
//
// Sweep positions over a family of task-level points (first and last of the whole family):
// only the first inner point of the first task-level point is solved in phase 1, position 0
// (3 when it is also the last); only the last inner point of the last task-level point is
// seen in position 2.
#pragma once

#include "voltaic/analyses/analysis_sweep.h"
#include "voltaic/analyses/results_cache.h"
#include "voltaic/analyses/sweep_info.h"
#include "voltaic/base/export.h"

#include "granite/circuit/flattened/parameter_table.h"

#include <string>

namespace voltaic::output {
class analysis_results;
class sweep_point;
} // namespace voltaic::output

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_nested_sweep : public analysis_sweep {
public:
    analysis_nested_sweep(task_link& owner, sweep_point const& outer, sweeps const& inner,
                          osprey::id const& reporting_task, output::output_id const& id,
                          solver::results_cache& results_cache);
    ~analysis_nested_sweep() override;

    bool check() override { return true; }
    bool prepare_run() override { return true; }
    [[nodiscard]] osprey::id const& get_task_id() const override { return task_id; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    void get_analysis_size(osprey::mem_info& report) const override;
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }

    [[nodiscard]] bool is_last_point() override;
    [[nodiscard]] bool is_finished() override;
    bool solve_system() override;
    void accept_current_point() override;
    void write_outputs() override;
    void advance_to_next_point() override;
    void set_first_point() override;
    void check_last_point() override;
    bool start_run() override;
    void stop_run() override {}

    [[nodiscard]] virtual solver::results const& get_results() const = 0;
    virtual void apply_sweep_values() = 0;
    virtual void get_analysis_results(output_port& out, output::analysis_results& r);

    // The values of the outer point and of the current inner point, each at the position of
    // its description in the statement (its tag).
    void set_output_sweep_point(output::sweep_point& out) const;
    // The current point's console line.
    void print_sweep_point() const;
    // A phase (degrees) continued from the previous one, or wrapped into [0, 360].
    [[nodiscard]] static double get_continuous_phase(double previous, double phase, bool wrap);

    static granite::circuit::parameter_table csParamTable;

    sweep_point outer_point;
    sweeps inner_sweeps;
    bool converged = false;
    bool first_task_point = false;
    bool last_task_point = false;
    std::uint64_t point_index = 0;
    double reltol = 0.0;
    double vabstol = 0.0;
    double iabstol = 0.0;
    solver::results_cache& cache;
    std::string probe_name;
    osprey::id task_id;

protected:
    [[nodiscard]] circuit_link& circuit() const;
    // The number of values of the outer point and the current inner point together.
    [[nodiscard]] std::uint64_t value_count() const;
};

} // namespace voltaic::analysis
