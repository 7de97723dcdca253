// The older reducer's node eliminations against the star-mesh and time-constant closed forms,
// and the order of its flow.
#include "granite/circuit/flattened/network_reduction.h"
#include "granite/circuit/flattened/reducer/config.h"
#include "rc_graph_fixture.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::ckt_device;
using granite::circuit::network_reduction;
using granite::circuit::reducer_old;
namespace reducer = granite::circuit::reducer;

class older_reducer : public testing::Test, public granite::circuit::test::rc_setup {
protected:
    // Sources keep a and b and ground fixed: only m may go.
    void fix_terminals() {
        device("va", reducer::evOther, 0.0, "a", "0");
        device("vb", reducer::evOther, 0.0, "b", "0");
    }
    // The new device of the kind between the two nets, else null.
    ckt_device* fill_in(reducer::et_dev_type kind, std::string const& x, std::string const& y) {
        for (ckt_device* d : g.new_devices) {
            std::vector<std::string> ends;
            for (auto const* port : d->ports) {
                ends.emplace_back(port->node_id.get_name());
            }
            if (d->type == kind && ends.size() == 2 &&
                ((ends[0] == x && ends[1] == y) || (ends[0] == y && ends[1] == x))) {
                return d;
            }
        }
        return nullptr;
    }
    void run_quietly(auto&& step) {
        testing::internal::CaptureStdout();
        step();
        (void)testing::internal::GetCapturedStdout();
    }
    bool removed(std::string const& net) const {
        for (auto const* n : g.removed_nodes) {
            if (n->node_id.get_name() == net) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(older_reducer, resistor_star_becomes_its_mesh) {
    // Star of 1, 2 and 4 ohms at m: the mesh resistor between two arms is R_i R_j sum G.
    fix_terminals();
    device("r1", reducer::evResistor, 1.0, "m", "a");
    device("r2", reducer::evResistor, 2.0, "m", "b");
    device("r3", reducer::evResistor, 4.0, "m", "0");
    build();
    network_reduction steps(g);
    run_quietly([&] { steps.pure_r_reduction(10); });
    EXPECT_TRUE(removed("m"));
    double const sum_g = 1.0 + 0.5 + 0.25;
    ASSERT_NE(fill_in(reducer::evResistor, "a", "b"), nullptr);
    ASSERT_NE(fill_in(reducer::evResistor, "a", "0"), nullptr);
    ASSERT_NE(fill_in(reducer::evResistor, "b", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "a", "b")->value, 1.0 * 2.0 * sum_g);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "a", "0")->value, 1.0 * 4.0 * sum_g);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "b", "0")->value, 2.0 * 4.0 * sum_g);
    EXPECT_EQ(g.removed_devices.size(), 3U);
}

TEST_F(older_reducer, a_series_chain_merges_into_the_parallel_resistor) {
    // 2 + 3 ohms in series from a to ground, beside 5 ohms: 2.5 ohms remain, no new device.
    fix_terminals();
    device("r1", reducer::evResistor, 2.0, "a", "m");
    device("r2", reducer::evResistor, 3.0, "m", "0");
    device("r3", reducer::evResistor, 5.0, "a", "0");
    build();
    network_reduction steps(g);
    run_quietly([&] { steps.pure_r_reduction(10); });
    EXPECT_TRUE(removed("m"));
    EXPECT_TRUE(g.new_devices.empty());
    EXPECT_DOUBLE_EQ(dev("r3")->value, 2.5);
}

TEST_F(older_reducer, nodes_the_pure_form_leaves) {
    // A capacitor at m, a fixed node, a degree above the bound, a bound of 1.
    struct row {
        char const* what;
        bool cap_at_m;
        std::uint64_t max_deg;
    };
    for (row const& r : {row{"capacitance at the node", true, 10}, row{"bound of one", false, 1},
                         row{"bound below the degree", false, 2}}) {
        SCOPED_TRACE(r.what);
        granite::circuit::test::rc_setup s;
        s.device("va", reducer::evOther, 0.0, "a", "0");
        s.device("r1", reducer::evResistor, 1.0, "m", "a");
        s.device("r2", reducer::evResistor, 1.0, "m", "0");
        if (r.cap_at_m) {
            s.device("c1", reducer::evCapacitor, 1e-12, "m", "0");
        } else {
            s.device("r3", reducer::evResistor, 1.0, "m", "a"); // degree 3
        }
        s.build();
        network_reduction steps(s.g);
        steps.pure_r_reduction(r.max_deg);
        EXPECT_TRUE(s.g.removed_nodes.empty());
        EXPECT_TRUE(s.g.new_devices.empty());
    }
}

