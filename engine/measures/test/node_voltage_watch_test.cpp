// The watched fill of the node-voltage cells: it writes every cell as the plain fill does,
// hands the watched values to the watcher's row by slot (slot 0 for the rest) and tells
// whether every watched value is a finite real strictly inside its limits.
#include "voltaic/measures/node_voltage_watch.h"

#include <granite/params/expression_value.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace {

namespace vo = voltaic::output;

constexpr double csInf = std::numeric_limits<double>::infinity();
constexpr double csNan = std::numeric_limits<double>::quiet_NaN();

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct watched_cells {
    std::array<granite::expression_value, 3> cells;
    vo::node_voltage_watch w;
    std::array<double, 4> row{};
    watched_cells() {
        // Cells at solution indexes 2, 0 and 3, in that fill order.
        w.add(&cells[0], 2);
        w.add(&cells[1], 0);
        w.add(&cells[2], 3);
    }
};

TEST(node_voltage_watch, fills_nothing_while_nobody_holds_it) {
    watched_cells c;
    double const solution[] = {1.0, 2.0, 3.0, 4.0};
    EXPECT_FALSE(c.w.fill(solution));
    ASSERT_TRUE(c.w.take());
    EXPECT_FALSE(c.w.take()) << "one watcher at a time";
    EXPECT_FALSE(c.w.fill(solution)) << "no row to write to yet";
    EXPECT_EQ(c.w.fills(), 0U);
    EXPECT_EQ(c.cells[0].get_double(), 0.0);
    c.w.write_to(c.row.data());
    EXPECT_TRUE(c.w.fill(solution));
    c.w.give_back();
    EXPECT_FALSE(c.w.fill(solution));
    EXPECT_TRUE(c.w.take()) << "given back, it can be taken again";
}

TEST(node_voltage_watch, writes_every_cell_as_the_plain_fill_and_tests_the_watched_ones) {
    watched_cells c;
    ASSERT_TRUE(c.w.take());
    c.w.write_to(c.row.data());
    EXPECT_EQ(c.w.position(&c.cells[1]), 1U);
    granite::expression_value other;
    EXPECT_EQ(c.w.position(&other), vo::node_voltage_watch::npos);
    c.w.watch(c.w.position(&c.cells[0]), 0.0, 1.0, 2);
    c.w.watch(c.w.position(&c.cells[2]), -1.0, 0.5, 3);
    // A bound cell (written through the pointer before) and a complex one become plain reals.
    double bound = 7.0;
    c.cells[1] = granite::expression_value(&bound);
    c.cells[2].set_complex({1.0, 2.0});
    std::vector<double> solution = {-0.0, 9.0, 0.35, 0.25};
    ASSERT_TRUE(c.w.fill(solution.data()));
    EXPECT_EQ(c.w.fills(), 1U);
    EXPECT_TRUE(c.w.inside());
    for (std::size_t i = 0; i < 3; ++i) {
        granite::expression_value plain;
        plain.set_double(solution[std::array<std::size_t, 3>{2, 0, 3}[i]]);
        EXPECT_EQ(c.cells[i].get_flags(), plain.get_flags()) << i;
        EXPECT_TRUE(same_bits(c.cells[i].get_double(), plain.get_double())) << i;
    }
    EXPECT_EQ(bound, 7.0) << "a bound cell's storage is left alone";
    EXPECT_TRUE(same_bits(c.row[2], 0.35));
    EXPECT_TRUE(same_bits(c.row[3], 0.25));
    EXPECT_TRUE(same_bits(c.row[0], -0.0)) << "the unwatched cell's value goes to slot 0";

    // Each way out of the test: at a limit (strict), beyond it, NaN, an infinity.
    for (double const x : {0.0, 1.0, 1.5, -2.0, csNan, csInf, -csInf}) {
        solution[2] = x;
        ASSERT_TRUE(c.w.fill(solution.data()));
        EXPECT_FALSE(c.w.inside()) << x;
        EXPECT_TRUE(same_bits(c.row[2], x)) << x;
    }
    solution[2] = 0.5;
    ASSERT_TRUE(c.w.fill(solution.data()));
    EXPECT_TRUE(c.w.inside());
    // A cell nobody watches fails the test only when it holds no finite value.
    solution[0] = csNan;
    ASSERT_TRUE(c.w.fill(solution.data()));
    EXPECT_FALSE(c.w.inside());
    solution[0] = 1e300;
    ASSERT_TRUE(c.w.fill(solution.data()));
    EXPECT_TRUE(c.w.inside());
    // Unwatched again: its value goes to slot 0, any finite value passes.
    c.w.unwatch(c.w.position(&c.cells[0]));
    c.row[2] = 42.0;
    solution[2] = 5.0;
    ASSERT_TRUE(c.w.fill(solution.data()));
    EXPECT_TRUE(c.w.inside());
    EXPECT_EQ(c.row[2], 42.0);
    EXPECT_EQ(c.w.fills(), 12U);
}

} // namespace
