// Chord iterations, latency, the partial mode, the Krylov run and the coupled crossing solver.
#include "voltaic/newton/newton_coupled.h"
#include "voltaic/newton/newton_turbo.h"

#include "newton_test_support.h"
#include "voltaic/circuit/cross.h"
#include "voltaic/circuit/node_dmu.h"
#include "voltaic/newton/node_checker.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using newton_test::cubic_circuit;
using newton_test::fixture_circuit;
using newton_test::newton_circuit;
using voltaic::newton::newton_input;
using voltaic::newton::newton_partial;

using Accelerated = newton_test::NewtonTest;

// The cubic load with 1 nF at node a, four history levels, steps of 1 us.
struct cubic_transient {
    cubic_transient() : f(true, 4, 1e-9) {
        f.c.lte->set_tolerances(1.0, 0.0);
        for (int k = 0; k < 3; ++k)
            f.c.results.steps[k] = 1e-6;
    }
    cubic_circuit f;
};

newton_input point() {
    newton_input in;
    in.mxit = 50;
    in.ordi = 1;
    in.ordp = 0;
    return in;
}

TEST_F(Accelerated, TurboRunsOneFullIterationThenItsChordBudgetThenFullOnes) {
    cubic_transient t;
    newton_partial n(t.f.c.results);
    n.init(&t.f.c, &t.f.c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    newton_input in = point();
    in.turbo = true;
    in.turby = 3;
    auto const r = n.loop(in);
    ASSERT_FALSE(r.fail);
    ASSERT_GE(r.iters, 6U) << t.f.c.passes;
    EXPECT_EQ(t.f.c.passes.substr(0, 6), "frrrff");
    // The chord iterations solved with the held factors.
    EXPECT_EQ(n.total_lus, r.iters - 3);
}

TEST_F(Accelerated, LimitingOrNoTurboMakesEveryIterationFull) {
    for (bool lim : {false, true}) {
        cubic_transient t;
        newton_partial n(t.f.c.results);
        n.init(&t.f.c, &t.f.c.system);
        n.setup_node_tolerance_source("pointlocal", "pointlocal");
        newton_input in = point();
        in.turbo = lim;
        in.lim = lim;
        in.turby = 3;
        auto const r = n.loop(in);
        ASSERT_FALSE(r.fail);
        EXPECT_EQ(t.f.c.passes, std::string(r.iters, 'f'));
        EXPECT_EQ(n.total_lus, r.iters);
    }
}

// Two cubic loads, one on a node that never moves (no source): it stays latent.
struct two_nodes {
    two_nodes()
        : c({{"a", newton_circuit::node_nonlinear}, {"b", newton_circuit::node_nonlinear}}, 4) {
        c.add<newton_test::current_source>(0, 1, 1e-3);
        c.add<newton_test::resistor>(1, 0, 1e-3);
        active = &c.add<newton_test::cubic>(1, 1e-3, true);
        c.add<newton_test::capacitor>(1, 0, 1e-9);
        c.add<newton_test::resistor>(2, 0, 1e-3);
        quiet = &c.add<newton_test::cubic>(2, 1e-3, true);
        c.build();
        c.lte->set_tolerances(1.0, 0.0);
        for (int k = 0; k < 3; ++k)
            c.results.steps[k] = 1e-6;
    }
    fixture_circuit c;
    newton_test::cubic* active;
    newton_test::cubic* quiet;
};

TEST_F(Accelerated, LatentDevicesOnlyRefreshTheirStoredContributions) {
    two_nodes t;
    newton_partial n(t.c.results);
    n.init(&t.c, &t.c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    ASSERT_TRUE(n.enable_dmu(0.1, 0.0, 0.0));
    EXPECT_EQ(n.dmu_node_count, 2U);
    EXPECT_EQ(n.min_latent_nodes, 1U); // a fraction that rounds to 0 still asks for one node
    // Node b is latent once its tolerance is known; more latent nodes than the minimum are
    // needed, so count the always-latent list in.
    t.c.always_latent.push_back(2);
    newton_input in = point();
    in.dmu = true;
    n.loop(in);
    EXPECT_GT(t.quiet->dmu_updates, 0);
    EXPECT_EQ(t.active->dmu_updates, 0);
    EXPECT_NE(t.c.passes.find('l'), std::string::npos) << t.c.passes;
    EXPECT_GT(n.latent_total, 0.0);
    voltaic_test::stdout_capture out;
    n.print_timer();
    EXPECT_NE(out.text().find("#update = 0\nPercentage of latent nodes = "), std::string::npos);
}

TEST_F(Accelerated, ConservativePointsNeverUseLatencyInTheirFirstIteration) {
    two_nodes t;
    newton_partial n(t.c.results);
    n.init(&t.c, &t.c.system);
    ASSERT_TRUE(n.enable_dmu(1e6, 0.0, 0.0)); // everything latent
    t.c.always_latent = {1, 2};
    newton_input in = point();
    in.dmu = true;
    in.consv = true;
    n.loop(in);
    ASSERT_FALSE(t.c.passes.empty());
    EXPECT_EQ(t.c.passes[0], 'f');
}

// mark_latency and the latency state's functions are protected: the tests call them on
// records of their own.
struct latency_marker : newton_partial {
    using newton_partial::latency_state;
    using newton_partial::mark_latency;
    using newton_partial::newton_partial;
    using newton_partial::restore_latency_state;
};

// What marking gives on a run of threads: the count, each record's change and state, and the
// flags of every node.
struct marked {
    std::uint64_t latent = 0;
    std::vector<double> change;
    std::vector<bool> state;
    std::vector<std::uint8_t> flags;
};

// Long enough for the marking to go in pieces; every node has a record, some without a KCL
// checker and some without any; updates, residuals and tolerances vary so that either test
// decides, on either side of its bound, and records begin with changes of their own.
marked mark_on(std::size_t threads, std::uint64_t iterations) {
    constexpr std::uint64_t n = 10007;
    two_nodes t;
    latency_marker m(t.c.results);
    m.iterations = iterations;
    m.latency_ratio = 0.5;
    voltaic::solver::node_checker upd(n);
    voltaic::solver::node_checker kcl(n);
    upd.own_values();
    kcl.own_values();
    std::vector<double> rhs(n + 1, 0.0);
    m.dx.assign(n + 1, 0.0);
    m.latency_flags.assign(n + 1, 7);
    m.rhs = rhs.data();
    std::vector<std::unique_ptr<voltaic::solver::node_dmu>> records;
    std::vector<voltaic::solver::node_dmu*> nodes;
    for (std::uint64_t i = 1; i <= n; ++i) {
        m.dx[i] = std::sin(0.37 * static_cast<double>(i)) * 1e-3;
        rhs[i] = std::cos(0.91 * static_cast<double>(i)) * 1e-9;
        upd.tolerance[i] = 1e-3 * static_cast<double>(i % 5);
        kcl.tolerance[i] = 1e-9 * static_cast<double>(i % 3);
        auto d = std::make_unique<voltaic::solver::node_dmu>(i, i % 11 == 0 ? nullptr : &upd,
                                                             i % 4 == 0 ? nullptr : &kcl);
        d->change = i % 2 == 0 ? 1e-4 : 0.0;
        nodes.push_back(d.get());
        records.push_back(std::move(d));
    }
    marked r;
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] { r.latent = m.mark_latency(nodes); });
    for (auto const& d : records) {
        r.change.push_back(d->change);
        r.state.push_back(d->latent);
    }
    r.flags = m.latency_flags;
    return r;
}

