#include "granite/circuit/flattened/exceptions.h"
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/graph.h"

#include "test_devices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::test::rc_device;
using granite::circuit::topology::graph;
namespace reducer = granite::circuit::reducer;

class topology_graph : public ::testing::Test {
protected:
    id net(std::string const& name) { return names.get_map(id::evNet).add_name(name); }
    id dev(std::string const& name) { return names.get_map(id::evDevice).add_name(name); }

    // A device with its pins as (pin, net) pairs, nets created on the way.
    void place(std::string const& name, granite::circuit::device* d,
               std::vector<std::pair<std::string, std::string>> const& pins) {
        g.add_device(dev(name), d);
        for (auto const& [pin, net_name] : pins) {
            g.add_connection(dev(name), pin, net(net_name), true);
        }
    }

    granite::circuit::names names;
    graph g;
    rc_device r1{reducer::evResistor, 1000.0};
    rc_device r2{reducer::evResistor, 2.5e6};
    rc_device c1{reducer::evCapacitor, 1e-12};
    rc_device q1{reducer::evOther, 0.0};
};

TEST_F(topology_graph, vertices_and_connections) {
    EXPECT_TRUE(g.add_device(dev("r1"), &r1));
    EXPECT_FALSE(g.add_device(dev("r1"), &r2)); // the first pointer stays
    EXPECT_EQ(g.find_device(dev("r1")).get_device(), &r1);
    EXPECT_TRUE(g.add_net(net("a")));
    EXPECT_FALSE(g.add_net(net("a")));

    // No device: nothing is created, not even the net.
    EXPECT_FALSE(g.add_connection(dev("nobody"), "p", net("fresh"), true));
    EXPECT_FALSE(g.has_net(net("fresh")));
    // No net and no permission to create it.
    EXPECT_FALSE(g.add_connection(dev("r1"), "p", net("fresh"), false));
    EXPECT_FALSE(g.has_net(net("fresh")));

    // The same connection twice is two edges of one device.
    EXPECT_TRUE(g.add_connection(dev("r1"), "p", net("a"), false));
    EXPECT_TRUE(g.add_connection(dev("r1"), "p", net("a"), false));
    EXPECT_EQ(g.get_num_connections(net("a")), 2U);
    EXPECT_EQ(g.find_net(net("a")).get_num_connections(), 2U);
    EXPECT_EQ(g.num_unique_devices(net("a")), 1U);
    EXPECT_EQ(g.get_num_connections(), 2U);
    EXPECT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), false));
    EXPECT_EQ(g.get_num_connections(net("a")), 1U);
    EXPECT_EQ(g.find_device(dev("r1")).get_num_connections(), 1U);

    EXPECT_EQ(g.num_unique_devices(net("unknown")), 0U);
    EXPECT_EQ(g.get_num_connections(net("unknown")), 0U);
    EXPECT_THROW(static_cast<void>(g.find_net(net("unknown"))), granite::circuit::invalid_net);
    EXPECT_THROW(static_cast<void>(g.find_device(dev("unknown"))),
                 granite::circuit::invalid_device);
    EXPECT_FALSE(g.remove_connection(dev("unknown"), "p", net("a"), true));
    EXPECT_FALSE(g.remove_device(dev("unknown"), true));
    EXPECT_FALSE(g.remove_net(net("unknown"), true));
}

TEST_F(topology_graph, orphan_removal) {
    struct row {
        bool orphans;
        bool lone_net_left;
        char const* why;
    };
    for (row const r : {row{true, false, "the resistor's lone net goes with it"},
                        row{false, true, "without orphan removal the net stays, unconnected"}}) {
        SCOPED_TRACE(r.why);
        graph local;
        local.add_device(dev("r1"), &r1);
        local.add_device(dev("r2"), &r2);
        local.add_connection(dev("r1"), "p", net("shared"), true);
        local.add_connection(dev("r1"), "n", net("lone"), true);
        local.add_connection(dev("r2"), "p", net("shared"), true);
        local.add_net(net("idle")); // never connected: never an orphan of a removal

        EXPECT_TRUE(local.remove_device(dev("r1"), r.orphans));
        EXPECT_FALSE(local.has_device(dev("r1")));
        EXPECT_EQ(local.has_net(net("lone")), r.lone_net_left);
        EXPECT_TRUE(local.has_net(net("shared")));
        EXPECT_TRUE(local.has_net(net("idle")));
        EXPECT_EQ(local.get_num_connections(net("shared")), 1U);

        // Removing the shared net takes r2, now without pins, along.
        EXPECT_TRUE(local.remove_net(net("shared"), r.orphans));
        EXPECT_EQ(local.has_device(dev("r2")), !r.orphans);
        EXPECT_EQ(local.get_num_connections(), 0U);
    }
}

