// Writing results into a repository, side by side with the other ways to write the same values:
//   transient/*     1e6 points of 10 double results: the repository (add_result_point, finish)
//                   against the punch writer (pchWriteSignal, double and single precision)
//   wide/*          1e4 points of S = 1e2, 1e3, 1e4 results: the repository against fwrite of
//                   the same doubles (MB/s of the values); allocations per point
//   processes/*     8 processes each writing a set of 1e4 points of 100 results: into one
//                   shared repository against 8 repositories of their own
//   one_data_file/* what a parallel loop over one data file costs a point, against a call
// Each runs five rounds; compare the "_min" rows. Files go to /dev/shm when it exists.
#include "allocation_count.h"

#include "pch/punchAPI.h"
#include "resdbapi/repository.h"
#include "resdbapi/result_point.h"
#include "resdbapi/set.h"

#include <benchmark/benchmark.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path scratch(std::string const& name) {
    fs::path const base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    fs::path const p = base / ("resdb_bench_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(p);
    return p;
}

// The values of result r at point k.
double value(std::size_t r, std::size_t k) {
    return static_cast<double>(r) + 1e-6 * static_cast<double>(k);
}

// A set of `results` double results on disk, and the point to refill.
resdbapi::result_point make_set(resdbapi::set& s, std::size_t results) {
    s.tool = "voltaic";
    s.type = "transient";
    s.create_structure("xvals").add_double_member("sweep_point");
    s.create_structure("yvals").add_double_member("val_double");
    s.sweep_structure = "xvals";
    resdbapi::result_point p;
    p.sweep = s.create_structure_container("xvals");
    for (std::size_t r = 0; r < results; ++r)
        p.values[s.create_result("V(n" + std::to_string(r) + ")", "yvals").get_id()] =
            s.create_structure_container("yvals");
    return p;
}

// Writes `points` points of `results` results into set `name` of the repository at `dir`;
// returns the allocations made while the points were added.
std::uint64_t write_repository(std::string const& dir, std::string const& name, std::size_t results,
                               std::size_t points) {
    resdbapi::repository repo(dir);
    resdbapi::set& s = repo.create_set(name);
    resdbapi::result_point p = make_set(s, results);
    std::vector<resdbapi::structure*> slots;
    for (auto& [rid, v] : p.values)
        slots.push_back(&v);
    std::uint64_t const before = bench_support::allocations();
    for (std::size_t k = 0; k < points; ++k) {
        p.sweep.set_value<double>(0, 1e-9 * static_cast<double>(k));
        for (std::size_t r = 0; r < slots.size(); ++r)
            slots[r]->set_value<double>(0, value(r, k));
        s.add_result_point(p);
    }
    s.finish();
    return bench_support::allocations() - before;
}

constexpr std::size_t csTransientPoints = 1000000;
constexpr std::size_t csTransientResults = 10;

void transient_repository(benchmark::State& state) {
    fs::path const dir = scratch("transient");
    for (auto _ : state) {
        write_repository(dir.string(), "1", csTransientResults, csTransientPoints);
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * csTransientPoints * csTransientResults));
}

