// Refactorisation and solves: known solutions, dense LAPACK references, halves of a solve.
#include "sparse_fixtures.h"

#include "../src/spCompact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <map>

namespace voltaic::matrix::test {
namespace {

using cplx = std::complex<double>;

// Moves a right-hand side counted from 0 into the library's vectors, which count from 1 and leave
// slot 0 unused, and returns the solution counted from 0 again. The frame must be factored. b1 is
// left as it was, so a caller can solve with it again.
std::vector<double> solve_with(MatrixFrame* f, const std::vector<double>& b1,
                               bool transposed = false) {
    std::vector<double> b(b1.size() + 1, 0.0), x(b1.size() + 1, 0.0);
    for (size_t i = 0; i < b1.size(); ++i)
        b[i + 1] = b1[i];
    if (transposed)
        spSolveTransposed(f, b.data(), x.data());
    else
        spSolve(f, b.data(), x.data());
    return {x.begin() + 1, x.end()};
}

// The complex form stores real and imaginary parts side by side: entry i, counted from 1, sits in
// words 2i and 2i + 1. b1[0] thus goes to words 2 and 3, and words 0 and 1 stay unused.
std::vector<cplx> solve_with(MatrixFrame* f, const std::vector<cplx>& b1, bool transposed = false) {
    const size_t n = b1.size();
    std::vector<double> b(2 * (n + 1), 0.0), x(2 * (n + 1), 0.0);
    for (size_t i = 0; i < n; ++i) {
        b[2 * (i + 1)] = b1[i].real();
        b[2 * (i + 1) + 1] = b1[i].imag();
    }
    if (transposed)
        spSolveTransposed(f, b.data(), x.data());
    else
        spSolve(f, b.data(), x.data());
    std::vector<cplx> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = cplx(x[2 * (i + 1)], x[2 * (i + 1) + 1]);
    return out;
}

// Plain transposition of an n by n picture stored row by row. Complex values are not conjugated,
// in keeping with what spSolveTransposed is expected to solve.
template <class T> std::vector<T> transpose(int n, const std::vector<T>& a) {
    std::vector<T> t(a.size());
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            t[static_cast<size_t>(c * n + r)] = a[static_cast<size_t>(r * n + c)];
    return t;
}

TEST(SparseSolve, SmallRealSystemWithKnownSolution) {
    // x = (1, 2, 3).
    std::vector<double> a = {2, 1, 0, //
                             1, 3, 1, //
                             0, 1, 4};
    frame_ptr f = frame_from_dense(3, a);
    ASSERT_EQ(spFactor(f.get()), 0); // orders first: the structure is new
    // The right-hand side is A times (1, 2, 3): 2 + 2 = 4, 1 + 6 + 3 = 10 and 2 + 12 = 14.
    std::vector<double> x = solve_with(f.get(), std::vector<double>{4, 10, 14});
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], 2, 1e-14);
    EXPECT_NEAR(x[2], 3, 1e-14);
    // Transposed: check A^T y = b directly.
    std::vector<double> y = solve_with(f.get(), std::vector<double>{4, 10, 14}, true);
    std::vector<double> at = transpose(3, a);
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        // Multiplies the transposed matrix by y and compares with the right-hand side, so no
        // second known solution is needed.
        for (int c = 0; c < 3; ++c)
            sum += at[static_cast<size_t>(r * 3 + c)] * y[static_cast<size_t>(c)];
        EXPECT_NEAR(sum, (std::vector<double>{4, 10, 14})[static_cast<size_t>(r)], 1e-13);
    }
}

TEST(SparseSolve, ComplexTransposeIsNotConjugated) {
    // A = [[1, j], [0, 1]], b = (1, 0): A^T x = b gives x = (1, -j).
    frame_ptr f = complex_frame_from_dense(2, {cplx(1, 0), cplx(0, 1), cplx(0, 0), cplx(1, 0)});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    std::vector<cplx> x = solve_with(f.get(), {cplx(1, 0), cplx(0, 0)}, true);
    EXPECT_NEAR(std::abs(x[0] - cplx(1, 0)), 0, 1e-15);
    // The second row of the transposed system reads j * 1 + x2 = 0, so x2 = -j. A conjugated
    // transpose would give +j.
    EXPECT_NEAR(std::abs(x[1] - cplx(0, -1)), 0, 1e-15);
    // The plain system: A z = (j, 1) gives z = (0, 1).
    std::vector<cplx> z = solve_with(f.get(), {cplx(0, 1), cplx(1, 0)});
    EXPECT_NEAR(std::abs(z[0]), 0, 1e-15);
    EXPECT_NEAR(std::abs(z[1] - cplx(1, 0)), 0, 1e-15);
}

