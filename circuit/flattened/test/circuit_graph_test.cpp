// The older RC reducer's working graph: building it from a topology graph and its edits.
#include "granite/circuit/flattened/circuit_graph_interface.h"
#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/graph.h"
#include "rc_graph_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using granite::circuit::circuit_graph_interface;
using granite::circuit::ckt_device;
using granite::circuit::ckt_node;
using granite::circuit::et_dev_type;
using granite::circuit::id;
namespace reducer = granite::circuit::reducer;

using granite::circuit::test::rc_setup;

// Small RC networks are entered one device at a time, frozen into the working graph `g` by
// `build()`, and then edited through the graph's own operations. After each edit the tests read
// back the state those operations share: node degrees, neighbour lists, the map that files nodes
// by degree, and the lists of removed and new devices. Network edits come after `build()`, since
// the nodes and devices they work on are looked up in the built graph. The cases run from plain
// construction through merging, opening, shorting and pruning to the single steps of a node
// elimination.
class rc_graph : public testing::Test, public rc_setup {};

TEST_F(rc_graph, building_files_nodes_by_degree) {
    device("v1", reducer::evOther, 0.0, "a", "0");
    device("r1", reducer::evResistor, 10.0, "a", "b");
    device("c1", reducer::evCapacitor, 1e-12, "b", "0");
    device("r2", reducer::evResistor, 5.0, "b", "c");
    build();
    // ASSERT rather than EXPECT, because the lines below dereference the node and a null one has
    // to end the test here.
    ASSERT_NE(node("a"), nullptr);
    EXPECT_EQ(node("a")->degree, 2U);
    EXPECT_EQ(node("b")->degree, 3U);
    EXPECT_EQ(node("b")->r_degree, 2U);
    EXPECT_EQ(node("c")->degree, 1U);
    EXPECT_TRUE(node("a")->fixed) << "a device other than R or C fixes its nets";
    EXPECT_TRUE(node("0")->fixed);
    EXPECT_FALSE(node("b")->fixed);
    // Net 0 touches v1 and c1, net a touches v1 and r1, so both have degree 2. `at` throws if no
    // such bucket exists, where `operator[]` would create an empty one.
    EXPECT_EQ(g.topology_map.at(2).size(), 2U) << "0 and a";
    EXPECT_EQ(names_of(g.topology_map.at(2)), (std::vector<std::string>{"0", "a"}))
        << "name order within a bucket";
    // Resistors first among the devices and among a node's neighbours.
    EXPECT_EQ(g.devices.front()->type, reducer::evResistor);
    // v1 was entered first yet comes last, so the order comes from the device kind and not from
    // the order of entry.
    EXPECT_EQ(g.devices.back()->type, reducer::evOther);
    ckt_node const* b = node("b");
    ASSERT_EQ(b->neighbors.size(), 3U);
    EXPECT_EQ(b->neighbors.back().device->dev_id.get_name(), "c1");
    EXPECT_EQ(dev("r1")->ports.size(), 2U);
    EXPECT_TRUE(dev("c1")->linear);
    EXPECT_FALSE(dev("v1")->linear);
    // Fixing a net reports whether the graph has it: b does, while "nowhere" has an id in the name
    // table but no node, and gives false.
    EXPECT_TRUE(g.set_fixed_node(net("b")));
    EXPECT_TRUE(node("b")->fixed);
    EXPECT_FALSE(g.set_fixed_node(names.get_map(id::evNet).add_name("nowhere")));
    EXPECT_THROW(static_cast<void>(g.get_neighbor_devices(net("nowhere"))),
                 granite::circuit::invalid_net);
    EXPECT_THROW(static_cast<void>(g.get_neighbor_nodes(net("a"))),
                 granite::circuit::invalid_device)
        << "a net's id is no device";
    // An unknown net counts as degree 0 here, whereas asking for its neighbour devices throws.
    // Callers can't rely on one behaviour for both.
    EXPECT_EQ(g.cal_node_degree(net("nowhere")), 0U);
    // The id is made in the device name table without any device behind it. Asking for its type
    // falls back to `evOther` and also leaves an entry in `kinds`, so the query changes state.
    id const stranger = names.get_map(id::evDevice).add_name("stranger");
    EXPECT_EQ(g.cal_dev_type(stranger), reducer::evOther);
    EXPECT_EQ(kinds.count(stranger), 1U) << "entered with 0";
}

