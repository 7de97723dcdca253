// The Mextram transistor's evaluation, per device, beside the Gummel-Poon transistor's.
//   mextram/pass/heat  evaluate_dc (pass 0) or evaluate_all (pass 1) of one Mextram transistor
//                      (default card) forward active at vbe 0.7 V, vce 2 V, without (heat 0,
//                      rth = 0) or with self-heating (heat 1); counters ns per evaluation and
//                      allocations per evaluation; heat 2: self-heating with the thermal node
//                      moving by 1 mK at every evaluation (the temperature-scaled values are
//                      recomputed each time, where heat 1 reuses them: the cost of the cache's
//                      misses); every collector node at 2 V, so no current crosses the epilayer
//   mextram_epilayer   the same with c2 2.25 mV below c1, as at an operating point: the
//                      epilayer's current-carrying part and the avalanche are evaluated too
//   gummel_poon/pass   the same for one "bjt" transistor with a comparable card at the same bias
// Aim: the Mextram evaluation within 1.5x of the Gummel-Poon one with rth = 0.
#include "voltaic/devpack_bjt/bjt.h"
#include "voltaic/devpack_mextram/mextram.h"

#include "../support/allocation_count.h"
#include "../support/device_bank.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using bench_support::device_bank;
using voltaic::plugin::device::bjt;
using voltaic::plugin::device::mextram;

device_bank::pins four(std::int64_t i) {
    std::string const k = std::to_string(i);
    return {{"c" + k, "c"}, {"b" + k, "b"}, {"e" + k, "e"}};
}

// `toggle` (the thermal node's voltage) alternates between 0 and 1 mK at every evaluation, so
// the device temperature differs from the previous call's every time.
template <typename Device>
void run(benchmark::State& state, Device& d, device_bank& b, double* toggle = nullptr) {
    bool const all = state.range(0) == 1;
    std::uint64_t const before = bench_support::allocations();
    for (auto _ : state) {
        if (toggle != nullptr) {
            *toggle = *toggle == 0.0 ? 1e-3 : 0.0;
        }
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

// `epi_drop`: how far the internal collector c2 lies below c1.
void mextram_at(benchmark::State& state, double epi_drop) {
    std::vector<std::pair<char const*, double>> card = {{"tnom", 27.0}};
    if (state.range(1) == 0) {
        card.emplace_back("rth", 0.0);
    }
    device_bank b(&mextram::init_device, mextram::csType, card, 1, four);
    auto& d = *dynamic_cast<mextram*>(b.c.find_device(b.name(0)));
    for (std::uint64_t s :
         {mextram::csC, mextram::csC1, mextram::csC2, mextram::csC3, mextram::csC4}) {
        b.x[d.node(s)] = 2.0;
    }
    b.x[d.node(mextram::csC2)] -= epi_drop;
    for (std::uint64_t s : {mextram::csB, mextram::csB1, mextram::csB2}) {
        b.x[d.node(s)] = 0.7;
    }
    run(state, d, b, state.range(1) == 2 ? &b.x[d.node(mextram::csDT)] : nullptr);
}

// Every collector node at 2 V: no current through the epilayer, so its current-carrying part
// and the avalanche are not evaluated.
void mextram_one(benchmark::State& state) {
    mextram_at(state, 0.0);
}

// c2 below c1 by 2.25 mV, of the order of IC·RCV at this bias (13 µA through the default 150 Ω),
// as at an operating point: the epilayer carries the collector current and the avalanche is
// evaluated.
void mextram_epilayer(benchmark::State& state) {
    mextram_at(state, 2.25e-3);
}

void gummel_poon_one(benchmark::State& state) {
    device_bank b(&bjt::init_device, bjt::csType,
                  {{"tnom", 27.0},
                   {"is", 2.2e-17},
                   {"bf", 215.0},
                   {"br", 7.0},
                   {"va", 44.0},
                   {"var", 2.5},
                   {"ikf", 0.1},
                   {"rb", 41.0},
                   {"rc", 162.0},
                   {"re", 5.0},
                   {"cje", 7.3e-14},
                   {"cjc", 7.8e-14},
                   {"tf", 5e-11},
                   {"iss", 4.8e-17},
                   {"ccs", 3.15e-13}},
                  1, four);
    auto& d = *dynamic_cast<bjt*>(b.c.find_device(b.name(0)));
    b.x[d.node(bjt::csC)] = 2.0;
    b.x[d.node(bjt::csCi)] = 2.0;
    b.x[d.node(bjt::csB)] = 0.7;
    b.x[d.node(bjt::csBi)] = 0.7;
    run(state, d, b);
}

} // namespace

BENCHMARK(mextram_one)
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->ArgNames({"pass", "heat"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(mextram_epilayer)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"pass", "heat"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(gummel_poon_one)->ArgsProduct({{0, 1}})->ArgNames({"pass"})->Unit(benchmark::kNanosecond);
