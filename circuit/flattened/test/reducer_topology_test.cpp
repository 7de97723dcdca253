/*
 * Drives the steps of the reducer's topology one at a time and inspects the records they leave. A
 * test places devices in a circuit graph, populates the topology from it, calls an operation and
 * then looks at nodes, existing, eliminated and added devices and the degree index. Devices must
 * be placed before the population, and locks set after it, because they mark the populated
 * records. Some tests build separate networks for their rows so that the cases do not mix.
 */
#include "granite/circuit/flattened/reducer/topology.h"

#include "reducer_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::test::network;
namespace reducer = granite::circuit::reducer;

// Being a network itself, the fixture lets tests call r(), c(), other() and place() directly and
// look up ids with net() and dev().
class reducer_topology : public ::testing::Test, public network {
protected:
    // Call it after the last device is placed; a second call starts again from the unchanged
    // circuit graph.
    reducer::topology& populated() {
        t.populate_topology();
        return t;
    }
    // For nodes that must be live; use live() for those that may be gone. The cast is needed
    // because net() may register a new name and so is not const.
    reducer::ckt_node const& node(std::string const& name) const {
        reducer::ckt_node const* found =
            t.find_node(const_cast<reducer_topology*>(this)->net(name));
        EXPECT_NE(found, nullptr) << name;
        return *found;
    }
    bool live(std::string const& name) { return t.find_node(net(name)) != nullptr; }
    // Devices by name: the reducer's own devices have ids of their own, not the circuit's.
    reducer::ckt_device const* device(std::string const& name) {
        // Absorbed and removed devices have left this table, so null also means eliminated.
        for (auto const& [device_id, record] : t.get_existing_devices()) {
            if (record->name == name) {
                return record;
            }
        }
        return nullptr;
    }
    // Removed devices keep their records and names, which is what makes this search possible.
    bool eliminated_device(std::string const& name) {
        for (auto const& [device_id, record] : t.get_eliminated_devices()) {
            if (record->name == name) {
                return true;
            }
        }
        return false;
    }
    // The names of the devices the reducer made.
    std::vector<std::string> added() const {
        // A device that was made and absorbed later is still listed here.
        std::vector<std::string> out;
        for (auto const& [device_id, record] : t.get_added_devices()) {
            out.push_back(record->name);
        }
        return out;
    }
    // The node is filed under its degree, and only there.
    void expect_filed(std::string const& name) {
        // Walks the entire index, because a stale entry under the old degree would otherwise go
        // unnoticed after an operation changed the node.
        reducer::ckt_node const& n = node(name);
        std::size_t filings = 0;
        for (auto const& [degree, nodes] : t.get_degree_index()) {
            if (nodes.count(n.id) != 0) {
                ++filings;
                EXPECT_EQ(degree, n.degree) << name;
            }
        }
        EXPECT_EQ(filings, 1U) << name;
    }

    // Refers to the graph of the network base, which is constructed before this member.
    reducer::topology t{graph};
};

// Covers how circuit devices become records, including shorted devices, extra ground pins and
// fixed nets.
TEST_F(reducer_topology, population) {
    r("r1", "a", "b", 1000.0);
    r("r2", "a", "c", 2000.0);
    c("c1", "d", "0", 1e-12);
    other("q1", "c", "0");
    r("rs", "b", "b", 50.0);                                 // shorts itself
    place("r3", reducer::evResistor, 10.0, {"e", "0", "b"}); // one pin on ground
    place("r4", reducer::evResistor, 10.0, {"0", "f", "0"}); // two pins on ground
    populated();

    EXPECT_EQ(node("a").degree, 2U);
    EXPECT_EQ(node("a").r_degree, 2U);
    // R is the parallel value of the node's resistors: 1/1000 + 1/2000 = 0.0015 siemens, about
    // 666.7 ohms.
    EXPECT_NEAR(node("a").R, 1.0 / (1.0 / 1000 + 1.0 / 2000), 1e-9);
    EXPECT_FALSE(node("a").fixed);
    EXPECT_EQ(node("d").R, 0.0); // capacitors only
    EXPECT_DOUBLE_EQ(node("d").C, 1e-12);
    EXPECT_TRUE(node("c").fixed); // touches q1
    EXPECT_TRUE(node("0").fixed); // ground always

    // rs is gone at once; b keeps r1 and r3 only, filed under the lowered degree.
    EXPECT_TRUE(eliminated_device("rs"));
    EXPECT_EQ(device("rs"), nullptr);
    EXPECT_EQ(node("b").degree, 2U);
    // The count covers r1, r3 and both pins of rs, while the degree had already dropped to 2 when
    // rs was taken out.
    EXPECT_EQ(t.get_node_connections(net("b")), 4U); // as populated (rs twice)
    expect_filed("b");

    // r3's single ground pin counts for neither side; r4 counts once on ground.
    ASSERT_NE(device("r3"), nullptr);
    EXPECT_EQ(device("r3")->ports.size(), 2U);
    EXPECT_EQ(node("0").degree, 3U); // c1, q1, r4
    EXPECT_EQ(node("e").resistors.size(), 1U);
    ASSERT_NE(device("r4"), nullptr);
    EXPECT_EQ(device("r4")->ports.size(), 2U); // f and the second ground pin

    // A net that was never part of the graph counts as unconnected and is no error.
    EXPECT_EQ(t.get_node_connections(net("nowhere")), 0U);
}

