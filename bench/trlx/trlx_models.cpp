// The line engine's set-up and per-frequency costs: buildConstantLineModel and one
// acTwoPortAdmittance for n coupled conductors, each with OpenBLAS on one thread (the engine's
// setting) and on its default thread count. Arguments: n, then 1 (one thread) or 0 (default).
#include "frequency_response.h"
#include "line_model.h"
#include "linear_algebra.h"

#include <benchmark/benchmark.h>

#include <cmath>

extern "C" void openblas_set_num_threads(int threads);
extern "C" int openblas_get_num_threads();

namespace {

// OpenBLAS's own thread count, read before the engine pins it.
int const glDefaultThreads = openblas_get_num_threads();

struct Line {
    trlx::RealMatrix L, C, Ro, Go, Rs, Gd;
    explicit Line(int n) : L(n, n), C(n, n), Ro(n, n), Go(n, n), Rs(n, n), Gd(n, n) {
        // A bus of n conductors: coupling that falls off with distance, Maxwell capacitances
        // with the nearest neighbours, skin and dielectric losses.
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                L(i, j) = 3e-7 * std::pow(0.2, std::abs(i - j));
            }
            C(i, i) = 1.2e-10;
            if (i > 0) {
                C(i, i - 1) = -1e-11;
                C(i - 1, i) = -1e-11;
            }
            Ro(i, i) = 5.0;
            Rs(i, i) = 1e-3;
            Gd(i, i) = 1e-12;
        }
    }
};

void setThreads(benchmark::State const& state) {
    trlx::pinBlasThreads();
    openblas_set_num_threads(state.range(1) != 0 ? 1 : glDefaultThreads);
}

void BM_buildConstantLineModel(benchmark::State& state) {
    setThreads(state);
    int const n = static_cast<int>(state.range(0));
    Line const line(n);
    for (auto _ : state) {
        // Fresh loss matrices each time: the build writes its minimum losses into them.
        trlx::RealMatrix ro(n, n), go(n, n);
        ro = line.Ro;
        go = line.Go;
        auto model = trlx::buildConstantLineModel(line.L, line.C, ro, go, line.Rs, line.Gd, 0.1, 0);
        benchmark::DoNotOptimize(model->dcSelfAdmittance.data());
    }
    state.counters["threads"] = state.range(1) != 0 ? 1 : glDefaultThreads;
}

void BM_acTwoPortAdmittance(benchmark::State& state) {
    setThreads(state);
    int const n = static_cast<int>(state.range(0));
    Line const line(n);
    auto model =
        trlx::buildConstantLineModel(line.L, line.C, line.Ro, line.Go, line.Rs, line.Gd, 0.1, 0);
    trlx::ComplexMatrix y11(n, n), y12(n, n);
    double const omega = 6.283185307179586 * 1e8;
    for (auto _ : state) {
        trlx::acTwoPortAdmittance(*model, y11, y12, omega);
        benchmark::DoNotOptimize(y11.data());
    }
    state.counters["threads"] = state.range(1) != 0 ? 1 : glDefaultThreads;
}

// The share of the complex eigen-decomposition (ZGEEV and ZGETRI) in one AC frequency.
void BM_complexEigenDecompose(benchmark::State& state) {
    setThreads(state);
    int const n = static_cast<int>(state.range(0));
    Line const line(n);
    auto model =
        trlx::buildConstantLineModel(line.L, line.C, line.Ro, line.Go, line.Rs, line.Gd, 0.1, 0);
    double const omega = 6.283185307179586 * 1e8;
    trlx::ComplexMatrix v(n, n), gamma(n, 1), vinv(n, n), y(n, n), z(n, n);
    trlx::decomposeAtFrequency(*model, v, gamma, vinv, y, z, omega);
    trlx::ComplexMatrix const yz = y * z;
    trlx::ComplexMatrix lambda(n, 1);
    for (auto _ : state) {
        trlx::eigenDecompose(yz, v, lambda, vinv);
        benchmark::DoNotOptimize(v.data());
    }
}

void conductorCounts(benchmark::internal::Benchmark* b) {
    for (int threads : {1, 0}) {
        for (int n : {1, 2, 4, 8, 16, 20}) {
            b->Args({n, threads});
        }
    }
}

} // namespace

BENCHMARK(BM_buildConstantLineModel)->Apply(conductorCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_acTwoPortAdmittance)->Apply(conductorCounts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_complexEigenDecompose)->Apply(conductorCounts)->Unit(benchmark::kMicrosecond);