TEST_F(Accelerated, LatencyMarkingInPiecesMarksAsOneThreadDoes) {
    for (std::uint64_t iterations : {0U, 3U}) {
        marked const one = mark_on(1, iterations);
        // Both decisions occur, so a piece marked twice or not at all changes something.
        ASSERT_GT(one.latent, 0U);
        ASSERT_LT(one.latent, one.state.size());
        ASSERT_EQ(one.flags[0], 7);
        for (std::size_t threads : {2U, 4U, 7U}) {
            marked const many = mark_on(threads, iterations);
            EXPECT_EQ(many.latent, one.latent) << threads;
            EXPECT_EQ(many.change, one.change) << threads;
            EXPECT_EQ(many.state, one.state) << threads;
            EXPECT_EQ(many.flags, one.flags) << threads;
        }
    }
}

// The node records across accepted and returned points, against a twin that copies them at
// every keep and writes them back at every return. Steps: k keeps the point, m marks every
// record, p marks a third of them, r returns to the kept point, s restores the latency state
// a restart file gave. Each marking has updates of its own, so a copy taken late, early or
// twice, or a return to an older point, leaves other records.
TEST_F(Accelerated, NodeRecordsReturnToTheKeptPointAsACopyAtTheKeepGives) {
    constexpr std::uint64_t n = 20011; // dx long enough for the keep to go in pieces
    struct record_set {
        std::vector<std::unique_ptr<voltaic::solver::node_dmu>> owned;
        std::vector<voltaic::solver::node_dmu*> all;
        std::vector<voltaic::solver::node_dmu*> third;
    };
    voltaic::solver::node_checker upd(n);
    voltaic::solver::node_checker kcl(n);
    upd.own_values();
    kcl.own_values();
    std::vector<double> rhs(n + 1, 0.0);
    for (std::uint64_t i = 1; i <= n; ++i) {
        rhs[i] = std::cos(0.91 * static_cast<double>(i)) * 1e-9;
        upd.tolerance[i] = 1e-3 * static_cast<double>(i % 5);
        kcl.tolerance[i] = 1e-9 * static_cast<double>(i % 3);
    }
    auto make = [&] {
        record_set r;
        for (std::uint64_t i = 1; i <= n; ++i) {
            auto d = std::make_unique<voltaic::solver::node_dmu>(i, i % 11 == 0 ? nullptr : &upd,
                                                                 i % 4 == 0 ? nullptr : &kcl);
            d->change = i % 2 == 0 ? 1e-4 : 0.0;
            d->latent = i % 3 == 0;
            r.all.push_back(d.get());
            if (i % 3 == 1)
                r.third.push_back(d.get());
            r.owned.push_back(std::move(d));
        }
        return r;
    };
    using state = std::vector<std::pair<double, bool>>;
    auto state_of = [](record_set const& r) {
        state s;
        for (auto const* d : r.all)
            s.emplace_back(d->change, d->latent);
        return s;
    };
    auto set_state = [](record_set& r, state const& s) {
        for (std::size_t k = 0; k < s.size(); ++k) {
            r.all[k]->change = s[k].first;
            r.all[k]->latent = s[k].second;
        }
    };
    for (char const* steps :
         {"kmr", "kmmr", "kkr", "kmkr", "kmkmr", "kmrmr", "kmrkmr", "kr", "r", "mkr", "kpr", "kpmr",
          "kmpr", "ksr", "kmsr", "kmksr", "mksr", "skmr", "kmrsr"}) {
        for (int threads : {1, 8}) {
            SCOPED_TRACE(std::string(steps) + " on " + std::to_string(threads) + " threads");
            two_nodes t;
            latency_marker m(t.c.results);
            m.init(&t.c, &t.c.system);
            latency_marker twin(t.c.results);
            record_set mine = make();
            record_set copied = make();
            t.c.dmu_nodes = mine.all;
            for (latency_marker* e : {&m, &twin}) {
                e->latency_ratio = 0.5;
                e->latency_flags.assign(n + 1, 7);
                e->rhs = rhs.data();
                e->dx.assign(n + 1, 0.0);
            }
            std::string const restart = m.latency_state();
            state const restart_state = state_of(mine);
            state kept;
            bool any_kept = false;
            tbb::task_arena arena(threads);
            int marking = 0;
            for (char const* c = steps; *c != '\0'; ++c) {
                switch (*c) {
                case 'k':
                    m.keep_running_state();
                    kept = state_of(copied);
                    any_kept = true;
                    break;
                case 'm':
                case 'p': {
                    ++marking;
                    for (std::uint64_t i = 1; i <= n; ++i)
                        m.dx[i] = std::sin(0.37 * static_cast<double>(i * marking)) * 1e-3;
                    twin.dx = m.dx;
                    m.iterations = twin.iterations = static_cast<std::uint64_t>(marking % 2);
                    bool const whole = *c == 'm';
                    arena.execute([&] {
                        EXPECT_EQ(m.mark_latency(whole ? t.c.dmu_nodes : mine.third),
                                  twin.mark_latency(whole ? copied.all : copied.third));
                    });
                    break;
                }
                case 'r':
                    m.return_running_state();
                    if (any_kept)
                        set_state(copied, kept);
                    break;
                case 's':
                    ASSERT_TRUE(m.restore_latency_state(restart));
                    set_state(copied, restart_state);
                    break;
                }
                ASSERT_EQ(state_of(mine), state_of(copied)) << "after step " << (c - steps);
            }
        }
    }
}

