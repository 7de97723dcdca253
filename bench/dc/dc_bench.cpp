// The DC analyses on the engine's solver circuit at scale, over flattened circuits of the
// solver circuit's test kinds (the conductance "test_g" and the voltage source "vsource"):
//   op/N        the operating-point analysis of a k x k mesh of 1 kOhm (N = k^2 nodes) fed by
//               1 V supply pads at its four corners, loaded by 1 kOhm to ground at its centre;
//   dc_sweep/N  a DC analysis of 1000 points sweeping one pad from 0 to 0.999 V on such a mesh.
// Counters: evaluations (device passes of the solver), orderings (of the solver matrix, by the
// analyses), points and us_per_point. The set-up (stamping, the first ordering) is not timed.
// Aim: a linear sweep point costs one refactorisation and solve, no re-ordering; at least as
// fast as ngspice (bench/dc/ngspice_dc.sh writes and times the same circuits).
#include "allocation_counter.h"
#include "analysis_fixtures.h"
#include "solver_test_devices.h"
#include "voltaic_test/option_guard.h"

#include "voltaic/analyses/analysis_dc.h"
#include "voltaic/analyses/analysis_op.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/solver/circuit.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <osprey/options.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The solver circuit, counting how often the analyses order the solver matrix again.
class counting_circuit : public voltaic::solver::circuit {
public:
    bool order_matrix(voltaic::matrix::matrix& m) override {
        ++orderings;
        return circuit::order_matrix(m);
    }
    std::uint64_t orderings = 0;
};

// Keeps only the number of points published and the last value of one node: the sweep's
// solutions are not stored.
class counting_output : public analyses_test::recording_output {
public:
    void send_results(osprey::id const&, voltaic::output::output_id const&,
                      voltaic::output::sweep_point const&,
                      voltaic::solver::results const& r) override {
        ++points;
        last = r.solutions[0][probe];
    }
    std::uint64_t probe = 0;
    std::uint64_t points = 0;
    double last = 0.0;
};

class bench_task : public analyses_test::fixture_task {
public:
    voltaic::analysis::output_port& get_output() override { return port; }
    counting_output port;
};

struct mesh {
    explicit mesh(std::int64_t n) {
        osprey::options::instance().set_option_as<int>("fillctrl", 1000);
        solver_test::register_solver_test_devices();
        fc.add_subcircuit("", granite::circuit::subcircuit());
        k = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
        for (std::int64_t i = 0; i < k; ++i)
            for (std::int64_t j = 0; j < k; ++j) {
                if (i + 1 < k)
                    add("rv" + net(i, j), "test_g", net(i, j), net(i + 1, j), "g", 1e-3);
                if (j + 1 < k)
                    add("rh" + net(i, j), "test_g", net(i, j), net(i, j + 1), "g", 1e-3);
            }
        add("v1", "vsource", net(0, 0), "0", "v", 1.0);
        add("v2", "vsource", net(0, k - 1), "0", "v", 1.0);
        add("v3", "vsource", net(k - 1, 0), "0", "v", 1.0);
        add("v4", "vsource", net(k - 1, k - 1), "0", "v", 1.0);
        add("rload", "test_g", net(k / 2, k / 2), "0", "g", 1e-3);
        solver_test::finish_expansion(fc);
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
        c.preprocess();
        c.create_internal_nodes();
        c.topology_check();
        c.stamp_devices();
        c.stamp_matrices();
        c.init_matrix(solver, false);
        task.circuit = &c;
        task.matrix = &solver;
        auto const& centre =
            fc.get_names().lookup_id(granite::circuit::id::evNet, net(k / 2, k / 2));
        task.port.probe = fc.get_nodes().get_node(centre)->get_index();
    }
    void add(std::string const& name, char const* kind, std::string const& p, std::string const& n,
             char const* parameter, double value) {
        solver_test::add_two_pin(fc, name, kind, p, n, parameter, value);
    }
    static std::string net(std::int64_t i, std::int64_t j) {
        return "n" + std::to_string(i) + "_" + std::to_string(j);
    }

    // Registers the options before the circuit's device input reads them.
    voltaic_test::option_guard options;
    std::int64_t k = 0;
    granite::circuit::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    counting_circuit c;
    voltaic::matrix::asmp solver;
    bench_task task;
    granite::scope statement;
};

// Times prepare_run and run of a fresh analysis per iteration (made by `make`, untimed, with
// the console output held back), then reports the last run's counters.
template <class Make> void time_analysis(benchmark::State& state, mesh& m, Make make) {
    std::uint64_t evaluations = 0;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        m.c.orderings = 0;
        m.task.port.points = 0;
        std::uint64_t const before = m.c.num_full_evals;
        auto a = make();
        std::ostringstream quiet;
        auto* old = std::cout.rdbuf(quiet.rdbuf());
        state.ResumeTiming();
        a->prepare_run();
        std::uint64_t const allocated_before = bench_allocations::count();
        benchmark::DoNotOptimize(a->run());
        allocations = bench_allocations::count() - allocated_before;
        state.PauseTiming();
        std::cout.rdbuf(old);
        evaluations = m.c.num_full_evals - before;
        state.ResumeTiming();
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["orderings"] = static_cast<double>(m.c.orderings);
    state.counters["points"] = static_cast<double>(m.task.port.points);
    state.counters["v_centre"] = m.task.port.last;
    // Allocations of the last run per point: solving, device passes and publication together.
    state.counters["allocs_per_point"] =
        static_cast<double>(allocations) /
        static_cast<double>(std::max<std::uint64_t>(m.task.port.points, 1));
    state.counters["us_per_point"] = benchmark::Counter(
        static_cast<double>(m.task.port.points) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_op(benchmark::State& state) {
    mesh m(state.range(0));
    time_analysis(state, m, [&m] {
        m.c.get_op_solution().drop(); // every run solves
        voltaic::analysis::statement_view s{&m.statement, "op", "op1", "", 4};
        auto a = std::make_unique<voltaic::analysis::analysis_op>(s, m.task);
        a->check();
        return a;
    });
}

void BM_dc_sweep(benchmark::State& state) {
    mesh m(state.range(0));
    voltaic::analysis::sweep_info v1;
    v1.var_name = "v1";
    v1.device = static_cast<voltaic::devices::device*>(m.c.find_device("v1"));
    v1.set_sweep_type("points");
    for (int i = 0; i < 1000; ++i)
        v1.sweep_points.push_back(1e-3 * i);
    analyses_test::fixed_request request(&v1);
    time_analysis(state, m, [&m, &request] {
        voltaic::analysis::statement_view s{&m.statement, "dc", "dc1", "", 1};
        auto a = std::make_unique<voltaic::analysis::analysis_dc>(
            s, std::vector<voltaic::analysis::sweep_request const*>{&request}, m.task);
        a->check();
        return a;
    });
}

} // namespace

BENCHMARK(BM_op)->Arg(10000)->Arg(100489)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_dc_sweep)->Arg(1024)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
