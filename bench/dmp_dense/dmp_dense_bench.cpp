// DMPmatrix against dmp_matrix (LAPACK) on seeded random matrices; each pair runs on the same
// data, the copy into the matrix inside the timed loop for both.
#include "../support/allocation_count.h"

#include <polefit/DMPmatrix.h>
#include <polefit/DMPvector.h>

#include <voltaic/matrix/dmp_matrix.h>
#include <voltaic/matrix/dmp_vector.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Heap allocations per call of the compiler library's routine (its work arrays, made before
// it iterates: a count that grows with n would mean allocation inside the iterations).
void count_allocations(benchmark::State& state, std::uint64_t before) {
    // The difference covers the whole benchmark loop and kAvgIterations divides it by the
    // iteration count. The caller must therefore read `before` after building its matrices and
    // vectors, or that set-up would be spread over the iterations and the figure would change with
    // their number.
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(bench_support::allocations() - before),
                           benchmark::Counter::kAvgIterations);
}

// Returns an n x n matrix by rows. The generator is seeded with n alone, so both benchmarks of a
// pair get the same values for a given size. Adding n to the diagonal keeps the matrix far from
// singular: for n = 50 a diagonal entry lies between 49 and 51, while the 49 others in its row are
// at most 1 in magnitude.
std::vector<double> random_matrix(int n, bool symmetric) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<std::size_t>(i) * n + j] = uniform(rng) + (i == j ? n : 0.0);
    // Copies the lower triangle onto the upper one, so the two halves agree exactly and not just
    // to rounding. The diagonal stays as drawn.
    if (symmetric)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < i; ++j)
                a[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j];
    return a;
}

// Sets all n² entries, so nothing that the previous iteration's routine left in m can reach the
// next one. The source is indexed by rows, and going through set(i, j) keeps that independent of
// how the matrix class stores its elements.
void load(polefit::DMPmatrix& m, std::vector<double> const& a, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m.set(i, j, a[static_cast<std::size_t>(i) * n + j]);
}

// Takes the entries in the same order as the overload above, so both sides of a pair copy the same
// n² values, 250000 of them at n = 500.
void load(voltaic::matrix::dmp_matrix& m, std::vector<double> const& a, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m.set(i, j, a[static_cast<std::size_t>(i) * n + j]);
}

// m and b are built once and reused, so the loop times the copy, the reset of b and the solve. The
// allocation count is read after both exist and leaves them out.
void BM_lu_solve_dmp(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    polefit::DMPmatrix m(n, n);
    polefit::DMPvector b(n);
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        load(m, a, n);
        // Reset in each iteration, because b is handed to the solver and every solve has to start
        // from the same right-hand side.
        b.setall(1.0);
        m.linear_solver(b);
        benchmark::DoNotOptimize(b.obDataPtr);
    }
    count_allocations(state, before);
}

// Unlike the _dmp side, the matrix and the right-hand side are constructed and destroyed within
// each iteration, so that work is part of the measured time. Keep this in mind when comparing
// small sizes, where it weighs most against the solve.
void BM_lu_solve_lapack(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    for (auto _ : state) {
        voltaic::matrix::dmp_matrix m(n, n);
        load(m, a, n);
        voltaic::matrix::dmp_vector b(n, 1);
        for (int i = 0; i < n; ++i)
            b.data[i] = 1.0;
        m.solve_rhs(b);
        benchmark::DoNotOptimize(b.data);
    }
}

// q and r start empty and get their size inside the loop, so whatever they allocate counts both in
// the time and in the allocs counter. Only m is reused from one iteration to the next.
void BM_qr_dmp(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    polefit::DMPmatrix m(n, n);
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        load(m, a, n);
        polefit::DMPmatrix q, r;
        q.calloc(n, n);
        r.calloc(n, n);
        m.qrdcmp_driver(q, r);
        benchmark::DoNotOptimize(q.obDataPtr);
    }
    count_allocations(state, before);
}

void BM_qr_lapack(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    for (auto _ : state) {
        voltaic::matrix::dmp_matrix m(n, n);
        load(m, a, n);
        voltaic::matrix::dmp_vector tau(n, 1);
        // tau carries the result of qr_fact into orqqr, so the two calls must stay in this order
        // and work on the same m.
        m.qr_fact(tau);
        m.orqqr(tau);
        benchmark::DoNotOptimize(m.data);
    }
}

// The matrix is not symmetric, so its eigenvalues may be complex; hence two result arrays, each
// with room for n values. They are allocated before the count is read and do not show up in
// allocs.
void BM_eig_dmp(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    polefit::DMPmatrix m(n, n);
    std::vector<double> wr(static_cast<std::size_t>(n)), wi(static_cast<std::size_t>(n));
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        load(m, a, n);
        m.eig(wr.data(), wi.data());
        benchmark::DoNotOptimize(wr.data());
    }
    count_allocations(state, before);
}

void BM_eig_lapack(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, false);
    for (auto _ : state) {
        voltaic::matrix::dmp_matrix m(n, n);
        load(m, a, n);
        voltaic::matrix::dmp_vector wr(n, 1), wi(n, 1);
        m.calculate_eig_value(wr, wi);
        benchmark::DoNotOptimize(wr.data);
    }
}

// symmeig needs symmetric input, which is why the generator is called with true here. w holds n
// values and is reused by all iterations.
void BM_symmeig_dmp(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, true);
    polefit::DMPmatrix m(n, n);
    polefit::DMPvector w(n);
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        load(m, a, n);
        m.symmeig(w);
        benchmark::DoNotOptimize(w.obDataPtr);
    }
    count_allocations(state, before);
}

// Gets the same symmetric matrix as the _dmp side. v is declared without dimensions and made anew
// in each iteration, like m and w.
void BM_symmeig_lapack(benchmark::State& state) {
    int const n = static_cast<int>(state.range(0));
    auto const a = random_matrix(n, true);
    for (auto _ : state) {
        voltaic::matrix::dmp_matrix m(n, n), v;
        load(m, a, n);
        voltaic::matrix::dmp_vector w(n, 1);
        m.calculate_sym_eig_vector(v, w);
        benchmark::DoNotOptimize(w.data);
    }
}

// Receives one value per repetition. The vector must not be empty, since the result of min_element
// is dereferenced; with repetitions set it never is. The minimum is the figure least disturbed by
// other load on the machine.
double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

// Five rounds each, reported by their minimum; the two of a pair run one after the other.
#define DENSE_PAIR(name)                                                                           \
    BENCHMARK(name##_dmp)                                                                          \
        ->Arg(50)                                                                                  \
        ->Arg(200)                                                                                 \
        ->Arg(500)                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Repetitions(5)                                                                           \
        ->ComputeStatistics("min", minimum);                                                       \
    BENCHMARK(name##_lapack)                                                                       \
        ->Arg(50)                                                                                  \
        ->Arg(200)                                                                                 \
        ->Arg(500)                                                                                 \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Repetitions(5)                                                                           \
        ->ComputeStatistics("min", minimum)
// Expands to the registrations of BM_lu_solve_dmp and BM_lu_solve_lapack, so both functions must
// exist under exactly these names. Each runs at n = 50, 200 and 500, five times per size: 30 runs
// for the pair.
DENSE_PAIR(BM_lu_solve);
DENSE_PAIR(BM_qr);
DENSE_PAIR(BM_eig);
DENSE_PAIR(BM_symmeig);

} // namespace
