/*
 * Presents a task to the analyses through the task_link interface, so that they reach its solver
 * circuit, matrices, output port and settings without handling the task class itself. The adapter
 * keeps no state of its own: calls go straight to the task or, for outputs and results, to the
 * simulation behind it. It either borrows a task, which must then outlive it, or owns one, as it
 * does for child tasks.
 */
#include "voltaic/simulation/simulation_impl/task_link_adapter.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>

#include <algorithm>

namespace voltaic::simulation_impl {

task_link_adapter::task_link_adapter(task& t) : task_(t) {}

// The reference binds to the object behind owned_, not to the moved-from argument, so owned_ has
// to be declared before task_ in the class: members are initialized in declaration order.
task_link_adapter::task_link_adapter(std::unique_ptr<task> owned)
    : owned_(std::move(owned)), task_(*owned_) {}

task_link_adapter::~task_link_adapter() = default;

osprey::id const& task_link_adapter::get_id() const {
    return task_.id;
}

osprey::id const& task_link_adapter::get_output_task_id() const {
    return task_.output_id;
}

std::int32_t task_link_adapter::get_kind() const {
    return task_.kind;
}

std::string const& task_link_adapter::get_name() const {
    return task_.name;
}

voltaic::analysis::circuit_link* task_link_adapter::get_solver_circuit() {
    return task_.solver_circuit.get();
}

matrix::matrix* task_link_adapter::get_matrix() {
    return task_.solver_matrix.get();
}

matrix::matrix* task_link_adapter::get_partitioned_matrix() {
    return task_.partitioned_matrix.get();
}

voltaic::analysis::output_port& task_link_adapter::get_output() {
    return task_.sim.output_port;
}

void task_link_adapter::set_dc_results(solver::results const& r) {
    task_.sim.sim_interface.set_dc_results(r);
}

void task_link_adapter::set_ac_results(solver::results const& r) {
    task_.sim.sim_interface.set_ac_results(r);
}

std::unique_ptr<voltaic::analysis::task_link> task_link_adapter::create_child_task() {
    return std::make_unique<task_link_adapter>(task_.create_child_task());
}

void task_link_adapter::set_kind(std::int32_t kind) {
    task_.kind = static_cast<output::et_task_type>(kind);
}

void task_link_adapter::add_flags(std::uint32_t flags) {
    task_.flags |= flags;
}

void task_link_adapter::set_output_task_id(osprey::id const& id) {
    task_.output_id = id;
}

bool task_link_adapter::set_global_parameter(std::string const& name, double value) {
    granite::circuit::hierarchical* circuit = task_.hco;
    // Without a hierarchical circuit there is nowhere to store the value, and false tells the
    // caller so.
    if (circuit == nullptr)
        return false;
    // A change database keeps its own parameters under its change root; the base its root.
    granite::circuit::hierarchy::subcircuit& top =
        circuit->is_change() ? circuit->get_writeable_change_root_subcircuit()
                             : circuit->get_writeable_root_subcircuit();
    top.body.parameters.set_param(name, value, false);
    // Temperature is an ordinary parameter here, but a change of it must also be flagged on the
    // task.
    if (name == "granite::temp")
        task_.temp_changed = true;
    return true;
}

void task_link_adapter::add_full_analysis(std::string const& name,
                                          std::unique_ptr<voltaic::analysis::analysis> a) {
    // Ownership passes only when the task accepts the analysis. On false the unique_ptr keeps it
    // and deletes it on return.
    if (task_.add_full_analysis(name, a.get()))
        static_cast<void>(a.release());
}

std::vector<voltaic::analysis::analysis*> task_link_adapter::get_analyses() {
    std::vector<voltaic::analysis::analysis*> ordered;
    // The job's identifiers set the order, and those without an analysis in this task are skipped.
    // With the job {"ac0", "dc0"} and analyses under "dc0" and "extra", the result is dc0, then
    // extra.
    std::vector<std::string> const& job = task_.sim.analyses.identifiers;
    for (std::string const& key : job)
        if (voltaic::analysis::analysis* a = task_.get_analysis(key))
            ordered.push_back(a);
    // Analyses the job doesn't name follow in the container's own order; the find keeps those
    // already listed from appearing twice.
    for (auto const& [key, a] : task_.analyses)
        if (a != nullptr && std::find(job.begin(), job.end(), key) == job.end())
            ordered.push_back(a);
    return ordered;
}

void task_link_adapter::remove_small_signal_analyses() {
    task_.remove_small_signal_analyses();
}

void task_link_adapter::set_tpunch_point(double t) {
    task_.set_tpunch_point(t);
}

void task_link_adapter::set_dc_op_result(solver::results const& r) {
    task_.set_dc_op_result(r);
}

voltaic::analysis::task_result task_link_adapter::run() {
    run_status const s = task_.run();
    return {s.code, s.output_written};
}

void task_link_adapter::print_memory_report(std::string const& title) {
    task_.print_memory_report(title);
}

} // namespace voltaic::simulation_impl
