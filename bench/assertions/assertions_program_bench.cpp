// The cost of assertions in a transient, each run a separate program beside the same netlist
// without them (ngspice has no peer feature, so the run without assertions is the reference).
// The counter "added" is the assertions' share of the bare run's time; "ns_per_check" the
// added time per assertion and point; "analyses_added" what they add to the analyses and the
// output's finish (the listing's "Analyses" and "Output" phases: per-point cost, finalize and
// reports, without reading and setting up their statements) as a share of the bare run's
// analyses, the transient's own time. A repetition runs the bare and the guarded program
// alternately three times each and compares their medians (see compare).
//
//   integral_asserts/<n>/<points>  an RC (tau 1 ms, 1 V step) over 5 ms at a constant step,
//       n integral assertions on v(out) with thresholds spread over (0.05, 0.95): half min/max
//       kinds (integrand evaluated at every point), half expression kinds (evaluated inside
//       the violation only), each with a final value into an accumulating report.
//       Aim: per-point cost and finalize time under a tenth of the transient's own time,
//       "analyses_added" under 0.1 at 10^3 assertions and 10^5 points ("added" also counts
//       reading and setting up the 10^3 statements). The bare run is a one-node circuit (about
//       a microsecond per point), so this row prices the assertions against almost no
//       simulation.
//   integral_adaptive/<n>/<points>  the same RC and assertions under the adaptive step, the
//       source a 2 kHz sine from 0 to 1 V so that the step keeps changing (tstep tstop/points;
//       about 160 points for 1000): what a run of the usual step control pays, the measures'
//       step requirements asked at every proposed step included.
//   integral_ladder/<n>/<points>  the same n assertions, one per node of an RC ladder of
//       max(n, 1000) nodes (1 kOhm, 1 nF at every node, 1 V step), each on its own node with
//       its threshold spread as above: the case of many assertions in a circuit of as many
//       nodes.
//   device_asserts/<n>/<points>    a chain of n resistors (1 kOhm, 1 nF at every tenth net)
//       under a 1 V pulse with one device-centric statement "primitive=resistor param=p" (a
//       power limit no resistor reaches): one assertion per resistor, one cache lookup per
//       (primitive, model). Aim: "added" under 0.1 at 10^4 resistors.
//   net_assertions/<n>/<points>    the same chain (n nets) with a rule file of 100 rules
//       ("rule: ^n<k>" for k < 100, the chain's nets never leave their range) given by
//       --net_assertions: one min/max assertion per matched net. Aim: under 0.2 us per
//       assertion and point ("ns_per_check" under 200) at 10^4 nets and 10^4 points, and a
//       set-up under 1 s (the time added at 10 points).
#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct scratch {
    fs::path dir =
        fs::temp_directory_path() / ("voltaic_assertions_bench_" + std::to_string(::getpid()));
    scratch() { fs::create_directories(dir); }
    ~scratch() { fs::remove_all(dir); }
};

// The RC with n integral assertions (none for n = 0), at a constant step of tstop/points, or
// under the adaptive step with a 2 kHz sine source.
std::string rc(std::int64_t asserts, std::int64_t points, bool adaptive = false) {
    double const tstop = 5e-3;
    std::ostringstream out;
    out << "* rc, " << asserts << " integral assertions, " << points << " points\n"
        << (adaptive ? "v1 in 0 sin(0.5 0.5 2k)\n" : "v1 in 0 pulse(0 1 0 1n 1n 1 2)\n")
        << "r1 in out 1k\nc1 out 0 1u\n"
        << ".report r1 accumulate=yes\n";
    for (std::int64_t i = 0; i < asserts; ++i) {
        double const level = 0.05 + 0.9 * static_cast<double>(i) / static_cast<double>(asserts);
        if (i % 2 == 0)
            out << ".assert m" << i << " param=out trigger_max=" << level
                << " integrate[e]='v(out)-" << level << "' integrate_final='e' report=r1\n";
        else
            out << ".assert x" << i << " expr='v(out)>" << level << "' integrate[e]='v(out)-"
                << level << "' integrate_final='e' report=r1\n";
    }
    out << ".tran " << tstop / static_cast<double>(points) << " " << tstop
        << (adaptive ? "" : " stepctrl=const") << "\n.end\n";
    return out.str();
}

