// The fast and the classic Markowitz orderings and the sorted exchanges.
#include "sparse_fixtures.h"

#include "../src/spPivot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

std::vector<double> arrow4() {
    // Full first row and column, diagonal elsewhere: eliminating (1,1) first fills everything.
    return {10, 1,  1,  1, //
            1,  10, 0,  0, //
            1,  0,  10, 0, //
            1,  0,  0,  10};
}

TEST(FastOrdering, OneByOneGivesTheReciprocal) {
    frame_ptr f = frame_from_dense(1, {4.0});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    EXPECT_DOUBLE_EQ(f->Diagonal[1]->Real, 0.25);
    EXPECT_EQ(f->Fillins, 0);
    EXPECT_EQ(f->Factored, 1);
    EXPECT_EQ(f->Reordered, 1);
    EXPECT_EQ(f->OrderingNeeded, 0);
}

TEST(FastOrdering, ArrowMatrixIsOrderedWithoutFillIns) {
    // Fault caught: a Markowitz search that takes (1,1) first, filling the whole matrix.
    frame_ptr f = frame_from_dense(4, arrow4());
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    EXPECT_EQ(f->Fillins, 0);
    EXPECT_EQ(f->IntToExtRow[1], 4); // position 4 is taken at once by the quick search
    EXPECT_EQ(f->IntToExtCol[1], 4);
    EXPECT_EQ(check_lists(f.get()), "");
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(f->ExtToIntRow[f->IntToExtRow[i]], i);
}

TEST(FastOrdering, TextbookFillOfAGridAndAFullMatrix) {
    struct row {
        int n;
        std::vector<double> a;
        int fill;
        const char* why;
    } cases[] = {
        // A 4-cycle: whatever is eliminated first links its two neighbours (2 fill-ins), the
        // rest is then a triangle with nothing more to fill.
        {4, {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4}, 2, "a ring of four"},
        // A tridiagonal chain eliminated from its ends: no fill-in at all.
        {5,
         {2, -1, 0, 0, 0, -1, 2, -1, 0, 0, 0, -1, 2, -1, 0, 0, 0, -1, 2, -1, 0, 0, 0, -1, 2},
         0,
         "a chain"},
        // A full matrix has nothing left to fill.
        {3, {4, 1, 1, 1, 4, 1, 1, 1, 4}, 0, "full"},
        // A star (node 1 tied to all others): the leaves first, no fill-in.
        {5,
         {5, 1, 1, 1, 1, 1, 5, 0, 0, 0, 1, 0, 5, 0, 0, 1, 0, 0, 5, 0, 1, 0, 0, 0, 5},
         0,
         "a star"},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.why);
        frame_ptr f = frame_from_dense(c.n, c.a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
        EXPECT_EQ(f->Fillins, c.fill);
        EXPECT_EQ(check_lists(f.get()), "");
    }
}

TEST(FastOrdering, EmptyColumnGetsATinyPivotAndIsRecorded) {
    // External 3 exists only as a row: column 3 has no element at all.
    frame_ptr f = make_frame(0);
    spGetElement(f.get(), 1, 1)->Real = 2;
    spGetElement(f.get(), 1, 2)->Real = 1;
    spGetElement(f.get(), 2, 1)->Real = 1;
    spGetElement(f.get(), 2, 2)->Real = 2;
    spGetElement(f.get(), 3, 1)->Real = 1;
    ASSERT_EQ(f->Size, 3);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    EXPECT_EQ(f->Error, 0);
    EXPECT_EQ(f->FallbackPivots, 1);
    EXPECT_EQ(f->FallbackRow, 3);
    EXPECT_EQ(f->FallbackCol, 3);
    MatrixElement* d = spFindElement(f.get(), f->ExtToIntRow[3], f->ExtToIntCol[3]);
    ASSERT_NE(d, nullptr);
    EXPECT_DOUBLE_EQ(d->Real, 1e12); // reciprocal of the 1e-12 pivot
}