// A point's start as the latency guess makes it and as the prediction's own pass, the
// discontinuous nodes' projection and the guess make it: the prediction, the guess and the
// accumulated updates, for every order, with and without a converged last point, pending
// updates, a threshold and discontinuous nodes.
TEST_F(Accelerated, PredictionInTheGuessPassEqualsItsOwnPass) {
    using voltaic::newton::newton_status;
    struct start {
        std::vector<double> prediction, x, dx;
    };
    auto run = [](bool fused, std::int32_t order, bool converged, bool current, double threshold,
                  std::set<std::uint64_t>* discontinuous) {
        two_nodes t;
        newton_partial n(t.c.results);
        n.init(&t.c, &t.c.system);
        EXPECT_TRUE(n.enable_dmu(0.1, 0.0, 0.0));
        voltaic::solver::results& r = t.c.results;
        r.steps[0] = 1e-6;
        r.steps[1] = 2e-6;
        r.steps[2] = 3.5e-6;
        for (std::uint64_t k = 0; k < 4; ++k)
            for (std::uint64_t i = 1; i < r.size; ++i)
                r.solutions[k][i] =
                    std::sin(0.7 * static_cast<double>(i) + 1.3 * k) + (i == 2 ? 1e-7 * k : 0.0);
        for (std::uint64_t i = 1; i < n.dx.size(); ++i)
            n.dx[i] = 1e-3 * static_cast<double>(i);
        n.input = point();
        n.input.dmu = true;
        n.input.ordp = order;
        n.input.dordp = 0;
        n.discontinuous_nodes = discontinuous;
        n.prediction_threshold = threshold;
        n.status.flags = converged ? newton_status::update_ok | newton_status::kcl_ok |
                                         newton_status::solution_sane
                                   : 0;
        if (current)
            n.status.flags |= newton_status::devices_current;
        if (fused)
            n.predict_and_guess();
        else
            n.newton_tran::predict_and_guess();
        return start{
            {r.prediction, r.prediction + r.size}, {r.solutions[0], r.solutions[0] + r.size}, n.dx};
    };
    std::set<std::uint64_t> none;
    std::set<std::uint64_t> node_b{2};
    for (std::int32_t order : {0, 1, 2})
        for (bool converged : {false, true})
            for (bool current : {false, true})
                for (double threshold : {0.0, 1e-5})
                    for (auto* discontinuous :
                         {static_cast<std::set<std::uint64_t>*>(nullptr), &none, &node_b}) {
                        SCOPED_TRACE(testing::Message() << order << converged << current
                                                        << threshold << (discontinuous == &node_b));
                        start const own =
                            run(false, order, converged, current, threshold, discontinuous);
                        start const fused =
                            run(true, order, converged, current, threshold, discontinuous);
                        EXPECT_EQ(fused.prediction, own.prediction);
                        EXPECT_EQ(fused.x, own.x);
                        EXPECT_EQ(fused.dx, own.dx);
                    }
}