TEST_F(topology_graph, remove_connection_with_orphans) {
    place("r1", &r1, {{"p", "a"}, {"n", "b"}});
    g.add_device(dev("idle"), &q1);
    g.add_net(net("c"));

    // No edge matches, but both ids are known: true, and edge-less vertices still go.
    EXPECT_TRUE(g.remove_connection(dev("idle"), "p", net("c"), true));
    EXPECT_FALSE(g.has_device(dev("idle")));
    EXPECT_FALSE(g.has_net(net("c")));

    EXPECT_TRUE(g.remove_connection(dev("r1"), "x", net("a"), true)); // wrong pin name
    EXPECT_EQ(g.get_num_connections(dev("r1")), 2U);
    EXPECT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), true));
    EXPECT_FALSE(g.has_net(net("a")));
    EXPECT_TRUE(g.has_device(dev("r1")));
    EXPECT_TRUE(g.remove_connection(dev("r1"), "n", net("b"), true));
    EXPECT_FALSE(g.has_device(dev("r1")));
    EXPECT_FALSE(g.has_net(net("b")));
    EXPECT_EQ(g.get_num_devices() + g.get_num_nets(), 0U);
}

TEST_F(topology_graph, removals_find_their_vertices_in_any_order) {
    // Single removals look at the device after the last one removed and at the last net
    // first: removals in reverse order, a device and a net dropped as orphans and added
    // again at new places, and empty ids must still find exactly their own vertices.
    place("r1", &r1, {{"p", "a"}, {"b", "0"}});
    place("r2", &r2, {{"p", "b"}, {"b", "0"}});
    place("r3", &r1, {{"p", "c"}, {"b", "0"}});
    EXPECT_TRUE(g.remove_connection(dev("r3"), "b", net("0"), true));
    EXPECT_TRUE(g.remove_connection(dev("r1"), "b", net("0"), true));
    EXPECT_EQ(g.get_num_connections(net("0")), 1U);
    EXPECT_EQ(g.get_num_connections(dev("r2")), 2U);
    // r1 and its net a go; r1 comes back on a new place, and a with it.
    EXPECT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), true));
    EXPECT_FALSE(g.has_device(dev("r1")));
    EXPECT_FALSE(g.has_net(net("a")));
    EXPECT_FALSE(g.remove_connection(dev("r1"), "p", net("a"), true));
    place("r1", &r2, {{"p", "a"}, {"n", "b"}});
    EXPECT_FALSE(g.remove_connection(id(), "p", net("a"), true));
    EXPECT_FALSE(g.remove_connection(dev("r1"), "p", id(), true));
    EXPECT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), true));
    EXPECT_FALSE(g.has_net(net("a")));
    EXPECT_EQ(g.find_device(dev("r1")).get_device(), &r2);
    EXPECT_EQ(g.get_num_connections(dev("r1")), 1U);
    // The last net removed from (a) is gone: ground is looked up again.
    EXPECT_TRUE(g.remove_connection(dev("r2"), "b", net("0"), true));
    EXPECT_FALSE(g.has_net(net("0")));
    EXPECT_EQ(g.get_num_connections(dev("r2")), 1U);
    EXPECT_EQ(g.get_num_connections(net("b")), 2U);
    EXPECT_EQ(g.get_num_connections(), 3U);
}

// Every vertex of the named ones: whether it is there and its edges in order, as
// "pin:other" words.
std::string describe(graph const& g, std::vector<id> const& ids) {
    std::ostringstream out;
    std::vector<graph::connection> edges;
    for (id const& v : ids) {
        out << v.get_name() << (g.has_device(v) || g.has_net(v) ? " [" : " gone [");
        if (g.get_connections(v, edges)) {
            for (auto const& c : edges) {
                out << *c.pin << ':' << c.other.get_name() << ' ';
            }
        }
        out << "]\n";
    }
    return out.str();
}

TEST_F(topology_graph, removals_at_once_match_removals_one_by_one) {
    // Ground carries an edge of every device; q1 holds two parallel edges under one pin
    // and one removal takes only the first; r3's bulk is removed twice (the second finds
    // nothing left); unknown ids are skipped; "idle" and "lone" go as orphans although
    // no edge of theirs matches, and "lone" is unknown to the removal after.
    auto const build = [this](graph& local) {
        auto const put = [&](std::string const& name, granite::circuit::device* d,
                             std::vector<std::pair<std::string, std::string>> const& pins) {
            local.add_device(dev(name), d);
            for (auto const& [pin, net_name] : pins) {
                local.add_connection(dev(name), pin, net(net_name), true);
            }
        };
        put("r1", &r1, {{"p", "a"}, {"n", "b"}, {"b", "0"}});
        put("r2", &r2, {{"p", "b"}, {"n", "c"}, {"b", "0"}});
        put("r3", &r1, {{"p", "c"}, {"n", "0"}, {"b", "0"}});
        put("c1", &c1, {{"p", "a"}, {"n", "0"}});
        put("q1", &q1, {{"d", "a"}, {"d", "a"}, {"g", "0"}});
        local.add_device(dev("idle"), &q1);
        local.add_net(net("lone"));
    };
    std::vector<graph::removal> const removals = {
        {dev("r1"), "b", net("0")},
        {dev("r2"), "b", net("0")},
        {dev("r3"), "b", net("0")},
        {dev("r3"), "b", net("0")},
        {dev("q1"), "d", net("a")},
        {dev("nobody"), "b", net("0")},
        {dev("r1"), "b", net("nowhere")},
        {dev("r2"), "x", net("b")},
        {dev("idle"), "p", net("lone")},
        {dev("c1"), "p", net("a")},
        // A net the removal before dropped as an orphan is not known any more.
        {dev("r1"), "p", net("lone")},
    };
    std::vector<id> const ids = {dev("r1"), dev("r2"),   dev("r3"),  dev("c1"),
                                 dev("q1"), dev("idle"), net("a"),   net("b"),
                                 net("c"),  net("0"),    net("lone")};
    for (bool const orphans : {true, false}) {
        SCOPED_TRACE(orphans ? "with orphans" : "without orphans");
        graph one_by_one;
        graph at_once;
        build(one_by_one);
        build(at_once);
        std::uint64_t known = 0;
        for (auto const& r : removals) {
            known += one_by_one.remove_connection(r.device, r.pin, r.net, orphans) ? 1 : 0;
        }
        EXPECT_EQ(at_once.remove_connections(removals, orphans), known);
        EXPECT_EQ(describe(at_once, ids), describe(one_by_one, ids));
        EXPECT_EQ(at_once.get_num_connections(), 9U);
        // What stays on ground keeps its order: r3's n, c1's n, q1's g.
        std::vector<graph::connection> edges;
        ASSERT_TRUE(at_once.get_connections(net("0"), edges));
        ASSERT_EQ(edges.size(), 3U);
        EXPECT_EQ(edges[0].other, dev("r3"));
        EXPECT_EQ(edges[1].other, dev("c1"));
        EXPECT_EQ(edges[2].other, dev("q1"));
        EXPECT_EQ(at_once.get_num_connections(dev("q1")), 2U);
        EXPECT_EQ(at_once.has_device(dev("idle")), !orphans);
        EXPECT_EQ(at_once.has_net(net("lone")), !orphans);
    }
}

