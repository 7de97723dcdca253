// The netlist checking tool beside the simulator's own front end, on the same files, each a
// separate process, the minimum of five runs:
//   tool_front_end/<shape>/<n>       osprey --plugin granite_netlist -i X --stopafterfco: the
//                                    "File -> AST", "AST -> HCO" and "HCO -> FCO" times it prints
//   simulator_front_end/<shape>/<n>  osprey --plugin voltaic X -o none --stats: the "Parser" and
//                                    "Expansion" times it prints (its --stopbefore has no
//                                    effect yet, so the run goes on through its analysis)
//   tool_report/<shape>/<n>          the tool with -o r.rpt: the whole process's CPU time (user
//                                    and system) less that of the --stopafterfco run made just
//                                    before it
// Shapes of n resistors: hier, a ladder of 100 resistors in a subcircuit called n/100 times;
// flat, n resistors at the top level. Counters: ns_per_device (the time over n) and peak_MiB
// (the process's largest resident size; the simulator's includes its set-up and analysis).
// Aims: the tool's front end within 1.1 times the simulator's; the report's time per device the
// same at 1e4 and 1e5 (linear in devices).
// Measured (29 Dec 2026, 15 cores shared with other builds, load about 45): at 1e5 the tool's
// front end took 361 ms (hier) and 651 ms (flat) against the simulator's 712 and 1322 ms
// (0.5 times); the report 3.9 and 4.9 us per device (hier, 1e4 and 1e5) and 2.4 and 4.4 (flat),
// by hand over 5e4 to 4e5 flat devices a steady 7.4 us per device; peak 74 MiB (hier) and
// 121 MiB (flat) for the tool's front end, of which the flat circuit's devices 27 MB and its
// hierarchical pins 19 MB of its 74 MB record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The netlists, written once per process into a scratch directory removed at exit.
class scratch {
public:
    static scratch& instance() {
        static scratch fsScratch;
        return fsScratch;
    }
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch() { fs::remove_all(dir); }

    // "<shape>_<n>.vlt", made on first use.
    std::string netlist(std::string const& shape, std::int64_t n) {
        std::string const name = shape + "_" + std::to_string(n) + ".vlt";
        if (!fs::exists(dir / name)) {
            std::ofstream out(dir / name);
            if (shape == "hier") {
                write_hierarchical(out, n);
            } else {
                write_flat(out, n);
            }
        }
        return name;
    }

    fs::path const dir =
        fs::temp_directory_path() / ("granite_netlist_bench_" + std::to_string(::getpid()));

private:
    scratch() { fs::create_directories(dir / "tmp"); }

    static void write_hierarchical(std::ostream& out, std::int64_t n) {
        out << "ladder of " << n << " resistors in subcircuit instances\n.subckt ladder a b\n";
        for (int i = 0; i < 100; ++i) {
            out << "r" << i << " " << (i == 0 ? std::string("a") : "n" + std::to_string(i)) << " "
                << (i == 99 ? std::string("b") : "n" + std::to_string(i + 1)) << " 1k\n";
        }
        out << ".ends\nv1 t0 0 dc 1\n";
        std::int64_t const cells = n / 100;
        for (std::int64_t j = 0; j < cells; ++j) {
            out << "x" << j << " t" << j << " t" << j + 1 << " ladder\n";
        }
        out << "rl t" << cells << " 0 1k\n.op\n.end\n";
    }
    static void write_flat(std::ostream& out, std::int64_t n) {
        out << "flat ladder of " << n << " resistors\nv1 n0 0 dc 1\n";
        for (std::int64_t i = 0; i < n; ++i) {
            out << "r" << i << " n" << i << " n" << i + 1 << " 1k\n";
        }
        out << "rl n" << n << " 0 1k\n.op\n.end\n";
    }
};

struct child_run {
    int code = -1;
    double wall_s = 0;
    double cpu_s = 0; // user and system time: steadier than wall time on a loaded machine
    double peak_mib = 0;
    std::string out;
};

