// The level 1 record between its parameters and its first evaluation: the instance unit, the
// internal nodes, the topology and junction checks, the reserved entries and the initial
// conditions, in circuits the solver circuit sets up and on lone records.
#include "mos1_fixture.h"

#include "voltaic_test/capture.h"

#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/model.h>
#include <granite/circuit/flattened/topology/check.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace mos1_setup_test {
namespace {

namespace gc = granite::circuit;
using mos1_fixture::circuit;
using voltaic::plugin::device::mos1;

// A record whose series resistances both count as zero, as preprocessing marks them.
class shorted_record : public mos1 {
public:
    shorted_record() {
        allocate_nodes();
        for (std::uint64_t pin = 0; pin < 4; ++pin) {
            node_indices.set(pin, pin + 1); // d 1, g 2, s 3, b 4
        }
        state_flags |= evNoRd | evNoRs;
    }
};

// The matrix the device's entries make, dense, column by column through their products with
// unit vectors.
std::vector<std::vector<double>> dense(mos1 const& d, std::size_t size) {
    std::vector<voltaic::solver::stamp*> all(d.linear_stamps.begin(), d.linear_stamps.end());
    all.insert(all.end(), d.lists().nl_static_stamps.begin(), d.lists().nl_static_stamps.end());
    all.insert(all.end(), d.lists().nl_dynamic_stamps.begin(), d.lists().nl_dynamic_stamps.end());
    std::vector<std::vector<double>> m(size, std::vector<double>(size, 0.0));
    for (std::size_t col = 0; col < size; ++col) {
        std::vector<double> x(size, 0.0);
        x[col] = 1.0;
        std::vector<double> sums(size, 0.0);
        for (voltaic::solver::stamp const* s : all) {
            s->rhs_sum(x.data(), sums.data());
        }
        for (std::size_t row = 0; row < size; ++row) {
            m[row][col] = sums[row];
        }
    }
    return m;
}

// ---- instance unit -------------------------------------------------------------------------

// Micrometres: lengths by 1e-6, areas by 1e-12, the netlist value kept beside; square counts
// are numbers and stay (a division by 1e-12 made nrd=2 rsh=50 a 1e14 ohm resistor).
TEST(mos1_instance_unit, micrometres) {
    mos1 d;
    d.set_value(mos1::evW, 10.0, true);
    d.set_value(mos1::evL, 2.0, true);
    d.set_value(mos1::evAs, 4.0, true);
    d.set_value(mos1::evAsd, 6.0, true);
    d.set_value(mos1::evRdd, 2.0, true);
    d.set_value(mos1::evAd, 0.0, false);
    d.set_value(mos1::evAss, 3e-6, false);
    d.set_value(mos1::evTemp, 50.0, true);
    d.set_instance_unit(1e-6);
    struct row {
        std::uint64_t id;
        double value, netlist;
    } const rows[] = {
        {mos1::evW, 1e-5, 10.0},  {mos1::evL, 2e-6, 2.0},     {mos1::evAs, 4e-12, 4.0},
        {mos1::evAsd, 6e-6, 6.0}, {mos1::evRdd, 2.0, 2.0},    {mos1::evAd, 0.0, 0.0},
        {mos1::evAss, 3e-6, 3.0}, {mos1::evTemp, 50.0, 50.0},
    };
    for (row const& r : rows) {
        EXPECT_DOUBLE_EQ(d.get_value(r.id), r.value) << r.id;
        EXPECT_DOUBLE_EQ(d.get_netlist_value(r.id), r.netlist) << r.id;
    }
}

// Unit 1 changes nothing; a value refilled by a parameter change and scaled again reads back
// as its new netlist value (a record kept from the first call would give the old one).
TEST(mos1_instance_unit, unit_one_and_refill) {
    mos1 d;
    d.set_value(mos1::evW, 10.0, true);
    d.set_instance_unit(1.0);
    EXPECT_EQ(d.get_value(mos1::evW), 10.0);
    EXPECT_EQ(d.get_netlist_value(mos1::evW), 10.0);
    d.set_instance_unit(1e-6);
    d.set_value(mos1::evW, 20.0, true);
    d.set_instance_unit(1e-6);
    EXPECT_DOUBLE_EQ(d.get_value(mos1::evW), 2e-5);
    EXPECT_DOUBLE_EQ(d.get_netlist_value(mos1::evW), 20.0);
}

// ---- nodes, topology, stamps -------------------------------------------------------------

// With series resistances the record makes d' and s' as internal nodes and its channel and
// junction entries land on them.
TEST(mos1_setup, internal_nodes_in_a_circuit) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType, {{"rd", 10.0}, {"rs", 20.0}}));
    c.add_mos("m1", {"d", "g", "0", "0"}, "n");
    c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
    c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
    ASSERT_TRUE(c.set_up());
    mos1& m = c.get("m1");
    std::uint64_t const di = c.index_of("m1.d");
    std::uint64_t const si = c.index_of("m1.s");
    ASSERT_NE(di, 0U);
    ASSERT_NE(si, 0U);
    EXPECT_EQ(m.node(mos1::csDi), di);
    EXPECT_EQ(m.node(mos1::csSi), si);
    EXPECT_EQ(m.linear_stamps.size(), 2U);
    EXPECT_EQ(m.state_bits() & (mos1::evNoRd | mos1::evNoRs), 0U);
    EXPECT_EQ(m.lists().nl_static_stamps.size(), 8U);
    EXPECT_EQ(m.lists().rhs_pairs.size(), 3U);
    EXPECT_EQ(m.lists().nl_dynamic_stamps.size(), 11U);
    EXPECT_EQ(m.lists().charge_rhs_pairs.size(), 3U);
    voltaic::solver::capacitance_node cap_d(c.index_of("d"));
    m.get_shorted_cap_nodes(cap_d, mos1::csD);
    EXPECT_EQ(cap_d.nodes.count(di), 1U);
    voltaic::solver::capacitance_node cap_g(c.index_of("g"));
    m.get_shorted_cap_nodes(cap_g, mos1::csG);
    EXPECT_EQ(cap_g.nodes.size(), 1U);
}

