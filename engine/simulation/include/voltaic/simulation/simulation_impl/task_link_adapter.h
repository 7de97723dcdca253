// What an analysis uses of its task, over a simulation task: the task's ids, kind, name,
// circuits and output port, and the child tasks of a task-level sweep. Every task owns one
// (task::link()); an adapter made by create_child_task also owns the child task it serves, so
// that the analysis that asked for the child decides when it ends.
#pragma once

#include "voltaic/analyses/task_link.h"
#include "voltaic/base/export.h"

#include <memory>

namespace voltaic::simulation_impl {

class task;

class VOLTAIC_SOLVER_API task_link_adapter : public voltaic::analysis::task_link {
public:
    // Serves t, which outlives the adapter (the task owns it).
    explicit task_link_adapter(task& t);
    // Serves and owns the task.
    explicit task_link_adapter(std::unique_ptr<task> owned);
    task_link_adapter(task_link_adapter const&) = delete;
    task_link_adapter& operator=(task_link_adapter const&) = delete;
    ~task_link_adapter() override;

    [[nodiscard]] osprey::id const& get_id() const override;
    [[nodiscard]] osprey::id const& get_output_task_id() const override;
    [[nodiscard]] std::int32_t get_kind() const override;
    [[nodiscard]] std::string const& get_name() const override;
    [[nodiscard]] voltaic::analysis::circuit_link* get_solver_circuit() override;
    [[nodiscard]] matrix::matrix* get_matrix() override;
    [[nodiscard]] matrix::matrix* get_partitioned_matrix() override;
    [[nodiscard]] voltaic::analysis::output_port& get_output() override;
    void set_dc_results(solver::results const& r) override;
    void set_ac_results(solver::results const& r) override;

    std::unique_ptr<voltaic::analysis::task_link> create_child_task() override;
    void set_kind(std::int32_t kind) override;
    void add_flags(std::uint32_t flags) override;
    void set_output_task_id(osprey::id const& id) override;
    bool set_global_parameter(std::string const& name, double value) override;
    // A name already taken deletes the analysis.
    void add_full_analysis(std::string const& name,
                           std::unique_ptr<voltaic::analysis::analysis> a) override;
    // In the job's order, then those the job does not name, by name.
    [[nodiscard]] std::vector<voltaic::analysis::analysis*> get_analyses() override;
    void remove_small_signal_analyses() override;
    void set_tpunch_point(double t) override;
    void set_dc_op_result(solver::results const& r) override;
    voltaic::analysis::task_result run() override;
    void print_memory_report(std::string const& title) override;

    [[nodiscard]] task& get_task() { return task_; }

private:
    std::unique_ptr<task> owned_;
    task& task_;
};

} // namespace voltaic::simulation_impl
