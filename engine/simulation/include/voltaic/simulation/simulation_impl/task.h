// One unit of simulation work on one variant of the netlist: the base netlist, a change
// block, a Monte Carlo run, a point of a nested sweep or the small-signal analyses repeated at
// a transient punch point.
//
//   task t(sim.id, sim);                 // a top task on the simulation's circuit
//   t.kind = output::evBaseTask;
//   t.flags = task::evExpand | task::evSetup | task::evAnalyses;
//   run_status s = t.run();              // scopes, temperature, steps the flags ask for
//
// The flattened circuit, the solver circuit and the two solver matrices are shared with the
// child tasks (create_child_task), which reuse the parent's expanded and set-up circuit and
// only hand it a changed global scope. Tasks run on the simulation's thread, one at a time.
//
// The task is a plain class; the analyses reach it through link(), an adapter the task owns
// that implements what they need of their task (voltaic::analysis::task_link).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/output/types.h"
#include "voltaic/simulation/simulation_impl/run_status.h"

#include "osprey/id.h"

#include <boost/any.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace osprey {
class mem_info;
}
namespace granite::circuit {
class flattened;
class hierarchical;
namespace expansion {
class report;
}
} // namespace granite::circuit
namespace voltaic {
class simulation;
}
namespace voltaic::analysis {
class analysis;
class task_link;
} // namespace voltaic::analysis
namespace voltaic::matrix {
class asmp;
class p_asmp;
} // namespace voltaic::matrix
namespace voltaic::solver {
class circuit;
class results;
} // namespace voltaic::solver

namespace voltaic::simulation_impl {

class task_link_adapter;

class VOLTAIC_SOLVER_API task {
public:
    // The step flags.
    enum et_flag : std::uint32_t {
        evCheck = 0x1,          // create and check the analyses
        evExpand = 0x2,         // expand the hierarchical circuit
        evSetup = 0x4,          // set the solver up
        evAnalyses = 0x8,       // run the analyses
        evParamsChanged = 0x10, // reuse a set-up solver circuit with a changed global scope
        evQuiet = 0x20,         // print nothing
    };

    // A top task on the simulation's own circuit, with a fresh solver circuit and matrices.
    task(osprey::id const& parent, simulation& sim);
    // A child task on a change circuit it owns; the shared holders stay empty.
    task(osprey::id const& parent, simulation& sim, granite::circuit::hierarchical* owned);
    task(task const&) = delete;
    task& operator=(task const&) = delete;
    ~task();

    // A child on a temporary change of this task's circuit, sharing the flattened circuit,
    // the solver circuit and both matrices. The caller owns it and sets its kind and flags.
    [[nodiscard]] std::unique_ptr<task> create_child_task();
    // Releases the shared holders, then the owned change circuit.
    void cleanup_memory();

    // The solver circuit's temperature (kelvin there), and the co-simulation server's.
    void set_tempk(double kelvin);
    void set_tempc(double celsius);
    // From "granite::temp" of the circuit's global scope (searched up the parent chain).
    void set_tempc_from_global();

    // The whole run: scopes, temperature, ageing measures, the steps; then the task is ended.
    run_status run();
    // The steps the flags select.
    run_status really_run();
    // Resolves the circuit's scopes ("TASK-1" on failure).
    bool resolve_scopes();

    // Progress text on the simulation's "vlt/stdout_string" (nothing for a quiet task).
    void output(std::string const& text) const;
    // On the engine-wide standard output, only when the simulation is verbose.
    void output_verbose(std::string const& text) const;
    // The task id's parent is the simulation's id.
    [[nodiscard]] bool is_top_task() const;

