// The second bipolar family's evaluation, per device.
//   one/pass/bias     evaluate_dc (pass 0) or evaluate_all (pass 1) of one transistor with the
//                     full card (series resistances, Early voltages, knee currents, leakage,
//                     modulated rb, transit times, depletion charges, substrate junction) in a
//                     loop, forward active (bias 0) or in cut-off (bias 1); counters ns per
//                     evaluation and allocations per evaluation
//   bank/N/threads    evaluate_all of N such transistors at scattered forward biases through
//                     the engine's parallel evaluation visitor over the "nonlinear" group; the
//                     set-up (preprocessing, nodes, stamps) is not timed; counter s_per_device
// Aims: per-device evaluation within 1.2x of ngspice's device load; no allocation in an
// evaluation. ngspice's figure comes from bench/bjt/ce_stages_bench.sh with LEVEL=1 (its load
// time per device and iteration).
#include "voltaic/devpack_bjt1/bjt1.h"

#include "../support/allocation_count.h"
#include "../support/device_bank.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using bench_support::device_bank;
using voltaic::plugin::device::bjt1;

std::vector<std::pair<char const*, double>> const csCard = {
    {"tnom", 27.0}, {"is", 1e-15},  {"bf", 120.0},  {"br", 3.0},    {"ise", 2e-13},
    {"ne", 1.6},    {"isc", 1e-13}, {"nc", 1.9},    {"vaf", 40.0},  {"var", 15.0},
    {"ikf", 5e-3},  {"ikr", 1e-3},  {"rb", 60.0},   {"rbm", 8.0},   {"rc", 5.0},
    {"re", 2.0},    {"cje", 2e-12}, {"cjc", 1e-12}, {"tf", 3e-10},  {"xtf", 2.0},
    {"vtf", 3.0},   {"itf", 1e-2},  {"tr", 5e-9},   {"iss", 1e-16}, {"cjs", 5e-13}};

// N transistors, each on nets of its own (the substrate grounded), forward biased at scattered
// points: vbe 0.65 to 0.75 V, the collector 3 V.
struct bank : device_bank {
    explicit bank(std::int64_t n)
        : device_bank(&bjt1::init_device, bjt1::csType, csCard, n, [](std::int64_t i) {
              std::string const k = std::to_string(i);
              return pins{{"c" + k, "c"}, {"b" + k, "b"}, {"e" + k, "e"}};
          }) {
        for (std::int64_t i = 0; i < n; ++i) {
            auto& d = device(i);
            double const vbe = 0.65 + 1e-3 * static_cast<double>(i % 100);
            x[d.node(bjt1::csC)] = 3.0;
            x[d.node(bjt1::csCi)] = 2.9;
            x[d.node(bjt1::csB)] = vbe + 0.02;
            x[d.node(bjt1::csBi)] = vbe;
            x[d.node(bjt1::csE)] = 0.0;
            x[d.node(bjt1::csEi)] = 1e-3;
        }
    }
    bjt1& device(std::int64_t i) { return *dynamic_cast<bjt1*>(c.find_device(name(i))); }
};

void one(benchmark::State& state) {
    bank b(1);
    bjt1& d = b.device(0);
    if (state.range(1) == 1) {
        b.x[d.node(bjt1::csB)] = -0.5;
        b.x[d.node(bjt1::csBi)] = -0.5;
    }
    bool const all = state.range(0) == 1;
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        if (all) {
            d.evaluate_all(b.x.data(), b.input);
        } else {
            d.evaluate_dc(b.x.data(), b.input);
        }
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_eval"] =
        benchmark::Counter(static_cast<double>(bench_support::allocations() - before),
                           benchmark::Counter::kAvgIterations);
}

void bank_eval(benchmark::State& state) {
    bank b(state.range(0));
    bench_support::evaluate_in_parallel(state, b, static_cast<std::size_t>(state.range(1)));
}

} // namespace

BENCHMARK(one)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pass", "bias"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(bank_eval)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 4, 8}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
