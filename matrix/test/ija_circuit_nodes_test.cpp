// The compressed-row matrix marking the nodes of a flattened circuit's node table.
#include "voltaic/matrix/ija.h"

#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/nodes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <stdexcept>
#include <string>
#include <vector>

namespace voltaic::matrix::test {
namespace {

namespace gc = granite::circuit;

// A rows x rows pattern from the row starts and column numbers given.
ija pattern(int rows, std::vector<int> const& starts, std::vector<int> const& cols) {
    ija m(rows, static_cast<int>(cols.size()));
    std::copy(starts.begin(), starts.end(), m.row_starts);
    std::copy(cols.begin(), cols.end(), m.col_index);
    return m;
}

class ija_circuit_nodes : public ::testing::Test {
protected:
    void SetUp() override {
        for (char const* name : {"0", "a", "b", "c", "d"})
            table.add_node(names.get_map(gc::id::evNet).add_name(name));
    }
    std::vector<unsigned long> flags() const {
        std::vector<unsigned long> out;
        for (std::uint64_t i = 0; i < table.get_num_nodes(); ++i)
            out.push_back(table.get_node_at(i)->get_types().to_ulong());
        return out;
    }

    gc::names names;
    gc::nodes table;
};

TEST_F(ija_circuit_nodes, conductance_and_capacitance_patterns_set_flags_one_and_two) {
    // G couples a and b; C has an entry in row b at column c and one in row c.
    ija g = pattern(2, {0, 2, 3}, {1, 2, 2});
    ija c = pattern(3, {0, 0, 1, 2}, {3, 3});
    g.mark_nodes(table, gc::node::evNonlinear);
    c.mark_nodes(table, gc::node::evDynamic);
    // ground, a, b, c, d: b is in both, d and ground in neither.
    EXPECT_EQ(flags(), (std::vector<unsigned long>{0, 0b010, 0b110, 0b100, 0}));
}

TEST_F(ija_circuit_nodes, bad_flags_and_indexes_throw) {
    ija g = pattern(2, {0, 1, 2}, {1, 2});
    try {
        g.mark_nodes(table, 16);
        ADD_FAILURE() << "flag 16 accepted";
    } catch (std::out_of_range const& e) {
        EXPECT_EQ(std::string(e.what()).rfind("bitset::set", 0), 0u) << e.what();
    }
    EXPECT_EQ(flags(), (std::vector<unsigned long>(5, 0))) << "nothing marked";

    // Column 7 names no node of the table.
    ija wide = pattern(1, {0, 1}, {7});
    try {
        wide.mark_nodes(table, 1);
        ADD_FAILURE() << "index 7 accepted";
    } catch (gc::invalid_id const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "granite::circuit::invalid_id: Invalid id lookup requested: node index 7");
    }
}

} // namespace
} // namespace voltaic::matrix::test
