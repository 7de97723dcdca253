// The signal-analysis measures' cost:
//   tsnr/<samples>          finalize over that many samples (10 periods of 1 + 2 cos + two
//                           harmonics + a little noise), K = 10; the counter "deviation" is
//                           the largest difference of .dc, .fundamental.rms and .noise.rms from
//                           the same least-squares fit in long double; aim: under 100 ms at
//                           10^5 samples, deviation under 1e-9
//   fir/<samples>           finalize of a 64-tap filter; aim: linear in the samples (the
//                           counter "s_per_sample_tap" stays put), 10^6 samples
//   ac_gain/<points>        finalize over that many AC points of two poles; aim under 10 ms at
//                           10^4
//   program/<points>/<m>    "osprey --plugin voltaic" on the two-pole amplifier over <points>
//                           AC points, with the ac_gain measure (m 1) or without (0)
//   ngspice/<points>        ngspice -b with .meas ac when/find of the same figures on the
//                           same sweep, when installed
#include "voltaic/measures/measure_factory.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/events.h"
#include "voltaic/output_control/collection.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>
#include <osprey/event/tracker.h>
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace vo = voltaic::output;

using numbers = std::vector<std::pair<char const*, double>>;

// A measure made by the factory and stored, fed samples by hand.
struct made {
    // Builds the measure through a local factory: the function name and the numbers become its
    // parameters, and a tap file is passed only when one is named. The measure is then saved in
    // `owner`, and `m` stays as the handle through which the benches feed and finalize it.
    made(char const* function, numbers const& parameters, std::string const& tap_file = {}) {
        vo::register_signal_measures();
        vo::measure_factory f("m");
        f.parameters.set_param("function", std::string(function), false);
        for (auto const& [key, value] : parameters)
            f.parameters.set_param(key, value, false);
        if (!tap_file.empty())
            f.parameters.set_param("args_tap_file_name", tap_file, false);
        // The name given here prefixes the published results: tsnr looks up "m.dc",
        // "m.fundamental.rms" and "m.noise.rms", so a rename has to be made there as well.
        m = dynamic_cast<vo::measure_func*>(
            f.create_measure("m", vo::measure_scope(vo::measure_scope::evTop, ""), {}));
        owner.measurements.save_measure(m);
    }
    // Real samples over time. The one `point` is overwritten by each call, so after the last
    // sample it still holds the last abscissa, and that is the point the benches hand to finalize.
    void feed(double x, double y) {
        point.values[0] = {"time", "seconds", "", x};
        // evaluate is given only the point, so the signal's value has to be in the measure's own
        // cell before the call.
        m->signal_cell.set_double(y);
        (void)m->evaluate(point);
    }
    // Complex samples over frequency; the type of `y` selects this overload, as with the result of
    // two_poles in ac_gain.
    void feed(double x, std::complex<double> y) {
        point.values[0] = {"frequency", "hertz", "", x};
        m->signal_cell.set_complex(y);
        (void)m->evaluate(point);
    }
    vo::collection owner;
    vo::measure_func* m = nullptr;
    vo::sweep_point point{vo::output_id(), 1};
};

// The published single values, by name.
struct heard : osprey::event::tracker {
    // Must be constructed before finalize runs, or the results are published with nobody
    // listening. The callback captures `this`, so the object has to stay at its address while
    // connected.
    heard() {
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                // Results with no value or with several are passed over; a later result of the
                // same name replaces the earlier one.
                if (r->values.size() == 1)
                    values[r->name] = r->values.front();
            }));
    }
    // Disconnects here, before `values` is destroyed, so that no callback can write into a dead
    // map.
    ~heard() override { disconnect_all(); }
    std::map<std::string, double> values;
};

