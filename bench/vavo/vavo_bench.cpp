// The cost of the vavo summaries (one measure per net and per resistor), each run a separate
// program: a chain of <size>/2 resistors (1 kOhm, a 1 nF capacitor at every tenth net) under a
// 1 V pulse, <size>/2 nets besides ground, at a constant step to <points> points:
//   vavo/<size>/<points>   osprey --plugin voltaic chain.vlt -o none -o vavo
// The same chain runs once first with "-o none" alone (no result file either way, so that only
// the summaries differ); the counter "added" is the summaries' share of that run's time. Aim:
// "added" at most 0.3 at 10^4 nets and resistors and 10^4 points.
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct scratch {
    fs::path dir = fs::temp_directory_path() / ("voltaic_vavo_bench_" + std::to_string(::getpid()));
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

std::string chain(std::int64_t size, std::int64_t points) {
    double const tstop = 1e-3;
    std::int64_t const resistors = size / 2;
    std::ostringstream out;
    out << "* resistor chain, " << size << " nets and resistors, " << points << " points\n"
        << "v1 n0 0 pulse(0 1 0 1n 1n 0.5m 2m)\n";
    for (std::int64_t i = 1; i < resistors; ++i) {
        out << "r" << i << " n" << i - 1 << " n" << i << " 1k\n";
        if (i % 10 == 0)
            out << "c" << i << " n" << i << " 0 1n\n";
    }
    out << "r" << resistors << " n" << resistors - 1 << " 0 1k\n";
    out << ".tran " << tstop / static_cast<double>(points) << " " << tstop
        << " stepctrl=const\n.end\n";
    return out.str();
}

double run_once(benchmark::State& state, std::vector<std::string> const& command,
                scratch const& s) {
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
    if (code != 0) {
        state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
        return -1;
    }
    return seconds;
}

void vavo(benchmark::State& state) {
    scratch s;
    std::ofstream(s.dir / "chain.vlt") << chain(state.range(0), state.range(1));
    auto command = [](bool summaries) {
        std::vector<std::string> c{
            OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "chain.vlt", "-o", "none"};
        if (summaries) {
            c.emplace_back("-o");
            c.emplace_back("vavo");
        }
        return c;
    };
    double const bare = run_once(state, command(false), s);
    if (bare < 0)
        return;
    double summarised = 0;
    for (auto _ : state) {
        double const t = run_once(state, command(true), s);
        if (t < 0)
            return;
        summarised = t;
        state.SetIterationTime(t);
    }
    state.counters["added"] = (summarised - bare) / bare;
}

} // namespace

BENCHMARK(vavo)
    ->Args({2000, 2000})
    ->Args({10000, 10000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
