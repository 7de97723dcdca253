// The co-simulation server: client creation from the registry, call order, how results
// combine, temperatures and the memory figure.
#include "voltaic/base/sim_interface_server.h"

#include "voltaic/simulation/simulation_impl/hdl_ward.h"

#include "osprey/id.h"

#include <gtest/gtest.h>

using namespace voltaic::simulation_impl;

namespace {

std::vector<std::string> gCalls;

// A client that logs every call with its name and answers as told.
class logging_client : public sim_interface_client {
public:
    explicit logging_client(std::string n, bool answer = true)
        : name(std::move(n)), answer_(answer) {}
    ~logging_client() override { gCalls.push_back(name + ":deleted"); }

    void preprocess() override { log("preprocess"); }
    void create_internal_nodes() override { log("create_internal_nodes"); }
    void get_stamp(voltaic::solver::stamps&) override { log("get_stamp"); }
    void load_pre(voltaic::devices::device_input const&) override { log("load_pre"); }
    void load_post(voltaic::devices::device_input const&) override { log("load_post"); }
    void pre_accept_timepoint() override { log("pre_accept_timepoint"); }
    void post_accept(voltaic::devices::device_output&) override { log("post_accept"); }
    void post_expansion(boost::any const&, boost::any const&) override { log("post_expansion"); }
    void init_output(osprey::id const& id) override { log("init_output " + id.get_name()); }
    void save_final_output(osprey::id const&) override { log("save_final_output"); }
    void fix_state_var_node_indexes() override { log("fix_state_var_node_indexes"); }
    void set_converged() override { log("set_converged"); }
    bool is_ams() override { return log("is_ams"), answer_; }
    bool synch_ams_op(std::int32_t) override { return log("synch_ams_op"), answer_; }
    bool synch_ams_tran(double) override { return log("synch_ams_tran"), answer_; }
    void set_hdl_macros(granite::circuit::hierarchy::hdl_macros const&) override {
        log("set_hdl_macros");
    }
    std::uint64_t get_mem_usage() override { return 1000; }
    bool initialize_interface(granite::circuit::hierarchical* h,
                              granite::circuit::flattened* f) override {
        hierarchy_seen = h;
        circuit_seen = f;
        return log("initialize_interface"), answer_;
    }
    bool pre_expansion() override { return log("pre_expansion"), answer_; }
    bool add_hdl_search_directory(std::string const& d) override {
        return log("dir " + d), answer_;
    }
    bool add_hdl_file(std::string const&, std::uint64_t key, std::string const& path,
                      std::string const&, std::string const&, std::string const&, bool, bool,
                      std::vector<std::string> const&) override {
        return log("file " + std::to_string(key) + " " + path), answer_;
    }
    bool add_hdl_instance(std::string const& inst, std::string const& mod,
                          std::vector<std::string> const& ports,
                          std::vector<std::string> const& nets, granite::scope const& params,
                          bool exact, bool second, std::vector<hdl_level> const& levels,
                          std::vector<std::string> const& path) override {
        std::string text = "instance " + inst + " " + mod;
        for (auto const& p : ports)
            text += " p=" + p;
        for (auto const& n : nets)
            text += " n=" + n;
        if (params.find_entry("w") != nullptr)
            text += " w=" + std::to_string(params.get_double("w"));
        text += exact ? " exact" : "";
        text += second ? " second" : "";
        for (auto const& l : levels) {
            text += " [" + l.instance + "/" + l.master;
            for (auto const& n : l.nets)
                text += " " + n;
            text += "]";
        }
        for (auto const& e : path)
            text += " /" + e;
        return log(text), answer_;
    }
    bool elaborate() override { return log("elaborate"), answer_; }
    bool post_setup() override { return log("post_setup"), answer_; }
    void set_dc_results(voltaic::solver::results const&) override { log("set_dc_results"); }
    void set_ac_results(voltaic::solver::results const&) override { log("set_ac_results"); }
    void set_status_input(voltaic::devices::device_input const&) override {
        log("set_status_input");
    }

    std::string name;
    granite::circuit::hierarchical* hierarchy_seen = nullptr;
    granite::circuit::flattened* circuit_seen = nullptr;

private:
    void log(std::string const& what) { gCalls.push_back(name + ":" + what); }
    bool answer_;
};

// Each test starts and ends with an empty registry.
class sim_interface : public ::testing::Test {
protected:
    void SetUp() override {
        sim_interface_server::csClientConstructors.clear();
        gCalls.clear();
    }
    void TearDown() override { sim_interface_server::csClientConstructors.clear(); }
};

} // namespace

TEST_F(sim_interface, without_clients_every_call_gives_its_neutral_result) {
    sim_interface_server s;
    s.allocate_clients();
    EXPECT_TRUE(s.clients.empty());
    EXPECT_FALSE(s.is_ams());
    EXPECT_FALSE(s.synch_ams_op(0));
    EXPECT_FALSE(s.synch_ams_tran(1e-9));
    EXPECT_TRUE(s.post_setup());
    EXPECT_TRUE(s.elaborate());
    EXPECT_TRUE(s.initialize_interface(nullptr, nullptr));
    EXPECT_TRUE(s.pre_expansion());
    EXPECT_TRUE(s.add_hdl_search_directory("/lib"));
    EXPECT_EQ(s.get_mem_usage(), sizeof(sim_interface_server));
}