TEST_F(older_reducer, quick_node_of_the_time_constant_form) {
    // 1 ohm to a and to ground, 1 fF to ground: tau = 0.5 fs, far below 1/(2 pi 10 GHz).
    fix_terminals();
    device("r1", reducer::evResistor, 1.0, "m", "a");
    device("r2", reducer::evResistor, 1.0, "m", "0");
    device("c1", reducer::evCapacitor, 1e-15, "m", "0");
    build();
    network_reduction steps(g);
    run_quietly([&] { steps.ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0); });
    EXPECT_TRUE(removed("m"));
    double const sum_g = 2.0;
    ASSERT_NE(fill_in(reducer::evResistor, "a", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "a", "0")->value, 1.0 * 1.0 * sum_g);
    // The capacitor moves to a scaled by the conductance share of r1; r2's share lands on
    // ground itself and is dropped.
    ASSERT_NE(fill_in(reducer::evCapacitor, "a", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evCapacitor, "a", "0")->value, 1e-15 / (1.0 * sum_g));
    EXPECT_EQ(g.new_devices.size(), 2U);
}

TEST_F(older_reducer, slow_node_of_the_time_constant_form) {
    // 1 F to a and to ground, 1 Gohm to b: tau = 2e9 s, far above 1/(2 pi 1 kHz).
    fix_terminals();
    device("c1", reducer::evCapacitor, 1.0, "m", "a");
    device("c2", reducer::evCapacitor, 1.0, "m", "0");
    device("r1", reducer::evResistor, 1e9, "m", "b");
    build();
    network_reduction steps(g);
    run_quietly([&] { steps.ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0); });
    EXPECT_TRUE(removed("m"));
    double const sum_c = 2.0;
    ASSERT_NE(fill_in(reducer::evCapacitor, "a", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evCapacitor, "a", "0")->value, 1.0 * 1.0 / sum_c);
    ASSERT_NE(fill_in(reducer::evResistor, "a", "b"), nullptr);
    ASSERT_NE(fill_in(reducer::evResistor, "b", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "a", "b")->value, 1e9 * sum_c / 1.0);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "b", "0")->value, 1e9 * sum_c / 1.0);
}

TEST_F(older_reducer, a_time_constant_inside_the_band_stays) {
    // tau = 1 ns: neither quick (< 16 ps) nor slow (> 160 us).
    fix_terminals();
    device("r1", reducer::evResistor, 2e3, "m", "a");
    device("r2", reducer::evResistor, 2e3, "m", "0");
    device("c1", reducer::evCapacitor, 1e-12, "m", "0");
    build();
    network_reduction steps(g);
    steps.ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0);
    EXPECT_TRUE(g.removed_nodes.empty());
    // A zero band edge takes nothing either (no division by it).
    steps.ticer_rc_reduction(10, 0.0, 0.0, 1.0, 1.0);
    EXPECT_TRUE(g.removed_nodes.empty());
}

TEST_F(older_reducer, the_flow_runs_the_switched_steps_in_order) {
    fix_terminals();
    device("r1", reducer::evResistor, 2.0, "a", "m");
    device("r2", reducer::evResistor, 3.0, "m", "0");
    build();
    network_reduction steps(g);
    reducer::value_config settings;
    reducer_old flow;
    EXPECT_THROW(flow.reduction_flow(), std::logic_error);
    flow.setup(&g, &settings, &steps);
    reducer::value_config other;
    flow.setup(nullptr, &other, nullptr); // already set: kept
    other.parallel_merging = false;

    testing::internal::CaptureStdout();
    flow.reduction_flow();
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<std::string> banners;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("-----", 0) == 0) {
            banners.push_back(line);
        }
    }
    EXPECT_EQ(banners,
              (std::vector<std::string>{
                  "-----merge_parallel_rc-----", "-----open_gmin-----", "-----short_gmax-----",
                  "-----merge_parallel_rc---again--", "-----remove_dangling_node-----",
                  "-----pure_r_reduction-----", "-----ticer_rc_reduction-----"}));
    EXPECT_TRUE(removed("m"));
    ASSERT_NE(fill_in(reducer::evResistor, "a", "0"), nullptr);
    EXPECT_DOUBLE_EQ(fill_in(reducer::evResistor, "a", "0")->value, 5.0);

    // Only the always-run steps with every switch off.
    granite::circuit::test::rc_setup s;
    s.device("r1", reducer::evResistor, 1.0, "a", "0");
    s.build();
    network_reduction quiet_steps(s.g);
    reducer::value_config none;
    none.parallel_merging = none.dangling_node_remove = none.r_only_reduction = false;
    none.gmin_operation = none.gmax_operation = none.rc_reduction = false;
    reducer_old second;
    second.setup(&s.g, &none, &quiet_steps);
    testing::internal::CaptureStdout();
    second.reduction_flow();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "-----merge_parallel_rc---again--\n");
}

} // namespace
