// The Fourier measure's cost:
//   finalize/<samples>        finalize alone over that many samples of one period of a sine
//                             (the counter "bytes" is the measure's memory with its samples);
//                             aim: linear in the samples, under 10 ms at 10^5
//   program/<points>/<four>   "osprey --plugin voltaic" on a 1 kHz sine over 100 periods, at
//                             the default steps (points 0) or at a constant step to <points>
//                             points, with .FOUR (four 1) or without (0): the counter "added"
//                             of the run with .FOUR is its share over the run without; aim 0.1
//   ngspice/<points>          ngspice -b with .four on the same netlist, when installed
#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/signal_measures/measure_fourier.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace vo = voltaic::output;

void finalize(benchmark::State& state) {
    vo::register_signal_measures();
    auto const n = state.range(0);
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        granite::scope analysis;
        analysis.set_param("tstop", 1e-3, false);
        vo::collection owner;
        owner.measurements.analysis_scope = &analysis;
        vo::measure_factory f("vf");
        f.parameters.set_param("function", std::string("fourier"), false);
        f.parameters.set_param("args_frequency", 1e3, false);
        auto* m = dynamic_cast<vo::measure_fourier*>(
            f.create_measure("vf", vo::measure_scope(vo::measure_scope::evTop, ""), {}));
        owner.measurements.save_measure(m);
        vo::sweep_point p(vo::output_id(), 1);
        for (std::int64_t i = 0; i <= n; ++i) {
            double const t = 1e-3 * static_cast<double>(i) / static_cast<double>(n);
            p.values[0] = {"time", "seconds", "", t};
            m->signal_cell.set_double(std::sin(2 * std::numbers::pi * 1e3 * t));
            (void)m->evaluate(p);
        }
        bytes = m->get_mem_usage();
        state.ResumeTiming();
        benchmark::DoNotOptimize(m->finalize(p));
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetComplexityN(n);
}

struct scratch {
    fs::path dir =
        fs::temp_directory_path() / ("voltaic_fourier_bench_" + std::to_string(::getpid()));
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

// The sine through a divider over 100 periods; points 0: the default steps.
std::string netlist(std::int64_t points, bool four, bool spice) {
    double const tstop = 0.1;
    std::ostringstream out;
    out << "* 1 kHz sine over 100 periods\nv1 in 0 sin(0 1 1k)\nr1 in out 1k\nr2 out 0 1k\n";
    double const step = points > 0 ? tstop / static_cast<double>(points) : 1e-6;
    if (spice) {
        out << ".tran " << step << " " << tstop << " 0 " << step << "\n";
        out << ".options nopage\n.four 1k v(out)\n.end\n";
        return out.str();
    }
    // Both runs carry the transient's Fourier frequency, so that they take the same steps and
    // differ by the measure alone.
    out << ".tran " << step << " " << tstop << (points > 0 ? " stepctrl=const" : "")
        << " four_freq=1e3\n";
    if (four)
        out << ".four vo=v(out)\n";
    out << ".end\n";
    return out.str();
}

double run_once(benchmark::State& state, std::vector<std::string> const& command, scratch const& s,
                bool any_code = false) {
    osprey::platform::process p;
    osprey::platform::process::options o;
    o.working_directory = s.dir.string();
    auto const t0 = std::chrono::steady_clock::now();
    if (!p.start(command, o)) {
        state.SkipWithError(("not started: " + p.get_error()).c_str());
        return -1;
    }
    std::string const output = p.read_all();
    int const code = p.wait();
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != 0 && !any_code) {
        state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
        return -1;
    }
    return seconds;
}

void program(benchmark::State& state) {
    scratch s;
    std::int64_t const points = state.range(0);
    bool const four = state.range(1) != 0;
    std::ofstream(s.dir / "bare.vlt") << netlist(points, false, false);
    std::ofstream(s.dir / "four.vlt") << netlist(points, true, false);
    auto command = [](char const* file) {
        return std::vector<std::string>{
            OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", file, "-o", "none"};
    };
    double const bare = four ? run_once(state, command("bare.vlt"), s) : 0.0;
    if (bare < 0)
        return;
    double last = 0;
    for (auto _ : state) {
        double const t = run_once(state, command(four ? "four.vlt" : "bare.vlt"), s);
        if (t < 0)
            return;
        last = t;
        state.SetIterationTime(t);
    }
    if (four)
        state.counters["added"] = (last - bare) / bare;
}

void ngspice(benchmark::State& state) {
    if (!fs::exists("/usr/bin/ngspice")) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    scratch s;
    std::ofstream(s.dir / "four.cir") << netlist(state.range(0), true, true);
    for (auto _ : state) {
        // ngspice may end a batch deck with 1 though its analysis ran.
        double const t =
            run_once(state, {"/usr/bin/ngspice", "-b", "four.cir"}, s, /*any_code=*/true);
        if (t < 0)
            return;
        state.SetIterationTime(t);
    }
}

} // namespace

BENCHMARK(finalize)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(program)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1000000, 0})
    ->Args({1000000, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(ngspice)->Arg(0)->Arg(1000000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