TEST_F(sim_interface, clients_are_called_in_name_order_and_every_one_is_asked) {
    sim_interface_server::register_client("b", [] { return new logging_client("b", false); });
    sim_interface_server::register_client("a", [] { return new logging_client("a", true); });
    sim_interface_server s;
    s.allocate_clients();
    ASSERT_EQ(s.clients.size(), 2u);
    s.preprocess();
    EXPECT_FALSE(s.elaborate()); // "b" fails, and "a" before it is still called
    EXPECT_TRUE(s.is_ams());     // "a" says yes, and "b" is asked all the same
    s.init_output(osprey::id("sim"));
    EXPECT_FALSE(s.add_hdl_file("verilog-a", 7, "m.va", "", "m", "", false, false, {}));
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"a:preprocess", "b:preprocess", "a:elaborate",
                                        "b:elaborate", "a:is_ams", "b:is_ams", "a:init_output sim",
                                        "b:init_output sim", "a:file 7 m.va", "b:file 7 m.va"}));
    EXPECT_EQ(s.get_mem_usage(), sizeof(sim_interface_server) + 2 * (1000 + sizeof(void*)) +
                                     s.clients.begin()->first.capacity() +
                                     s.clients.rbegin()->first.capacity());
}

TEST_F(sim_interface, allocation_creates_once_and_skips_factories_that_make_nothing) {
    int made = 0;
    sim_interface_server::register_client("real",
                                          [&] { return ++made, new logging_client("real"); });
    sim_interface_server::register_client("none", [] { return nullptr; });
    sim_interface_server s;
    s.allocate_clients();
    s.allocate_clients();
    EXPECT_EQ(made, 1);
    ASSERT_EQ(s.clients.size(), 1u);
    EXPECT_EQ(s.clients.begin()->first, "real");
    s.free_clients();
    EXPECT_TRUE(s.clients.empty());
    EXPECT_EQ(gCalls, std::vector<std::string>{"real:deleted"});
    // A replaced factory is the one used next time.
    sim_interface_server::register_client("real", [] { return new logging_client("other"); });
    s.allocate_clients();
    EXPECT_EQ(static_cast<logging_client&>(*s.clients.at("real")).name, "other");
}

TEST_F(sim_interface, an_empty_factory_throws_and_leaves_no_entry) {
    sim_interface_server::register_client("broken", sim_interface_server::factory{});
    sim_interface_server s;
    EXPECT_THROW(s.allocate_clients(), std::bad_function_call);
    EXPECT_TRUE(s.clients.empty());
    s.preprocess(); // nothing to call, nothing dangling
}

TEST_F(sim_interface, temperatures_reach_every_client) {
    sim_interface_server::register_client("a", [] { return new logging_client("a"); });
    sim_interface_server::register_client("b", [] { return new logging_client("b"); });
    sim_interface_server s;
    s.allocate_clients();
    s.set_tempc(27);
    for (auto const& [n, c] : s.clients)
        EXPECT_DOUBLE_EQ(c->temperature, 300.15) << n;
    s.set_tempk(77);
    for (auto const& [n, c] : s.clients)
        EXPECT_DOUBLE_EQ(c->temperature, 77) << n;
}

TEST_F(sim_interface, the_ward_hands_the_expansion_calls_to_every_client_unchanged) {
    sim_interface_server::register_client("b", [] { return new logging_client("b", false); });
    sim_interface_server::register_client("a", [] { return new logging_client("a", true); });
    sim_interface_server s;
    s.allocate_clients();
    hdl_ward ward(s);
    granite::circuit::hdl_ward& base = ward; // the expansion walker holds the base
    auto* const h = reinterpret_cast<granite::circuit::hierarchical*>(0x1000);
    auto* const f = reinterpret_cast<granite::circuit::flattened*>(0x2000);
    ward.hco = h;
    ward.fco = f;
    EXPECT_FALSE(base.initialize_interface());
    for (auto const& [n, c] : s.clients) {
        auto const& client = static_cast<logging_client&>(*c);
        EXPECT_EQ(client.hierarchy_seen, h) << n;
        EXPECT_EQ(client.circuit_seen, f) << n;
    }
    granite::scope params;
    params.set_param("w", 2.5, false);
    std::vector<granite::circuit::expansion::context> levels{{"x1", "sub", {"in", "out"}},
                                                             {"x2", "inner", {}}};
    gCalls.clear();
    EXPECT_FALSE(base.pre_expansion());
    EXPECT_FALSE(base.add_hdl_search_directory("/hdl"));
    EXPECT_FALSE(
        base.add_hdl_file("__source__", 3, "top.va", "-o", "m", "al", true, false, {"blk"}));
    EXPECT_FALSE(base.add_hdl_instance("x1.u1", "m", {"a", "b"}, {"n1", "n2"}, params, true, false,
                                       levels, {"blk"}));
    EXPECT_FALSE(base.elaborate());
    std::string const inst =
        "instance x1.u1 m p=a p=b n=n1 n=n2 w=2.500000 exact [x1/sub in out] [x2/inner] /blk";
    EXPECT_EQ(gCalls,
              (std::vector<std::string>{"a:pre_expansion", "b:pre_expansion", "a:dir /hdl",
                                        "b:dir /hdl", "a:file 3 top.va", "b:file 3 top.va",
                                        "a:" + inst, "b:" + inst, "a:elaborate", "b:elaborate"}));
}

TEST_F(sim_interface, the_ward_without_clients_accepts_everything) {
    sim_interface_server s;
    s.allocate_clients();
    hdl_ward ward(s);
    granite::scope params;
    EXPECT_TRUE(ward.initialize_interface());
    EXPECT_TRUE(ward.pre_expansion());
    EXPECT_TRUE(ward.add_hdl_search_directory("."));
    EXPECT_TRUE(ward.add_hdl_file("f", 0, "", "", "", "", false, false, {}));
    EXPECT_TRUE(ward.add_hdl_instance("i", "m", {}, {}, params, false, false, {}, {}));
    EXPECT_TRUE(ward.elaborate());
}