TEST_F(topology_graph, connections_made_after_removals_come_last_at_both_ends) {
    // A removed edge's place may be taken by the next connection: the new edge still goes
    // to the end of its device's and its net's edges, and the vertices it left keep theirs.
    place("r1", &r1, {{"p", "a"}, {"n", "0"}});
    place("c1", &c1, {{"p", "a"}, {"n", "0"}});
    ASSERT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), false));
    ASSERT_TRUE(g.remove_device(dev("c1"), false));
    place("r2", &r2, {{"p", "0"}, {"n", "a"}});
    g.add_connection(dev("r1"), "x", net("a"), false);
    g.add_connection(dev("r1"), "p", net("b"), true); // a pin name seen before, a new net

    EXPECT_EQ(describe(g, {dev("r1"), dev("r2"), dev("c1"), net("a"), net("0"), net("b")}),
              "r1 [n:0 x:a p:b ]\n"
              "r2 [p:0 n:a ]\n"
              "c1 gone []\n"
              "a [n:r2 x:r1 ]\n"
              "0 [n:r1 p:r2 ]\n"
              "b [p:r1 ]\n");
    EXPECT_EQ(g.get_num_connections(), 5U);
    EXPECT_EQ(g.num_unique_devices(net("a")), 2U);
}

TEST_F(topology_graph, a_device_takes_pins_after_removals_at_any_place_of_its_edges) {
    // A device's list is linked forwards and its last edge is kept only while it is the
    // device being connected: each removal place, with the device still the one being
    // connected or another connected in between, must leave the next pin going last.
    struct row {
        char const* pin; // the edge removed, of p:a n:b b:0
        char const* net;
        bool other_between;
        char const* after;
    };
    for (row const& r :
         {row{"p", "a", false, "r1 [n:b b:0 t:c ]\n"}, row{"n", "b", false, "r1 [p:a b:0 t:c ]\n"},
          row{"b", "0", false, "r1 [p:a n:b t:c ]\n"}, row{"p", "a", true, "r1 [n:b b:0 t:c ]\n"},
          row{"n", "b", true, "r1 [p:a b:0 t:c ]\n"}, row{"b", "0", true, "r1 [p:a n:b t:c ]\n"}}) {
        SCOPED_TRACE(std::string(r.pin) + (r.other_between ? ", another device between" : ""));
        graph local;
        local.add_device(dev("r1"), &r1);
        for (auto const& [pin, n] :
             {std::pair{"p", "a"}, std::pair{"n", "b"}, std::pair{"b", "0"}}) {
            ASSERT_TRUE(local.add_connection(dev("r1"), pin, net(n), true));
        }
        ASSERT_TRUE(local.remove_connection(dev("r1"), r.pin, net(r.net), false));
        if (r.other_between) {
            local.add_device(dev("r2"), &r2);
            ASSERT_TRUE(local.add_connection(dev("r2"), "p", net("c"), true));
        }
        ASSERT_TRUE(local.add_connection(dev("r1"), "t", net("c"), true));
        EXPECT_EQ(describe(local, {dev("r1")}), r.after);
        EXPECT_EQ(local.get_num_connections(dev("r1")), 3U);
    }
    // Every edge of the device being connected goes, then it takes pins again.
    place("r1", &r1, {{"p", "a"}, {"b", "0"}});
    ASSERT_TRUE(g.remove_connection(dev("r1"), "b", net("0"), false));
    ASSERT_TRUE(g.remove_connection(dev("r1"), "p", net("a"), false));
    EXPECT_EQ(describe(g, {dev("r1")}), "r1 []\n");
    ASSERT_TRUE(g.add_connection(dev("r1"), "p", net("a"), true));
    ASSERT_TRUE(g.add_connection(dev("r1"), "n", net("b"), true));
    EXPECT_EQ(describe(g, {dev("r1")}), "r1 [p:a n:b ]\n");
}

