#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/nodes.h"
#include "granite/circuit/flattened/topology/check.h"
#include "granite/circuit/flattened/topology/check_result.h"

#include "topology_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::test::role_device;
using granite::circuit::test::topology_messages;
namespace topology = granite::circuit::topology;
using results_type = topology::check_results;
using role = role_device::et_role;

class topology_check : public ::testing::Test {
protected:
    id net(std::string const& name) { return names.get_map(id::evNet).add_name(name); }
    id dev(std::string const& name) { return names.get_map(id::evDevice).add_name(name); }

    // A device on nets given in pin order (pins "a", "b", "c", ...).
    void place(std::string const& name, std::string const& type, role what,
               std::vector<std::string> const& nets, std::vector<std::string> referred = {}) {
        role_device& d = devices.emplace_back(type, what, std::move(referred));
        d.set_id(dev(name));
        graph.add_device(d.get_id(), &d);
        char pin = 'a';
        for (std::string const& n : nets) {
            graph.add_connection(d.get_id(), std::string(1, pin++), net(n), true);
        }
    }
    void resistor(std::string const& name, std::string const& a, std::string const& b) {
        place(name, "resistor", role_device::evConducts, {a, b});
    }

    results_type const& run() {
        graph.add_net(net("0")); // the circuit always has its ground net
        return checker.check_topology(graph, node_list);
    }

    // The ids of each result of a type, as names.
    std::vector<std::vector<std::string>> found(results_type::et_type type) const {
        std::vector<std::vector<std::string>> out;
        for (topology::check_result const& r : checker.results.get(type)) {
            std::vector<std::string> ids;
            for (id const& i : r.get_ids()) {
                ids.emplace_back(i.get_name());
            }
            out.push_back(ids);
        }
        return out;
    }
    // The single-id results of a type as a set of names.
    std::set<std::string> found_set(results_type::et_type type) const {
        std::set<std::string> out;
        for (auto const& ids : found(type)) {
            out.insert(ids.at(0));
        }
        return out;
    }

    granite::circuit::names names;
    granite::circuit::nodes node_list;
    topology::graph graph;
    topology::check checker;
    std::deque<role_device> devices;
    topology_messages messages;
};

using names_list = std::vector<std::vector<std::string>>;

TEST_F(topology_check, dangling_chain_walks_series_devices_to_ground) {
    place("c1", "capacitor", role_device::evPassive, {"b", "a"});
    resistor("r1", "a", "0");
    run();
    EXPECT_EQ(found(results_type::dangling_net), names_list{{"b"}});
    ASSERT_EQ(found(results_type::dangling_chain), (names_list{{"c1", "r1"}}));
    EXPECT_TRUE(found(results_type::dangling_branch).empty());
    // The finding printed the way the engine prints stored ones.
    topology::topo_dangling_chain(checker.results.get(results_type::dangling_chain)[0])
        .print_warning();
    EXPECT_EQ(messages.seen, std::vector<std::string>{"warn TOPOLOGY-18 c1 r1 "});
    // b has no DC path (through a capacitor only) but is connected to ground.
    EXPECT_EQ(found_set(results_type::dc_path), std::set<std::string>{"b"});
    EXPECT_TRUE(found(results_type::ground_path).empty());
}

TEST_F(topology_check, referred_inductor_ends_the_chain_as_a_dangling_branch) {
    place("l1", "inductor", role_device::evInductor, {"b", "a"});
    resistor("r1", "a", "0");
    place("k1", "mutual_inductor", role_device::evReferrer, {}, {"l1"});
    run();
    EXPECT_EQ(found(results_type::dangling_net), names_list{{"b"}});
    EXPECT_TRUE(found(results_type::dangling_chain).empty());
    ASSERT_EQ(found(results_type::dangling_branch), names_list{{"l1"}});
    EXPECT_EQ(checker.results.get(results_type::dangling_branch)[0].get_text(), "k1 ");
    EXPECT_EQ(checker.get_refer_devices("l1"), "k1 ");
    EXPECT_EQ(checker.get_refer_devices("r1"), "");
    topology::topo_dangling_branch(checker.results.get(results_type::dangling_branch)[0])
        .print_error();
    EXPECT_EQ(messages.seen, std::vector<std::string>{"error TOPOLOGY-20 l1|k1 "});
}

TEST_F(topology_check, chain_stops_at_a_device_type_it_cannot_pass) {
    // A transistor-like device: the walk reports what it has so far.
    resistor("r1", "b", "a");
    place("q1", "bjt", role_device::evConducts, {"a", "0"});
    run();
    EXPECT_EQ(found(results_type::dangling_chain), (names_list{{"r1"}}));
}