TEST_F(rc_graph, parallel_merging) {
    // One pair of devices across the same nets a and b, with the outcome expected of it. `value`
    // is what the surviving device holds after a merge.
    struct row {
        et_dev_type first_kind;
        double first;
        et_dev_type second_kind;
        double second;
        bool merged;
        double value;
        char const* why;
    };
    std::vector<row> const rows = {
        {reducer::evResistor, 2.0, reducer::evResistor, 2.0, true, 1.0, "2 || 2 ohms"},
        {reducer::evCapacitor, 1.0, reducer::evCapacitor, 2.0, true, 3.0, "1 + 2 farads"},
        {reducer::evResistor, 2.0, reducer::evCapacitor, 2.0, false, 2.0, "R and C stay apart"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new setup for each row keeps the devices, degrees and removed lists of one pair out of
        // the next.
        rc_setup fresh;
        fresh.device("x1", r.first_kind, r.first, "a", "b");
        fresh.device("x2", r.second_kind, r.second, "a", "b");
        fresh.build();
        fresh.g.merge_all_devices();
        fresh.g.reorder_topology_map();
        EXPECT_EQ(fresh.g.devices.size(), r.merged ? 1U : 2U);
        EXPECT_EQ(fresh.g.removed_devices.size(), r.merged ? 1U : 0U);
        ckt_device const* kept = fresh.g.devices.front();
        // Exact comparison works because the results have exact binary forms: two 2 ohm resistors
        // give 2 * 2 / (2 + 2) = 1, and the capacitors add to 1 + 2 = 3.
        EXPECT_EQ(kept->value, r.merged ? r.value : kept->value);
        EXPECT_EQ(kept->changed, r.merged);
        for (char const* end : {"a", "b"}) {
            ckt_node const* n = fresh.node(end);
            ASSERT_NE(n, nullptr);
            // Degree counts devices and not distinct neighbours, so two parallel devices give each
            // end 2, and a merge brings that down to 1.
            EXPECT_EQ(n->degree, r.merged ? 1U : 2U) << end;
            EXPECT_EQ(n->neighbors.size(), r.merged ? 1U : 2U) << end;
        }
        if (r.merged && r.first_kind == reducer::evResistor) {
            EXPECT_EQ(fresh.node("a")->r_degree, 1U);
            EXPECT_EQ(fresh.g.removed_devices.front()->value, -1.0) << "marked on its way out";
        }
    }
}

// Net b hangs between a resistor equal to the limit and one a decade below it. The limit is
// inclusive, so 1e9 is opened and 1e8 stays, which leaves v1 alone on a and `small` alone on b.
TEST_F(rc_graph, opening_large_resistors) {
    device("v1", reducer::evOther, 0.0, "a", "0");
    device("big", reducer::evResistor, 1e9, "a", "b");
    device("small", reducer::evResistor, 1e8, "b", "0");
    build();
    g.remove_r_max(1e9);
    g.reorder_topology_map();
    EXPECT_EQ(names_of(g.removed_devices), (std::vector<std::string>{"big"}))
        << "exactly r_max opens";
    EXPECT_EQ(node("a")->degree, 1U);
    EXPECT_EQ(node("b")->degree, 1U);
    EXPECT_EQ(node("b")->r_degree, 1U);
    EXPECT_NE(dev("small"), nullptr);
}

// r1 equals the limit and is shorted, so its two nets become one. Net a is fixed by v1 and b is
// not, hence a survives and takes over r2.
TEST_F(rc_graph, shorting_small_resistors) {
    device("v1", reducer::evOther, 0.0, "a", "0");
    device("r1", reducer::evResistor, 1e-3, "a", "b");
    device("r2", reducer::evResistor, 1e3, "b", "0");
    build();
    g.remove_r_min(1e-3);
    EXPECT_EQ(names_of(g.removed_devices), (std::vector<std::string>{"r1"}))
        << "exactly r_min shorts";
    EXPECT_EQ(names_of(g.removed_nodes), (std::vector<std::string>{"b"}));
    ckt_node const* a = node("a");
    ASSERT_NE(a, nullptr);
    // The count is the same as before by exchange: a loses r1 and gains r2, next to v1.
    EXPECT_EQ(a->degree, 2U);
    EXPECT_EQ(node("b"), nullptr) << "b left its bucket";
    // The flag gathers over the whole list, so the check doesn't depend on where r2 stands among
    // the neighbours.
    bool reaches_ground_through_r2 = false;
    for (auto const& entry : a->neighbors) {
        reaches_ground_through_r2 |=
            entry.device->dev_id.get_name() == "r2" && entry.node->node_id.get_name() == "0";
        EXPECT_NE(entry.node->node_id.get_name(), "b");
    }
    EXPECT_TRUE(reaches_ground_through_r2) << "b's devices now hang from a";
    for (auto const& entry : node("0")->neighbors) {
        EXPECT_NE(entry.node->node_id.get_name(), "b") << "entries naming b point to a";
    }
}

// r1 is 1e-6, well below the 1e-3 limit in both rows, so its value alone would have it shorted.
// What keeps it is the condition each row adds.
TEST_F(rc_graph, resistors_that_are_not_shorted) {
    struct row {
        bool both_fixed;
        bool parallel_capacitor;
        char const* why;
    };
    for (row const& r : std::vector<row>{{true, false, "both ends fixed"},
                                         {false, true, "a capacitor in parallel"}}) {
        SCOPED_TRACE(r.why);
        rc_setup fresh;
        fresh.device("v1", reducer::evOther, 0.0, "a", "0");
        fresh.device("r1", reducer::evResistor, 1e-6, "a", "b");
        fresh.device("r2", reducer::evResistor, 1e3, "b", "0");
        if (r.both_fixed) {
            // v2 is neither R nor C, so it fixes b just as v1 fixes a, and neither end can be
            // given up.
            fresh.device("v2", reducer::evOther, 0.0, "b", "0");
        }
        if (r.parallel_capacitor) {
            fresh.device("c1", reducer::evCapacitor, 1e-12, "a", "b");
        }
        fresh.build();
        fresh.g.remove_r_min(1e-3);
        EXPECT_TRUE(fresh.g.removed_devices.empty());
        EXPECT_TRUE(fresh.g.removed_nodes.empty());
    }
}

// Pruning has to repeat: c has one device and goes with r2, which leaves b with r1 alone, so b
// goes too. It stops at a, which also ends with one device but is fixed by v1.
TEST_F(rc_graph, a_dangling_chain_goes_up_to_its_fixed_node) {
    device("v1", reducer::evOther, 0.0, "a", "0");
    device("r1", reducer::evResistor, 1.0, "a", "b");
    device("r2", reducer::evResistor, 1.0, "b", "c");
    build();
    g.remove_dangling_node();
    // Nodes are listed in the order they went, c before b. Devices come out reversed, r1 before
    // r2.
    EXPECT_EQ(names_of(g.removed_nodes), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(names_of(g.removed_devices), (std::vector<std::string>{"r1", "r2"}))
        << "each at the front";
    EXPECT_EQ(node("a")->degree, 1U) << "fixed, it stays";
    EXPECT_EQ(node("a")->r_degree, 0U);
    // Removal alone isn't what this checks: after this step the main device list no longer holds
    // the pruned resistors, leaving v1.
    g.post_reduction_processing();
    EXPECT_EQ(names_of(g.devices), (std::vector<std::string>{"v1"}));
    g.remove_empty_topolgy_map();
    for (auto const& [degree, bucket] : g.topology_map) {
        EXPECT_FALSE(bucket.empty());
    }
}

// The steps of eliminating m are made by hand. Its two 2 ohm resistors in series equal 4 ohms
// between a and 0, and that fill-in meets the existing r3.
TEST_F(rc_graph, elimination_edits) {
    device("v1", reducer::evOther, 0.0, "a", "0");
    device("r1", reducer::evResistor, 2.0, "a", "m");
    device("r2", reducer::evResistor, 2.0, "m", "0");
    device("r3", reducer::evResistor, 2.0, "a", "0");
    build();
    ckt_node* a = node("a");
    ckt_node* ground = node("0");
    ckt_node* m = node("m");
    // The fill-in between a and 0 merges into r3.
    EXPECT_TRUE(g.merge_device(4.0, reducer::evResistor, a, ground));
    // 4 ohms parallel to 2 ohms: 4 * 2 / (4 + 2) = 4/3.
    EXPECT_DOUBLE_EQ(dev("r3")->value, 4.0 / 3.0);
    EXPECT_FALSE(g.merge_device(1.0, reducer::evCapacitor, a, ground)) << "no capacitor there";
    // False tells the caller that nothing was merged, so the value still has to be placed by
    // another route, such as `add_device` below.
    EXPECT_FALSE(g.merge_device(1.0, reducer::evOther, a, ground));

    // `add_device` prints a line for each device it makes. Capturing the output lets the test
    // check that text.
    testing::internal::CaptureStdout();
    ckt_device* c = g.add_device(1e-12, reducer::evCapacitor, a, ground);
    ckt_device* r = g.add_device(3.0, reducer::evResistor, a, ground);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "New Device Construct !\nNew Device Construct !\n");
    // The number in the name runs on across kinds: the capacitor takes 1 and the resistor 2.
    EXPECT_EQ(*c->name, "REDUCER_DEV_1");
    EXPECT_EQ(*r->name, "REDUCER_DEV_2");
    EXPECT_TRUE(c->dev_id.empty());
    EXPECT_EQ(g.new_devices.front(), r) << "resistors go first";
    // Names stay in order of creation, while `new_devices` puts the resistor first, so the two
    // lists can't be paired by index.
    EXPECT_EQ(g.new_device_names, (std::vector<std::string>{"REDUCER_DEV_1", "REDUCER_DEV_2"}));
    // Read after the merge and the additions, so the comparisons below measure `update_node` and
    // `downdate_node` alone.
    std::uint64_t const degree = a->degree;
    g.update_node(a, reducer::evResistor, r, ground);
    EXPECT_EQ(a->degree, degree + 1);
    EXPECT_EQ(a->neighbors.front().device, r);
    EXPECT_NE(std::find(g.topology_map[degree + 1].begin(), g.topology_map[degree + 1].end(), a),
              g.topology_map[degree + 1].end())
        << "filed under its new degree";
    // The same arguments undo the update: the degree returns to its earlier value and r leaves the
    // front of the neighbour list.
    g.downdate_node(a, reducer::evResistor, r, ground);
    EXPECT_EQ(a->degree, degree);
    EXPECT_NE(a->neighbors.front().device, r);

    // Devices go first, then the node. This takes r1 and r2 out and leaves m with degree 0 before
    // it is removed itself.
    g.remove_all_neighbor_devices(m);
    g.remove_current_node(m);
    EXPECT_EQ(names_of(g.removed_nodes), (std::vector<std::string>{"m"}));
    EXPECT_EQ(g.removed_devices.size(), 2U);
    // The node object outlives its removal from the graph, so m can still be read here.
    EXPECT_EQ(m->degree, 0U);
    EXPECT_TRUE(m->neighbors.empty());
    g.post_reduction_processing();
    EXPECT_EQ(names_of(g.devices), (std::vector<std::string>{"r3", "v1"}))
        << "survivors only: removed and new devices are out";

    // A second build keeps the new devices, their count and names.
    g.create_ordered_degree_node_list();
    EXPECT_EQ(g.new_devices.size(), 2U);
    EXPECT_TRUE(g.removed_devices.empty() && g.removed_nodes.empty());
    // The counter carries on after the rebuild. Starting again at 1 would repeat a name already
    // held by a device in `new_devices`.
    EXPECT_EQ(*g.add_device(1.0, reducer::evResistor, a, ground)->name, "REDUCER_DEV_3");
}

// A net without devices still gets a node and so a bucket. Taking out that last node drops the
// bucket as well, with no separate cleanup call.
TEST_F(rc_graph, removing_the_last_node_empties_the_map) {
    graph.add_net(net("lonely"));
    build();
    ASSERT_EQ(g.topology_map.size(), 1U);
    g.remove_current_node(node("lonely"));
    EXPECT_TRUE(g.topology_map.empty());
}

} // namespace