TEST(SparseSolve, SameVectorAsRightHandSideAndSolution) {
    std::mt19937 rng(21);
    const int n = 25;
    std::vector<double> a = random_circuit(21, 4, 50, rng);
    frame_ptr f = frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    std::vector<double> b(n + 1), x(n + 1);
    for (int i = 1; i <= n; ++i)
        b[i] = std::cos(3.0 * i);
    // Rows and columns may be permuted, so a solve that wrote solution entries before it had read
    // the whole right-hand side would go wrong here. The arithmetic is the same in both calls,
    // hence the exact comparison.
    std::vector<double> in_place = b;
    spSolve(f.get(), b.data(), x.data());
    spSolve(f.get(), in_place.data(), in_place.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(x[i], in_place[i]);
}

TEST(SparseSolve, ForwardThenBackwardHalvesEqualTheFullSolve) {
    std::mt19937 rng(8);
    const int n = 30;
    std::vector<double> a = random_circuit(26, 4, 70, rng);
    frame_ptr f = frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    // A limit of n + 1 means that all n steps are eliminated and no border is left. Only then can
    // the result of the forward half go straight into the backward half.
    ASSERT_EQ(f->EliminationLimit, n + 1);
    std::vector<double> b(n + 1), x(n + 1), mid(n + 1), y(n + 1);
    for (int i = 1; i <= n; ++i)
        b[i] = 1.0 + i;
    spSolve(f.get(), b.data(), x.data());
    // mid is an intermediate vector that is meant for spSolveBackward alone. The halves are
    // compared with the full solve to a tolerance, not bit for bit.
    spSolveForward(f.get(), b.data(), mid.data());
    spSolveBackward(f.get(), mid.data(), y.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[i], y[i], 1e-12 * (1 + std::fabs(x[i])));
}

TEST(SparseSolve, AgreesWithDenseLapackOnRandomCircuits) {
    // Fault caught: a wrong permutation, a lost fill-in or a sign error anywhere in the LU.
    struct row {
        int nodes, sources, stamps;
        unsigned seed;
        bool diag;
    } cases[] = {{10, 2, 20, 1, true},
                 {60, 8, 150, 2, false},
                 {120, 30, 300, 3, true},
                 {200, 40, 500, 4, false}};
    for (const row& c : cases) {
        SCOPED_TRACE(c.seed);
        // The generator first draws the matrix and then the right-hand side, so the seed fixes the
        // whole case. Changing the order of the draws changes the test data.
        std::mt19937 rng(c.seed);
        const int n = c.nodes + c.sources;
        std::vector<double> a = random_circuit(c.nodes, c.sources, c.stamps, rng);
        frame_ptr f = frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, c.diag, 10), 0);
        std::vector<double> b(static_cast<size_t>(n));
        std::uniform_real_distribution<double> u(-1, 1);
        for (double& v : b)
            v = u(rng);
        // Both directions use the same factors; the frame is not factored again for the transposed
        // system.
        for (bool transposed : {false, true}) {
            std::vector<double> x = solve_with(f.get(), b, transposed);
            // dense_solve overwrites its right-hand side with the solution, so it gets a copy and
            // b stays intact for the second direction.
            std::vector<double> ref = b;
            ASSERT_TRUE(dense_solve(n, transposed ? transpose(n, a) : a, ref));
            // The tolerance follows the largest component of the reference. A component that is
            // tiny through cancellation is then not held to its own size.
            double scale = 0;
            for (double v : ref)
                scale = std::max(scale, std::fabs(v));
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(x[static_cast<size_t>(i)], ref[static_cast<size_t>(i)], 1e-9 * scale);
        }
    }
}

TEST(SparseSolve, ComplexAgreesWithDenseLapack) {
    std::mt19937 rng(99);
    const int n = 80;
    std::vector<cplx> a = random_complex_circuit(70, 10, 200, rng);
    frame_ptr f = complex_frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
    std::vector<cplx> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = cplx(std::sin(i), std::cos(2 * i));
    for (bool transposed : {false, true}) {
        std::vector<cplx> x = solve_with(f.get(), b, transposed);
        // As in the real case, the copy becomes the reference solution. The difference is measured
        // as a complex magnitude against a fixed 1e-9.
        std::vector<cplx> ref = b;
        ASSERT_TRUE(dense_solve(n, transposed ? transpose(n, a) : a, ref));
        for (int i = 0; i < n; ++i)
            EXPECT_LT(std::abs(x[static_cast<size_t>(i)] - ref[static_cast<size_t>(i)]), 1e-9);
    }
}

