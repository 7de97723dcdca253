// The dense matrices and vectors: storage and views, products, factor reuse and LAPACK's
// info, inverses, QR, eigenvalues of matrices and pencils, complex classes, listings.
#include "voltaic/matrix/dmp_matrix.h"

#include "sparse_fixtures.h"

#include "voltaic/matrix/debug.h"
#include "voltaic/matrix/dmp_cmplx.h"
#include "voltaic/matrix/dmp_util.h"
#include "voltaic/matrix/dmp_vector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <sstream>

// Exercises the dense real and complex matrix and vector classes on small systems whose answers
// are known in advance or are recomputed with plain loops. A factorisation replaces a matrix's
// entries with its factors and sets a flag, so the order of calls inside a test matters: solves
// that follow the first one reuse those factors, and get then reads factors instead of the
// original values. Tests that need the original entries afterwards refill the matrix, keep a copy
// or go back to the literal rows. Random data come from generators with fixed seeds, so each run
// sees the same numbers.
extern "C" int openblas_get_num_threads(void);

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using cplx = std::complex<double>;

// A matrix from rows written out in the test.
void fill(dmp_matrix& m, const std::vector<std::vector<double>>& rows) {
    // The width comes from the first row, so there must be at least one row and the others must be
    // at least as long.
    m.resize(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.cols; ++j)
            m.set(i, j, rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
}

void random_fill(dmp_matrix& m, int r, int c, std::mt19937& rng) {
    // Adding 3 on the diagonal keeps the columns independent. In a 3 x 3 matrix the diagonal lies
    // between 2 and 4, while the two other entries of a row add up to at most 2 in size.
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    m.resize(r, c);
    for (int j = 0; j < c; ++j)
        for (int i = 0; i < r; ++i)
            m.set(i, j, u(rng) + (i == j ? 3.0 : 0.0));
}

// The libraries load with the first dense routine, and BLAS is set to one thread as they do.
TEST(Dmp, BlasRunsOnOneThread) {
    dmp_matrix m(2, 2);
    m.set(0, 0, 2.0);
    m.set(1, 1, 4.0);
    // The pivots are 2 and 4, so info is 0. The call also has to precede the thread query below,
    // because it is what brings the libraries in.
    EXPECT_EQ(m.lu(), 0);
    EXPECT_EQ(openblas_get_num_threads(), 1);
}

TEST(Dmp, StorageViewsAndTheCopyingConstructor) {
    dmp_matrix a;
    fill(a, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    EXPECT_TRUE(a.owns_data);
    EXPECT_EQ(a.ld, 3);

    struct row {
        int n;
        bool ok;
        int rows;
        const char* why;
    } rows[] = {{2, true, 2, "leading block"},
                {3, true, 3, "whole matrix"},
                {4, false, 0, "source too small"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        // Starts as the opposite of the expected answer, so a constructor that never writes the
        // flag fails the test.
        bool ok = !c.ok;
        dmp_matrix copy(a, c.n, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(copy.rows, c.rows);
        EXPECT_EQ(copy.cols, c.rows);
        // A refused copy is left with no storage and zero rows and columns, so its entries must
        // not be read.
        EXPECT_EQ(copy.data == nullptr, !c.ok);
        if (c.ok) {
            // The last entry of the leading block: 5 for n = 2 and 9 for n = 3.
            EXPECT_EQ(copy.get(c.n - 1, c.n - 1), a.get(c.n - 1, c.n - 1));
        }
    }

    // Views share storage and keep the parent's leading dimension.
    dmp_matrix block(a, 1, 1, 2, 2);
    // The arguments are first row, first column, rows and columns. Entry (0, 0) of the view is
    // a(1, 1) = 5, and its columns stay 3 doubles apart although it has 2 rows.
    EXPECT_FALSE(block.owns_data);
    EXPECT_EQ(block.ld, 3);
    EXPECT_EQ(block.get(0, 0), 5.0);
    // Writes through to a(2, 2), since the view starts one row and one column in.
    block.set(1, 1, 90.0);
    EXPECT_EQ(a.get(2, 2), 90.0);
    // Without sizes the view runs to the bottom right corner: 3 - 1 = 2 rows and 3 - 2 = 1 column,
    // starting at the 6.
    dmp_matrix tail(a, 1, 2);
    EXPECT_EQ(tail.rows, 2);
    EXPECT_EQ(tail.cols, 1);
    EXPECT_EQ(tail.get(0, 0), 6.0);
    dmp_matrix holder;
    // An empty matrix that owns nothing yet may be attached later. This one becomes column 1 of a,
    // whose last entry is 8.
    EXPECT_TRUE(holder.attach(a, 0, 1, 3, 1));
    EXPECT_EQ(holder.get(2, 0), 8.0);
    EXPECT_FALSE(a.attach(a, 0, 0, 1, 1)); // an owning matrix cannot become a view

    // Rows and columns as views and copies.
    dmp_vector row_view, column(3, 1);
    a.get_row(row_view, 1);
    // Storage runs down the columns, so neighbours in a row lie one leading dimension apart. Entry
    // 2 of the row is therefore at offset 6.
    EXPECT_EQ(row_view.stride, 3);
    EXPECT_EQ(row_view.data[2 * row_view.stride], 6.0);
    a.copy_col(column, 0);
    EXPECT_EQ(column.data[2], 7.0);
    // The vector still holds the old column 0, which is 1, 4, 7, so row 0 of a now reads 1, 4, 7.
    a.set_row(column, 0);
    EXPECT_EQ(a.get(0, 2), 7.0);
    double packed[9];
    // copy_to_array takes the address of a pointer, so the array needs a pointer variable of its
    // own.
    double* p = packed;
    a.copy_to_array(&p);
    EXPECT_EQ(packed[3], a.get(0, 1));
    dmp_matrix t(3, 3);
    a.transpose(t);
    EXPECT_EQ(t.get(1, 0), a.get(0, 1));
    a.set_identity();
    EXPECT_EQ(a.get(1, 1), 1.0);
    EXPECT_EQ(a.get(1, 0), 0.0);
}

TEST(Dmp, ProductsAgainstPlainLoops) {
    std::mt19937 rng(5);
    dmp_matrix a, b;
    random_fill(a, 4, 3, rng);
    random_fill(b, 3, 5, rng);
    dmp_matrix c(4, 5), ct(3, 5), a2;
    c.mult_matrix(a, b);
    random_fill(a2, 4, 3, rng);
    // Uses the product just computed as its right factor: the transpose of a 4 x 3 times a 4 x 5
    // gives 3 x 5.
    ct.transpose_mult_matrix(a2, c);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 5; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += a.get(i, k) * b.get(k, j);
            // Compared with a tolerance because the library may add the terms in another order
            // than this loop, which changes the rounding.
            EXPECT_NEAR(c.get(i, j), s, 1e-14);
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a2.get(k, i) * c.get(k, j);
            EXPECT_NEAR(ct.get(i, j), s, 1e-13);
        }
    // y = A x with a strided x (a row of b) and y = A' x.
    dmp_vector x, y(4, 1), yt(3, 1), y4(4, 1);
    b.get_row(x, 1);
    // Row 1 of b has 5 entries but a has 3 columns, so a view of the first 3 makes the lengths
    // agree. It keeps the row's stride.
    dmp_vector x3(x, 0, 3);
    a.mult_vector(x3, y);
    for (int i = 0; i < 4; ++i) {
        double s = 0;
        for (int k = 0; k < 3; ++k)
            s += a.get(i, k) * b.get(1, k);
        EXPECT_NEAR(y.data[i], s, 1e-14);
    }
    // Takes the y of the product above as input, so the check below reads y and not a fresh
    // vector.
    a.transpose_mult_vector(y, yt);
    for (int i = 0; i < 3; ++i) {
        double s = 0;
        for (int k = 0; k < 4; ++k)
            s += a.get(k, i) * y.data[k];
        EXPECT_NEAR(yt.data[i], s, 1e-14);
    }
    // Element-wise operations.
    dmp_matrix e, f;
    fill(e, {{1, 2}, {3, 4}});
    fill(f, {{2, 3}, {4, 5}});
    // With one argument the product goes entry by entry, so e becomes 2, 6, 12, 20 and the last
    // entry is 4 * 5.
    e.mult_matrix(f);
    EXPECT_EQ(e.get(1, 1), 20.0);
    // One add and two subs leave e - f, so entry (0, 1) is 6 - 3 = 3.
    e.add(f);
    e.sub(f);
    e.sub(f);
    EXPECT_EQ(e.get(0, 1), 3.0);
    // Entry (1, 0) is 12 - 4 = 8 by now, and doubling gives 16.
    e.scale(2.0);
    EXPECT_EQ(e.get(1, 0), 16.0);
}

TEST(Dmp, TwoSolvesFactorOnce) {
    dmp_matrix a;
    fill(a, {{4, 1, 0}, {1, 3, 1}, {0, 1, 2}});
    dmp_vector b(3, 1);
    const double first[] = {5, 5, 3}; // solution (1, 1, 1)
    b.copy_from_array(first);
    // Factors a in place and overwrites b with the solution. All later solves in this test depend
    // on this call having succeeded.
    EXPECT_EQ(a.solve_rhs(b), 0);
    EXPECT_TRUE(a.factored);
    const double factor_00 = a.get(0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(b.data[i], 1.0, 1e-15);
    // The second solve uses the stored factors (the values are factors now).
    double second[] = {0, 0, 0, 0};
    // The right-hand side is A times (1, 2, 3), written out row by row: 6, 10 and 8.
    second[1] = 4 * 1 + 1 * 2;
    second[2] = 1 * 1 + 3 * 2 + 1 * 3;
    second[3] = 2 + 2 * 3;
    EXPECT_EQ(a.solve(second + 1), 0);
    EXPECT_EQ(a.get(0, 0), factor_00);
    EXPECT_NEAR(second[1], 1.0, 1e-14);
    EXPECT_NEAR(second[2], 2.0, 1e-14);
    EXPECT_NEAR(second[3], 3.0, 1e-14);
    // Several right-hand sides at once, and a strided one.
    dmp_matrix rhs;
    // The columns are the two right-hand sides used above, with solutions (1, 1, 1) and (1, 2, 3).
    // Entry (2, 1) therefore ends as 3.
    fill(rhs, {{5, 6}, {5, 10}, {3, 8}});
    EXPECT_EQ(a.solve_mrhs(rhs), 0);
    EXPECT_NEAR(rhs.get(2, 1), 3.0, 1e-14);
    dmp_vector strided(3, 2);
    for (int i = 0; i < 3; ++i)
        strided.data[2 * i] = first[i];
    // Both the input and the solution use every second element, at offsets 0, 2 and 4.
    EXPECT_EQ(a.solve_rhs(strided), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(strided.data[2 * i], 1.0, 1e-15);
}

TEST(Dmp, SingularSystemShowsLapacksInfo) {
    struct row {
        std::vector<std::vector<double>> a;
        int info;
        const char* why;
    } rows[] = {{{{1, 2}, {2, 4}}, 2, "rank one: zero second pivot"},
                {{{0, 0}, {0, 0}}, 1, "zero matrix"},
                {{{2, 1}, {1, 2}}, 0, "regular"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        dmp_matrix a;
        fill(a, c.a);
        double b[] = {1, 1};
        // The code is the number, from 1, of the first zero pivot. For {1, 2}, {2, 4} the rows are
        // swapped, the multiplier is 0.5 and the second pivot is 2 - 0.5 * 4 = 0, which gives 2.
        EXPECT_EQ(a.solve(b), c.info);
        EXPECT_EQ(a.info, c.info);
        // Later solves on the same factors keep saying so.
        double again[] = {1, 1};
        EXPECT_EQ(a.solve(again), c.info);
        // A fresh matrix, since a already holds factors. Calling lu directly must report the same
        // code as the solve did.
        dmp_matrix other;
        fill(other, c.a);
        EXPECT_EQ(other.lu(), c.info);
    }
    dmp_matrix nan_matrix;
    fill(nan_matrix, {{std::nan(""), 1}, {1, 1}});
    double b[] = {1, 1};
    // The exact code is left open. What matters is that a system containing NaN does not report
    // success.
    EXPECT_NE(nan_matrix.solve(b), 0);
}

TEST(Dmp, LuTraceLinesOnlyWithTheDebugSwitch) {
    for (bool on : {false, true}) {
        set_trace(on);
        dmp_matrix a;
        fill(a, {{2, 1}, {1, 3}});
        CaptureStderr();
        EXPECT_EQ(a.lu(), 0);
        EXPECT_EQ(a.lu(), 0); // factored: returns at once
        // Each label appears once although lu ran twice, which shows that the second call left
        // before the trace output.
        EXPECT_EQ(GetCapturedStderr(), on ? "obRow = 2\nobCol = 2\nobDim = 2\nsize = 2\n" : "");
    }
    // The switch outlives the matrices, so it is turned off again to keep trace lines out of the
    // tests that follow.
    set_trace(false);
}

TEST(Dmp, InverseComputesEveryTimeAndLeavesTheSourceSolvable) {
    // Fault caught: inverse marked the source factored without factoring it, so a later solve
    // ran on the plain values with stale pivots, and a second inverse did nothing.
    dmp_matrix a;
    fill(a, {{4, 1, 2}, {1, 3, 0}, {2, 0, 5}});
    dmp_matrix r1(3, 3), r2(3, 3);
    EXPECT_EQ(a.inverse(r1), 0);
    // No factors were stored before this call, so the source must still hold its plain values and
    // stay unfactored.
    EXPECT_FALSE(a.factored);
    EXPECT_EQ(a.get(0, 0), 4.0);
    EXPECT_EQ(a.inverse(r2), 0);
    dmp_matrix check(3, 3);
    check.mult_matrix(a, r2);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(check.get(i, j), i == j ? 1.0 : 0.0, 1e-14);
            // Exact equality is intended: both inverses start from the same unchanged entries and
            // go through the same steps.
            EXPECT_EQ(r1.get(i, j), r2.get(i, j));
        }
    double b[] = {7, 4, 7}; // solution (1, 1, 1)
    // From here on a holds real factors, so the inverse further down takes the other path,
    // starting from them.
    EXPECT_EQ(a.solve(b), 0);
    for (double v : b)
        EXPECT_NEAR(v, 1.0, 1e-14);
    // From the stored factors, and into an empty result.
    dmp_matrix r3;
    // The result has no size beforehand, so the call has to give it one.
    EXPECT_EQ(a.inverse(r3), 0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(r3.get(i, j), r1.get(i, j), 1e-15);
    dmp_matrix singular;
    fill(singular, {{1, 2}, {2, 4}});
    dmp_matrix rs(2, 2);
    // The second row is twice the first, so no inverse exists and the positive pivot code comes
    // back.
    EXPECT_GT(singular.inverse(rs), 0);
}

TEST(Dmp, QrGivesAnOrthonormalBasisOfTheColumns) {
    std::mt19937 rng(9);
    dmp_matrix a, keep;
    random_fill(a, 6, 3, rng);
    // The random values merely give keep its size. The next line replaces them with the original
    // a, which the factorisation will destroy.
    random_fill(keep, 6, 3, rng);
    keep.copy_from(a);
    dmp_vector tau(3, 1);
    EXPECT_EQ(a.qr_fact(tau), 0);
    // R sits in the upper triangle of a after qr_fact and has to be saved before orqqr overwrites
    // a with Q. The entries below the diagonal of r stay at zero.
    dmp_matrix r(3, 3);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i)
            r.set(i, j, a.get(i, j));
    EXPECT_EQ(a.orqqr(tau), 0);
    dmp_matrix qtq(3, 3), qr(6, 3);
    qtq.transpose_mult_matrix(a, a);
    // Multiplying back is a check that does not depend on the signs chosen for the columns of Q.
    qr.mult_matrix(a, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(qtq.get(i, j), i == j ? 1.0 : 0.0, 1e-14);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(qr.get(i, j), keep.get(i, j), 1e-14);
}

TEST(Dmp, EigenvaluesOfGeneralAndSymmetricMatrices) {
    // Rotation-scaling block (eigenvalues 1 +- 2i), a zero eigenvalue and 3.
    const std::vector<std::vector<double>> picture = {
        {1, -2, 0, 0}, {2, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 1, 3}};
    dmp_matrix a;
    fill(a, picture);
    // The entry already in the list shows whether the call appends or replaces. With one of four
    // eigenvalues dropped, the size becomes 1 + 3 = 4.
    std::vector<cplx> out = {cplx(9, 9)};
    EXPECT_EQ(a.calculate_eig_value(out), 0);
    ASSERT_EQ(out.size(), 4u); // appended, the zero eigenvalue dropped
    EXPECT_EQ(out[0], cplx(9, 9));
    std::vector<cplx> found(out.begin() + 1, out.end());
    // Looks for a value anywhere in the list, because the order of the eigenvalues is not part of
    // what is tested.
    auto has = [&](cplx z) {
        return std::any_of(found.begin(), found.end(),
                           [&](cplx f) { return std::abs(f - z) < 1e-12; });
    };
    EXPECT_TRUE(has(cplx(1, 2)));
    EXPECT_TRUE(has(cplx(1, -2)));
    EXPECT_TRUE(has(cplx(3, 0)));

    // Refilled because the previous call may have used a as work space. This overload writes to
    // vectors and keeps the zero eigenvalue.
    fill(a, picture);
    dmp_vector wr(4, 1), wi(4, 1);
    EXPECT_EQ(a.calculate_eig_value(wr, wi), 0);
    int zeros = 0;
    for (int j = 0; j < 4; ++j)
        zeros += (std::abs(cplx(wr.data[j], wi.data[j])) < 1e-14) ? 1 : 0;
    EXPECT_EQ(zeros, 1);

    // Right eigenvectors, and the complex matrix made from them: A z = lambda z.
    fill(a, picture);
    dmp_matrix v(4, 4);
    EXPECT_EQ(a.calculate_eig_value_vector(v, wr, wi), 0);
    // LAPACK stores a conjugate pair as two real columns, the real part and then the imaginary
    // part. The imaginary parts in wi tell which columns form such a pair.
    dmp_cmplx_matrix z(v, wi);
    for (int j = 0; j < 4; ++j) {
        const cplx lambda(wr.data[j], wi.data[j]);
        for (int i = 0; i < 4; ++i) {
            // Multiplies with the literal rows instead of a, whose entries need not survive the
            // eigenvalue call.
            cplx az = 0;
            for (int k = 0; k < 4; ++k)
                az += picture[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] *
                      *z.get(k, j);
            EXPECT_NEAR(std::abs(az - lambda * *z.get(i, j)), 0.0, 1e-12) << "column " << j;
        }
    }

    dmp_matrix s;
    fill(s, {{2, 1, 0}, {1, 2, 0}, {0, 0, 5}});
    dmp_vector w(3, 1);
    // The upper block gives 2 - 1 = 1 and 2 + 1 = 3, and the last row adds 5. The values are
    // expected in ascending order.
    EXPECT_EQ(s.calculate_sym_eig_value(w), 0);
    EXPECT_NEAR(w.data[0], 1.0, 1e-6);
    EXPECT_NEAR(w.data[1], 3.0, 1e-6);
    EXPECT_NEAR(w.data[2], 5.0, 1e-6);

    // With vectors, at full accuracy: eigenvalues 1e-15 apart from 0 still resolved, and the
    // matrix kept.
    dmp_matrix g;
    fill(g, {{1, 1, 0}, {1, 1, 0}, {0, 0, 1e-15}});
    dmp_matrix gv_columns;
    dmp_vector gw(3, 1);
    // The block of ones has eigenvalues 0 and 2, so the tiny 1e-15 must come out between them.
    // gv_columns gets its size from the call.
    EXPECT_EQ(g.calculate_sym_eig_vector(gv_columns, gw), 0);
    EXPECT_NEAR(gw.data[0], 0.0, 1e-16);
    EXPECT_NEAR(gw.data[1], 1e-15, 1e-17);
    EXPECT_NEAR(gw.data[2], 2.0, 1e-14);
    EXPECT_EQ(g.get(0, 1), 1.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            double gv = 0.0;
            for (int k = 0; k < 3; ++k)
                gv += g.get(i, k) * gv_columns.get(k, j);
            // The residual reads g itself, which works because this routine leaves its input
            // unchanged.
            EXPECT_NEAR(gv, gw.data[j] * gv_columns.get(i, j), 1e-15) << "column " << j;
        }
}

TEST(Dmp, QzDropsInfiniteEigenvaluesOfASingularPencil) {
    // A = diag(2, 3), B = diag(1, 0): one finite eigenvalue 2, one infinite.
    struct row {
        std::vector<std::vector<double>> a, b;
        std::vector<double> kept;
        const char* why;
    } rows[] = {{{{2, 0}, {0, 3}}, {{1, 0}, {0, 0}}, {2.0}, "B singular in one direction"},
                {{{2, 0}, {0, 3}}, {{1, 0}, {0, 2}}, {2.0, 1.5}, "regular pencil"},
                {{{0, 0}, {0, 3}}, {{0, 0}, {0, 1}}, {3.0}, "0 / 0 dropped too"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        dmp_matrix a, b;
        fill(a, c.a);
        fill(b, c.b);
        dmp_vector re(2, 1), im(2, 1);
        EXPECT_EQ(a.calculate_qz_eig_value(b, re, im), 0);
        // The vectors go in with 2 entries and come back shortened to the eigenvalues kept. The
        // assertion stops the test before the loop below could index past the end.
        ASSERT_EQ(re.size, static_cast<int>(c.kept.size()));
        EXPECT_EQ(im.size, re.size);
        std::vector<double> got(re.data, re.data + re.size);
        // Both lists are sorted so that the order in which the eigenvalues are found does not
        // matter.
        std::sort(got.begin(), got.end());
        std::vector<double> want = c.kept;
        std::sort(want.begin(), want.end());
        for (std::size_t i = 0; i < want.size(); ++i)
            EXPECT_NEAR(got[i], want[i], 1e-14);

        // The call works on both matrices of the pencil, so both are filled again before each
        // variant.
        fill(a, c.a);
        fill(b, c.b);
        std::vector<cplx> out;
        EXPECT_EQ(a.calculate_qz_eig_value(b, out), 0);
        EXPECT_EQ(out.size(), c.kept.size());

        // With eigenvectors: each kept column satisfies A v = lambda B v.
        fill(a, c.a);
        fill(b, c.b);
        dmp_matrix v(2, 2);
        dmp_vector re2(2, 1), im2(2, 1);
        EXPECT_EQ(a.calculate_qz_eig_value_vector(b, re2, im2, v), 0);
        // v starts with 2 columns and must lose those that belong to dropped eigenvalues, so that
        // column j still matches re2 entry j.
        EXPECT_EQ(v.cols, re2.size);
        for (int j = 0; j < v.cols; ++j)
            for (int i = 0; i < 2; ++i) {
                double av = 0, bv = 0;
                for (int k = 0; k < 2; ++k) {
                    av +=
                        c.a[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * v.get(k, j);
                    bv +=
                        c.b[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * v.get(k, j);
                }
                // The eigenvalues kept in these rows are all real, so the imaginary part can be
                // left out of the check.
                EXPECT_NEAR(av, re2.data[j] * bv, 1e-12);
            }
    }
}

TEST(Dmp, VectorOperations) {
    dmp_vector v(3, 1);
    const double values[] = {1, 3, 3};
    v.copy_from_array(values);
    struct row {
        bool max;
        double value;
        int index;
        const char* why;
    } rows[] = {{true, 3, 1, "first of two largest"}, {false, 1, 0, "smallest"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        double value = 0;
        // A value that no search returns, so an index left unwritten is noticed.
        int index = -5;
        if (c.max)
            v.find_max(&value, &index);
        else
            v.find_min(&value, &index);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(index, c.index);
    }
    dmp_vector empty;
    int index = 7;
    double value = 0;
    empty.find_max(&value, &index);
    // An empty vector has no largest entry, and the index reports this as -1 in place of the 7 set
    // before.
    EXPECT_EQ(index, -1);

    dmp_vector w(3, 1);
    w.copy_from(v);
    // The end index is exclusive: entries 1 and 2 give 9 + 9 = 18. Without a second vector w is
    // multiplied by itself, so entries 0 and 1 give 1 + 9 = 10.
    EXPECT_DOUBLE_EQ(w.part_product(v, 1, 3), 18.0);
    EXPECT_DOUBLE_EQ(w.part_product(0, 2), 10.0);
    EXPECT_DOUBLE_EQ(w.norm2(), std::sqrt(19.0));
    // w equals v here, so w - 2 v is -v, or -1, -3, -3. The add and sub cancel, and the entrywise
    // product then gives -1, -9, -9.
    w.scale_add(v, -2.0);
    EXPECT_EQ(w.data[2], -3.0);
    w.add(v);
    w.sub(v);
    w.mult(v);
    EXPECT_EQ(w.data[1], -9.0);
    // Adds to one entry: -1 + 1 = 0. The rest stays nonzero, so the vector can still be
    // normalized.
    w.add_single(0, 1.0);
    EXPECT_EQ(w.data[0], 0.0);
    w.normalize();
    EXPECT_NEAR(w.norm2(), 1.0, 1e-15);
    double out[3];
    v.copy_to_array(out);
    EXPECT_EQ(out[2], 3.0);
    // Views.
    dmp_vector tail(v, 1), middle(v, 1, 1);
    EXPECT_EQ(tail.size, 2);
    EXPECT_EQ(middle.data[0], 3.0);
    // Growing from 3 to 4 entries must leave the added one at zero.
    v.resize(4);
    EXPECT_EQ(v.size, 4);
    EXPECT_EQ(v.data[3], 0.0);
}

TEST(Dmp, NormalizeComplexMakesTheLargestEntryRealAndPositive) {
    dmp_vector re(2, 1), im(2, 1);
    re.data[0] = 0;
    im.data[0] = 2;
    re.data[1] = 1;
    im.data[1] = 0;
    // The entries are 2i and 1, with norm sqrt(5). Dividing by the phase i of the larger one gives
    // 2 and -i, and dividing by the norm gives the values below.
    re.normalize_complex(im);
    EXPECT_NEAR(re.data[0], 2 / std::sqrt(5.0), 1e-15);
    EXPECT_NEAR(im.data[0], 0.0, 1e-15);
    EXPECT_NEAR(re.data[1], 0.0, 1e-15);
    EXPECT_NEAR(im.data[1], -1 / std::sqrt(5.0), 1e-15);
    dmp_vector zr(2, 1), zi(2, 1);
    zr.normalize_complex(zi); // a zero vector stays zero
    EXPECT_EQ(zr.data[0], 0.0);
}

TEST(Dmp, ComplexMatricesSolveAndMultiply) {
    dmp_cmplx_matrix a(2, 2);
    a.set(0, 0, cplx(1, 1));
    a.set(0, 1, cplx(0, 2));
    a.set(1, 0, cplx(3, 0));
    a.set(1, 1, cplx(1, -1));
    // b = A (1, i).
    dmp_cmplx_vector b(2);
    *b.get(0) = cplx(1, 1) + cplx(0, 2) * cplx(0, 1);
    *b.get(1) = cplx(3, 0) + cplx(1, -1) * cplx(0, 1);
    // Solving replaces a with its factors, so the original is kept for the products and as a
    // right-hand side.
    dmp_cmplx_matrix keep(2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            keep.set(i, j, *a.get(i, j));
    dmp_cmplx_vector y(2);
    // Has to come before the solve, which overwrites b with the solution.
    keep.transpose_mult_vector(b, y); // no conjugation
    EXPECT_NEAR(std::abs(*y.get(1) - (cplx(0, 2) * *b.get(0) + cplx(1, -1) * *b.get(1))), 0.0,
                1e-14);
    EXPECT_EQ(a.solve_rhs(b), 0);
    EXPECT_NEAR(std::abs(*b.get(0) - cplx(1, 0)), 0.0, 1e-14);
    EXPECT_NEAR(std::abs(*b.get(1) - cplx(0, 1)), 0.0, 1e-14);
    // Several right-hand sides with the stored factors: A X = A gives I.
    dmp_cmplx_matrix x(2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            x.set(i, j, *keep.get(i, j));
    // x starts as a copy of the original matrix and is overwritten with the identity, so the
    // product below must return the original entry 3.
    EXPECT_EQ(a.solve_mrhs(x), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_NEAR(std::abs(*x.get(i, j) - cplx(i == j ? 1 : 0)), 0.0, 1e-14);
    dmp_cmplx_matrix product(2, 2);
    product.mult_matrix(keep, x);
    EXPECT_NEAR(std::abs(*product.get(1, 0) - cplx(3, 0)), 0.0, 1e-14);
    dmp_cmplx_matrix singular(2, 2);
    // Nothing was set, so the matrix is all zeros and the first pivot already fails.
    EXPECT_EQ(singular.lu(), 1);
}

TEST(Dmp, ComplexHelpersOnSplitParts) {
    // (i I)^-1 = -i I.
    dmp_matrix ar(2, 2), ai(2, 2), rr(2, 2), ri(2, 2);
    ai.set_identity();
    // The real part is the zero matrix, so the routine cannot rely on being able to invert the
    // real part by itself.
    EXPECT_EQ(dmp_util::inverse_complex_matrix(ar, ai, rr, ri), 0);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(rr.get(i, j), 0.0);
            EXPECT_EQ(ri.get(i, j), i == j ? -1.0 : 0.0);
        }
    // A general complex matrix against std::complex arithmetic.
    std::mt19937 rng(2);
    const int n = 3;
    random_fill(ar, n, n, rng);
    random_fill(ai, n, n, rng);
    dmp_matrix sr, si;
    EXPECT_EQ(dmp_util::inverse_complex_matrix(ar, ai, sr, si), 0);
    dmp_matrix pr(n, n), pi(n, n);
    dmp_util::multiply_complex_matrices(ar, ai, sr, si, pr, pi);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            cplx want = 0;
            for (int k = 0; k < n; ++k)
                want += cplx(ar.get(i, k), ai.get(i, k)) * cplx(sr.get(k, j), si.get(k, j));
            // The first two checks compare the product routine with std::complex arithmetic. The
            // next two check that the product is the identity, and so test the inverse.
            EXPECT_NEAR(pr.get(i, j), want.real(), 1e-14);
            EXPECT_NEAR(pi.get(i, j), want.imag(), 1e-14);
            EXPECT_NEAR(pr.get(i, j), i == j ? 1.0 : 0.0, 1e-13);
            EXPECT_NEAR(pi.get(i, j), 0.0, 1e-13);
        }
    dmp_matrix zr(2, 2), zi(2, 2), outr, outi;
    // Here both parts are zero, so there is no inverse and the code is positive.
    EXPECT_GT(dmp_util::inverse_complex_matrix(zr, zi, outr, outi), 0);
}

TEST(Dmp, ListingsAreExact) {
    dmp_matrix a;
    fill(a, {{1.5, -2}, {0, 0.25}});
    CaptureStdout();
    a.print(2);
    // The listing leaves its number format set on std::cout. Without this reset, the plain vector
    // print further down would not give 0.1 and 2.
    std::cout.flags(std::ios::fmtflags(0));
    std::cout.precision(6);
    EXPECT_EQ(GetCapturedStdout(), "\n         0         1 \n"
                                   "\n 0   1.50e+00 -2.00e+00 "
                                   "\n 1   0.00e+00  2.50e-01 \n\n");
    std::ostringstream s;
    s << a;
    EXPECT_EQ(s.str(), "1.500000000000000000e+00 -2.000000000000000000e+00 \n"
                       "0.000000000000000000e+00 2.500000000000000000e-01 \n");
    const std::string path = temp_path("dmp_print.txt");
    a.print(path.c_str());
    EXPECT_EQ(read_file(path), "1.5 -2 \n0 0.25 \n");

    dmp_vector v(2, 1);
    v.data[0] = 0.1;
    v.data[1] = 2;
    // Reuses the same path. The file must then hold the vector alone, so printing replaces the old
    // contents.
    v.print(path.c_str());
    EXPECT_EQ(read_file(path), "0.1\n2\n");
    CaptureStdout();
    v.print();
    EXPECT_EQ(GetCapturedStdout(), "0.1\n2\n");

    dmp_cmplx_matrix c(1, 2);
    c.set(0, 0, cplx(1, 2));
    c.set(0, 1, cplx(3, -4));
    CaptureStdout();
    c.print(1);
    std::cout.flags(std::ios::fmtflags(0));
    std::cout.precision(6);
    EXPECT_EQ(GetCapturedStdout(),
              "\n           0                1 \n\n 0   1.0e+00+2.0e+00i  3.0e+00-4.0e+00i \n\n");
    dmp_cmplx_vector cv(1);
    *cv.get(0) = cplx(1, -2);
    CaptureStdout();
    cv.print();
    // The sign of the imaginary part follows the j, so 1 - 2i is written with both a plus and a
    // minus.
    EXPECT_EQ(GetCapturedStdout(), "1+ j-2\n");
}

} // namespace
} // namespace voltaic::matrix::test