TEST_F(topology_graph, large_graphs_keep_edge_order_through_removals_and_reuse) {
    // Records lie in chunks of a few hundred: sizes around a chunk's end and several chunks.
    // The graph is compared with a plain list of its edges in the order they were made.
    struct edge {
        std::string device;
        std::string pin;
        std::string net;
    };
    // The removals go at once, or one by one, when the removed edges are swept out of the
    // nets' lists as they grow in number, between removals. With wide names, three hundred
    // pin names come first, so that the ladder's lie past an edge's pin byte and are kept
    // aside for each edge: through moves of runs and removals.
    struct sizing {
        unsigned sections;
        bool at_once;
        bool wide;
    };
    for (auto const& [sections, at_once, wide] :
         {sizing{1U, true, false}, sizing{85U, true, false}, sizing{86U, true, false},
          sizing{255U, true, false}, sizing{256U, true, false}, sizing{257U, true, false},
          sizing{700U, true, false}, sizing{86U, false, false}, sizing{257U, false, false},
          sizing{700U, false, false}, sizing{257U, true, true}, sizing{700U, false, true}}) {
        SCOPED_TRACE(std::to_string(sections) + (at_once ? " at once" : " one by one") +
                     (wide ? ", wide pin names" : ""));
        graph big;
        std::vector<edge> model;
        auto const connect = [&](std::string const& d, std::string const& pin,
                                 std::string const& n) {
            ASSERT_TRUE(big.add_connection(dev(d), pin, net(n), true));
            model.push_back({d, pin, n});
        };
        if (wide) {
            big.add_device(dev("w"), &q1);
            for (int k = 0; k < 300; ++k) {
                connect("w", "w" + std::to_string(k), "wide");
            }
        }
        for (std::size_t k = 0; k < sections; ++k) {
            std::string const r = "r" + std::to_string(k);
            big.add_device(dev(r), &r1);
            connect(r, "p", "n" + std::to_string(k));
            connect(r, "n", "n" + std::to_string(k + 1));
            connect(r, "b", "0");
        }
        // Every other bulk edge goes (their places are taken again below), then every
        // seventh device's "n" edge (the middle of its three, or its last once the bulk is
        // gone), then every fifth device's "p" edge, removed from the far end of the list
        // first: a device's edges are unlinked at their head, middle and tail.
        std::vector<graph::removal> removals;
        for (std::size_t k = 0; k < sections; k += 2) {
            removals.push_back({dev("r" + std::to_string(k)), "b", net("0")});
        }
        for (std::size_t k = 3; k < sections; k += 7) {
            removals.push_back(
                {dev("r" + std::to_string(k)), "n", net("n" + std::to_string(k + 1))});
        }
        for (std::size_t k = sections; k-- > 0;) {
            if (k % 5 == 0) {
                removals.push_back(
                    {dev("r" + std::to_string(k)), "p", net("n" + std::to_string(k))});
            }
        }
        if (at_once) {
            EXPECT_EQ(big.remove_connections(removals, false), removals.size());
        } else {
            for (graph::removal const& r : removals) {
                EXPECT_TRUE(big.remove_connection(r.device, r.pin, r.net, false));
            }
        }
        for (graph::removal const& r : removals) {
            auto const gone = std::find_if(model.begin(), model.end(), [&r](edge const& e) {
                return e.device == r.device.get_name() && e.pin == r.pin &&
                       e.net == r.net.get_name();
            });
            ASSERT_NE(gone, model.end());
            model.erase(gone);
        }
        for (std::size_t k = 0; k < sections; k += 3) {
            connect("r" + std::to_string(k), "t", "0");
        }
        auto const check = [&] {
            EXPECT_EQ(big.get_num_connections(), model.size());

            std::vector<graph::connection> edges;
            for (std::size_t k = 0; k <= sections; ++k) {
                for (id const& v : {dev("r" + std::to_string(k)), net("n" + std::to_string(k))}) {
                    std::vector<std::string> want;
                    for (edge const& e : model) {
                        bool const is_device = v.get_type() == id::evDevice;
                        if ((is_device ? e.device : e.net) == v.get_name()) {
                            want.push_back(e.pin + ":" + (is_device ? e.net : e.device));
                        }
                    }
                    std::vector<std::string> got;
                    if (big.get_connections(v, edges)) {
                        for (graph::connection const& c : edges) {
                            got.push_back(*c.pin + ":" + std::string(c.other.get_name()));
                        }
                    }
                    EXPECT_EQ(got, want) << v.get_name();
                }
            }
            std::vector<std::string> grounded;
            std::vector<std::string> want_ground;
            for (edge const& e : model) {
                if (e.net == "0") {
                    want_ground.push_back(e.pin + ":" + e.device);
                    if (std::find(grounded.begin(), grounded.end(), e.device) == grounded.end()) {
                        grounded.push_back(e.device);
                    }
                }
            }
            ASSERT_TRUE(big.get_connections(net("0"), edges));
            std::vector<std::string> got_ground;
            for (graph::connection const& c : edges) {
                got_ground.push_back(*c.pin + ":" + std::string(c.other.get_name()));
            }
            EXPECT_EQ(got_ground, want_ground);
            EXPECT_EQ(big.num_unique_devices(net("0")), grounded.size());
            if (wide) {
                ASSERT_TRUE(big.get_connections(dev("w"), edges));
                ASSERT_EQ(edges.size(), 300U);
                EXPECT_EQ(*edges[299].pin, "w299");
            }
        };
        check();
        // Devices going one after another as a network reduction drops them: each leaves
        // its removed edges in the nets' lists (ground's, mostly) until a sweep; the devices
        // connected out of turn above moved their edges to the store's end.
        for (std::size_t k = 2; k < sections; k += 4) {
            std::string const r = "r" + std::to_string(k);
            ASSERT_TRUE(big.remove_device(dev(r), false));
            std::erase_if(model, [&r](edge const& e) { return e.device == r; });
        }
        check();
        for (std::size_t k = 2; k < sections; k += 4) {
            EXPECT_FALSE(big.has_device(dev("r" + std::to_string(k))));
        }
        // Removing a device takes its edges from every net; a net it leaves without edges
        // goes, one that lost its edge earlier (n0) is no orphan of this removal.
        ASSERT_TRUE(big.remove_device(dev("r0"), true));
        EXPECT_TRUE(big.has_net(net("n0")));
        EXPECT_EQ(big.has_net(net("n1")), sections > 1);
        EXPECT_EQ(big.get_num_connections(net("n1")), sections > 1 ? 1U : 0U);
    }
}