// Shorted series resistances: no linear entries, d' and s' are the pins, every nonlinear entry
// lies on the pins; stamping twice keeps one set of entries (the multiplicity pass would scale
// the first set's slots again).
TEST(mos1_setup, shorted_series_resistances) {
    shorted_record d;
    d.create_internal_nodes(nullptr);
    EXPECT_EQ(d.node(mos1::csDi), 1U);
    EXPECT_EQ(d.node(mos1::csSi), 3U);
    voltaic::solver::stamps store;
    ASSERT_TRUE(d.get_stamp(store, nullptr).all_true);
    ASSERT_TRUE(d.get_stamp(store, nullptr).all_true);
    EXPECT_TRUE(d.linear_stamps.empty());
    EXPECT_EQ(d.lists().nl_static_stamps.size(), 8U);
    EXPECT_EQ(d.lists().rhs_pairs.size(), 3U);
    EXPECT_EQ(d.lists().nl_dynamic_stamps.size(), 11U);
    EXPECT_EQ(d.lists().charge_rhs_pairs.size(), 3U);
    for (auto const* s : d.lists().nl_static_stamps) {
        for (std::uint64_t i : {s->get_row1(), s->get_row2(), s->get_col1(), s->get_col2()}) {
            EXPECT_LE(i, 4U);
        }
    }
}

// The junction conductances load b-d' and b-s' as two-terminal conductances; the charge
// derivatives of the gate row load the gate and source rows with opposite signs (the source
// row is minus the others).
TEST(mos1_setup, entry_layout) {
    struct probe : shorted_record {
        void set(double junction_d, double junction_s, double c_gs) {
            dgbd = junction_d;
            dgbs = junction_s;
            cgs = c_gs;
        }
    } d;
    d.create_internal_nodes(nullptr);
    voltaic::solver::stamps store;
    ASSERT_TRUE(d.get_stamp(store, nullptr).all_true);
    d.set(1.0, 10.0, 100.0);
    auto const m = dense(d, 5); // 1 d, 2 g, 3 s, 4 b
    std::vector<std::vector<double>> const expected = {
        {0, 0, 0, 0, 0},        {0, 1, 0, 0, -1},    {0, 0, 100, -100, 0},
        {0, 0, -100, 110, -10}, {0, -1, 0, -10, 11},
    };
    EXPECT_EQ(m, expected);
}

