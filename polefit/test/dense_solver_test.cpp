// The dense matrix's decompositions, solvers and eigenvalue-only path, against closed forms
// and the matrix library's LAPACK results.
#include "polefit/DMPmatrix.h"

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace {

using polefit::DMPmatrix;
using polefit::DMPvector;

// Runs the dense matrix's LU, QR and eigenvalue routines first on small matrices whose results can
// be worked out by hand, then on seeded random ones. ludcmp, qrdcmp_driver and symmeig leave their
// results in the matrix they are called on, so a test that needs the input afterwards rebuilds it
// or keeps a copy. Results that may come in a different order or with a different sign are sorted,
// or compared in a form that does not depend on it. Calls that must end the process run as death
// tests.
std::string captured_stderr(auto&& body) {
    std::ostringstream err;
    auto* old = std::cerr.rdbuf(err.rdbuf());
    body();
    // Must come before err is destroyed, or std::cerr would keep writing into a dead buffer.
    std::cerr.rdbuf(old);
    return err.str();
}

// The Hilbert matrix is positive definite, so adding the identity lifts its eigenvalues above 1.
// The system is then well conditioned, which is what makes limits near 1e-14 reasonable. Entry (0,
// 0) is 1 + 1 = 2 and entry (0, 1) is 1/2.
void hilbert_plus_identity(DMPmatrix& a, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a.set(i, j, 1.0 / (i + j + 1) + (i == j ? 1.0 : 0.0));
}

TEST(DenseSolvers, LuRows) {
    {
        SCOPED_TRACE("identity: unchanged, no exchange");
        DMPmatrix a;
        a.calloc(3, 3);
        for (int i = 0; i < 3; ++i)
            a.set(i, i, 1.0);
        // The starting values cannot be correct results, so the checks below also show that ludcmp
        // wrote its outputs.
        int pivots[3] = {-1, -1, -1}, parity = 0;
        a.ludcmp(a.obDataPtr, 3, pivots, &parity);
        EXPECT_EQ(parity, 1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pivots[i], i);
            EXPECT_EQ(a.get(i, i), 1.0);
        }
    }
    {
        SCOPED_TRACE("2 x 2 ones: later row on the tie, one warning, pivot 1e-16");
        DMPmatrix a(2, 2);
        a.setall(1.0);
        int pivots[2] = {-1, -1}, parity = 0;
        std::string const err = captured_stderr([&] { a.ludcmp(a.obDataPtr, 2, pivots, &parity); });
        EXPECT_EQ(err, "Vector Fitting Warning: matrix close to singular, results may be not "
                       "accurate\n");
        // Column 0 offers 1 and 1, and row 1 wins, so pivots[0] is 1 and the single exchange turns
        // the parity from 1 to -1. Elimination leaves 1 - 1 * 1 = 0 at (1, 1), where 1e-16 is
        // stored instead.
        EXPECT_EQ(parity, -1);
        EXPECT_EQ(pivots[0], 1);
        EXPECT_EQ(pivots[1], 1);
        EXPECT_EQ(a.get(1, 1), 1e-16);
    }
    {
        SCOPED_TRACE("3 x 3 ones: one warning per zero pivot, finite factors");
        DMPmatrix a(3, 3);
        a.setall(1.0);
        int pivots[3], parity = 0;
        std::string const err = captured_stderr([&] { a.ludcmp(a.obDataPtr, 3, pivots, &parity); });
        EXPECT_NE(err.find("matrix close to singular"), std::string::npos);
        // After the first elimination step the remaining 2 x 2 block is zero. Dividing by a zero
        // pivot there would give 0 / 0, so a NaN in the factors would mean the pivot was not
        // replaced.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_TRUE(std::isfinite(a.get(i, j)));
    }
    {
        SCOPED_TRACE("diag(2, 4): solve and inverse");
        DMPmatrix a;
        a.calloc(2, 2);
        a.set(0, 0, 2.0);
        a.set(1, 1, 4.0);
        DMPvector v(2);
        v.set(0, 2.0);
        v.set(1, 4.0);
        // The solution replaces the right-hand side in v: 2 / 2 and 4 / 4. Divisions by powers of
        // two do not round, so exact comparison holds here and for the inverse.
        a.linear_solver(v);
        EXPECT_EQ(v.get(0), 1.0);
        EXPECT_EQ(v.get(1), 1.0);
        DMPmatrix b;
        b.calloc(2, 2);
        b.set(0, 0, 2.0);
        b.set(1, 1, 4.0);
        DMPmatrix y;
        y.calloc(2, 2);
        b.inverse(y);
        EXPECT_EQ(y.get(0, 0), 0.5);
        EXPECT_EQ(y.get(1, 1), 0.25);
        EXPECT_EQ(y.get(0, 1), 0.0);
    }
}

