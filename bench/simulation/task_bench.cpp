// Tasks of a simulation on a resistor ladder of N nodes fed by a voltage source:
//   parent/N   a top task's expansion and set-up (devices, topology, stamps, matrices,
//              ordering) from the parsed netlist
//   child/N    one sweep-point task of a task-level sweep on that set-up circuit: a changed
//              global scope handed to the shared solver circuit, no expansion, stamping or
//              ordering; the aim is at most 1 % of parent/N (counter "of_parent")
#include "granite/parser_voltaic3/parser_voltaic3.h"

#include "run_devices.h"

#include "voltaic/analyses/task_link.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic_test/option_guard.h"

#include <osprey/os/stats.h>
#include <osprey/testing/message_recorder.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

namespace {

using voltaic::simulation_impl::task;

void register_kinds() {
    static bool const done = [] {
        granite::parser::osprey_plugin_init_granite_parser_voltaic3();
        run_testing::register_run_devices();
        return true;
    }();
    static_cast<void>(done);
}

std::string ladder(std::int64_t nodes) {
    std::string text = "ladder\n.param scale=1\nv1 n0 0 dc 1\n";
    for (std::int64_t i = 0; i + 1 < nodes; ++i) {
        std::string const a = "n" + std::to_string(i);
        text += "rs" + std::to_string(i) + " " + a + " n" + std::to_string(i + 1) + " 1\n";
        text += "rg" + std::to_string(i) + " " + a + " 0 1\n";
    }
    return text + ".end\n";
}

struct job {
    explicit job(std::int64_t nodes) {
        register_kinds();
        static_cast<void>(sim.parser.add_netlist_string(ladder(nodes), "ladder.vlt", "voltaic3"));
        ok = sim.parse_netlists();
    }
    voltaic_test::option_guard options;
    voltaic::simulation sim;
    bool ok = false;
};

// Seconds of the parent's run; -1 after its errors went to standard error.
double set_up(job& j, std::unique_ptr<task>& parent) {
    osprey::testing::message_recorder errors({"vlt/error"});
    parent = std::make_unique<task>(j.sim.id, j.sim);
    parent->flags = task::evExpand | task::evSetup | task::evQuiet;
    auto const t0 = std::chrono::steady_clock::now();
    bool const ok = parent->run().code == 0;
    auto const t1 = std::chrono::steady_clock::now();
    if (!ok)
        for (std::string const& line : errors.lines(true, "|"))
            std::cerr << line << "\n";
    return ok ? std::chrono::duration<double>(t1 - t0).count() : -1.0;
}

void BM_parent(benchmark::State& state) {
    job j(state.range(0));
    if (!j.ok) {
        state.SkipWithError("the ladder does not parse");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<task> parent;
        if (set_up(j, parent) < 0)
            state.SkipWithError("the set-up failed");
    }
}

void BM_child(benchmark::State& state) {
    job j(state.range(0));
    std::unique_ptr<task> parent;
    double const parent_seconds = j.ok ? set_up(j, parent) : -1.0;
    if (parent_seconds < 0) {
        state.SkipWithError("the parent's set-up failed");
        return;
    }
    double spent = 0.0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        auto const t0 = std::chrono::steady_clock::now();
        std::unique_ptr<voltaic::analysis::task_link> child = parent->link().create_child_task();
        child->set_kind(voltaic::output::evNestedSweepTask);
        child->add_flags(task::evAnalyses | task::evQuiet);
        if (child->set_global_parameter("scale", 1.0 + static_cast<double>(runs % 7)))
            child->add_flags(task::evParamsChanged);
        if (child->run().exit_code != 0)
            state.SkipWithError("a child task failed");
        child.reset();
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    state.counters["of_parent"] =
        runs > 0 ? spent / static_cast<double>(runs) / parent_seconds : 0.0;
    state.counters["parent_ms"] = parent_seconds * 1e3;
}

} // namespace

BENCHMARK(BM_parent)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_child)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
