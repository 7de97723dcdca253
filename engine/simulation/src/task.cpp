#include "voltaic/simulation/simulation_impl/task.h"

#include "phase_profile.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/output/events.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/task_link_adapter.h"
#include "voltaic/solver/circuit.h"

#include "osprey/exception/signal_stack.h"
#include "osprey/mem_info.h"
#include "osprey/os/stats.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/subcircuit.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::simulation_impl {

namespace {

// The parameter that carries the circuit temperature in degrees Celsius.
constexpr char const* csTempParam = "granite::temp";

// The signals that end the analyses early: interrupt, terminate and the framework's two stop
// requests. The analyses' level also watches the partial-results request.
osprey::exception::os_signal_group const csStopSignals{2, 15, osprey::exception::csSignalStop1,
                                                       osprey::exception::csSignalStop2};
osprey::exception::os_signal_group const csWatchedSignals{
    2, 15, osprey::exception::csSignalStop1, osprey::exception::csSignalStop2,
    osprey::exception::csSignalPartialResults};

// One level of the signal stack around the analyses; popped on every way out, an exception
// from an analysis included, so the handlers before it come back.
class signal_watch {
public:
    signal_watch() { osprey::exception::nsSignalStack.push().set_watch(csWatchedSignals); }
    signal_watch(signal_watch const&) = delete;
    signal_watch& operator=(signal_watch const&) = delete;
    ~signal_watch() { osprey::exception::nsSignalStack.pop(); }
};

// A phase ended by an interrupt (the stop check's exception): the job ends with the interrupt
// code, without output. Any other signal record is not this one's to handle.
run_status interrupted_in_phase(osprey::exception::os_signal const& stop) {
    if (!stop.get_group().has_signals(csStopSignals))
        throw stop;
    return {30, false, true};
}

#if defined(__SANITIZE_ADDRESS__)
#define VOLTAIC_FREES_EVERYTHING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VOLTAIC_FREES_EVERYTHING 1
#endif
#endif

// Keeps an object until the process ends; the holder is never destroyed, so the object stays
// reachable. Sanitizer builds free it at once, so that its destruction stays checked.
void leave_to_process_end(std::shared_ptr<void> object) {
#if defined(VOLTAIC_FREES_EVERYTHING)
    object.reset();
#else
    static auto* const nsKept = new std::vector<std::shared_ptr<void>>();
    nsKept->push_back(std::move(object));
#endif
}

// The last expansion of the process has read the instance records: they are a large share of
// a big circuit's memory (a record, its pins and its parameter scope per device), and from
// here on only the database's parameters, scopes and models are read (child tasks of sweeps
// apply their values to the flattened circuit and never expand again).
void release_instance_records(granite::circuit::hierarchical& database) {
    for (auto& [key, sub] : database.subcircuits)
        if (sub)
            std::map<std::string, granite::circuit::hierarchy::instance>().swap(
                sub->body.instances);
}

} // namespace

task::task(osprey::id const& parent, simulation& s)
    : id(osprey::id_server::instance().create_id(parent)), output_id(id), sim(s), hco(&s.hco),
      link_(std::make_unique<task_link_adapter>(*this)) {
    solver_circuit = std::make_shared<solver::circuit>();
    solver_matrix = std::make_shared<matrix::asmp>();
    partitioned_matrix = std::make_shared<matrix::p_asmp>();
    solver_circuit->sim_interface = &sim.sim_interface;
}

task::task(osprey::id const& parent, simulation& s, granite::circuit::hierarchical* owned)
    : id(osprey::id_server::instance().create_id(parent)), output_id(id), sim(s), hco(owned),
      owned_change(owned), child(true), profile_analyses(false),
      link_(std::make_unique<task_link_adapter>(*this)) {}

task::~task() {
    cleanup_memory();
}

