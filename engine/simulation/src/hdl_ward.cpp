/*
 * Passes each step of setting up HDL content on to a shared interface server and returns the
 * server's answer unchanged. The object adds no checks or state changes of its own, so order and
 * error handling are up to the caller and the server. It keeps a reference, so the server must
 * outlive it.
 */
#include "voltaic/simulation/simulation_impl/hdl_ward.h"

#include "voltaic/base/sim_interface_server.h"

namespace voltaic::simulation_impl {

hdl_ward::hdl_ward(sim_interface_server& server) : server_(server) {}

hdl_ward::~hdl_ward() = default;

bool hdl_ward::initialize_interface() {
    // The one call that adds something of the object's own: its hco and fco members go to the
    // server, so they must be set up before this is called.
    return server_.initialize_interface(hco, fco);
}

bool hdl_ward::pre_expansion() {
    return server_.pre_expansion();
}

bool hdl_ward::add_hdl_search_directory(std::string const& directory) {
    return server_.add_hdl_search_directory(directory);
}

// Several neighbouring parameters share a type, so two swapped strings or flags would still
// compile. The order here has to match the server's parameter by parameter.
bool hdl_ward::add_hdl_file(std::string const& name, std::uint64_t number, std::string const& path,
                            std::string const& options, std::string const& module,
                            std::string const& alias, bool first_flag, bool second_flag,
                            std::vector<std::string> const& block_path) {
    return server_.add_hdl_file(name, number, path, options, module, alias, first_flag, second_flag,
                                block_path);
}

bool hdl_ward::add_hdl_instance(std::string const& first_name, std::string const& second_name,
                                std::vector<std::string> const& first_list,
                                std::vector<std::string> const& second_list,
                                granite::scope const& parameters, bool first_flag, bool second_flag,
                                std::vector<granite::circuit::expansion::context> const& levels,
                                std::vector<std::string> const& block_path) {
    // The two names, the two lists and the two flags are each told apart by position alone; keep
    // first before second when changing either signature.
    return server_.add_hdl_instance(first_name, second_name, first_list, second_list, parameters,
                                    first_flag, second_flag, levels, block_path);
}

bool hdl_ward::elaborate() {
    return server_.elaborate();
}

} // namespace voltaic::simulation_impl
