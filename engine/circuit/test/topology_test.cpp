// The solver's topology checker on small flattened circuits built net by net: what each
// finding becomes under the options, the priority rule, the ground check, and what is removed.
#include "voltaic/solver/topology.h"

#include "granite/circuit/flattened/flattened.h"
#include "granite/circuit/flattened/topology/topo_cccs_load.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

using granite::circuit::id;
using granite::circuit::node;
using granite::circuit::topology::check_result;
using voltaic::solver::topo_result;
using voltaic::solver::topology;

namespace {

std::vector<std::string> const gChannels{"vlt/error", "vlt/warning", "vlt/message",
                                         "granite/topology/warn", "granite/topology/error"};

// Each test builds its circuit with net and two_pin and then runs the checker on it. Messages of
// the flattened circuit are captured next to the engine's, so tests that are about the engine's
// alone filter them with engine_lines.
class checker : public ::testing::Test {
protected:
    // May be called again with a known name: it then returns the same id, and the test below for
    // an existing node keeps a second one from being added. It makes a circuit node only; a net
    // without devices has to be put into the graph separately.
    id net(std::string const& name) {
        id const n = fc.get_names().get_map(id::evNet).add_name(name);
        if (!fc.get_nodes().has_node(n))
            fc.get_nodes().add_node(n);
        return n;
    }
    // A two-pin device of the graph only (no circuit device behind it).
    id two_pin(std::string const& name, std::string const& a, std::string const& b) {
        id const d = fc.get_names().get_map(id::evDevice).add_name(name);
        auto& g = fc.get_topology_graph();
        // The device must be in the graph before its two connections are made. It has no circuit
        // device, hence the null pointer.
        g.add_device(d, nullptr);
        g.add_connection(d, "p", net(a), true);
        g.add_connection(d, "n", net(b), true);
        return d;
    }
    // The messages on the engine's channels only.
    static std::vector<std::string> engine_lines(voltaic_test::message_capture const& cap) {
        std::vector<std::string> out;
        for (auto const& m : cap.seen)
            if (m.channel.rfind("vlt/", 0) == 0)
                out.push_back(m.str());
        return out;
    }

    voltaic_test::option_guard options;
    granite::circuit::flattened fc;
    // Stays empty in all these tests; it is there because check takes it.
    std::map<id, double> fixed_bias;
};

} // namespace

// Each net has two connections, so neither is dangling, but no path leads from them to ground.
TEST_F(checker, two_devices_cut_off_from_ground_make_two_isolated_nets) {
    two_pin("v1", "a", "b");
    two_pin("r1", "a", "b");
    topology t;
    voltaic_test::message_capture cap(gChannels);
    // The return value is 1 when errors are found; the same two nets reported as warnings give 0
    // in the next test.
    EXPECT_EQ(t.check(fc, fixed_bias), 1);
    // Ground has no connection; both nets print as errors (they outrank their DC-path findings).
    EXPECT_EQ(engine_lines(cap),
              (std::vector<std::string>{"vlt/warning TOPOLOGY-54", "vlt/error TOPOLOGY-52.2 a",
                                        "vlt/error TOPOLOGY-52.2 b"}));
    // Nets reported as errors stay in the circuit.
    EXPECT_EQ(t.num_removed_nets, 0u);
}

TEST_F(checker, isolated_nets_as_warnings_are_marked_and_kept) {
    // Has to be set before check runs, since it decides what becomes of the nets found.
    osprey::options::instance().set_option_as<std::string>("isolated_nets", "warning");
    two_pin("v1", "a", "b");
    two_pin("r1", "a", "b");
    // Without this device the warning about unconnected ground would appear, and the engine's
    // lines could not be empty below.
    two_pin("r0", "c", "0"); // ground is connected
    topology t;
    voltaic_test::message_capture cap(gChannels);
    EXPECT_EQ(t.check(fc, fixed_bias), 0);
    for (char const* name : {"a", "b"}) {
        auto const* n = fc.get_nodes().find_node(fc.get_names().lookup_id(id::evNet, name));
        ASSERT_NE(n, nullptr) << name;
        EXPECT_TRUE(n->is_type(node::evDangling)) << name;
        ASSERT_EQ(t.net_results.count(n->get_id()), 1u);
        // Under this option the record left for the net is the ground path finding, not an
        // isolated net one.
        EXPECT_EQ(t.net_results.at(n->get_id()).type, topo_result::ground_path);
    }
    // Node 0 is ground, which must not be marked along with the nets cut off from it.
    EXPECT_FALSE(fc.get_nodes().get_node_at(0)->is_type(node::evDangling));
    EXPECT_TRUE(engine_lines(cap).empty());
    EXPECT_EQ(t.num_removed_nets, 0u);
}