// The substitutions over the factored element lists, in the library's arithmetic order: what
// the solves on the compact factors must give bit for bit.
std::vector<double> list_solve_complex(const MatrixFrame* f, const std::vector<double>& rhs,
                                       bool transposed) {
    // x holds the work values by internal number and out the result by external number. Both keep
    // the pairs of words counted from 1, so words 0 and 1 stay zero.
    const int n = f->Size;
    std::vector<double> x(2 * (static_cast<size_t>(n) + 1), 0.0), out(rhs.size(), 0.0);
    // The factors belong to the reordered matrix. Transposing swaps the roles of rows and columns,
    // so the right-hand side is then gathered by the column map and the solution scattered by the
    // row map.
    const int* in_map = transposed ? f->IntToExtCol : f->IntToExtRow;
    const int* out_map = transposed ? f->IntToExtRow : f->IntToExtCol;
    for (int i = 1; i <= n; ++i) {
        x[2 * i] = rhs[2 * static_cast<size_t>(in_map[i])];
        x[2 * i + 1] = rhs[2 * static_cast<size_t>(in_map[i]) + 1];
    }
    if (!transposed) {
        // Forward step with the lower factor, which carries the pivots. The diagonal elements
        // store reciprocals, so each step multiplies where the formula divides, then subtracts its
        // result from the rows below.
        for (int i = 1; i <= n; ++i) {
            double tr = x[2 * i], ti = x[2 * i + 1];
            // A zero entry changes nothing below it. Passing it by also matters for the bits:
            // multiplying a zero by the reciprocal could change its sign, which a comparison by
            // memcmp would notice.
            if (tr == 0.0 && ti == 0.0)
                continue;
            const MatrixElement* d = f->Diagonal[i];
            // The new real part waits in r because the imaginary part on the next line still needs
            // the old tr.
            const double r = tr * d->Real - ti * d->Imag;
            ti = tr * d->Imag + ti * d->Real;
            tr = r;
            x[2 * i] = tr;
            x[2 * i + 1] = ti;
            // Column lists run in increasing row order, so what follows the diagonal element is
            // the part below it.
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
                x[2 * e->Row] -= tr * e->Real - ti * e->Imag;
                x[2 * e->Row + 1] -= tr * e->Imag + ti * e->Real;
            }
        }
        // Backward step with the upper factor. Its diagonal is an implied one, so there is nothing
        // to multiply by, and the walk stops before the diagonal element, which belongs to the
        // lower factor.
        for (int j = n; j >= 1; --j) {
            const double tr = x[2 * j], ti = x[2 * j + 1];
            if (tr == 0.0 && ti == 0.0)
                continue;
            for (const MatrixElement* e = f->ColumnHead[j]; e != nullptr && e->Row < j;
                 e = e->NextInCol) {
                x[2 * e->Row] -= e->Real * tr - e->Imag * ti;
                x[2 * e->Row + 1] -= e->Real * ti + e->Imag * tr;
            }
        }
    } else {
        // The transposed upper factor comes first. Column i of the upper factor is row i of its
        // transpose, so each entry is a sum over values already solved for smaller rows. The
        // implied unit diagonal needs no multiplication.
        for (int i = 1; i <= n; ++i) {
            double tr = x[2 * i], ti = x[2 * i + 1];
            for (const MatrixElement* e = f->ColumnHead[i]; e != nullptr && e->Row < i;
                 e = e->NextInCol) {
                const double xr = x[2 * e->Row], xi = x[2 * e->Row + 1];
                tr -= e->Real * xr - e->Imag * xi;
                ti -= e->Real * xi + e->Imag * xr;
            }
            x[2 * i] = tr;
            x[2 * i + 1] = ti;
        }
        // The transposed lower factor, from the last step to the first: subtract the values of the
        // later rows, then multiply by the reciprocal pivot. The multiplication must come last,
        // since the sums use the entry before it is scaled.
        for (int i = n; i >= 1; --i) {
            const MatrixElement* d = f->Diagonal[i];
            double tr = x[2 * i], ti = x[2 * i + 1];
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
                const double xr = x[2 * e->Row], xi = x[2 * e->Row + 1];
                tr -= e->Real * xr - e->Imag * xi;
                ti -= e->Real * xi + e->Imag * xr;
            }
            x[2 * i] = tr * d->Real - ti * d->Imag;
            x[2 * i + 1] = tr * d->Imag + ti * d->Real;
        }
    }
    // Scatters by external number into a separate vector. Doing this within x would overwrite
    // entries not yet moved.
    for (int i = 1; i <= n; ++i) {
        out[2 * static_cast<size_t>(out_map[i])] = x[2 * i];
        out[2 * static_cast<size_t>(out_map[i]) + 1] = x[2 * i + 1];
    }
    return out;
}

TEST(SparseSolve, ComplexSolvesOnTheCompactFactorsGiveTheListFormsBits) {
    // Columns of no, one and several entries above and below the diagonal, fill-ins, and right
    // sides with zero entries (the forward and backward steps pass those by).
    for (unsigned seed : {5U, 31U, 64U}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const int n = 60;
        std::vector<cplx> a = random_complex_circuit(52, 8, 160, rng);
        frame_ptr f = complex_frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        // Without fill-ins the case would leave part of the factor structure untested, so a seed
        // that gives none is refused.
        ASSERT_GT(f->Fillins, 0);
        std::vector<double> b(2 * (static_cast<size_t>(n) + 1), 0.0);
        // Every fourth entry stays zero in both parts, and of the others every third has a zero
        // imaginary part only. Entry 4 is passed by at the start, while entry 3 must still be
        // computed.
        for (int i = 1; i <= n; ++i)
            if (i % 4 != 0) {
                b[2 * static_cast<size_t>(i)] = std::sin(1.3 * i);
                b[2 * static_cast<size_t>(i) + 1] = i % 3 == 0 ? 0.0 : std::cos(0.7 * i);
            }
        for (bool transposed : {false, true}) {
            std::vector<double> rhs = b, x(b.size(), 0.0);
            if (transposed)
                spSolveTransposed(f.get(), rhs.data(), x.data());
            else
                spSolve(f.get(), rhs.data(), x.data());
            std::vector<double> const ref = list_solve_complex(f.get(), b, transposed);
            // Starts at word 2 because words 0 and 1 are unused. The comparison of bytes also
            // tells 0 from -0, which compare equal as numbers.
            for (size_t k = 2; k < x.size(); ++k)
                EXPECT_EQ(std::memcmp(&x[k], &ref[k], sizeof(double)), 0)
                    << (transposed ? "transposed " : "") << "word " << k << ": " << x[k]
                    << " against " << ref[k];
        }
    }
}

