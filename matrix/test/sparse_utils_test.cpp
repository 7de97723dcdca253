// Preordering, scaling, products, fill-in stripping, deletion, determinant, norms and
// condition estimates of the sparse core.
#include "sparse_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace voltaic::matrix::test {
namespace {

// The external matrix has no entry at (3,3), so a pivot search there would find nothing. Preorder
// looks for a pair a(i,j), a(j,i) of magnitude one and exchanges the two columns: here columns 1
// and 3, which brings a(3,1) = 1 to position (3,3) and a(1,3) = 1 to position (1,1).
TEST(Preorder, BranchEquationGetsItsPlusMinusOneOnTheDiagonal) {
    // Node rows 1, 2 and branch row 3 of a voltage source between node 1 and ground.
    std::vector<double> a = {1,  -1, 1, //
                             -1, 2,  0, //
                             1,  0,  0};
    frame_ptr f = frame_from_dense(3, a);
    // Zeros of the dense array are not stored, so the missing diagonal is a null pointer, not an
    // element holding 0. The checks after the call mean something only if this holds first.
    ASSERT_EQ(f->Diagonal[3], nullptr);
    spMNA_Preorder(f.get());
    EXPECT_EQ(f->Reordered, 1);
    // One column exchange flips the sign of the determinant, and this flag keeps track of that
    // parity.
    EXPECT_EQ(f->OddInterchanges, 1);
    ASSERT_NE(f->Diagonal[3], nullptr);
    EXPECT_EQ(std::fabs(f->Diagonal[3]->Real), 1.0);
    ASSERT_NE(f->Diagonal[1], nullptr);
    // Only the column map changes: internal column 1 is now external column 3 and the reverse.
    EXPECT_EQ(f->IntToExtCol[1], 3);
    EXPECT_EQ(f->IntToExtCol[3], 1);
    // The matrix itself is unchanged through the maps once the rows are linked.
    spcLinkRows(f.get());
    EXPECT_EQ(dense_of(f.get(), 3), a);
}

// Each case is the matrix {2, v; v, 0}, whose only missing diagonal is (2,2). It gets an element
// exactly when v qualifies and the columns are exchanged, so a non-null Diagonal[2] stands for the
// swap.
TEST(Preorder, OnlyExactUnitMagnitudesAreTwins) {
    struct row {
        double value;
        bool swapped;
        const char* why;
    } cases[] = {{1.0000001, false, "not exactly one"},
                 {-1.0, true, "minus one counts"},
                 {1.0, true, "one"}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.why);
        frame_ptr f = frame_from_dense(2, {2, c.value, c.value, 0});
        spMNA_Preorder(f.get());
        EXPECT_EQ(f->Diagonal[2] != nullptr, c.swapped);
    }
}

// Either exchange is a correct outcome. Swapping column 3 with column 1 puts a(1,3) and a(3,1) on
// the diagonal and leaves the 2 at (2,2); swapping it with column 2 leaves the 2 at (1,1). The
// test therefore asks only for a full diagonal and an unchanged matrix, not for a particular map.
TEST(Preorder, ColumnWithTwoPairsIsResolvedByTheSecondPass) {
    // Column 3 (no diagonal) twins with rows 1 and 2; no column has a single pair.
    std::vector<double> a = {2, 0, 1, //
                             0, 2, 1, //
                             1, 1, 0};
    frame_ptr f = frame_from_dense(3, a);
    spMNA_Preorder(f.get());
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(f->Diagonal[i], nullptr) << i;
    spcLinkRows(f.get());
    EXPECT_EQ(dense_of(f.get(), 3), a);
}

