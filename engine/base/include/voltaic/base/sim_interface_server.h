// The co-simulation hub of a simulation: it creates the clients registered by name and
// forwards every engine call to all of them, in ascending name order. Without registered
// clients every call returns its neutral result (false for the "any client" questions, true
// for the "all clients" ones) at once.
//
//   sim_interface_server::register_client("tda", [] { return new my_client; });
//   server.allocate_clients();            // at the simulation's init and run
//   server.preprocess();                  // ... each phase reaches every client
//
// No lock: the engine calls the server from one thread, outside its parallel device loops.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/base/sim_interface_client.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace voltaic::simulation_impl {

class VOLTAIC_SOLVER_API sim_interface_server {
public:
    // A factory returns a new client, or null for none.
    using factory = std::function<sim_interface_client*()>;

    // The registry of factories by client name, for the library's whole life.
    static std::map<std::string, factory> csClientConstructors;
    // Sets the factory of a name, replacing an earlier one.
    static void register_client(std::string const& name, factory f);

    sim_interface_server() = default;
    sim_interface_server(sim_interface_server const&) = delete;
    sim_interface_server& operator=(sim_interface_server const&) = delete;
    virtual ~sim_interface_server();

    // Creates a client per registered name that has none yet; a factory's null result leaves
    // no entry. An empty factory throws std::bad_function_call (and leaves no entry).
    void allocate_clients();
    void free_clients();

    // Forwarding: no result.
    void preprocess();
    void create_internal_nodes();
    void get_stamp(solver::stamps& stamps);
    void load_pre(devices::device_input const& input);
    void load_post(devices::device_input const& input);
    void pre_accept_timepoint();
    void post_accept(devices::device_output& output);
    void post_expansion(boost::any const& first, boost::any const& second);
    void init_output(osprey::id const& simulation);
    void save_final_output(osprey::id const& simulation);
    void fix_state_var_node_indexes();
    void set_converged();
    void set_status_input(devices::device_input const& input);
    void set_dc_results(solver::results const& results);
    void set_ac_results(solver::results const& results);
    // True when any client says so (every client is asked).
    [[nodiscard]] bool is_ams();
    bool synch_ams_op(std::int32_t mode);
    bool synch_ams_tran(double time);
    // True when every client succeeds (every client is called, even after a failure).
    bool initialize_interface(granite::circuit::hierarchical* hierarchy,
                              granite::circuit::flattened* circuit);
    bool pre_expansion();
    bool add_hdl_search_directory(std::string const& directory);
    bool add_hdl_file(std::string const& kind, std::uint64_t key, std::string const& path,
                      std::string const& options, std::string const& module,
                      std::string const& alias, bool digital, bool forced,
                      std::vector<std::string> const& nesting);
    bool add_hdl_instance(std::string const& instance, std::string const& module,
                          std::vector<std::string> const& port_names,
                          std::vector<std::string> const& port_nets,
                          granite::scope const& parameters, bool exact_match, bool second_flag,
                          std::vector<hdl_level> const& levels,
                          std::vector<std::string> const& nesting);
    bool elaborate();
    bool post_setup();

    // The temperature of every client, in kelvins (set_tempc takes degrees Celsius).
    void set_tempk(double kelvin);
    void set_tempc(double celsius);

    // Bytes: the server, and per client its own figure, its name and one pointer.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::map<std::string, std::unique_ptr<sim_interface_client>> clients;

private:
    template <class F> bool all(F&& f);
    template <class F> bool any(F&& f);
    template <class F> void each(F&& f);
};

} // namespace voltaic::simulation_impl