TEST(FastOrdering, AbsoluteThresholdAboveEveryValueUsesTheLargestAsTinyPivot) {
    frame_ptr f = frame_from_dense(2, {0.5, 0.2, 0.1, 0.4});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 1.0, 1, 4), 0);
    // Step 1 makes the 0.5 at (1,1), the largest value, a 1e-12 pivot; step 2 then meets a
    // huge remainder and needs no fallback.
    EXPECT_EQ(f->FallbackPivots, 1);
    EXPECT_EQ(f->FallbackRow, 1);
    EXPECT_EQ(f->FallbackCol, 1);
    EXPECT_DOUBLE_EQ(f->AbsoluteThreshold, 1.0);
}

TEST(FastOrdering, OutOfRangeThresholdsKeepTheFramesOwn) {
    for (double rel : {0.0, 1.5, -1.0}) {
        SCOPED_TRACE(rel);
        frame_ptr f = frame_from_dense(2, {2, 1, 1, 2});
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, rel, -3.0, 1, 4), 0);
        EXPECT_DOUBLE_EQ(f->RelativeThreshold, 0.001);
        EXPECT_DOUBLE_EQ(f->AbsoluteThreshold, 0.0);
    }
}

TEST(FastOrdering, FillBeyondTheRatioStopsWithBothWarningLines) {
    frame_ptr f = frame_from_dense(4, {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4});
    CaptureStdout();
    int result = spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(result, spFILL_LIMIT);
    EXPECT_EQ(f->Factored, 0);
    EXPECT_EQ(f->Error, 0);
    EXPECT_EQ(out, "\n\n Warning: Fill-in (2) is greater than 0 times of nonzeros (12)."
                   "  [ Fillins=2, Elements=14, Nonzeros=(Elements-Fillins)=12 ]\n");
}

TEST(FastOrdering, LongOrderingsReportProgressInTenths) {
    const int n = 100000;
    frame_ptr f = make_frame(0);
    for (int i = 1; i <= n; ++i)
        spGetElement(f.get(), i, i)->Real = 1.0 + i % 7;
    CaptureStdout();
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    std::string out = GetCapturedStdout();
    EXPECT_EQ(out, "Reordering...10%...20%...30%...40%...50%...60%...70%...80%...90%...Done\n");
}

TEST(FastOrdering, MapsAreInversesAfterwardsEvenWithoutTranslation) {
    std::mt19937 rng(7);
    std::vector<double> a = random_circuit(30, 4, 60, rng);
    frame_ptr f = frame_from_dense(34, a, false);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    EXPECT_EQ(f->Translating, 1);
    for (int i = 1; i <= f->Size; ++i) {
        EXPECT_EQ(f->ExtToIntRow[f->IntToExtRow[i]], i);
        EXPECT_EQ(f->ExtToIntCol[f->IntToExtCol[i]], i);
    }
    EXPECT_EQ(check_lists(f.get()), "");
    // The frame translates now: stamping keeps working.
    EXPECT_NE(spGetElement(f.get(), 3, 3), nullptr);
}

TEST(FastOrdering, LargeMatricesWithoutDiagonalPreferenceMatchTheDenseSolve) {
    // 150 rows and more skip the diagonal searches; the entire-matrix search alone orders.
    std::mt19937 rng(11);
    const int nodes = 180, sources = 20, n = nodes + sources;
    std::vector<double> a = random_circuit(nodes, sources, 400, rng);
    frame_ptr f = frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    std::vector<double> b(static_cast<size_t>(n) + 1), x(static_cast<size_t>(n) + 1);
    std::vector<double> dense_b(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i)
        b[static_cast<size_t>(i)] = dense_b[static_cast<size_t>(i - 1)] = std::sin(i);
    spSolve(f.get(), b.data(), x.data());
    ASSERT_TRUE(dense_solve(n, a, dense_b));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[static_cast<size_t>(i)], dense_b[static_cast<size_t>(i - 1)],
                    1e-8 * (1 + std::fabs(dense_b[static_cast<size_t>(i - 1)])));
}