TEST_F(topology_graph, pin_names_alike_in_first_byte_and_length_stay_apart) {
    std::vector<std::string> const pins = {"d1", "d2", "d1", "dx", "e1", "d2", "", "d"};
    g.add_device(dev("q1"), &q1);
    for (std::string const& pin : pins) {
        g.add_connection(dev("q1"), pin, net("a"), true);
    }
    std::vector<graph::connection> edges;
    ASSERT_TRUE(g.get_connections(dev("q1"), edges));
    std::vector<std::string> seen;
    for (auto const& c : edges) {
        seen.push_back(*c.pin);
    }
    EXPECT_EQ(seen, pins);
    EXPECT_TRUE(g.remove_connection(dev("q1"), "d2", net("a"), false));
    EXPECT_TRUE(g.remove_connection(dev("q1"), "dy", net("a"), false)); // no such pin: nothing
    EXPECT_EQ(g.get_num_connections(dev("q1")), pins.size() - 1);
}

TEST_F(topology_graph, a_removed_device_takes_no_more_connections) {
    // Each way a device can go, right after it was added or connected: a later connection
    // naming it finds no device and creates nothing.
    struct row {
        bool connect_first;
        bool by_connection; // removed through its last connection, with orphans
        char const* why;
    };
    for (row const r : {row{false, false, "removed right after it was added"},
                        row{true, false, "removed right after a connection"},
                        row{true, true, "removed with its last connection"}}) {
        SCOPED_TRACE(r.why);
        graph local;
        ASSERT_TRUE(local.add_device(dev("r1"), &r1));
        if (r.connect_first) {
            ASSERT_TRUE(local.add_connection(dev("r1"), "p", net("a"), true));
        }
        if (r.by_connection) {
            ASSERT_TRUE(local.remove_connection(dev("r1"), "p", net("a"), true));
        } else {
            ASSERT_TRUE(local.remove_device(dev("r1"), true));
        }
        EXPECT_FALSE(local.has_device(dev("r1")));
        EXPECT_FALSE(local.add_connection(dev("r1"), "n", net("fresh"), true));
        EXPECT_FALSE(local.has_net(net("fresh")));
        EXPECT_EQ(local.get_num_connections(), 0U);
        // Added again, it connects as a new device.
        ASSERT_TRUE(local.add_device(dev("r1"), &r2));
        EXPECT_TRUE(local.add_connection(dev("r1"), "n", net("fresh"), true));
        EXPECT_EQ(local.find_device(dev("r1")).get_device(), &r2);
        EXPECT_EQ(local.get_num_connections(dev("r1")), 1U);
    }
}