TEST(SparseSolve, PartitionedBlockHalvesWithABorderSystemInBetween) {
    // Interior steps 1..20 only; the border (internal 21..30) then holds the Schur complement,
    // which is solved densely between the forward and the backward half.
    std::mt19937 rng(77);
    const int n = 30, limit = 21;
    std::vector<double> a = random_circuit(26, 4, 70, rng);
    frame_ptr f = frame_from_dense(n, a);
    // The limit must be set before the ordering, because the factorisation itself stops at it and
    // leaves the rest as the border.
    f->EliminationLimit = limit;
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 100), 0);
    // 30 - 21 + 1 = 10 rows and columns remain in the border.
    const int border = n - limit + 1;
    // Starts at zero because positions without an element are absent from the lists. Rows and
    // columns are internal numbers here: (22, 23) goes to 1 * 10 + 2 = 12.
    std::vector<double> schur(static_cast<size_t>(border * border), 0.0);
    for (int c = limit; c <= n; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            if (e->Row >= limit)
                schur[static_cast<size_t>((e->Row - limit) * border + (c - limit))] = e->Real;

    std::vector<double> b(n + 1), mid(n + 1), x(n + 1), ref(n);
    // b counts from 1 and ref from 0; both hold the same right-hand side. ref later becomes the
    // solution of the whole dense system.
    for (int i = 1; i <= n; ++i)
        b[i] = ref[i - 1] = std::cos(0.7 * i);
    spSolveForward(f.get(), b.data(), mid.data());
    // After the forward half, mid holds the reduced right-hand side of the border from entry 21
    // on, by internal number. That is the order of the rows in schur, so z can be solved against
    // it directly.
    std::vector<double> z(mid.begin() + limit, mid.end());
    ASSERT_TRUE(dense_solve(border, schur, z));
    // The border solution must be in place before the backward half, which uses it to find the
    // interior unknowns.
    std::copy(z.begin(), z.end(), mid.begin() + limit);
    spSolveBackward(f.get(), mid.data(), x.data());
    ASSERT_TRUE(dense_solve(n, a, ref));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[i], ref[i - 1], 1e-9 * (1 + std::fabs(ref[i - 1])));
}

// Loads the values of a dense picture into the existing elements of an ordered frame.
void reload(MatrixFrame* f, int n, const std::vector<double>& a) {
    // Clearing comes first: it ends the factored state, in which spFactor refuses to run, and
    // removes the old factors that would otherwise stay in the fill-ins.
    spClear(f);
    for (int c = 1; c <= f->Size; ++c)
        for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
            // A fill-in has no entry of its own in the picture, so it keeps the value that spClear
            // left.
            if (e->IsFillin)
                continue;
            // Elements carry internal numbers after the ordering, while the picture is laid out by
            // external ones. A zero in the picture is written too, so the structure does not
            // change.
            int r = f->IntToExtRow[e->Row], k = f->IntToExtCol[c];
            e->Real = a[static_cast<size_t>((r - 1) * n + (k - 1))];
        }
}

TEST(SparseSolve, CompactFactorsHoldTheirEntriesAtTheirLength) {
    // The compact copy lives through every analysis that solves on the frame: each of its row
    // arrays holds exactly the upper or lower entries of the factors, with no room beyond.
    // Faults caught: both arrays left at the element count's room, an entry lost or doubled.
    struct row {
        bool complex;
        unsigned seed;
    } rows[] = {{false, 7U}, {true, 9U}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.complex ? "complex" : "real");
        std::mt19937 rng(c.seed);
        const int n = 60;
        frame_ptr f = c.complex
                          ? complex_frame_from_dense(n, random_complex_circuit(52, 8, 160, rng))
                          : frame_from_dense(n, random_circuit(50, 10, 140, rng));
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, c.complex ? 1 : 0, 10), 0);
        // Sized for complex pairs and used for both kinds of frame; the real solve needs only the
        // first n + 1 words.
        std::vector<double> b(2 * (static_cast<size_t>(n) + 1), 1.0), x(b.size(), 0.0);
        // The solve runs before the compact copy is inspected, as the checks below need the copy
        // to exist.
        spSolve(f.get(), b.data(), x.data());
        const spCompactFactors* compact = f->Compact;
        ASSERT_NE(compact, nullptr);
        // Counts the entries on either side of the diagonal from the element lists, fill-ins
        // included. The diagonal elements are in neither count.
        size_t upper = 0, lower = 0;
        for (int k = 1; k <= n; ++k)
            for (const MatrixElement* e = f->ColumnHead[k]; e != nullptr; e = e->NextInCol) {
                if (e->Row < k)
                    ++upper;
                if (e->Row > k)
                    ++lower;
            }
        EXPECT_EQ(compact->urow.size(), upper);
        EXPECT_EQ(compact->lrow.size(), lower);
        EXPECT_EQ(compact->urow.capacity(), upper);
        EXPECT_EQ(compact->lrow.capacity(), lower);
        // One record for each entry off the diagonal and one for each of the n pivots. The
        // capacities are compared as well, because a correct size could still hide spare room.
        EXPECT_EQ(compact->record.size(), upper + lower + static_cast<size_t>(n));
        EXPECT_EQ(compact->record.capacity(), compact->record.size());
    }
}

TEST(Refactorisation, AfterAValueChangeMatchesAFreshFactorisation) {
    std::mt19937 rng(17);
    const int n = 60;
    std::vector<double> a = random_circuit(50, 10, 140, rng);
    std::vector<double> changed = a;
    std::uniform_real_distribution<double> u(0.5, 1.5);
    // Zeros stay zero and entries of magnitude one stay as they are. The other values are scaled
    // by 0.5 to 1.5, so no sign changes and no position enters or leaves the structure.
    for (double& v : changed)
        if (v != 0.0 && std::fabs(v) != 1.0)
            v *= u(rng);
    std::vector<double> b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<size_t>(i)] = 1.0 / (1 + i);

    for (int mode : {spDEFAULT_PARTITION, spDIRECT_PARTITION, spINDIRECT_PARTITION}) {
        SCOPED_TRACE(mode);
        frame_ptr f = frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 10), 0);
        // The partition is chosen before the new values are loaded. The three modes must lead to
        // the same solution, as they select how a column is updated and not what is computed.
        spPartition(f.get(), mode);
        reload(f.get(), n, changed);
        ASSERT_EQ(spFactor(f.get()), 0);
        std::vector<double> x = solve_with(f.get(), b);

        // The fresh frame orders by the changed values and may pick other pivots, so its rounding
        // can differ. The solutions are therefore compared to a tolerance.
        frame_ptr fresh = frame_from_dense(n, changed);
        ASSERT_EQ(spFastOrderAndFactor(fresh.get(), nullptr, 0.01, 0.0, 0, 10), 0);
        std::vector<double> y = solve_with(fresh.get(), b);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)],
                        1e-10 * (1 + std::fabs(y[static_cast<size_t>(i)])));
    }
}