// An RC ladder of `nodes` nodes with one integral assertion on each of the first `asserts`
// nodes (the kinds alternating as in rc).
std::string ladder(std::int64_t nodes, std::int64_t asserts, std::int64_t points) {
    double const tstop = 5e-3;
    std::ostringstream out;
    out << "* rc ladder, " << nodes << " nodes, " << asserts << " integral assertions, " << points
        << " points\n"
        << "v1 n0 0 pulse(0 1 0 1n 1n 1 2)\n";
    for (std::int64_t i = 1; i <= nodes; ++i)
        out << "r" << i << " n" << i - 1 << " n" << i << " 1k\nc" << i << " n" << i << " 0 1n\n";
    out << ".report r1 accumulate=yes\n";
    for (std::int64_t i = 0; i < asserts; ++i) {
        double const level = 0.05 + 0.9 * static_cast<double>(i) / static_cast<double>(asserts);
        std::string const node = "n" + std::to_string(i + 1);
        if (i % 2 == 0)
            out << ".assert m" << i << " param=" << node << " trigger_max=" << level
                << " integrate[e]='v(" << node << ")-" << level
                << "' integrate_final='e' report=r1\n";
        else
            out << ".assert x" << i << " expr='v(" << node << ")>" << level << "' integrate[e]='v("
                << node << ")-" << level << "' integrate_final='e' report=r1\n";
    }
    out << ".tran " << tstop / static_cast<double>(points) << " " << tstop
        << " stepctrl=const\n.end\n";
    return out.str();
}

// A chain of n resistors and n nets; with `powers` one device-centric power assertion.
std::string chain(std::int64_t size, std::int64_t points, bool powers) {
    double const tstop = 1e-3;
    std::ostringstream out;
    out << "* resistor chain, " << size << " resistors, " << points << " points\n"
        << "v1 n0 0 pulse(0 1 0 1n 1n 0.5m 2m)\n";
    for (std::int64_t i = 1; i < size; ++i) {
        out << "r" << i << " n" << i - 1 << " n" << i << " 1k\n";
        if (i % 10 == 0)
            out << "c" << i << " n" << i << " 0 1n\n";
    }
    out << "r" << size << " n" << size - 1 << " 0 1k\n";
    if (powers)
        out << ".assert pw primitive=resistor param=p trigger_max=1 trigger_message=\"hot\" "
               "trigger_level=warn analysis=[transient]\n";
    out << ".tran " << tstop / static_cast<double>(points) << " " << tstop
        << " stepctrl=const\n.end\n";
    return out.str();
}

std::string rules() {
    std::ostringstream out;
    out << "level: error\n";
    for (int k = 0; k < 100; ++k)
        out << "rule: ^n" << k << " -0.5 1.5\n";
    return out.str();
}

// The wall seconds of a phase line of the run's listing ("Analyses  cpu(000:00:00.101)
// wall(000:00:00.101)"), or -1 without one.
double phase_seconds(std::string const& listing, std::string const& phase) {
    std::string const head = "\n" + phase + "  cpu(";
    std::size_t const at = listing.rfind(head);
    if (at == std::string::npos)
        return -1;
    std::size_t const wall = listing.find("wall(", at);
    std::size_t const end = listing.find('\n', at + 1);
    if (wall == std::string::npos || wall > end)
        return -1;
    int hours = 0;
    int minutes = 0;
    double seconds = 0;
    if (std::sscanf(listing.c_str() + wall, "wall(%d:%d:%lf)", &hours, &minutes, &seconds) != 3)
        return -1;
    return 3600.0 * hours + 60.0 * minutes + seconds;
}

// One run's wall time and the wall time of its analyses and output phases.
struct timing {
    double seconds = -1;
    double analyses = -1;
};

timing run_once(benchmark::State& state, std::vector<std::string> const& command,
                scratch const& s) {
    osprey::platform::process p;
    osprey::platform::process::options o;
    o.working_directory = s.dir.string();
    auto const t0 = std::chrono::steady_clock::now();
    if (!p.start(command, o)) {
        state.SkipWithError(("not started: " + p.get_error()).c_str());
        return {};
    }
    std::string const output = p.read_all();
    int const code = p.wait();
    double const seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (code != 0) {
        state.SkipWithError(("ended with " + std::to_string(code) + ": " + output).c_str());
        return {};
    }
    double const analyses = phase_seconds(output, "Analyses");
    double const finish = phase_seconds(output, "Output");
    return {seconds, analyses < 0 || finish < 0 ? -1 : analyses + finish};
}

std::vector<std::string> simulate(std::string const& netlist,
                                  std::vector<std::string> const& extra = {}) {
    std::vector<std::string> c{
        OSPREY_BUILD_ROOT "/bin/osprey", "--plugin", "voltaic", netlist, "-o", "none"};
    c.insert(c.end(), extra.begin(), extra.end());
    return c;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t const h = v.size() / 2;
    return v.size() % 2 != 0 ? v[h] : (v[h - 1] + v[h]) / 2;
}