TEST(DenseSolvers, ThreeWaysToSolveHilbertPlusIdentity) {
    int const n = 5;
    double b[n] = {1, -2, 3, -4, 5};
    // The squares sum to 55, so bnorm is about 7.42 and the residual limit used below is about
    // 7.4e-14.
    double const bnorm = std::sqrt(1 + 4 + 9 + 16 + 25.0);
    // Returns the 2-norm of A x - b. The matrix is built anew on each call because the one handed
    // to a solver may no longer hold A.
    auto residual = [&](double const* x) {
        DMPmatrix a(n, n);
        hilbert_plus_identity(a, n);
        double s = 0.0;
        for (int i = 0; i < n; ++i) {
            double r = -b[i];
            for (int j = 0; j < n; ++j)
                r += a.get(i, j) * x[j];
            s += r * r;
        }
        return std::sqrt(s);
    };
    {
        DMPmatrix a(n, n);
        hilbert_plus_identity(a, n);
        DMPvector v(n);
        v.copyfromArray(b);
        a.linear_solver(v);
        double x[n];
        v.copytoArray(x);
        EXPECT_LT(residual(x), 1e-14 * bnorm) << "LU";
    }
    auto orthonormal = [&](DMPmatrix const& q) {
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double s = 0.0;
                for (int k = 0; k < n; ++k)
                    s += q.get(k, i) * q.get(k, j);
                worst = std::max(worst, std::fabs(s - (i == j ? 1.0 : 0.0)));
            }
        return worst;
    };
    // Solves Q R x = b in two steps: x first becomes Q^T b, then R x = Q^T b is solved in place.
    // Entries of r below the diagonal are not read.
    auto solve_qr = [&](DMPmatrix const& q, DMPmatrix const& r, double* x) {
        for (int i = 0; i < n; ++i) {
            x[i] = 0.0;
            for (int k = 0; k < n; ++k)
                x[i] += q.get(k, i) * b[k];
        }
        // Runs upwards from the last row, since row i needs the x[j] with j > i already solved.
        // The last row has no such terms and is a plain division.
        for (int i = n - 1; i >= 0; --i) {
            for (int j = i + 1; j < n; ++j)
                x[i] -= r.get(i, j) * x[j];
            x[i] /= r.get(i, i);
        }
    };
    {
        DMPmatrix a(n, n), q, r;
        hilbert_plus_identity(a, n);
        // Default-constructed matrices have no size yet, so q and r get their n x n storage before
        // the call.
        q.calloc(n, n);
        r.calloc(n, n);
        a.qr(q, r);
        EXPECT_LT(orthonormal(q), 1e-14) << "Gram-Schmidt";
        double x[n];
        solve_qr(q, r, x);
        EXPECT_LT(residual(x), 1e-14 * bnorm) << "Gram-Schmidt";
    }
    {
        DMPmatrix a(n, n), q, r;
        hilbert_plus_identity(a, n);
        q.calloc(n, n);
        r.calloc(n, n);
        a.qrdcmp_driver(q, r);
        EXPECT_LT(orthonormal(q), 1e-14) << "Householder";
        double x[n];
        solve_qr(q, r, x);
        EXPECT_LT(residual(x), 1e-14 * bnorm) << "Householder";
        // rsolv with the reflections' strict upper triangle and R's diagonal.
        double d[n], y[n];
        // y starts as Q^T b and rsolv turns it into x in place. R's diagonal is passed apart in d,
        // taken from r, while a supplies the rest, so this has to follow qrdcmp_driver on the same
        // a.
        for (int i = 0; i < n; ++i) {
            d[i] = r.get(i, i);
            y[i] = 0.0;
            for (int k = 0; k < n; ++k)
                y[i] += q.get(k, i) * b[k];
        }
        a.rsolv(a.obDataPtr, n, d, y);
        EXPECT_LT(residual(y), 1e-14 * bnorm) << "rsolv";
    }
}

TEST(DenseSolvers, EigenvaluesAndBalancing) {
    {
        DMPmatrix a(2, 2);
        a.set(0, 0, 1.0);
        a.set(0, 1, 100.0);
        a.set(1, 0, 0.01);
        a.set(1, 1, 1.0);
        DMPmatrix::precondition(a.obDataPtr, 2);
        // Balancing scales by a power of two, here 128: 100 / 128 = 0.78125 and 0.01 * 128 = 1.28.
        // Nothing is rounded, hence the exact comparisons. The product of the two entries stays 1,
        // so the eigenvalues remain 1 - 1 = 0 and 1 + 1 = 2.
        EXPECT_EQ(a.get(0, 1), 0.78125);
        EXPECT_EQ(a.get(1, 0), 1.28);
        EXPECT_EQ(a.get(0, 0), 1.0);
        double wr[2], wi[2];
        a.eig(wr, wi);
        std::sort(wr, wr + 2);
        EXPECT_NEAR(wr[0], 0.0, 1e-14);
        EXPECT_NEAR(wr[1], 2.0, 1e-14);
    }
    // a lists the matrix row by row, and the length of wr gives n. wr and wi are compared position
    // by position, so they must be written in the order eig returns them: the diagonal case
    // expects 3 before 1, and the rotation expects -j before +j.
    struct row {
        std::vector<double> a;
        std::vector<double> wr, wi;
        char const* why;
    } const rows[] = {{{5}, {5}, {0}, "1 x 1"},
                      {{3, 0, 0, 1}, {3, 1}, {0, 0}, "diagonal: in place"},
                      {{0, -1, 1, 0}, {0, 0}, {-1, 1}, "rotation: negative part first"}};
    for (row const& c : rows) {
        SCOPED_TRACE(c.why);
        int const n = static_cast<int>(c.wr.size());
        DMPmatrix a(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                a.set(i, j, c.a[static_cast<std::size_t>(i * n + j)]);
        std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
        a.eig(wr.data(), wi.data());
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(wr[static_cast<std::size_t>(k)], c.wr[static_cast<std::size_t>(k)], 1e-15);
            EXPECT_NEAR(wi[static_cast<std::size_t>(k)], c.wi[static_cast<std::size_t>(k)], 1e-15);
        }
    }
    // Seeded random matrices against LAPACK (the matrix library's dgeevx).
    std::mt19937 rng(42);
    // One generator serves both sizes, so the 30 x 30 matrix starts after the 36 numbers drawn for
    // the 6 x 6 one. Changing the list of sizes changes the matrices that follow.
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {6, 30}) {
        SCOPED_TRACE(n);
        DMPmatrix a(n, n);
        voltaic::matrix::dmp_matrix ref(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double const v = uniform(rng);
                a.set(i, j, v);
                ref.set(i, j, v);
            }
        std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
        a.eig(wr.data(), wi.data());
        voltaic::matrix::dmp_vector rr(n, 1), ri(n, 1);
        ref.calculate_eig_value(rr, ri);
        std::vector<std::complex<double>> ours, lapack;
        for (int k = 0; k < n; ++k) {
            ours.emplace_back(wr[static_cast<std::size_t>(k)], wi[static_cast<std::size_t>(k)]);
            lapack.emplace_back(rr.data[k], ri.data[k]);
        }
        // std::complex has no operator<, and the two libraries need not list eigenvalues in the
        // same order. Sorting by real part, then by imaginary part, puts equal eigenvalues at
        // equal positions and separates conjugates that share a real part.
        auto order = [](std::complex<double> x, std::complex<double> y) {
            return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
        };
        std::sort(ours.begin(), ours.end(), order);
        std::sort(lapack.begin(), lapack.end(), order);
        // The limit is relative for large eigenvalues and absolute for small ones: a modulus of 3
        // allows 3e-10, a modulus of 0.1 still allows 1e-10.
        for (int k = 0; k < n; ++k)
            EXPECT_LT(
                std::abs(ours[static_cast<std::size_t>(k)] - lapack[static_cast<std::size_t>(k)]),
                1e-10 * std::max(1.0, std::abs(lapack[static_cast<std::size_t>(k)])));
    }
}

TEST(DenseSolvers, SymmetricEigensystems) {
    {
        DMPmatrix a(2, 2);
        a.set(0, 0, 2.0);
        a.set(0, 1, 1.0);
        a.set(1, 0, 1.0);
        a.set(1, 1, 2.0);
        DMPvector w(2);
        a.symmeig(w);
        // No order of w is assumed: lo is the column of the smaller eigenvalue and 1 - lo the
        // other one.
        int const lo = w.get(0) < w.get(1) ? 0 : 1;
        EXPECT_NEAR(w.get(lo), 1.0, 1e-14);
        EXPECT_NEAR(w.get(1 - lo), 3.0, 1e-14);
        double const h = 1.0 / std::sqrt(2.0);
        // Up to sign: (1, -1)/sqrt2 for 1 and (1, 1)/sqrt2 for 3.
        EXPECT_NEAR(std::fabs(a.get(0, lo)), h, 1e-14);
        // An eigenvector may come back negated, so the signs are checked against one another: the
        // components cancel for eigenvalue 1 and are equal for eigenvalue 3.
        EXPECT_NEAR(a.get(0, lo) + a.get(1, lo), 0.0, 1e-14);
        EXPECT_NEAR(std::fabs(a.get(0, 1 - lo)), h, 1e-14);
        EXPECT_NEAR(a.get(0, 1 - lo) - a.get(1, 1 - lo), 0.0, 1e-14);
    }
    // A seeded random symmetric 40 x 40 against LAPACK's dsyevd, with A v = lambda v.
    int const n = 40;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    DMPmatrix a(n, n), original(n, n);
    voltaic::matrix::dmp_matrix ref(n, n), vectors;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j <= i; ++j) {
            double const v = uniform(rng);
            // Writes the value to (i, j) and its mirror (j, i), which makes the matrices exactly
            // symmetric. On the diagonal both pairs name the same cell, which just gets the same
            // value twice.
            for (auto [r, c] : {std::pair{i, j}, std::pair{j, i}}) {
                a.set(r, c, v);
                original.set(r, c, v);
                ref.set(r, c, v);
            }
        }
    DMPvector w(n);
    a.symmeig(w);
    voltaic::matrix::dmp_vector lw(n, 1);
    ref.calculate_sym_eig_vector(vectors, lw);
    // A sorted copy, because w must keep its order: w.get(k) belongs to column k of a in the check
    // below. lw needs no sorting, as dsyevd returns eigenvalues in ascending order.
    std::vector<double> ours(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        ours[static_cast<std::size_t>(k)] = w.get(k);
    std::sort(ours.begin(), ours.end());
    for (int k = 0; k < n; ++k)
        EXPECT_NEAR(ours[static_cast<std::size_t>(k)], lw.data[k], 1e-12);
    for (int k = 0; k < n; ++k)
        for (int i = 0; i < n; ++i) {
            // Uses original because a now holds the eigenvectors as columns.
            double av = 0.0;
            for (int j = 0; j < n; ++j)
                av += original.get(i, j) * a.get(j, k);
            EXPECT_NEAR(av, w.get(k) * a.get(i, k), 1e-12);
        }
}

