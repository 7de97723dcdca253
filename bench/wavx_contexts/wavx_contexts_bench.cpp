// The visualisation file contexts on large inputs.
//
//   build/bench/wavx_contexts_bench [--benchmark_filter=...]
//
// Every benchmark runs three rounds of one iteration and reports the smallest wall time.
// Aims: the magnitude, phase and decibel views of a 1e7-point complex sweep within 1.5 x of a
// plain loop over std::abs and std::atan2 on the same arrays; thinning, resampling and summing
// of 1e7-point waveforms with one allocation per target block and none per point (the
// "allocations" counter counts every operator new of the timed call); and the time per
// context of a file of 1e4 transient contexts of 1e3 points, written and reopened.
#include <wavxapi/context_sweep_complex.h>
#include <wavxapi/context_transient.h>
#include <wavxapi/data_vector.h>
#include <wavxapi/wavxfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Starts at zero by constant initialisation, so it is ready before the allocations that happen
// while other globals are being set up. It is not reset; only the difference of two readings has a
// meaning.
std::atomic<long> glAllocations{0};

// Out of line, so that the compiler does not pair the replaced operators with malloc and free.
[[gnu::noinline]] void* obtain(std::size_t size) {
    // malloc(0) may return null, which operator new would take for a failure, so an empty request
    // asks for one byte.
    return std::malloc(size == 0 ? 1 : size);
}
[[gnu::noinline]] void release(void* p) {
    std::free(p);
}

} // namespace

