// Parsing the native dialect on generated netlists of 10^4, 10^5 and 10^6 resistor lines.
//
// In process: the driver scans and parses the text into a fresh tree per iteration (lines per
// second; the process's peak resident memory, which holds the largest tree built so far and
// the text). Side by side: this program reading the netlist file in a process of its own
// (parse, then free the tree), beside "ngspice -b" on the same file (Debian's ngspice, run as a
// separate program, which reads the netlist and builds its circuit): the wall time and the
// peak resident memory of each whole process, and their ratios (aims: memory at most half of
// ngspice's, speed at least 1.5 times).
#include "voltaic3_driver.h"

#include <granite/ast/node.h>
#include <granite/ast/node_pool.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A title, a parameter, n resistor lines in a chain with a mix of value forms, and .END; both
// dialects read it alike.
std::string make_netlist(std::int64_t lines) {
    static char const* const values[] = {"1k", "4.7k tc=1m 2u", "r=10 m=2", "{rval*2}", "2.2meg"};
    std::string text = "generated resistor chain\n.param rval=1k\n";
    text.reserve(static_cast<std::size_t>(lines) * 28 + 64);
    for (std::int64_t i = 0; i < lines; ++i) {
        text += "R";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i);
        text += " n";
        text += std::to_string(i + 1);
        text += ' ';
        text += values[i % 5];
        text += '\n';
    }
    text += ".end\n";
    return text;
}

double peak_memory_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

void BM_ParseResistorLines(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    std::string const text = make_netlist(lines);
    for (auto _ : state) {
        granite::ast::node_pool::scope pool; // as the parse task reads a netlist
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
        granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
        bool const ok = driver.parse_string(text, "bench.vlt");
        if (!ok || root->child_count() != static_cast<std::size_t>(lines) + 2) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        benchmark::DoNotOptimize(root.get());
        state.PauseTiming();
        root.reset(); // freeing the tree is not parsing
        state.ResumeTiming();
    }
    state.counters["lines_per_s"] =
        benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_MiB"] = peak_memory_mib();
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

// ---- side by side -------------------------------------------------------------------------------

struct run {
    bool ok = false;
    double seconds = 0.0;
    double peak_mib = 0.0;
};

std::string gProgram; // this program: the launcher and the child parse

// The launcher (this program started with --measure): forks and runs the program with its
// output discarded, waits, and writes "exit-code seconds peak-KiB" to standard output. It
// exists because a started program inherits the peak memory of the process it was started
// from; the launcher's is small.
int launch(char** argv) {
    auto const start = std::chrono::steady_clock::now();
    pid_t const pid = fork();
    if (pid < 0) {
        return 2;
    }
    if (pid == 0) {
        int const null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return 2;
    }
    double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.6f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, usage.ru_maxrss);
    return 0;
}

// Runs a program through the launcher; its exit code must be one of accepted.
run measure(std::vector<std::string> const& arguments, std::vector<int> const& accepted) {
    std::vector<std::string> all{gProgram, "--measure"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto const& a : all) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int fds[2];
    run r;
    if (pipe(fds) != 0) {
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    int const spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string reply;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (spawned != 0) {
        return r;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    int code = -1;
    long kib = 0;
    if (std::sscanf(reply.c_str(), "%d %lf %ld", &code, &r.seconds, &kib) != 3) {
        return r;
    }
    r.peak_mib = static_cast<double>(kib) / 1024.0;
    r.ok = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
    return r;
}


void BM_SideBySideWithNgspice(benchmark::State& state) {
    std::int64_t const lines = state.range(0);
    std::filesystem::path const file =
        std::filesystem::temp_directory_path() / ("osprey_parse_bench_" + std::to_string(getpid()) + "_" +
                                                  std::to_string(lines) + ".cir");
    {
        std::ofstream out(file);
        out << make_netlist(lines);
    }
    for (auto _ : state) {
        run const ours = measure({gProgram, "--parse-file", file.string(), std::to_string(lines)}, {0});
        // ngspice ends with 1 when the netlist asks for no analysis, as here.
        run const theirs = measure({"ngspice", "-b", file.string()}, {0, 1});
        if (!ours.ok || !theirs.ok) {
            state.SkipWithError(!ours.ok ? "the parse of the netlist file failed" : "ngspice could not be run");
            break;
        }
        state.SetIterationTime(ours.seconds);
        state.counters["lines_per_s"] = static_cast<double>(lines) / ours.seconds;
        state.counters["ngspice_lines_per_s"] = static_cast<double>(lines) / theirs.seconds;
        state.counters["speed_ratio"] = theirs.seconds / ours.seconds;
        state.counters["peak_MiB"] = ours.peak_mib;
        state.counters["ngspice_peak_MiB"] = theirs.peak_mib;
        state.counters["memory_ratio"] = ours.peak_mib / theirs.peak_mib;
    }
    std::filesystem::remove(file);
}

// The child: parse the file into a tree (in a pool, as the parse task does), check the number
// of statements, free the tree.
int parse_file(char const* path, char const* lines) {
    bool ok = false;
    {
        granite::ast::node_pool::scope pool;
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
        granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
        ok = driver.parse_file(path) && root->child_count() == std::stoull(lines) + 2;
    }
    return ok ? 0 : 1;
}

} // namespace

BENCHMARK(BM_ParseResistorLines)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SideBySideWithNgspice)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--parse-file") == 0) {
        return parse_file(argv[2], argv[3]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "--measure") == 0) {
        return launch(argv + 2);
    }
    gProgram = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