TEST_F(checker, floating_nets_are_removed_and_placeholders_silently) {
    two_pin("r0", "a", "0");
    net("loose");
    // The node made by net is not enough for a warning: the net must be in the graph, without
    // connections, to be reported as floating.
    fc.get_topology_graph().add_net(fc.get_names().lookup_id(id::evNet, "loose"));
    auto const* ph = fc.get_nodes().add_node(fc.get_names().get_map(id::evNet).add_name("x1#ph"),
                                             node::evPlaceholder);
    fc.get_topology_graph().add_net(ph->get_id());
    // Taken once all nodes exist, so that the difference after the check is exactly the number of
    // removed nodes.
    auto const before = fc.get_nodes().get_num_nodes();
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check(fc, fixed_bias);
    // Only the net that gets a warning is counted here. The removed nets include the placeholder
    // too, hence 1 against 2.
    EXPECT_EQ(t.num_floating_nodes, 1u);
    EXPECT_EQ(t.num_removed_nets, 2u);
    EXPECT_EQ(fc.get_nodes().get_num_nodes(), before - 2);
    std::size_t floating = 0;
    // Counts by message id over all channels: loose is to be reported once and the placeholder not
    // at all.
    for (auto const& m : cap.seen)
        floating += m.id == "TOPOLOGY-1" ? 1 : 0;
    EXPECT_EQ(floating, 1u);
}

TEST_F(checker, a_floating_placeholder_outranks_every_later_net_finding) {
    // The placeholder net is in the graph without connections: floating, and without a path
    // to ground. The silent floating finding (priority 10) keeps the isolated-net error off
    // it; only a later finding of priority 10 takes its place.
    two_pin("r0", "a", "0");
    auto const* ph = fc.get_nodes().add_node(fc.get_names().get_map(id::evNet).add_name("x1#ph"),
                                             node::evPlaceholder);
    // Copied out because the check removes the node that ph points to, while the id is still
    // needed afterwards.
    id const ph_id = ph->get_id();
    fc.get_topology_graph().add_net(ph_id);
    auto const before = fc.get_nodes().get_num_nodes();
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check(fc, fixed_bias);
    for (auto const& m : cap.seen)
        EXPECT_EQ(m.str().find("x1#ph"), std::string::npos) << m.str();
    // A silent floating finding is kept apart from net_results and is seen only through
    // get_silent_floating_nets.
    EXPECT_EQ(t.net_results.count(ph_id), 0u);
    EXPECT_EQ(t.get_silent_floating_nets(), std::vector<id>{ph_id});
    EXPECT_EQ(t.num_floating_nodes, 0u);
    EXPECT_EQ(t.num_removed_nets, 1u);
    EXPECT_EQ(fc.get_nodes().get_num_nodes(), before - 1);
    EXPECT_EQ(fc.get_nodes().find_node(ph_id), nullptr);

    check_result on_ph;
    on_ph.add_id(ph_id);
    // Results can still be added after a check, and the priority rule then applies to the silent
    // findings as well.
    t.add_result(on_ph, topo_result::isolated_net, topo_result::error,
                 topo_result::action_2); // 5: dropped
    EXPECT_EQ(t.net_results.count(ph_id), 0u);
    t.add_result(on_ph, topo_result::floating_net, topo_result::warning,
                 topo_result::action_0); // 10: replaces
    ASSERT_EQ(t.net_results.count(ph_id), 1u);
    EXPECT_EQ(t.net_results.at(ph_id).print_flag, topo_result::warning);
    // The id has moved: once a finding in net_results replaces the silent one, it is no longer
    // listed as silent.
    EXPECT_TRUE(t.get_silent_floating_nets().empty());
}