    // ---- expansion ----------------------------------------------------------------------------
    // Expands the circuit worked on into the flattened circuit and hands it to the solver
    // circuit ("EXPANSION-2" when the expansion fails, "EXPANSION-3" for ground only).
    bool expand_circuit();
    // Expands into the report only (the Monte Carlo set-up); the task is not changed.
    bool generate_expansion_report(granite::circuit::expansion::report& report, bool monte_carlo);
    // The walker's post-expansion callback: hands both values to the co-simulation server.
    void on_post_expansion(boost::any& first, boost::any& second);
    // Appends the aged-model table of the report to the stream; `id_name` heads it.
    static void write_aged_report(std::ostream& os, std::string const& id_name,
                                  granite::circuit::expansion::report const& report);

    // ---- set-up --------------------------------------------------------------------------------
    // The solver made ready for the first analysis, in the one order later steps rely on.
    bool start_setup();
    // The set-up measures and assertions, extracted and evaluated once.
    bool run_setup_asserts();
    // The parameter and node tables published for the report writers.
    void output_setup();
    // "[type=count;...]" over the registered device types with at least one device ("]" when
    // none has one).
    [[nodiscard]] static std::string device_count_text(granite::circuit::flattened& fc);

    // ---- analyses ------------------------------------------------------------------------------
    // Creates the analyses from the job's statements and checks them ("ANAL-6/7/9/12").
    bool check();
    // Every analysis in job order: interactions first, then prepare, run and end each.
    run_status run_analyses();
    // Owns the analysis when the name is new; false (the caller keeps it) when taken.
    bool add_full_analysis(std::string const& key, voltaic::analysis::analysis* a);
    bool add_full_analysis(voltaic::analysis::analysis* a);
    [[nodiscard]] voltaic::analysis::analysis* get_analysis(std::string const& key) const;
    // Drops the small-signal analyses from the map without deleting them (another task owns
    // them by now).
    void remove_small_signal_analyses();
    void set_dc_op_result(solver::results const& r);
    void set_tpunch_point(double t);
    // Appends the value to the bracketed list under the key of the usage record "__MAIN__".
    static void modify_alf_string(std::string const& key, std::string const& value);
    // What the analyses use of their task.
    [[nodiscard]] voltaic::analysis::task_link& link();

    // ---- memory --------------------------------------------------------------------------------
    void extract_mem_usage(osprey::mem_info& node) const;
    // A child's memory without the shared circuit objects its parent counts.
    void get_nested_task_mem_usage(osprey::mem_info& node) const;
    // Only for a top task and "cml::memory" above 0.
    void print_memory_report(std::string const& label) const;

    // ---- members -------------------------------------------------------------------------------
    std::map<std::string, voltaic::analysis::analysis*> analyses; // owned
    std::uint32_t flags = 0;
    osprey::id id;
    osprey::id output_id;
    std::shared_ptr<granite::circuit::flattened> fc;
    std::shared_ptr<solver::circuit> solver_circuit;
    std::shared_ptr<matrix::asmp> solver_matrix;
    std::shared_ptr<matrix::p_asmp> partitioned_matrix;
    simulation& sim;
    granite::circuit::hierarchical* hco = nullptr; // the circuit worked on
    granite::circuit::hierarchical* owned_change = nullptr;
    std::string name = "unknown";
    std::string description = "unknown";
    output::et_task_type kind{};
    std::uint64_t change_index = 0;
    bool child = false;
    bool profile_analyses = true;
    bool temp_changed = false;
    // The last task of a process that ends as soon as the simulation returns: its flattened
    // and solver circuits, matrices and analyses (millions of small blocks for a large
    // netlist, and nothing in their destructors that writes, flushes or closes a file), and
    // its working output collections once their reports are closed, are left to the end of
    // the process instead of being freed block by block.
    bool circuit_left_to_exit = false;

private:
    [[nodiscard]] bool quiet() const { return (flags & evQuiet) != 0; }
    // Kinds 0 to 2: they publish task events and switch ageing measures.
    [[nodiscard]] bool top_level_kind() const;
    // The mode 1 ("measure") file of the ageing statement that applies, or null.
    [[nodiscard]] std::string const* ageing_measure_file() const;
    run_status run_analyses_step();
    void delete_analyses();

    std::unique_ptr<task_link_adapter> link_;
};

} // namespace voltaic::simulation_impl