TEST(Refactorisation, ComplexRefactorMatchesDense) {
    std::mt19937 rng(23);
    const int n = 40;
    std::vector<cplx> a = random_complex_circuit(34, 6, 90, rng);
    frame_ptr f = complex_frame_from_dense(n, a);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
    // The first round loads the original values and the second twice those, so the same structure
    // is factored twice after the ordering.
    for (int round = 0; round < 2; ++round) {
        spClear(f.get());
        for (int c = 1; c <= f->Size; ++c)
            for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                if (e->IsFillin)
                    continue;
                // The picture is indexed by external numbers counted from 0. Internal row and
                // column are mapped first: external (2, 3) with n = 40 is entry 1 * 40 + 2 = 42.
                cplx v = a[static_cast<size_t>((f->IntToExtRow[e->Row] - 1) * n +
                                               (f->IntToExtCol[c] - 1))] *
                         (1.0 + round);
                e->Real = v.real();
                e->Imag = v.imag();
            }
        ASSERT_EQ(spFactor(f.get()), 0);
        std::vector<cplx> b(static_cast<size_t>(n), cplx(1, -1));
        std::vector<cplx> x = solve_with(f.get(), b);
        std::vector<cplx> scaled = a;
        for (cplx& v : scaled)
            v *= (1.0 + round);
        // This turns b into the reference solution, so the sparse solve above has to read b first.
        ASSERT_TRUE(dense_solve(n, scaled, b));
        for (int i = 0; i < n; ++i)
            EXPECT_LT(std::abs(x[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]), 1e-9);
    }
}

// The complex refactorisation written out on the lists: column by column, each entry above the
// diagonal in row order turned into its multiplier and subtracted from the rows below it
// through the factors of its row, the pivot stored as its reciprocal (the quotient form that
// avoids overflow). Same operations in the same order as the library's, so the same bits.
std::map<const MatrixElement*, cplx>
list_refactor_complex(const MatrixFrame* f, const std::map<const MatrixElement*, cplx>& loaded) {
    // Only the structure is read from the frame; the values come from loaded. The function can
    // therefore run after spFactor has replaced the values in the elements.
    const int n = f->Size;
    std::map<const MatrixElement*, cplx> factor;
    // Work column by internal row. It needs no clearing between columns, because each column
    // writes all its own rows before reading them, and a value left in another row is overwritten
    // before a later column reads it.
    std::vector<double> dense(2 * (static_cast<size_t>(n) + 1), 0.0);
    for (int k = 1; k <= n; ++k) {
        for (const MatrixElement* e = f->ColumnHead[k]; e != nullptr; e = e->NextInCol) {
            dense[2 * static_cast<size_t>(e->Row)] = loaded.at(e).real();
            dense[2 * static_cast<size_t>(e->Row) + 1] = loaded.at(e).imag();
        }
        // Increasing row order is essential. When row i is reached, the updates from the smaller
        // rows have already been subtracted, so its value is final apart from the scaling by the
        // pivot.
        for (const MatrixElement* e = f->ColumnHead[k]; e != nullptr && e->Row < k;
             e = e->NextInCol) {
            const int i = e->Row;
            const double ar = dense[2 * static_cast<size_t>(i)],
                         ai = dense[2 * static_cast<size_t>(i) + 1];
            // Column i lies before column k, so its reciprocal pivot and its lower entries are
            // already in factor. A missing one would make at throw.
            const cplx d = factor.at(f->Diagonal[i]);
            const double mr = ar * d.real() - ai * d.imag(), mi = ar * d.imag() + ai * d.real();
            factor[e] = cplx(mr, mi);
            // Subtracts the multiplier times the lower entries of column i. The targets lie below
            // row i and can be above, on or below the diagonal of column k.
            for (const MatrixElement* l = f->Diagonal[i]->NextInCol; l != nullptr;
                 l = l->NextInCol) {
                const double lr = factor.at(l).real(), li = factor.at(l).imag();
                dense[2 * static_cast<size_t>(l->Row)] -= lr * mr - li * mi;
                dense[2 * static_cast<size_t>(l->Row) + 1] -= lr * mi + li * mr;
            }
        }
        const double a = dense[2 * static_cast<size_t>(k)],
                     b = dense[2 * static_cast<size_t>(k) + 1];
        double re, im;
        // True when the real part is the larger in magnitude, apart from ties. Dividing by the
        // larger part avoids forming a * a + b * b. For 4 + 2j, q = 0.5 and d = 5 give 0.2 - 0.1j.
        if ((b <= a && a > -b) || (b > a && a <= -b)) {
            const double q = b / a, d = a + b * q;
            re = 1.0 / d;
            im = -q / d;
        } else {
            // The mirrored case divides by the imaginary part: for 2 + 4j, q = 0.5 and d = 5 give
            // 0.1 - 0.2j. A pivot of exact zero also ends here and yields NaN.
            const double q = a / b, d = b + a * q;
            re = q / d;
            im = -1.0 / d;
        }
        factor[f->Diagonal[k]] = cplx(re, im);
        // The lower entries are stored as they stand, not divided by the pivot. The reciprocal
        // enters through the multipliers of later columns.
        for (const MatrixElement* l = f->Diagonal[k]->NextInCol; l != nullptr; l = l->NextInCol)
            factor[l] = cplx(dense[2 * static_cast<size_t>(l->Row)],
                             dense[2 * static_cast<size_t>(l->Row) + 1]);
    }
    return factor;
}

