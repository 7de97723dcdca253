// Newton solver benchmarks: the loaders alone around their serial/parallel switch, the DC
// operating point of many cubic loads on a resistor grid with the time of each solver phase,
// a ladder transient with and without turbo and latency, and Krylov against direct solves on
// an RC mesh. The circuits are the Newton tests' fixture circuit, whose device passes run
// serially; the loaders, checks and solves are the engine's own.
#include "allocation_counter.h"
#include "fixture_circuit.h"

#include "voltaic/newton/matrix_loader.h"
#include "voltaic/newton/newton.h"
#include "voltaic/newton/newton_turbo.h"
#include "voltaic/newton/vector_loader.h"

#include "osprey/os/stats.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using newton_test::fixture_circuit;
using newton_test::newton_circuit;

// Debug listings of the solvers go nowhere while a benchmark runs.
struct quiet_stdout {
    quiet_stdout() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    ~quiet_stdout() { std::cout.rdbuf(saved); }
    quiet_stdout(quiet_stdout const&) = delete;
    quiet_stdout& operator=(quiet_stdout const&) = delete;
    std::ostringstream sink;
    std::streambuf* saved;
};

tbb::global_control threads(benchmark::State const& state, int arg) {
    return tbb::global_control(tbb::global_control::max_allowed_parallelism,
                               static_cast<std::size_t>(state.range(arg)));
}

// --- (b) the loaders alone: a tridiagonal pattern, two device slots per entry (one plus, one
// minus) and four right-hand-side slots per row.

struct loader_case {
    explicit loader_case(std::int64_t rows) : n(rows) {
        std::mt19937_64 gen(42);
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        for (std::int64_t r = 1; r <= n; ++r)
            for (std::int64_t c = std::max<std::int64_t>(1, r - 1); c <= std::min(n, r + 1); ++c)
                cells.push_back(r);
        values.assign(cells.size(), 0.0);
        slots.resize(cells.size() * 2);
        for (auto& s : slots)
            s = dist(gen);
        std::vector<voltaic::solver::matrix_pair> pairs;
        for (std::size_t e = 0; e < cells.size(); ++e) {
            auto const row = static_cast<std::int32_t>(cells[e]);
            pairs.push_back({&values[e], row, &slots[2 * e], true});
            pairs.push_back({&values[e], row, &slots[2 * e + 1], false});
        }
        matrix.set_dimension(static_cast<std::uint64_t>(n) + 1);
        matrix.setup(pairs);
        rhs_slots.resize(static_cast<std::size_t>(n) * 4);
        for (auto& s : rhs_slots)
            s = dist(gen);
        vector.set_size(static_cast<std::uint64_t>(n));
        for (std::int64_t r = 1; r <= n; ++r) {
            auto const base = static_cast<std::size_t>(r - 1) * 4;
            auto const row = static_cast<std::uint64_t>(r);
            vector.add_plus(row, &rhs_slots[base]);
            vector.add_minus(row, &rhs_slots[base + 1]);
            vector.add_plus(row, &rhs_slots[base + 2]);
            vector.add_minus(row, &rhs_slots[base + 3]);
        }
        vector.setup();
        rhs.assign(static_cast<std::size_t>(n) + 1, 0.0);
        abs.assign(static_cast<std::size_t>(n) + 1, 0.0);
    }
    std::int64_t n;
    std::vector<std::int64_t> cells;
    std::vector<double> values, slots, rhs_slots, rhs, abs;
    voltaic::solver::matrix_loader matrix;
    voltaic::solver::vector_loader vector;
};

