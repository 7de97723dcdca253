// The punch comparer on large files written by the punch library: reading both files (MB/s),
// comparing the two trees (against the time reading took), and a whole run over 1e5 signals.
// The comparison file equals the reference but for one signal in a hundred, 2 % higher.
#include "compare.h"
#include "context.h"
#include "reader.h"

#include "punch_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct file_pair {
    std::string ref;
    std::string com;
    double megabytes = 0.0; // both files
};

std::vector<std::string>& written() {
    static std::vector<std::string> files;
    return files;
}

void remove_written() {
    for (auto const& f : written()) {
        fs::remove(f);
    }
}

// Writes one transient analysis of signals × points with the punch library.
void write_file(std::string const& path, int encoding, int signals, int points, bool changed) {
    punch_fixture::writer file(path, encoding);
    file.header(PCHAPI_TR, 1, 0);
    std::vector<double> x(static_cast<std::size_t>(points));
    std::vector<double> y(x.size());
    for (int i = 0; i < points; ++i) {
        x[static_cast<std::size_t>(i)] = 1e-9 * i;
    }
    for (int s = 0; s < signals; ++s) {
        double const scale = changed && s % 100 == 0 ? 1.02 : 1.0;
        for (int i = 0; i < points; ++i) {
            y[static_cast<std::size_t>(i)] = scale * std::sin(1e-3 * i * (1 + s % 7));
        }
        file.signal(PCHAPI_TR, "V(N" + std::to_string(s) + ")", x, y);
    }
    if (!file.close()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
}

file_pair const& files(int encoding, int signals, int points) {
    static std::map<std::tuple<int, int, int>, file_pair> made;
    auto const key = std::make_tuple(encoding, signals, points);
    auto it = made.find(key);
    if (it != made.end()) {
        return it->second;
    }
    std::string const base =
        (fs::temp_directory_path() / ("punchcmp_bench_" + std::to_string(::getpid()) + "_" +
                                      std::to_string(encoding) + "_" + std::to_string(signals)))
            .string();
    if (written().empty()) {
        std::atexit(remove_written);
    }
    file_pair p{base + "_ref.pun", base + "_com.pun"};
    written().push_back(p.ref);
    written().push_back(p.com);
    write_file(p.ref, encoding, signals, points, false);
    write_file(p.com, encoding, signals, points, true);
    p.megabytes = static_cast<double>(fs::file_size(p.ref) + fs::file_size(p.com)) * 1e-6;
    return made.emplace(key, p).first->second;
}

std::FILE* sink() {
    static std::FILE* const f = std::fopen("/dev/null", "w");
    return f;
}

// Reads both files into a fresh context.
struct read_pair {
    punchcmp::context cx{sink()};
    punchcmp::PF* ref = nullptr;
    punchcmp::PF* com = nullptr;
    explicit read_pair(file_pair const& p) {
        cx.glDefaultChecking = 1;
        ref = punchcmp::dp_PF_alloc(cx, p.ref.c_str());
        com = punchcmp::dp_PF_alloc(cx, p.com.c_str());
        punchcmp::readfile(cx, ref);
        punchcmp::readfile(cx, com);
    }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reading the reference and the comparison file; bytes per second of both.
void read_files(benchmark::State& state) {
    file_pair const& p = files(static_cast<int>(state.range(0)), 10000, 1000);
    for (auto _ : state) {
        read_pair r(p);
        benchmark::DoNotOptimize(r.ref->reruns);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.megabytes * 1e6));
}

// The comparison of the two trees read; the counters give the reading time of the same
// iteration and the ratio the aim bounds (compare at most twice the reading).
void compare_files(benchmark::State& state) {
    file_pair const& p = files(static_cast<int>(state.range(0)), 10000, 1000);
    double read_total = 0.0;
    double compare_total = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto const read_start = std::chrono::steady_clock::now();
        auto r = std::make_unique<read_pair>(p);
        read_total += seconds_since(read_start);
        state.ResumeTiming();
        auto const compare_start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(punchcmp::dp_rerun(r->cx, r->ref, r->com));
        compare_total += seconds_since(compare_start);
        state.PauseTiming();
        r.reset();
        state.ResumeTiming();
    }
    double const n = static_cast<double>(state.iterations());
    state.counters["read_s"] = read_total / n;
    state.counters["compare_s"] = compare_total / n;
    state.counters["compare_per_read"] = compare_total / read_total;
}

// A whole run, reading and comparing, over 1e5 signals of 100 points each.
void whole_run_1e5_signals(benchmark::State& state) {
    file_pair const& p = files(static_cast<int>(state.range(0)), 100000, 100);
    for (auto _ : state) {
        read_pair r(p);
        benchmark::DoNotOptimize(punchcmp::dp_rerun(r.cx, r.ref, r.com));
    }
    state.counters["MB"] = p.megabytes;
}

BENCHMARK(read_files)->Arg(PCHAPI_TEXT)->Arg(PCHAPI_BINARY)->Unit(benchmark::kSecond);
BENCHMARK(compare_files)->Arg(PCHAPI_TEXT)->Arg(PCHAPI_BINARY)->Unit(benchmark::kSecond);
BENCHMARK(whole_run_1e5_signals)
    ->Arg(PCHAPI_TEXT)
    ->Arg(PCHAPI_BINARY)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace
