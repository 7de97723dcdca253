/*
 * Runs whole Newton loops on small circuits, with the base solver and the operating-point solver,
 * and checks solutions against closed forms and counters against exact numbers. A test typically
 * builds a circuit, constructs the solver on its results, calls init with the circuit and its
 * system, then sets limits and tolerances before loop. The solution is read from solutions[0],
 * which is also the start value of the next loop on the same circuit. Options live in one shared
 * instance, so a test sets them before the init or loop that has to see them.
 */
#include "voltaic/newton/newton.h"
#include "voltaic/newton/newton_op.h"

#include "newton_test_support.h"
#include "voltaic_test/capture.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"

#include "osprey/options.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using newton_test::csCubicRoot;
using newton_test::cubic_circuit;
using newton_test::divider;
using newton_test::fixture_circuit;
using newton_test::tighten;
using voltaic::newton::newton;
using voltaic::newton::newton_op;
using voltaic::newton::newton_status;

using NewtonCore = newton_test::NewtonTest;

// Each iteration costs exactly one full device evaluation, so the solver's two counters and the
// circuit's own count of passes must agree for both solvers.
TEST_F(NewtonCore, CubicDeviceReachesTheRootOfItsCircuit) {
    for (bool op : {false, true}) {
        SCOPED_TRACE(op ? "operating-point Newton" : "base Newton");
        cubic_circuit f;
        std::unique_ptr<newton> n =
            op ? std::make_unique<newton_op>(f.c.results) : std::make_unique<newton>(f.c.results);
        n->init(&f.c, &f.c.system);
        n->max_iterations = 50;
        tighten(*n);
        ASSERT_TRUE(n->loop());
        EXPECT_NEAR(f.c.results.solutions[0][1], csCubicRoot, 1e-9);
        EXPECT_GE(n->iterations, 3U);
        EXPECT_EQ(n->iterations, static_cast<std::uint64_t>(f.c.full_passes));
        EXPECT_EQ(n->total_evaluations, n->iterations);
    }
}

TEST_F(NewtonCore, NonlinearOperatingPointNeedsThreeIterationsEvenFromItsSolution) {
    cubic_circuit f;
    newton_op n(f.c.results);
    n.init(&f.c, &f.c.system);
    tighten(n);
    // Started at the root, the updates are negligible from the first iteration on, so only the KCL
    // rule keeps the loop going.
    f.c.results.solutions[0][1] = csCubicRoot;
    ASSERT_TRUE(n.loop());
    EXPECT_EQ(n.iterations, 3U); // KCL fails by definition in iterations 1 and 2
}

