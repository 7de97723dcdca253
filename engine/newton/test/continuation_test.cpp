// Source stepping, Gmin stepping and pseudo-transient continuation on fixture circuits.
#include "voltaic/newton/homotopy.h"
#include "voltaic/newton/newton_ptc.h"
#include "voltaic/newton/pst.h"

#include "newton_test_support.h"
#include "voltaic_test/capture.h"

#include "osprey/options.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using newton_test::csCubicRoot;
using newton_test::cubic_circuit;
using newton_test::divider;
using newton_test::fixture_circuit;
using newton_test::newton_circuit;
using newton_test::tighten;
using voltaic::newton::newton_status;
using voltaic::newton::pst;
using voltaic::newton::src_stepping;

using Continuation = newton_test::NewtonTest;

// Source stepping whose Newton runs are scripted: each step "converges" in `iterations` or
// fails, and the lambda of every step is recorded.
struct scripted_stepping : src_stepping {
    using src_stepping::src_stepping;
    void solve_modified_ckt() override {
        seen.push_back(lambda);
        iterations = script_iterations;
        status.flags =
            converge
                ? (newton_status::update_ok | newton_status::kcl_ok | newton_status::solution_sane)
                : 0;
        ++step_count;
    }
    std::vector<double> seen;
    std::uint64_t script_iterations = 3;
    bool converge = true;
};

TEST_F(Continuation, SourceSteppingScheduleGrowsAndShrinksLambda) {
    divider d;
    {
        scripted_stepping s(d.c.results);
        s.init(&d.c, &d.c.system);
        EXPECT_TRUE(s.loop());
        EXPECT_EQ(s.seen, (std::vector<double>{0.01, 0.02, 0.04, 0.08, 0.16, 0.32, 0.64}));
        EXPECT_EQ(s.lambda, 1.0); // clamped at full strength, where the stepping stops
        EXPECT_EQ(s.saved_lambda, 0.64);
        EXPECT_EQ(s.max_iterations, 15U);
    }
    {
        scripted_stepping s(d.c.results);
        s.init(&d.c, &d.c.system);
        s.converge = false;
        EXPECT_FALSE(s.loop());
        EXPECT_EQ(s.seen, (std::vector<double>{0.01, 0.0025}));
        EXPECT_DOUBLE_EQ(s.lambda, 0.000625); // below 0.001: given up
    }
    struct row {
        std::uint64_t iterations;
        double factor;
    };
    for (auto const& t : std::vector<row>{{3, 2.0}, {4, 1.5}, {5, 1.0}, {9, 1.0}, {10, 0.5}}) {
        scripted_stepping s(d.c.results);
        s.iterations = t.iterations;
        s.status.flags =
            newton_status::update_ok | newton_status::kcl_ok | newton_status::solution_sane;
        EXPECT_EQ(s.get_stepping_ratio_iter(), t.factor) << t.iterations;
    }
}

TEST_F(Continuation, StepLimitsOfTheFrameAndOfSourceStepping) {
    divider d;
    scripted_stepping s(d.c.results);
    s.init(&d.c, &d.c.system);
    s.step_limit = 5;
    s.lambda = 0.5;
    s.step_count = 5;
    EXPECT_TRUE(s.is_finished_lvl2());                             // reaches the limit
    EXPECT_FALSE(s.voltaic::newton::homotopy::is_finished_lvl2()); // the frame needs more
    s.step_count = 6;
    EXPECT_TRUE(s.voltaic::newton::homotopy::is_finished_lvl2());
}

TEST_F(Continuation, SourcesScaleThemselvesOnceAtTheRatio) {
    divider d;
    src_stepping s(d.c.results);
    s.init(&d.c, &d.c.system);
    s.lambda = 0.5;
    s.solve_modified_ckt();
    ASSERT_TRUE(s.is_converged());
    EXPECT_NEAR(d.c.results.solutions[0][2], 3.75, 1e-12); // half of 7.5, not a quarter
    EXPECT_EQ(s.step_count, 1U);
    EXPECT_EQ(d.c.input.mode_flags & (newton_test::device_input::evSourceScale |
                                      newton_test::device_input::evDcSourceStep),
              0U);
    s.squelch = true;
    s.lambda = 1.0;
    s.initialize();
    EXPECT_EQ(d.c.input.mode_flags & newton_test::device_input::evDcSourceStep,
              newton_test::device_input::evDcSourceStep);
    EXPECT_EQ(d.c.input.source_scale_ratio, 1.0);
}

