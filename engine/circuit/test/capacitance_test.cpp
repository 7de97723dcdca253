// Which dynamic entries count as capacitance at a node.
#include "voltaic/circuit/capacitance_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace voltaic::solver;
namespace sid = voltaic::stamp_id;

TEST(capacitance_node, entries_that_load_a_node) {
    double v = 1e-12;
    // One case: the entry to build, the set of node numbers treated as a single node, and whether
    // the entry's value should be found there.
    struct row {
        char const* why;
        std::function<std::unique_ptr<stamp>()> make;
        std::set<std::uint64_t> nodes;
        bool counts;
    };
    // Row and column pairs are both (1, 2), the pattern of a capacitor between nodes 1 and 2. With
    // both nodes in the set its +v, +v, -v and -v cancel, so that case expects nothing.
    auto quartet_ab = [&] {
        return std::make_unique<quartet>(1, 2, 1, 2, &v, sid::linear_dynamic);
    };
    // A capacitor to ground is stored as its one diagonal element, so ground itself does not
    // appear in the entry; the table still expects it to count when seen from node 0.
    auto single_aa = [&] { return std::make_unique<singleton>(1, 1, &v, sid::linear_dynamic); };
    row const rows[] = {
        {"capacitor a-b seen from a", quartet_ab, {1}, true},
        {"capacitor a-b seen from b", quartet_ab, {2}, true},
        {"capacitor a-b with a and b one node", quartet_ab, {1, 2}, false},
        {"capacitor a-b from another node", quartet_ab, {3}, false},
        {"capacitor a-ground seen from a", single_aa, {1}, true},
        {"capacitor a-ground seen from ground", single_aa, {0}, true},
        {"singleton off the diagonal",
         [&] { return std::make_unique<singleton>(1, 2, &v, sid::linear_dynamic); },
         {1},
         false},
        {"singleton on the ground row",
         [&] { return std::make_unique<singleton>(0, 0, &v, sid::linear_dynamic); },
         {0},
         false},
        {"negated singleton on the diagonal",
         [&] { return std::make_unique<neg_singleton>(4, 4, &v, sid::linear_dynamic); },
         {4},
         true},
        {"row doublet on its row and a column",
         [&] { return std::make_unique<row_doublet>(1, 1, 2, &v, sid::linear_dynamic); },
         {1},
         true},
        {"row doublet from ground",
         [&] { return std::make_unique<row_doublet>(1, 0, 2, &v, sid::linear_dynamic); },
         {0},
         true},
        {"row doublet with equal columns",
         [&] { return std::make_unique<row_doublet>(1, 1, 1, &v, sid::linear_dynamic); },
         {1},
         false},
        {"column doublet on one of its rows",
         [&] { return std::make_unique<col_doublet>(1, 2, 2, &v, sid::linear_dynamic); },
         {2},
         true},
        {"column doublet off its rows",
         [&] { return std::make_unique<col_doublet>(1, 2, 3, &v, sid::linear_dynamic); },
         {3},
         false},
        {"a plain entry never counts",
         [&] { return std::make_unique<stamp>(&v, sid::linear_dynamic); },
         {0},
         false},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto e = r.make();
        // The constructor takes one node number; the whole set is put in place afterwards, before
        // anything is collected.
        capacitance_node n(*r.nodes.begin());
        n.nodes = r.nodes;
        // The null pointer beside the entry checks that gaps in the list are skipped.
        auto got = n.get_node_stamps({e.get(), nullptr});
        EXPECT_EQ(got.size(), r.counts ? 1u : 0u);
        // Guarded because begin() of an empty set must not be dereferenced. What is compared is
        // the address of the value, not the number stored there.
        if (r.counts) {
            EXPECT_EQ(*got.begin(), &v);
        }
    }
}

// A node keeps what it has collected between calls, so a second pass over the same entries is no
// fresh start: the first returns both value addresses, the second returns none, and slots holds 4
// after two passes over 2 entries. Collecting anew takes a new node.
TEST(capacitance_node, collecting_again_doubles_the_counts_and_finds_nothing) {
    double c1 = 1e-12, c2 = 2e-12;
    quartet a(1, 2, 1, 2, &c1, sid::linear_dynamic);
    singleton b(1, 1, &c2, sid::linear_dynamic);
    capacitance_node n(1);
    EXPECT_EQ(n.nodes, std::set<std::uint64_t>{1});
    std::vector<stamp*> const entries{&a, &b};
    EXPECT_EQ(n.get_node_stamps(entries), (std::set<double*>{&c1, &c2}));
    EXPECT_TRUE(n.get_node_stamps(entries).empty());
    EXPECT_EQ(n.slots.size(), 4u);
}
