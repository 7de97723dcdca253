// The dense classes against plain LAPACKE calls on the same data: what the wrapping costs
// (copies, work arrays, the filters of the eigenvalue routines).
//
//   bench/voltaic_dense_bench [--benchmark_filter=solve]
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"

#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace {

using voltaic::matrix::dmp_matrix;
using voltaic::matrix::dmp_vector;

// Fills column by column. Adding 4 at every multiple of n + 1 hits the diagonal of a square
// matrix: for n = 8, the positions 0, 9, 18 and so on to 63. With m = 1 only the first element is
// raised. A given seed yields the same numbers on each call, so both sides of a comparison get
// identical data.
std::vector<double> random_matrix(int n, int m, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
    for (std::size_t k = 0; k < a.size(); ++k)
        a[k] = u(rng) + ((k % (static_cast<std::size_t>(n) + 1)) == 0 ? 4.0 : 0.0);
    return a;
}

// The block is copied whole, so m must hold a.size() elements in the same column order. Clearing
// the flag marks the new values as unfactored after an earlier solve.
void load(dmp_matrix& m, const std::vector<double>& a) {
    std::memcpy(m.data, a.data(), a.size() * sizeof(double));
    m.factored = false;
}

void solve_rhs_ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, 1, 2);
    dmp_matrix m(n, n);
    dmp_vector x(n, 1);
    // Reloading the matrix and the right-hand side is timed on purpose: the LAPACKE counterpart
    // makes the same two copies in its loop.
    for (auto _ : state) {
        load(m, a);
        x.copy_from_array(b.data());
        benchmark::DoNotOptimize(m.solve_rhs(x));
    }
}

void solve_rhs_lapacke(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, 1, 2);
    std::vector<double> work(a.size()), x(b.size());
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // dgesv overwrites the matrix with its LU factors and the right-hand side with the
        // solution, so without fresh copies the second iteration would factor the factors.
        std::memcpy(work.data(), a.data(), a.size() * sizeof(double));
        std::memcpy(x.data(), b.data(), b.size() * sizeof(double));
        benchmark::DoNotOptimize(
            LAPACKE_dgesv(LAPACK_COL_MAJOR, n, 1, work.data(), n, pivots.data(), x.data(), n));
    }
}

// As many right-hand sides as unknowns, so the triangular solves weigh far more against the
// factorisation than with a single one.
void solve_mrhs_ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, n, 2);
    dmp_matrix m(n, n), x(n, n);
    for (auto _ : state) {
        load(m, a);
        std::memcpy(x.data, b.data(), b.size() * sizeof(double));
        benchmark::DoNotOptimize(m.solve_mrhs(x));
    }
}

void solve_mrhs_lapacke(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, n, 2);
    std::vector<double> work(a.size()), x(b.size());
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    for (auto _ : state) {
        std::memcpy(work.data(), a.data(), a.size() * sizeof(double));
        std::memcpy(x.data(), b.data(), b.size() * sizeof(double));
        benchmark::DoNotOptimize(
            LAPACKE_dgesv(LAPACK_COL_MAJOR, n, n, work.data(), n, pivots.data(), x.data(), n));
    }
}

void inverse_ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1);
    dmp_matrix m(n, n), r(n, n);
    // Loaded once, outside the timed loop, with the result going to a separate matrix.
    load(m, a);
    for (auto _ : state)
        benchmark::DoNotOptimize(m.inverse(r));
}

void inverse_lapacke(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1);
    std::vector<double> r(a.size());
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n));
    for (auto _ : state) {
        // Both LAPACK steps work in place: dgetrf leaves the factors in r, and dgetri turns them
        // into the inverse with the same pivots, so r must be refilled each time and the order of
        // the calls is fixed.
        std::memcpy(r.data(), a.data(), a.size() * sizeof(double));
        LAPACKE_dgetrf(LAPACK_COL_MAJOR, n, n, r.data(), n, pivots.data());
        benchmark::DoNotOptimize(LAPACKE_dgetri(LAPACK_COL_MAJOR, n, r.data(), n, pivots.data()));
    }
}

// Eigenvalues of the pair (A, B), from two different random matrices. The output list is emptied
// each time, so it doesn't grow over the iterations.
void qz_ours(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, n, 3);
    dmp_matrix ma(n, n), mb(n, n);
    std::vector<std::complex<double>> out;
    for (auto _ : state) {
        load(ma, a);
        load(mb, b);
        out.clear();
        benchmark::DoNotOptimize(ma.calculate_qz_eig_value(mb, out));
    }
}

void qz_lapacke(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = random_matrix(n, n, 1), b = random_matrix(n, n, 3);
    // ar is sized first and the others are copied from it, so all hold n zeros.
    std::vector<double> wa(a.size()), wb(b.size()), ar(static_cast<std::size_t>(n)), ai(ar),
        beta(ar), ls(ar), rs(ar), rce(ar), rcv(ar);
    double vl = 0, vr = 0, abnrm = 0, bbnrm = 0;
    lapack_int ilo = 0, ihi = 0;
    for (auto _ : state) {
        std::memcpy(wa.data(), a.data(), a.size() * sizeof(double));
        std::memcpy(wb.data(), b.data(), b.size() * sizeof(double));
        // 'B' both permutes and scales. The three 'N' switch off left vectors, right vectors and
        // condition numbers, so single doubles with a leading dimension of 1 do for vl and vr. The
        // eigenvalues stay as the quotients (ar + i ai) / beta, undivided, since beta may be zero.
        benchmark::DoNotOptimize(LAPACKE_dggevx(LAPACK_COL_MAJOR, 'B', 'N', 'N', 'N', n, wa.data(),
                                                n, wb.data(), n, ar.data(), ai.data(), beta.data(),
                                                &vl, 1, &vr, 1, &ilo, &ihi, ls.data(), rs.data(),
                                                &abnrm, &bbnrm, rce.data(), rcv.data()));
    }
}

// Each pair runs at the same sizes, so the cost of the wrapping can be read off row against row.
BENCHMARK(solve_rhs_ours)->Arg(8)->Arg(32)->Arg(128)->Arg(512);
BENCHMARK(solve_rhs_lapacke)->Arg(8)->Arg(32)->Arg(128)->Arg(512);
BENCHMARK(solve_mrhs_ours)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(solve_mrhs_lapacke)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(inverse_ours)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(inverse_lapacke)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(qz_ours)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(qz_lapacke)->Arg(8)->Arg(32)->Arg(128);

} // namespace