TEST_F(topology_check, loops_of_voltage_defined_branches) {
    struct row {
        char const* why;
        std::vector<std::vector<std::string>> sources; // name, net, net
        names_list loops;
    };
    std::vector<row> const rows{
        {"parallel sources: one loop, names in name order",
         {{"v2", "a", "0"}, {"v1", "a", "0"}},
         {{"v1", "v2"}}},
        {"two separate loops, one away from ground",
         {{"v1", "a", "b"}, {"v2", "a", "b"}, {"v3", "c", "d"}, {"v4", "c", "d"}},
         {{"v1", "v2"}, {"v3", "v4"}}},
        {"a chain without a loop", {{"v1", "a", "0"}, {"v2", "b", "a"}}, {}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        topology::check fresh;
        topology::graph g;
        std::deque<role_device> sources;
        for (auto const& s : r.sources) {
            role_device& d = sources.emplace_back("vsource", role_device::evConstant);
            d.set_id(dev(s[0]));
            g.add_device(d.get_id(), &d);
            g.add_connection(d.get_id(), "a", net(s[1]), true);
            g.add_connection(d.get_id(), "b", net(s[2]), true);
        }
        fresh.check_topology(g, node_list);
        names_list loops;
        for (topology::check_result const& result : fresh.results.get(results_type::short_loop)) {
            std::vector<std::string> ids;
            for (id const& i : result.get_ids()) {
                ids.emplace_back(i.get_name());
            }
            loops.push_back(ids);
        }
        std::set<std::vector<std::string>> const as_set(loops.begin(), loops.end());
        EXPECT_EQ(as_set, std::set<std::vector<std::string>>(r.loops.begin(), r.loops.end()));
        EXPECT_EQ(loops.size(), r.loops.size());
    }
}

TEST_F(topology_check, net_findings) {
    resistor("r1", "O", "0");
    resistor("r2", "o", "0");
    resistor("r3", "a", "a");                            // both pins on one net
    place("x1", "probe", role_device::evPassive, {"b"}); // one pin: never shorted
    place("c1", "capacitor", role_device::evPassive, {"c", "0"});
    graph.add_net(net("lonely"));
    run();
    EXPECT_EQ(found(results_type::onamed_net).size(), 1U);
    EXPECT_EQ(found(results_type::shorted_device), (names_list{{"r3", "a"}}));
    EXPECT_EQ(found_set(results_type::floating_net), std::set<std::string>{"lonely"});
    // a and b hang apart from ground; lonely too. c reaches it through the capacitor only.
    EXPECT_EQ(found_set(results_type::ground_path), (std::set<std::string>{"a", "b", "lonely"}));
    EXPECT_EQ(found_set(results_type::dc_path), std::set<std::string>{"c"});
    EXPECT_EQ(checker.no_ground_path, (std::set<id>{net("a"), net("b"), net("lonely")}));
}

TEST_F(topology_check, sources_mark_constant_and_driven_nets) {
    place("v1", "vsource", role_device::evConstant, {"a", "0"});
    place("v2", "vsource", role_device::evSource, {"b", "a"});
    resistor("r1", "b", "c");
    run();
    EXPECT_EQ(found_set(results_type::dc_const), (std::set<std::string>{"0", "a"}));
    EXPECT_EQ(found_set(results_type::vsrc_output), (std::set<std::string>{"a", "b"}));
    EXPECT_TRUE(found(results_type::dc_path).empty());
    EXPECT_TRUE(found(results_type::ground_path).empty());
}

TEST_F(topology_check, links_entered_one_way_are_followed_from_ground_only) {
    // A hook may enter a link in one direction only: x, reached from ground but without
    // links of its own, counts as reached in every flood; y links to ground, but nothing
    // leads from ground to y.
    for (auto* links : {&checker.net_links, &checker.dc_links, &checker.const_source_links,
                        &checker.source_links}) {
        (*links)[net("0")].insert(net("x"));
        (*links)[net("y")].insert(net("0"));
    }
    graph.add_net(net("x"));
    graph.add_net(net("y"));
    run();
    EXPECT_EQ(found_set(results_type::ground_path), std::set<std::string>{"y"});
    EXPECT_TRUE(found(results_type::dc_path).empty()); // x is reached, y has no ground path
    // Reached nets come in identity order, ground among them.
    std::vector<id> constant{net("0"), net("x")};
    std::sort(constant.begin(), constant.end());
    EXPECT_EQ(found(results_type::dc_const), (names_list{{std::string(constant[0].get_name())},
                                                         {std::string(constant[1].get_name())}}));
    EXPECT_EQ(found_set(results_type::vsrc_output), std::set<std::string>{"x"});
}

TEST_F(topology_check, many_findings_come_in_identity_order) {
    // Enough nets that the listings are sorted in bulk: isolated pairs of nets (a ground-path
    // finding each), nets held to ground by a capacitor only (a dc-path finding each) and
    // unused placeholder nodes (a floating-net finding each), their names made in an order
    // that is neither name nor identity order. The ground net's name comes after the others.
    constexpr int csPairs = 4000;
    for (int i = 0; i < csPairs; ++i) {
        int const k = (i * 7919) % csPairs;
        resistor("r" + std::to_string(k), "a" + std::to_string(k), "b" + std::to_string(k));
        node_list.add_node(net("ph" + std::to_string((k * 31) % csPairs)),
                           granite::circuit::node::evPlaceholder);
        std::string const held = "h" + std::to_string((k * 17) % csPairs);
        place("c" + std::to_string(k), "capacitor", role_device::evPassive, {held, "0"});
    }
    resistor("rg", "g", "0"); // ground is not floating
    run();
    std::size_t const expected[] = {2U * csPairs, csPairs, csPairs};
    std::size_t row = 0;
    for (auto const type :
         {results_type::ground_path, results_type::dc_path, results_type::floating_net}) {
        std::vector<id> ids;
        for (topology::check_result const& r : checker.results.get(type)) {
            ids.push_back(r.get_ids().at(0));
        }
        EXPECT_EQ(ids.size(), expected[row++]) << type;
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << type;
        EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << type;
    }
}

// Ground joined to more nets than its link set searches on insert, each net twice and
// partly out of order: the floods from ground reach every arm through the repeats, and only
// the nets joined through capacitors alone lack a DC path.
TEST_F(topology_check, floods_from_a_star_at_ground_reach_every_arm) {
    constexpr int csArms = 60;
    std::set<std::string> capacitive;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < csArms; ++i) {
            int const k = (i * 37 + round) % csArms;
            std::string const arm = "arm" + std::to_string(k);
            std::string const device = std::to_string(round) + "_" + std::to_string(k);
            if (k % 3 == 0) {
                resistor("r" + device, arm, "0");
            } else {
                place("c" + device, "capacitor", role_device::evPassive, {arm, "0"});
                capacitive.insert(arm);
            }
        }
    }
    resistor("rx", "island_a", "island_b");
    run();
    EXPECT_EQ(found_set(results_type::ground_path),
              (std::set<std::string>{"island_a", "island_b"}));
    EXPECT_EQ(found_set(results_type::dc_path), capacitive);
    EXPECT_EQ(checker.net_links.at(net("0")).size(), static_cast<std::size_t>(csArms));
}

