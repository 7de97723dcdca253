// The visualisation file library against gzip on the same bytes, and the thinning rule.
//
//   build/bench/wavx_io_bench [--benchmark_filter=...]
//
// WAVX_BENCH_DOUBLES (default 1e8) sets the size of the one-block file. Every benchmark runs
// three rounds of one iteration and reports the smallest wall time. The peers run as separate
// programs: "gzip -9" and "gzip -1" compress the block's raw bytes, "zcat" expands them again.
// Aims: compressed writes within 1.1 x of gzip at the same level on one thread and 4 x faster
// on 8 threads; a file of 1e5 contexts opens in under 1 s; the first read of a 1e6-point vector
// (binary, uncompressed) takes under 20 ms.
#include <wavxapi/blocks.h>
#include <wavxapi/context.h>
#include <wavxapi/data_single.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/signal.h>
#include <wavxapi/wavxfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using wavxapi::data;
using wavxapi::wavxfile;

namespace {

// Read as a floating-point number so that "1e6" works; an integer parser would stop after the 1.
// The value must stay below 2^32, because the count of a block has 32 bits.
std::uint32_t doubles() {
    char const* set = std::getenv("WAVX_BENCH_DOUBLES");
    return set != nullptr ? static_cast<std::uint32_t>(std::strtod(set, nullptr)) : 100000000u;
}

// The scratch directory of this run, removed at exit.
fs::path const& scratch() {
    static fs::path const dir = [] {
        fs::path p = fs::temp_directory_path() / ("wavx_bench_" + std::to_string(::getpid()));
        fs::create_directories(p);
        return p;
    }();
    // Constructed after dir and so destroyed before it: the path is still valid when the
    // destructor uses it.
    static struct remover {
        ~remover() {
            std::error_code ec;
            // The form with an error code does not throw; an exception leaving a destructor would
            // terminate the program.
            fs::remove_all(dir, ec);
        }
    } const remove_at_exit;
    return dir;
}

std::string file(std::string const& name) {
    return (scratch() / name).string();
}

// An RC charge sampled evenly with a little noise: the values of a transient run.
std::vector<double> const& ramp() {
    // Built once, at first use, and then shared by the write, read and gzip benchmarks, at 8 bytes
    // a value (800 MB by default). The fixed seed gives each run the same values, so that sizes
    // and times can be compared. The noise makes the low bits of the values irregular, which
    // leaves a compressor little to gain there.
    static std::vector<double> const values = [] {
        std::vector<double> v(doubles());
        std::mt19937_64 draw(42);
        std::uniform_real_distribution<double> noise(-1e-3, 1e-3);
        for (std::size_t i = 0; i < v.size(); ++i) {
            double const t = 5.0 * static_cast<double>(i) / static_cast<double>(v.size());
            v[i] = 1.0 - std::exp(-t) + noise(draw);
        }
        return v;
    }();
    return values;
}

// Gives the name only. The gzip commands are put together at registration, before raw_file has
// written anything.
std::string raw_path() {
    return file("ramp.raw");
}

// Level 9 reads ramp.raw and writes ramp.raw.9.gz. The option -c leaves the input in place for the
// other levels, and the result stays for zcat.
std::string gzip_command(int level) {
    return "gzip -" + std::to_string(level) + " -c " + raw_path() + " > " + raw_path() + "." +
           std::to_string(level) + ".gz";
}

// The block's bytes as a file of their own, for the peers.
std::string const& raw_file() {
    static std::string const path = [] {
        std::string p = raw_path();
        // The stream is closed when the lambda returns, so the bytes are out before another
        // program opens the file.
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<char const*>(ramp().data()),
                  static_cast<std::streamsize>(ramp().size() * sizeof(double)));
        return p;
    }();
    return path;
}

// The file object ends with this function, so its closing is part of what write_benchmark times,
// and the caller can open or measure the file afterwards.
void write_block_file(std::string const& path, wavxapi::et_format_type format, bool compress) {
    fs::remove(path);
    wavxfile f(path, format, compress);
    // The vector takes a pointer to non-const, but the array is the shared one from ramp and must
    // not be changed through it.
    auto* values = const_cast<double*>(ramp().data());
    f.obtain_context("set", "tran", "")
        ->set_data("Values",
                   new wavxapi::data_vector_double(static_cast<std::uint32_t>(ramp().size()),
                                                   values, data::method_borrow));
}

