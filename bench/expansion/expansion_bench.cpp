// The whole road from a native netlist to the flattened circuit, as a simulation task walks it:
// parse, ast_to_hco, resolve_scopes, then the circuit expander with the expansion walker
// subscribed. One netlist shape, also loaded by ngspice:
//   nested/N   N cells at the top level, each two instances of a subcircuit of ten resistors
//              whose values are expressions of the subcircuit's parameter (20 N resistors)
// chain/N times the road in this process (wall time; counters: the seconds and the share of each
// stage, devices per second, the process's peak resident memory in MiB, which also holds the
// text), for N = 500, 5000 and 50000 (10^4, 10^5 and 10^6 resistors). The
// resistors are a bench class that keeps its resistance. ngspice/N runs ngspice -b (Debian's,
// as a separate program) on the same file without analyses; its peak is the child's maximum
// resident size. Run one benchmark per process for a clean peak:
//   granite_expansion_bench --benchmark_filter='chain/5000$'
// Aim: within twice ngspice's wall time and peak memory.
#include "granite/parser_voltaic3/parser_voltaic3.h"
#include "voltaic3_driver.h"

#include <granite/ast/node.h>
#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/expander/expander.h>
#include <granite/circuit/flattened/device.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/expansion/device.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/hdl_ward.h>
#include <granite/circuit/hco2fco/expansion_walker.h>
#include <granite/circuit/hierarchical/hierarchical.h>

#include <osprey/platform/process.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace gc = granite::circuit;

// Keeps its resistance (ohms), as a simulator's resistor would read it at set-up.
class bench_resistor : public gc::device {
public:
    void init(gc::expansion::device const& expanded, granite::status& /*status*/,
              gc::flattened& /*circuit*/) override {
        if (auto const* full = dynamic_cast<gc::expansion::full_device const*>(&expanded)) {
            if (full->parameters.find_entry("r") != nullptr) {
                resistance_ohm = full->parameters.get_double("r");
            }
        }
    }
    double resistance_ohm = 1000.0;
};

bool set_up() {
    static bool const fsReady = [] {
        if (granite::parser::osprey_plugin_init_granite_parser_voltaic3() != 1) {
            return false;
        }
        gc::devices::register_device<bench_resistor>("resistor");
        return true;
    }();
    return fsReady;
}

// The text both simulators load: no sources, no analyses; the last resistor grounds the chain.
std::string nested_text(std::int64_t cells) {
    std::string text = "generated nested cells\n.subckt ten a b rv=500\n";
    for (int i = 0; i < 10; ++i) {
        text += "r" + std::to_string(i) + (i == 0 ? " a" : " m" + std::to_string(i)) +
                (i == 9 ? " b" : " m" + std::to_string(i + 1)) + " {rv*2}\n";
    }
    text += ".ends\n.subckt cell a b\nx1 a mid ten\nx2 mid b ten\n.ends\n";
    for (std::int64_t i = 0; i < cells; ++i) {
        text += "x" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) +
                " cell\n";
    }
    text += "rlast n" + std::to_string(cells) + " 0 1k\n.end\n";
    return text;
}

double peak_mib(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

void chain(benchmark::State& state) {
    if (!set_up()) {
        state.SkipWithError("the native dialect did not register");
        return;
    }
    std::string const text = nested_text(state.range(0));
    double parse_s = 0;
    double convert_s = 0;
    double resolve_s = 0;
    double expand_s = 0;
    std::uint64_t devices = 0;
    for (auto _ : state) {
        auto start = clock_type::now();
        auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
        granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
        if (!driver.parse_string(text, "bench.vlt")) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        parse_s += seconds_since(start);
        start = clock_type::now();
        gc::hierarchical database;
        granite::ast_to_hco(*root, database);
        convert_s += seconds_since(start);
        start = clock_type::now();
        database.resolve_scopes(false);
        resolve_s += seconds_since(start);
        start = clock_type::now();
        std::unique_ptr<gc::flattened> circuit;
        bool failed = false;
        {
            gc::expander source(database);
            gc::hdl_ward ward;
            ward.hco = &database;
            gc::hco2fco::expansion_walker walker(source, ward);
            failed = source.expand_hierarchy() || walker.status.failed();
            circuit.reset(walker.fco);
            walker.released = true;
        }
        expand_s += seconds_since(start);
        if (failed || database.status.failed()) {
            state.SkipWithError("the chain reported faults");
            break;
        }
        devices += circuit->get_topology_graph().get_num_devices();
        // Tearing down is not loading: the three structures go outside the stage clocks but
        // inside the wall time, as ngspice's exit is inside its own.
    }
    double const total = parse_s + convert_s + resolve_s + expand_s;
    // Each stage's seconds per iteration, beside its share.
    if (state.iterations() > 0) {
        auto const per = static_cast<double>(state.iterations());
        state.counters["parse_s"] = parse_s / per;
        state.counters["convert_s"] = convert_s / per;
        state.counters["resolve_s"] = resolve_s / per;
        state.counters["expand_s"] = expand_s / per;
    }
    if (total > 0) {
        state.counters["parse_share"] = parse_s / total;
        state.counters["convert_share"] = convert_s / total;
        state.counters["resolve_share"] = resolve_s / total;
        state.counters["expand_share"] = expand_s / total;
    }
    state.counters["devices_per_s"] =
        benchmark::Counter(static_cast<double>(devices), benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = peak_mib(RUSAGE_SELF);
}

void ngspice(benchmark::State& state) {
    auto const dir = std::filesystem::temp_directory_path() /
                     ("granite_expansion_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto const file = dir / "nested.cir";
    std::ofstream(file) << nested_text(state.range(0));
    for (auto _ : state) {
        osprey::platform::process p;
        if (!p.start({"ngspice", "-b", file.string()})) {
            state.SkipWithError(("ngspice not started: " + p.get_error()).c_str());
            break;
        }
        std::string const output = p.read_all();
        int const code = p.wait();
        // Without an analysis ngspice may end with 1 after loading the circuit ("Circuit: ...").
        if (code != 0 && output.find("Circuit:") == std::string::npos) {
            state.SkipWithError(("ngspice ended with " + std::to_string(code)).c_str());
            break;
        }
        benchmark::DoNotOptimize(output.size());
    }
    state.counters["peak_MiB"] = peak_mib(RUSAGE_CHILDREN);
    std::filesystem::remove_all(dir);
}

} // namespace

BENCHMARK(chain)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(ngspice)
    ->Arg(500)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
