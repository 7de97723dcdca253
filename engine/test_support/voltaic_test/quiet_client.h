// Test helper: a co-simulation client that does nothing and answers every question with
// its neutral result; tests derive from it and override the calls they look at.
#pragma once

#include "voltaic/base/sim_interface_client.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic_test {

// Overrides the client interface with stateless stubs: no argument is read or stored, so calls may
// come in any order and number, and no call affects a later answer. Every member is marked
// override, so a signature changed in the base stops the build here instead of leaving a stub that
// is no longer called.
class quiet_client : public voltaic::simulation_impl::sim_interface_client {
public:
    void preprocess() override {}
    void create_internal_nodes() override {}
    // Leaves the stamps untouched, so this client contributes no matrix entries.
    void get_stamp(voltaic::solver::stamps&) override {}
    void load_pre(voltaic::devices::device_input const&) override {}
    void load_post(voltaic::devices::device_input const&) override {}
    void pre_accept_timepoint() override {}
    void post_accept(voltaic::devices::device_output&) override {}
    void post_expansion(boost::any const&, boost::any const&) override {}
    void init_output(osprey::id const&) override {}
    void save_final_output(osprey::id const&) override {}
    void fix_state_var_node_indexes() override {}
    void set_converged() override {}
    // The one bool answer that is false; the two synch calls below still return true if made.
    bool is_ams() override { return false; }
    bool synch_ams_op(std::int32_t) override { return true; }
    bool synch_ams_tran(double) override { return true; }
    void set_hdl_macros(granite::circuit::hierarchy::hdl_macros const&) override {}
    std::uint64_t get_mem_usage() override { return 0; }
    // Neither pointer is dereferenced or kept, so a test may pass null for both.
    bool initialize_interface(granite::circuit::hierarchical*,
                              granite::circuit::flattened*) override {
        return true;
    }
    bool pre_expansion() override { return true; }
    bool add_hdl_search_directory(std::string const&) override { return true; }
    // Even empty strings or a repeated file give true; a test of a refused file must override
    // this.
    bool add_hdl_file(std::string const&, std::uint64_t, std::string const&, std::string const&,
                      std::string const&, std::string const&, bool, bool,
                      std::vector<std::string> const&) override {
        return true;
    }
    bool add_hdl_instance(std::string const&, std::string const&, std::vector<std::string> const&,
                          std::vector<std::string> const&, granite::scope const&, bool, bool,
                          std::vector<voltaic::simulation_impl::hdl_level> const&,
                          std::vector<std::string> const&) override {
        return true;
    }
    // True even when no file or instance was added before.
    bool elaborate() override { return true; }
    bool post_setup() override { return true; }
    // Nothing is kept, so a test that checks results must capture them in its own override.
    void set_dc_results(voltaic::solver::results const&) override {}
    void set_ac_results(voltaic::solver::results const&) override {}
    void set_status_input(voltaic::devices::device_input const&) override {}
};

} // namespace voltaic_test