TEST(FastOrdering, EliminationLimitLeavesTheBorderInPlace) {
    // Steps 1..2 only: rows and columns 3 and 4 are never pivoted on.
    std::vector<double> a = {4, 1, 1, 0, //
                             1, 4, 0, 1, //
                             1, 0, 4, 1, //
                             0, 1, 1, 4};
    frame_ptr f = frame_from_dense(4, a);
    f->EliminationLimit = 3;
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    for (int i = 3; i <= 4; ++i) {
        EXPECT_EQ(f->IntToExtRow[i], i);
        EXPECT_EQ(f->IntToExtCol[i], i);
    }
}

TEST(SortedExchange, ListsStaySortedAndValuesMoveWithTheirRows) {
    std::mt19937 rng(3);
    std::vector<double> a = random_circuit(12, 2, 30, rng);
    const int n = 14;
    frame_ptr f = frame_from_dense(n, a, false);
    spcLinkRows(f.get());
    spcCreateInternalVectors(f.get());
    spcRowExchange(f.get(), 2, 9);
    spcColExchange(f.get(), 11, 4);
    spcRowExchange(f.get(), 5, 5);
    for (int i = 1; i <= n; ++i)
        f->Diagonal[i] = spcFindDiag(f.get(), i);
    EXPECT_EQ(check_lists(f.get()), "");
    // Through the maps the matrix is unchanged.
    EXPECT_EQ(dense_of(f.get(), n), a);
    EXPECT_EQ(f->IntToExtRow[2], 9);
    EXPECT_EQ(f->IntToExtCol[4], 11);
}

TEST(ClassicOrdering, SolvesAndKeepsListsSortedWithoutTranslationChange) {
    std::mt19937 rng(5);
    const int n = 40;
    std::vector<double> a = random_circuit(34, 6, 80, rng);
    frame_ptr f = frame_from_dense(n, a, false);
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1), 0);
    EXPECT_EQ(f->Translating, 0);
    EXPECT_EQ(check_lists(f.get()), "");
    std::vector<double> b(n + 1), x(n + 1), ref(n);
    for (int i = 1; i <= n; ++i)
        b[i] = ref[i - 1] = 1.0 / i;
    spSolve(f.get(), b.data(), x.data());
    ASSERT_TRUE(dense_solve(n, a, ref));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[i], ref[i - 1], 1e-9 * (1 + std::fabs(ref[i - 1])));
}

TEST(ClassicOrdering, ReusesAnAcceptableOrderWithoutExchanges) {
    std::vector<double> a = {4, 1, 0, 1, 5, 1, 0, 1, 6};
    frame_ptr f = frame_from_dense(3, a, false);
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.1, 0.0, 1), 0);
    std::vector<int> rows(f->IntToExtRow + 1, f->IntToExtRow + 4);
    int fills = f->Fillins;
    // Reload the same values through the element positions.
    spClear(f.get());
    for (int ir = 1; ir <= 3; ++ir)
        for (MatrixElement* e = f->RowHead[ir]; e != nullptr; e = e->NextInRow)
            e->Real = a[(f->IntToExtRow[e->Row] - 1) * 3 + f->IntToExtCol[e->Col] - 1];
    f->OddInterchanges = 0;
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.1, 0.0, 1), 0);
    EXPECT_EQ(std::vector<int>(f->IntToExtRow + 1, f->IntToExtRow + 4), rows);
    EXPECT_EQ(f->Fillins, fills);
    EXPECT_EQ(f->OddInterchanges, 0);
}

TEST(ClassicOrdering, ReordersFromTheFirstStepThatFailsTheThreshold) {
    // Identity order is kept for steps 1 and 2; at step 3 the pivot becomes tiny relative to
    // the element below it and the ordering starts again there.
    std::vector<double> a = {4, 0, 0, 0, //
                             0, 4, 0, 0, //
                             0, 0, 4, 1, //
                             0, 0, 1, 4};
    frame_ptr f = frame_from_dense(4, a, false);
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.5, 0.0, 1), 0);
    spClear(f.get());
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            int r = f->IntToExtRow[e->Row], k = f->IntToExtCol[c];
            e->Real = (r == 3 && k == 3) ? 1e-3 : a[(r - 1) * 4 + k - 1];
        }
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.5, 0.0, 1), 0);
    EXPECT_EQ(f->IntToExtRow[1], 1);
    EXPECT_EQ(f->IntToExtRow[2], 2);
    EXPECT_NE(f->IntToExtRow[3], 3); // 3 failed the test against the 1 below it
}