// Links of random nets, some entered one way only, some to nets without links of their own,
// some sets long enough to spill, a part of the nets in islands: each map's flood from ground
// reaches exactly what a plain breadth-first walk over the same links reaches.
TEST_F(topology_check, floods_reach_what_a_plain_walk_reaches) {
    constexpr int csNets = 3000;
    std::vector<id> nets{net("0")};
    for (int i = 1; i < csNets; ++i) {
        nets.push_back(net("n" + std::to_string((i * 7919) % csNets)));
    }
    std::array<topology::check::link_map*, 4> maps{
        &checker.net_links, &checker.dc_links, &checker.const_source_links, &checker.source_links};
    std::array<std::map<id, std::vector<id>>, 4> plain;
    std::uint32_t state = 12345;
    auto const next = [&](std::uint32_t bound) {
        state = state * 1103515245U + 12345U;
        return (state >> 8U) % bound;
    };
    for (std::size_t m = 0; m < maps.size(); ++m) {
        // The first tenth of the nets (ground aside) only links among itself: an island.
        int const links = m < 2 ? 4 * csNets : 2 * csNets;
        for (int k = 0; k < links; ++k) {
            std::uint32_t const a = next(csNets);
            std::uint32_t b = next(csNets);
            if (k % 97 == 0) {
                b = next(csNets / 100); // near ground: a long set there
            }
            bool const island_a = a > 0 && a < csNets / 10;
            bool const island_b = b > 0 && b < csNets / 10;
            if (a == b || island_a != island_b) {
                continue;
            }
            (*maps[m])[nets[a]].insert(nets[b]);
            plain[m][nets[a]].push_back(nets[b]);
            if (k % 5 != 0) {
                (*maps[m])[nets[b]].insert(nets[a]);
                plain[m][nets[b]].push_back(nets[a]);
            }
        }
    }
    for (id const& n : nets) {
        graph.add_net(n);
    }
    run();
    std::array<std::set<id>, 4> reached;
    for (std::size_t m = 0; m < maps.size(); ++m) {
        std::vector<id> todo{nets[0]};
        reached[m].insert(nets[0]);
        while (!todo.empty()) {
            id const at = todo.back();
            todo.pop_back();
            for (id const& other : plain[m][at]) {
                if (reached[m].insert(other).second) {
                    todo.push_back(other);
                }
            }
        }
        ASSERT_GT(reached[m].size(), 10U) << m;
        ASSERT_LT(reached[m].size(), nets.size() - 10) << m;
    }
    std::set<std::string> no_ground;
    std::set<std::string> no_dc;
    for (id const& n : nets) {
        if (reached[0].count(n) == 0) {
            no_ground.emplace(n.get_name());
        } else if (reached[1].count(n) == 0) {
            no_dc.emplace(n.get_name());
        }
    }
    EXPECT_EQ(found_set(results_type::ground_path), no_ground);
    EXPECT_EQ(found_set(results_type::dc_path), no_dc);
    auto const names_of = [](std::set<id> const& ids, bool with_ground) {
        names_list out;
        for (id const& i : ids) { // identity order
            if (with_ground || i.get_name() != "0") {
                out.push_back({std::string(i.get_name())});
            }
        }
        return out;
    };
    EXPECT_EQ(found(results_type::dc_const), names_of(reached[2], true));
    EXPECT_EQ(found(results_type::vsrc_output), names_of(reached[3], false));
}