TEST(Refactorisation, ComplexFactorsInTheRecordsAreTheListFormsBits) {
    // Every column by the slots (indirect), every column by the dense vector (direct), and the
    // mix the operation counts choose; fill-ins and columns of no, one and several entries on
    // either side of the diagonal; two rounds of new values on the same structure.
    struct row {
        int mode;
        unsigned seed;
    };
    for (const row r : {row{spINDIRECT_PARTITION, 3U}, row{spDIRECT_PARTITION, 3U},
                        row{spDEFAULT_PARTITION, 3U}, row{spDEFAULT_PARTITION, 47U}}) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " seed " << r.seed);
        std::mt19937 rng(r.seed);
        const int n = 60;
        std::vector<cplx> a = random_complex_circuit(52, 8, 160, rng);
        frame_ptr f = complex_frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        ASSERT_GT(f->Fillins, 0);
        // The mark is cleared so that the requested mode decides the method of each column,
        // whatever was chosen before.
        f->Partitioned = 0;
        spPartition(f.get(), r.mode);
        for (int round = 1; round <= 2; ++round) {
            spClear(f.get());
            std::map<const MatrixElement*, cplx> loaded;
            for (int c = 1; c <= f->Size; ++c)
                for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                    if (!e->IsFillin) {
                        // Each round multiplies by another complex number, 1.25 + 0.5j and then
                        // 1.5 + j, so factors left from the round before would show up as wrong
                        // bits.
                        const cplx v = a[static_cast<size_t>((f->IntToExtRow[e->Row] - 1) * n +
                                                             (f->IntToExtCol[c] - 1))] *
                                       cplx(1.0 + 0.25 * round, 0.5 * round);
                        e->Real = v.real();
                        e->Imag = v.imag();
                    }
                    // Taken from the element itself and before spFactor, which overwrites the
                    // values in place. Fill-ins are recorded too, since the reference looks up
                    // each element of a column.
                    loaded[e] = cplx(e->Real, e->Imag);
                }
            ASSERT_EQ(spFactor(f.get()), 0);
            const std::map<const MatrixElement*, cplx> ref = list_refactor_complex(f.get(), loaded);
            for (const auto& [e, v] : ref) {
                // The parts are copied into an array because memcmp needs an address for each.
                const double want[2] = {v.real(), v.imag()};
                EXPECT_EQ(std::memcmp(&e->Real, &want[0], sizeof(double)), 0)
                    << "(" << e->Row << ", " << e->Col << ") real";
                EXPECT_EQ(std::memcmp(&e->Imag, &want[1], sizeof(double)), 0)
                    << "(" << e->Row << ", " << e->Col << ") imag";
            }
        }
    }
}

TEST(Refactorisation, AComplexFailureLeavesTheColumnsBeforeItsStepFactoredAndTheOthersAsLoaded) {
    // An infinite diagonal entry at an inner step: the columns before it hold their factors
    // (they do not depend on the failing column), the failing column and those after it the
    // values loaded.
    for (const int step : {1, 17, 59}) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        std::mt19937 rng(5);
        const int n = 60;
        std::vector<cplx> a = random_complex_circuit(52, 8, 160, rng);
        frame_ptr f = complex_frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        spClear(f.get());
        std::map<const MatrixElement*, cplx> loaded;
        for (int c = 1; c <= f->Size; ++c)
            for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                if (!e->IsFillin) {
                    const cplx v = a[static_cast<size_t>((f->IntToExtRow[e->Row] - 1) * n +
                                                         (f->IntToExtCol[c] - 1))];
                    e->Real = v.real();
                    e->Imag = v.imag();
                }
                loaded[e] = cplx(e->Real, e->Imag);
            }
        // The entry is spoiled after loading and then recorded in loaded, so that the expected
        // values of the failing column include the infinity. The step is internal, while the
        // reported column is external.
        f->Diagonal[step]->Real = std::numeric_limits<double>::infinity();
        loaded[f->Diagonal[step]] = cplx(f->Diagonal[step]->Real, f->Diagonal[step]->Imag);
        ASSERT_EQ(spFactor(f.get()), spMANGLED);
        ASSERT_EQ(f->SingularCol, f->IntToExtCol[step]);
        // The reference runs through all columns, including the failing one, but its values are
        // used only for columns before the step. Those depend on earlier columns alone, so the
        // infinity cannot reach them.
        const std::map<const MatrixElement*, cplx> ref = list_refactor_complex(f.get(), loaded);
        int factored = 0;
        for (int c = 1; c <= f->Size; ++c)
            for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                const cplx v = c < step ? ref.at(e) : loaded.at(e);
                const double want[2] = {v.real(), v.imag()};
                factored += c < step ? 1 : 0;
                EXPECT_EQ(std::memcmp(&e->Real, &want[0], sizeof(double)), 0)
                    << "(" << e->Row << ", " << c << ") real";
                EXPECT_EQ(std::memcmp(&e->Imag, &want[1], sizeof(double)), 0)
                    << "(" << e->Row << ", " << c << ") imag";
            }
        // At step 1 no column comes before the failure, so the count must be zero. At steps 17 and
        // 59 it must not be, or the check of the factored columns would have compared nothing.
        EXPECT_EQ(factored > 0, step > 1);
    }
}