void write_benchmark(benchmark::State& state, wavxapi::et_format_type format, bool compress,
                     int level, int threads) {
    // Builds the values before the loop; otherwise the first write would be charged for them.
    ramp();
    // Both settings apply beyond this file object, so they are set again after the loop.
    wavxapi::set_compression_level(level);
    wavxapi::set_compression_threads(threads);
    std::string const path = file("write.wavx");
    for (auto _ : state) {
        write_block_file(path, format, compress);
    }
    // The size on disk, which shrinks with compression, whereas the bytes processed below count
    // the raw doubles. The throughput of text, binary and compressed writes therefore refers to
    // the same amount of data.
    state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * ramp().size() * sizeof(double)));
    // Back to level 9 whatever this benchmark used, since read_benchmark may write its compressed
    // file later and is registered as level 9.
    wavxapi::set_compression_level(9);
    wavxapi::set_compression_threads(0);
}

void read_benchmark(benchmark::State& state, wavxapi::et_format_type format, bool compress) {
    // One file for each kind, so that the three read benchmarks do not pick up each other's:
    // compression decides first, then the format.
    std::string const path = file(std::string("read_") +
                                  (compress                         ? "c"
                                   : format == wavxapi::format_text ? "t"
                                                                    : "b") +
                                  ".wavx");
    // Only the first round writes the file, ahead of the timed loop; the later rounds read the
    // same one.
    if (!fs::exists(path)) {
        write_block_file(path, format, compress);
    }
    for (auto _ : state) {
        // Opened anew inside the loop, so the time covers opening, finding the block, reading it
        // and closing.
        wavxfile f(path, wavxfile::access_read_only);
        auto* v = dynamic_cast<wavxapi::data_vector_double*>(
            f.contexts.at("tran")->data_items.at("Values"));
        // Asks for a value near the middle, which needs the block's contents even if opening the
        // file has left them on disk.
        benchmark::DoNotOptimize(v->get_value(v->count / 2 + 1));
        if (v->count != ramp().size()) {
            state.SkipWithError("the block did not read back");
        }
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * ramp().size() * sizeof(double)));
}

void program_benchmark(benchmark::State& state, std::string const& command) {
    // Makes sure the input exists before the clock starts. The commands carry only its name.
    raw_file();
    for (auto _ : state) {
        // The time includes starting the shell and the program. A non-zero status marks the
        // benchmark as failed, so that a missing program does not pass for a fast one.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError(("failed: " + command).c_str());
        }
    }
    // Counts the raw bytes for zcat as well, so that expanding and compressing are on one scale.
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * ramp().size() * sizeof(double)));
}

// A file of 1e5 contexts, each with one value and one property.
std::string const& many_contexts_file() {
    static std::string const path = [] {
        std::string p = file("contexts.wavx");
        wavxfile f(p, wavxapi::format_binary, false);
        for (int i = 0; i < 100000; ++i) {
            // Each name is different, from "point 0" to "point 99999", which gives the 1e5 entries
            // that BM_open_1e5_contexts checks for.
            auto* c = f.obtain_context("set", "point " + std::to_string(i), "");
            c->set_data("Value", new wavxapi::data_single_double(i * 1e-3));
            c->prop_set_val<std::string, wavxapi::prop::prop_string>("Units", "V");
            c->commit();
        }
        return p;
    }();
    return path;
}

void BM_open_1e5_contexts(benchmark::State& state) {
    // The first call writes the file, so it has to stand ahead of the timed loop.
    std::string const& path = many_contexts_file();
    for (auto _ : state) {
        wavxfile f(path, wavxfile::access_read_only);
        if (f.contexts.size() != 100000) {
            state.SkipWithError("not every context was read");
        }
    }
}

