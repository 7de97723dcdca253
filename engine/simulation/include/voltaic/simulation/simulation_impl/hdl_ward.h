// The expansion's hardware-description handler for a simulation: it hands every call of the
// expansion walker on to the co-simulation server, which reaches each client. It lives only
// for one task's circuit expansion; the server outlives it.
//
//   hdl_ward ward(server);
//   ward.hco = &hierarchy;      // the walker sets fco when it has made the flattened circuit
//   expand(..., &ward);          // initialize_interface, files, instances, elaborate ...
#pragma once

#include "granite/circuit/flattened/hdl_ward.h"
#include "voltaic/base/export.h"

namespace voltaic::simulation_impl {

class sim_interface_server;

class VOLTAIC_SOLVER_API hdl_ward : public granite::circuit::hdl_ward {
public:
    explicit hdl_ward(sim_interface_server& server);
    ~hdl_ward() override;

    // The server's answer with the ward's hierarchical and flattened circuits.
    bool initialize_interface() override;
    // The server's answer to the same call with the same arguments.
    bool pre_expansion() override;
    bool add_hdl_search_directory(std::string const& directory) override;
    bool add_hdl_file(std::string const& name, std::uint64_t number, std::string const& path,
                      std::string const& options, std::string const& module,
                      std::string const& alias, bool first_flag, bool second_flag,
                      std::vector<std::string> const& block_path) override;
    bool add_hdl_instance(std::string const& first_name, std::string const& second_name,
                          std::vector<std::string> const& first_list,
                          std::vector<std::string> const& second_list,
                          granite::scope const& parameters, bool first_flag, bool second_flag,
                          std::vector<granite::circuit::expansion::context> const& levels,
                          std::vector<std::string> const& block_path) override;
    bool elaborate() override;

private:
    sim_interface_server& server_;
};

} // namespace voltaic::simulation_impl
