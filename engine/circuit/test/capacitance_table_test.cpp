// The capacitance table: merging by symmetric difference, values read at the time asked, and
// the printed table.
#include "voltaic/circuit/capacitance_table.h"

#include "granite/circuit/flattened/names.h"
#include "granite/circuit/flattened/node.h"

#include <gtest/gtest.h>

#include <sstream>

using granite::circuit::id;
using voltaic::solver::capacitance_table;

namespace {

// The names member comes first because the nodes below are initialised from it. Nodes a and
// a_again are two objects that share the name "a", which lets a test tell node identity from node
// name.
struct fixture {
    granite::circuit::names names;
    granite::circuit::node a{names.get_map(id::evNet).add_name("a")};
    granite::circuit::node b{names.get_map(id::evNet).add_name("b")};
    granite::circuit::node a_again{names.get_map(id::evNet).add_name("a")};
    granite::circuit::node nameless{};
};

} // namespace

// The set for node a goes {c}, {}, {c} over the three inserts. After the second one the node keeps
// its place in the table with an empty set, which is why at() does not throw and the capacitance
// reads 0.
TEST(capacitance_table, a_slot_inserted_twice_cancels_and_a_third_time_returns) {
    fixture f;
    double c = 2e-12;
    capacitance_table t;
    t.insert(&f.a, {&c});
    EXPECT_DOUBLE_EQ(t.get_node_cap(&f.a), 2e-12);
    t.insert(&f.a, {&c});
    EXPECT_TRUE(t.table.at(&f.a).empty());
    EXPECT_EQ(t.get_node_cap(&f.a), 0.0);
    t.insert(&f.a, {&c});
    EXPECT_DOUBLE_EQ(t.get_node_cap(&f.a), 2e-12);
    EXPECT_EQ(t.get_node_cap(&f.b), 0.0); // not in the table
}

TEST(capacitance_table, merged_tables_and_values_read_when_asked) {
    fixture f;
    double c1 = 1e-12, c2 = 3e-12, c3 = 5e-12;
    capacitance_table left, right;
    left.insert(&f.a, {&c1, &c2});
    right.insert(&f.a, {&c2, &c3});
    right.insert(&f.b, {&c3});
    // For node a, {c1, c2} merged with {c2, c3} drops the shared c2 and leaves 1e-12 + 5e-12; node
    // b exists only on the right and is taken over whole.
    left += right;
    EXPECT_DOUBLE_EQ(left.get_node_cap(&f.a), c1 + c3);
    EXPECT_DOUBLE_EQ(left.get_node_cap(&f.b), c3);
    c3 = 7e-12; // the device was evaluated again
    EXPECT_DOUBLE_EQ(left.get_node_cap(&f.b), 7e-12);
}

TEST(capacitance_table, named_table_keeps_the_first_node_of_a_name_and_raises_the_largest) {
    fixture f;
    double c1 = 1e-12, c2 = 3e-12, c3 = 4e-12;
    capacitance_table t;
    t.insert(&f.a, {&c1});
    t.insert(&f.a_again, {&c2});
    t.insert(&f.b, {&c3});
    // The argument goes in as a lower bound and comes back as the largest capacitance seen, here
    // raised from 1e-15 to 4e-12.
    double largest = 1e-15;
    auto named = t.get_cap_table(largest);
    ASSERT_EQ(named.size(), 2u);
    auto const* first = std::min(&f.a, &f.a_again); // table order is node address order
    EXPECT_DOUBLE_EQ(named.at("a"), first == &f.a ? c1 : c2);
    EXPECT_DOUBLE_EQ(named.at("b"), c3);
    EXPECT_DOUBLE_EQ(largest, c3);
    double big = 1.0;
    (void)t.get_cap_table(big);
    EXPECT_EQ(big, 1.0); // never lowered
}

TEST(capacitance_table, printed_table) {
    fixture f;
    double c1 = 2.5e-12, c2 = 1e-9;
    capacitance_table t;
    std::ostringstream empty;
    empty << t;
    std::string const banner = "============================\n=  NODE CAPACITANCE TABLE  "
                               "=\n============================\n";
    EXPECT_EQ(empty.str(), banner);
    // Inserted b first, yet a is printed first: the order follows the node addresses, and a is
    // declared before b in the fixture.
    t.insert(&f.b, {&c2});
    t.insert(&f.a, {&c1});
    std::ostringstream os;
    os << t;
    EXPECT_EQ(
        os.str(),
        banner +
            " NODE NAME     a\n CAPACITANCE   2.5e-12\n NODE NAME     b\n CAPACITANCE   1e-09\n");
}
