// The transient line element through the C interface: createTranTlElement, and one time step
// (trlxTranStep, getTranTrlxStamp, getTranTrlxCurrent) for n coupled conductors, lossless
// (argument 0) and lossy (1: Ro 5 ohm/m and Rs 1e-3 ohm/sqrt(Hz) per conductor, so the fit has
// frequency-dependent loss), with the heap allocations per step counted; and a whole run of
// 10^4 steps of a 16-conductor lossy line.
#include "../newton/allocation_counter.h"
#include "trlx/trlx.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A bus of n conductors: inductive coupling falling off with distance, nearest-neighbour
// capacitances, 1 m long.
struct Bus {
    explicit Bus(int n, bool lossy)
        : values(6, std::vector<double>(static_cast<std::size_t>(n * n))),
          rows(6, std::vector<double*>(static_cast<std::size_t>(n))) {
        for (int m = 0; m < 6; ++m) {
            for (int i = 0; i < n; ++i) {
                rows[static_cast<std::size_t>(m)][static_cast<std::size_t>(i)] =
                    values[static_cast<std::size_t>(m)].data() + i * n;
            }
        }
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                rows[0][static_cast<std::size_t>(i)][j] = 3e-7 * std::pow(0.2, std::abs(i - j));
            }
            rows[1][static_cast<std::size_t>(i)][i] = 1.2e-10;
            if (i > 0) {
                rows[1][static_cast<std::size_t>(i)][i - 1] = -1e-11;
                rows[1][static_cast<std::size_t>(i - 1)][i] = -1e-11;
            }
            if (lossy) {
                rows[2][static_cast<std::size_t>(i)][i] = 5.0;
                rows[4][static_cast<std::size_t>(i)][i] = 1e-3;
            }
        }
        char* message = nullptr;
        createTrlxDataMat(&message, &data, n, 1.0, rows[0].data(), rows[1].data(), rows[2].data(),
                          rows[3].data(), rows[4].data(), rows[5].data(), 0.0);
        if (message != nullptr) {
            std::abort();
        }
        near.assign(static_cast<std::size_t>(n) + 1, 0.0);
        far.assign(static_cast<std::size_t>(n) + 1, 0.0);
        for (int i = 0; i < n; ++i) {
            near[static_cast<std::size_t>(i)] = 0.1 * (i + 1);
        }
    }
    ~Bus() { deleteTrlxData(data); }
    Bus(Bus const&) = delete;
    Bus& operator=(Bus const&) = delete;

    std::vector<std::vector<double>> values;
    std::vector<std::vector<double*>> rows;
    TrlxData* data = nullptr;
    std::vector<double> near, far;
};

void step(Bus& bus, double t, double h) {
    trlxTranStep(bus.data, t, h, bus.near.data(), bus.far.data(), 0);
    double** nearStamp = nullptr;
    double** farStamp = nullptr;
    double* nearSource = nullptr;
    double* farSource = nullptr;
    getTranTrlxStamp(&nearStamp, &farStamp, &nearSource, &farSource, bus.data);
    double* nearCurrents = nullptr;
    double* farCurrents = nullptr;
    getTranTrlxCurrent(bus.data, &nearCurrents, &farCurrents, bus.near.data(), bus.far.data());
    benchmark::DoNotOptimize(nearSource[0] + farCurrents[0]);
}

void BM_createTranTlElement(benchmark::State& state) {
    Bus bus(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        createTranTlElement(bus.data, bus.near.data(), bus.far.data());
    }
}

void BM_tranStep(benchmark::State& state) {
    Bus bus(static_cast<int>(state.range(0)), state.range(1) != 0);
    createTranTlElement(bus.data, bus.near.data(), bus.far.data());
    double const h = 1e-11;
    double t = h;
    // The first step evaluates only. Until a delay line's history spans its delay, its ring
    // of samples doubles now and then (log2(delay / h) times); counted apart.
    std::uint64_t const start = bench_allocations::count();
    for (int k = 0; k < 2000; ++k) {
        step(bus, t, h);
        t += h;
    }
    std::uint64_t const before = bench_allocations::count();
    state.counters["warmup_allocations"] = static_cast<double>(before - start);
    std::int64_t steps = 0;
    for (auto _ : state) {
        t += h;
        step(bus, t, h);
        ++steps;
    }
    state.counters["allocations_per_step"] =
        static_cast<double>(bench_allocations::count() - before) / static_cast<double>(steps);
}

void BM_lossyRun16(benchmark::State& state) {
    Bus bus(16, true);
    for (auto _ : state) {
        createTranTlElement(bus.data, bus.near.data(), bus.far.data());
        double const h = 1e-11;
        for (int k = 1; k <= 10000; ++k) {
            step(bus, k * h, h);
        }
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int lossy : {0, 1}) {
        for (int n : {1, 2, 4, 8, 16, 20}) {
            b->Args({n, lossy});
        }
    }
}

} // namespace

BENCHMARK(BM_createTranTlElement)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tranStep)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lossyRun16)->Unit(benchmark::kMillisecond)->Iterations(3);