TEST(DenseSolvers, GeneralEigensystems) {
    using cplx = std::complex<double>;
    {
        SCOPED_TRACE("rotation: +-j, V rebuilds the matrix");
        DMPmatrix a(2, 2), v(2, 2);
        a.set(0, 0, 0.0);
        a.set(0, 1, -1.0);
        a.set(1, 0, 1.0);
        a.set(1, 1, 0.0);
        DMPvector wr(2), wi(2);
        a.eig2(v, wr, wi);
        // eig2 puts the eigenvalue with the positive imaginary part first, the opposite of what
        // eig does with the same matrix.
        EXPECT_NEAR(wr.get(0), 0.0, 1e-14);
        EXPECT_NEAR(wi.get(0), 1.0, 1e-14);
        EXPECT_NEAR(wi.get(1), -1.0, 1e-14);
        // Columns (0, 1) and (1, 0): the eigenvector (j, 1) of j.
        EXPECT_NEAR(v.get(0, 0), 0.0, 1e-14);
        EXPECT_NEAR(v.get(1, 0), 1.0, 1e-14);
        EXPECT_NEAR(v.get(0, 1), 1.0, 1e-14);
        EXPECT_NEAR(v.get(1, 1), 0.0, 1e-14);
        // V diag V^-1 with the complex vectors x and conj(x).
        cplx const x0(v.get(0, 0), v.get(0, 1)), x1(v.get(1, 0), v.get(1, 1));
        cplx const l(wr.get(0), wi.get(0));
        // For x = (j, 1) this is j * 1 - (-j) * 1 = 2j. inv is the usual 2 x 2 inverse, the
        // adjugate of vm divided by det.
        cplx const det = x0 * std::conj(x1) - std::conj(x0) * x1;
        cplx const inv[2][2] = {{std::conj(x1) / det, -std::conj(x0) / det}, {-x1 / det, x0 / det}};
        cplx const vm[2][2] = {{x0, std::conj(x0)}, {x1, std::conj(x1)}};
        cplx const lam[2] = {l, std::conj(l)};
        double const original[2][2] = {{0, -1}, {1, 0}};
        // Entry (0, 1), for example, receives -1/2 from each of the two eigenvalues, which gives
        // the -1 of the original.
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                cplx s(0.0, 0.0);
                for (int k = 0; k < 2; ++k)
                    s += vm[i][k] * lam[k] * inv[k][j];
                EXPECT_NEAR(std::abs(s - original[i][j]), 0.0, 1e-14);
            }
    }
    {
        SCOPED_TRACE("upper triangle: both eigenvalues isolated by the balancing");
        DMPmatrix a(2, 2), v(2, 2);
        a.set(0, 0, 1.0);
        a.set(0, 1, 2.0);
        a.set(1, 0, 0.0);
        a.set(1, 1, 3.0);
        DMPvector wr(2), wi(2);
        a.eig2(v, wr, wi);
        // The eigenvalues are the diagonal entries, in diagonal order. For 3 the first row demands
        // (1 - 3) x0 + 2 x1 = 0, so x0 = x1 and column 1 is (1, 1); column 0 is (1, 0).
        EXPECT_EQ(wr.get(0), 1.0);
        EXPECT_EQ(wr.get(1), 3.0);
        EXPECT_EQ(v.get(0, 0), 1.0);
        EXPECT_EQ(v.get(0, 1), 1.0);
        EXPECT_EQ(v.get(1, 0), 0.0);
        EXPECT_EQ(v.get(1, 1), 1.0);
    }
    {
        SCOPED_TRACE("1 x 1");
        DMPmatrix a(1, 1), v(1, 1);
        a.set(0, 0, 7.0);
        DMPvector wr(1), wi(1);
        a.eig2(v, wr, wi);
        EXPECT_EQ(v.get(0, 0), 1.0);
        EXPECT_EQ(wr.get(0), 7.0);
        EXPECT_EQ(wi.get(0), 0.0);
    }
    double cr = 0.0, ci = 0.0;
    // The arguments are numerator, then denominator, as real and imaginary parts: 1 / j = -j.
    DMPmatrix::ComplexDiv(1.0, 0.0, 0.0, 1.0, &cr, &ci);
    EXPECT_EQ(cr, 0.0);
    EXPECT_EQ(ci, -1.0);
    // With both legs zero, scaling by the larger one would divide 0 by 0, so this case has to give
    // 0 without a NaN.
    EXPECT_EQ(DMPmatrix::pythag(0.0, 0.0), 0.0);
    // Seeded random matrices: A x = lambda x for every vector, eigenvalues as LAPACK's.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int n : {5, 30}) {
        SCOPED_TRACE(n);
        DMPmatrix a(n, n), original(n, n), v(n, n);
        voltaic::matrix::dmp_matrix ref(n, n);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double const x = uniform(rng);
                a.set(i, j, x);
                original.set(i, j, x);
                ref.set(i, j, x);
            }
        DMPvector wr(n), wi(n);
        a.eig2(v, wr, wi);
        for (int k = 0; k < n; ++k) {
            // A positive imaginary part marks the first member of a pair, whose vector is column k
            // plus j times column k + 1. The second member is skipped: the matrix is real, so
            // conjugating the first equation gives the second. For a real eigenvalue the imaginary
            // part is taken as 0 and column k + 1 is not read.
            bool const pair = wi.get(k) > 0.0;
            bool const second = wi.get(k) < 0.0;
            if (second)
                continue;
            cplx const lambda(wr.get(k), wi.get(k));
            double worst = 0.0, size = 0.0;
            for (int i = 0; i < n; ++i) {
                cplx ax(0.0, 0.0);
                for (int j = 0; j < n; ++j)
                    ax += original.get(i, j) * cplx(v.get(j, k), pair ? v.get(j, k + 1) : 0.0);
                cplx const xi(v.get(i, k), pair ? v.get(i, k + 1) : 0.0);
                worst = std::max(worst, std::abs(ax - lambda * xi));
                size = std::max(size, std::abs(xi));
            }
            // Eigenvectors have no fixed length, so the limit grows with the largest component of
            // x as well as with the modulus of lambda.
            EXPECT_LT(worst, 1e-10 * size * std::max(1.0, std::abs(lambda))) << k;
        }
        voltaic::matrix::dmp_vector rr(n, 1), ri(n, 1);
        ref.calculate_eig_value(rr, ri);
        std::vector<cplx> ours, lapack;
        for (int k = 0; k < n; ++k) {
            ours.emplace_back(wr.get(k), wi.get(k));
            lapack.emplace_back(rr.data[k], ri.data[k]);
        }
        auto order = [](cplx x, cplx y) {
            return x.real() != y.real() ? x.real() < y.real() : x.imag() < y.imag();
        };
        std::sort(ours.begin(), ours.end(), order);
        std::sort(lapack.begin(), lapack.end(), order);
        for (int k = 0; k < n; ++k)
            EXPECT_LT(
                std::abs(ours[static_cast<std::size_t>(k)] - lapack[static_cast<std::size_t>(k)]),
                1e-10);
    }
}