// Runs the launcher with the arguments in the scratch directory, standard output to a file.
child_run run(std::vector<std::string> const& args) {
    scratch& s = scratch::instance();
    fs::path const out_file = s.dir / "out.txt";
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = ::fork();
    if (pid == 0) {
        if (::chdir(s.dir.c_str()) != 0) {
            ::_exit(127);
        }
        ::setenv("TMP", (s.dir / "tmp").c_str(), 1);
        int const out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int const null = ::open("/dev/null", O_WRONLY);
        ::dup2(out, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        std::string program = OSPREY_BUILD_ROOT "/bin/osprey";
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    child_run r;
    int status = 0;
    rusage usage{};
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid) {
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
        auto seconds = [](timeval const& t) {
            return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6;
        };
        r.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    r.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(out_file);
    std::stringstream text;
    text << in.rdbuf();
    r.out = text.str();
    return r;
}

// The wall seconds of the named summaries ("<name>  cpu(...) wall(hhh:mm:ss.mmm)"), summed;
// a name missing counts 0.
double printed_seconds(std::string const& out, std::vector<std::string> const& names) {
    std::regex const line(R"((?:^|\n)(.*\S)  cpu\([^)]*\) wall\((\d+):(\d+):([0-9.]+)\))");
    std::map<std::string, double> seconds;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator();
         ++it) {
        seconds[(*it)[1]] =
            std::stod((*it)[2]) * 3600 + std::stod((*it)[3]) * 60 + std::stod((*it)[4]);
    }
    double total = 0;
    for (auto const& name : names) {
        total += seconds.count(name) != 0 ? seconds[name] : 0.0;
    }
    return total;
}

bool ok(benchmark::State& state, child_run const& r) {
    if (r.code != 0) {
        state.SkipWithError(
            ("the run ended with " + std::to_string(r.code) + ": " + r.out).c_str());
        return false;
    }
    return true;
}

void record(benchmark::State& state, double seconds, double peak_mib) {
    state.SetIterationTime(seconds);
    state.counters["ns_per_device"] = seconds * 1e9 / static_cast<double>(state.range(1));
    state.counters["peak_MiB"] = peak_mib;
}

std::string shape_of(benchmark::State const& state) {
    return state.range(0) == 0 ? "hier" : "flat";
}

void tool_front_end(benchmark::State& state) {
    std::string const netlist = scratch::instance().netlist(shape_of(state), state.range(1));
    for (auto _ : state) {
        child_run const r = run({"--plugin", "granite_netlist", "-i", netlist, "--stopafterfco"});
        if (!ok(state, r)) {
            break;
        }
        record(state, printed_seconds(r.out, {"File -> AST", "AST -> HCO", "HCO -> FCO"}),
               r.peak_mib);
    }
}

void simulator_front_end(benchmark::State& state) {
    std::string const netlist = scratch::instance().netlist(shape_of(state), state.range(1));
    for (auto _ : state) {
        child_run const r = run({"--plugin", "voltaic", netlist, "-o", "none", "--stats"});
        if (!ok(state, r)) {
            break;
        }
        record(state, printed_seconds(r.out, {"Parser", "Expansion"}), r.peak_mib);
    }
}

void tool_report(benchmark::State& state) {
    std::string const netlist = scratch::instance().netlist(shape_of(state), state.range(1));
    for (auto _ : state) {
        child_run const without =
            run({"--plugin", "granite_netlist", "-i", netlist, "--stopafterfco"});
        child_run const with = run({"--plugin", "granite_netlist", "-i", netlist, "-o", "r.rpt"});
        if (!ok(state, without) || !ok(state, with)) {
            break;
        }
        record(state, std::max(0.0, with.cpu_s - without.cpu_s), with.peak_mib);
        state.counters["report_MiB"] =
            static_cast<double>(fs::file_size(scratch::instance().dir / "r.rpt")) /
            (1024.0 * 1024.0);
    }
}

double minimum(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"shape", "n"});
    for (std::int64_t shape : {0, 1}) {
        for (std::int64_t n : {10000, 100000}) {
            b->Args({shape, n});
        }
    }
    b->Iterations(1)->Repetitions(5)->ComputeStatistics("min", minimum)->UseManualTime();
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(tool_front_end)->Apply(sizes);
BENCHMARK(simulator_front_end)->Apply(sizes);
BENCHMARK(tool_report)->Apply(sizes);
