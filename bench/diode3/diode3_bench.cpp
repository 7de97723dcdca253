// The level-3 junction diode at scale.
//   eval/N/threads   one full evaluation (junction, charges, gmin, multiplicity) of N diodes
//                    with series resistance, depletion and diffusion charge, through the
//                    engine's parallel evaluation visitor; counter s_per_device. Forward
//                    biased, 0.55 to 0.65 V.
//   eval_reverse/N   the same on one thread, reverse biased (-0.5 to -5 V), where a
//                    rectifier's diodes spend most of a period.
//   dmu/N            the partial update of the same N diodes (one pass of update_dmu), which
//                    the engine uses instead of an evaluation for diodes whose nodes hardly
//                    moved; it must never cost more than eval/N/1.
// Aims: per-diode evaluation within 1.2x of ngspice's device load (bench/diode's
// rectifier_bench.sh with LEVEL=3); 1e5 diodes at least 3x faster on 8 threads than on 1.
#include "voltaic/devpack_diode3/diode3.h"

#include "../support/device_bank.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using voltaic::plugin::device::diode3;

struct bank : bench_support::device_bank {
    explicit bank(std::int64_t n, bool reverse = false)
        : device_bank(&diode3::init_device, "diode3",
                      {{"level", 3.0},
                       {"is", 1e-14},
                       {"rs", 10.0},
                       {"cj", 1e-12},
                       {"tt", 1e-9},
                       {"tnom", 27.0}},
                      n, [](std::int64_t i) {
                          return pins{{"a" + std::to_string(i), "p"}, {"0", "n"}};
                      }) {
        for (std::size_t k = 1; k < x.size(); ++k) {
            x[k] = reverse ? -0.5 - 4.5e-2 * static_cast<double>(k % 100)
                           : 0.55 + 1e-3 * static_cast<double>(k % 100);
        }
    }
};

void eval(benchmark::State& state) {
    bank b(state.range(0));
    bench_support::evaluate_in_parallel(state, b, static_cast<std::size_t>(state.range(1)));
}

void eval_reverse(benchmark::State& state) {
    bank b(state.range(0), true);
    bench_support::evaluate_in_parallel(state, b, 1);
}

void dmu(benchmark::State& state) {
    bank b(state.range(0));
    std::vector<diode3*> devices;
    for (std::int64_t i = 0; i < b.count; ++i) {
        devices.push_back(dynamic_cast<diode3*>(b.c.find_device(b.name(i))));
    }
    for (diode3* d : devices) {
        d->evaluate_all(b.x.data(), b.input);
    }
    std::vector<double> dx(b.x.size(), 1e-9);
    dx[0] = 0.0;
    for (auto _ : state) {
        for (diode3* d : devices) {
            d->update_dmu(dx.data());
        }
        benchmark::ClobberMemory();
    }
    state.counters["s_per_device"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(devices.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(eval)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 4, 8}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(eval_reverse)
    ->ArgsProduct({{1000, 100000}, {1}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(dmu)->Arg(1000)->Arg(100000)->ArgName("n")->Unit(benchmark::kMicrosecond);
