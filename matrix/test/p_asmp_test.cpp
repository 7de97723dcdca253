// The partitioned static-pattern matrix against the unpartitioned one.
#include "voltaic/matrix/p_asmp.h"

#include "partition_fixtures.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/pbsmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace voltaic::matrix::test {
namespace {

// Loads m's values into a static-pattern matrix through its own element lookup (external
// numbers) and leaves it ready to refactor.
void load(asmp& a, const mna_matrix& m) {
    a.clear();
    for (const entry& e : m.entries) {
        double* v = a.find_element(e.row, e.col, false);
        ASSERT_NE(v, nullptr) << e.row << "," << e.col;
        *v += e.value;
    }
    a.state = matrix::Initial;
}

// The unpartitioned static-pattern matrix of m, ordered as the engine orders.
std::unique_ptr<asmp> plain_asmp(const mna_matrix& m, std::unique_ptr<bsmp>& ordered) {
    ordered = preordered_bsmp(m);
    EXPECT_TRUE(ordered->reorder(0.5, 0.0, 100, true));
    auto a = std::make_unique<asmp>();
    a->init(*ordered);
    return a;
}

std::vector<double> solved(matrix& a, std::vector<double> b) {
    a.solve(b.data());
    return b;
}

class PAsmp : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { set_ordering_options(); }
};

TEST_P(PAsmp, SolvesAfterInitAndRefactorsAsTheUnpartitionedMatrix) {
    const int P = GetParam();
    partitioned x(grid_mna(30, 30, {0, 29, 435, 899}, 7), P);
    ASSERT_NE(x.map, nullptr);
    const int n = x.values.n;
    pbsmp blocks(x.map.get());
    blocks.setup_submatrices();
    ASSERT_TRUE(blocks.reorder(0.5, 0.0, 4, true, 40.0));
    p_asmp m;
    m.init(blocks);
    EXPECT_EQ(m.state, matrix::Factorized);
    EXPECT_EQ(m.rows(), n);
    EXPECT_EQ(m.get_num_blocks(), static_cast<unsigned>(P));
    EXPECT_EQ(m.get_sub_asmp()[static_cast<std::size_t>(P)].get_rowborder_size(),
              x.map->get_border_size());
    EXPECT_LE(m.nonzeros(), blocks.nonzeros() + 1);

    // The same factors as the partitioned Sparse matrix, and to rounding the unpartitioned
    // matrix's solution (which eliminates in another order).
    std::unique_ptr<bsmp> ordered;
    std::unique_ptr<asmp> reference = plain_asmp(x.values, ordered);
    const std::vector<double> b = random_rhs(n, 21);
    EXPECT_LT(relative_difference(solved(m, b), solved(blocks, b), n), 1e-13)
        << "straight after init";
    EXPECT_LT(relative_difference(solved(m, b), solved(*reference, b), n), 1e-12)
        << "straight after init";

    for (unsigned seed : {31U, 32U}) {
        SCOPED_TRACE(seed);
        const mna_matrix next = revalued(x.values, seed);
        load(m, next);
        load(*reference, next);
        m.lu();
        reference->lu();
        EXPECT_EQ(m.state, matrix::Factorized);
        EXPECT_FALSE(m.small_pivot);
        EXPECT_LT(relative_difference(solved(m, b), solved(*reference, b), n), 1e-12);
        // Refactored in the partitioned order: as a fresh partitioned ordering of the new values.
        ASSERT_TRUE(load(blocks, *x.source, next));
        blocks.lu();
        EXPECT_LT(relative_difference(solved(m, b), solved(blocks, b), n), 1e-13);
    }
    // At least each slot's row, column and value (the column chains are not linked here).
    EXPECT_GT(m.get_mem_usage(), sizeof(p_asmp) + 16 * static_cast<std::size_t>(m.nonzeros()));
}

INSTANTIATE_TEST_SUITE_P(Parts, PAsmp, ::testing::Values(1, 2, 4));

// The block scheme (the parts in parallel, then the border rows pipelined over the worker
// threads) does each row's arithmetic exactly as the row-by-row factorisation does.
TEST(PAsmpBlocks, BlockwiseFactorsEqualRowByRowFactorsBitForBit) {
    set_ordering_options();
    partitioned x(grid_mna(40, 40, {0, 1599}, 23), 8);
    ASSERT_NE(x.map, nullptr);
    pbsmp blocks(x.map.get());
    blocks.setup_submatrices();
    ASSERT_TRUE(blocks.reorder(0.5, 0.0, 100, true, 100.0)) << blocks.get_error();
    p_asmp m;
    m.init(blocks);
    // Enough border rows for them to be factored by the pipeline of worker threads.
    ASSERT_GE(x.map->get_border_size(), 64);

    load(m, revalued(x.values, 41));
    std::vector<double> loaded(static_cast<std::size_t>(m.nonzeros()) + 1),
        blockwise(loaded.size()), rowwise(loaded.size());
    m.save(loaded.data());
    m.lu();
    m.save(blockwise.data());
    m.restore(loaded.data());
    m.state = matrix::Initial;
    m.asmp::lu();
    m.save(rowwise.data());
    for (std::size_t k = 1; k < loaded.size(); ++k)
        ASSERT_EQ(blockwise[k], rowwise[k]) << "slot " << k;
}