// Names without a record are ignored. Locking a net fixes that net alone, while locking a device
// fixes the device and the nets at its ends.
TEST_F(reducer_topology, locks) {
    r("r1", "a", "b", 1.0);
    r("r2", "c", "d", 1.0);
    populated();
    t.set_fixed_nets({net("a"), net("unknown")});
    t.set_fixed_devices({dev("r2"), dev("unknown")});
    EXPECT_TRUE(node("a").fixed);
    EXPECT_FALSE(node("b").fixed);
    EXPECT_TRUE(device("r2")->fixed);
    EXPECT_TRUE(node("c").fixed);
    EXPECT_TRUE(node("d").fixed);
}

// Resistors merge with resistors and capacitors with capacitors, even when all four devices join
// the same two nodes.
TEST_F(reducer_topology, parallel_merging) {
    other("v1", "a", "0");
    other("v2", "b", "0");
    r("r1", "a", "b", 1000.0);
    r("r2", "a", "b", 1000.0);
    c("c1", "a", "b", 1e-12);
    c("c2", "a", "b", 2e-12);
    populated();
    double const a_r = node("a").R;
    t.operation_parallel_device_merging();
    // The first in name order absorbs the other.
    EXPECT_DOUBLE_EQ(device("r1")->value, 500.0);
    EXPECT_TRUE(device("r1")->changed);
    EXPECT_TRUE(eliminated_device("r2"));
    EXPECT_EQ(device("r2"), nullptr);
    // The absorbed device is kept as a record with value zero, since its share is now in the
    // survivor.
    EXPECT_EQ(t.get_eliminated_devices().at(dev("r2"))->value, 0.0);
    // Parallel capacitors add: 1e-12 + 2e-12.
    EXPECT_DOUBLE_EQ(device("c1")->value, 3e-12);
    EXPECT_EQ(node("a").degree, 3U); // v1, r1, c1
    EXPECT_EQ(node("b").degree, 3U);
    // Nothing needs updating, because the merge keeps the conductance: 1/1000 + 1/1000 equals
    // 1/500.
    EXPECT_EQ(node("a").R, a_r); // the running value is left as it was
    // The degree fell from 5 to 3, so the node must have moved to another entry of the index.
    expect_filed("a");
    expect_filed("b");
}

// r1 comes first by name but is locked, so it neither absorbs nor is absorbed; r2 takes over r3
// instead.
TEST_F(reducer_topology, fixed_devices_are_not_merged) {
    r("r1", "a", "b", 1000.0);
    r("r2", "a", "b", 1000.0);
    r("r3", "a", "b", 1000.0);
    populated();
    t.set_fixed_devices({dev("r1")});
    t.operation_parallel_device_merging();
    EXPECT_EQ(device("r1")->value, 1000.0);
    EXPECT_DOUBLE_EQ(device("r2")->value, 500.0);
    EXPECT_TRUE(eliminated_device("r3"));
}