TEST_F(checker, placeholders_found_by_name_and_by_identity_are_removed_by_their_own_records) {
    // Placeholders in the graph without connections are found in name order, those outside
    // it in identity order: names made against their name order give an unsorted list, each
    // node found with its finding must still go, and no other node.
    two_pin("r0", "a", "0");
    auto& names = fc.get_names().get_map(id::evNet);
    std::vector<id> made;
    // This order is deliberately not the alphabetical one, so that name order and the order in
    // which the ids were made differ.
    for (char const* name : {"x9#ph", "x5#ph", "x1#ph", "x7#ph", "x3#ph"})
        made.push_back(names.add_name(name));
    for (std::size_t k = 0; k < made.size(); ++k) {
        fc.get_nodes().add_node(made[k], node::evPlaceholder);
        // Takes x9#ph, x1#ph and x3#ph; x5#ph and x7#ph remain nodes only. The first three are
        // found as x1, x3, x9 and the other two come after them, which is the unsorted list that
        // the removal has to cope with.
        if (k % 2 == 0)
            fc.get_topology_graph().add_net(made[k]); // in the graph: found by name
    }
    // Also a node without a graph net, but not a placeholder, so it must stay.
    net("kept");
    auto const before = fc.get_nodes().get_num_nodes();
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check(fc, fixed_bias);
    std::vector<id> sorted = made;
    // The silent nets are returned in the order of their ids, whatever the order they were found
    // in, so the expected list is sorted by id.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(t.get_silent_floating_nets(), sorted);
    EXPECT_EQ(t.num_floating_nodes, 0u);
    EXPECT_EQ(t.num_removed_nets, made.size());
    EXPECT_EQ(fc.get_nodes().get_num_nodes(), before - made.size());
    for (id const& ph : made)
        EXPECT_EQ(fc.get_nodes().find_node(ph), nullptr) << ph.get_name();
    for (char const* kept : {"a", "0", "kept"})
        EXPECT_NE(fc.get_nodes().find_node(fc.get_names().lookup_id(id::evNet, kept)), nullptr)
            << kept;
}

TEST_F(checker, many_floating_placeholders_are_removed_with_the_other_removals) {
    // Placeholders whose names were made in another order than their nodes, so that their
    // ids' order is not their indexes' order, beside a floating net removed with a warning.
    constexpr int csPlaceholders = 3000;
    two_pin("r0", "a", "0");
    auto& names = fc.get_names().get_map(id::evNet);
    std::vector<id> made(csPlaceholders);
    for (int i = 0; i < csPlaceholders; ++i) {
        // 7919 and 3000 have no common factor, so k takes each value from 0 to 2999 exactly once
        // and no element of made stays unset. The names are made in the order ph0, ph1919, ph838
        // and so on, while the nodes are added in the order of k.
        int const k = (i * 7919) % csPlaceholders;
        made[static_cast<std::size_t>(k)] = names.add_name("ph" + std::to_string(k));
    }
    for (int k = 0; k < csPlaceholders; ++k) {
        fc.get_nodes().add_node(made[static_cast<std::size_t>(k)], node::evPlaceholder);
        // Adds the floating net halfway through, at k = 1500, so that its node lies between
        // placeholders and both sorts of removal meet in one run of nodes.
        if (k == csPlaceholders / 2)
            fc.get_topology_graph().add_net(net("loose"));
    }
    auto const before = fc.get_nodes().get_num_nodes();
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check(fc, fixed_bias);
    EXPECT_EQ(t.num_floating_nodes, 1u);
    // The 3000 placeholders and loose, which alone counts as floating above.
    EXPECT_EQ(t.num_removed_nets, csPlaceholders + 1u);
    EXPECT_EQ(fc.get_nodes().get_num_nodes(), before - csPlaceholders - 1);
    // Checks each id and not just the total, as removing a wrong node in place of a placeholder
    // would give the same count.
    for (id const& ph : made)
        EXPECT_EQ(fc.get_nodes().find_node(ph), nullptr) << ph.get_name();
    for (char const* kept : {"a", "0"})
        EXPECT_NE(fc.get_nodes().find_node(fc.get_names().lookup_id(id::evNet, kept)), nullptr)
            << kept;
}

