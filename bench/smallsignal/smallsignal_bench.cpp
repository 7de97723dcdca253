// The small-signal analyses on RC ladders (n sections of 1 kΩ in series, 1 pF to ground at
// every joint, a unit AC source at the input), whole processes, wall time and peak memory of
// the child (the minimum of three runs):
//   (a) ac/<n>/<points>        AC at 101 frequencies (1 Hz to 10 kHz, 25 per decade) or at
//                              1; the difference over 100 is the time per frequency, with
//                              one ordering of the complex matrix
//   (b) noise/<n>/<threads>    noise at 101 frequencies on 1, 2, 4, 8 threads (--numcpus)
//   (c) swept_ac/<n>/<mode>    AC inside a 10-point sweep of the ladder's resistance (mode 1),
//                              against ten runs at a fixed operating point (mode 0)
//   (e) lf/<n>/<path>          the loop finder over its default band on an RLC ladder of n
//                              sections (0.1 ohm and 1 mH in series, 1 uF and 10 kohm to
//                              ground), on the dense path (0) and the reduced-order one (1)
// and ngspice -b on the same circuits ((a) and (b); ngspice has no thread choice for them).
// A benchmark whose program cannot be started is skipped.
// Aim: (a) and (b) at least as fast as ngspice.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The directory and its remover are one static: a remover at namespace scope is made before
// the path and so would run after the path is destroyed.
fs::path scratch_dir() {
    struct scratch {
        fs::path dir =
            fs::temp_directory_path() / ("voltaic_smallsignal_bench_" + std::to_string(::getpid()));
        scratch() { fs::create_directories(dir); }
        scratch(scratch const&) = delete;
        scratch& operator=(scratch const&) = delete;
        ~scratch() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    };
    static scratch const s;
    return s.dir;
}

// The ladder's elements; `rvalue` is the resistance text.
std::string ladder(std::int64_t n, std::string const& rvalue) {
    std::string s = "v1 n0 0 dc 0 ac 1\n";
    for (std::int64_t k = 1; k <= n; ++k) {
        std::string const a = "n" + std::to_string(k - 1);
        std::string const b = "n" + std::to_string(k);
        s += "r" + std::to_string(k) + " " + a + " " + b + " " + rvalue + "\n";
        s += "c" + std::to_string(k) + " " + b + " 0 1p\n";
    }
    return s;
}

// Writes the file once per name.
std::string netlist(std::string const& name, std::string const& text) {
    fs::path const p = scratch_dir() / name;
    if (!fs::exists(p))
        std::ofstream(p) << text;
    return name;
}

