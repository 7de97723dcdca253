// The MOSFET levels 2 and 3: their evaluation, per device.
//   level2/pass/region, level3/pass/region   evaluate_dc (pass 0) or evaluate_all (pass 1) of
//                     one transistor with a full card (body effect, short channel, oxide,
//                     overlaps, bottom and sidewall junctions, series resistances; level 2 with
//                     velocity saturation and mobility reduction, level 3 with eta, theta,
//                     kappa and vmax) in a loop, in cut-off (region 0), the linear region (1),
//                     saturation (2) or saturation with drain and source exchanged (3);
//                     counters ns per evaluation and allocations per evaluation
// Aims: per-device evaluation within 1.2x of ngspice's device load; no allocation in an
// evaluation.
// Measured on 2026-12-31 (eac03370, machine load about 50), CPU time per evaluation,
// evaluate_dc / evaluate_all: level 2 cut-off 71 / 140 ns, linear 342 / 418 ns, saturation
// 342 / 403 ns, inverse 356 / 421 ns (the law with its derivatives carried along and the
// velocity-saturation quartic); level 3 cut-off 59 / 134 ns, linear 95 / 206 ns, saturation
// 123 / 217 ns, inverse 139 / 228 ns; no allocation. The card's values the evaluations read
// are copied into the record when it is prepared: read by id at every call instead (a
// throw-away variant, same machine, load 9 to 18), evaluate_dc took 122 / 443 / 437 / 452 ns
// on level 2 (now 70 / 342 / 342 / 357: 23 to 43 % less) and 133 / 186 / 227 / 244 ns on
// level 3 (now 58 / 95 / 122 / 140: 43 to 56 % less).
#include "voltaic/devpack_mos123/mos2.h"
#include "voltaic/devpack_mos123/mos3.h"

#include "../support/allocation_count.h"
#include "../support/device_bank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using bench_support::device_bank;
using voltaic::plugin::device::mos2;
using voltaic::plugin::device::mos3;

std::vector<std::pair<char const*, double>> const csCard2 = {
    {"tnom", 27.0},  {"vto", 0.8},    {"kp", 3e-5},    {"gamma", 0.6}, {"phi", 0.65},
    {"nsub", 1e16},  {"tox", 2e-8},   {"xj", 3e-7},    {"vmax", 5e4},  {"uexp", 0.1},
    {"cgso", 2e-10}, {"cgdo", 3e-10}, {"cgbo", 1e-10}, {"cj", 2e-4},   {"mj", 0.45},
    {"cjsw", 3e-10}, {"mjsw", 0.3},   {"rd", 20.0},    {"rs", 10.0}};
std::vector<std::pair<char const*, double>> const csCard3 = {
    {"tnom", 27.0}, {"vto", 0.8},   {"kp", 3e-5},    {"gamma", 0.6},  {"phi", 0.65},
    {"nsub", 1e16}, {"tox", 2e-8},  {"xj", 3e-7},    {"vmax", 1e5},   {"eta", 0.05},
    {"theta", 0.1}, {"kappa", 0.2}, {"cgso", 2e-10}, {"cgdo", 3e-10}, {"cgbo", 1e-10},
    {"cj", 2e-4},   {"mj", 0.45},   {"cjsw", 3e-10}, {"mjsw", 0.3},   {"rd", 20.0},
    {"rs", 10.0}};

template <class Record> struct bank : device_bank {
    explicit bank(std::vector<std::pair<char const*, double>> const& card)
        : device_bank(&Record::init_device, Record::csType, card, 1, [](std::int64_t i) {
              std::string const k = std::to_string(i);
              return pins{{"d" + k, "d"}, {"g" + k, "g"}, {"s" + k, "s"}, {"0", "b"}};
          }) {}
    Record& device() { return *dynamic_cast<Record*>(c.find_device(name(0))); }
    void set(std::array<double, 3> const& dgs) {
        auto& d = device();
        x[d.node(Record::csD)] = dgs[0];
        x[d.node(Record::csDi)] = dgs[0] - 0.01;
        x[d.node(Record::csG)] = dgs[1];
        x[d.node(Record::csS)] = dgs[2];
        x[d.node(Record::csSi)] = dgs[2] + 0.01;
    }
};

template <class Record>
void one(benchmark::State& state, std::vector<std::pair<char const*, double>> const& card) {
    bank<Record> b(card);
    std::array<std::array<double, 3>, 4> const biases = {{
        {3.0, 0.2, 0.0}, // cut-off
        {0.3, 2.5, 0.0}, // linear
        {3.0, 2.0, 0.0}, // saturation
        {0.0, 2.0, 3.0}, // saturation, drain and source exchanged
    }};
    b.set(biases[static_cast<std::size_t>(state.range(1))]);
    Record& d = b.device();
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

void level2(benchmark::State& state) {
    one<mos2>(state, csCard2);
}
void level3(benchmark::State& state) {
    one<mos3>(state, csCard3);
}

} // namespace

BENCHMARK(level2)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"pass", "region"})
    ->Unit(benchmark::kNanosecond);
BENCHMARK(level3)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"pass", "region"})
    ->Unit(benchmark::kNanosecond);