TEST(ClassicOrdering, OffDiagonalSingletonIsTakenFirst) {
    // Column 1 holds one element, at row 2: a column singleton off the diagonal.
    std::vector<double> a = {0, 1, 1, //
                             2, 1, 0, //
                             0, 1, 3};
    frame_ptr f = frame_from_dense(3, a, false);
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1), 0);
    EXPECT_EQ(f->IntToExtRow[1], 2);
    EXPECT_EQ(f->IntToExtCol[1], 1);
    EXPECT_EQ(check_lists(f.get()), "");
}

// The pivot order and the factors of the fast ordering with its quick diagonal search done
// by walking every position and by the product tree.
struct ordering_outcome {
    std::vector<int> rows, cols;
    int fillins;
    std::vector<double> diagonal;
};

ordering_outcome order_with(const std::vector<double>& a, int n, int indexed_from,
                            double abs_threshold, int diag) {
    int saved = sparse_detail::glIndexedSearchFrom;
    sparse_detail::glIndexedSearchFrom = indexed_from;
    frame_ptr f = frame_from_dense(n, a);
    int result = spFastOrderAndFactor(f.get(), nullptr, 0.01, abs_threshold, diag, 100);
    sparse_detail::glIndexedSearchFrom = saved;
    EXPECT_EQ(result, 0);
    ordering_outcome out{{f->IntToExtRow + 1, f->IntToExtRow + n + 1},
                         {f->IntToExtCol + 1, f->IntToExtCol + n + 1},
                         f->Fillins,
                         {}};
    for (int i = 1; i <= n; ++i)
        out.diagonal.push_back(f->Diagonal[i]->Real);
    EXPECT_EQ(check_lists(f.get()), "");
    return out;
}

TEST(FastOrdering, IndexedSearchesChooseTheSamePivotsAsTheWalks) {
    // Fault caught: a product tree that is not kept current, or that breaks ties differently
    // from the walk (largest position first, step itself before all others); a column bound
    // of the entire-matrix search that passes over a column holding a candidate.
    struct row {
        int nodes, sources, stamps;
        unsigned seed;
        double abs_threshold;
    } cases[] = {{150, 10, 300, 1, 0.0},
                 {220, 30, 200, 2, 0.0},
                 {180, 20, 600, 3, 0.5},
                 {300, 0, 450, 4, 0.0}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.seed);
        std::mt19937 rng(c.seed);
        const int n = c.nodes + c.sources;
        std::vector<double> a = random_circuit(c.nodes, c.sources, c.stamps, rng);
        // Some equal products and a few tiny diagonals make ties and skipped positions.
        for (int i = 0; i < n; i += 7)
            a[static_cast<size_t>(i * n + i)] *= 1e-3;
        for (int diag : {1, 0}) {
            SCOPED_TRACE(diag);
            ordering_outcome walk =
                order_with(a, n, std::numeric_limits<int>::max(), c.abs_threshold, diag);
            ordering_outcome tree = order_with(a, n, 1, c.abs_threshold, diag);
            EXPECT_EQ(walk.rows, tree.rows);
            EXPECT_EQ(walk.cols, tree.cols);
            EXPECT_EQ(walk.fillins, tree.fillins);
            EXPECT_EQ(walk.diagonal, tree.diagonal);
        }
    }
}

using FastOrderingDeathTest = ::testing::Test;

TEST_F(FastOrderingDeathTest, OrderingAFactoredOrFailedFrameIsMisuse) {
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
            spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4);
            spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4);
        },
        "Matrix must not be factored");
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
            f->Error = spSINGULAR;
            spFactor(f.get());
        },
        "Error not cleared");
}

} // namespace
} // namespace voltaic::matrix::test
