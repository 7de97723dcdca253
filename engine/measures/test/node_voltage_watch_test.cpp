// The watched fill of the node-voltage cells: it writes every cell as the plain fill does,
// hands the watched values to the watcher's row by slot (slot 0 for the rest) and tells
// whether every watched value is a finite real strictly inside its limits.
#include "voltaic/measures/node_voltage_watch.h"

#include <granite/params/expression_value.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <string>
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

// Each cell takes part in the test and reaches its slot whatever its place in the fill, and
// slot 0 ends with the last unwatched cell's value: fills of 1 to 7 cells, the odd ones watched
// inside (0, 1), each cell in turn taken out of the test.
TEST(node_voltage_watch, tests_every_cell_of_fills_of_any_size) {
    for (std::size_t n = 1; n <= 7; ++n) {
        std::vector<granite::expression_value> cells(n);
        vo::node_voltage_watch w;
        for (std::size_t i = 0; i < n; ++i)
            w.add(&cells[i], n - 1 - i);
        ASSERT_TRUE(w.take());
        std::vector<double> row(n + 1, -1.0);
        w.write_to(row.data());
        for (std::uint32_t i = 1; i < n; i += 2)
            w.watch(i, 0.0, 1.0, i + 1);
        std::vector<double> solution(n);
        auto const value = [&](std::size_t i) -> double& { return solution[n - 1 - i]; };
        for (std::size_t i = 0; i < n; ++i)
            value(i) = 0.25 + 0.01 * static_cast<double>(i);
        ASSERT_TRUE(w.fill(solution.data()));
        EXPECT_TRUE(w.inside()) << n;
        EXPECT_EQ(row[0], value((n - 1) / 2 * 2)) << n;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(cells[i].get_double(), value(i)) << n << " " << i;
            if (i % 2 == 1) {
                EXPECT_EQ(row[i + 1], value(i)) << n << " " << i;
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            double const kept = value(i);
            std::vector<double> outs = {csNan, csInf, -csInf};
            if (i % 2 == 1) {
                outs.insert(outs.end(), {0.0, 1.0, -2.0, 2.0});
            }
            for (double const x : outs) {
                value(i) = x;
                ASSERT_TRUE(w.fill(solution.data()));
                EXPECT_FALSE(w.inside()) << n << " " << i << " " << x;
            }
            value(i) = kept;
        }
        ASSERT_TRUE(w.fill(solution.data()));
        EXPECT_TRUE(w.inside()) << n;
        for (std::uint32_t i = 1; i < n; i += 2)
            w.unwatch(i);
        ASSERT_TRUE(w.fill(solution.data()));
        EXPECT_EQ(row[0], value(n - 1)) << n;
    }
}

// A watched cell whose named readers all sleep is left as it was; every other cell holds the
// plain fill's value after each fill, and one left so gets the last fill's value back as soon
// as a reader wakes, it is unwatched, the watch is settled or given back. Readers: a and b of
// cell 0 (watched), a of cell 2 (watched), one nobody names of cell 1 (watched), none of the
// rest.
TEST(node_voltage_watch, leaves_unwritten_only_cells_whose_readers_all_sleep) {
    std::array<granite::expression_value, 4> cells;
    vo::node_voltage_watch w;
    for (std::size_t i = 0; i < cells.size(); ++i)
        w.add(&cells[i], i);
    int const a = 0;
    int const b = 0;
    w.read_by(0, &a);
    w.read_by(0, &b);
    w.read_by(0, &a); // once each
    w.read_by(2, &a);
    w.read_by(1, nullptr);
    w.read_by(1, &b);
    ASSERT_TRUE(w.take());
    std::array<double, 5> row{};
    w.write_to(row.data());
    for (std::uint32_t p = 0; p < 4; ++p)
        w.watch(p, -10.0, 10.0, p + 1);
    std::array<double, 4> solution{};
    std::array<double, 4> last{};
    std::array<bool, 4> watched{true, true, true, true};
    auto fill = [&](double base) {
        for (std::size_t i = 0; i < 4; ++i) {
            solution[i] = base + static_cast<double>(i);
            cells[i].set_double(-7.0); // what a fill leaves shows
        }
        ASSERT_TRUE(w.fill(solution.data()));
        for (std::size_t i = 0; i < 4; ++i) {
            if (watched[i]) {
                EXPECT_EQ(row[i + 1], solution[i]) << base << " " << i;
            }
        }
        last = solution;
    };
    // Which cells hold the last fill's value (else -7).
    auto holding = [&]() {
        std::string out;
        for (std::size_t i = 0; i < 4; ++i) {
            double const x = cells[i].get_double();
            EXPECT_TRUE(x == last[i] || x == -7.0) << i;
            out += x == last[i] ? '1' : '0';
        }
        return out;
    };
    fill(1.0);
    EXPECT_EQ(holding(), "1111");
    w.sleep(w.reader(&a));
    fill(2.0);
    EXPECT_EQ(holding(), "1101") << "cell 2: its only reader sleeps; cell 0: b reads it";
    w.sleep(w.reader(&b));
    EXPECT_EQ(holding(), "1101") << "asleep after the fill: written by it";
    fill(3.0);
    EXPECT_EQ(holding(), "0101") << "cell 1 has a reader nobody names, cell 3 none";
    w.wake(w.reader(&b));
    EXPECT_EQ(holding(), "1101") << "b awake: cell 0 written at once";
    w.sleep(w.reader(&b));
    fill(4.0);
    EXPECT_EQ(holding(), "0101");
    w.settle();
    EXPECT_EQ(holding(), "1111");
    fill(5.0);
    w.unwatch(2);
    watched[2] = false;
    EXPECT_EQ(holding(), "0111") << "unwatched: written at once";
    fill(6.0);
    EXPECT_EQ(holding(), "0111");
    w.written_elsewhere(); // the store wrote every cell itself
    for (std::size_t i = 0; i < 4; ++i)
        cells[i].set_double(100.0 + static_cast<double>(i));
    w.wake(w.reader(&a));
    EXPECT_EQ(cells[0].get_double(), 100.0) << "not overwritten with the fill's value";
    w.sleep(w.reader(&a));
    fill(7.0);
    EXPECT_EQ(holding(), "0111");
    w.give_back();
    EXPECT_EQ(holding(), "1111");
    EXPECT_FALSE(w.fill(solution.data()));
    // Taken again, nobody sleeps.
    ASSERT_TRUE(w.take());
    w.write_to(row.data());
    for (std::uint32_t p = 0; p < 4; ++p)
        w.watch(p, -10.0, 10.0, p + 1);
    watched[2] = true;
    fill(8.0);
    EXPECT_EQ(holding(), "1111");
}

} // namespace