TEST(Preorder, DoesNothingOnceRowsAreLinkedOrOnAnEmptyMatrix) {
    frame_ptr f = frame_from_dense(2, {2, 1, 1, 0});
    // Linking the rows first makes the later call return early: even the Reordered flag stays 0,
    // although this matrix has a twin pair that would otherwise be exchanged.
    spcLinkRows(f.get());
    spMNA_Preorder(f.get());
    EXPECT_EQ(f->Reordered, 0);
    EXPECT_EQ(f->Diagonal[2], nullptr);
    frame_ptr empty = make_frame(0);
    spMNA_Preorder(empty.get());
    // An empty matrix does pass through the routine and is marked as reordered, unlike the linked
    // one above.
    EXPECT_EQ(empty->Reordered, 1);
}

TEST(Products, MultiplyAndTransposedMatchTheDenseProducts) {
    std::mt19937 rng(4);
    const int n = 20;
    // The first two arguments add up to the matrix size, 17 + 3 = n; the other random circuits in
    // these tests follow the same rule, so n has to change along with them.
    std::vector<double> a = random_circuit(17, 3, 40, rng);
    frame_ptr f = frame_from_dense(n, a);
    // The solver's vectors count from 1, hence n + 1 entries with entry 0 unused, while the dense
    // array counts rows and columns from 0.
    std::vector<double> x(n + 1), y(n + 1), yt(n + 1);
    for (int i = 1; i <= n; ++i)
        x[i] = std::sin(i);
    // The result comes before the operand in both calls.
    spMultiply(f.get(), y.data(), x.data());
    spMultTransposed(f.get(), yt.data(), x.data());
    for (int r = 0; r < n; ++r) {
        double s = 0, st = 0;
        for (int c = 0; c < n; ++c) {
            s += a[static_cast<size_t>(r * n + c)] * x[static_cast<size_t>(c + 1)];
            // Swapping the roles of r and c in the index walks down column r of the dense array,
            // which is row r of the transpose.
            st += a[static_cast<size_t>(c * n + r)] * x[static_cast<size_t>(c + 1)];
        }
        EXPECT_NEAR(y[r + 1], s, 1e-12);
        EXPECT_NEAR(yt[r + 1], st, 1e-12);
    }
}

// Complex vectors interleave real and imaginary parts, with the pair for row i at 2i and 2i + 1,
// so entries 0 and 1 are unused and size 2 needs six doubles. Row 1 gives (1+2i) + (3-i) = 4+i in
// y[2] and y[3]; row 2 gives -2+5i in y[4] and y[5].
TEST(Products, ComplexMultiplyOfOnesGivesRowSums) {
    using cplx = std::complex<double>;
    frame_ptr f = complex_frame_from_dense(2, {cplx(1, 2), cplx(3, -1), cplx(0, 0), cplx(-2, 5)});
    std::vector<double> x = {0, 0, 1, 0, 1, 0}, y(6, 0.0);
    spMultiply(f.get(), y.data(), x.data());
    EXPECT_DOUBLE_EQ(y[2], 4.0);
    EXPECT_DOUBLE_EQ(y[3], 1.0);
    EXPECT_DOUBLE_EQ(y[4], -2.0);
    EXPECT_DOUBLE_EQ(y[5], 5.0);
}

TEST(Products, ScalingByOneIsBitIdenticalAndOtherwiseScalesRowsThenColumns) {
    std::vector<double> a = {1.1, 2.2, 3.3, 4.4};
    frame_ptr f = frame_from_dense(2, a);
    // Scale factors are also 1-based, row factors first and then column factors.
    std::vector<double> ones = {0, 1, 1};
    spScale(f.get(), ones.data(), ones.data());
    EXPECT_EQ(dense_of(f.get(), 2), a);
    // Each element is multiplied by its row's factor and its column's: 2.2 at (1,2) becomes 2.2 *
    // 2 * 10 = 44, and 3.3 at (2,1) keeps its value because both its factors are 1.
    std::vector<double> rows = {0, 2, 1}, cols = {0, 1, 10};
    spScale(f.get(), rows.data(), cols.data());
    EXPECT_EQ(dense_of(f.get(), 2), (std::vector<double>{2.2, 44.0, 3.3, 44.0}));
}

