// The job walkers of a simulation against the parse of the same netlist, and the Monte Carlo
// state file.
//   parse/N     the native parser building the tree of N resistor lines and a few job
//               statements (options, analyses with sweeps, Monte Carlo statement and variables)
//   walks/N     the options walk and the netlist walk of that tree, each on its own tree
//               walker (element subtrees are skipped); the aim is at most 10 % of parse/N
//   state/R/V   R runs of V user variables written to a state file and read back; aim under 1 s
//               for 1e4 runs of 100 variables
//   setup/R/V/K the Monte Carlo set-up of R runs of V declared variables on a state file under
//               its lock: K = 0 draws every value and writes the file, K = 1 finds them all in
//               the file and draws nothing; aim under 1 s for 1e4 runs of 100 variables
#include "granite/parser_voltaic3/parser_voltaic3.h"
#include "voltaic3_driver.h"

#include "voltaic/analyses/subtol.h"
#include "voltaic/assertions/assertions.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/actions/changes.h"
#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/ast/netlist_walker.h"
#include "voltaic/simulation/ast/options_walker.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/run_status.h"
#include "voltaic/simulation/transmitter.h"

#include <granite/ast/node.h>
#include <granite/ast/walker.h>
#include <granite/util/status.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

std::string netlist(std::int64_t lines) {
    std::string text = "generated resistor chain with a job\n.options itl1=200 gmin=1p\n";
    text.reserve(static_cast<std::size_t>(lines) * 24 + 512);
    for (std::int64_t i = 0; i < lines; ++i)
        text += "R" + std::to_string(i) + " n" + std::to_string(i) + " n" + std::to_string(i + 1) +
                " 1k\n";
    text +=
        ".op\n.tran 1n 100n\n.dc vin 0 5 0.1 temp -40 125 5\n.ac dec 10 1 1meg\n"
        ".mc num_runs=20 state=s.dat\n.montecarlo_var r1 distribution=uniform min=1 max=2\n.end\n";
    return text;
}

std::unique_ptr<granite::ast::node> parse(std::string const& text) {
    auto root = std::make_unique<granite::ast::node>(granite::ast::evLanguage, "voltaic3");
    granite_parser_implementation::voltaic3_driver driver(root.get(), nullptr);
    if (!driver.parse_string(text, "bench.vlt"))
        return nullptr;
    return root;
}

void BM_Parse(benchmark::State& state) {
    std::string const text = netlist(state.range(0));
    for (auto _ : state) {
        auto root = parse(text);
        if (!root) {
            state.SkipWithError("the generated netlist did not parse");
            break;
        }
        state.PauseTiming();
        root.reset(); // freeing the tree is not parsing
        state.ResumeTiming();
    }
}

void BM_Walks(benchmark::State& state) {
    static bool const fsRegistered =
        granite::parser::osprey_plugin_init_granite_parser_voltaic3() == 1;
    auto const root = parse(netlist(state.range(0)));
    if (!fsRegistered || !root) {
        state.SkipWithError("the generated netlist did not parse");
        return;
    }
    osprey::options registry;
    voltaic::register_options(registry);
    voltaic::output::transmitter transmitter;
    for (auto _ : state) {
        granite::status status;
        {
            granite::ast::walker w;
            voltaic::ast::options_walker ow(w, status, registry, transmitter);
            w.walk_hierarchy(root.get());
        }
        voltaic::actions::monte_carlo monte_carlo;
        voltaic::simulation_impl::sim_interface_server server;
        voltaic::output::controller outputs;
        voltaic::output::assertions assertions;
        voltaic::analysis::subtols subtols;
        voltaic::actions::analyses analyses;
        voltaic::actions::changes changes;
        granite::ast::walker w;
        voltaic::ast::netlist_walker nw(w, status, monte_carlo, server, outputs, assertions,
                                        subtols, analyses, changes, transmitter);
        w.walk_hierarchy(root.get());
        if (analyses.records.size() != 4 || monte_carlo.num_runs != 20) {
            state.SkipWithError("the job was not read");
            break;
        }
    }
}

void BM_StateFile(benchmark::State& state) {
    auto const runs = static_cast<std::uint64_t>(state.range(0));
    auto const vars = state.range(1);
    std::string const path = (std::filesystem::temp_directory_path() /
                              ("voltaic_bench_state_" + std::to_string(::getpid())))
                                 .string();
    voltaic::actions::monte_carlo written;
    written.state_file = path;
    written.total_runs = runs;
    for (std::uint64_t r = 1; r <= runs; ++r)
        for (std::int64_t v = 0; v < vars; ++v)
            written.runs[r].user["x" + std::to_string(v) + ".vth0_mm"] =
                static_cast<double>(r) + 1e-3 * v;
    for (auto _ : state) {
        if (!written.write_state_file()) {
            state.SkipWithError("the state file could not be written");
            break;
        }
        voltaic::actions::monte_carlo read;
        read.state_file = path;
        if (!read.read_state_file() || read.total_runs != runs) {
            state.SkipWithError("the state file did not read back");
            break;
        }
    }
    std::filesystem::remove(path);
}

void BM_MonteCarloSetup(benchmark::State& state) {
    auto const runs = static_cast<std::uint64_t>(state.range(0));
    auto const vars = state.range(1);
    bool const reuse = state.range(2) != 0;
    voltaic::register_options(osprey::options::instance());
    std::string const path = (std::filesystem::temp_directory_path() /
                              ("voltaic_bench_setup_" + std::to_string(::getpid())))
                                 .string();
    auto const declare = [&](voltaic::simulation& sim) {
        auto& mc = sim.controller.monte_carlo;
        mc.num_runs = runs;
        mc.state_file = path;
        for (std::int64_t v = 0; v < vars; ++v) {
            std::string const name = "v" + std::to_string(v);
            mc.vars.emplace(name, voltaic::actions::monte_carlo_var(name));
        }
    };
    if (reuse) {
        voltaic::simulation first;
        declare(first);
        static_cast<void>(first.controller.monte_carlo.setup_runs());
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (!reuse)
            std::filesystem::remove(path);
        // The circuit is empty: its expansion report fails quietly and names no variables.
        auto sim = std::make_unique<voltaic::simulation>();
        declare(*sim);
        state.ResumeTiming();
        if (sim->controller.monte_carlo.setup_runs().code != 0 ||
            sim->controller.monte_carlo.runs.size() != runs) {
            state.SkipWithError("the set-up failed");
            break;
        }
        state.PauseTiming();
        sim.reset();
        state.ResumeTiming();
    }
    std::filesystem::remove(path);
}

BENCHMARK(BM_Parse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walks)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateFile)->Args({1000, 100})->Args({10000, 100})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonteCarloSetup)
    ->Args({10000, 100, 0})
    ->Args({10000, 100, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
