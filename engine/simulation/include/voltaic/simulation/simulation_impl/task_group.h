// An ordered, owning collection of tasks of one simulation that is checked and run as a unit.
// Running stops at the first task whose code is not 0.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/simulation/simulation_impl/run_status.h"

#include "osprey/id.h"

#include <memory>
#include <vector>

namespace osprey {
class mem_info;
}
namespace voltaic {
class simulation;
}

namespace voltaic::simulation_impl {

class task;

class VOLTAIC_SOLVER_API task_group {
public:
    explicit task_group(simulation& sim);
    task_group(simulation& sim, task const* parent);
    task_group(task_group const&) = delete;
    task_group& operator=(task_group const&) = delete;
    ~task_group();

    // A new task under that parent id; the group keeps it.
    task& create_task(osprey::id const& parent);
    [[nodiscard]] bool empty() const { return tasks_.empty(); }
    // Every task's check runs, also after one has failed; true for an empty group.
    bool check();
    run_status run();
    void resolve_changes() {}
    void extract_mem_usage(osprey::mem_info& node) const;

    [[nodiscard]] task const* parent() const { return parent_; }

private:
    std::vector<std::unique_ptr<task>> tasks_;
    simulation& sim_;
    task const* parent_ = nullptr;
};

} // namespace voltaic::simulation_impl