// The ring stores 4 diagonals and 8 couplings, 12 elements. Eliminating any node joins its two
// neighbours, for example nodes 2 and 4 once node 1 is gone, which adds one element on each side
// of the diagonal. The remaining three nodes are then fully coupled, so nothing more can fill in.
TEST(FillIns, FastStripRemovesEveryFillInAndItsDiagonal) {
    // A ring of four: the ordering creates exactly two fill-ins.
    std::vector<double> a = {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4};
    frame_ptr f = frame_from_dense(4, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    ASSERT_EQ(f->Fillins, 2);
    std::vector<MatrixElement*> fills;
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            if (e->IsFillin)
                fills.push_back(e);
    ASSERT_EQ(fills.size(), 2u);
    // A copy by value, taken before the strip, so that the later comparison is against the old
    // contents and not against the record itself.
    MatrixElement kept = *fills[0];
    spFastStripFills(f.get());
    EXPECT_EQ(f->Elements, 12);
    EXPECT_EQ(f->Fillins, 0);
    // The pivot order was chosen together with the fill-ins, so the next spFactor has to order
    // again.
    EXPECT_EQ(f->OrderingNeeded, 1);
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            EXPECT_EQ(e->IsFillin, 0);
    // Every element hangs in a column list and a row list, and the strip has to unlink it from
    // both; a fill-in left in only one of them would pass the loop above.
    for (int r = 1; r <= 4; ++r)
        for (MatrixElement* e = f->RowHead[r]; e != nullptr; e = e->NextInRow)
            EXPECT_EQ(e->IsFillin, 0);
    // A new factorisation takes fresh records: the removed one is untouched and unlinked.
    spClear(f.get());
    ASSERT_EQ(spFactor(f.get()), 0);
    EXPECT_EQ(fills[0]->Real, kept.Real);
    EXPECT_EQ(fills[0]->Row, kept.Row);
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            EXPECT_NE(e, fills[0]);
}

// A diagonal matrix creates no fill-ins. Both strips must then leave OrderingNeeded at 0,
// otherwise a needless reordering would follow.
TEST(FillIns, StrippingWithoutFillInsChangesNothing) {
    frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    spFastStripFills(f.get());
    spStripFills(f.get());
    EXPECT_EQ(f->OrderingNeeded, 0);
}

TEST(FillIns, ClassicStripRemovesTheFillInsNotTheRecordsOfThePool) {
    // Fault caught: after the fast ordering's column sort a record of the fill-in pool may
    // hold a stamped element; stripping by pool record would delete it and keep a fill-in.
    std::vector<double> a = {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4};
    frame_ptr f = frame_from_dense(4, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    spStripFills(f.get());
    EXPECT_EQ(f->Fillins, 0);
    EXPECT_EQ(f->Elements, 12);
    // An empty string from check_lists means that it found no inconsistency.
    EXPECT_EQ(check_lists(f.get()), "");
    int count = 0;
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol, ++count)
            EXPECT_EQ(e->IsFillin, 0);
    // Counting the linked elements guards against a strip that sets Elements to 12 but unlinks the
    // wrong ones.
    EXPECT_EQ(count, 12);
    // Reload the values and factor again: the fill-ins come back and the solve is right.
    spClear(f.get());
    // Ordering has permuted rows and columns, so each element is traced back to its external
    // position before its value is read. For external row 2 and column 3 the index is (2-1)*4 +
    // 3-1 = 6, which holds -1.
    for (int c = 1; c <= 4; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            e->Real =
                a[static_cast<size_t>((f->IntToExtRow[e->Row] - 1) * 4 + f->IntToExtCol[c] - 1)];
    ASSERT_EQ(spFactor(f.get()), 0);
    EXPECT_EQ(f->Fillins, 2);
    // Each row sums to 4 - 1 - 1 = 2, so a right-hand side of twos has the all-ones solution.
    std::vector<double> b = {0, 2, 2, 2, 2}, x(5);
    spSolve(f.get(), b.data(), x.data());
    for (int i = 1; i <= 4; ++i)
        EXPECT_NEAR(x[i], 1.0, 1e-14);
}

TEST(FillIns, ClassicStripRewindsAPoolOfOnlyFillIns) {
    // The classic ordering never moves values between records: its pool can be reused.
    std::vector<double> a = {4, -1, 0, -1, -1, 4, -1, 0, 0, -1, 4, -1, -1, 0, -1, 4};
    frame_ptr f = frame_from_dense(4, a, false);
    // Taken before the ordering, while the pool is unused, to have the address that the strip must
    // return to.
    MatrixElement* first_record = f->FillinBlocks->Block;
    ASSERT_EQ(spOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1), 0);
    ASSERT_EQ(f->Fillins, 2);
    spStripFills(f.get());
    // With the pointer back at the first record, the next ordering uses the same pool from its
    // start.
    EXPECT_EQ(f->NextFillin, first_record);
    EXPECT_EQ(check_lists(f.get()), "");
}

TEST(Sort, EmptyMatrixOnlyRelinks) {
    frame_ptr f = make_frame(0);
    spSort(f.get());
    EXPECT_EQ(f->RowsLinked, 1);
}

// Removing node 2 from this tridiagonal matrix leaves only the diagonals 4 and 6, since nodes 1
// and 3 are not coupled to each other.
TEST(Deletion, SameIndexKeepsTheOtherDiagonals) {
    std::vector<double> a = {4, 1, 0, 1, 5, 1, 0, 1, 6};
    frame_ptr f = frame_from_dense(3, a);
    spDeleteRowAndCol(f.get(), 2, 2);
    EXPECT_EQ(f->Size, 2);
    EXPECT_EQ(f->OrderingNeeded, 1);
    EXPECT_EQ(check_lists(f.get()), "");
    // A deleted external number maps to -1, which marks it as having no internal row.
    EXPECT_EQ(f->ExtToIntRow[2], -1);
    // What is left is rows/columns 1 and 3.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_NE(f->Diagonal[i], nullptr);
        // The internal numbers of the survivors are not assumed; the map tells which one each is.
        // External 3 gives index 2*3 + 2 = 8, the value 6.
        int ext = f->IntToExtRow[i];
        EXPECT_EQ(f->Diagonal[i]->Real, a[static_cast<size_t>((ext - 1) * 3 + ext - 1)]);
    }
}