void BM_first_read_1e6_binary(benchmark::State& state) {
    std::string const path = file("million.wavx");
    {
        std::vector<double> v(1000000);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::sin(1e-4 * static_cast<double>(i));
        }
        // Declared in an inner block, so the file is closed before the loop opens it for reading.
        wavxfile f(path, wavxapi::format_binary, false);
        f.obtain_context("set", "tran", "")
            ->set_data("Values",
                       new wavxapi::data_vector_double(1000000, v.data(), data::method_copy));
    }
    for (auto _ : state) {
        state.PauseTiming();
        {
            // A new file object for each iteration, so that the timed access is the first one to
            // this vector. The inner block ends while the clock is stopped, which leaves both
            // opening and closing out of the time.
            wavxfile f(path, wavxfile::access_read_only);
            auto* v = dynamic_cast<wavxapi::data_vector_double*>(
                f.contexts.at("tran")->data_items.at("Values"));
            state.ResumeTiming();
            // The last valid index of the 1e6 values.
            benchmark::DoNotOptimize(v->get_value(999999));
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

// The thinning rule that measures only the next point against the chord from the last kept
// point (the rule the library mends): kept here to compare speed and kept ratio.
std::uint32_t next_point_rule(double tolerance, std::uint32_t n, double* x, double* y) {
    if (n < 3) {
        return n;
    }
    double const limit = tolerance * tolerance;
    // w is the number of points kept so far and w - 1 the last of them. It does not pass k, so a
    // write does not reach a point that is still to be read.
    std::uint32_t w = 1;
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
        double const xl = x[w - 1], yl = y[w - 1], xc = x[k], yc = y[k], xn = x[k + 1],
                     yn = y[k + 1];
        double const lo = std::min({yc, yl, yn});
        double const r = std::max({yc, yl, yn}) - lo;
        // Three equal values lie on their chord, so the point can go; this also avoids a division
        // by zero below.
        if (r == 0) {
            continue;
        }
        // Scales the three points to a unit box: y by their own range, x by the distance from the
        // last kept to the next point. The tolerance is therefore a fraction of the local range,
        // not of the whole signal.
        double const a = (yl - lo) / r, b = (yc - lo) / r, c = (yn - lo) / r;
        double const u = (xc - xl) / (xn - xl);
        double const ln = (c - a) * (c - a) + 1, lp = (b - a) * (b - a) + u * u,
                     pn = (1 - u) * (1 - u) + (c - b) * (c - b);
        // By the law of cosines p is the projection of the current point on the chord, so lp - p *
        // p is its squared distance from it. For (0,0), (1,1), (2,0): ln = 1, lp = pn = 1.25, p =
        // 0.5 and the squared distance is 1, so the point is kept. For (0,0), (1,1), (2,2) it
        // comes to 0 and the point is dropped.
        double const p = (ln + lp - pn) / (2 * std::sqrt(ln));
        // Compares squares, which saves a root. Rounding can leave the difference slightly below
        // zero, hence the absolute value.
        if (std::fabs(lp - p * p) > limit) {
            x[w] = xc;
            y[w] = yc;
            ++w;
        }
    }
    // The loop stops before the last point, which is added here so that the kept points span the
    // whole input.
    x[w] = x[n - 1];
    y[w] = y[n - 1];
    return w + 1;
}

// The largest distance of the input from its kept points joined linearly, as a fraction of the
// swing.
double reconstruction_error(std::vector<double> const& x, std::vector<double> const& y,
                            std::vector<double> const& kx, std::vector<double> const& ky,
                            std::uint32_t kept) {
    // Needs at least two kept points and an input that is not constant, since it divides by the
    // input's swing. Only the first kept entries of kx and ky count, because thinning in place
    // leaves old points behind them.
    double worst = 0.0;
    std::size_t s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // x rises, so the segment only moves forward and one pass is enough. The bound keeps s + 1
        // on a kept point. An input point that coincides with the end of a segment stays in it,
        // with f = 1.
        while (s + 2 < kept && kx[s + 1] < x[i]) {
            ++s;
        }
        double const f = (x[i] - kx[s]) / (kx[s + 1] - kx[s]);
        worst = std::max(worst, std::fabs(ky[s] + f * (ky[s + 1] - ky[s]) - y[i]));
    }
    auto const [lo, hi] = std::minmax_element(y.begin(), y.end());
    return worst / (*hi - *lo);
}