TEST(Refactorisation, AComplexNonFiniteFactorNoPivotMeetsIsFoundByTheFinalScan) {
    // The entry (1, 2) of an upper triangular pattern feeds no pivot, whichever step it lands
    // in: a NaN or infinite part there is caught only by the scan of every factor, which
    // reports its external position with code 4.
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    for (const cplx spoiled : {cplx(nan, 0.0), cplx(1.0, inf), cplx(-inf, 2.0)}) {
        SCOPED_TRACE(testing::Message() << spoiled);
        const int n = 3;
        const std::vector<cplx> a = {cplx(4, 1), cplx(-1, 0.5), cplx(0, 0), cplx(0, 0), cplx(5, -1),
                                     cplx(0, 0), cplx(0, 0),    cplx(0, 0), cplx(6, 2)};
        frame_ptr f = complex_frame_from_dense(n, a);
        // The ordering sees finite values, so that it succeeds and the failure comes from the
        // later spFactor.
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        spClear(f.get());
        for (int c = 1; c <= f->Size; ++c)
            for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                const int row = f->IntToExtRow[e->Row], col = f->IntToExtCol[c];
                // The place is tested by external numbers, since the ordering may have moved the
                // entry. For the same reason the expected report is (1, 2) in external numbers.
                const cplx v = row == 1 && col == 2
                                   ? spoiled
                                   : a[static_cast<size_t>((row - 1) * n + (col - 1))];
                e->Real = v.real();
                e->Imag = v.imag();
            }
        EXPECT_EQ(spFactor(f.get()), spMANGLED);
        EXPECT_EQ(f->Error, spMANGLED);
        EXPECT_EQ(f->SingularRow, 1);
        EXPECT_EQ(f->SingularCol, 2);
    }
}

TEST(Refactorisation, AComplexPivotWithANonFinitePartFailsAtItsStep) {
    // An infinite part turns into a finite reciprocal (0 and -0), so only the test of the pivot
    // itself, on both parts, stops the step.
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        const char* why;
        int step;
        bool imaginary;
        double value;
    } cases[] = {{"infinite imaginary part at the first step", 1, true, inf},
                 {"minus infinite real part inside", 4, false, -inf},
                 {"infinite imaginary part at the last step", 8, true, inf},
                 {"NaN imaginary part inside", 5, true, std::numeric_limits<double>::quiet_NaN()}};
    const int n = 8;
    // A matrix with three diagonals. The diagonal entries have magnitude 4 or more and the two
    // neighbours together about 2.06, so with the loaded values alone no pivot comes near zero.
    std::vector<cplx> a(static_cast<size_t>(n * n), cplx(0.0, 0.0));
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i * n + i)] = cplx(4.0 + i, 0.5 * i);
        if (i + 1 < n) {
            a[static_cast<size_t>(i * n + i + 1)] = cplx(-1.0, 0.25);
            a[static_cast<size_t>((i + 1) * n + i)] = cplx(-1.0, -0.25);
        }
    }
    // Each case builds its own frame, because a failed factorisation leaves factors and loaded
    // values side by side.
    for (const row& r : cases) {
        SCOPED_TRACE(r.why);
        frame_ptr f = complex_frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        spClear(f.get());
        for (int c = 1; c <= f->Size; ++c)
            for (MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol) {
                const cplx v = a[static_cast<size_t>((f->IntToExtRow[e->Row] - 1) * n +
                                                     (f->IntToExtCol[c] - 1))];
                e->Real = v.real();
                e->Imag = v.imag();
            }
        (r.imaginary ? f->Diagonal[r.step]->Imag : f->Diagonal[r.step]->Real) = r.value;
        EXPECT_EQ(spFactor(f.get()), spMANGLED);
        // The step is an internal number and the report an external one. Both maps are used
        // because rows and columns can be permuted differently.
        EXPECT_EQ(f->SingularRow, f->IntToExtRow[r.step]);
        EXPECT_EQ(f->SingularCol, f->IntToExtCol[r.step]);
    }
}

TEST(Refactorisation, AComplexZeroPivotIsCodeTwoAndATinyOneCodeFour) {
    // Diagonal complex frames keep their order: step k is external k. An exact zero (either
    // sign) fails with code 2, a pivot whose reciprocal overflows with code 4, both at the step;
    // a tiny pivot whose reciprocal is finite passes.
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct row {
        const char* why;
        int step;
        cplx pivot;
        int code;
    } cases[] = {{"zero at the first step", 1, cplx(0.0, 0.0), spZERO_DIAG},
                 {"minus zero inside", 3, cplx(-0.0, 0.0), spZERO_DIAG},
                 {"zero at the last step", 5, cplx(0.0, -0.0), spZERO_DIAG},
                 {"an overflowing reciprocal", 2, cplx(tiny, 0.0), spMANGLED},
                 {"a small pivot", 4, cplx(1e-300, 1e-300), spOKAY}};
    const int n = 5;
    std::vector<cplx> a(static_cast<size_t>(n * n), cplx(0.0, 0.0));
    for (int i = 0; i < n; ++i)
        a[static_cast<size_t>(i * n + i)] = cplx(1.0 + i, -0.5 * i);
    for (const row& r : cases) {
        SCOPED_TRACE(r.why);
        frame_ptr f = complex_frame_from_dense(n, a);
        ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 10), 0);
        // The expected positions below use the step as an external number, which holds only while
        // the order is unchanged.
        ASSERT_EQ(f->IntToExtRow[r.step], r.step);
        spClear(f.get());
        for (int k = 1; k <= n; ++k) {
            // The matrix is diagonal, so setting the diagonal elements loads all of it. The small
            // pivot 1e-300 + 1e-300j passes: q = 1 and d = 2e-300 give parts of 5e299, still
            // finite.
            const cplx v = k == r.step ? r.pivot : a[static_cast<size_t>((k - 1) * n + (k - 1))];
            f->Diagonal[k]->Real = v.real();
            f->Diagonal[k]->Imag = v.imag();
        }
        EXPECT_EQ(spFactor(f.get()), r.code);
        if (r.code != spOKAY) {
            EXPECT_EQ(f->SingularRow, r.step);
            EXPECT_EQ(f->SingularCol, r.step);
            EXPECT_EQ(f->Factored, 0);
        }
    }
}

