#include "voltaic/simulation_impl/task.h"

#include "phase_profile.h"

#include "voltaic/global_objects.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/output/events.h"
#include "voltaic/simulation.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"
#include "osprey/os/stats.h"

#include <granite/circuit/flattened.h>
#include <granite/circuit/hierarchical.h>

namespace voltaic::simulation_impl {

namespace {

// The parameter that carries the circuit temperature in degrees Celsius.
constexpr char const* csTempParam = "granite::temp";

} // namespace

task::task(osprey::id const& parent, simulation& s)
    : id(osprey::id_server::instance().create_id(parent)), output_id(id), sim(s), hco(&s.hco)
{
    solver_circuit = std::make_shared<solver::circuit>();
    solver_matrix = std::make_shared<matrix::asmp>();
    partitioned_matrix = std::make_shared<matrix::p_asmp>();
    solver_circuit->sim_interface = &sim.sim_interface;
}

task::task(osprey::id const& parent, simulation& s, granite::circuit::hierarchical* owned)
    : id(osprey::id_server::instance().create_id(parent)),
      output_id(id),
      sim(s),
      hco(owned),
      owned_change(owned),
      child(true),
      profile_analyses(false)
{
}

task::~task() { cleanup_memory(); }

std::unique_ptr<task> task::create_child_task()
{
    std::unique_ptr<granite::circuit::hierarchical> change = hco->create_temporary_change();
    auto t = std::make_unique<task>(id, sim, change.get());
    change.release(); // the child owns it now
    t->fc = fc;
    t->solver_circuit = solver_circuit;
    t->solver_matrix = solver_matrix;
    t->partitioned_matrix = partitioned_matrix;
    return t;
}

void task::cleanup_memory()
{
    fc.reset();
    solver_circuit.reset();
    solver_matrix.reset();
    partitioned_matrix.reset();
    delete owned_change;
    owned_change = nullptr;
}

void task::set_tempk(double kelvin)
{
    if (solver_circuit) solver_circuit->temperature = kelvin;
    sim.sim_interface.set_tempk(kelvin);
}

void task::set_tempc(double celsius)
{
    if (solver_circuit) solver_circuit->temperature = celsius + 273.15;
    sim.sim_interface.set_tempc(celsius);
}

void task::set_tempc_from_global() { set_tempc(hco->global_scope.get_double(csTempParam)); }

bool task::is_top_task() const { return id.has_parent() && id.get_parent_id() == sim.id; }

void task::output(std::string const& text) const
{
    if (!quiet()) sim.stdout_string.output(text);
}

void task::output_verbose(std::string const& text) const
{
    if (!quiet() && sim.verbose) glStdoutStr.output(text);
}

bool task::resolve_scopes()
{
    if (!hco->resolve_scopes(false)) {
        sim.error.do_named_packet("TASK-1");
        return false;
    }
    return true;
}

run_status task::run()
{
    bool const top = kind == output::evBaseTask || kind == output::evChangeTask ||
                     kind == output::evMonteCarloTask;
    if (!resolve_scopes()) return {22, false, true};
    set_tempc_from_global();

    run_status status;
    if (top) {
        output::events::nsTaskBegin.fire(id, name, kind, description);
        status = really_run();
        output::events::nsTaskEnd.fire(id);
    } else {
        status = really_run();
    }
    return status;
}

run_status task::really_run()
{
    if (hco->is_change()) {
        if (owned_change != nullptr && !owned_change->resolve_scopes(false)) {
            sim.error.do_named_packet("EXPANSION-4");
            return {22, false, true};
        }
        if (granite::scope_impl::param const* own = hco->global_scope.find_entry(csTempParam))
            set_tempc(hco->global_scope.get_double(*own));
    }

    if ((flags & evExpand) != 0) {
        output_verbose("Doing circuit expansion...\n");
        start_phase_profile("Expansion");
        bool const ok = expand_circuit();
        stop_phase_profile("Expansion");
        if (!ok) return {22, false, true};
    }
    return {0, false, false};
}

void task::extract_mem_usage(osprey::mem_info& node) const
{
    if (fc) fc->extract_mem_usage(node.get_member("FCO"));
    if (solver_circuit) solver_circuit->extract_mem_usage(node.get_member("circuit"));
    std::uint64_t matrices = 0;
    if (solver_matrix) matrices += solver_matrix->get_mem_usage();
    if (partitioned_matrix) matrices += partitioned_matrix->get_mem_usage();
    node.get_member("asmp").add_size(matrices);
    if (owned_change != nullptr) owned_change->extract_mem_usage(node.get_member("change_hco"));
    node.add_size(name.capacity() + description.capacity() + sizeof(task));
}

} // namespace voltaic::simulation_impl
