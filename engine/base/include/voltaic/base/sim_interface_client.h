// A co-simulation client: an object that takes part in every phase of a simulation beside the
// devices (set-up, stamping, evaluation passes, time-point acceptance, convergence, output)
// and receives the netlist's hardware-description files and instances. Clients are made by
// factories registered by name with the interface server (sim_interface_server.h).
#pragma once

#include "granite/circuit/flattened/expansion/device.h"
#include "granite/params/scope.h"
#include "voltaic/base/export.h"

#include <boost/any.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace osprey {
class id;
}
namespace granite::circuit {
class hierarchical;
class flattened;
namespace hierarchy {
class hdl_macros;
}
} // namespace granite::circuit
namespace voltaic::devices {
class device_input;
class device_output;
} // namespace voltaic::devices
namespace voltaic::solver {
class stamps;
class results;
} // namespace voltaic::solver

namespace voltaic::simulation_impl {

// One enclosing level of a module instance: the level's instance name, its master and the nets
// bound to the master's ports. The expansion's own record, so the ward passes it on unchanged.
using hdl_level = granite::circuit::expansion::context;

class VOLTAIC_SOLVER_API sim_interface_client {
public:
    sim_interface_client() = default;
    sim_interface_client(sim_interface_client const&) = delete;
    sim_interface_client& operator=(sim_interface_client const&) = delete;
    virtual ~sim_interface_client() = default;

    // Phases of the engine, each called on every client by the server operation of the
    // same name.
    virtual void preprocess() = 0;
    virtual void create_internal_nodes() = 0;
    virtual void get_stamp(solver::stamps& stamps) = 0;
    virtual void load_pre(devices::device_input const& input) = 0;
    virtual void load_post(devices::device_input const& input) = 0;
    virtual void pre_accept_timepoint() = 0;
    virtual void post_accept(devices::device_output& output) = 0;
    virtual void post_expansion(boost::any const& first, boost::any const& second) = 0;
    virtual void init_output(osprey::id const& simulation) = 0;
    virtual void save_final_output(osprey::id const& simulation) = 0;
    virtual void fix_state_var_node_indexes() = 0;
    virtual void set_converged() = 0;
    [[nodiscard]] virtual bool is_ams() = 0;
    virtual bool synch_ams_op(std::int32_t mode) = 0;
    virtual bool synch_ams_tran(double time) = 0;
    // The hierarchical circuit's text macros (only the client named "tda" gets them).
    virtual void set_hdl_macros(granite::circuit::hierarchy::hdl_macros const& macros) = 0;
    [[nodiscard]] virtual std::uint64_t get_mem_usage() = 0;
    // Free for a client's own use; the engine never calls them.
    virtual void print_statistics() {}
    virtual void reset() {}
    // The hardware-description side of the expansion.
    virtual bool initialize_interface(granite::circuit::hierarchical* hierarchy,
                                      granite::circuit::flattened* circuit) = 0;
    virtual bool pre_expansion() = 0;
    virtual bool add_hdl_search_directory(std::string const& directory) = 0;
    virtual bool add_hdl_file(std::string const& kind, std::uint64_t key, std::string const& path,
                              std::string const& options, std::string const& module,
                              std::string const& alias, bool digital, bool forced,
                              std::vector<std::string> const& nesting) = 0;
    virtual bool add_hdl_instance(std::string const& instance, std::string const& module,
                                  std::vector<std::string> const& port_names,
                                  std::vector<std::string> const& port_nets,
                                  granite::scope const& parameters, bool exact_match,
                                  bool second_flag, std::vector<hdl_level> const& levels,
                                  std::vector<std::string> const& nesting) = 0;
    virtual bool elaborate() = 0;
    virtual bool post_setup() = 0;
    virtual void set_dc_results(solver::results const& results) = 0;
    virtual void set_ac_results(solver::results const& results) = 0;
    virtual void set_status_input(devices::device_input const& input) = 0;

    // Named values from the netlist's hardware-description statement.
    granite::scope parameters;
    double temperature = 0.0; // K, kept current by the server
};

} // namespace voltaic::simulation_impl