// The samples of the tsnr bench: 10 periods of 1 kHz.
std::vector<std::pair<double, double>> tsnr_samples(std::int64_t n) {
    std::vector<std::pair<double, double>> s;
    // A fixed seed gives the same noise on each call, which keeps the deviation comparable between
    // runs.
    std::uint64_t state = 12345;
    for (std::int64_t i = 0; i < n; ++i) {
        // The end point is left out, so the samples cover whole periods exactly: n = 1000 gives
        // steps of 10 us, 100 samples per period and a last t of 9.99 ms.
        double const t = 1e-2 * static_cast<double>(i) / static_cast<double>(n);
        double const w = 2 * std::numbers::pi * 1e3 * t;
        // A linear congruential step; the unsigned overflow is intended and works as the modulus
        // 2^64.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift keeps the upper 53 bits, as many as a double's significand holds. Scaling by
        // 2^-53 gives [0, 1), so the noise lies in [-0.0005, 0.0005).
        double const noise = 1e-3 * (static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5);
        s.emplace_back(t, 1 + 2 * std::cos(w) + 0.1 * std::cos(2 * w + 0.3) +
                              0.01 * std::sin(3 * w) + noise);
    }
    return s;
}

// The least-squares fit of DC and harmonics 1 to k in long double (normal equations,
// Gaussian elimination with partial pivoting): the DC level, the fundamental's RMS and the
// residual's RMS.
std::vector<long double> long_double_fit(std::vector<std::pair<double, double>> const& s, int k) {
    // One unknown for DC and a cosine and sine pair per harmonic: k = 10 gives 21. Index 0 is DC,
    // 2h - 1 the cosine and 2h the sine of harmonic h, an order that `phi`, the matrix and `x`
    // share.
    int const m = 2 * k + 1;
    // Column m, the extra one, holds the right-hand side, so row swaps and eliminations carry it
    // along.
    std::vector<std::vector<long double>> a(static_cast<std::size_t>(m),
                                            std::vector<long double>(m + 1, 0.0L));
    std::vector<long double> phi(static_cast<std::size_t>(m));
    // Fills the shared `phi` for one time; each call overwrites the previous row, so it has to be
    // used before the next call.
    auto basis = [&](double t) {
        // The measure's own angle: omega t in double, then the harmonics from it.
        long double const theta = static_cast<long double>(t * (1e3 * 6.2831853071796));
        phi[0] = 1;
        for (int h = 1; h <= k; ++h) {
            phi[static_cast<std::size_t>(2 * h - 1)] = std::cos(h * theta);
            phi[static_cast<std::size_t>(2 * h)] = std::sin(h * theta);
        }
    };
    for (auto const& [t, y] : s) {
        basis(t);
        // Adds this sample's share of the normal equations. Over whole periods the basis functions
        // are nearly orthogonal: 1000 samples give about 1000 on the DC diagonal, 500 on the
        // others and almost nothing elsewhere.
        for (int r = 0; r < m; ++r) {
            for (int c = 0; c < m; ++c)
                a[r][c] += phi[r] * phi[c];
            a[r][m] += phi[r] * y;
        }
    }
    for (int c = 0; c < m; ++c) {
        int pivot = c;
        for (int r = c + 1; r < m; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        std::swap(a[c], a[pivot]);
        for (int r = c + 1; r < m; ++r) {
            // The factor is taken before the inner loop, which starts at column c and overwrites
            // a[r][c].
            long double const f = a[r][c] / a[c][c];
            for (int j = c; j <= m; ++j)
                a[r][j] -= f * a[c][j];
        }
    }
    std::vector<long double> x(static_cast<std::size_t>(m));
    // Back substitution from the last row up: each x[r] needs the x[j] of higher index, which are
    // already solved.
    for (int r = m - 1; r >= 0; --r) {
        long double v = a[r][m];
        for (int j = r + 1; j < m; ++j)
            v -= a[r][j] * x[j];
        x[r] = v / a[r][r];
    }
    // A second pass over the samples, since the residual needs the solved coefficients. What the
    // model cannot represent, here the noise, remains in the sum.
    long double sum = 0;
    for (auto const& [t, y] : s) {
        basis(t);
        long double model = 0;
        for (int j = 0; j < m; ++j)
            model += x[j] * phi[j];
        sum += (y - model) * (y - model);
    }
    // A cosine and sine pair of amplitudes a and b has the RMS sqrt((a^2 + b^2) / 2), about 1.414
    // for the 2 cos(w) of the samples. The residual is divided by the sample count, not by the
    // count less the unknowns.
    return {x[0], std::sqrt((x[1] * x[1] + x[2] * x[2]) / 2),
            std::sqrt(sum / static_cast<long double>(s.size()))};
}

// Each iteration builds and feeds a new measure with the timer paused, and the long double
// reference is computed with it paused too, so neither counts towards the cost of finalize.
void tsnr(benchmark::State& state) {
    auto const s = tsnr_samples(state.range(0));
    double deviation = 0;
    for (auto _ : state) {
        state.PauseTiming();
        heard h;
        made run("tsnr", {{"args_fundamental_freq", 1e3}, {"args_num_harmonics", 10}});
        for (auto const& [t, y] : s)
            run.feed(t, y);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run.m->finalize(run.point));
        state.PauseTiming();
        // The harmonic count must equal args_num_harmonics above, or the two fits have different
        // models and the deviation means nothing.
        auto const want = long_double_fit(s, 10);
        // A result that was never published reads as 0 from the map and shows up as a large
        // deviation, about 1 for the DC level.
        deviation =
            std::max({std::abs(h.values["m.dc"] - static_cast<double>(want[0])),
                      std::abs(h.values["m.fundamental.rms"] - static_cast<double>(want[1])),
                      std::abs(h.values["m.noise.rms"] - static_cast<double>(want[2]))});
        state.ResumeTiming();
    }
    state.counters["deviation"] = deviation;
    state.SetComplexityN(state.range(0));
}