// Source-drain, bulk-drain and source-bulk conduct; the gate takes no DC path. A source on
// the bulk adds only the two pairs that differ.
TEST(mos1_setup, topology_pairs) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType));
    c.add_mos("m1", {"d", "g", "s", "s"}, "n");
    c.two_pin("vd", "vsource", "d", "0", {controlled_test::num("dc", 1.0)});
    c.two_pin("vg", "vsource", "g", "0", {controlled_test::num("dc", 1.0)});
    c.two_pin("vs", "vsource", "s", "0", {controlled_test::num("dc", 0.0)});
    ASSERT_TRUE(c.set_up());
    gc::topology::check check;
    mos1& m = c.get("m1");
    m.check_topology(c.fc.get_topology_graph(), check);
    gc::id const d = m.node_id(mos1::csD);
    gc::id const s = m.node_id(mos1::csS);
    gc::id const g = m.node_id(mos1::csG);
    // The bulk is the source here: only source-drain joins two nets.
    EXPECT_EQ(check.dc_links.at(d).size(), 1U);
    EXPECT_EQ(check.dc_links.at(d).count(s), 1U);
    EXPECT_EQ(check.dc_links.at(s).size(), 1U);
    EXPECT_EQ(check.dc_links.at(s).count(d), 1U);
    EXPECT_EQ(check.net_links.at(d).count(s), 1U);
    EXPECT_EQ(check.dc_links.count(g), 0U);
    EXPECT_EQ(check.net_links.count(g), 0U);
}

// Bulk forward against the source or the drain by known voltages: TOPOLOGY-55 for the
// n-channel device; the p-channel device in the same place is reverse biased.
TEST(mos1_setup, forward_junctions) {
    circuit c;
    ASSERT_TRUE(c.model("n", gc::model::evNType));
    ASSERT_TRUE(c.model("p", gc::model::evPType));
    c.add_mos("mn", {"d", "g", "s", "b"}, "n");
    c.add_mos("mp", {"d", "g", "s", "b"}, "p");
    for (char const* net : {"d", "g", "s", "b"}) {
        c.two_pin(std::string("v") + net, "vsource", net, "0", {controlled_test::num("dc", 0.0)});
    }
    ASSERT_TRUE(c.set_up());
    mos1& mn = c.get("mn");
    mos1& mp = c.get("mp");
    struct row {
        bool bulk, source, drain;
        std::vector<std::string> n_lines;
    } const rows[] = {
        {true,
         true,
         true,
         {"vlt/warning TOPOLOGY-55 bulk-source|mn", "vlt/warning TOPOLOGY-55 bulk-drain|mn"}},
        {true, true, false, {"vlt/warning TOPOLOGY-55 bulk-source|mn"}},
        {false, true, true, {}},
    };
    for (row const& r : rows) {
        std::map<gc::id, double> known;
        if (r.bulk) {
            known[mn.node_id(mos1::csB)] = 0.5;
        }
        if (r.source) {
            known[mn.node_id(mos1::csS)] = 0.0;
        }
        if (r.drain) {
            known[mn.node_id(mos1::csD)] = 0.0;
        }
        {
            voltaic_test::message_capture log;
            mn.check_pnjunc(known);
            EXPECT_EQ(log.lines(), r.n_lines);
        }
        voltaic_test::message_capture log;
        mp.check_pnjunc(known);
        EXPECT_TRUE(log.lines().empty());
    }
}

// The given initial voltages on the pins, against the source, unchanged by the polarity.
TEST(mos1_setup, initial_conditions) {
    shorted_record d;
    d.set_value(mos1::evIcvds, 2.0, true);
    d.set_value(mos1::evIcvbs, -1.0, true);
    d.set_value(mos1::evIcvgs, 5.0, false); // not given: not recorded
    voltaic::solver::initial_values values;
    d.get_initial_conditions(values);
    // Stored as V(higher) - V(lower): d 1 against s 3 is -(V(s) - V(d)), b 4 against s 3.
    ASSERT_EQ(values.voltages.size(), 2U);
    EXPECT_EQ(values.voltages.at({3, 1}).value, -2.0);
    EXPECT_EQ(values.voltages.at({4, 3}).value, -1.0);
}

} // namespace
} // namespace mos1_setup_test
