// The JFET's evaluation, per device.
//   one/kind/pass/region  evaluate_dc (pass 0) or evaluate_all (pass 1) of one transistor of
//                         kind 0 ("jfet", with recombination and impact ionisation) or 1
//                         ("oxjfet") with lambda, series resistances and gate capacitances, in a
//                         loop, in cut-off (region 0), the linear region (1), saturation (2) or
//                         saturation with drain and source exchanged (3); counters ns per
//                         evaluation and allocations per evaluation
//   bank/N/threads        evaluate_all of N "oxjfet" transistors at scattered saturation biases
//                         through the engine's parallel evaluation visitor over the "nonlinear"
//                         group; the set-up (preprocessing, nodes, stamps) is not timed; counter
//                         s_per_device
// Aims: per-device evaluation within 1.2x of ngspice's device load; no allocation in an
// evaluation.
#include "voltaic/devpack_jfet/jfet.h"
#include "voltaic/devpack_jfet/oxjfet.h"

#include "../support/allocation_count.h"
#include "../support/device_bank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench_support::device_bank;
using voltaic::plugin::device::jfet;
using voltaic::plugin::device::oxjfet;

std::vector<std::pair<char const*, double>> const csCard = {
    {"tnom", 27.0}, {"vto", -2.0},  {"beta", 1e-4}, {"lambda", 0.01}, {"is", 1e-14},   {"rd", 20.0},
    {"rs", 10.0},   {"cgs", 2e-12}, {"cgd", 1e-12}, {"isr", 1e-12},   {"alpha", 1e-4}, {"vk", 1.0}};

void register_both() {
    jfet::init_device();
    oxjfet::init_device();
}

// N transistors of the kind, each on nets of its own; the biases of `set`.
struct bank : device_bank {
    bank(std::string const& kind, std::int64_t n)
        : device_bank(&register_both, kind, csCard, n, [](std::int64_t i) {
              std::string const k = std::to_string(i);
              return pins{{"d" + k, "d"}, {"g" + k, "g"}, {"s" + k, "s"}, {"0", "b"}};
          }) {
        for (std::int64_t i = 0; i < n; ++i) {
            set(i, {5.0, -1.0 + 1e-3 * static_cast<double>(i % 100), 0.0});
        }
    }
    jfet& device(std::int64_t i) { return *dynamic_cast<jfet*>(c.find_device(name(i))); }
    // Drain, gate and source voltages, the internal nodes 10 mV inside.
    void set(std::int64_t i, std::array<double, 3> const& dgs) {
        auto& d = device(i);
        x[d.node(jfet::csD)] = dgs[0];
        x[d.node(jfet::csDi)] = dgs[0] - 0.01;
        x[d.node(jfet::csG)] = dgs[1];
        x[d.node(jfet::csS)] = dgs[2];
        x[d.node(jfet::csSi)] = dgs[2] + 0.01;
    }
};

void one(benchmark::State& state) {
    bank b(state.range(0) == 0 ? jfet::csType : oxjfet::csType, 1);
    std::array<std::array<double, 3>, 4> const biases = {{
        {5.0, -3.0, 0.0}, // cut-off
        {0.3, -0.5, 0.0}, // linear
        {5.0, -1.0, 0.0}, // saturation
        {0.0, -1.0, 5.0}, // saturation, drain and source exchanged
    }};
    b.set(0, biases[static_cast<std::size_t>(state.range(2))]);
    jfet& d = b.device(0);
    bool const all = state.range(1) == 1;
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
    bank b(oxjfet::csType, state.range(0));
    bench_support::evaluate_in_parallel(state, b, static_cast<std::size_t>(state.range(1)));
}

} // namespace

BENCHMARK(one)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"kind", "pass", "region"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(bank_eval)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 2, 4, 8}})
    ->ArgNames({"n", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
