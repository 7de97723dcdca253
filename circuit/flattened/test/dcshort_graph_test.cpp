/*
 * Checks how the graph of nets and branches finds the loops that its devices form. The fixture
 * turns readable names into ids and a branch table, the graph is built from that table, and its
 * dcshort_loops are turned back into sorted device names for comparison. Table-driven cases cover
 * loops that share a net, separate parts and inputs with no loop. Further tests look at the steps
 * beneath: how nets become vertex numbers, how an edge gives its device and how a path is read
 * from predecessors. The last builds 2000 separate loops.
 */
#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/topology/dcshort_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using granite::circuit::id;
using granite::circuit::topology::dcshort_graph;

class dcshort : public ::testing::Test {
protected:
    // Asking twice for one name must give the same id, since branches are joined only by having
    // equal net ids.
    id net(std::string const& name) { return names.get_map(id::evNet).add_name(name); }
    id dev(std::string const& name) { return names.get_map(id::evDevice).add_name(name); }

    // Branches as {device, first net, second net}.
    dcshort_graph::branch_table table(std::vector<std::vector<std::string>> const& branches) {
        dcshort_graph::branch_table t;
        for (auto const& b : branches) {
            t.emplace(dev(b[0]), std::make_pair(net(b[1]), net(b[2])));
        }
        return t;
    }

    // Each loop as its device names, sorted.
    static std::set<std::vector<std::string>> loops_of(dcshort_graph const& g) {
        // Device names are sorted because the graph orders a loop by id, which need not match the
        // order of the names.
        std::set<std::vector<std::string>> out;
        for (auto const& loop : g.dcshort_loops) {
            std::vector<std::string> devices;
            for (id const& d : loop) {
                devices.emplace_back(d.get_name());
            }
            std::sort(devices.begin(), devices.end());
            out.insert(devices);
        }
        return out;
    }

    granite::circuit::names names;
};

TEST_F(dcshort, loops_found) {
    struct row {
        char const* why;
        std::vector<std::vector<std::string>> branches;
        std::set<std::vector<std::string>> loops;
    };
    std::vector<row> const rows{
        {"one branch: no loop", {{"v1", "n1", "0"}}, {}},
        {"two sources in parallel", {{"v1", "n1", "0"}, {"v2", "n1", "0"}}, {{"v1", "v2"}}},
        {"a triangle",
         {{"v1", "a", "b"}, {"l1", "b", "c"}, {"v2", "c", "a"}},
         {{"l1", "v1", "v2"}}},
        {"a path, no loop", {{"v1", "a", "b"}, {"v2", "b", "c"}, {"v3", "c", "0"}}, {}},
        // Two loops; the second never holds the edge that closed the first.
        {"two triangles sharing node a",
         {{"v1", "a", "b"},
          {"v2", "b", "c"},
          {"v3", "c", "a"},
          {"v4", "a", "d"},
          {"v5", "d", "e"},
          {"v6", "e", "a"}},
         {{"v1", "v2", "v3"}, {"v4", "v5", "v6"}}},
        // The least-named net is in neither part: both are still searched.
        {"two parts apart from the start",
         {{"v1", "a", "b"}, {"v2", "a", "b"}, {"v3", "c", "d"}, {"v4", "c", "d"}, {"v0", "0", "z"}},
         {{"v1", "v2"}, {"v3", "v4"}}},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        dcshort_graph const g(table(r.branches));
        EXPECT_EQ(loops_of(g), r.loops);
        // The set in loops_of would merge a loop reported twice, so the raw number of loops is
        // compared as well.
        EXPECT_EQ(g.dcshort_loops.size(), r.loops.size());
        for (auto const& loop : g.dcshort_loops) {
            EXPECT_TRUE(std::is_sorted(loop.begin(), loop.end())); // identity order
        }
        EXPECT_TRUE(std::is_sorted(g.dcshort_loops.begin(), g.dcshort_loops.end(),
                                   granite::circuit::topology::loopCompare));
    }
}