std::unique_ptr<task> task::create_child_task() {
    std::unique_ptr<granite::circuit::hierarchical> change = hco->create_temporary_change();
    auto t = std::make_unique<task>(id, sim, change.get());
    change.release(); // the child owns it now
    t->fc = fc;
    t->solver_circuit = solver_circuit;
    t->solver_matrix = solver_matrix;
    t->partitioned_matrix = partitioned_matrix;
    return t;
}

void task::cleanup_memory() {
    // In the order they are freed otherwise: the analyses last, as they use the circuits.
    if (circuit_left_to_exit) {
        leave_to_process_end(std::move(fc));
        leave_to_process_end(std::move(solver_circuit));
        leave_to_process_end(std::move(solver_matrix));
        leave_to_process_end(std::move(partitioned_matrix));
        for (auto& entry : analyses)
            leave_to_process_end(std::shared_ptr<voltaic::analysis::analysis>(entry.second));
        analyses.clear();
    }
    fc.reset();
    solver_circuit.reset();
    solver_matrix.reset();
    partitioned_matrix.reset();
    delete_analyses();
    delete owned_change;
    owned_change = nullptr;
}

void task::set_tempk(double kelvin) {
    if (solver_circuit)
        solver_circuit->temperature = kelvin;
    sim.sim_interface.set_tempk(kelvin);
}

void task::set_tempc(double celsius) {
    if (solver_circuit)
        solver_circuit->temperature = celsius + 273.15;
    sim.sim_interface.set_tempc(celsius);
}

void task::set_tempc_from_global() {
    set_tempc(hco->global_scope.get_double(csTempParam));
}

bool task::is_top_task() const {
    return id.has_parent() && id.get_parent_id() == sim.id;
}

void task::output(std::string const& text) const {
    if (!quiet())
        sim.stdout_string.output(text);
}

void task::output_verbose(std::string const& text) const {
    if (!quiet() && sim.verbose)
        glStdoutStr.output(text);
}

voltaic::analysis::task_link& task::link() {
    return *link_;
}

bool task::top_level_kind() const {
    return kind == output::evBaseTask || kind == output::evChangeTask ||
           kind == output::evMonteCarloTask;
}

bool task::resolve_scopes() {
    if (!hco->resolve_scopes(false)) {
        sim.error.do_named_packet("TASK-1");
        return false;
    }
    sim.output_controller.task_scopes[id] = &hco->global_scope;
    return true;
}

std::string const* task::ageing_measure_file() const {
    // A circuit without an ageing statement of its own takes its parent's.
    for (granite::circuit::hierarchical const* c = hco; c != nullptr; c = c->get_parent()) {
        auto const mode = c->age_setting.mode;
        if (mode == granite::circuit::hierarchy::age::evModeDisabled)
            continue;
        return mode == granite::circuit::hierarchy::age::evModeMeasure ? &c->age_setting.file
                                                                       : nullptr;
    }
    return nullptr;
}

run_status task::run() {
    bool const top = top_level_kind();
    if (!resolve_scopes())
        return {22, false, true};
    set_tempc_from_global();

    if (top) {
        if (std::string const* file = ageing_measure_file()) {
            try {
                sim.output_controller.enable_age_measures(*file);
            } catch (std::exception const&) {
                sim.error.do_named_packet("AGE-100", *file);
                return {37, false, true};
            }
        }
    }
    if ((flags & evCheck) != 0 && !check())
        return {24, false, false};

    run_status status;
    if (top) {
        output::events::nsTaskBegin.fire(id, name, kind, description);
        status = really_run();
        output::events::nsTaskEnd.fire(id);
        if (ageing_measure_file() != nullptr)
            sim.output_controller.disable_age_measures();
    } else {
        status = really_run();
    }
    if (circuit_left_to_exit)
        leave_to_process_end(sim.output_controller.end_last_task(id));
    else
        sim.output_controller.end_task(id);
    return status;
}