// The process id keeps concurrent runs apart, but instances within one process share the path, so
// two must not be alive at once: the first to end would remove the other's files.
struct scratch {
    fs::path dir =
        fs::temp_directory_path() / ("voltaic_signal_measures_bench_" + std::to_string(::getpid()));
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

void fir(benchmark::State& state) {
    scratch dir;
    std::string const taps = (dir.dir / "taps.txt").string();
    {
        // The inner block closes the stream, so the file is complete before the measure is made.
        // It holds the count and then 64 taps of 0.015625, which print exactly and sum to 1.
        std::ofstream f(taps);
        f << "64\n";
        for (int i = 0; i < 64; ++i)
            f << 1.0 / 64 << "\n";
    }
    auto const n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        // Held by pointer so that it can be destroyed while the timer is paused.
        auto run = std::make_unique<made>("fir", numbers{}, taps);
        for (std::int64_t i = 0; i < n; ++i)
            run->feed(1e-9 * static_cast<double>(i), std::sin(0.001 * static_cast<double>(i)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(run->m->finalize(run->point));
        state.PauseTiming();
        run.reset(); // the samples and the record go outside the timing
        state.ResumeTiming();
    }
    // The rate flag multiplies by the iterations and divides by the time, and the inversion turns
    // that into seconds per product: 10^6 samples in 64 ms would show as 1 ns.
    state.counters["s_per_sample_tap"] = benchmark::Counter(
        static_cast<double>(n) * 64,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetComplexityN(n);
}

// The closed form of the circuit that amplifier writes: a gain of 1000 with poles at 1 kHz and 100
// kHz. At 1 kHz the magnitude is about 1000 / sqrt(2) = 707.
std::complex<double> two_poles(double f) {
    std::complex<double> const j(0, 1);
    return 1000.0 / ((1.0 + j * f / 1e3) * (1.0 + j * f / 1e5));
}

void ac_gain(benchmark::State& state) {
    auto const n = state.range(0);
    for (auto _ : state) {
        state.PauseTiming();
        heard h;
        made run("ac_gain", {{"args_dcphase", 0}});
        for (std::int64_t i = 0; i < n; ++i) {
            // Logarithmic spacing from 1 Hz at i = 0 to 10 MHz at i = n - 1; n has to be at least
            // 2, since n - 1 divides.
            double const f =
                std::pow(10.0, 7.0 * static_cast<double>(i) / static_cast<double>(n - 1));
            run.feed(f, two_poles(f));
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(run.m->finalize(run.point));
    }
    state.SetComplexityN(n);
}

// The two-pole amplifier of the tests over `points` points from 1 Hz to 10 MHz (7 decades).
std::string amplifier(std::int64_t points, bool measure, bool spice) {
    // Exact only when points is 7k + 1: 701 gives 100 per decade and 10004 gives 1429. Other
    // counts are rounded down.
    std::int64_t const per_decade = (points - 1) / 7;
    std::ostringstream out;
    // E2 is a unity-gain buffer that keeps the second RC from loading the first, so the poles stay
    // at 1 / (2 pi R C): 1 kHz for 159.155 nF and 100 kHz for 1.59155 nF.
    out << "* two poles\nV1 in 0 dc 0 ac 1\nE1 a 0 in 0 1000\nR1 a b 1k\nC1 b 0 159.155n\n"
           "E2 c 0 b 0 1\nR2 c out 1k\nC2 out 0 1.59155n\n"
        << (spice ? ".save v(out)\n" : "") << ".ac dec " << per_decade << " 1 10meg\n";
    // This branch returns with its own .meas lines, so `measure` has no effect on the ngspice
    // netlist.
    if (spice) {
        out << ".meas ac dcgain find vm(out) at=1\n"
               ".meas ac bw3 when vm(out)=707.106781186\n"
               ".meas ac ugb when vm(out)=1\n"
               ".meas ac pm find vp(out) when vm(out)=1\n.end\n";
        return out.str();
    }
    if (measure)
        out << ".MEASURE amp function=ac_gain args={sig=v(out) dcphase=0}\n";
    out << ".end\n";
    return out.str();
}

// Returns the wall time in seconds, process start included, or -1 once the benchmark has been
// marked as skipped; callers then have to leave their loop. With `any_code` a non-zero exit still
// counts as a timed run.
double run_once(benchmark::State& state, std::vector<std::string> const& command, scratch const& s,
                bool any_code = false) {
    osprey::platform::process p;
    osprey::platform::process::options o;
    o.working_directory = s.dir.string();
    auto const t0 = std::chrono::steady_clock::now();
    if (!p.start(command, o)) {
        state.SkipWithError(("not started: " + p.get_error()).c_str());
        return -1;
    }
    // The output is read to its end before the wait, because a child blocked on a full pipe would
    // never exit.
    std::string const output = p.read_all();
    int const code = p.wait();
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != 0 && !any_code) {
        state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
        return -1;
    }
    return seconds;
}

void program(benchmark::State& state) {
    scratch s;
    bool const measure = state.range(1) != 0;
    // The temporary stream closes at the end of this statement, so the netlist is on disk before
    // the first process starts. The command names it relative to the scratch directory, which
    // run_once makes the working directory.
    std::ofstream(s.dir / "amp.vlt") << amplifier(state.range(0), measure, false);
    for (auto _ : state) {
        double const t = run_once(
            state,
            {OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", "amp.vlt", "-o", "none"}, s);
        if (t < 0)
            return;
        // The registration uses manual time, so the iteration counts only what is reported here.
        state.SetIterationTime(t);
    }
}

void ngspice(benchmark::State& state) {
    if (!fs::exists("/usr/bin/ngspice")) {
        state.SkipWithError("ngspice is not installed");
        return;
    }
    scratch s;
    std::ofstream(s.dir / "amp.cir") << amplifier(state.range(0), true, true);
    for (auto _ : state) {
        double const t =
            run_once(state, {"/usr/bin/ngspice", "-b", "amp.cir"}, s, /*any_code=*/true);
        if (t < 0)
            return;
        state.SetIterationTime(t);
    }
}

} // namespace

BENCHMARK(tsnr)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(fir)->Arg(10000)->Arg(100000)->Arg(1000000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(ac_gain)->Arg(1000)->Arg(10000)->Complexity()->Unit(benchmark::kMillisecond);
// Each point count runs without and with the measure, so the difference within a pair is what the
// measure adds to a whole run.
BENCHMARK(program)
    ->Args({701, 0})
    ->Args({701, 1})
    ->Args({10004, 0})
    ->Args({10004, 1})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The same point counts as for program, so that the rows can be compared directly.
BENCHMARK(ngspice)->Arg(701)->Arg(10004)->Iterations(3)->UseManualTime()->Unit(
    benchmark::kMillisecond);
