// The set-up of a task's solver on its flattened circuit, in the one order later steps rely
// on: devices preprocessed, set-up measures, optional reduction, internal nodes, report tables,
// topology check, stamps, sub-tolerances, usage record, a first evaluation, the matrices.
#include "voltaic/simulation/simulation_impl/task.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/output/sweep_point.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/solver/circuit.h"

#include "osprey/alf.h"
#include "osprey/exception/signal_stack.h"
#include "osprey/options.h"
#include "osprey/os/memory.h"
#include "osprey/os/stats.h"

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/util/status.h>

namespace voltaic::simulation_impl {

namespace {

bool stats_on() {
    return osprey::options::instance().get_option_as<bool>("cml::stats");
}

// The set-up profiles are fetched per call: a statistics shutdown between two jobs of one
// process deletes them, so no handle may outlive it.
osprey::os::stat_profile& profile(char const* name) {
    return osprey::os::stats::instance().get_profile(name);
}

// Timer only: these two profiles count no resources.
class profile_timer {
public:
    explicit profile_timer(char const* name) : name_(name) { profile(name).start_timer(); }
    profile_timer(profile_timer const&) = delete;
    profile_timer& operator=(profile_timer const&) = delete;
    // Stopped on every way out, so a failing step leaves no timer running into the next task.
    ~profile_timer() {
        if (osprey::os::stat_profile* p = osprey::os::stats::instance().find_profile(name_))
            p->stop_timer();
    }

private:
    char const* name_;
};

void stats_head(task const& t, char const* title) {
    if (!stats_on())
        return;
    t.output("\n");
    t.output("\n");
    t.output(std::string(title) + "\n");
    t.output("---------------------\n");
}

void stats_tail(task const& t, char const* title) {
    if (!stats_on())
        return;
    t.output("Done\n");
    t.output("\n");
    osprey::os::stats::instance().output_time_summary(title);
}

} // namespace

std::string task::device_count_text(granite::circuit::flattened& f) {
    std::string text;
    for (std::string const& type : granite::circuit::devices::get_device_types()) {
        auto const* container = f.get_devices().find_container(type);
        if (container == nullptr || container->size() == 0)
            continue;
        text += text.empty() ? "[" : ";";
        text += type + "=" + std::to_string(container->size());
    }
    return text + "]";
}

void task::output_setup() {
    output_verbose("Generate report files...\n");
    bool const is_change = hco != nullptr && hco->is_change();
    solver_circuit->output_subckt_parameters(is_change, change_index);
    solver_circuit->output_parameters(is_change, change_index);
    solver_circuit->output_model_parameters(is_change, change_index);
    solver_circuit->output_node_table(is_change, change_index);
    output_verbose("Generate report files...done\n");
}

bool task::run_setup_asserts() {
    output::controller& outputs = sim.output_controller;
    output::output_id const oid(outputs.next_serial++, "setup_phase", "", anal_id::evNone);
    output::collection* c = outputs.get_collection(id, oid);
    // Without any request the set-up phase has nothing to extract: its serials reach no file.
    if (fc && !c->requests_nothing()) {
        granite::status extracted;
        c->extract_outputs(extracted, fc.get(), hco->global_scope, id, oid, sim.assertions);
        if (extracted.failed())
            return false;
    }
    if (c->measurements.build_measure_dependencies().failed())
        return false;
    c->optimize();
    output::sweep_point point(oid, 1);
    point.values[0].name = "none";
    point.values[0].text = "none";
    if (c->measurements.evaluate_measures(id, oid, point).failed())
        return false;
    return !c->finalize_measures(id).failed();
}

bool task::start_setup() {
    solver::circuit& s = *solver_circuit;
    osprey::options& registry = osprey::options::instance();

    // An interrupt ends the set-up between its steps (and inside the long ones); the task
    // ends the run with its code.
    osprey::exception::throw_if_stop_requested();
    output_verbose("Preprocess devices...\n");
    if (!s.preprocess()) {
        output_setup();
        return false;
    }
    output_verbose("Preprocess devices...done\n");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Process setup assertions...\n");
    if (!run_setup_asserts()) {
        output_setup();
        return false;
    }
    output_verbose("Process setup assertions...done\n");

    if (registry.get_option_as<bool>("cml::reduction")) {
        output_verbose("Run reducer...\n");
        s.run_network_reduction();
        output_verbose("Run reducer...done\n");
        output_verbose("Preprocess devices (post reducer)...\n");
        if (!s.preprocess()) {
            output_setup();
            return false;
        }
        output_verbose("Preprocess devices (post reducer)...done\n");
    }

    osprey::exception::throw_if_stop_requested();
    output_verbose("Create internal nodes...\n");
    s.create_internal_nodes();
    output_verbose("Create internal nodes...done\n");

    output_setup();

    osprey::exception::throw_if_stop_requested();
    output_verbose("Topology check...\n");
    if (s.topology_check() != 0) {
        glError.do_named_packet("TOPOLOGY-99");
        return false;
    }
    output_verbose("Topology check...done\n");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Sim Interface: Fix nodes...\n");
    sim.sim_interface.fix_state_var_node_indexes();
    output_verbose("Sim Interface: Fix nodes...done\n");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Stamp devices...\n");
    if (!s.stamp_devices())
        return false;
    output_verbose("Stamp devices...done\n");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Sim Interface: Post setup...\n");
    if (!sim.sim_interface.post_setup()) {
        sim.error.do_named_packet("SETUP-1");
        return false;
    }
    output_verbose("Sim Interface: Post setup...done\n");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Setup subtols...\n");
    if (!s.setup_subtols(sim.subtols))
        return false;
    output_verbose("Setup subtols...done\n");

    granite::circuit::flattened& f = *fc;
    f.print_summary();
    osprey::alf& usage = osprey::alf::instance("__MAIN__");
    usage.set_entry("devices", device_count_text(f));
    usage.set_entry("total_dev", f.get_topology_graph().get_num_devices());
    usage.set_entry("total_nets", f.get_topology_graph().get_num_nets());
    usage.set_entry("total_conns", f.get_topology_graph().get_num_connections());
    usage.set_entry("total_nodes", f.get_nodes().get_num_nodes());

    osprey::exception::throw_if_stop_requested();
    output_verbose("Initialize devices...\n");
    {
        solver::results first(1, 1);
        first.size = f.get_nodes().get_num_nodes();
        first.allocate_solution_mem();
        s.input.analysis_kind = devices::device_input::evOp;
        s.input.phase = devices::device_input::evMatrix;
        s.input.step_position = devices::device_input::evFirstStep;
        s.input.time = 0.0;
        sim.sim_interface.set_status_input(s.input);
        sim.sim_interface.set_dc_results(first);
        s.evaluate_all(first.solutions[0], false);
        output_verbose("Initialize devices...done\n");
    }

    stats_head(*this, "Stamping matrices");
    {
        profile_timer const timer("Stamping matrices");
        output_verbose("Stamp matrices...\n");
        if (!s.stamp_matrices()) {
            glError.do_named_packet("SETUP-2");
            return false;
        }
        output_verbose("Stamp matrices...done\n");
    }
    stats_tail(*this, "Stamping matrices");

    osprey::exception::throw_if_stop_requested();
    output_verbose("Load stamps jac...\n");
    s.load_stamps_jac();
    output_verbose("Load stamps jac...done\n");

    osprey::exception::throw_if_stop_requested();
    // The stamping's work blocks are gone: their free pages go back before the first ordering,
    // whose large arrays are mappings of their own and never take them (on the 10^5 RC mesh
    // they stayed resident under the default ordering's peak, 13 MB).
    osprey::os::memory_checkpoint();
    stats_head(*this, "Reordering the matrix");
    {
        profile_timer const timer("Reordering the matrix");
        output_verbose("Initialize matrix...\n");
        bool ordered = s.init_matrix(*solver_matrix, false, 0.0, 0.0);
        output_verbose("Initialize matrix...done\n");
        if (!ordered && registry.get_option_as<bool>("cml::diag_pivot")) {
            // Once retried, diagonal pivoting stays off for the rest of the process.
            output_verbose("Reorder matrix...\n");
            registry.set_option_as<bool>("cml::diag_pivot", false);
            ordered = s.reorder_matrix(*solver_matrix, false, 0.0, 0.0);
            output_verbose("Reorder matrix...done\n");
        }
        if (!ordered) {
            glError.do_named_packet("SETUP-2");
            return false;
        }
    }
    stats_tail(*this, "Reordering the matrix");
    osprey::exception::throw_if_stop_requested();
    // The stamping's and the ordering's work blocks are gone: the heap's free pages go back
    // before the analyses start, or they stay resident under the transient's and the AC's
    // orderings and outputs (bench/memory/trim_bench.sh: on the 10^5-section AC ladder this and
    // the two checkpoints of the expansion and the stamping lower the peak by 32 MB, 14 %).
    osprey::os::memory_checkpoint();

    print_memory_report("After Setup");
    return true;
}

} // namespace voltaic::simulation_impl