// One repetition (one iteration) runs the bare and the guarded command alternately, `rounds`
// times each, and takes the median of each: a bare run timed apart from the guarded one moved
// "added" by several points with the machine's load. The iteration's time is the guarded
// median; the checks are `checks` assertion-points.
void compare(benchmark::State& state, scratch const& s, std::vector<std::string> const& bare_run,
             std::vector<std::string> const& guarded_run, double checks) {
    int const rounds = 3;
    double bare = 0;
    double guarded = 0;
    double bare_analyses = 0;
    double guarded_analyses = 0;
    for (auto _ : state) {
        std::vector<double> bares;
        std::vector<double> guardeds;
        std::vector<double> bare_phases;
        std::vector<double> guarded_phases;
        for (int r = 0; r < rounds; ++r) {
            timing const b = run_once(state, bare_run, s);
            timing const g = b.seconds < 0 ? timing{} : run_once(state, guarded_run, s);
            if (g.seconds < 0)
                return;
            bares.push_back(b.seconds);
            guardeds.push_back(g.seconds);
            bare_phases.push_back(b.analyses);
            guarded_phases.push_back(g.analyses);
        }
        bare = median(bares);
        guarded = median(guardeds);
        bare_analyses = median(bare_phases);
        guarded_analyses = median(guarded_phases);
        state.SetIterationTime(guarded);
    }
    state.counters["bare_s"] = bare;
    state.counters["added"] = (guarded - bare) / bare;
    state.counters["ns_per_check"] = 1e9 * (guarded - bare) / checks;
    // The listing's phases are in milliseconds: a bare run's analyses under 20 ms say little.
    if (bare_analyses > 0.02 && guarded_analyses > 0)
        state.counters["analyses_added"] = (guarded_analyses - bare_analyses) / bare_analyses;
}

void integral_asserts(benchmark::State& state) {
    scratch s;
    std::ofstream(s.dir / "bare.vlt") << rc(0, state.range(1));
    std::ofstream(s.dir / "guarded.vlt") << rc(state.range(0), state.range(1));
    compare(state, s, simulate("bare.vlt"), simulate("guarded.vlt"),
            static_cast<double>(state.range(0) * state.range(1)));
}

// The step control proposes a step at every point and asks the measures for theirs; the run's
// points are as many as it takes (about 160 here), so "ns_per_check" is not kept.
void integral_adaptive(benchmark::State& state) {
    scratch s;
    std::ofstream(s.dir / "bare.vlt") << rc(0, state.range(1), true);
    std::ofstream(s.dir / "guarded.vlt") << rc(state.range(0), state.range(1), true);
    compare(state, s, simulate("bare.vlt"), simulate("guarded.vlt"), 1);
    state.counters.erase("ns_per_check");
}

void integral_ladder(benchmark::State& state) {
    scratch s;
    std::int64_t const nodes = std::max<std::int64_t>(state.range(0), 1000);
    std::ofstream(s.dir / "bare.vlt") << ladder(nodes, 0, state.range(1));
    std::ofstream(s.dir / "guarded.vlt") << ladder(nodes, state.range(0), state.range(1));
    compare(state, s, simulate("bare.vlt"), simulate("guarded.vlt"),
            static_cast<double>(state.range(0) * state.range(1)));
}

void device_asserts(benchmark::State& state) {
    scratch s;
    std::ofstream(s.dir / "bare.vlt") << chain(state.range(0), state.range(1), false);
    std::ofstream(s.dir / "guarded.vlt") << chain(state.range(0), state.range(1), true);
    compare(state, s, simulate("bare.vlt"), simulate("guarded.vlt"),
            static_cast<double>(state.range(0) * state.range(1)));
}

void net_assertions(benchmark::State& state) {
    scratch s;
    std::ofstream(s.dir / "chain.vlt") << chain(state.range(0), state.range(1), false);
    std::ofstream(s.dir / "rules.txt") << rules();
    compare(state, s, simulate("chain.vlt"),
            simulate("chain.vlt", {"--net_assertions", (s.dir / "rules.txt").string()}),
            static_cast<double>(state.range(0) * state.range(1)));
}

} // namespace

BENCHMARK(integral_asserts)
    ->Args({100, 10000})
    ->Args({1000, 100000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(integral_adaptive)
    ->Args({1000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(integral_ladder)
    ->Args({1000, 10000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(device_asserts)
    ->Args({1000, 1000})
    ->Args({10000, 1000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
BENCHMARK(net_assertions)
    ->Args({10000, 10}) // nearly all set-up: 10^4 nets tried against 100 rules
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);