// Eliminating x yields 1000 + 2000 = 3000 ohms between a and b, either as a new device or as part
// of the one already there.
TEST_F(reducer_topology, pure_resistor_elimination) {
    struct row {
        char const* why;
        bool existing; // a resistor between the far nodes already
        std::vector<std::string> added;
    };
    for (row const& rw : {row{"series pair becomes one new resistor", false, {"REDUCER_DEV_1"}},
                          row{"merged into the resistor already there", true, {}}}) {
        SCOPED_TRACE(rw.why);
        network n;
        n.other("v1", "a", "0");
        n.other("v2", "b", "0");
        n.r("r1", "a", "x", 1000.0);
        n.r("r2", "x", "b", 2000.0);
        if (rw.existing) {
            n.r("r0", "a", "b", 6000.0);
        }
        reducer::topology local(n.graph);
        local.populate_topology();
        // Zero sets no limit on the degree; x has degree 2 and goes.
        local.operation_pure_r_reduction(0);
        EXPECT_EQ(local.find_node(n.net("x")), nullptr);
        EXPECT_EQ(local.get_eliminated_nodes().count(n.net("x")), 1U);
        std::vector<std::string> made;
        for (auto const& [device_id, record] : local.get_added_devices()) {
            made.push_back(record->name);
            EXPECT_DOUBLE_EQ(record->value, 3000.0);
        }
        EXPECT_EQ(made, rw.added);
        if (rw.existing) {
            EXPECT_DOUBLE_EQ(local.find_device(n.dev("r0"))->value, 2000.0); // 6k || 3k
            // v1 and r0: the two paths between a and b have become one device.
            EXPECT_EQ(local.find_node(n.net("a"))->degree, 2U);
        }
    }
}

// Guards the accuracy of an elimination after a much larger conductance has left the node.
TEST_F(reducer_topology, wide_values_give_exact_series_and_parallel_values) {
    // y loses its 1 ohm resistor to a dangling end. Its running conductance
    // (1 + 2e-12) - 1 keeps only a few digits; the elimination sums its table instead.
    struct row {
        char const* why;
        double parallel; // ohms of a resistor a-b already there; 0 for none
        double expected; // ohms between a and b afterwards
    };
    for (row const rw : {row{"series: a new resistor", 0.0, 2e12},
                         row{"merged in parallel", 1e12, 1.0 / (1.0 / 1e12 + 1.0 / 2e12)}}) {
        SCOPED_TRACE(rw.why);
        network n;
        n.other("v1", "a", "0");
        n.other("v2", "b", "0");
        n.r("ra", "a", "y", 1e12);
        n.r("rb", "y", "b", 1e12);
        // Adds 1 siemens to a node whose other two resistors contribute 2e-12 together.
        n.r("rp", "y", "p", 1.0);
        if (rw.parallel != 0.0) {
            n.r("r0", "a", "b", rw.parallel);
        }
        reducer::topology local(n.graph);
        local.populate_topology();
        // Must come first: it removes p with rp and leaves the rounding error in y's running
        // conductance.
        local.operation_remove_dangling_node();
        local.operation_pure_r_reduction(0);
        EXPECT_EQ(local.find_node(n.net("y")), nullptr);
        // With r0 present the result is merged into it; otherwise it is the single device the
        // reducer made.
        reducer::ckt_device const* result =
            rw.parallel != 0.0
                ? local.find_device(n.dev("r0"))
                : (local.get_added_devices().size() == 1 ? local.get_added_devices().begin()->second
                                                         : nullptr);
        ASSERT_NE(result, nullptr);
        // Doubles near 1 are 2.2e-16 apart, about one part in 10000 of 2e-12, so a value taken
        // from the running conductance would miss this tolerance by far.
        EXPECT_NEAR(result->value, rw.expected, rw.expected * 1e-12);
    }
}

// The sum at x is 8e-12. The three pairs of neighbours get 2*2/8 = 0.5, 2*4/8 = 1 and again 1, in
// units of 1e-12.
TEST_F(reducer_topology, pure_capacitor_elimination) {
    other("v1", "a", "0");
    other("v2", "b", "0");
    c("c1", "a", "x", 2e-12);
    c("c2", "x", "b", 2e-12);
    c("c3", "x", "0", 4e-12);
    populated();
    t.operation_pure_c_reduction(0);
    EXPECT_FALSE(live("x"));
    // Star to mesh: C_i C_j / sum C.
    std::vector<double> values;
    for (auto const& [device_id, record] : t.get_added_devices()) {
        values.push_back(record->value);
    }
    // The table is ordered by id, so sorting makes the comparison independent of the order in
    // which the pairs are formed.
    std::sort(values.begin(), values.end());
    ASSERT_EQ(values.size(), 3U);
    EXPECT_DOUBLE_EQ(values[0], 0.5e-12);
    EXPECT_DOUBLE_EQ(values[1], 1e-12);
    EXPECT_DOUBLE_EQ(values[2], 1e-12);
}