void transient_punch(benchmark::State& state) {
    fs::path const file = scratch("transient.pun");
    std::vector<double> x(csTransientPoints);
    std::vector<std::vector<double>> y(csTransientResults, std::vector<double>(csTransientPoints));
    for (std::size_t k = 0; k < csTransientPoints; ++k) {
        x[k] = 1e-9 * static_cast<double>(k);
        for (std::size_t r = 0; r < csTransientResults; ++r)
            y[r][k] = value(r, k);
    }
    std::vector<std::string> names;
    for (std::size_t r = 0; r < csTransientResults; ++r)
        names.push_back("V(N" + std::to_string(r) + ")");
    for (auto _ : state) {
        int const id = pchOpenFile(file.c_str(), PCHAPI_WRITE, static_cast<int>(state.range(0)));
        sPunchInfo info{};
        info.analysis = PCHAPI_TR;
        info.rerun = 1;
        pchWriteHeader(id, &info);
        for (std::size_t r = 0; r < csTransientResults; ++r) {
            sWaveform w{};
            w.name = names[r].data();
            w.numPts = static_cast<int>(csTransientPoints);
            w.analysis = PCHAPI_TR;
            w.x = x.data();
            w.y = y[r].data();
            pchWriteSignal(id, &w, 10);
            std::free(w.alias);
            std::free(w.Yunits);
        }
        std::free(info.runDate);
        std::free(info.runTime);
        pchCloseFile(id);
        state.PauseTiming();
        fs::remove(file);
        fs::remove(file.string() + "._index_");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(
        static_cast<std::int64_t>(state.iterations() * csTransientPoints * csTransientResults));
}

constexpr std::size_t csWidePoints = 10000;

void wide_repository(benchmark::State& state) {
    auto const results = static_cast<std::size_t>(state.range(0));
    fs::path const dir = scratch("wide");
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        allocations = write_repository(dir.string(), "1", results, csWidePoints);
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * csWidePoints * results * sizeof(double)));
    state.counters["allocs_per_point"] = static_cast<double>(allocations) / csWidePoints;
    state.counters["allocs_per_value"] =
        static_cast<double>(allocations) / (csWidePoints * results);
    state.counters["us_per_point"] = benchmark::Counter(
        static_cast<double>(csWidePoints) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void wide_fwrite(benchmark::State& state) {
    auto const results = static_cast<std::size_t>(state.range(0));
    fs::path const file = scratch("wide.raw");
    std::vector<double> row(results + 1);
    for (auto _ : state) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        for (std::size_t k = 0; k < csWidePoints; ++k) {
            row[0] = 1e-9 * static_cast<double>(k);
            for (std::size_t r = 0; r < results; ++r)
                row[r + 1] = value(r, k);
            std::fwrite(row.data(), sizeof(double), row.size(), f);
        }
        std::fclose(f);
        state.PauseTiming();
        fs::remove(file);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * csWidePoints * results * sizeof(double)));
}

// Eight children at once, each writing its own set: into one repository (shared) or each into
// one of its own.
void processes(benchmark::State& state) {
    bool const shared = state.range(0) != 0;
    fs::path const dir = scratch("processes");
    for (auto _ : state) {
        std::vector<pid_t> children;
        for (int w = 0; w < 8; ++w) {
            pid_t const pid = ::fork();
            if (pid == 0) {
                std::string const repo = shared ? dir.string() : (dir / std::to_string(w)).string();
                write_repository(repo, "task" + std::to_string(w), 100, 10000);
                ::_exit(0);
            }
            children.push_back(pid);
        }
        for (pid_t c : children)
            ::waitpid(c, nullptr, 0);
        state.PauseTiming();
        fs::remove_all(dir);
        state.ResumeTiming();
    }
}

// The cost of spreading one data file's step of a point over the task scheduler.
void one_data_file(benchmark::State& state) {
    bool const parallel = state.range(0) != 0;
    volatile std::size_t sink = 0;
    auto body = [&sink](tbb::blocked_range<std::size_t> const& r) { sink = sink + r.size(); };
    for (auto _ : state) {
        if (parallel)
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, 1, 1), body,
                              tbb::auto_partitioner());
        else
            body(tbb::blocked_range<std::size_t>(0, 1, 1));
    }
}

double smallest(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

} // namespace

BENCHMARK(transient_repository)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->UseRealTime();
BENCHMARK(transient_punch)
    ->Arg(PCHAPI_BINARY_DBL)
    ->Arg(PCHAPI_BINARY)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->UseRealTime();
BENCHMARK(wide_repository)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->UseRealTime();
BENCHMARK(wide_fwrite)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->UseRealTime();
BENCHMARK(processes)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ComputeStatistics("min", smallest)
    ->UseRealTime();
BENCHMARK(one_data_file)->Arg(1)->Arg(0)->Repetitions(5)->ComputeStatistics("min", smallest);