TEST_F(Accelerated, EnablingLatencyWithoutDmuNodesFails) {
    newton_test::divider d;
    newton_partial n(d.c.results);
    n.init(&d.c, &d.c.system);
    EXPECT_FALSE(n.enable_dmu(0.1, 0.5, 0.5));
    EXPECT_FALSE(n.input.dmu);
    // The statistics of a run without latency nodes show a zero share, not NaN.
    voltaic_test::stdout_capture out;
    n.print_timer();
    EXPECT_NE(out.text().find("Percentage of latent nodes = 0.00%\n"), std::string::npos)
        << out.text();
    EXPECT_EQ(out.text().find("nan"), std::string::npos) << out.text();
}

TEST_F(Accelerated, PartialModeEvaluatesOnlyTheActiveRegionAndFreezesFixedNodes) {
    two_nodes t;
    newton_partial n(t.c.results);
    n.init(&t.c, &t.c.system);
    ASSERT_TRUE(t.c.create_dmu_nodes());
    t.c.dmu_records[1]->fixed = true; // node b frozen
    EXPECT_TRUE(n.setup_partial());
    EXPECT_EQ(t.c.partial_sets, 1);
    EXPECT_EQ(n.frozen_rows, (std::vector<std::int32_t>{2}));
    ASSERT_EQ(n.active_devices.size(), 1U);
    EXPECT_TRUE(t.active->partial_member);
    EXPECT_FALSE(t.quiet->partial_member);
    n.skip_checks = true;
    t.c.rhs[2] = 5.0;
    n.form_rhs();
    EXPECT_EQ(t.c.rhs[2], 0.0); // a frozen row
    n.iterations = 0;
    n.evaluate_nl_dev();
    EXPECT_EQ(t.active->full_evaluations, 1);
    EXPECT_EQ(t.quiet->full_evaluations, 0);
    // A finite solution passes while the checks are skipped; NaN does not.
    n.status.flags |= voltaic::newton::newton_status::solution_sane;
    n.check_solution();
    EXPECT_NE(n.status.flags & voltaic::newton::newton_status::solution_sane, 0U);
    t.c.results.solutions[0][1] = std::nan("");
    voltaic_test::stdout_capture out;
    n.check_solution();
    EXPECT_EQ(n.status.flags & voltaic::newton::newton_status::solution_sane, 0U);
    EXPECT_EQ(out.text(), "***** !! insane results (nan or inf)!! *****\n");
    n.set_normal();
    EXPECT_FALSE(t.active->partial_member);
    EXPECT_FALSE(n.partial_mode);
}