// The degree counts devices, not neighbours: r1 and r3 both lead to a, and without a merging step
// they count twice.
TEST_F(reducer_topology, degree_limits_of_the_walks) {
    // x has degree 3: out of reach of a walk limited to degree 2.
    other("v1", "a", "0");
    r("r1", "a", "x", 1.0);
    r("r2", "x", "0", 1.0);
    r("r3", "x", "a", 1.0);
    populated();
    t.operation_pure_rc_reduction(2);
    EXPECT_TRUE(live("x"));
    t.operation_ticer_rc_reduction(1, 1000.0, 1e10, 1.0, 1.0);
    t.operation_ticer_rc_reduction(0, 1000.0, 1e10, 1.0, 1.0);
    EXPECT_TRUE(live("x"));
    // Here zero lifts the limit, so the same node is now within reach.
    t.operation_pure_rc_reduction(0);
    EXPECT_FALSE(live("x"));
}

// Covers a chain that falls back to a fixed net, a separate pair without one, a net with no
// devices and a fixed net with a single device.
TEST_F(reducer_topology, dangling_nodes) {
    other("v1", "a", "0");
    r("r1", "a", "x", 1.0);
    c("c1", "x", "y", 1e-12);
    r("r2", "y", "z", 1.0);
    r("r3", "s", "t", 1.0); // a separate pair
    other("q1", "f", "0");  // f: fixed, degree 1
    graph.add_net(net("idle"));
    populated();
    t.operation_remove_dangling_node();
    for (char const* gone : {"x", "y", "z", "s", "t", "idle"}) {
        EXPECT_FALSE(live(gone)) << gone;
    }
    for (char const* gone : {"r1", "c1", "r2", "r3"}) {
        EXPECT_TRUE(eliminated_device(gone)) << gone;
    }
    // A fixed net stays although one device is all it has.
    EXPECT_TRUE(live("f"));
    EXPECT_EQ(node("a").degree, 1U);
    EXPECT_EQ(node("a").r_degree, 0U);
    // The last resistor is gone, so the running conductance is zero and R infinite; a node that
    // had no resistor when populated reads 0.0 instead.
    EXPECT_EQ(node("a").R, std::numeric_limits<double>::infinity());
    expect_filed("a");
}

// Each step is given its limit in ohms. Opening removes resistors above it, shorting merges the
// ends of those below it, and both have exceptions that are tested here.
TEST_F(reducer_topology, resistance_thresholds) {
    other("v1", "a", "0");
    other("v2", "b", "0");
    r("big", "a", "m", 1e16);
    r("big_rc", "a", "b", 1e16);
    c("c1", "a", "b", 1e-12);
    r("small", "m", "n", 1e-16);
    r("r1", "n", "k", 5.0);
    r("tiny_fixed", "a", "b", 1e-16);                            // both ends fixed
    place("r3pin", reducer::evResistor, 1e-16, {"k", "q", "w"}); // three ports
    populated();

    t.operation_open_large_r(1e15);
    EXPECT_TRUE(eliminated_device("big"));
    EXPECT_FALSE(eliminated_device("big_rc")); // a capacitor joins the same nodes
    // Just small is left at m, so m moved to another degree entry.
    EXPECT_EQ(node("m").degree, 1U);
    expect_filed("m");

    t.operation_short_small_r(1e-15);
    // Shorting would merge two fixed nodes, and neither may disappear.
    EXPECT_FALSE(eliminated_device("tiny_fixed"));
    EXPECT_FALSE(eliminated_device("r3pin")); // left alone, not an abort
    EXPECT_TRUE(eliminated_device("small"));
    // m sorts first and survives; n's devices move over and are changed.
    EXPECT_TRUE(live("m"));
    EXPECT_FALSE(live("n"));
    ASSERT_NE(device("r1"), nullptr);
    EXPECT_TRUE(device("r1")->changed);
    // r1 was placed from n to k; its end at n now lies on m.
    EXPECT_EQ(device("r1")->ports.back()->id, net("m"));
    // big was opened and small shorted, which leaves r1 alone at m.
    EXPECT_EQ(node("m").degree, 1U);
    // The neighbour table is keyed by far node and device, so k's entry has to be rewritten
    // although k itself was not merged.
    EXPECT_EQ(node("k").resistors.count({net("m"), dev("r1")}), 1U);
    expect_filed("m");
}

