// Measure statements in a transient, each run a separate program: an RC ladder of 100
// sections (1 kOhm, 1 nF) under a 1 V pulse, stepped at a constant step to 10^5 or 10^6 points,
// with 0, 10 or 100 measures (max, avg, rms, area, eval and duration on node voltages, as
// bench/measures/measures_rc.sh writes them):
//   voltaic_rc/<points>/<measures>/<threads>   osprey --plugin voltaic rc.vlt -o none
//   voltaic_rc_written/<points>/100/1          the same with the default output file written
//                                              (its plug-in subscribes to the measures' point
//                                              records), the bare ladder's written as well
//   ngspice_rc/<points>/<measures>/1           ngspice -b on the same ladder with .meas lines
//                                              (Debian's; skipped when it cannot be started)
// With measures, the same ladder without them runs once first; counters "added" (the
// measures' share of that run's time) and "ns_per_measure_point". Aims: "added" under 0.1
// at 10^6 points, under 500 ns per measure and point, and the measures' time at 10^6 points
// 10 +- 1.5 times that at 10^5.
//   voltaic_rc_sampled/<points>/10/1          10 measures that keep every sample of their window
//   ngspice_rc_sampled/<points>/10/1          (settle, slew and delay, cycling) beside ngspice's
//                                              trig/targ rise times on the same nodes
// Their counter "max_rss_mb" is the largest resident size of the runs so far (the measured
// run is the last and the largest); "sample_bytes" the 16 bytes per point and measure that
// the samples take at least. Aims: "added" under 0.1, linear in points, and the resident size
// above the bare run's within 20 bytes per kept sample.
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct scratch {
    fs::path dir =
        fs::temp_directory_path() / ("voltaic_measures_bench_" + std::to_string(::getpid()));
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

// The ladder with its measures in the native dialect (spice false) or for ngspice; sampled
// chooses the kinds that keep their samples.
std::string ladder(std::int64_t points, std::int64_t measures, bool spice, bool sampled = false) {
    double const tstop = 1e-3;
    std::ostringstream out;
    out << "* rc ladder, " << points << " points, " << measures << " measures\n"
        << "v1 n0 0 pulse(0 1 0 1n 1n 0.5m 2m)\n";
    for (int i = 1; i <= 100; ++i)
        out << "r" << i << " n" << i - 1 << " n" << i << " 1k\nc" << i << " n" << i << " 0 1n\n";
    double const step = tstop / static_cast<double>(points);
    if (spice)
        out << ".tran " << step << " " << tstop << " 0 " << step << "\n";
    else
        out << ".tran " << step << " " << tstop << " stepctrl=const\n";
    char const* const kinds[] = {"max", "avg", "rms", "area", "eval", "duration"};
    char const* const sampled_kinds[] = {"settle", "slew", "delay"};
    for (std::int64_t m = 0; sampled && m < measures; ++m) {
        std::string const k = sampled_kinds[m % 3];
        std::string const node = "n" + std::to_string(m % 100 + 1);
        std::string const name = "m" + std::to_string(m);
        if (!spice)
            out << ".measure " << name << " function=" << k << " args={sig=v(" << node
                << ") type=0}\n";
        else
            out << ".meas tran " << name << " trig v(" << node << ") val=0.1 rise=1 targ v(" << node
                << ") val=0.9 rise=1\n";
    }
    for (std::int64_t m = 0; !sampled && m < measures; ++m) {
        std::string const k = kinds[m % 6];
        std::string const node = "n" + std::to_string(m % 100 + 1);
        std::string const name = "m" + std::to_string(m);
        if (!spice) {
            out << ".measure " << name;
            if (k == "eval")
                out << " function=eval args={sig=v(" << node << ")} trigger_on={at=0.5m}\n";
            else if (k == "duration")
                out << " function=duration trigger_on={sig=v(" << node
                    << ") val=0.1 event=rise} trigger_off={sig=v(" << node
                    << ") val=0.5 event=rise}\n";
            else
                out << " function=" << k << " args={sig=v(" << node << ")}\n";
        } else {
            out << ".meas tran " << name;
            if (k == "eval")
                out << " find v(" << node << ") at=0.5m\n";
            else if (k == "duration")
                out << " trig v(" << node << ") val=0.1 rise=1 targ v(" << node
                    << ") val=0.5 rise=1\n";
            else if (k == "area")
                out << " integ v(" << node << ")\n";
            else
                out << " " << k << " v(" << node << ")\n";
        }
    }
    // ngspice -b runs a deck of its own accord only when it prints or measures something.
    if (spice && measures == 0)
        out << ".control\nrun\n.endc\n";
    out << ".end\n";
    return out.str();
}

// Seconds of one run, or a negative number after a failure (the error set on the state).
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
    // ngspice ends a deck without output lines with 1 even when its analysis ran.
    bool const ran = code == 0 || (command.front() == "ngspice" &&
                                   output.find("No. of Data Rows") != std::string::npos);
    if (!ran) {
        state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
        return -1;
    }
    return seconds;
}

