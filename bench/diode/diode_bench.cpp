// The diode at scale.
//   eval/N/threads   one full evaluation (static characteristic, charge, gmin, multiplicity)
//                    of N diodes with series resistance and capacitance, through the engine's
//                    parallel evaluation visitor over the diode container; counter s_per_device.
//                    The set-up (preprocessing, nodes, stamps) is not timed. Forward biased
//                    (0.55 to 0.65 V, above fc·vj: the charge is the linear continuation).
//   eval_reverse/N   the same on one thread, reverse biased (-0.5 to -5 V: the depletion
//                    charge's power law), where a rectifier's diodes spend most of a period.
//   ladder_dc        a 1000-point DC sweep of a 100-stage diode ladder (100 Ω and a diode per
//                    stage) through the run command, wall time of the whole process;
//   ngspice_ladder   the same circuit in ngspice -b (Debian's, as a separate program), with
//                    the same gmin; skipped when ngspice cannot be started.
// Aims: per-diode evaluation within 1.2x of ngspice's device load; 1e5 diodes at least 3x
// faster on 8 threads than on 1.
#include "voltaic/devpack_diode/diode.h"

#include "../support/device_bank.h"

#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using voltaic::plugin::device::diode;

// N diodes, each from its own net to ground: forward biased 0.55 to 0.65 V, or reverse biased
// -0.5 to -5 V (the internal nodes too).
struct bank : bench_support::device_bank {
    explicit bank(std::int64_t n, bool reverse = false)
        : device_bank(&diode::init_device, "diode",
                      {{"is", 1e-14}, {"rs", 10.0}, {"cjo", 1e-12}, {"tt", 1e-9}, {"tnom", 27.0}},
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
    bench_support::evaluate_in_parallel(state, b, static_cast<std::size_t>(state.range(1)));
}

struct scratch {
    fs::path dir =
        fs::temp_directory_path() / ("devpack_diode_bench_" + std::to_string(::getpid()));
    scratch() {
        fs::create_directories(dir);
        std::ostringstream stages;
        for (int i = 0; i < 100; ++i) {
            stages << "R" << i << " n" << i << " n" << i + 1 << " 100\n";
            stages << "D" << i << " n" << i + 1 << " 0 dmod\n";
        }
        std::ofstream(dir / "ladder.vlt")
            << "Diode ladder\nV1 n0 0 dc 10\n"
            << stages.str() << ".MODEL dmod D (is=1e-14 tnom=27)\n.DC V1 0 9.99 0.01\n"
            << ".PUNCH DC V(n100)\n.END\n";
        std::ofstream(dir / "ladder.cir")
            << "Diode ladder\nV1 n0 0 dc 10\n"
            << stages.str() << ".model dmod d (is=1e-14)\n.options gmin=1e-12\n"
            << ".dc v1 0 9.99 0.01\n.print dc v(n100)\n.end\n";
    }
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch() { fs::remove_all(dir); }
};

void run_program(benchmark::State& state, std::vector<std::string> const& command) {
    scratch s;
    for (auto _ : state) {
        osprey::platform::process p;
        osprey::platform::process::options o;
        o.working_directory = s.dir.string();
        if (!p.start(command, o)) {
            state.SkipWithError(("not started: " + p.get_error()).c_str());
            break;
        }
        std::string const output = p.read_all();
        int const code = p.wait();
        if (code != 0) {
            state.SkipWithError(
                ("ended with " + std::to_string(code) + ": " + output.substr(0, 2000)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
}

void ladder_dc(benchmark::State& state) {
    run_program(state, {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "ladder.vlt", "-o",
                        "none"});
}

void ngspice_ladder(benchmark::State& state) {
    run_program(state, {"ngspice", "-b", "ladder.cir"});
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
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
BENCHMARK(ladder_dc)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_ladder)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