void thinning_benchmark(benchmark::State& state, bool mended, bool noisy, double tolerance) {
    std::size_t const n = 10000000;
    std::vector<double> x0(n);
    std::vector<double> y0(n);
    // The fixed seed gives both rules the same noisy input, so their kept counts and errors can be
    // compared.
    std::mt19937_64 draw(7);
    std::uniform_real_distribution<double> noise(-1e-6, 1e-6);
    for (std::size_t i = 0; i < n; ++i) {
        x0[i] = 5.0 * static_cast<double>(i) / static_cast<double>(n);
        y0[i] = 1.0 - std::exp(-x0[i]) + (noisy ? noise(draw) : 0.0);
    }
    std::uint32_t kept = 0;
    std::vector<double> x;
    std::vector<double> y;
    for (auto _ : state) {
        state.PauseTiming();
        // Thinning overwrites its arrays, so each round starts from fresh copies, made with the
        // clock stopped. The originals are needed again for the error.
        x = x0;
        y = y0;
        state.ResumeTiming();
        kept = mended
                   ? granite::output::filter_signal_deviation(
                         tolerance, static_cast<std::uint32_t>(n), x.data(), y.data())
                   : next_point_rule(tolerance, static_cast<std::uint32_t>(n), x.data(), y.data());
    }
    // 5000 points kept out of 1e7 give 500.
    state.counters["kept_ppm"] = 1e6 * static_cast<double>(kept) / static_cast<double>(n);
    state.counters["error_of_swing"] = reconstruction_error(x0, y0, x, y, kept);
}

// Wall time matters here: the work of gzip and zcat happens in other processes, and a gain from
// more compression threads shows only in elapsed time.
void configure(benchmark::internal::Benchmark* b) {
    b->Iterations(1)
        ->Repetitions(3)
        ->ComputeStatistics(
            "min",
            [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

int register_all() {
    using wavxapi::format_binary;
    using wavxapi::format_text;
    configure(
        benchmark::RegisterBenchmark("write/text", write_benchmark, format_text, false, 9, 1));
    configure(
        benchmark::RegisterBenchmark("write/binary", write_benchmark, format_binary, false, 9, 1));
    for (int level : {9, 6, 1}) {
        for (int threads : {1, 8}) {
            configure(
                benchmark::RegisterBenchmark(("write/compressed/level:" + std::to_string(level) +
                                              "/threads:" + std::to_string(threads))
                                                 .c_str(),
                                             write_benchmark, format_binary, true, level, threads));
        }
        // One gzip run for each level, to set against the compressed writes at the same level.
        configure(benchmark::RegisterBenchmark(("gzip/-" + std::to_string(level)).c_str(),
                                               program_benchmark, gzip_command(level)));
    }
    configure(benchmark::RegisterBenchmark("read/text", read_benchmark, format_text, false));
    configure(benchmark::RegisterBenchmark("read/binary", read_benchmark, format_binary, false));
    configure(benchmark::RegisterBenchmark("read/compressed/level:9", read_benchmark, format_binary,
                                           true));
    // Uses the file that gzip/-9 leaves behind. If a filter left that benchmark out, the first
    // round has to make the file, and the smallest of the three times is then free of it. The
    // semicolon makes zcat run in both cases and gives the command its exit status.
    configure(benchmark::RegisterBenchmark("zcat/-9", program_benchmark,
                                           "test -f " + raw_path() + ".9.gz || " + gzip_command(9) +
                                               "; zcat " + raw_path() + ".9.gz > /dev/null"));
    configure(benchmark::RegisterBenchmark("open/1e5_contexts", BM_open_1e5_contexts));
    configure(
        benchmark::RegisterBenchmark("first_read/1e6_points_binary", BM_first_read_1e6_binary));
    // The noise of 1e-6 lies between the two tolerances.
    for (double tolerance : {5e-8, 1e-4}) {
        for (bool noisy : {false, true}) {
            std::string const what = std::string(noisy ? "/rc_with_noise" : "/rc") +
                                     (tolerance == 5e-8 ? "/tol:5e-8" : "/tol:1e-4");
            for (bool mended : {false, true}) {
                configure(benchmark::RegisterBenchmark(
                    ((mended ? "thin/mended_rule" : "thin/next_point_rule") + what).c_str(),
                    thinning_benchmark, mended, noisy, tolerance));
            }
        }
    }
    return 0;
}

// Registers the benchmarks during start-up, before main. Building the gzip commands calls scratch,
// so the directory already exists from then on.
int const glRegistered = register_all();

} // namespace