TEST_F(topology_graph, handles) {
    place("r1", &r1, {{"p", "a"}, {"n", "0"}});
    place("c1", &c1, {{"p", "a"}, {"n", "0"}});
    place("q1", &q1, {{"d", "a"}, {"d", "b"}}); // two edges under one pin name

    // From find_net (no origin) every connection is listed, in pin-name order, equal pin
    // names in edge order.
    // The handle owns what it lists, so it must outlive the listing.
    auto a = g.find_net(net("a"));
    auto& all = a.get_devices(true);
    std::vector<std::string> listed;
    for (auto const& [pin, d] : all) {
        listed.push_back(pin + ":" + std::string(d->get_id().get_name()));
        EXPECT_EQ(d->get_origin(), net("a"));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"d:q1", "p:r1", "p:c1"}));

    // A net reached from a device leaves that device out with skip_origin.
    auto r1_handle = g.find_device(dev("r1"));
    auto& nets = r1_handle.get_nets(true);
    ASSERT_EQ(nets.size(), 2U);
    auto& from_r1 = nets.at("p")->get_devices(true);
    EXPECT_EQ(from_r1.size(), 2U);
    for (auto const& entry : from_r1) {
        EXPECT_NE(entry.second->get_id(), dev("r1"));
    }
    EXPECT_EQ(nets.at("p")->get_origin(), dev("r1"));

    // One pin name on two nets: the later edge wins.
    auto q1_handle = g.find_device(dev("q1"));
    auto& q1_nets = q1_handle.get_nets(true);
    ASSERT_EQ(q1_nets.size(), 1U);
    EXPECT_EQ(q1_nets.at("d")->get_id(), net("b"));

    // A filled cache does not follow the graph; a copy starts with an empty cache.
    auto handle = g.find_net(net("0"));
    EXPECT_EQ(handle.get_devices(false).size(), 2U);
    g.remove_device(dev("c1"), false);
    EXPECT_EQ(handle.get_devices(false).size(), 2U);
    auto copy = handle;
    EXPECT_EQ(copy.get_devices(false).size(), 1U);
    handle.clear();
    EXPECT_EQ(handle.get_devices(false).size(), 1U);

    // A handle whose vertex is gone lists nothing.
    auto stale = g.find_device(dev("r1"));
    g.remove_device(dev("r1"), false);
    EXPECT_TRUE(stale.get_nets(true).empty());
    EXPECT_EQ(stale.get_num_connections(), 0U);
    EXPECT_TRUE(granite::circuit::topology::net().get_devices(true).empty());
}

TEST_F(topology_graph, flags_pointers_and_counts) {
    EXPECT_TRUE(g.set_not_dangling(net("vdd")));
    EXPECT_TRUE(g.find_net(net("vdd")).is_not_dangling());
    g.add_net(net("plain"));
    EXPECT_FALSE(g.find_net(net("plain")).is_not_dangling());
    place("r1", &r1, {{"p", "vdd"}, {"n", "plain"}});
    EXPECT_TRUE(g.find_device(dev("r1")).get_nets(true).at("p")->is_not_dangling());

    g.update_device_ptr(dev("r1"), &r2);
    EXPECT_EQ(g.find_device(dev("r1")).get_device(), &r2);
    g.update_device_ptr(dev("none"), &r2); // unknown: nothing
    EXPECT_FALSE(g.has_device(dev("none")));
    place("c1", &c1, {{"p", "vdd"}});
    g.update_device_mapping({{&r2, &r1}, {&q1, &c1}});
    EXPECT_EQ(g.find_device(dev("r1")).get_device(), &r1);
    EXPECT_EQ(g.find_device(dev("c1")).get_device(), &c1);

    auto& counts = g.get_num_device_connections_map(false);
    EXPECT_EQ(counts.at(net("vdd")), 2U);
    EXPECT_EQ(counts.at(net("plain")), 1U);
    g.add_connection(dev("c1"), "n", net("plain"), false);
    EXPECT_EQ(g.get_num_device_connections_map(false).at(net("plain")), 1U); // cached
    EXPECT_EQ(g.get_num_device_connections_map(true).at(net("plain")), 2U);
}

TEST_F(topology_graph, a_device_pointer_answers_as_the_handle_and_the_test_do) {
    place("r1", &r1, {{"p", "a"}});
    place("r2", &r2, {{"p", "a"}});
    place("bare", nullptr, {{"p", "a"}}); // a vertex without its circuit device yet
    place("gone", &c1, {{"p", "a"}});
    ASSERT_TRUE(g.remove_device(dev("gone"), false));
    g.update_device_ptr(dev("r2"), &q1);

    struct case_row {
        id vertex;
        bool known;
        granite::circuit::device const* device;
    };
    for (case_row const& row :
         {case_row{dev("r1"), true, &r1}, case_row{dev("r2"), true, &q1},
          case_row{dev("bare"), true, nullptr}, case_row{dev("gone"), false, nullptr},
          case_row{dev("never"), false, nullptr}, case_row{net("a"), false, nullptr}}) {
        SCOPED_TRACE(std::string(row.vertex.get_name()));
        auto const [known, device] = g.device_pointer(row.vertex);
        EXPECT_EQ(known, row.known);
        EXPECT_EQ(device, row.device);
        EXPECT_EQ(known, g.has_device(row.vertex));
        if (known) {
            EXPECT_EQ(device, g.find_device(row.vertex).get_device());
        }
    }
}

TEST_F(topology_graph, id_sets_and_ground) {
    EXPECT_TRUE(g.global_ground().empty());
    for (char const* name : {"z", "0", "m", "a"}) {
        g.add_net(net(name));
    }
    std::vector<std::string> order;
    for (id const& i : g.get_net_ids()) {
        order.emplace_back(i.get_name());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"0", "a", "m", "z"}));
    EXPECT_EQ(g.global_ground(), net("0"));
    g.add_device(dev("b"), &q1);
    g.add_device(dev("a"), &q1);
    EXPECT_EQ(g.get_device_ids().begin()->get_name(), "a");
}