TEST(Refactorisation, ZeroPivotAtStepThreeReportsItsPosition) {
    frame_ptr f = frame_from_dense(4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4});
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 1, 4), 0);
    ASSERT_EQ(f->IntToExtRow[3], 3); // a diagonal matrix keeps its order
    // Ordering first with a 3 there creates the element (3, 3). The reload sets it to zero but
    // leaves it in the structure, so the failure is a zero pivot met by the refactorisation.
    reload(f.get(), 4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    EXPECT_EQ(spFactor(f.get()), spZERO_DIAG);
    EXPECT_EQ(f->SingularRow, 3);
    EXPECT_EQ(f->SingularCol, 3);
    EXPECT_EQ(f->Factored, 0);
    FILE* out = std::tmpfile();
    spErrorMessage(f.get(), out, "");
    std::rewind(out);
    char text[200] = {};
    ASSERT_NE(std::fgets(text, sizeof text, out), nullptr);
    std::fclose(out);
    EXPECT_STREQ(text, "fatal error: zero diagonal detected at row 3 and column 3.\n");
    EXPECT_EQ(f->Error, 0); // the message clears the code
}

TEST(Refactorisation, PartitionChoosesMethodsByOperationCounts) {
    // Column 3 holds (1,3) and (3,3): Nc = 2, Nm = 1, and column 1 has four elements below its
    // diagonal, so No = 4. Real: 1 + 4 > 3*2 - 2*1 -> direct. Complex: 5 > 7*2 - 4*1 fails.
    std::vector<double> a(25, 0.0);
    // Fills the first column with ones, which gives column 1 its four elements below the diagonal.
    for (int r = 0; r < 5; ++r)
        a[static_cast<size_t>(r * 5)] = 1.0;
    for (int i = 1; i < 5; ++i)
        a[static_cast<size_t>(i * 5 + i)] = 2.0;
    a[0 * 5 + 2] = 1.0;
    frame_ptr f = frame_from_dense(5, a, false);
    // No ordering has run, so index 3 below means the column built as column 3.
    spPartition(f.get(), spDEFAULT_PARTITION);
    EXPECT_EQ(f->RealDirect[3], 1);
    EXPECT_EQ(f->ComplexDirect[3], 0);
    EXPECT_EQ(f->RealDirect[1], 0); // Nc 5, nothing above
    EXPECT_EQ(f->Partitioned, 1);
    for (int mode : {spDIRECT_PARTITION, spINDIRECT_PARTITION}) {
        // The earlier call left Partitioned at 1. It is cleared so that each forced mode is
        // applied, and then no column may follow the operation counts.
        f->Partitioned = 0;
        spPartition(f.get(), mode);
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(f->RealDirect[k], mode == spDIRECT_PARTITION ? 1 : 0);
            EXPECT_EQ(f->ComplexDirect[k], mode == spDIRECT_PARTITION ? 1 : 0);
        }
    }
}

TEST(Refactorisation, EmptyFrameFactorsToNothing) {
    frame_ptr f = make_frame(0);
    ASSERT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.01, 0.0, 0, 4), 0);
    spClear(f.get());
    EXPECT_EQ(spFactor(f.get()), 0);
    EXPECT_EQ(f->Factored, 1);
    // With size 0 there is no entry to solve for, so b[1] must come back unchanged even though b
    // is both input and output.
    double b[2] = {7.0, 8.0};
    spSolve(f.get(), b, b);
    EXPECT_EQ(b[1], 8.0);
}

using RefactorisationDeathTest = ::testing::Test;

TEST_F(RefactorisationDeathTest, MisuseTexts) {
    // The first call orders and factors. The second finds a frame that is already factored and
    // stops, since it would take factors for matrix values.
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {2, 1, 1, 2});
            spFactor(f.get());
            spFactor(f.get());
        },
        "Matrix must not be factored");
    // spClear ends the factored state, so a solve needs another spFactor before it.
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {2, 1, 1, 2});
            spFactor(f.get());
            spClear(f.get());
            std::vector<double> b(3, 1.0);
            spSolve(f.get(), b.data(), b.data());
        },
        "sparse: internal error detected in file `spSolve.cpp' at line [0-9]+\\.\n    Matrix must "
        "be factored\\.");
    // Partitioned is cleared first so that the call gets as far as checking the mode, and 9 is
    // none of the known ones.
    EXPECT_DEATH(
        {
            frame_ptr f = frame_from_dense(2, {2, 1, 1, 2});
            spFactor(f.get());
            f->Partitioned = 0;
            spPartition(f.get(), 9);
        },
        "Invalid partition code");
}

} // namespace
} // namespace voltaic::matrix::test