TEST_F(dcshort, three_in_parallel_give_two_independent_loops) {
    // The tree edge is the first branch in identity order; each other branch closes a loop
    // with it.
    dcshort_graph const g(table({{"v1", "a", "0"}, {"v2", "a", "0"}, {"v3", "a", "0"}}));
    // Three branches between two nets: one is the tree edge, and the other two close a loop each,
    // so 3 - 2 + 1 = 2.
    ASSERT_EQ(g.dcshort_loops.size(), 2U);
    auto const& first = g.dcshort_loops[0];
    auto const& second = g.dcshort_loops[1];
    ASSERT_EQ(first.size(), 2U);
    ASSERT_EQ(second.size(), 2U);
    std::set<id> const all{first[0], first[1], second[0], second[1]};
    // Two loops of two branches name four in total; three different ids among them means one is
    // shared.
    EXPECT_EQ(all.size(), 3U); // the loops share exactly one branch
}

TEST_F(dcshort, building_numbers_nets_in_order_of_first_appearance) {
    dcshort_graph g;
    EXPECT_TRUE(g.dcshort_loops.empty());
    dcshort_graph::branch_table t;
    t.emplace(dev("v1"), std::make_pair(net("a"), net("b")));
    EXPECT_TRUE(g.create_dcshort_graph(t));
    ASSERT_EQ(boost::num_vertices(g.adjacency), 2U);
    // The first branch names a before b, so a becomes vertex 0 and b vertex 1.
    EXPECT_EQ(g.adjacency[0].node, net("a"));
    EXPECT_EQ(g.adjacency[1].node, net("b"));
    EXPECT_EQ(boost::num_edges(g.adjacency), 1U);
}

TEST_F(dcshort, edges_and_paths) {
    dcshort_graph g;
    dcshort_graph::branch_table t;
    // Two branches under one device id keep their insertion order.
    t.emplace(dev("v1"), std::make_pair(net("a"), net("b")));
    t.emplace(dev("v1"), std::make_pair(net("b"), net("c")));
    g.create_dcshort_graph(t);
    // The vertex numbers follow from the order of insertion: a and b come with the first branch, c
    // with the second.
    std::uint64_t a = 0;
    std::uint64_t b = 1;
    std::uint64_t c = 2;
    EXPECT_EQ(g.get_edge_device_id(b, a), dev("v1")); // either orientation
    EXPECT_EQ(g.get_edge_device_id(a, c), id());      // no edge: the empty id

    // Each vertex is its own predecessor here, so a walk back from c stays at c and the path is
    // empty.
    std::vector<std::uint64_t> predecessors{0, 1, 2};
    EXPECT_TRUE(g.recover_dcshort_path(a, a, predecessors).empty());
    EXPECT_TRUE(g.recover_dcshort_path(a, c, predecessors).empty()); // never reaches a
    // Read backwards from c: vertex 2 came from 1 and 1 from 0, two hops that both lie on v1.
    predecessors = {0, 0, 1};
    EXPECT_EQ(g.recover_dcshort_path(a, c, predecessors), (std::vector<id>{dev("v1"), dev("v1")}));
    // Now c claims to come straight from a. No branch joins them, so the hop adds the empty id and
    // is not dropped.
    predecessors = {0, 1, 0}; // a hop without an edge
    EXPECT_EQ(g.recover_dcshort_path(a, c, predecessors), std::vector<id>{id()});

    // Comparing needs at least one device in the loop, so an empty one throws.
    EXPECT_THROW(static_cast<void>(granite::circuit::topology::loopCompare({}, {dev("v1")})),
                 std::out_of_range);
}

TEST_F(dcshort, many_separate_loops) {
    // 2000 separate pairs of parallel sources: one loop each.
    dcshort_graph::branch_table t;
    for (int i = 0; i < 2000; ++i) {
        std::string const a = "a" + std::to_string(i);
        std::string const b = "b" + std::to_string(i);
        // Pair i gets devices 2i and 2i + 1, so halving a device number gives its pair: v6 and v7
        // both belong to pair 3.
        t.emplace(dev("v" + std::to_string(2 * i)), std::make_pair(net(a), net(b)));
        t.emplace(dev("v" + std::to_string(2 * i + 1)), std::make_pair(net(a), net(b)));
    }
    dcshort_graph const g(t);
    ASSERT_EQ(g.dcshort_loops.size(), 2000U);
    for (auto const& loop : g.dcshort_loops) {
        ASSERT_EQ(loop.size(), 2U);
        // Both devices of one pair.
        std::string const first(loop[0].get_name());
        std::string const second(loop[1].get_name());
        // Drops the leading "v" to leave the number.
        int const x = std::stoi(first.substr(1));
        int const y = std::stoi(second.substr(1));
        EXPECT_EQ(x / 2, y / 2) << first << " " << second;
    }
}

} // namespace