void run_rc(benchmark::State& state, bool spice, bool sampled = false, bool written = false) {
    scratch s;
    std::int64_t const points = state.range(0);
    std::int64_t const measures = state.range(1);
    std::string const extension = spice ? ".cir" : ".vlt";
    auto command = [&](std::string const& file) {
        if (spice)
            return std::vector<std::string>{"ngspice", "-b", file};
        std::vector<std::string> c{
            OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", file, "--numcpus",
            std::to_string(state.range(2))};
        if (!written)
            c.insert(c.end(), {"-o", "none"});
        return c;
    };
    std::ofstream(s.dir / ("bare" + extension)) << ladder(points, 0, spice);
    std::ofstream(s.dir / ("measured" + extension)) << ladder(points, measures, spice, sampled);
    double const bare = measures > 0 ? run_once(state, command("bare" + extension), s) : 0.0;
    if (bare < 0)
        return;
    auto max_rss_mb = [] {
        rusage usage{};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    };
    double const bare_rss = max_rss_mb();
    double measured = 0;
    for (auto _ : state) {
        double const t = run_once(state, command("measured" + extension), s);
        if (t < 0)
            return;
        measured = t;
        state.SetIterationTime(t);
    }
    if (measures > 0) {
        state.counters["added"] = (measured - bare) / bare;
        state.counters["ns_per_measure_point"] =
            (measured - bare) * 1e9 / static_cast<double>(points * measures);
    }
    if (sampled) {
        state.counters["max_rss_mb"] = max_rss_mb();
        state.counters["bare_rss_mb"] = bare_rss;
        state.counters["sample_bytes"] = 16.0 * static_cast<double>(points * measures);
    }
}

void voltaic_rc(benchmark::State& state) {
    run_rc(state, false);
}

void voltaic_rc_written(benchmark::State& state) {
    run_rc(state, false, false, true);
}

void ngspice_rc(benchmark::State& state) {
    run_rc(state, true);
}

void voltaic_rc_sampled(benchmark::State& state) {
    run_rc(state, false, true);
}

void ngspice_rc_sampled(benchmark::State& state) {
    run_rc(state, true, true);
}

void arguments(benchmark::internal::Benchmark* b, bool threads) {
    for (std::int64_t points : {100000, 1000000})
        for (std::int64_t measures : {0, 10, 100}) {
            b->Args({points, measures, 1});
            if (threads)
                b->Args({points, measures, 8});
        }
}

} // namespace

BENCHMARK(voltaic_rc)
    ->Apply([](benchmark::internal::Benchmark* b) { arguments(b, true); })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(voltaic_rc_written)
    ->Args({100000, 100, 1})
    ->Args({1000000, 100, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(ngspice_rc)
    ->Apply([](benchmark::internal::Benchmark* b) { arguments(b, false); })
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(voltaic_rc_sampled)
    ->Args({100000, 10, 1})
    ->Args({1000000, 10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(ngspice_rc_sampled)
    ->Args({100000, 10, 1})
    ->Args({1000000, 10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
