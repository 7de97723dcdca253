// The divider example end to end, wall time of the whole process (start-up, plug-ins, parse,
// set-up, operating point, init file, shut-down), the minimum of five runs:
//   voltaic_divider   osprey --plugin voltaic divider.vlt
//   ngspice_divider   ngspice -b on the same circuit (Debian's, as a separate program);
//                     skipped when ngspice cannot be started.
// Aim: the simulator under 0.2 s.
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct scratch {
    fs::path dir = fs::temp_directory_path() / ("voltaic_app_bench_" + std::to_string(::getpid()));
    scratch() {
        fs::create_directories(dir);
        fs::copy_file(fs::path(OSPREY_SOURCE_ROOT) / "examples" / "divider.vlt",
                      dir / "divider.vlt", fs::copy_options::overwrite_existing);
        std::ofstream(dir / "divider.cir")
            << "divider\nV1 in 0 dc 10\nR1 in out 1k\nR2 out 0 3k\n.op\n.end\n";
    }
    ~scratch() { fs::remove_all(dir); }
};

void run_program(benchmark::State& state, std::vector<std::string> const& command,
                 scratch const& s) {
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
            state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
}

void voltaic_divider(benchmark::State& state) {
    scratch s;
    run_program(state, {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "divider.vlt"}, s);
}

void ngspice_divider(benchmark::State& state) {
    scratch s;
    run_program(state, {"ngspice", "-b", "divider.cir"}, s);
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(voltaic_divider)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_divider)
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