TEST_F(checker, the_ground_net_without_connections_or_without_a_graph_net_warns) {
    topology t;
    voltaic_test::message_capture cap;
    // Called directly, without the rest of the check. A missing ground connection is only a
    // warning, so the return value stays 0.
    EXPECT_EQ(t.check_ground_zero(fc), 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning TOPOLOGY-54"});
    fc.get_topology_graph().remove_net(fc.get_names().lookup_id(id::evNet, "0"), false);
    // Emptied between the steps so that each comparison sees the lines of one call.
    cap.seen.clear();
    EXPECT_EQ(t.check_ground_zero(fc), 0);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/warning TOPOLOGY-54"});
    // Connecting a device to "0" is enough to bring the removed ground net back into the graph.
    two_pin("r0", "a", "0");
    cap.seen.clear();
    EXPECT_EQ(t.check_ground_zero(fc), 0);
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(checker, a_finding_is_replaced_only_by_one_of_at_least_its_priority) {
    check_result on_a;
    on_a.add_id(net("a"));
    topology t;
    t.add_result(on_a, topo_result::floating_net, topo_result::warning,
                 topo_result::action_0);                                                      // 10
    // Priority 1 is below the 10 already recorded, so the call changes nothing, although this
    // finding is an error and the recorded one a warning.
    t.add_result(on_a, topo_result::dangling_net, topo_result::error, topo_result::action_2); // 1
    EXPECT_EQ(t.net_results.at(net("a")).type, topo_result::floating_net);
    check_result on_b;
    on_b.add_id(net("b"));
    t.add_result(on_b, topo_result::dc_path, topo_result::warning, topo_result::action_1); // 2
    // Equal priority is enough to replace, so of two findings of one type the later one stays.
    t.add_result(on_b, topo_result::dc_path, topo_result::error, topo_result::action_2); // 2, later
    EXPECT_EQ(t.net_results.at(net("b")).print_flag, topo_result::error);
    t.add_result(on_b, topo_result::isolated_net, topo_result::warning, topo_result::action_0); // 5
    EXPECT_EQ(t.net_results.at(net("b")).type, topo_result::isolated_net);
    EXPECT_EQ(t.net_results.at(net("b")).priority, 5u);
    // Device types go to the device map.
    t.add_result(on_b, topo_result::shorted_device, topo_result::warning, topo_result::action_0);
    // The id is that of a net, yet the record goes to the device map: the type of the finding
    // chooses the map, not the kind of the id.
    EXPECT_EQ(t.device_results.size(), 1u);
    // Ties the number of finding types to the priority table, so a change to the table's size
    // shows up here.
    EXPECT_EQ(topology::csPriorityMap.size(), 12u);
    // Results are filed under their first id, so one without ids cannot be stored and throws.
    EXPECT_THROW(t.add_result(check_result(), topo_result::dc_path, topo_result::warning,
                              topo_result::action_1),
                 std::out_of_range);
}

TEST_F(checker, a_forward_biased_junction_warns_by_its_device_kind) {
    using granite::circuit::topology::topo_forward_bias;
    auto& devices = fc.get_names().get_map(id::evDevice);
    struct row {
        char const* device;
        // The text that selects the message. The last two rows show that an unknown kind and an
        // empty one both fall back to message 16.
        char const* kind;
        char const* line;
    } const rows[] = {
        {"d1", "diode", "granite/topology/warn TOPOLOGY-5 d1|diode"},
        {"q1", "BJT", "granite/topology/warn TOPOLOGY-13 q1|BJT"},
        {"m1", "mosfet", "granite/topology/warn TOPOLOGY-14 m1|mosfet"},
        {"j1", "jfet", "granite/topology/warn TOPOLOGY-15 j1|jfet"},
        {"z1", "hbt_model", "granite/topology/warn TOPOLOGY-16 z1|hbt_model"},
        {"z2", "", "granite/topology/warn TOPOLOGY-16 z2|"},
    };
    granite::circuit::topology::check_results found;
    // Filled in the order of the findings, so the comparison checks the order of the warnings as
    // well as their text.
    std::vector<std::string> expected;
    for (auto const& r : rows) {
        found.add_result(granite::circuit::topology::check_results::forward_pnjunc,
                         topo_forward_bias(devices.add_name(r.device), r.kind));
        expected.emplace_back(r.line);
    }
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check_forward_pnjunc(found);
    EXPECT_EQ(cap.lines(), expected);
    // A warning only: nothing enters the device results that post-processing prints.
    EXPECT_TRUE(t.device_results.empty());
    // This result has no device id to name, and the check throws instead of skipping it.
    found.add_result(granite::circuit::topology::check_results::forward_pnjunc, check_result());
    EXPECT_THROW(t.check_forward_pnjunc(found), std::out_of_range);
}

TEST_F(checker, a_load_of_a_controlling_source_warns_with_both_names) {
    granite::circuit::topology::check_results found;
    id const& f1 = fc.get_names().get_map(id::evDevice).add_name("f1");
    id const& v1 = fc.get_names().get_map(id::evDevice).add_name("v1");
    found.add_result(granite::circuit::topology::check_results::cccs_load,
                     granite::circuit::topology::topo_cccs_load(f1, v1));
    // A result with a single id has no second name to offer, and the warning then names the first
    // one twice, as in f1|f1.
    check_result alone;
    alone.add_id(f1);
    found.add_result(granite::circuit::topology::check_results::cccs_load, alone);
    topology t;
    voltaic_test::message_capture cap(gChannels);
    t.check_cccs_load(found);
    EXPECT_EQ(cap.lines(), (std::vector<std::string>{"granite/topology/warn TOPOLOGY-9 f1|v1",
                                                     "granite/topology/warn TOPOLOGY-9 f1|f1"}));
    // With no id at all there is nothing to fall back on, so the check throws.
    found.add_result(granite::circuit::topology::check_results::cccs_load, check_result());
    EXPECT_THROW(t.check_cccs_load(found), std::out_of_range);
}
