// Transient step control per time point.
//   server_point        one accepted point's requests to the time-step server with the clients
//                       of the error-controlled schemes ("lte"): the backup questions, the
//                       acceptance, the forward step with its check passes and the end tests.
//                       A periodic breakpoint every 10 points and a measure window keep the
//                       targets moving; the devices report no events.
//   newton_point/10     one transient Newton point (backward Euler) of a 10-node ladder of
//                       cubic loads with 1 nF at every node, for scale.
// Aim: the server's share of a point under 10 % of the point on a 10-node circuit.
#include "fixture_circuit.h"
#include "step_fixture.h"

#include "voltaic/circuit/results.h"
#include "voltaic/newton/newton_turbo.h"
#include "voltaic/output_control/controller.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/transient/timestep_clients.h"
#include "voltaic/transient/timestep_event_clients.h"
#include "voltaic/transient/timestep_server.h"

#include <granite/params/scope.h>
#include <osprey/id.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace ti = voltaic::analysis::analysis_tran_impl;

// Plays the part of the transient loop towards the server, without solving a circuit: the time
// measured is that of the server, its clients and the small fixture they question.
void BM_server_point(benchmark::State& state) {
    transient_test::step_circuit circuit;
    voltaic::solver::results results(4, 1);
    results.size = 11;
    results.allocate_solution_mem();
    voltaic::output::controller ctl;
    granite::scope scope;
    osprey::id const task{"timestep_bench"};
    auto const oid = ctl.register_analysis(task, "transient", "", voltaic::anal_id::evTran, &scope);

    voltaic::analysis::breakpoints list;
    voltaic::analysis::breakpoint_scheduler_periodic period(1e-8);
    granite::circuit::owned_name_text const source_name("v1");
    voltaic::analysis::breakpoint corner;
    corner.time = 1e-8;
    corner.source = granite::circuit::id(source_name.get(), granite::circuit::id::evDevice);
    // The breakpoint holds the address of `period`, so the scheduler has to stay alive while the
    // list is in use.
    corner.scheduler = &period;
    list.add_breakpoint(corner);
    list.merge_epsilons();

    // With steps no longer than the tmax of 1e-8 set below, this is at least 1e8 points away.
    double const tstop = 1.0; // never reached while timing
    ti::timestep_client_tmax tmax;
    ti::timestep_client_breakpoints brk(list);
    ti::timestep_client_boundstep bound(circuit);
    ti::timestep_client_integration lte;
    ti::timestep_client_dvdt dvdt(circuit, results);
    ti::timestep_client_tstop stop;
    ti::timestep_client_tstart start;
    ti::timestep_client_tpunch punch;
    ti::timestep_client_measures measures(ctl, task, oid);
    ti::timestep_client_discontinuity disc(circuit, results);
    ti::timestep_client_devices dev(circuit);
    tmax.tmax = 1e-8;
    // The run starts at time 0, so the distance still to go equals the target itself. The measure
    // window's start at 0.5 is set up the same way.
    stop.approach.next = tstop;
    stop.approach.remaining = tstop;
    measures.tstop = tstop;
    measures.windows.add_window(5e-10, 0.5, 0.6);
    measures.approach.next = 0.5;
    measures.approach.remaining = 0.5;

    // Declared after the clients it is given by reference, so it is destroyed before them.
    voltaic::analysis::timestep_server server(circuit);
    server.min_step = 1e-15;
    std::pair<char const*, voltaic::analysis::timestep_client*> const set[] = {
        {"tmax", &tmax},          {"breakpoints", &brk}, {"boundstep", &bound},
        {"integration", &lte},    {"dvdt", &dvdt},       {"tstop", &stop},
        {"tstart", &start},       {"tpunch", &punch},    {"measures", &measures},
        {"discontinuity", &disc}, {"devices", &dev}};
    for (auto const& [name, client] : set)
        server.register_static_client(name, *client);

    // Asked once all clients are registered and min_step is set, so the first step can take them
    // into account.
    ti::timestep step = server.get_first_step();
    // There is no earlier step yet, so the first backup question gets the same step twice.
    ti::timestep last = step;
    ti::timepoint_result result;
    result.ltefree = false;
    ti::timestep_input in;
    in.terat = 0.1;
    double t = 0.0;
    std::int64_t points = 0;
    bool trnoise = false;
    for (auto _ : state) {
        // The questions are asked for their cost: the loop accepts the point whatever the answer.
        // The second one follows when the first reports neither a discontinuity nor a search.
        auto const b = server.get_backup({}, step, last);
        if (!b.discon && !b.search)
            benchmark::DoNotOptimize(server.get_cosim_backup({}, step, last));
        // The time moves to the end of the step before the acceptance, which takes the new time
        // together with the step that led to it.
        t += step.step;
        server.accept_timepoint({t}, step, result);
        // Works as an exclusive or, so the final value depends on every answer and no call can be
        // dropped: the answers true, true give true, then false.
        trnoise = server.allowed_to_trnoise() != trnoise;
        // The step just taken has to be saved here, because the forward step overwrites `step` two
        // lines on.
        in.prev = step.step;
        in.lastp = t;
        step = server.get_forward_step(in);
        last = step;
        // The || stops at the first true answer, so all three questions are asked as long as the
        // first two say no.
        benchmark::DoNotOptimize(server.is_last_step(step) || server.at_end() ||
                                 server.allowed_to_output());
        ++points;
    }
    state.counters["points"] = static_cast<double>(points);
    // Scaling the points by 1e-6 makes the inverted rate come out in microseconds: 2e6 points in 1
    // s give 0.5.
    state.counters["us_per_point"] =
        benchmark::Counter(static_cast<double>(points) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(trnoise);
}
BENCHMARK(BM_server_point);

// Solver listings go nowhere while the Newton point runs.
struct quiet_stdout {
    // rdbuf installs the new buffer and returns the old one, which is kept for the destructor.
    // `sink` must stay declared before `saved`, since members are built in that order and its
    // buffer is needed here.
    quiet_stdout() : saved(std::cout.rdbuf(sink.rdbuf())) {}
    // The destructor's body runs before the members go, so std::cout is back on its own buffer
    // before `sink` is destroyed.
    ~quiet_stdout() { std::cout.rdbuf(saved); }
    quiet_stdout(quiet_stdout const&) = delete;
    quiet_stdout& operator=(quiet_stdout const&) = delete;
    std::ostringstream sink;
    std::streambuf* saved;
};

// Solves one point per iteration on a circuit built once, and makes each solution the history of
// the next point.
void BM_newton_point(benchmark::State& state) {
    newton_test::register_solver_options();
    auto const length = static_cast<std::size_t>(state.range(0));
    std::vector<newton_test::node_info> nodes(length);
    for (std::size_t i = 0; i < length; ++i)
        nodes[i] = {"l" + std::to_string(i + 1), newton_test::newton_circuit::node_nonlinear};
    newton_test::fixture_circuit c(std::move(nodes), 4);
    c.add<newton_test::current_source>(0, 1, 1e-3);
    for (std::size_t i = 1; i <= length; ++i) {
        c.add<newton_test::cubic>(i, 1e-3, true);
        c.add<newton_test::capacitor>(i, 0, 1e-9);
        // The last node has no neighbour to the right: ten nodes get nine resistors.
        if (i < length)
            c.add<newton_test::resistor>(i, i + 1, 1e-3);
    }
    c.build();
    c.lte->set_tolerances(1.0, 0.0);
    // The same step length in all three history slots stands for a run at a constant step.
    for (int k = 0; k < 3; ++k)
        c.results.steps[k] = 1e-6;
    voltaic::newton::newton_partial n(c.results);
    n.init(&c, &c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    // Lives to the end of the function, so the listings are dropped during the loop and std::cout
    // is restored on return.
    quiet_stdout quiet;
    voltaic::newton::newton_input in;
    in.mxit = 50;
    in.ordi = 1;
    std::int64_t points = 0;
    bool failed = false;
    for (auto _ : state) {
        auto const r = n.loop(in);
        // Once set, it stays set, so a failure at an early point is still known after the loop,
        // where it is reported.
        failed = failed || r.fail;
        // Moves the new solution into the slot of the previous point. The charges below must move
        // with it, because the next point's capacitor currents come from the change against the
        // previous point.
        std::copy(c.results.solutions[0], c.results.solutions[0] + c.equation_count,
                  c.results.solutions[1]);
        std::copy(c.results.charges[0], c.results.charges[0] + c.equation_count,
                  c.results.charges[1]);
        ++points;
    }
    // Marks the run as failed, so a time from points that did not solve is not taken for a result.
    if (failed)
        state.SkipWithError("a ladder point failed");
    state.counters["us_per_point"] =
        benchmark::Counter(static_cast<double>(points) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_newton_point)->Arg(10)->ArgName("nodes");

} // namespace