TEST_F(Continuation, GminSteppingAdaptsItsConductanceFromTheResidualNorms) {
    cubic_circuit f;
    voltaic::newton::newton_ptc p(f.c.results);
    p.init(&f.c, &f.c.system);
    EXPECT_EQ(p.name, "Gmin stepping");
    EXPECT_EQ(p.damping_matrix, f.c.damping_matrix);
    struct row {
        double norm, reference, previous, gmin_before;
        std::uint64_t solutions;
        double gmin_after, norm_after;
        char const* why;
        double floor = 0.0; // left by an overflowing update
    };
    for (auto const& t : std::vector<row>{
             {5e-7, 1.0, 1.0, 0.5, 3, 1e-13, 5e-7, "below vntol: the smallest conductance at once"},
             {2.0, 1.0, 1.0, 0.5, 3, 1.0, 1.0,
              "above the reference: the largest, against the reference"},
             {0.5, 1.0, 1.0, 0.5, 3, 0.25, 0.5, "the ratio of the norms"},
             {0.1, 1.0, 0.5, 0.5, 3, 0.1, 0.1, "a ratio below one half stands"},
             {0.99, 1.0, 1.0, 0.5, 3, 0.25, 0.99, "a slowly falling residual halves it"},
             {0.8, 1.0, 0.4, 0.25, 3, 0.5, 0.8, "a growing residual raises it by the ratio"},
             {0.1, 1.0, 1.0, 0.5, 3, 0.2, 0.1, "the floor of an overflow stops the descent", 0.2},
             {0.8, 1.0, 0.4, 0.25, 3, 0.5, 0.8, "the floor does not hold a rise", 0.6},
             {1e-4, 1.0, 1.0, 1e-12, 3, 1e-13, 1e-4, "clamped at the smallest"},
             {0.5, 9.0, 9.0, 0.5, 0, 0.5, 0.5, "the first solve re-bases both norms"}}) {
        SCOPED_TRACE(t.why);
        f.c.rhs[1] = t.norm;
        p.residual_norm = t.previous;
        p.reference_residual_norm = t.reference;
        p.step_gmin = t.gmin_before;
        p.solutions = t.solutions;
        p.overflow_floor = t.floor;
        p.get_next_gmin();
        EXPECT_DOUBLE_EQ(p.overflow_floor, 0.7 * t.floor); // it shrinks every iteration
        EXPECT_DOUBLE_EQ(p.step_gmin, t.gmin_after);
        EXPECT_DOUBLE_EQ(p.residual_norm, t.norm_after);
        EXPECT_EQ(f.c.input.further[0], p.step_gmin);
    }
}

// At x = 0 the cubic circuit's update is 1e-3 A over 1e-3 S plus the added conductance: near
// 1 V while the conductance is small. An update beyond the limit is solved again with the
// conductance three times larger, until it is within the limit or the conductance is at its
// largest, where the update stands as it is; half the conductance reached is the floor of the
// next descent.
TEST_F(Continuation, GminSteppingRaisesItsConductanceOverAnUpdateBeyondTheLimit) {
    struct row {
        double limit, gmin_after;
        std::uint64_t solves;
        char const* why;
    };
    for (auto const& t :
         std::vector<row>{{1e9, 1e-6, 1, "within the limit: solved once"},
                          {0.6, 7.29e-4, 7, "six raises bring it within 0.6 V"},
                          {1e-9, 1.0, 14, "the largest conductance ends the raising"}}) {
        SCOPED_TRACE(t.why);
        cubic_circuit f;
        voltaic::newton::newton_ptc p(f.c.results);
        p.init(&f.c, &f.c.system);
        p.initialize();
        // Ten times "voltmax" while "check_dcmax" holds, as in the transient Newton.
        auto const& o = osprey::options::instance();
        EXPECT_EQ(p.max_update_limit, o.get_option_as<bool>("check_dcmax")
                                          ? 10.0 * o.get_option_as<double>("voltmax")
                                          : 1e9);
        p.max_update_limit = t.limit;
        p.evaluate_nl_dev();
        p.form_rhs();
        p.step_gmin = 1e-6;
        p.load_jac();
        p.solve_linsys();
        EXPECT_NEAR(p.step_gmin, t.gmin_after, 1e-12 * t.gmin_after);
        if (t.solves > 1) {
            EXPECT_EQ(f.c.input.further[0], p.step_gmin);
        }
        EXPECT_EQ(p.solutions, t.solves);
        EXPECT_DOUBLE_EQ(p.overflow_floor, t.solves > 1 ? 0.5 * p.step_gmin : 0.0);
        EXPECT_NE(p.status.flags & newton_status::solve_usable, 0U);
        // The update held is the solve at the last conductance.
        double const per_pattern = p.damping_matrix->nonzeros > 0 ? 2.0 : 1.0;
        EXPECT_NEAR(p.dx[1], 1e-3 / (1e-3 + per_pattern * p.step_gmin), 1e-12);
    }
}