run_status task::really_run() {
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
        bool ok = false;
        try {
            ok = expand_circuit();
        } catch (osprey::exception::os_signal const& stop) {
            stop_phase_profile("Expansion");
            return interrupted_in_phase(stop);
        }
        stop_phase_profile("Expansion");
        if (!ok)
            return {22, false, true};
        if (circuit_left_to_exit && hco == &sim.hco)
            release_instance_records(sim.hco);
        // An interrupt during the expansion ends the job before set-up.
        if (osprey::exception::stop_requested())
            return {30, false, true};
    }
    if ((flags & evSetup) != 0) {
        output("Setting up simulation\n");
        output("---------------------\n");
        output("\n");
        output_verbose("Doing setup...\n");
        start_phase_profile("Setup");
        // Without a flattened circuit there is nothing to set up; the check below reports it.
        bool ok = false;
        try {
            ok = !fc || start_setup();
        } catch (osprey::exception::os_signal const& stop) {
            stop_phase_profile("Setup");
            return interrupted_in_phase(stop);
        }
        stop_phase_profile("Setup");
        output("done\n");
        output("\n");
        if (!ok)
            return {23, false, false};
        // An interrupt during the set-up ends the job before the analyses.
        if (osprey::exception::stop_requested())
            return {30, false, true};
        if (!fc || fc->get_nodes().get_num_nodes() <= 1) {
            sim.error.do_named_packet("EXPANSION-3");
            return {23, false, true};
        }
    } else if ((flags & evParamsChanged) != 0) {
        if (granite::scope_impl::param const* own = hco->global_scope.find_entry(csTempParam))
            set_tempc(hco->global_scope.get_double(*own));
        if (!solver_circuit ||
            !solver_circuit->override_global_scope(&hco->global_scope, temp_changed))
            return {23, false, true};
    }
    if ((flags & evAnalyses) != 0)
        return run_analyses_step();
    return {0, false, false};
}

run_status task::run_analyses_step() {
    output("Running analysis\n");
    output("----------------\n");
    output_verbose("Entering analysis loop...\n");
    if (profile_analyses)
        start_phase_profile("Analyses");

    bool interrupted = false;
    run_status status;
    {
        signal_watch const watch;
        // An interrupt that arrived just before this level was in place stays with the level
        // below it: the analyses do not start.
        bool const before = osprey::exception::stop_requested();
        if (!before)
            status = run_analyses();
        interrupted = before || osprey::exception::seen_signals(csStopSignals);
        if (interrupted)
            output("INFO: User interrupt.  Processing results and stopping simulator.\n");
    }

    if (profile_analyses)
        stop_phase_profile("Analyses");
    output("done\n");
    output("\n");
    // The shared solver circuit goes back to the temperature of the circuit the change
    // came from.
    if (hco->is_change() && hco->get_parent() != nullptr)
        set_tempc(hco->get_parent()->global_scope.get_double(csTempParam));
    if (status.code == 0 && interrupted)
        status.code = 30;
    return status;
}

void task::extract_mem_usage(osprey::mem_info& node) const {
    osprey::mem_info& held = node.get_member("analyses");
    for (auto const& [key, a] : analyses) {
        osprey::mem_info& own = held.get_member(key);
        own.add_size(a->get_self_size());
        a->get_analysis_size(own);
        held.add_size(key.capacity() + sizeof(a));
    }
    if (fc)
        fc->extract_mem_usage(node.get_member("FCO"));
    if (solver_circuit)
        solver_circuit->extract_mem_usage(node.get_member("circuit"));
    std::uint64_t matrices = 0;
    if (solver_matrix)
        matrices += solver_matrix->get_mem_usage();
    if (partitioned_matrix)
        matrices += partitioned_matrix->get_mem_usage();
    node.get_member("asmp").add_size(matrices);
    if (owned_change != nullptr)
        owned_change->extract_mem_usage(node.get_member("change_hco"));
    node.add_size(name.capacity() + description.capacity() + sizeof(task));
}

} // namespace voltaic::simulation_impl