TEST_F(Accelerated, KrylovRunEqualsTheDirectRunWithinTheNewtonTolerances) {
    // Two identical transient circuits: one solved directly, the other with loop_krylov (the
    // first point direct, the second by GMRES preconditioned with the first point's factors).
    cubic_transient direct, krylov;
    newton_partial a(direct.f.c.results), b(krylov.f.c.results);
    a.init(&direct.f.c, &direct.f.c.system);
    b.init(&krylov.f.c, &krylov.f.c.system);
    for (auto* n : {&a, &b})
        n->setup_node_tolerance_source("pointlocal", "pointlocal");
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        voltaic_test::stdout_capture quiet;
        auto const ra = a.loop(point());
        auto const rb = b.loop_krylov(point());
        ASSERT_FALSE(ra.fail);
        ASSERT_FALSE(rb.fail);
        double const xa = direct.f.c.results.solutions[0][1];
        double const xb = krylov.f.c.results.solutions[0][1];
        EXPECT_NEAR(xa, xb, 2 * (a.reltol * std::fabs(xa) + a.vntol));
        if (step > 0) {
            EXPECT_TRUE(b.gmres != nullptr);
        }
        // The next point starts from this one.
        for (auto* f : {&direct.f.c, &krylov.f.c}) {
            std::copy(f->results.solutions[0], f->results.solutions[0] + 2,
                      f->results.solutions[1]);
            std::copy(f->results.charges[0], f->results.charges[0] + 2, f->results.charges[1]);
        }
    }
    EXPECT_GT(b.krylov_iterations, 0U);
}