TEST_F(Continuation, GminSteppingSolvesTheCircuitWithoutTheAddedConductance) {
    cubic_circuit f;
    voltaic::newton::newton_ptc p(f.c.results);
    p.init(&f.c, &f.c.system);
    // From 1 S down to the circuit's millisiemens the conductance follows the residual.
    p.max_iterations = 20000;
    tighten(p);
    p.relaxed_start = true; // ignored: no relaxed start in Gmin stepping
    ASSERT_TRUE(p.loop());
    EXPECT_NEAR(f.c.results.solutions[0][1], csCubicRoot, 1e-9);
}

TEST_F(Continuation, PseudoTransientContinuationReachesTheOperatingPoint) {
    for (double factor : {1.0, 1e12}) {
        SCOPED_TRACE(factor);
        cubic_circuit f(true, 1, 1e-12);
        pst p(f.c.results);
        p.init(&f.c, &f.c.system);
        tighten(p);
        p.capacitance_factor = factor;
        ASSERT_TRUE(p.loop());
        EXPECT_NEAR(f.c.results.solutions[0][1], csCubicRoot, 1e-9);
        EXPECT_EQ(p.capacitance_factor, 1.0); // back to the default after the run
        EXPECT_TRUE(p.ramp_sources);
        EXPECT_EQ(p.lambda_max, -1.0);
        EXPECT_GE(f.c.kcl_markings, 1);
        EXPECT_EQ(
            p.current_settings().rfind("PST: ramp_time = 1e+06, stop_time = 1e+14, pst_time=", 0),
            0U);
    }
}

// Both ways of freeing the four arrays give their storage back; the next init sizes them
// again and the run reaches the same point.
TEST_F(Continuation, PseudoTransientArraysAreGivenBackAndMadeAgain) {
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole);
        cubic_circuit f(true, 1, 1e-12);
        pst p(f.c.results);
        p.init(&f.c, &f.c.system);
        tighten(p);
        ASSERT_TRUE(p.loop());
        double const first = f.c.results.solutions[0][1];
        std::size_t const entries = p.anchor_solution.size();
        ASSERT_GT(entries, 0U);
        if (whole)
            p.free_mem();
        else
            p.release_arrays();
        for (std::vector<double> const* v :
             {&p.anchor_solution, &p.last_solution, &p.candidate_solution, &p.anchor_offset})
            EXPECT_EQ(v->capacity(), 0U);
        f.c.results.solutions[0][1] = 0.0;
        p.init(&f.c, &f.c.system);
        for (std::vector<double> const* v :
             {&p.anchor_solution, &p.last_solution, &p.candidate_solution, &p.anchor_offset})
            EXPECT_EQ(v->size(), entries);
        ASSERT_TRUE(p.loop());
        EXPECT_EQ(f.c.results.solutions[0][1], first);
    }
}

TEST_F(Continuation, FailedFinalNewtonWithoutABetterIterateWarnsAndFails) {
    osprey::options::instance().set_option_as<int>("itl2", 0); // the final Newton cannot converge
    cubic_circuit f;
    pst p(f.c.results);
    p.init(&f.c, &f.c.system);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(p.loop());
    EXPECT_EQ(messages.lines(),
              (std::vector<std::string>{"vlt/warning SOLVER-13 0|0.01", "vlt/warning SOLVER-14"}));
    EXPECT_FALSE(p.is_converged());
}

TEST_F(Continuation, SkippingTheFinalNewtonNeverAcceptsTheContinuationPoint) {
    osprey::options::instance().set_option_as<bool>("pst_skip_newton", true);
    cubic_circuit f;
    pst p(f.c.results);
    p.init(&f.c, &f.c.system);
    EXPECT_FALSE(p.loop());
    EXPECT_EQ(p.status.flags & newton_status::update_ok, 0U);
}

TEST_F(Continuation, ConvergedStepsPastAThousandRaiseTheSmallestStep) {
    cubic_circuit f;
    pst p(f.c.results);
    p.init(&f.c, &f.c.system);
    p.lambda = 5e4;
    p.iterations = 3;
    p.save_lambda();
    EXPECT_EQ(p.lambda_min, 1.0);
    p.lambda = 2e11;
    p.save_lambda();
    EXPECT_DOUBLE_EQ(p.lambda_min, 20.0);
    EXPECT_EQ(p.candidate_time, 2e11);
}

} // namespace
