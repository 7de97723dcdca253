// The engine's top object: one simulation job from the netlist files to the last result.
//
//   voltaic::simulation sim;
//   if (!sim.parser.add_netlist("top.vlt")) ...;
//   sim.selected_changes.insert(2);        // only the second change block (empty: all)
//   int const code = sim.run();            // parse, tasks, final output, "Job Summary"
//
// It owns the parse job, the hierarchical circuit, the co-simulation server, the task
// controller and a snapshot of the options as the netlist left them. Everything runs on the
// caller's thread; result events fire on the framework's global transmitter.
#pragma once

#include "voltaic/analyses/subtol.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/base/export.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/actions/changes.h"
#include "voltaic/simulation/simulation_impl/controller_port.h"
#include "voltaic/simulation/simulation_impl/run_status.h"
#include "voltaic/simulation/simulation_impl/task_controller.h"
#include "voltaic/simulation/transmitter.h"

#include "osprey/id.h"
#include "osprey/options.h"

#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/parser/task.h>

#include <cstdint>
#include <set>
#include <string>

namespace granite {
class expression;
}
namespace granite::circuit::hierarchy {
class model_actual;
class paramset;
class subcircuit;
} // namespace granite::circuit::hierarchy
namespace osprey {
class mem_info;
}

namespace voltaic {

class VOLTAIC_SOLVER_API simulation : public output::transmitter {
public:
    enum et_clear_mode : std::int32_t {
        clear_all = 0,
        clear_netlist = 1,
        clear_output = 2,
        clear_actions = 3,
    };

    simulation();
    simulation(simulation const&) = delete;
    simulation& operator=(simulation const&) = delete;
    ~simulation() override;

    // Lets the co-simulation server allocate its clients.
    void init();
    void init_transmitter() {}

    // The whole job: the exit code (0 success). Ends with "Job Summary" and the phase times.
    std::int32_t run();
    // Parse, tasks and the final output; 21 when the netlists do not parse.
    std::int32_t execute_flow();
    // The netlists into the job; false after a message says why not.
    bool parse_netlists();
    // "output::sim_begin", the task controller, "output::sim_end".
    simulation_impl::run_status run_tasks();
    // Resets parts of the object for a new parse or run; a mode above 3 does nothing.
    void clear(et_clear_mode mode);

    // The actual model of that name (tried again in lower case), or null.
    [[nodiscard]] granite::circuit::hierarchy::model_actual* get_model(std::string const& name);
    bool set_model_param(std::string const& model, std::string const& param, std::int32_t value);
    bool set_model_param(std::string const& model, std::string const& param, double value);
    bool set_model_param(std::string const& model, std::string const& param,
                         std::string const& value);
    bool set_model_param(std::string const& model, std::string const& param,
                         granite::expression const& value);
    [[nodiscard]] granite::circuit::hierarchy::paramset* get_paramset(std::string const& name);
    bool set_paramset_param(std::string const& set, std::string const& param, std::int32_t value);
    bool set_paramset_param(std::string const& set, std::string const& param, double value);
    bool set_paramset_param(std::string const& set, std::string const& param,
                            std::string const& value);
    bool set_paramset_param(std::string const& set, std::string const& param,
                            granite::expression const& value);

    void extract_mem_usage(osprey::mem_info& node) const;
    // Printed only when "cml::memory" is at least 1. The second form adds a copy of the extra
    // node (a task's memory) under its own name.
    void print_memory_report(std::string const& title) const;
    void print_memory_report(osprey::mem_info const& extra, std::string const& title) const;

    // The subcircuit whose scope holds the netlist's default global parameters.
    granite::circuit::hierarchy::subcircuit& top_subcircuit();

    // ---- members, in construction order --------------------------------------------------------
    output::controller output_controller;
    output::assertions assertions;
    // The controller as the analyses reach it (after both, which it refers to).
    simulation_impl::controller_port output_port{output_controller, assertions};
    analysis::subtols subtols;
    actions::analyses analyses;
    actions::changes changes; // change blocks of the netlist
    simulation_impl::task_controller controller;
    simulation_impl::sim_interface_server sim_interface;
    osprey::options options_snapshot;
    granite::parser::task parser;
    granite::circuit::hierarchical hco;
    std::set<std::uint64_t> selected_changes; // 1-based; empty: all
    osprey::id id;
    // Set by a program that ends the process as soon as run() returns: the last task then
    // leaves its flattened circuit to the process's end instead of freeing it.
    bool process_ends_after_run = false;

private:
    void print_report(osprey::mem_info const* extra, std::string const& title) const;
};

} // namespace voltaic