// The name-ordered listings read the vertex records in their stored order; removed vertices
// leave records without a name behind, and a vertex without a name makes the listing fall back
// to the index. Either way the listing is every vertex once, in name order, and each listed
// device comes with its own connections.
TEST_F(topology_graph, listings_by_name_after_removals_and_with_a_vertex_without_a_name) {
    std::vector<std::string> names_made;
    // Names alike in their first eight bytes, made out of name order.
    for (int k = 40; k > 0; --k) {
        std::string const name = "device_long_" + std::to_string(k % 7) + "_" + std::to_string(k);
        names_made.push_back(name);
        place(name, &r1, {{"p", "n" + std::to_string(k)}, {"n", "0"}});
    }
    // Every fifth device goes, its own net with it.
    std::vector<std::string> kept;
    for (std::size_t k = 0; k < names_made.size(); ++k) {
        if (k % 5 == 0) {
            ASSERT_TRUE(g.remove_device(dev(names_made[k]), true));
        } else {
            kept.push_back(names_made[k]);
        }
    }
    std::sort(kept.begin(), kept.end());
    auto const listed_names = [](std::vector<id> const& ids) {
        std::vector<std::string> out;
        for (id const& i : ids) {
            out.emplace_back(i.get_name());
        }
        return out;
    };
    EXPECT_EQ(listed_names(g.device_ids_by_name()), kept);
    std::vector<graph::connection> pins;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(g.listed_device(k, pins), &r1);
        ASSERT_EQ(pins.size(), 2U) << kept[k];
        EXPECT_EQ("n" + kept[k].substr(kept[k].rfind('_') + 1), pins.front().other.get_name());
    }
    std::vector<std::string> nets_kept{"0"};
    for (std::string const& name : kept) {
        nets_kept.push_back("n" + name.substr(name.rfind('_') + 1));
    }
    std::sort(nets_kept.begin(), nets_kept.end());
    EXPECT_EQ(listed_names(g.net_ids_by_name()), nets_kept);

    // A device whose id has a kind but no name comes first, as name order puts it.
    id const nameless(nullptr, id::evDevice);
    ASSERT_TRUE(g.add_device(nameless, &q1));
    std::vector<id> const& with_nameless = g.device_ids_by_name();
    ASSERT_EQ(with_nameless.size(), kept.size() + 1);
    EXPECT_EQ(with_nameless.front(), nameless);
    EXPECT_EQ(g.listed_device(0, pins), &q1);
    std::vector<std::string> rest = listed_names(with_nameless);
    rest.erase(rest.begin());
    EXPECT_EQ(rest, kept);
}

class dump_file : public topology_graph {
protected:
    void TearDown() override { std::filesystem::remove(path); }