// Deleting row 1 and column 3 leaves {1, 5; 3, 1}: the remaining rows and columns no longer carry
// the same external numbers, so the old diagonal elements do not simply stay diagonal.
TEST(Deletion, DifferentIndexesReFindBothDiagonals) {
    std::vector<double> a = {4, 1, 2, 1, 5, 1, 3, 1, 6};
    frame_ptr f = frame_from_dense(3, a);
    spDeleteRowAndCol(f.get(), 1, 3);
    EXPECT_EQ(f->Size, 2);
    EXPECT_EQ(check_lists(f.get()), "");
    // Rows 2, 3 and columns 1, 2 remain.
    std::vector<double> left(4, 0.0);
    for (int c = 1; c <= 2; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // Row and column need their own maps here, because one internal index stands for
            // different external numbers in each.
            int r = f->IntToExtRow[e->Row], k = f->IntToExtCol[c];
            EXPECT_EQ(e->Real, a[static_cast<size_t>((r - 1) * 3 + k - 1)]);
            EXPECT_NE(r, 1);
            EXPECT_NE(k, 3);
        }
}

using DeletionDeathTest = ::testing::Test;

// EXPECT_DEATH runs its statement in a child process and matches the error output against the
// pattern, so each frame is built inside the statement. The suite name ends in DeathTest, which
// makes GoogleTest run it ahead of the ordinary suites.
TEST_F(DeletionDeathTest, BadNumbersEndTheProcess) {
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
            spDeleteRowAndCol(f.get(), 0, 1);
        },
        "Nonpositive row or column number");
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {1, 0, 0, 1});
            spDeleteRowAndCol(f.get(), 3, 1);
        },
        "Row or column number too large");
    // External number 2 lies below the highest number used, so it passes the range checks covered
    // above. It was never given an internal row, and the assertion on the translated numbers ends
    // the process.
    EXPECT_DEATH(
        {
            frame_ptr f = make_frame(0);
            spGetElement(f.get(), 1, 1);
            spGetElement(f.get(), 3, 3); // external 2 never used
            spDeleteRowAndCol(f.get(), 2, 1);
        },
        "    assertion `Row > 0 && Col > 0' failed\\.");
}