TEST(PAsmpBlocks, APartWithoutInternalColumnsOnlyFeedsTheBorder) {
    set_ordering_options();
    mna_matrix g = grid_mna(6, 6, {0}, 4);
    const int n = g.n;
    std::vector<int> assignment(static_cast<std::size_t>(n));
    for (int v = 1; v <= n; ++v)
        assignment[static_cast<std::size_t>(v) - 1] = v <= n / 2 ? 0 : 1;
    assignment[static_cast<std::size_t>(n / 4) - 1] = 2;
    partitioned x(g, 3, assignment);
    ASSERT_NE(x.map, nullptr);
    ASSERT_EQ(x.map->get_part_cols(2), 0);
    pbsmp blocks(x.map.get());
    blocks.setup_submatrices();
    ASSERT_TRUE(blocks.reorder(0.5, 0.0, true));
    p_asmp m;
    m.init(blocks);
    sub_asmp& empty = m.get_sub_asmp()[2];
    EXPECT_EQ(empty.get_block_size(), 0);
    EXPECT_EQ(empty.get_rowborder_size(), 1);
    EXPECT_FALSE(empty.is_interconnect());
    EXPECT_EQ(empty.get_rowborder_tail_vec()[0],
              static_cast<unsigned>(empty.get_rowborder_head_vec()[0]))
        << "an empty part run";
    const std::vector<double> b = random_rhs(n, 5);
    EXPECT_LT(relative_difference(solved(m, b), dense_solution(g, b), n), 1e-11);
    const mna_matrix next = revalued(g, 6);
    load(m, next);
    m.lu();
    EXPECT_LT(relative_difference(solved(m, b), dense_solution(next, b), n), 1e-11);
}

// Where a pivot is made to vanish after the ordering: the flag must be set by whichever
// block meets it, and stay clear otherwise.
TEST(PAsmpBlocks, AFlooredPivotInAnyBlockSetsSmallPivot) {
    set_ordering_options();
    partitioned x(grid_mna(12, 12, {0, 143}, 17), 3);
    ASSERT_NE(x.map, nullptr);
    ASSERT_GT(x.map->get_border_size(), 0);
    pbsmp blocks(x.map.get());
    blocks.setup_submatrices();
    ASSERT_TRUE(blocks.reorder(0.5, 0.0, true));
    p_asmp m;
    m.init(blocks);
    const int n = m.rows();
    const int border_first = n - x.map->get_border_size() + 1;
    struct where {
        const char* why;
        int internal_row; // 0: nothing changed
    };
    const std::vector<where> cases = {
        {"no vanishing pivot", 0},
        {"first pivot of part 0", 1},
        {"first pivot of the last part", x.map->get_col_start()[2]},
        {"first border row", border_first},
        {"last border row", n},
    };
    for (const where& c : cases) {
        SCOPED_TRACE(c.why);
        load(m, x.values);
        if (c.internal_row != 0) {
            // The pivot of the row is its diagonal less what the elimination subtracts, so taking
            // the factored pivot off the diagonal leaves a pivot of rounding size.
            m.lu();
            const double pivot = 1.0 / m.core->ASMPvalue[m.core->ASMPdiagPtr[c.internal_row]];
            load(m, x.values);
            *m.find_element(m.core->ASMProwMapOut[c.internal_row],
                            m.core->ASMPcolMapOut[c.internal_row], false) -= pivot;
        }
        m.lu();
        EXPECT_EQ(m.small_pivot, c.internal_row != 0);
        if (c.internal_row != 0) {
            EXPECT_DOUBLE_EQ(m.core->ASMPvalue[m.core->ASMPdiagPtr[c.internal_row]],
                             1.0 / m.pivot_floor);
        }
    }
}

TEST(PAsmpBlocks, ExternalNumbersBeyondTheUnknownsAreRefusedAndLeaveNoCore) {
    set_ordering_options();
    // Two unknowns numbered 1 and 7: the core's maps reach only to 3.
    mna_matrix m;
    m.n = 7;
    for (entry e : std::vector<entry>{{1, 1, 2.0}, {7, 7, 2.0}, {1, 7, -1.0}, {7, 1, -1.0}})
        m.entries.push_back(e);
    partitioned x(m, 1, {0, 0});
    ASSERT_NE(x.map, nullptr);
    pbsmp blocks(x.map.get());
    blocks.setup_submatrices();
    ASSERT_TRUE(blocks.reorder(0.5, 0.0, true));
    p_asmp a;
    EXPECT_THROW(a.init(blocks), std::out_of_range);
    EXPECT_EQ(a.core, nullptr);
    EXPECT_EQ(a.rows(), 0);
    std::vector<double> b(8, 1.0);
    a.solve(b.data());
    EXPECT_EQ(b[7], 1.0);
}

TEST(PAsmpBlocks, RecordsSizeTheirLists) {
    sub_asmp s;
    EXPECT_TRUE(s.is_interconnect());
    s.set_block_size(4);
    s.set_rowborder_size(2);
    EXPECT_EQ(s.get_row_head_vec().size(), 5U);
    EXPECT_EQ(s.get_rowborder_head_vec().size(), 2U);
    EXPECT_EQ(s.get_rowborder_tail_vec().size(), 2U);
    EXPECT_FALSE(s.is_interconnect());
    EXPECT_GE(s.get_mem_usage(), sizeof(sub_asmp) + 4 * 9);
    p_asmp empty;
    EXPECT_EQ(empty.rows(), 0);
    std::vector<double> b{0.0, 1.0};
    empty.solve(b.data()); // nothing to do without a core
    empty.lu();
    EXPECT_EQ(b[1], 1.0);
}

} // namespace
} // namespace voltaic::matrix::test