// Runs the command in the scratch directory; false (and the benchmark skipped) when it cannot
// be started or ends with a non-zero code. The child's peak memory goes into `max_rss_kb`.
bool run(benchmark::State& state, std::vector<std::string> const& command, long& max_rss_kb) {
    std::vector<char*> argv;
    for (auto const& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string const cwd = fs::current_path().string();
    fs::current_path(scratch_dir());
    pid_t pid = 0;
    int const spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    fs::current_path(cwd);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        state.SkipWithError(("not started: " + command[0]).c_str());
        return false;
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    max_rss_kb = std::max(max_rss_kb, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        state.SkipWithError((command[0] + " failed").c_str());
        return false;
    }
    return true;
}

void time_runs(benchmark::State& state, std::vector<std::vector<std::string>> const& commands) {
    long rss = 0;
    for (auto _ : state)
        for (auto const& c : commands)
            if (!run(state, c, rss))
                return;
    state.counters["max_rss_MB"] = static_cast<double>(rss) / 1024.0;
}

std::vector<std::string> voltaic(std::string const& file, std::int64_t threads = 0) {
    std::vector<std::string> c = {OSPREY_BUILD_ROOT "/bin/osprey"};
    if (threads > 0) {
        c.emplace_back("--numcpus");
        c.push_back(std::to_string(threads));
    }
    for (char const* a : {"--plugin", "voltaic"})
        c.emplace_back(a);
    c.push_back(file);
    c.emplace_back("-o");
    c.emplace_back("none");
    return c;
}

std::string const nsBand = "dec 25 1 10k";

void ac(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    bool const one = state.range(1) == 1;
    std::string const sweep = one ? "points 1 1k" : nsBand;
    std::string const tag = std::to_string(n) + (one ? "_1" : "_101");
    std::string const out = "v(n" + std::to_string(n) + ")";
    time_runs(state, {voltaic(netlist("ac_" + tag + ".vlt", "rc ladder\n" + ladder(n, "1k") +
                                                                ".ac " + sweep + "\n.punch ac " +
                                                                out + "\n.end\n"))});
}

void ngspice_ac(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    bool const one = state.range(1) == 1;
    std::string const sweep = one ? "lin 1 1k 1k" : nsBand;
    std::string const tag = std::to_string(n) + (one ? "_1" : "_101");
    // ngspice runs no analysis without an output line.
    time_runs(state, {{"ngspice", "-b",
                       netlist("ac_" + tag + ".cir", "rc ladder\n" + ladder(n, "1k") + ".ac " +
                                                         sweep + "\n.print ac vm(n" +
                                                         std::to_string(n) + ")\n.end\n")}});
}

void noise(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    std::string const file =
        netlist("noise_" + std::to_string(n) + ".vlt",
                "rc ladder noise\n" + ladder(n, "1k") + ".noise dec np=25 start=1 stop=10k outp=n" +
                    std::to_string(n) + " insrc=v1\n.punch noise onoise\n.end\n");
    time_runs(state, {voltaic(file, state.range(1))});
}

void ngspice_noise(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    std::string const file =
        netlist("noise_" + std::to_string(n) + ".cir",
                "rc ladder noise\n" + ladder(n, "1k") + ".noise v(n" + std::to_string(n) + ") v1 " +
                    nsBand + "\n.print noise onoise_spectrum\n.end\n");
    time_runs(state, {{"ngspice", "-b", file}});
}

void swept_ac(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    std::string const out = "\n.punch ac v(n" + std::to_string(n) + ")\n.end\n";
    if (state.range(1) == 1) {
        std::string const file = netlist("swept_" + std::to_string(n) + ".vlt",
                                         "swept ladder\n.param rv=1k\n" + ladder(n, "{rv}") +
                                             ".ac lin 10 1k 10k param rv freq=1k" + out);
        time_runs(state, {voltaic(file)});
        return;
    }
    std::vector<std::vector<std::string>> runs;
    for (int k = 1; k <= 10; ++k) {
        std::string const r = std::to_string(k) + "k";
        runs.push_back(voltaic(netlist("fixed_" + std::to_string(n) + "_" + r + ".vlt",
                                       "fixed ladder\n" + ladder(n, r) + ".ac points 1 1k" + out)));
    }
    time_runs(state, runs);
}

void lf(benchmark::State& state) {
    std::int64_t const n = state.range(0);
    bool const reduced = state.range(1) == 1;
    std::string s = "rlc ladder\nv1 n0 0 1\n";
    for (std::int64_t k = 1; k <= n; ++k) {
        std::string const a = "n" + std::to_string(k - 1), m = "m" + std::to_string(k),
                          b = "n" + std::to_string(k);
        std::string const id = std::to_string(k);
        s += "r" + id + " " + a + " " + m + " 0.1\nl" + id + " " + m + " " + b + " 1m\nc" + id +
             " " + b + " 0 1u\nrp" + id + " " + b + " 0 10k\n";
    }
    std::string const tag = std::to_string(n) + (reduced ? "_rom" : "_dense");
    time_runs(state, {voltaic(netlist("lf_" + tag + ".vlt",
                                      s + (reduced ? ".lf romsize=0\n" : ".lf\n") + ".end\n"))});
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(ac)
    ->ArgsProduct({{10000, 100000}, {1, 101}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_ac)
    ->ArgsProduct({{10000, 100000}, {1, 101}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(noise)
    ->ArgsProduct({{10000, 100000}, {1, 2, 4, 8}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ngspice_noise)
    ->Args({10000})
    ->Args({100000})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(swept_ac)
    ->ArgsProduct({{10000}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lf)
    ->ArgsProduct({{150}, {0, 1}})
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);