// The result is returned as a mantissa and a power of ten, so 1e200 * 1e200 comes back as about 1
// and 400 although 1e400 does not fit a double. The {0, 2; 3, 0} case needs an exchange to find
// pivots: their product 6 is negated to 0*0 - 2*3 = -6.
TEST(Determinant, MantissaAndExponent) {
    struct row {
        std::vector<double> a;
        int n;
        double mantissa;
        int exponent;
        const char* why;
    } cases[] = {
        {{2.5}, 1, 2.5, 0, "one pivot"},
        {{-2.5e-13}, 1, -2.5, -13, "small negative pivot"},
        {{0, 2, 3, 0}, 2, -6, 0, "an odd exchange negates"},
        {{1e200, 0, 0, 1e200}, 2, 1, 400, "beyond the double range"},
    };
    for (const row& c : cases) {
        SCOPED_TRACE(c.why);
        frame_ptr f = frame_from_dense(c.n, c.a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
        int exponent = 0;
        double re = 0, im = 0;
        spDeterminant(f.get(), &exponent, &re, &im);
        double m = c.mantissa;
        int e = c.exponent;
        // Brings an expected mantissa of 10 or more into the range the solver uses; the present
        // rows are already below 10, so this matters only for new ones.
        while (std::fabs(m) >= 10) {
            m /= 10;
            ++e;
        }
        // The mantissa lies in [1, 10); rounding may put 1e400 as 9.99...e399.
        EXPECT_GE(std::fabs(re), 1.0);
        EXPECT_LT(std::fabs(re), 10.0);
        EXPECT_LE(std::abs(exponent - e), 1);
        // Both values are compared on the expected exponent's scale: 9.99... with exponent 399
        // against 1 with 400 becomes 9.99... * 0.1, close to 1. The full determinant is never
        // formed, as it would overflow.
        EXPECT_NEAR(re * std::pow(10.0, exponent - e), m, 1e-9 * std::fabs(m));
    }
}

TEST(Determinant, AgreesWithTheDenseDeterminant) {
    std::mt19937 rng(31);
    const int n = 30;
    std::vector<double> a = random_circuit(26, 4, 60, rng);
    frame_ptr f = frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    int exponent = 0;
    double re = 0, im = 0;
    spDeterminant(f.get(), &exponent, &re, &im);
    double dense = dense_determinant(n, a);
    // Dividing by the dense value makes the tolerance relative and also catches a wrong sign,
    // which would give -1.
    EXPECT_NEAR(re * std::pow(10.0, exponent) / dense, 1.0, 1e-9);
}

// A complex element counts as |re| + |im| in the norm, 3 + 4 = 7, and as the larger part, 4, in
// the largest element; neither uses the modulus 5. The real matrix tells the norms apart: its row
// sums are 3 and 3.5, its column sums 4 and 2.5, so 3.5 is the largest row sum.
TEST(Norms, ComplexElementNormsAndLargestElement) {
    frame_ptr f = complex_frame_from_dense(1, {std::complex<double>(3, 4)});
    EXPECT_DOUBLE_EQ(spNorm(f.get()), 7.0);
    EXPECT_DOUBLE_EQ(spLargestElement(f.get()), 4.0);
    frame_ptr r = frame_from_dense(2, {1, -2, 3, 0.5});
    EXPECT_DOUBLE_EQ(spNorm(r.get()), 3.5);
    EXPECT_DOUBLE_EQ(spLargestElement(r.get()), 3.0);
}

TEST(Norms, RoundoffBoundIsCachedAndZeroWithoutLowerRows) {
    frame_ptr f = frame_from_dense(2, {2, 0, 0, 3});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    // -1 means not counted yet; the first spRoundoff call replaces it with the real count.
    EXPECT_EQ(f->MaxLowerRowCount, -1);
    EXPECT_EQ(spRoundoff(f.get(), 1.0), 0.0); // M = 0: B1 = 0
    EXPECT_EQ(f->MaxLowerRowCount, 0);

    std::vector<double> a = {4, 1, 1, 1, 4, 1, 1, 1, 4};
    frame_ptr g = frame_from_dense(3, a);
    ASSERT_EQ(spFastOrderAndFactor(g.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    double first = spRoundoff(g.get(), -1.0);
    // In a full 3 by 3 matrix the last row has two elements left of the diagonal.
    EXPECT_EQ(g->MaxLowerRowCount, 2);
    EXPECT_GT(first, 0.0);
    g->MaxLowerRowCount = 0; // a cached value is used as it stands
    EXPECT_EQ(spRoundoff(g.get(), -1.0), 0.0);
}

// spCondition returns the reciprocal of the condition number and takes the norm of the original
// matrix as an argument. For diag(1, 1e-6) the norm is 1 and that of the inverse 1e6, which gives
// 1e-6.
TEST(Condition, EstimatesAgainstKnownAndDenseValues) {
    frame_ptr d = frame_from_dense(2, {1, 0, 0, 1e-6});
    ASSERT_EQ(spFastOrderAndFactor(d.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    int code = -1;
    EXPECT_NEAR(spCondition(d.get(), 1.0, &code), 1e-6, 1e-12);
    EXPECT_EQ(code, 0);
    // A zero norm is reported as singular through the code, with a result of 0, even though the
    // factorisation itself succeeded.
    EXPECT_EQ(spCondition(d.get(), 0.0, &code), 0.0);
    EXPECT_EQ(code, spSINGULAR);
    // The ratio of the largest to the smallest pivot, 1 / 1e-6.
    EXPECT_DOUBLE_EQ(spPseudoCondition(d.get()), 1e6);

    frame_ptr empty = make_frame(0);
    ASSERT_EQ(spFastOrderAndFactor(empty.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    EXPECT_EQ(spCondition(empty.get(), 2.0, &code), std::numeric_limits<double>::infinity());
    EXPECT_EQ(spPseudoCondition(empty.get()), 1.0);

    // On random circuits the estimate of 1/cond lies within a factor 10 of LAPACK's.
    for (unsigned seed : {41u, 42u, 43u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = 40;
        std::vector<double> a = random_circuit(34, 6, 80, rng);
        frame_ptr f = frame_from_dense(n, a);
        // The norm has to be taken before factoring, since the factors overwrite the matrix
        // elements in place.
        double norm = spNorm(f.get());
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
        // Inverted to compare with the dense condition number, which is not a reciprocal.
        double estimate = 1.0 / spCondition(f.get(), norm, &code);
        double dense = dense_condition_inf(n, a);
        EXPECT_GT(estimate, dense / 10);
        EXPECT_LT(estimate, dense * 10);
    }
}

// The second pivot is purely imaginary, so an estimate that looked only at real parts would take
// it for zero.
TEST(Condition, ComplexEstimateOfADiagonalMatrix) {
    using cplx = std::complex<double>;
    frame_ptr f = complex_frame_from_dense(2, {cplx(1, 0), cplx(0, 0), cplx(0, 0), cplx(0, 1e-6)});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    int code = -1;
    EXPECT_NEAR(spCondition(f.get(), 1.0, &code), 1e-6, 1e-12);
}

} // namespace
} // namespace voltaic::matrix::test