TEST_F(NewtonCore, LinearDividerTakesOneEvaluationOneSolveAndOneFactorisation) {
    divider d;
    newton n(d.c.results);
    n.init(&d.c, &d.c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    ASSERT_TRUE(n.loop());
    // The divider gives 10 V * 3000 / 4000 = 7.5 V, and 10 V over 4000 Ohm flows through the
    // source with a negative sign.
    EXPECT_NEAR(d.c.results.solutions[0][2], 7.5, 1e-12);
    EXPECT_NEAR(d.c.results.solutions[0][3], -10.0 / 4000.0, 1e-15); // the branch current
    voltaic_test::stdout_capture out;
    n.print_status();
    // The devices count as out of date because the one solve changed the solution after the one
    // evaluation, and a linear circuit needs no second one.
    EXPECT_EQ(out.text(), "Update is okay, limiting is off, KCL is okay, solution is okay, devices "
                          "are out of date, AMS is okay, "
                          "par_gmin is off\n#evaluations = 1, #solutions = 1, #total eval = 1, "
                          "#total sol= 1, #total LUs = 1\n");
}

// On a static-pattern matrix, an operating point whose Jacobian repeats (a linear circuit solved
// again, as at the next sweep point) solves with the factors the matrix still holds: no load,
// no factorisation, no copies of values or factors kept. The base solver factors every time;
// both give the same solution bit for bit.
TEST_F(NewtonCore, RepeatedLinearOperatingPointOnAStaticPatternMatrixFactorsOnce) {
    // Results are copied out by value, since the circuit and the solver end with the lambda.
    struct run {
        std::vector<double> solution;
        std::uint64_t lus = 0;
        std::uint64_t copies = 0;
        int checks = 0;
    };
    const auto solve = [](bool op) {
        divider d;
        // Damped diagonals are raised in the matrix itself, which no repeat can skip.
        d.c.damping_matrix = nullptr;
        voltaic::matrix::asmp core;
        core.init(d.c.matrix);
        for (voltaic::matrix::ija* s : {d.c.gl.get(), d.c.gnl.get(), d.c.cl.get(), d.c.cnl.get(),
                                        d.c.gmin_ija.get(), d.c.gnorton.get()})
            s->map(core);
        // The static-pattern matrix replaces the circuit's own only after every part matrix is
        // mapped into it, and before init receives the system.
        d.c.system.jacobian = &core;
        std::unique_ptr<newton> n =
            op ? std::make_unique<newton_op>(d.c.results) : std::make_unique<newton>(d.c.results);
        n->init(&d.c, &d.c.system);
        n->setup_node_tolerance_source("pointlocal", "pointlocal");
        run r;
        for (int point = 0; point < 3; ++point) {
            EXPECT_TRUE(n->loop());
            EXPECT_NEAR(d.c.results.solutions[0][2], 7.5, 1e-12);
        }
        // Four entries: index 0 and the three equations of the divider.
        r.solution.assign(d.c.results.solutions[0], d.c.results.solutions[0] + 4);
        r.lus = n->total_lus;
        r.copies = core.speedup_bytes();
        r.checks = d.c.jacobian_checks;
        return r;
    };
    const run base = solve(false), op = solve(true);
    // Three points cost the base solver three factorisations. The operating-point solver factors
    // and checks the Jacobian at the first point and reuses the factors at the other two.
    EXPECT_EQ(base.lus, 3U);
    EXPECT_EQ(op.lus, 1U);
    EXPECT_LT(op.copies, base.copies);
    EXPECT_EQ(op.checks, 1) << "the finite test was made on the very values kept";
    // Comparing bit patterns also catches a difference in the last digit or in the sign of a zero,
    // which a tolerance would hide.
    for (std::size_t i = 0; i < base.solution.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(op.solution[i]),
                  std::bit_cast<std::uint64_t>(base.solution[i]))
            << i;
}

// A limit of 0 ends the loop before any device is evaluated. The run still counts as failed and
// leaves one history entry, whose kind prints as "unknown".
TEST_F(NewtonCore, ZeroIterationLimitEvaluatesNothingAndRecordsAFailureOfNoKind) {
    cubic_circuit f;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.max_iterations = 0;
    EXPECT_FALSE(n.loop());
    EXPECT_EQ(f.c.full_passes, 0);
    ASSERT_EQ(n.status.failure_history.size(), 1U);
    EXPECT_EQ(n.status.failure_history.back().kind, voltaic::newton::fail_none);
    voltaic_test::stdout_capture out;
    n.status.failure_history.back().node = 1; // the history print skips node 0
    n.print_failure_history();
    EXPECT_EQ(out.text(),
              "The Last 1 Failed Nodes:\n0: a" + std::string(39, ' ') + " unknown failed val=0\n");
}

TEST_F(NewtonCore, ARunInWhichDevicesAlwaysLimitNeverConverges) {
    cubic_circuit f;
    // Limiting outlasts the seven iterations allowed, so no iteration gets as far as the
    // convergence tests and all seven are counted under fail_none.
    f.device->limiting_evaluations = 1000;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.max_iterations = 7;
    EXPECT_FALSE(n.loop());
    EXPECT_EQ(n.iterations, 7U);
    // Limiting suppresses the tests: no failure was recorded in this run.
    EXPECT_EQ(n.status.fail_kind, voltaic::newton::fail_none);
    EXPECT_EQ(n.status.kind_counts[voltaic::newton::fail_none], 7U);
}

TEST_F(NewtonCore, InsaneRightHandSideEndsTheRunAtOnce) {
    // 1e39 A is finite in double precision but beyond the single-precision bound.
    fixture_circuit c({{"a", newton_test::newton_circuit::node_nonlinear}});
    c.add<newton_test::current_source>(0, 1, 1e39);
    c.add<newton_test::resistor>(1, 0, 1.0);
    c.build();
    newton n(c.results);
    n.init(&c, &c.system);
    EXPECT_FALSE(n.loop());
    // The largest single-precision number is about 3.4e38, so 1e39 clears both the sane and the
    // finite flag, and the loop gives up without using its remaining iterations.
    EXPECT_EQ(n.iterations, 1U);
    EXPECT_EQ(n.status.flags & (newton_status::solution_sane | newton_status::finite), 0U);
    EXPECT_EQ(n.status.flags & newton_status::devices_current, 0U);
}

TEST_F(NewtonCore, FailureHistoryKeepsThirtyRunsAndNodeCountsKeepCounting) {
    cubic_circuit f;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.max_iterations = 1;
    for (int run = 0; run < 31; ++run) {
        // Without the reset each run would start from the previous result, come closer to the root
        // and in the end converge.
        f.c.results.solutions[0][1] = 0.0;
        EXPECT_FALSE(n.loop());
    }
    EXPECT_EQ(n.status.failure_history.size(), 30U);
    // The history drops its oldest entry at 30, while the counter, kept under a single key for the
    // same failure at node 1, goes on to 31.
    ASSERT_EQ(n.status.node_fail_counts.size(), 1U);
    EXPECT_EQ(n.status.node_fail_counts.begin()->second, 31U);
    EXPECT_EQ(n.status.node_fail_counts.begin()->first.node, 1U);
    // One non-converged iteration per run, counted under its latest failure: the update test.
    EXPECT_EQ(n.status.kind_counts[voltaic::newton::fail_update], 31U);
}

TEST_F(NewtonCore, StickSlipDiscretePassRunsInTheSecondHalfOfTheLimit) {
    // Set before init, which is where the circuit's flag map is requested, once.
    osprey::options::instance().set_option_as<bool>("stick_slip_limiting", true);
    cubic_circuit f;
    f.device->limiting_evaluations = 1000; // never converges: all ten evaluations happen
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    EXPECT_EQ(f.c.id_flag_maps, 1);
    n.max_iterations = 10;
    EXPECT_FALSE(n.loop());
    EXPECT_EQ(f.c.discrete_passes, 4); // evaluations 7 to 10
    EXPECT_EQ(f.c.input.mode_flags & newton_test::device_input::evDiscreteUpdate,
              0U); // cleared by finalize
}

TEST_F(NewtonCore, ParallelGminJoinsJacobianAndRightHandSide) {
    // With a huge parallel gmin the root moves: 1e-3 (1 - v) = 1e-3 v^3 + g v.
    osprey::options::instance().set_option_as<bool>("parallel_gmin", true);
    cubic_circuit f;
    f.c.input.gmin = 1e-3;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.max_iterations = 50;
    tighten(n);
    ASSERT_TRUE(n.loop());
    // Dividing by 1e-3 gives v^3 + 2v - 1 = 0. A gmin missing from the right-hand side would leave
    // the term at v, and one counted twice would make it 3v.
    double const v = f.c.results.solutions[0][1];
    EXPECT_NEAR(v * v * v + 2.0 * v - 1.0, 0.0, 1e-9);
}

TEST_F(NewtonCore, ParallelGminChangedBetweenRunsOfOneSolverTakesEffect) {
    // The solver keeps the options it reads at every point: a change must still reach the next
    // run, in both directions (the root of v^3 + 2v - 1 with gmin, of v^3 + v - 1 without).
    cubic_circuit f;
    f.c.input.gmin = 1e-3;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    n.max_iterations = 50;
    tighten(n);
    for (bool parallel : {true, false, true}) {
        SCOPED_TRACE(parallel ? "parallel_gmin on" : "parallel_gmin off");
        osprey::options::instance().set_option_as<bool>("parallel_gmin", parallel);
        // Each run starts from the root of the previous one, so a stale option would show as a
        // solution that does not move.
        ASSERT_TRUE(n.loop());
        EXPECT_EQ((n.control & newton::parallel_gmin) != 0, parallel);
        double const v = f.c.results.solutions[0][1];
        EXPECT_NEAR(v * v * v + (parallel ? 2.0 : 1.0) * v - 1.0, 0.0, 1e-9);
    }
}

TEST_F(NewtonCore, DebugModeCopiesOnlyTheThreeLowBits) {
    cubic_circuit f;
    newton n(f.c.results);
    n.set_debug_mode(std::bitset<11>(0x7FF));
    // 0x7FF contributes only its low bits, 0x7, to the 0x200 already there. The next call replaces
    // those bits instead of adding to them: 0x2 gives 0x202.
    EXPECT_EQ(n.control, 0x207U); // the Norton bit stays
    n.set_debug_mode(std::bitset<11>(0x2));
    EXPECT_EQ(n.control, 0x202U);
    osprey::options::instance().set_option_as<int>("cml::testmode", 7);
    n.init(&f.c, &f.c.system);
    EXPECT_EQ(n.control, 0x203U); // the option's two lowest bits
}

TEST_F(NewtonCore, RelaxedStartPassesThroughItsStages) {
    for (bool parallel : {false, true}) {
        SCOPED_TRACE(parallel ? "parallel_gmin on" : "parallel_gmin off");
        osprey::options::instance().set_option_as<bool>("parallel_gmin", parallel);
        struct counting : newton_op {
            using newton_op::newton_op;
            // Counts how often the base test already passed, split by whether the relaxed start
            // was still on. The flag is read first because newton_op::is_converged may switch it
            // off during the call.
            bool is_converged() override {
                bool const relaxed = relaxed_start;
                bool const base = newton::is_converged();
                bool const answer = newton_op::is_converged();
                if (base)
                    ++(relaxed ? intercepted : final_ones);
                return answer;
            }
            int intercepted = 0, final_ones = 0;
        };
        cubic_circuit f;
        counting n(f.c.results);
        n.init(&f.c, &f.c.system);
        n.max_iterations = 100;
        tighten(n);
        n.relaxed_start = true;
        ASSERT_TRUE(n.loop());
        // While relaxed, a pass of the base test moves the solver to its next stage instead of
        // ending the loop. That happens twice without parallel gmin, but once when the option
        // already has it on.
        EXPECT_EQ(n.intercepted, parallel ? 1 : 2);
        EXPECT_GE(n.final_ones, 1);
        EXPECT_FALSE(n.relaxed_start);
        EXPECT_DOUBLE_EQ(n.reltol, 1e-9); // restored
        EXPECT_EQ(n.control & newton::skip_kcl, 0U);
        EXPECT_EQ((n.control & newton::parallel_gmin) != 0, parallel);
        EXPECT_NEAR(f.c.results.solutions[0][1], csCubicRoot, 1e-8);
    }
}

TEST_F(NewtonCore, RelaxedStartOnALinearCircuitIsNeverEntered) {
    divider d;
    newton_op n(d.c.results);
    n.init(&d.c, &d.c.system);
    // The request has no effect on a linear circuit: the loop ends after one iteration and no
    // special settings are reported.
    n.relaxed_start = true;
    ASSERT_TRUE(n.loop());
    EXPECT_EQ(n.iterations, 1U);
    EXPECT_EQ(n.current_settings(), "");
}

TEST_F(NewtonCore, RelaxedRunThatHitsTheLimitRestoresItsTolerances) {
    cubic_circuit f;
    newton_op n(f.c.results);
    n.init(&f.c, &f.c.system);
    // Two iterations are too few to leave the relaxed stages, so the failing exit itself must put
    // back reltol and the KCL test, or the next run would inherit loose settings.
    n.max_iterations = 2;
    n.relaxed_start = true;
    EXPECT_FALSE(n.loop());
    EXPECT_FALSE(n.relaxed_start);
    EXPECT_DOUBLE_EQ(n.reltol, 0.001);
    EXPECT_EQ(n.control & newton::skip_kcl, 0U);
}

} // namespace
