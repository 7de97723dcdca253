// Decides which tasks a job consists of and runs them one after the other: the base netlist,
// then every selected change block. The merged status of the job: the first failing task's
// code, 40 once a second one fails; a status with stop ends the sequence.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/simulation_impl/run_status.h"

#include <cstdint>
#include <string>

namespace osprey {
class mem_info;
}
namespace voltaic {
class simulation;
}

namespace voltaic::simulation_impl {

class task;

class VOLTAIC_SOLVER_API task_controller {
public:
    explicit task_controller(simulation& sim);
    task_controller(task_controller const&) = delete;
    task_controller& operator=(task_controller const&) = delete;
    ~task_controller();

    void clear();
    // The Monte Carlo sequence when the netlist asks for runs, the plain one otherwise.
    run_status run();
    // The set-up, then the runs of the base (or only run 1 applied to it when changes are
    // selected) and of every selected change, each change between its task events.
    run_status run_monte_carlo();
    run_status run_main_with_changes();
    run_status run_main_task();
    run_status run_change(task& t, std::uint64_t index);
    void populate_main_task(task& t) const;
    // Also prints the change banner.
    void populate_change_task(task& t, std::uint64_t index) const;
    void output(std::string const& text) const;
    void extract_mem_usage(osprey::mem_info& node) const;

    // R merged into S: the first non-zero code, 40 for a second one; the flags or-ed.
    static void merge(run_status& s, run_status const& r);
    // "change" and the number zero-padded to the digits of the change count.
    [[nodiscard]] static std::string change_name(std::uint64_t count, std::uint64_t number);

private:
    [[nodiscard]] bool selected(std::uint64_t number) const;
    // The number of the last change block that runs; 0 when none does.
    [[nodiscard]] std::uint64_t last_selected_change() const;

public:
    // The job's Monte Carlo request, which the netlist walk fills.
    actions::monte_carlo monte_carlo;

private:
    simulation& sim_;
};

} // namespace voltaic::simulation_impl
