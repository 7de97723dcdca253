/*
 * Owns the tasks of one simulation and walks them in creation order for checking, running and
 * memory accounting.
 */
#include "voltaic/simulation/simulation_impl/task_group.h"

#include "voltaic/simulation/simulation_impl/task.h"

#include "osprey/mem_info.h"

namespace voltaic::simulation_impl {

task_group::task_group(simulation& sim) : sim_(sim) {}

task_group::task_group(simulation& sim, task const* parent) : sim_(sim), parent_(parent) {}

task_group::~task_group() = default;

task& task_group::create_task(osprey::id const& parent) {
    tasks_.push_back(std::make_unique<task>(parent, sim_));
    // The reference survives later growth of the vector, because the elements are pointers and the
    // tasks themselves don't move.
    return *tasks_.back();
}

bool task_group::check() {
    bool ok = true;
    // The check stands left of &&, so tasks after a failed one are still checked.
    for (auto const& t : tasks_)
        ok = t->check() && ok;
    return ok;
}

run_status task_group::run() {
    run_status s;
    for (auto const& t : tasks_) {
        run_status const r = t->run();
        s.output_written = s.output_written || r.output_written;
        s.stop = s.stop || r.stop;
        // The failing task's flags are merged before the loop ends; a stop flag alone doesn't end
        // it.
        if (r.code != 0) {
            s.code = r.code;
            break;
        }
    }
    return s;
}

void task_group::extract_mem_usage(osprey::mem_info& node) const {
    osprey::mem_info& tasks = node.get_member("tasks");
    for (auto const& t : tasks_)
        t->extract_mem_usage(tasks);
    node.add_size(sizeof(*this) + tasks_.capacity() * sizeof(tasks_[0]));
}

} // namespace voltaic::simulation_impl