TEST_F(Accelerated, KrylovTermListFollowsTheSwitches) {
    osprey::options::instance().set_option_as<bool>("parallel_gmin", true);
    cubic_transient t;
    newton_partial n(t.f.c.results);
    n.init(&t.f.c, &t.f.c.system);
    n.initialize();
    n.voltaic::newton::newton::form_krylov_jac();
    EXPECT_EQ(n.krylov_terms.size(), 3U); // gl, gnl and gmin; the Norton part is empty
    n.form_krylov_jac();
    EXPECT_EQ(n.krylov_terms.size(), 5U); // and the two capacitance parts times a0
    EXPECT_EQ(n.krylov_terms[3].first, t.f.c.results.time_coefs[0]);
}

TEST_F(Accelerated, TheSmallerBestStepOfTwoViolatedConditionsWins) {
    // Two nodes; both conditions are the built-in x[2]^2 = 4, crossing from below to above
    // within the step (x[2] = 3 now), one of them nearer to zero at the last point.
    fixture_circuit wide(
        {{"a", newton_circuit::node_nonlinear}, {"b", newton_circuit::node_nonlinear}}, 4);
    wide.add<newton_test::resistor>(1, 0, 1.0);
    wide.add<newton_test::resistor>(2, 0, 1.0);
    wide.build();
    double const h = 1e-6;
    for (int k = 0; k < 3; ++k)
        wide.results.steps[k] = h;
    voltaic::solver::cross near_one, far_one;
    for (auto* c : {&near_one, &far_one}) {
        c->previous_value = -0.004;
        c->tolerance = 1e-9;
    }
    near_one.last_value = -0.001; // close to zero: the crossing comes early in the step
    far_one.last_value = -0.0035;
    // The expected best steps, from the conditions themselves.
    std::vector<double> x(3, 0.0);
    x[2] = 3.0;
    double steps[3] = {h, h, h};
    near_one.evaluate(x.data());
    far_one.evaluate(x.data());
    ASSERT_TRUE(near_one.is_violated(x.data()));
    ASSERT_TRUE(far_one.is_violated(x.data()));
    double const e_near = near_one.best_step(steps);
    double const e_far = far_one.best_step(steps);
    ASSERT_GT(e_near, 0.0);
    ASSERT_LT(e_near, e_far);
    ASSERT_LT(e_far, h);

    wide.crosses = {&far_one, &near_one};
    voltaic::newton::newton_coupled m(wide.results);
    m.init(&wide, &wide.system);
    m.input = point();
    wide.results.solutions[0][2] = 3.0;
    m.check_cross_conditions();
    EXPECT_EQ(m.active_cross, 1); // the near one, listed second
    EXPECT_DOUBLE_EQ(wide.results.steps[0], e_near);
}

// free_mem gives the two charge-difference arrays back; init sizes them again.
TEST_F(Accelerated, CoupledSolverFreesItsChargeDifferences) {
    cubic_transient t;
    voltaic::newton::newton_coupled n(t.f.c.results);
    n.init(&t.f.c, &t.f.c.system);
    std::size_t const entries = n.charge_difference.size();
    ASSERT_GT(entries, 0U);
    n.free_mem();
    EXPECT_EQ(n.charge_difference.capacity(), 0U);
    EXPECT_EQ(n.charge_difference_2.capacity(), 0U);
    n.init(&t.f.c, &t.f.c.system);
    EXPECT_EQ(n.charge_difference.size(), entries);
    EXPECT_EQ(n.charge_difference_2.size(), entries);
}

TEST_F(Accelerated, StepDerivativeOfSecondOrderIntegrationHasBothTerms) {
    cubic_transient t;
    voltaic::newton::newton_coupled n(t.f.c.results);
    n.init(&t.f.c, &t.f.c.system);
    auto& r = t.f.c.results;
    r.steps[0] = 2.0;
    r.steps[1] = 1.0;
    r.charges[0][1] = 10.0;
    r.charges[1][1] = 6.0;
    r.charges[2][1] = 1.0;
    n.input.ordi = 2;
    n.compute_dfdh();
    EXPECT_DOUBLE_EQ(n.charge_difference[1], -4.0 / 4.0 - 9.0 / 9.0);
    n.input.ordi = 1;
    n.compute_dfdh();
    EXPECT_DOUBLE_EQ(n.charge_difference[1], -4.0 / 4.0);
}

} // namespace