// The matrices and vectors are left without storage, and eig2 is expected to end the process
// rather than return.
void eig2_without_rows() {
    DMPmatrix empty, v;
    DMPvector wr, wi;
    empty.eig2(v, wr, wi);
}

TEST(DenseSolversDeathTest, Eig2WithoutRowsEndsWith24) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(eig2_without_rows(), ::testing::ExitedWithCode(24),
                "Numerical error Occurs in DMPmatrix::eig2");
}

// The self-exercise on a generated Amat.dat (a seeded random 201 x 201 matrix with 17 digits)
// runs through; a short file ends with the count read and code 24.
void unittest_in(std::string const& dir) {
    // The working directory belongs to the whole process. Both calls of this function are made
    // inside a death test's child, so the test program itself stays where it was.
    std::filesystem::current_path(dir);
    DMPmatrix::unittest();
}

TEST(DenseSolversDeathTest, UnittestReadsAmatDat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto const base = std::filesystem::path(OSPREY_BUILD_ROOT) / "tests" / "polefit_scratch" /
                      "DenseSolversDeathTest.UnittestReadsAmatDat";
    // In the threadsafe style the child runs this test again from its start, so the directories
    // and files are rebuilt there too. The fixed seed makes the rebuilt matrix the same.
    std::filesystem::remove_all(base);
    std::filesystem::create_directories(base / "good");
    std::filesystem::create_directories(base / "short");
    {
        // The enclosing block closes both streams, so the files are flushed to disk before a death
        // test reads them.
        std::ofstream out(base / "good" / "Amat.dat");
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> uniform(-1.0, 1.0);
        // Seventeen significant digits bring a double back exactly. The longest such text takes 24
        // characters, so 40 leaves room for the newline and the terminator.
        char text[40];
        for (int k = 0; k < 201 * 201; ++k) {
            std::snprintf(text, sizeof text, "%.17g\n", uniform(rng));
            out << text;
        }
        std::ofstream bad(base / "short" / "Amat.dat");
        // Reading stops at x, so the count is 3 although another number follows it.
        bad << "1 2 3 x 5\n";
    }
    // A death test fails if its statement returns, so the explicit exit with 0 marks that unittest
    // came back.
    EXPECT_EXIT(
        {
            unittest_in((base / "good").string());
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // 40401 is 201 * 201, the size of the full matrix.
    EXPECT_EXIT(unittest_in((base / "short").string()), ::testing::ExitedWithCode(24),
                "Vector Fitting Error:unittest: Amat.dat holds 3 numbers of the 40401 needed");
}

} // namespace