// By name a would survive, but b is fixed, and that takes precedence.
TEST_F(reducer_topology, shorting_keeps_the_fixed_end) {
    other("v1", "b", "0");
    r("small", "a", "b", 1e-16);
    r("r1", "a", "c", 1.0);
    r("r2", "c", "0", 1.0);
    populated();
    t.operation_short_small_r(1e-15);
    EXPECT_FALSE(live("a"));
    EXPECT_TRUE(live("b"));
    EXPECT_EQ(node("b").degree, 2U); // v1 and r1
    // c must now see b as its neighbour through r1.
    EXPECT_EQ(node("c").resistors.count({net("b"), dev("r1")}), 1U);
}

// The values lie just on either side of the two limits: 1/(2 pi 1e10) is 1.59154943091895e-11 and
// 1/(2 pi 1000) is 1.59154943091895e-4. Nodes between them are kept.
TEST_F(reducer_topology, time_constant_thresholds) {
    // fmin 1000 Hz, fmax 1e10 Hz, both tolerances 1: quick below 1/(2 pi 1e10) s, slow above
    // 1/(2 pi 1000) s.
    struct row {
        double tau; // seconds, as R = 1 ohm times C
        bool eliminated;
    };
    for (row const rw :
         {row{1.5915494309189e-11, true}, row{1.5915494309190e-11, false}, row{1e-6, false},
          row{1.5915494309189e-4, false}, row{1.5915494309190e-4, true}}) {
        SCOPED_TRACE(rw.tau);
        network n;
        n.other("v1", "a", "0");
        // With 1 ohm as the sole resistor at x, the capacitor's value in farads equals the time
        // constant in seconds.
        n.r("r1", "a", "x", 1.0);
        n.c("c1", "x", "0", rw.tau);
        reducer::topology local(n.graph);
        local.populate_topology();
        local.operation_ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0);
        EXPECT_EQ(local.find_node(n.net("x")) == nullptr, rw.eliminated);
    }
}

// The time constant is 1 ohm times 4e-15 F, far below the quick limit. As r1 is the one resistor
// at x, both capacitors go to nn with their full values.
TEST_F(reducer_topology, quick_node_moves_its_capacitors_to_the_far_end) {
    other("v1", "nn", "0");
    other("v2", "m1", "0");
    other("v3", "m2", "0");
    r("r1", "x", "nn", 1.0);
    c("c1", "x", "m1", 1e-15);
    c("c2", "x", "m2", 3e-15);
    populated();
    t.operation_ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0);
    EXPECT_FALSE(live("x"));
    // Two devices and no third: m1 and m2 are not coupled to each other.
    ASSERT_EQ(t.get_added_devices().size(), 2U);
    for (auto const& [device_id, record] : t.get_added_devices()) {
        ASSERT_EQ(record->ports.size(), 2U);
        EXPECT_EQ(record->ports[0]->id, net("nn"));
        EXPECT_EQ(record->type, reducer::evCapacitor);
        EXPECT_DOUBLE_EQ(record->value, record->ports[1]->id == net("m1") ? 1e-15 : 3e-15);
    }
}

// The resistance at x is 1e6 parallel to 1e6, 5e5 ohms, and times 1e-6 F gives the 0.5 s, well
// above the slow limit of about 1.6e-4 s.
TEST_F(reducer_topology, slow_node_keeps_resistive_paths) {
    other("v1", "a", "0");
    other("v2", "b", "0");
    r("r1", "a", "x", 1e6);
    r("r2", "x", "b", 1e6);
    c("c1", "x", "0", 1e-6); // tau = 0.5 s: slow
    populated();
    t.operation_ticer_rc_reduction(10, 1000.0, 1e10, 1.0, 1.0);
    EXPECT_FALSE(live("x"));
    ASSERT_EQ(t.get_added_devices().size(), 1U);
    // 1e6 + 1e6 in series; c1 gets no replacement, so this resistor is the sole new device.
    EXPECT_DOUBLE_EQ(t.get_added_devices().begin()->second->value, 2e6);
}