TEST_F(topology_check, without_ground_every_net_lacks_a_ground_path) {
    place("v1", "vsource", role_device::evConstant, {"a", "b"});
    resistor("r1", "b", "c");
    checker.check_topology(graph, node_list); // no net "0" at all
    EXPECT_EQ(found_set(results_type::ground_path), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(found(results_type::dc_const).empty());
    EXPECT_TRUE(found(results_type::vsrc_output).empty());
    EXPECT_TRUE(found(results_type::dc_path).empty()); // all in no_ground_path
}

TEST_F(topology_check, ground_without_connections) {
    resistor("r1", "a", "b");
    run();
    EXPECT_EQ(found_set(results_type::ground_path), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(found_set(results_type::dc_const), std::set<std::string>{"0"});
    EXPECT_EQ(found_set(results_type::floating_net), std::set<std::string>{"0"});
}

TEST_F(topology_check, special_nets) {
    // A supply net of an HDL module is dangling for a reason: no chain walk.
    resistor("r1", "vdd_ams", "a");
    graph.set_not_dangling(net("vdd_ams"));
    resistor("r2", "a", "0");
    // A control input hanging from one device: no finding.
    place("e1", "vcvs", role_device::evControl, {"ctl", "0"});
    // A digital net with a gate and a resistor on it.
    place("u1", "inverter", role_device::evDigital, {"d1", "d2"});
    resistor("r3", "d1", "0");
    resistor("r4", "d2", "0");
    place("u2", "inverter", role_device::evDigital, {"d2", "d3"});
    // A placeholder node no pin uses, and one a pin uses.
    node_list.add_node(net("0"));
    node_list.add_node(net("x1.__node_holder__0"), granite::circuit::node::evPlaceholder);
    node_list.add_node(net("a"), granite::circuit::node::evPlaceholder);
    run();

    ASSERT_EQ(found(results_type::dangling_net), names_list{{"vdd_ams"}});
    EXPECT_EQ(checker.results.get(results_type::dangling_net)[0].get_text(), "ams_power");
    EXPECT_TRUE(found(results_type::dangling_chain).empty());
    names_list const digital = found(results_type::digital_net); // in identity order
    EXPECT_EQ(std::set<std::vector<std::string>>(digital.begin(), digital.end()),
              (std::set<std::vector<std::string>>{{"d1", "r3"}, {"d2", "r4"}}));
    EXPECT_EQ(digital.size(), 2U);
    EXPECT_EQ(found_set(results_type::floating_net), std::set<std::string>{"x1.__node_holder__0"});
}

// Digital nets that only inputs read: alone, or behind a chain of gates; a net an analog
// device reaches is the analog finding only, and driven nets give nothing.
TEST_F(topology_check, a_digital_net_no_output_drives_is_found) {
    place("u1", "inverter", role_device::evDigital, {"i1", "o1"});
    place("u2", "inverter", role_device::evDigital, {"o1", "o2"});
    place("u3", "inverter", role_device::evDigital, {"i3", "o3"});
    place("u4", "inverter", role_device::evDigital, {"i4", "o4"});
    resistor("r1", "i4", "0");
    run();
    auto const& list = checker.results.get(results_type::digital_net);
    std::set<std::vector<std::string>> undriven;
    std::set<std::vector<std::string>> analog;
    for (auto const& f : list) {
        std::vector<std::string> listed;
        for (id const& i : f.get_ids()) {
            listed.emplace_back(i.get_name());
        }
        (f.get_text() == topology::topo_digital_net::csUndriven ? undriven : analog).insert(listed);
    }
    EXPECT_EQ(undriven, (std::set<std::vector<std::string>>{{"i1", "u1"}, {"i3", "u3"}}));
    EXPECT_EQ(analog, (std::set<std::vector<std::string>>{{"i4", "r1"}}));
    EXPECT_EQ(list.size(), 3U);
}

TEST_F(topology_check, long_chain_keeps_the_stack_flat) {
    // 200 000 nets in one chain from ground: the path floods must not recurse per net.
    constexpr int csLength = 200000;
    std::string previous = "0";
    for (int i = 1; i <= csLength; ++i) {
        std::string const next = "n" + std::to_string(i);
        resistor("r" + std::to_string(i), previous, next);
        previous = next;
    }
    run();
    EXPECT_TRUE(found(results_type::ground_path).empty());
    EXPECT_TRUE(found(results_type::dc_path).empty());
    // The far end dangles and its chain runs back to ground.
    EXPECT_EQ(found(results_type::dangling_net), names_list{{previous}});
    ASSERT_EQ(found(results_type::dangling_chain).size(), 1U);
    EXPECT_EQ(found(results_type::dangling_chain)[0].size(), static_cast<std::size_t>(csLength));
}

TEST_F(topology_check, unknown_ids_throw) {
    checker.digital_nets.insert(net("nowhere"));
    EXPECT_THROW(checker.check_digital_nodes(graph), granite::circuit::invalid_net);
    EXPECT_THROW(checker.add_device_connections(graph, dev("nobody")),
                 granite::circuit::invalid_device);
}

// Of two edges under one pin name the later one stands for the pin: a device whose repeated
// pin ends on the net of its other pin is shorted, one whose repeated pin ends elsewhere is not.
TEST_F(topology_check, a_repeated_pin_name_counts_its_later_edge) {
    struct row {
        char const* device;
        char const* first;  // the first edge of pin "a"
        char const* second; // its later edge
        bool shorted;
    };
    for (row const& r : {row{"s1", "x1", "y1", true}, row{"s2", "y2", "x2", false}}) {
        role_device& d =
            devices.emplace_back("resistor", role_device::evPassive, std::vector<std::string>{});
        d.set_id(dev(r.device));
        graph.add_device(d.get_id(), &d);
        std::string const y = std::string("y") + (r.device + 1);
        graph.add_connection(d.get_id(), "a", net(r.first), true);
        graph.add_connection(d.get_id(), "b", net(y), true);
        graph.add_connection(d.get_id(), "a", net(r.second), true);
    }
    run();
    EXPECT_EQ(found(results_type::shorted_device), (names_list{{"s1", "y1"}}));
}

TEST_F(topology_check, device_connections_join_every_pair_once) {
    place("m1", "mos", role_device::evPassive, {"d", "g", "s", "d"});
    checker.add_device_connections(graph, dev("m1"));
    using links = topology::check::link_set;
    EXPECT_EQ(checker.net_links.at(net("d")), (links{net("g"), net("s")}));
    EXPECT_EQ(checker.net_links.at(net("g")), (links{net("d"), net("s")}));
    EXPECT_EQ(checker.net_links.size(), 3U);
}

// A supply net joined to more nets than a set searches on insert: every net once, whatever the
// repeats and their order, and the flood from it reaches them all.
TEST_F(topology_check, a_supply_net_links_each_net_once) {
    topology::check::link_map links;
    std::vector<id> joined;
    for (int k = 0; k < 40; ++k) {
        joined.push_back(net("n" + std::to_string(k)));
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t k = 0; k < joined.size(); ++k) {
            id const& other = joined[(k * 7 + static_cast<std::size_t>(round)) % joined.size()];
            links[net("vdd")].insert(other);
            links[other].insert(net("vdd"));
        }
    }
    topology::check::link_set const& supply = links.at(net("vdd"));
    // A walk over the ids held, before the repeats are dropped, meets every net and only them.
    std::set<id> held;
    supply.for_each_held([&held](id const& other) { held.insert(other); });
    EXPECT_EQ(held, std::set<id>(joined.begin(), joined.end()));
    EXPECT_EQ(supply.size(), joined.size());
    EXPECT_EQ(supply.count(joined.front()), 1U);
    EXPECT_EQ(supply.count(net("vdd")), 0U);
    topology::check::link_set reversed;
    for (auto other = joined.rbegin(); other != joined.rend(); ++other) {
        reversed.insert(*other);
    }
    EXPECT_EQ(supply, reversed);
    EXPECT_EQ(links.at(joined.back()), (topology::check::link_set{net("vdd")}));
    topology::check::mark_map marks{{net("vdd"), 1}};
    topology::check::set_dcpath_flag(net("vdd"), marks, links);
    for (id const& other : joined) {
        EXPECT_EQ(marks.at(other), 1U) << other.get_name();
    }
}

// The link map through several index growths: every net is found with its own links, in
// the order the nets came; an unknown net is not found and at() throws.
TEST_F(topology_check, the_link_map_finds_every_net_after_growing) {
    topology::check::link_map links;
    std::vector<id> nets;
    for (int k = 0; k < 1000; ++k) {
        nets.push_back(net("m" + std::to_string(k)));
    }
    for (std::size_t k = 1; k < nets.size(); ++k) {
        links[nets[k - 1]].insert(nets[k]);
        links[nets[k]].insert(nets[k - 1]);
    }
    ASSERT_EQ(links.size(), nets.size());
    std::size_t k = 0;
    for (auto const& [key, linked] : links) {
        EXPECT_EQ(key, nets[k]);
        EXPECT_EQ(linked.size(), k == 0 || k + 1 == nets.size() ? 1U : 2U);
        ++k;
    }
    EXPECT_EQ(links.at(nets[500]), (topology::check::link_set{nets[499], nets[501]}));
    EXPECT_EQ(links.count(net("elsewhere")), 0U);
    EXPECT_TRUE(links.find(net("elsewhere")) == links.end());
    EXPECT_THROW(static_cast<void>(links.at(net("elsewhere"))), std::out_of_range);
}

TEST_F(topology_check, the_link_map_gives_each_net_its_own_set_in_any_order_of_entry) {
    // Nets entered again right after themselves, after one other net, after several, and
    // while the index grows: each step's mark must go to the set of the net it names.
    struct row {
        std::string order; // one net per letter
        char const* why;
    };
    std::string scattered;
    for (int k = 0; k < 600; ++k) {
        scattered += static_cast<char>('A' + (k * 7 + k / 13) % 50);
    }
    row const rows[] = {
        {"aaaa", "one net again and again"},
        {"abab", "two nets in turn"},
        {"abba", "two nets, the later one again first"},
        {"abcabc", "three nets in turn"},
        {"abacad", "one net between every other"},
        {"aabbccaabb", "each net twice"},
        {scattered, "fifty nets while the index grows"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        topology::check::link_map links;
        std::map<std::string, std::set<std::string>> expected;
        for (std::size_t step = 0; step < r.order.size(); ++step) {
            std::string const key(1, r.order[step]);
            std::string const mark = "mark" + std::to_string(step);
            links[net(key)].insert(net(mark));
            expected[key].insert(mark);
        }
        ASSERT_EQ(links.size(), expected.size());
        for (auto const& [key, marks] : expected) {
            std::set<std::string> held;
            for (id const& other : links.at(net(key))) {
                held.emplace(other.get_name());
            }
            EXPECT_EQ(held, marks) << key;
        }
    }
}

TEST_F(topology_check, dcpath_flag_marks_what_it_reaches) {
    topology::check::link_map links;
    auto join = [&](char const* a, char const* b) {
        links[net(a)].insert(net(b));
        links[net(b)].insert(net(a));
    };
    join("s", "x");
    join("x", "y");
    join("y", "z");
    join("p", "q");
    topology::check::mark_map marks{{net("s"), 5}, {net("y"), 1}};
    topology::check::set_dcpath_flag(net("s"), marks, links);
    EXPECT_EQ(marks.at(net("s")), 5U); // the start keeps its mark
    EXPECT_EQ(marks.at(net("x")), 1U);
    EXPECT_EQ(marks.count(net("z")), 0U); // y was marked already: not passed through
    EXPECT_EQ(marks.count(net("p")), 0U);
}

} // namespace

namespace {

// The per-device steps of the whole check against the same steps taken one device at a time
// (check_device): the shorts found and the nets joined must be the same, whatever the pin
// names, their order, repeats and the number of pins.
TEST(topology_check_devices, every_device_is_joined_and_shorted_as_one_at_a_time) {
    using pins = std::vector<std::pair<std::string, std::string>>; // (pin, net)
    struct case_ {
        char const* what;
        std::vector<pins> devices;
    };
    std::vector<case_> const cases = {
        {"two pins in name order", {{{"n", "a"}, {"p", "b"}}, {{"n", "b"}, {"p", "0"}}}},
        {"two pins against name order", {{{"p", "a"}, {"n", "b"}}, {{"p", "0"}, {"n", "b"}}}},
        {"both pins on one net", {{{"p", "a"}, {"n", "a"}}, {{"p", "a"}, {"n", "0"}}}},
        {"one pin name twice", {{{"d", "a"}, {"d", "b"}}, {{"d", "b"}, {"d", "b"}}}},
        {"names of two lengths", {{{"nn", "a"}, {"n", "b"}}, {{"n", "0"}, {"nn", "b"}}}},
        {"three pins",
         {{{"d", "a"}, {"g", "b"}, {"s", "a"}}, {{"c", "0"}, {"b", "0"}, {"a", "0"}}}},
        {"one pin", {{{"p", "a"}}, {{"p", "0"}, {"n", "a"}}}},
    };
    for (case_ const& c : cases) {
        SCOPED_TRACE(c.what);
        granite::circuit::names names;
        granite::circuit::nodes node_list;
        topology::graph g;
        std::vector<id> ids;
        for (std::size_t k = 0; k < c.devices.size(); ++k) {
            id const d = names.get_map(id::evDevice).add_name("x" + std::to_string(k));
            ids.push_back(d);
            g.add_device(d, nullptr);
            for (auto const& [pin, net] : c.devices[k]) {
                g.add_connection(d, pin, names.get_map(id::evNet).add_name(net), true);
            }
        }
        g.add_net(names.get_map(id::evNet).add_name("0"));
        topology::check whole;
        whole.check_topology(g, node_list);
        topology::check one_by_one;
        for (id const& d : g.device_ids_by_name()) {
            one_by_one.check_device(g, nullptr, d);
        }
        auto const shorts = [](topology::check const& from) {
            std::vector<std::vector<id>> out;
            for (topology::check_result const& r : from.results.get(results_type::shorted_device)) {
                out.emplace_back(r.get_ids().begin(), r.get_ids().end());
            }
            return out;
        };
        EXPECT_EQ(shorts(whole), shorts(one_by_one));
        EXPECT_EQ(whole.net_links.size(), one_by_one.net_links.size());
        for (auto const& [net, linked] : one_by_one.net_links) {
            ASSERT_EQ(whole.net_links.count(net), 1U) << net.get_name();
            EXPECT_EQ(whole.net_links.at(net), linked) << net.get_name();
        }
    }
}

} // namespace

namespace {

// The unused placeholder nodes are reported in identity order (name address, then kind),
// whatever the order in which their names were made: names from two maps, laid out in
// alternating blocks, give lists that are sorted already, that hold a few ascending runs, and
// that hold many.
TEST(topology_check_placeholders, floating_findings_come_in_identity_order_from_any_layout) {
    struct case_ {
        char const* what;
        std::size_t blocks;
        std::size_t block_size;
    };
    std::vector<case_> const cases = {{"one map", 1, 300},
                                      {"a few blocks", 8, 40},
                                      {"many blocks", 400, 1},
                                      {"blocks of chunk size", 6, 64}};
    for (case_ const& c : cases) {
        SCOPED_TRACE(c.what);
        granite::circuit::names_impl::map first(id::evNet);
        granite::circuit::names_impl::map second(id::evNet);
        granite::circuit::names ground_names;
        granite::circuit::nodes node_list;
        topology::graph g;
        id const ground = ground_names.get_map(id::evNet).add_name("0");
        node_list.add_node(ground);
        // A device on ground, which would float otherwise.
        id const device = ground_names.get_map(id::evDevice).add_name("d1");
        g.add_device(device, nullptr);
        g.add_connection(device, "a", ground, true);
        std::vector<id> placeholders;
        for (std::size_t b = 0; b < c.blocks; ++b) {
            auto& from = b % 2 == 0 ? first : second;
            for (std::size_t k = 0; k < c.block_size; ++k) {
                id const holder = from.add_name("x" + std::to_string(b) + "_" + std::to_string(k) +
                                                "__node_holder__3");
                node_list.add_node(holder, granite::circuit::node::evPlaceholder);
                placeholders.push_back(holder);
            }
        }
        topology::check checker;
        auto const& found = checker.check_topology(g, node_list);
        std::vector<id> reported;
        for (topology::check_result const& r : found.get(results_type::floating_net)) {
            ASSERT_EQ(r.get_ids().size(), 1U);
            reported.push_back(r.get_ids()[0]);
        }
        std::sort(placeholders.begin(), placeholders.end());
        EXPECT_EQ(reported, placeholders);
    }
}

} // namespace

namespace {

// A device whose hook enters the links it is given, by net name ("" is the empty id): its
// own nets, nets of other devices, nets no device has.
class linking_device : public granite::circuit::device {
public:
    struct link {
        topology::check::link_map topology::check::*map;
        std::string from;
        std::string to;
    };
    linking_device(granite::circuit::names& names, std::vector<link> links)
        : names_(names), links_(std::move(links)) {
        set_type_name("linker");
    }
    void init(granite::circuit::expansion::device const& /*expanded*/, granite::status& /*status*/,
              granite::circuit::flattened& /*circuit*/) override {}
    void check_topology(topology::graph const& /*graph*/, topology::check& check) override {
        for (link const& l : links_) {
            (check.*l.map)[named(l.from)].insert(named(l.to));
        }
    }

private:
    id named(std::string const& name) const {
        return name.empty() ? id() : names_.get_map(id::evNet).add_name(name);
    }
    granite::circuit::names& names_;
    std::vector<link> links_;
};

// The link maps the whole check fills, which find a device's nets by their graph places,
// against the same hooks run one device at a time (check_device), which find every net by its
// id: the same nets with the same links in every map, whatever else the graph held before,
// which nets a hook names and how many pins its device has.
TEST(topology_check_places, the_links_found_by_place_are_those_found_by_id) {
    using map_member = topology::check::link_map topology::check::*;
    map_member const dc = &topology::check::dc_links;
    map_member const src = &topology::check::source_links;
    map_member const cst = &topology::check::const_source_links;
    map_member const all = &topology::check::net_links;
    struct placed {
        std::string name;
        std::vector<std::string> nets; // pins "a", "b", ... in this order
        std::vector<linking_device::link> links;
    };
    struct case_ {
        char const* what;
        std::vector<placed> devices;
        std::vector<std::string> removed; // devices removed with their orphans before the check
    };
    std::vector<std::string> wide;
    for (int k = 0; k < 12; ++k) {
        wide.push_back("w" + std::to_string(k));
    }
    std::vector<case_> const cases = {
        {"own nets both ways",
         {{"r1", {"a", "b"}, {{dc, "a", "b"}, {dc, "b", "a"}}},
          {"v1", {"b", "0"}, {{src, "b", "0"}, {src, "0", "b"}, {cst, "0", "b"}}}},
         {}},
        {"places left by removed devices and nets",
         {{"gone1", {"g1", "g2"}, {}},
          {"r1", {"a", "g2"}, {{dc, "a", "g2"}, {dc, "g2", "a"}}},
          {"gone2", {"g3", "g4"}, {}},
          {"r2", {"g2", "0"}, {{dc, "g2", "0"}, {dc, "0", "g2"}}}},
         {"gone1", "gone2"}},
        {"the empty id and nets no device has",
         {{"x1", {"a", "b"}, {{dc, "", "a"}, {dc, "a", ""}, {dc, "made", "a"}, {dc, "a", "made"}}},
          {"x2", {"made", "0"}, {{dc, "made", "0"}, {src, "", ""}}}},
         {}},
        {"a net entered by id first, by place later",
         {{"x1", {"a", "0"}, {{dc, "far", "a"}, {all, "far", "0"}}},
          {"x2", {"far", "b"}, {{dc, "far", "b"}, {dc, "b", "far"}, {all, "far", "b"}}}},
         {}},
        {"more pins than are searched by place",
         {{"x1", wide, {{dc, "w0", "w11"}, {dc, "w11", "w0"}, {dc, "w9", "w3"}}},
          {"x2", {"w11", "0"}, {{dc, "w11", "0"}}}},
         {}},
    };
    for (case_ const& c : cases) {
        SCOPED_TRACE(c.what);
        granite::circuit::names names;
        granite::circuit::nodes node_list;
        topology::graph g;
        std::deque<linking_device> devices;
        for (placed const& p : c.devices) {
            linking_device& d = devices.emplace_back(names, p.links);
            d.set_id(names.get_map(id::evDevice).add_name(p.name));
            g.add_device(d.get_id(), &d);
            char pin = 'a';
            for (std::string const& n : p.nets) {
                g.add_connection(d.get_id(), std::string(1, pin++),
                                 names.get_map(id::evNet).add_name(n), true);
            }
        }
        for (std::string const& r : c.removed) {
            ASSERT_TRUE(g.remove_device(names.get_map(id::evDevice).add_name(r), true));
        }
        g.add_net(names.get_map(id::evNet).add_name("0"));
        topology::check whole;
        whole.check_topology(g, node_list);
        topology::check one_by_one;
        for (id const& d : g.device_ids_by_name()) {
            one_by_one.check_device(g, g.find_device(d).get_device(), d);
        }
        for (map_member const m : {dc, src, cst, all}) {
            topology::check::link_map const& expected = one_by_one.*m;
            topology::check::link_map const& got = whole.*m;
            EXPECT_EQ(got.size(), expected.size());
            for (auto const& [net, linked] : expected) {
                ASSERT_EQ(got.count(net), 1U) << net.get_name();
                EXPECT_EQ(got.at(net), linked) << net.get_name();
            }
        }
    }
}

// What the check visits on resistor meshes of about 10^3, 10^4 and 10^5 nodes (a capacitor to
// ground at every node, a source at one corner) and on chains of as many resistors ending in
// a dangling net: the connections listed, the link maps' probes, the link sets the floods walk
// and the chain steps grow with the circuit, at most 1.5 times as fast. A per-net search
// through a list, a probe run that grows with the index or a walk over every net per device
// would pass that bound.
TEST(topology_check_work, the_work_per_node_stays_bounded_as_the_circuit_grows) {
    struct sized {
        std::size_t nets;
        topology::check::work_counts work;
    };
    for (bool const mesh : {true, false}) {
        SCOPED_TRACE(mesh ? "mesh" : "chain");
        std::vector<sized> sizes;
        for (int const side : {32, 100, 316}) {
            SCOPED_TRACE(side);
            granite::circuit::names names;
            granite::circuit::nodes node_list;
            topology::graph g;
            std::deque<role_device> devices;
            std::size_t count = 0;
            auto const add = [&](role what, std::string const& a, std::string const& b) {
                role_device& d = devices.emplace_back(
                    what == role_device::evPassive ? "capacitor" : "resistor", what);
                d.set_id(names.get_map(id::evDevice).add_name("x" + std::to_string(count++)));
                g.add_device(d.get_id(), &d);
                g.add_connection(d.get_id(), "a", names.get_map(id::evNet).add_name(a), true);
                g.add_connection(d.get_id(), "b", names.get_map(id::evNet).add_name(b), true);
            };
            auto const at = [](int i, int j) {
                return "m" + std::to_string(i) + "_" + std::to_string(j);
            };
            add(role_device::evConstant, at(0, 0), "0");
            if (mesh) {
                for (int i = 0; i < side; ++i) {
                    for (int j = 0; j < side; ++j) {
                        add(role_device::evPassive, at(i, j), "0");
                        if (i + 1 < side) {
                            add(role_device::evConducts, at(i, j), at(i + 1, j));
                        }
                        if (j + 1 < side) {
                            add(role_device::evConducts, at(i, j), at(i, j + 1));
                        }
                    }
                }
            } else {
                for (int k = 0; k + 1 < side * side; ++k) {
                    add(role_device::evConducts, at(0, k), at(0, k + 1));
                }
            }
            g.add_net(names.get_map(id::evNet).add_name("0"));
            topology::check checker;
            auto const& found = checker.check_topology(g, node_list);
            if (!mesh) {
                // The whole chain dangles from its far end.
                ASSERT_EQ(found.get(results_type::dangling_chain).size(), 1U);
            }
            sizes.push_back({static_cast<std::size_t>(g.get_num_nets()), checker.get_work()});
            EXPECT_GE(sizes.back().work.edges, g.get_num_connections());
        }
        using field = std::uint64_t topology::check::work_counts::*;
        struct counted {
            char const* what;
            field count;
        };
        for (std::size_t k = 1; k < sizes.size(); ++k) {
            double const grown =
                static_cast<double>(sizes[k].nets) / static_cast<double>(sizes[k - 1].nets);
            for (counted const row : {counted{"edges", &topology::check::work_counts::edges},
                                      counted{"probes", &topology::check::work_counts::probes},
                                      counted{"reached", &topology::check::work_counts::reached},
                                      counted{"chained", &topology::check::work_counts::chained}}) {
                SCOPED_TRACE(std::string(row.what) + " from " + std::to_string(sizes[k - 1].nets) +
                             " to " + std::to_string(sizes[k].nets) + " nets");
                auto const before = sizes[k - 1].work.*row.count;
                auto const after = sizes[k].work.*row.count;
                if (mesh && row.count == &topology::check::work_counts::chained) {
                    EXPECT_EQ(after, 0U); // nothing dangles in a mesh
                    continue;
                }
                ASSERT_GT(before, 0U);
                EXPECT_LE(static_cast<double>(after) / static_cast<double>(before), 1.5 * grown);
            }
        }
    }
}

} // namespace
