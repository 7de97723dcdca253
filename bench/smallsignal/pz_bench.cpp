// The pole-zero analysis of RC ladders, through whole jobs on the native dialect:
//   pz_ladder/N/rom   N sections of 1 kOhm and 1 nF driven by a voltage source at one end and
//                     open at the other; rom the pz_rom_size (above the node count: the
//                     whole pencil by QZ; below it: the Krylov reduced-order path).
// The ladder's poles are -(2 / RC) (1 - cos((2j - 1) pi / (2N + 1))), j = 1..N (the
// eigenvalues of its tridiagonal conductance matrix over C). Counters: poles (found),
// lowest_rel_err (the largest relative error of the three lowest poles against that closed
// form; aim 1e-6) and nodes. Parsing and set-up are part of the time; each run is one job.
// The reduced-order rows at 60 and 150 steps show that the lowest poles keep their accuracy
// as the basis grows (PZ_BENCH_PRINT=1 prints the four lowest poles found).
#include "voltaic/devpack_common/capacitor.h"
#include "voltaic/devpack_common/resistor.h"
#include "voltaic/devpack_common/vsource.h"
#include "voltaic/output/events.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/smallsignal/pz_results.h"
#include "voltaic_test/option_guard.h"

#include "ast2hco_testing/conversion.h"

#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double csR = 1e3;
constexpr double csC = 1e-9;

std::string ladder(int n, int rom) {
    std::ostringstream s;
    s << "rc ladder\nv1 n0 0 ac 1\n";
    for (int k = 1; k <= n; ++k)
        s << "r" << k << " n" << (k - 1) << " n" << k << " 1k\nc" << k << " n" << k << " 0 1n\n";
    s << ".pz n0 0 n" << n << " 0 vol poles pz_rom_size=" << rom << "\n.end\n";
    return s.str();
}

void set_up_once() {
    static bool const done = [] {
        voltaic::plugin::device::capacitor::init_device();
        voltaic::plugin::device::resistor::init_device();
        voltaic::plugin::device::vsource::init_device();
        ast2hco_testing::load_native_dialect();
        return true;
    }();
    static_cast<void>(done);
}

void pz_ladder(benchmark::State& state) {
    set_up_once();
    int const n = static_cast<int>(state.range(0));
    int const rom = static_cast<int>(state.range(1));
    std::string const netlist = ladder(n, rom);
    voltaic_test::option_guard options;
    osprey::options::instance().set_option_as<std::string>("cml::id", "pz_bench");
    std::vector<double> poles;
    auto connection = voltaic::output::events::nsPoleZeroResults.connect(
        [&poles](osprey::id, voltaic::output::output_id, voltaic::output::pz_results const* r) {
            poles.clear();
            for (auto const& p : r->poles)
                poles.push_back(p.second.first.real());
        });
    for (auto _ : state) {
        voltaic::simulation sim;
        if (!sim.parser.add_netlist_string(netlist, "ladder.vlt", "voltaic3")) {
            state.SkipWithError("netlist not taken");
            break;
        }
        if (sim.run() != 0) {
            state.SkipWithError("the run failed");
            break;
        }
    }
    connection.disconnect();
    std::sort(poles.begin(), poles.end(),
              [](double a, double b) { return std::fabs(a) < std::fabs(b); });
    double worst = 0.0;
    for (int j = 1; j <= 3 && j <= static_cast<int>(poles.size()); ++j) {
        double const exact = -(2.0 / (csR * csC)) *
                             (1.0 - std::cos((2.0 * j - 1.0) * std::numbers::pi / (2.0 * n + 1.0)));
        worst = std::max(worst, std::fabs(poles[static_cast<std::size_t>(j - 1)] - exact) /
                                    std::fabs(exact));
    }
    if (std::getenv("PZ_BENCH_PRINT") != nullptr)
        for (std::size_t k = 0; k < 4 && k < poles.size(); ++k)
            std::printf("%.10e\n", poles[k]);
    state.counters["poles"] = static_cast<double>(poles.size());
    state.counters["lowest_rel_err"] = poles.size() >= 3 ? worst : 1.0;
    state.counters["nodes"] = n + 3;
}

BENCHMARK(pz_ladder)
    ->Args({50, 500})
    ->Args({200, 500})
    ->Args({500, 1000})
    ->Args({2000, 500})
    ->Args({2000, 60})
    ->Args({2000, 150})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