TEST_F(reducer_topology, names_of_new_devices_count_on) {
    other("v1", "a", "0");
    r("r1", "a", "x", 1.0);
    r("r2", "x", "y", 1.0);
    r("r3", "y", "0", 1.0);
    populated();
    t.operation_pure_r_reduction(0);
    // x first: REDUCER_DEV_1 (a-y), then y: REDUCER_DEV_2 (a-0) absorbs it.
    EXPECT_EQ(added(), (std::vector<std::string>{"REDUCER_DEV_1", "REDUCER_DEV_2"}));
    EXPECT_TRUE(eliminated_device("REDUCER_DEV_1"));
    ASSERT_NE(device("REDUCER_DEV_2"), nullptr);
    // 1 + 1 = 2 between a and y, then 2 + 1 = 3 between a and ground.
    EXPECT_DOUBLE_EQ(device("REDUCER_DEV_2")->value, 3.0);
    // A second population keeps counting.
    populated();
    t.operation_pure_r_reduction(0);
    // The list of added devices starts afresh with a population but the counter does not, so names
    // are not used twice by one topology.
    EXPECT_EQ(added(), (std::vector<std::string>{"REDUCER_DEV_3", "REDUCER_DEV_4"}));
}

TEST_F(reducer_topology, cleanup_drops_empty_degree_entries) {
    r("r1", "a", "b", 1.0);
    populated();
    // Both nodes have degree 1 and go, which leaves their index entry behind without nodes.
    t.operation_remove_dangling_node();
    bool empty_seen = false;
    for (auto const& [degree, nodes] : t.get_degree_index()) {
        empty_seen = empty_seen || nodes.empty();
    }
    // Without an empty entry to begin with, the check after the cleanup would prove nothing.
    EXPECT_TRUE(empty_seen);
    t.remove_empty_topolgy_entry();
    for (auto const& [degree, nodes] : t.get_degree_index()) {
        EXPECT_FALSE(nodes.empty()) << degree;
    }
}

// Compares parts of the two printed forms. The network has one device of each kind, so all
// neighbour and count lines occur.
TEST_F(reducer_topology, dumps) {
    other("v1", "a", "0");
    r("r1", "a", "b", 1000.0);
    c("c1", "b", "0", 1e-12);
    populated();
    t.operation_pure_rc_reduction(0); // nothing: b has a resistor and a capacitor
    testing::internal::CaptureStdout();
    t.print_output_info();
    std::string const text = testing::internal::GetCapturedStdout();
    // All three nodes have two devices, so the listing opens with degree 2.
    EXPECT_NE(text.find("----- print the existing nodes\nDegree = 2\n"), std::string::npos);
    EXPECT_NE(text.find("  b: R-degree = 1\n    fixed condition: NO FIX !\n"
                        "    --- Neighbor Pair : a + r1 ( 1000 ) \n"
                        "    --- Neighbor Pair : 0 + c1 ( 1e-12 ) \n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" Device: v1 -Type: NON-R/C Device -Num of ports: 2\n    ---a\n    ---0\n"),
              std::string::npos)
        << text;
    // v1 is in the total but in neither of the two counts above it.
    EXPECT_NE(text.find("Total Number of Resistors : 1\nTotal Number of Capacitors : 1\n"
                        "Total Number of Devices : 3\n\n"),
              std::string::npos);
    EXPECT_NE(text.find("Total Eliminated Devices : 0\n\n----- print the eliminated nodes\n"
                        "Total Eliminated Nodes : 0\n\n----- print the added devices\n"
                        "Total Number of Added Devices : 0\n\n"),
              std::string::npos);

    testing::internal::CaptureStdout();
    t.print_info();
    std::string const info = testing::internal::GetCapturedStdout();
    EXPECT_NE(info.find("----- print the nodes\n"), std::string::npos);
    // This form names the kind of a neighbour that is not a resistor, and prints no value for
    // devices that are neither resistor nor capacitor.
    EXPECT_NE(info.find("    --- Neighbor Pair (capacitor): 0 + c1 ( 1e-12 ) \n"),
              std::string::npos);
    EXPECT_NE(info.find("    --- Neighbor Pair (non-rc): 0 + v1\n"), std::string::npos);
}

} // namespace