    std::vector<std::string> lines() const {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    std::string path = ::testing::TempDir() + "reducer_graph_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
};

TEST_F(dump_file, lines_by_kind) {
    place("r1", &r1, {{"p", "out"}, {"n", "0"}});
    place("c1", &c1, {{"p", "out"}, {"n", "0"}});
    place("q1", &q1, {{"c", "out"}, {"b", "in"}, {"e", "0"}});
    place("r2", &r2, {{"p", "in"}, {"n", "out"}});
    ASSERT_TRUE(g.dump_reducer_graph(path));

    std::vector<std::string> got = lines();
    // Identity order is not name order, so the lines are compared as a multiset ...
    std::vector<std::string> expected = {
        "net 0",
        "net out",
        "net in",
        "device r1 res 1000",
        "edge r1 out p",
        "edge r1 0 n",
        "device c1 cap 1e-12",
        "edge c1 out p",
        "edge c1 0 n",
        "device q1 other",
        "edge q1 out c",
        "edge q1 in b",
        "edge q1 0 e",
        "device r2 res 2.5e+06",
        "edge r2 in p",
        "edge r2 out n",
    };
    std::vector<std::string> sorted_got = got;
    std::sort(sorted_got.begin(), sorted_got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted_got, expected);

    // ... while the shape is fixed: all nets first, each device followed by its own edges in
    // edge order.
    std::size_t at = 0;
    while (at < got.size() && got[at].rfind("net ", 0) == 0) {
        ++at;
    }
    EXPECT_EQ(at, 3U);
    std::string current;
    std::vector<std::string> edges_of_q1;
    for (; at < got.size(); ++at) {
        std::istringstream words(got[at]);
        std::string kind;
        std::string name;
        words >> kind >> name;
        if (kind == "device") {
            current = name;
        } else {
            ASSERT_EQ(kind, "edge") << got[at];
            EXPECT_EQ(name, current) << "edge line away from its device: " << got[at];
            if (name == "q1") {
                edges_of_q1.push_back(got[at]);
            }
        }
    }
    EXPECT_EQ(edges_of_q1,
              (std::vector<std::string>{"edge q1 out c", "edge q1 in b", "edge q1 0 e"}));
}

TEST_F(dump_file, empty_graph_and_unwritable_file) {
    ASSERT_TRUE(g.dump_reducer_graph(path));
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(g.dump_reducer_graph(::testing::TempDir() + "no_such_directory/graph.txt"));
}

TEST_F(topology_graph, memory_grows_with_the_graph) {
    std::uint64_t const empty = g.get_mem_usage();
    place("r1", &r1, {{"p", "a"}, {"n", "b"}});
    std::uint64_t const one = g.get_mem_usage();
    EXPECT_GT(one, empty);
    place("r2", &r2, {{"p", "a"}, {"n", "b"}});
    EXPECT_GT(g.get_mem_usage(), one);
}

// A graph that finds its vertices by their names' ordinals answers exactly as one that hashes
// its ids, listings and edge order included, through random additions and removals of devices,
// nets and connections over ids whose ordinals collide: devices and nets of two circuits' name
// maps with the same texts, and texts of their own.
TEST(topology_graph_ordinals, ordinal_keys_answer_like_hashed_keys) {
    granite::circuit::names first;
    granite::circuit::names second;
    std::vector<std::unique_ptr<granite::circuit::owned_name_text>> owned;
    std::vector<id> devices;
    std::vector<id> nets;
    for (int k = 0; k < 1500; ++k) {
        std::string const text = "x" + std::to_string(k);
        devices.push_back(first.get_map(id::evDevice).add_name(text));
        nets.push_back(first.get_map(id::evNet).add_name(text));
        if (k % 2 == 0) {
            devices.push_back(second.get_map(id::evDevice).add_name(text));
            nets.push_back(second.get_map(id::evNet).add_name(text));
        }
        if (k % 13 == 0) {
            owned.push_back(std::make_unique<granite::circuit::owned_name_text>(text));
            devices.emplace_back(owned.back()->get(), id::evDevice);
            nets.emplace_back(owned.back()->get(), id::evNet);
        }
    }
    std::vector<std::string> const pins = {"p", "n", "g", "b"};
    rc_device part{reducer::evResistor, 1000.0};
    graph hashed;
    graph numbered;
    numbered.key_by_ordinals();
    std::uint64_t state = 0x2545f4914f6cdd1dULL;
    auto const draw = [&state](std::size_t below) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((state >> 33U) % below);
    };
    auto const edges = [](graph const& g, id const& vertex) {
        std::vector<graph::connection> out;
        std::vector<std::string> text;
        if (g.get_connections(vertex, out)) {
            for (graph::connection const& c : out) {
                text.push_back(*c.pin + " " + c.other.to_string());
            }
        }
        return text;
    };
    auto const agree = [&](int step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(numbered.get_num_devices(), hashed.get_num_devices());
        ASSERT_EQ(numbered.get_num_nets(), hashed.get_num_nets());
        ASSERT_EQ(numbered.get_num_connections(), hashed.get_num_connections());
        ASSERT_EQ(numbered.device_ids_by_name(), hashed.device_ids_by_name());
        ASSERT_EQ(numbered.net_ids_by_name(), hashed.net_ids_by_name());
        ASSERT_EQ(numbered.get_device_ids(), hashed.get_device_ids());
        ASSERT_EQ(numbered.get_net_ids(), hashed.get_net_ids());
        for (std::size_t k = 0; k < devices.size(); k += 1 + draw(4)) {
            ASSERT_EQ(numbered.has_device(devices[k]), hashed.has_device(devices[k])) << k;
            ASSERT_EQ(edges(numbered, devices[k]), edges(hashed, devices[k])) << k;
        }
        for (std::size_t k = 0; k < nets.size(); k += 1 + draw(4)) {
            ASSERT_EQ(numbered.has_net(nets[k]), hashed.has_net(nets[k])) << k;
            ASSERT_EQ(numbered.num_unique_devices(nets[k]), hashed.num_unique_devices(nets[k]));
        }
    };
    for (int step = 0; step < 30000; ++step) {
        // Mostly in order, as a circuit adds its devices, then anywhere.
        std::size_t const at = step < static_cast<int>(devices.size()) && draw(4) != 0
                                   ? static_cast<std::size_t>(step)
                                   : draw(devices.size());
        id const& d = devices[at];
        id const& n = nets[std::min(nets.size() - 1, at + draw(3))];
        std::string const& pin = pins[draw(pins.size())];
        bool const orphans = draw(2) == 0;
        switch (draw(step < 15000 ? 5 : 8)) {
        case 0:
        case 1:
            ASSERT_EQ(numbered.add_device(d, &part), hashed.add_device(d, &part)) << step;
            break;
        case 2:
        case 3: {
            bool const create = draw(4) != 0;
            ASSERT_EQ(numbered.add_connection(d, pin, n, create),
                      hashed.add_connection(d, pin, n, create))
                << step;
            break;
        }
        case 4:
            ASSERT_EQ(numbered.add_net(n), hashed.add_net(n)) << step;
            break;
        case 5:
            ASSERT_EQ(numbered.remove_connection(d, pin, n, orphans),
                      hashed.remove_connection(d, pin, n, orphans))
                << step;
            break;
        case 6:
            ASSERT_EQ(numbered.remove_device(d, orphans), hashed.remove_device(d, orphans)) << step;
            break;
        default:
            ASSERT_EQ(numbered.remove_net(n, orphans), hashed.remove_net(n, orphans)) << step;
            break;
        }
        if (step % 3000 == 0) {
            agree(step);
        }
    }
    agree(-1);
    for (id const& d : devices) {
        numbered.remove_device(d, true);
        hashed.remove_device(d, true);
    }
    agree(-2);
}

} // namespace