void BM_matrix_load(benchmark::State& state) {
    loader_case lc(state.range(0));
    auto const limit = threads(state, 1);
    for (auto _ : state) {
        lc.matrix.load();
        benchmark::DoNotOptimize(lc.values.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_rhs_load_sum(benchmark::State& state) {
    loader_case lc(state.range(0));
    auto const limit = threads(state, 1);
    for (auto _ : state) {
        lc.vector.load_sum(lc.rhs.data(), lc.abs.data());
        benchmark::DoNotOptimize(lc.rhs.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void loader_args(benchmark::internal::Benchmark* b) {
    for (std::int64_t rows : {1000, 1499, 1500, 10000, 100000, 1000000})
        for (std::int64_t t : {1, 2, 4, 8})
            b->Args({rows, t});
}
BENCHMARK(BM_matrix_load)->Apply(loader_args)->ArgNames({"rows", "threads"});
BENCHMARK(BM_rhs_load_sum)->Apply(loader_args)->ArgNames({"rows", "threads"});

// --- (a) DC operating point: a square grid of nodes, each fed 1 mA through 1 kOhm and loaded
// by i = 1e-3 v^3, neighbours joined by 1 kOhm. By symmetry every node ends at the root of
// v^3 + v = 1 (0.6823278 V), which the run checks.

std::unique_ptr<fixture_circuit> cubic_grid(std::int64_t nodes_wanted, bool with_caps) {
    auto const side =
        static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(nodes_wanted))));
    std::vector<newton_test::node_info> nodes(side * side);
    for (std::uint64_t i = 0; i < nodes.size(); ++i)
        nodes[i] = {"n" + std::to_string(i + 1), newton_circuit::node_nonlinear};
    auto c = std::make_unique<fixture_circuit>(std::move(nodes), with_caps ? 4 : 1);
    for (std::uint64_t r = 0; r < side; ++r)
        for (std::uint64_t k = 0; k < side; ++k) {
            std::uint64_t const i = r * side + k + 1;
            c->add<newton_test::current_source>(0, i, 1e-3);
            c->add<newton_test::resistor>(i, 0, 1e-3);
            c->add<newton_test::cubic>(i, 1e-3, true);
            if (k + 1 < side)
                c->add<newton_test::resistor>(i, i + 1, 1e-3);
            if (r + 1 < side)
                c->add<newton_test::resistor>(i, i + side, 1e-3);
            if (with_caps)
                c->add<newton_test::capacitor>(i, 0, 1e-9);
        }
    c->build();
    return c;
}

void BM_dc_operating_point(benchmark::State& state) {
    newton_test::register_solver_options();
    // About five devices a node: its source, its shunt resistor, its cubic load and half of
    // the four links to its neighbours.
    auto const nodes =
        static_cast<std::int64_t>(std::llround(static_cast<double>(state.range(0)) / 5.0));
    auto c = cubic_grid(nodes, false);
    auto const limit = threads(state, 1);
    voltaic::newton::newton nr(c->results);
    nr.init(c.get(), &c->system);
    nr.max_iterations = 100;
    nr.setup_node_tolerance_source("pointlocal", "pointlocal");
    auto& st = osprey::os::stats::instance();
    char const* const phases[] = {"Solver: Eval", "Solver: Load rhs", "Solver: Check",
                                  "Solver: Load jac", "Solver: Solve"};
    double phase_time[5] = {};
    std::uint64_t iterations = 0;
    std::uint64_t allocations = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        std::fill(c->results.solutions[0], c->results.solutions[0] + c->equation_count, 0.0);
        nr.reset_timer();
        std::uint64_t const allocated_before = bench_allocations::count();
        state.ResumeTiming();
        bool const ok = nr.loop();
        state.PauseTiming();
        allocations += bench_allocations::count() - allocated_before;
        double const v = c->results.solutions[0][1];
        failed = failed || !ok || std::fabs(v - 0.6823278038280193) > 1e-5;
        iterations += nr.iterations;
        for (int p = 0; p < 5; ++p)
            phase_time[p] += st.get_profile(phases[p]).get_wall_time();
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("the grid did not reach its operating point");
    auto const per = [&](double t) {
        return t / static_cast<double>(std::max<std::uint64_t>(iterations, 1));
    };
    state.counters["devices"] = static_cast<double>(c->devices.size());
    state.counters["iterations/run"] =
        static_cast<double>(iterations) / static_cast<double>(state.iterations());
    // Allocations of a whole solve (its first iteration sizes the work) per iteration.
    state.counters["allocs/it"] = per(static_cast<double>(allocations));
    state.counters["allocs/run"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["eval_s/it"] = per(phase_time[0]);
    state.counters["rhs_s/it"] = per(phase_time[1]);
    state.counters["check_s/it"] = per(phase_time[2]);
    state.counters["jac_s/it"] = per(phase_time[3]);
    state.counters["solve_s/it"] = per(phase_time[4]);
}
void dc_args(benchmark::internal::Benchmark* b) {
    for (std::int64_t n : {10000, 100000, 1000000})
        for (std::int64_t t : {1, 2, 4, 8})
            b->Args({n, t});
}
BENCHMARK(BM_dc_operating_point)
    ->Apply(dc_args)
    ->ArgNames({"devices", "threads"})
    ->Unit(benchmark::kMillisecond);

// --- (c) and (d) transients: a run of backward-Euler points of 1 us.

voltaic::newton::newton_input point(bool turbo, bool latency) {
    voltaic::newton::newton_input in;
    in.mxit = 50;
    in.ordi = 1;
    in.ordp = 0;
    in.turbo = turbo;
    in.turby = turbo ? 3 : 0;
    in.dmu = latency;
    return in;
}

void next_point(fixture_circuit& c) {
    std::copy(c.results.solutions[0], c.results.solutions[0] + c.equation_count,
              c.results.solutions[1]);
    std::copy(c.results.charges[0], c.results.charges[0] + c.equation_count, c.results.charges[1]);
}

// A ladder of cubic loads with 1 nF at every node, fed 1 mA at its first node, links of
// 1 kOhm: the far end hardly moves in the first points, which latency exploits.
std::unique_ptr<fixture_circuit> cubic_ladder(std::int64_t length) {
    std::vector<newton_test::node_info> nodes(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = {"l" + std::to_string(i + 1), newton_circuit::node_nonlinear};
    auto c = std::make_unique<fixture_circuit>(std::move(nodes), 4);
    c->add<newton_test::current_source>(0, 1, 1e-3);
    for (std::int64_t i = 1; i <= length; ++i) {
        auto const node = static_cast<std::uint64_t>(i);
        c->add<newton_test::cubic>(node, 1e-3, true);
        c->add<newton_test::capacitor>(node, 0, 1e-9);
        if (i < length)
            c->add<newton_test::resistor>(node, node + 1, 1e-3);
    }
    c->build();
    c->lte->set_tolerances(1.0, 0.0);
    for (int k = 0; k < 3; ++k)
        c->results.steps[k] = 1e-6;
    return c;
}

void BM_ladder_transient(benchmark::State& state) {
    newton_test::register_solver_options();
    bool const accelerated = state.range(1) != 0;
    std::uint64_t full = 0, partial = 0, lus = 0, points = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = cubic_ladder(state.range(0));
        voltaic::newton::newton_partial n(c->results);
        n.init(c.get(), &c->system);
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        failed = failed || (accelerated && !n.enable_dmu(0.1, 0.0, 0.0));
        quiet_stdout quiet;
        state.ResumeTiming();
        for (int p = 0; p < 20; ++p) {
            auto const r = n.loop(point(accelerated, accelerated));
            if (r.fail) {
                failed = true;
                break;
            }
            next_point(*c);
        }
        state.PauseTiming();
        full += static_cast<std::uint64_t>(c->full_passes);
        partial += static_cast<std::uint64_t>(c->dmu_passes);
        lus += n.total_lus;
        points += 20;
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("latency could not be enabled or a ladder point failed");
    auto const per_run = [&](std::uint64_t v) {
        return static_cast<double>(v) / static_cast<double>(state.iterations());
    };
    state.counters["#EvalAll"] = per_run(full);
    state.counters["#EvalDmuAll"] = per_run(partial);
    state.counters["#total LUs"] = per_run(lus);
    state.counters["points"] = per_run(points);
}
BENCHMARK(BM_ladder_transient)
    ->ArgsProduct({{1000, 10000}, {0, 1}})
    ->ArgNames({"nodes", "turbo_latency"})
    ->Unit(benchmark::kMillisecond);

// (d) the same transient points on a linear RC mesh with cubic loads, solved directly or by
// GMRES preconditioned with the factors of an earlier point.
void BM_rc_mesh_krylov(benchmark::State& state) {
    newton_test::register_solver_options();
    bool const krylov = state.range(1) != 0;
    std::uint64_t lus = 0;
    bool failed = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = cubic_grid(state.range(0), true);
        c->lte->set_tolerances(1.0, 0.0);
        for (int k = 0; k < 3; ++k)
            c->results.steps[k] = 1e-6;
        voltaic::newton::newton_partial n(c->results);
        n.init(c.get(), &c->system);
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        quiet_stdout quiet;
        state.ResumeTiming();
        for (int p = 0; p < 10; ++p) {
            auto const r =
                krylov ? n.loop_krylov(point(false, false)) : n.loop(point(false, false));
            if (r.fail) {
                failed = true;
                break;
            }
            next_point(*c);
        }
        state.PauseTiming();
        lus += n.total_lus;
        state.ResumeTiming();
    }
    if (failed)
        state.SkipWithError("a mesh point failed");
    state.counters["#total LUs"] =
        static_cast<double>(lus) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_rc_mesh_krylov)
    ->ArgsProduct({{1089, 10000, 90000}, {0, 1}})
    ->ArgNames({"nodes", "krylov"})
    ->Unit(benchmark::kMillisecond);

} // namespace
