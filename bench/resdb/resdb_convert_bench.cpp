// Converting a results repository, side by side with writing the same signals directly:
//   convert/punch/T   the repository's transient set (R double results of N points, on disk)
//                     converted to a binary punch file with T workers
//   convert/sdf/T     the same into a signal data file
//   tool_punch/T      the converter tool resdb2xxx doing convert/punch/T as a program
//   direct_punch      the R signals written with pchWriteSignal from arrays in memory (the
//                     floor of the punch conversion)
//   convert/wavx/T    the set converted to a compressed binary visualisation file
//   direct_wavx       the R transient contexts written with the visualisation library from
//                     arrays in memory, at its default compression level (the floor)
//   zlib_raw          zlib at that level on each result's raw doubles (times and values),
//                     one compress2 per result: the compression's own cost
// R and N are 1000 and 100000 unless RESDB_CONVERT_RESULTS and RESDB_CONVERT_POINTS say
// otherwise (the full size needs about 1.6 GB of scratch space and more memory per worker).
// Each conversion runs in a child process, so that "peak_rss_MB" is that conversion's own;
// "read_MB/s" counts the repository's x and y values (16 bytes per point of each result).
// Three rounds each; compare the "_min" rows. Files go to /dev/shm when it exists.
#include "resdb2xxx/resdb2pch.h"
#include "resdb2xxx/resdb2sgdf.h"
#include "resdb2xxx/resdb2wavx.h"
#include "resdb2xxx/resdb2xxx.h"

#include "pch/punchAPI.h"
#include "resdbapi/repository.h"
#include "resdbapi/result_point.h"
#include "resdbapi/set.h"
#include "wavxapi/context.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <zlib.h>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::size_t setting(char const* name, std::size_t fallback) {
    char const* text = std::getenv(name);
    if (text == nullptr)
        return fallback;
    std::size_t const v = std::strtoull(text, nullptr, 10);
    return v > 0 ? v : fallback;
}

std::size_t const csResults = setting("RESDB_CONVERT_RESULTS", 1000);
std::size_t const csPoints = setting("RESDB_CONVERT_POINTS", 100000);

fs::path scratch_dir() {
    fs::path const base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return base / ("resdb_convert_bench_" + std::to_string(::getpid()));
}

double value(std::size_t r, std::size_t k) {
    return static_cast<double>(r) + 1e-6 * static_cast<double>(k);
}