// Counts every allocation of the process; the benchmarks read the count around their call.
void* operator new(std::size_t size) {
    // Relaxed order is enough, since the count guards no other memory.
    glAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = obtain(size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Forwards to the single form, so an array counts once.
void* operator new[](std::size_t size) {
    return operator new(size);
}
// Memory from obtain comes from malloc, so all four forms of delete must end in free.
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace fs = std::filesystem;
using wavxapi::data;

namespace {

constexpr std::uint32_t csPoints = 10000000;

// The three rounds are repetitions of one iteration, so the "min" statistic is the smallest of
// three single timings. The separate rounds are not printed.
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

// Multiplies instead of adding up a step, so rounding errors do not accumulate along the ramp:
// ramp(1000, 1e-6) ends at 9.99e-4.
std::vector<double> ramp(std::uint32_t n, double scale) {
    std::vector<double> v(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        v[i] = scale * static_cast<double>(i);
    }
    return v;
}

// The input is the response 1 / (1 + jw) for w from 0 to just under 10. At i = 1e6, w is 1 and the
// point is 0.5 - 0.5j: magnitude 0.707, phase -45 degrees, about -3 dB.
void views(benchmark::State& state) {
    std::vector<double> re(csPoints);
    std::vector<double> im(csPoints);
    for (std::uint32_t i = 0; i < csPoints; ++i) {
        double const w = 1e-6 * i;
        re[i] = 1 / (1 + w * w);
        im[i] = -w / (1 + w * w);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A new sweep for each iteration, so that no view computed in an earlier round can be
        // reused.
        wavxapi::context_sweep_complex sweep("s", "");
        // re and im are declared outside the loop and outlive the sweep, as lending them by
        // method_borrow requires.
        sweep.set_reals(new wavxapi::data_vector_double(csPoints, re.data(), data::method_borrow));
        sweep.set_imaginaries(
            new wavxapi::data_vector_double(csPoints, im.data(), data::method_borrow));
        long const before = glAllocations.load();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sweep.get_magnitudes());
        benchmark::DoNotOptimize(sweep.get_phases());
        benchmark::DoNotOptimize(sweep.get_magnitudes_db20());
        state.PauseTiming();
        // The right side is evaluated first (C++17), so an entry that the counter map allocates
        // for this name is not in the count.
        state.counters["allocations"] = static_cast<double>(glAllocations.load() - before);
        // The benchmark loop stops the clock itself when it ends, so the clock must be running
        // again here.
        state.ResumeTiming();
    }
}

// The same three arrays by hand: magnitude, raw phase (no unwrapping) and 20 log10.
void plain_loop(benchmark::State& state) {
    // Must stay the same input as in views, or the two times cannot be compared.
    std::vector<double> re(csPoints);
    std::vector<double> im(csPoints);
    for (std::uint32_t i = 0; i < csPoints; ++i) {
        double const w = 1e-6 * i;
        re[i] = 1 / (1 + w * w);
        im[i] = -w / (1 + w * w);
    }
    for (auto _ : state) {
        // The result arrays are allocated and zeroed inside the timed loop, so the plain loop pays
        // for its memory too.
        std::vector<double> mag(csPoints);
        std::vector<double> ph(csPoints);
        std::vector<double> db(csPoints);
        for (std::uint32_t i = 0; i < csPoints; ++i) {
            mag[i] = std::abs(std::complex<double>(re[i], im[i]));
            // The factor is 180 / pi, so -pi/4 becomes -45 degrees.
            ph[i] = std::atan2(im[i], re[i]) * 57.29577951308232;
        }
        // The magnitude falls no lower than about 0.0995 (w near 10), so the logarithm stays
        // finite, at about -20 dB.
        for (std::uint32_t i = 0; i < csPoints; ++i) {
            db[i] = 20 * std::log10(mag[i]);
        }
        benchmark::DoNotOptimize(db.data());
    }
}

// A transient context of two 1e7-point blocks (an RC charge with a step every 1e5 points).
wavxapi::context_transient* waveform(std::string const& name, double offset) {
    auto* tran = new wavxapi::context_transient(name, "");
    std::vector<double> t = ramp(csPoints, 1e-9);
    std::vector<double> y(csPoints);
    for (std::uint32_t i = 0; i < csPoints; ++i) {
        // Integer division gives the number of the 1e5-point stretch: points 0 to 99999 get no
        // step, 100000 to 199999 get 0.5, and so on in turn. The value is taken before the offset
        // is added, so waveforms with different offsets have equal values at shifted times.
        y[i] = 1 - std::exp(-t[i] / 1e-3) + ((i / 100000) % 2 == 0 ? 0.0 : 0.5);
        t[i] += offset;
    }
    // t and y end with this function, so the blocks must be copies.
    tran->set_times(new wavxapi::data_vector_double(csPoints, t.data(), data::method_copy));
    tran->set_values(new wavxapi::data_vector_double(csPoints, y.data(), data::method_copy));
    return tran;
}

// Runs the call on a file built anew with the clock stopped, so that no call starts from the
// outcome of an earlier one. Only the call and the end of the iteration, with the destruction of
// the file, are timed.
template <class Call> void transient_call(benchmark::State& state, Call call) {
    for (auto _ : state) {
        state.PauseTiming();
        wavxapi::wavxfile file;
        file.add_context(waveform("a", 0));
        // Half a time step later than "a", so the two waveforms have no time point in common. Only
        // the sum benchmark uses it.
        file.add_context(waveform("b", 0.5e-9));
        auto* a = dynamic_cast<wavxapi::context_transient*>(file.contexts.at("a"));
        long const before = glAllocations.load();
        state.ResumeTiming();
        call(file, *a);
        state.PauseTiming();
        state.counters["allocations"] = static_cast<double>(glAllocations.load() - before);
        // Counted after the call, so for thinning it tells how many points are left. For the sum
        // it is the size of the input "a", not of the sum.
        state.counters["points"] = static_cast<double>(a->get_num_points());
        state.ResumeTiming();
    }
}

void register_transient() {
    configure(benchmark::RegisterBenchmark("transient/thin/abstol", [](benchmark::State& s) {
        transient_call(s, [](wavxapi::wavxfile&, wavxapi::context_transient& a) {
            a.filter_data("abstol", 1e-4, 1e-3);
        });
    }));
    configure(benchmark::RegisterBenchmark("transient/thin/deviation", [](benchmark::State& s) {
        transient_call(s, [](wavxapi::wavxfile&, wavxapi::context_transient& a) {
            a.filter_data("deviation", 1e-4, 0);
        });
    }));
    configure(benchmark::RegisterBenchmark("transient/resample/linear", [](benchmark::State& s) {
        transient_call(s, [](wavxapi::wavxfile&, wavxapi::context_transient& a) {
            // The numbers match the waveform's own grid: 1e-9 apart from 0, with the last input
            // point one step before 1e-2.
            a.interpolate_data(marl::interp_linear, 0, 1e-2, 1e-9);
        });
    }));
    configure(benchmark::RegisterBenchmark("transient/resample/lagrange", [](benchmark::State& s) {
        transient_call(s, [](wavxapi::wavxfile&, wavxapi::context_transient& a) {
            a.interpolate_data(marl::interp_lagrange, 0, 1e-2, 1e-9);
        });
    }));
    configure(benchmark::RegisterBenchmark("transient/sum/two_1e7", [](benchmark::State& s) {
        transient_call(s, [](wavxapi::wavxfile& file, wavxapi::context_transient&) {
            auto* sum = dynamic_cast<wavxapi::context_transient*>(
                file.obtain_context("transient", "sum", ""));
            sum->add_sum_reference(file.contexts.at("a"));
            sum->add_sum_reference(file.contexts.at("b"));
            // Asking for the times here keeps the summing inside the timed call even if it is done
            // only on demand.
            benchmark::DoNotOptimize(sum->get_times());
        });
    }));
}

// The process id in the directory name keeps runs at the same time apart. many_contexts removes
// the directory again, and the next round creates it anew.
std::string scratch_file(std::string const& name) {
    fs::path const dir =
        fs::temp_directory_path() / ("wavx_ctx_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    return (dir / name).string();
}

void many_contexts(benchmark::State& state, bool reopen) {
    std::string const path = scratch_file("many.wavx");
    std::vector<double> t = ramp(1000, 1e-6);
    std::vector<double> y = ramp(1000, 1e-3);
    int const contexts = 10000;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round must write a new file and not meet the one left by the round before. A
        // missing file is no error here.
        fs::remove(path);
        state.ResumeTiming();
        {
            // The inner block destroys the writing file object before the file is opened again,
            // and puts its closing inside the timed part.
            wavxapi::wavxfile file(path, wavxapi::format_binary, false);
            for (int k = 0; k < contexts; ++k) {
                auto* tran = dynamic_cast<wavxapi::context_transient*>(
                    file.obtain_context("transient", "v" + std::to_string(k), ""));
                tran->set_times(new wavxapi::data_vector_double(1000, t.data(), data::method_copy));
                tran->set_values(
                    new wavxapi::data_vector_double(1000, y.data(), data::method_copy));
                // The commit has to come before free_data, while the context still has its points.
                // Each context holds 16 kB of them, which would add up to 160 MB over 1e4
                // contexts.
                tran->commit();
                tran->free_data();
            }
        }
        if (reopen) {
            wavxapi::wavxfile file(path, wavxapi::wavxfile::access_read_only);
            std::uint64_t points = 0;
            for (auto& [key, c] : file.contexts) {
                // The cast needs no check, because the file was just written with transient
                // contexts alone.
                points += dynamic_cast<wavxapi::context_transient*>(c)->get_num_points();
                c->free_data();
            }
            benchmark::DoNotOptimize(points);
        }
    }
    // An inverted rate: elapsed time divided by 0.01 (1e4 contexts times 1e-6). A round of 2 s
    // gives 2 / 0.01 = 200, the microseconds per context.
    state.counters["us_per_context"] = benchmark::Counter(
        static_cast<double>(contexts) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // With an error code the removal does not throw, so a failed clean-up does not end the run.
    std::error_code ec;
    fs::remove_all(fs::path(path).parent_path(), ec);
}

// The arguments after the function are passed on to it behind the state, here as reopen.
int register_all() {
    configure(benchmark::RegisterBenchmark("sweep/views/1e7", views));
    configure(benchmark::RegisterBenchmark("sweep/plain_loop/1e7", plain_loop));
    register_transient();
    configure(benchmark::RegisterBenchmark("file/1e4_transients/write", many_contexts, false));
    configure(
        benchmark::RegisterBenchmark("file/1e4_transients/write_and_reopen", many_contexts, true));
    return 0;
}

// The variable exists for its initialiser, which registers the benchmarks before main looks for
// them.
int const registered = register_all();

} // namespace

BENCHMARK_MAIN();