// Runs work in a child process; gives its wall seconds and its peak resident size in MB.
template <class Work> std::pair<double, double> in_child(Work const& work) {
    auto const start = std::chrono::steady_clock::now();
    pid_t const child = ::fork();
    if (child == 0) {
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        std::_Exit(code);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1.0, 0.0};
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

void write_repository(fs::path const& repo_dir);

// The repository, written once (in a child process: the parent starts no worker threads, which
// a forked child would not have): a base task holding one transient set as the output plug-in
// writes it.
fs::path repository_path() {
    static fs::path const path = [] {
        fs::path const dir = scratch_dir();
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::path const repo_dir = dir / "bench.resdb";
        if (in_child([&] { write_repository(repo_dir); }).first < 0)
            std::abort();
        return repo_dir;
    }();
    return path;
}

void write_repository(fs::path const& repo_dir) {
    {
        resdbapi::repository repo(repo_dir.string());
        resdbapi::set& task = repo.create_set("1");
        task.tool = "voltaic";
        task.type = "base";
        task.name = "base";
        resdbapi::set& s = task.create_set("1:transient:tran1");
        s.tool = "voltaic";
        s.type = "transient";
        s.set_property("sweep_name", std::string("time"));
        s.set_property("sweep_units", std::string("seconds"));
        s.set_property("analysis_temp", 27.0);
        s.create_structure("xvals").add_double_member("sweep_point");
        s.create_structure("yvals").add_double_member("val_double");
        s.sweep_structure = "xvals";
        resdbapi::result_point p;
        p.sweep = s.create_structure_container("xvals");
        std::vector<resdbapi::id> ids;
        for (std::size_t r = 0; r < csResults; ++r) {
            resdbapi::result& res = s.create_result("V(n" + std::to_string(r) + ")", "yvals");
            res.set_property("signal_type", std::string("Node_Voltage"));
            res.set_property("value_type", std::string("double"));
            res.set_property("signame_prefix", std::string("V"));
            res.set_property("name", "n" + std::to_string(r));
            res.set_property("units", std::string("V"));
            ids.push_back(res.get_id());
            p.values[ids.back()] = s.create_structure_container("yvals");
        }
        for (std::size_t k = 0; k < csPoints; ++k) {
            p.sweep.set_value<double>(0, 1e-9 * static_cast<double>(k));
            for (std::size_t r = 0; r < csResults; ++r)
                p.values[ids[r]].set_value<double>(0, value(r, k));
            s.add_result_point(p);
        }
        s.finish();
        task.finish();
    }
}

void finish_counters(benchmark::State& state, double peak) {
    double const bytes = 16.0 * static_cast<double>(csResults * csPoints);
    state.counters["read_MB/s"] =
        benchmark::Counter(bytes / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["peak_rss_MB"] = peak;
}

enum class et_output { punch, sdf, wavx };

void convert(benchmark::State& state, et_output kind) {
    fs::path const repo_dir = repository_path();
    int const threads = static_cast<int>(state.range(0));
    bool const punch = kind == et_output::punch;
    fs::path const out = scratch_dir() / (punch                    ? "out.pch"
                                          : kind == et_output::sdf ? "out.sdf"
                                                                   : "out.wavx");
    double peak = 0.0;
    for (auto _ : state) {
        auto const [seconds, rss] = in_child([&] {
            tbb::global_control const limit(tbb::global_control::max_allowed_parallelism,
                                            static_cast<std::size_t>(threads));
            resdbapi::repository repo(repo_dir.string(),
                                      resdbapi::repository::et_access::read_only);
            resdb2xxx::resdb2xxx base(&repo);
            base.filter = false;
            if (punch)
                base.add_converter(new resdb2xxx::resdb2pch(out.string(), true));
            else if (kind == et_output::sdf)
                base.add_converter(new resdb2xxx::resdb2sgdf(out.string(), false));
            else
                base.add_converter(new resdb2xxx::resdb2wavx(out.string(), true, false));
            base.run();
        });
        if (seconds < 0) {
            state.SkipWithError("conversion failed");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    finish_counters(state, peak);
}

void convert_punch(benchmark::State& state) {
    convert(state, et_output::punch);
}
void convert_sdf(benchmark::State& state) {
    convert(state, et_output::sdf);
}
void convert_wavx(benchmark::State& state) {
    convert(state, et_output::wavx);
}

// The same contexts written directly: one transient context per result, committed and
// released as the converter does, from arrays the blocks borrow.
void direct_wavx(benchmark::State& state) {
    fs::path const out = scratch_dir() / "direct.wavx";
    fs::create_directories(scratch_dir());
    double peak = 0.0;
    for (auto _ : state) {
        auto const [seconds, rss] = in_child([&] {
            std::vector<double> x(csPoints), y(csPoints);
            for (std::size_t k = 0; k < csPoints; ++k)
                x[k] = 1e-9 * static_cast<double>(k);
            fs::remove(out);
            auto* f = new wavxapi::wavxfile(out.string(), wavxapi::format_binary, true);
            wavxapi::context* set = f->obtain_context("set", "1:transient:tran1", "");
            auto const n = static_cast<std::uint32_t>(csPoints);
            for (std::size_t r = 0; r < csResults; ++r) {
                for (std::size_t k = 0; k < csPoints; ++k)
                    y[k] = value(r, k);
                std::string const name = "V(n" + std::to_string(r) + ")";
                wavxapi::context* c = set->obtain_context("transient", name, name);
                c->set_data("Times", new wavxapi::data_vector_double(n, x.data(),
                                                                     wavxapi::data::method_borrow));
                c->set_data("Values", new wavxapi::data_vector_double(
                                          n, y.data(), wavxapi::data::method_borrow));
                c->commit();
                c->free_data();
            }
            int const status = f->close();
            delete f;
            if (status != 0)
                throw 1;
        });
        if (seconds < 0) {
            state.SkipWithError("write failed");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    finish_counters(state, peak);
}

// zlib's own speed at the library's level on the raw doubles of every result.
void zlib_raw(benchmark::State& state) {
    double peak = 0.0;
    for (auto _ : state) {
        auto const [seconds, rss] = in_child([&] {
            std::vector<double> xy(2 * csPoints);
            std::vector<Bytef> packed(compressBound(static_cast<uLong>(xy.size() * 8)));
            for (std::size_t r = 0; r < csResults; ++r) {
                for (std::size_t k = 0; k < csPoints; ++k) {
                    xy[k] = 1e-9 * static_cast<double>(k);
                    xy[csPoints + k] = value(r, k);
                }
                uLongf size = static_cast<uLongf>(packed.size());
                if (compress2(packed.data(), &size, reinterpret_cast<Bytef const*>(xy.data()),
                              static_cast<uLong>(xy.size() * 8), 9) != Z_OK)
                    throw 1;
            }
        });
        if (seconds < 0) {
            state.SkipWithError("compression failed");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    finish_counters(state, peak);
}

#ifdef RESDB2XXX_TOOL
// The converter tool on the same repository (binary punch file, T workers): the conversion
// above plus the program's own costs (start-up, reading every set's "info" at open).
void tool_punch(benchmark::State& state) {
    fs::path const repo_dir = repository_path();
    fs::path const out = scratch_dir() / "tool.pch";
    std::string const cmd = std::string(RESDB2XXX_TOOL) + " -i '" + repo_dir.string() +
                            "' -o 'pch://" + out.string() + "' --numcpus " +
                            std::to_string(state.range(0)) + " >/dev/null";
    double peak = 0.0;
    for (auto _ : state) {
        auto const [seconds, rss] = in_child([&] {
            if (std::system(cmd.c_str()) != 0)
                throw 1;
        });
        if (seconds < 0) {
            state.SkipWithError("the tool failed");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    finish_counters(state, peak);
}
#endif

void direct_punch(benchmark::State& state) {
    fs::path const out = scratch_dir() / "direct.pch";
    fs::create_directories(scratch_dir());
    double peak = 0.0;
    for (auto _ : state) {
        auto const [seconds, rss] = in_child([&] {
            std::vector<double> x(csPoints), y(csPoints);
            for (std::size_t k = 0; k < csPoints; ++k)
                x[k] = 1e-9 * static_cast<double>(k);
            pchSetConfigurationFlag(PCHAPI_QUIET);
            int const id = pchOpenFile(out.c_str(), PCHAPI_WRITE, PCHAPI_BINARY_DBL);
            sPunchInfo info{};
            info.analysis = PCHAPI_TR;
            if (id < 0 || pchWriteHeader(id, &info) != 0)
                throw 1;
            for (std::size_t r = 0; r < csResults; ++r) {
                for (std::size_t k = 0; k < csPoints; ++k)
                    y[k] = value(r, k);
                std::string name = "Vn" + std::to_string(r);
                std::string units = "V";
                sWaveform w{};
                w.name = name.data();
                w.alias = name.data();
                w.Yunits = units.data();
                w.numPts = static_cast<int>(csPoints);
                w.analysis = PCHAPI_TR;
                w.x = x.data();
                w.y = y.data();
                if (pchWriteSignal(id, &w, 16) != 0)
                    throw 1;
            }
            if (pchCloseFile(id) != 0)
                throw 1;
        });
        if (seconds < 0) {
            state.SkipWithError("write failed");
            return;
        }
        state.SetIterationTime(seconds);
        peak = std::max(peak, rss);
    }
    finish_counters(state, peak);
}

double smallest(std::vector<double> const& v) {
    return *std::min_element(v.begin(), v.end());
}

// The scratch space goes with the process.
struct cleanup {
    pid_t const owner = ::getpid();
    ~cleanup() {
        if (::getpid() == owner)
            fs::remove_all(scratch_dir());
    }
} const csCleanup;

} // namespace

BENCHMARK(convert_punch)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
BENCHMARK(convert_sdf)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
BENCHMARK(convert_wavx)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
BENCHMARK(direct_wavx)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
BENCHMARK(zlib_raw)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
#ifdef RESDB2XXX_TOOL
BENCHMARK(tool_punch)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
#endif
BENCHMARK(direct_punch)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", smallest)
    ->UseManualTime();
