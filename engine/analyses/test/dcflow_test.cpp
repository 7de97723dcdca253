#include "voltaic/analyses/dcflow.h"

#include "dc_fixture.h"

#include "voltaic_test/capture.h"

#include "osprey/event/transmitter.h"
#include "osprey/mem_info.h"
#include "osprey/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using analyses_test::dc_circuit;
using newton_test::node_info;
using voltaic::analysis::dcflow;
using voltaic::devices::device_input;
using voltaic::solver::newton_circuit;

osprey::options& opts() {
    return osprey::options::instance();
}

// Collects the texts sent to "vlt/stdout_string".
class stdout_strings {
public:
    stdout_strings()
        : connection_(osprey::event::connect("vlt/stdout_string", [this](boost::any& a) {
              texts.push_back(boost::any_cast<std::string>(a));
          })) {}
    ~stdout_strings() { connection_.disconnect(); }
    stdout_strings(stdout_strings const&) = delete;
    stdout_strings& operator=(stdout_strings const&) = delete;
    std::vector<std::string> texts;

private:
    boost::signals2::connection connection_;
};

class dc_flow : public ::testing::Test {
protected:
    void SetUp() override {
        newton_test::register_solver_options();
        saved_.clone(opts());
    }
    void TearDown() override { opts().clone(saved_); }

    // 10 V at "in" (branch current "v1#branch"), r1 from in to out, r2 from out to ground.
    static std::unique_ptr<dc_circuit> divider(double v, double r1, double r2) {
        auto c = std::make_unique<dc_circuit>(std::vector<node_info>{
            {"in", 0}, {"out", 0}, {"v1#branch", newton_circuit::node_branch}});
        c->add<newton_test::voltage_source>(1, 3, v);
        c->add<newton_test::resistor>(1, 2, 1.0 / r1);
        c->add<newton_test::resistor>(2, 0, 1.0 / r2);
        c->build();
        return c;
    }
    static std::unique_ptr<dcflow> flow_on(dc_circuit& c) {
        auto f = std::make_unique<dcflow>(c.inner.results, c, &c.inner.matrix);
        f->set_tols(1e-6, 1e-12, 1e-6);
        c.get_device_input().analysis_kind = device_input::evOp;
        c.get_device_input().phase = device_input::evInitOp;
        c.get_device_input().step_position = device_input::evFirstStep;
        return f;
    }
    static double x(dc_circuit& c, std::uint64_t i) { return c.inner.results.solutions[0][i]; }

    osprey::options saved_;
};

// The divider's closed form, the one Newton iteration a linear circuit needs, and reuse.
TEST_F(dc_flow, divider_solves_to_its_closed_form_and_is_reused) {
    auto c = divider(10.0, 1e3, 3e3);
    auto f = flow_on(*c);
    stdout_strings out;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(f->run_all(true));
    EXPECT_NEAR(x(*c, 1), 10.0, 1e-11);
    EXPECT_NEAR(x(*c, 2), 7.5, 7.5e-12);
    EXPECT_NEAR(x(*c, 3), -10.0 / 4e3, 1e-15);
    EXPECT_EQ(out.texts, std::vector<std::string>{"DC algorithms converged (#iter=1).\n"});
    EXPECT_TRUE(messages.seen.empty());
    EXPECT_EQ(c->op.values[2], x(*c, 2));

    // The same circuit and tolerances: the saved point, no solver run.
    int const evaluations = c->full_evaluations;
    c->inner.results.solutions[0][2] = 0.0;
    ASSERT_TRUE(f->run_all(true));
    EXPECT_EQ(c->full_evaluations, evaluations);
    EXPECT_NEAR(x(*c, 2), 7.5, 7.5e-12);
    EXPECT_EQ(out.texts.back(), "DC algorithms converged (#iter=0).\n");

    // The circuit's values changed: the saved point is stale and the flow solves anew.
    c->version = 1;
    ASSERT_TRUE(f->run_all(true));
    EXPECT_GT(c->full_evaluations, evaluations);
    EXPECT_EQ(out.texts.back(), "DC algorithms converged (#iter=1).\n");

    // A tighter relative tolerance than the saved one: the saved point is only a guess.
    f->set_tols(1e-6, 1e-12, 1e-9);
    int const before = c->full_evaluations;
    ASSERT_TRUE(f->run_all(true));
    EXPECT_GT(c->full_evaluations, before);
}

// Solutions beyond "voltmax" or "curmax" are no operating point: every algorithm fails the
// limit check and the flow reports the worst node, and only that (the solution converged, so
// "no algorithm converged" would be false); without the check the point stands.
TEST_F(dc_flow, limits_fail_the_run_with_the_worst_node) {
    {
        auto c = divider(100.0, 1e3, 1e9);
        auto f = flow_on(*c);
        voltaic_test::message_capture messages;
        EXPECT_FALSE(f->run_all(true));
        ASSERT_EQ(messages.seen.size(), 1U);
        EXPECT_EQ(messages.seen[0].str(), "vlt/error ANAL-3 100|in|50");
        EXPECT_FALSE(c->op.has_values());

        f->flags &= ~dcflow::evCheckLimits;
        messages.seen.clear();
        EXPECT_TRUE(f->run_all(true));
        EXPECT_NEAR(x(*c, 1), 100.0, 1e-9);
        EXPECT_TRUE(messages.seen.empty());
    }
    {
        auto c = divider(10.0, 0.5, 0.5); // 10 A through the source
        auto f = flow_on(*c);
        voltaic_test::message_capture messages;
        EXPECT_FALSE(f->run_all(true));
        ASSERT_EQ(messages.seen.size(), 1U);
        EXPECT_EQ(messages.seen[0].id, "ANAL-4");
        EXPECT_NEAR(std::abs(std::stod(messages.seen[0].args[0])), 10.0, 1e-6);
        EXPECT_EQ(messages.seen[0].args[1], "v1#branch");
    }
}

// A node that is no net of the circuit (an internal node) is left to its device.
TEST_F(dc_flow, limit_check_passes_over_internal_nodes) {
    auto c = divider(60.0, 1e3, 1e9);
    c->internal_nodes = {1, 2};
    auto f = flow_on(*c);
    EXPECT_TRUE(f->run_all(false));
    c->internal_nodes.clear();
    EXPECT_FALSE(f->check_maximum());
    EXPECT_EQ(f->max_voltage_node, 1U);
}

// A device that never stops limiting: every algorithm is tried in the fallback order, each
// Newton run stops at "itl1", and the run fails with SOLVER-3; with "autodc" off only the
// chosen algorithm runs and the failure is reported the same way. The options the last
// resort writes are as before afterwards.
TEST_F(dc_flow, non_convergence_tries_every_algorithm_then_fails) {
    for (bool autodc : {true, false}) {
        SCOPED_TRACE(autodc);
        auto c = std::make_unique<dc_circuit>(
            std::vector<node_info>{{"a", newton_circuit::node_nonlinear}});
        c->add<newton_test::current_source>(0, 1, 1e-3);
        auto& d = c->add<newton_test::cubic>(1, 1e-3);
        d.limiting_evaluations = 1 << 30;
        c->build();
        auto f = flow_on(*c);
        opts().set_option_as<bool>("cml::stats", true);
        opts().set_option_as<bool>("autodc", autodc);
        opts().set_option_as<int>("itl1", 7);
        f->flags |= dcflow::evStats;
        double const ramp = opts().get_option_as<double>("pst_ramp_time");
        int const iterations = opts().get_option_as<int>("pst_iterations");

        voltaic_test::message_capture messages;
        voltaic_test::stdout_capture out;
        EXPECT_FALSE(f->run_all(true));
        ASSERT_FALSE(messages.seen.empty());
        EXPECT_EQ(messages.seen.back().str(), "vlt/error SOLVER-3");
        EXPECT_EQ(f->newton.iterations, 7U);

        std::vector<std::string> order;
        std::string const text = out.text();
        for (std::size_t p = text.find("algdc = "); p != std::string::npos;
             p = text.find("algdc = ", p + 1))
            order.push_back(text.substr(p + 8, 1));
        if (autodc) {
            EXPECT_EQ(order, (std::vector<std::string>{"0", "3", "8", "7"}));
        } else {
            EXPECT_EQ(order, std::vector<std::string>{"0"});
        }
        EXPECT_NE(text.find("Newton failed (#iter=7"), std::string::npos);
        EXPECT_NE(text.find("The Last"), std::string::npos);
        EXPECT_EQ(opts().get_option_as<double>("pst_ramp_time"), ramp);
        EXPECT_EQ(opts().get_option_as<int>("pst_iterations"), iterations);
        EXPECT_FALSE(opts().get_option_as<bool>("pst_skip_newton"));
    }
}

// An odd ring of inverters has one DC solution, every node at the threshold vdd / 2: the
// flow lands on it or fails; never a point of alternating highs and lows. A published point
// satisfies each inverter's current balance.
TEST_F(dc_flow, odd_rings_end_at_the_threshold_or_fail) {
    struct setting {
        int algdc;
        bool autodc;
    };
    for (int n : {3, 5}) {
        for (setting const s : {setting{-1, true}, setting{8, false}}) {
            SCOPED_TRACE("ring of " + std::to_string(n) + ", algdc " + std::to_string(s.algdc));
            std::vector<node_info> nodes;
            for (int k = 1; k <= n; ++k)
                nodes.push_back({"r" + std::to_string(k), newton_circuit::node_nonlinear});
            auto c = std::make_unique<dc_circuit>(nodes);
            for (int k = 1; k <= n; ++k) {
                c->add<newton_test::inverter>(static_cast<std::uint64_t>(k),
                                              static_cast<std::uint64_t>(k % n + 1), 1.0, 8.0,
                                              1e-3);
                c->add<newton_test::capacitor>(static_cast<std::uint64_t>(k % n + 1), 0, 1e-12);
            }
            c->build();
            opts().set_option_as<int>("algdc", s.algdc);
            opts().set_option_as<bool>("autodc", s.autodc);
            auto f = flow_on(*c);
            voltaic_test::message_capture messages;
            bool const ok = f->run_all(false);
            if (!ok) {
                ASSERT_FALSE(messages.seen.empty());
                EXPECT_EQ(messages.seen.back().id, "SOLVER-3");
                continue;
            }
            for (int k = 1; k <= n; ++k) {
                double const vin = x(*c, static_cast<std::uint64_t>(k));
                double const vout = x(*c, static_cast<std::uint64_t>(k % n + 1));
                EXPECT_NEAR(vin, 0.5, 0.5e-6) << k;
                double const driven = 0.5 * (1.0 - std::tanh(8.0 * (vin - 0.5)));
                EXPECT_LE(std::abs(1e-3 * (vout - driven)), 1e-12 + 1e-6 * 1e-3 * std::abs(vout))
                    << k;
            }
        }
    }
}

// The solvers' work vectors (and the pseudo-transient's arrays) are freed between runs; the
// next run sizes them again and finds the same point with the same iterations, and the memory
// report does not move.
TEST_F(dc_flow, work_vectors_released_between_runs) {
    auto c = divider(10.0, 1e3, 3e3);
    auto f = flow_on(*c);
    stdout_strings out;
    ASSERT_TRUE(f->run_all(true));
    std::size_t const entries = f->newton.dx.size();
    ASSERT_GT(entries, 0U);
    double const first = x(*c, 2);
    osprey::mem_info before;
    f->extract_mem_usage(before);

    f->release_work_vectors();
    for (voltaic::newton::newton const* s :
         {static_cast<voltaic::newton::newton const*>(&f->newton),
          static_cast<voltaic::newton::newton const*>(&f->gmin_stepping),
          static_cast<voltaic::newton::newton const*>(&f->pseudo_transient)}) {
        EXPECT_EQ(s->dx.capacity(), 0U);
        EXPECT_EQ(s->work.capacity(), 0U);
        EXPECT_EQ(s->residue.capacity(), 0U);
    }
    auto const& p = f->pseudo_transient;
    for (std::vector<double> const* v :
         {&p.anchor_solution, &p.last_solution, &p.candidate_solution, &p.anchor_offset})
        EXPECT_EQ(v->capacity(), 0U);
    osprey::mem_info after;
    f->extract_mem_usage(after);
    EXPECT_EQ(after.get_size(), before.get_size());

    c->version = 1; // the saved point is stale: the flow solves anew
    c->inner.results.solutions[0][2] = 0.0;
    ASSERT_TRUE(f->run_all(true));
    EXPECT_EQ(f->newton.dx.size(), entries);
    EXPECT_EQ(x(*c, 2), first);
    EXPECT_EQ(out.texts, (std::vector<std::string>(2, "DC algorithms converged (#iter=1).\n")));
}

// A middle sweep point continues from the previous solution (Phase III only).
TEST_F(dc_flow, middle_point_runs_only_the_continuation) {
    auto c = divider(10.0, 1e3, 3e3);
    auto f = flow_on(*c);
    f->flags |= dcflow::evStats;
    ASSERT_TRUE(f->run_all(false));
    c->get_device_input().step_position = device_input::evMiddleStep;
    voltaic_test::stdout_capture out;
    ASSERT_TRUE(f->run_all(false));
    EXPECT_NE(
        out.text().find("************** Phase III **************\ncalculating DC mid point...\n"),
        std::string::npos);
    EXPECT_EQ(out.text().find("Phase I "), std::string::npos);
    EXPECT_NEAR(x(*c, 2), 7.5, 1e-9);
}

// "kcl_check" "tran_only" switches the DC KCL test off, with a warning per solver run.
TEST_F(dc_flow, kcl_check_off_warns_per_run) {
    auto c = divider(10.0, 1e3, 3e3);
    auto f = flow_on(*c);
    opts().set_option_as<std::string>("kcl_check", "tran_only");
    voltaic_test::message_capture messages;
    ASSERT_TRUE(f->run_all(false));
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning SOLVER-9 DC"});
    EXPECT_NE(f->newton.control & voltaic::newton::newton::skip_kcl, 0U);
}

// Matrix testing asks for the operating point's matrix by the first word of its format; any
// other first word leaves the operating-point solver alone.
TEST_F(dc_flow, matrix_testing_of_the_operating_point) {
    struct row {
        bool testing;
        char const* format;
        bool dump;
    };
    for (row const& r : {row{false, "op", false}, row{true, "op", true}, row{true, "op:1:2", true},
                         row{true, "tr 1 5", false}, row{true, "", false}}) {
        SCOPED_TRACE(r.format);
        auto c = divider(10.0, 1e3, 3e3);
        auto f = flow_on(*c);
        opts().set_option_as<bool>("cml::matrix_testing", r.testing);
        opts().set_option_as<std::string>("cml::matrix_dump_format", r.format);
        ASSERT_TRUE(f->run_all(false));
        EXPECT_EQ(f->newton.matrix_test_dump, r.dump);
        EXPECT_NEAR(x(*c, 2), 7.5, 1e-9);
    }
}

// A guess that does not lead to convergence is no solution: Phase I runs after it.
TEST_F(dc_flow, failed_guess_falls_through_to_phase_one) {
    auto c =
        std::make_unique<dc_circuit>(std::vector<node_info>{{"a", newton_circuit::node_nonlinear}});
    c->add<newton_test::current_source>(0, 1, 1e-3);
    // Limits through the whole guess run (5 iterations), not after it.
    c->add<newton_test::cubic>(1, 1e-3).limiting_evaluations = 6;
    c->build();
    c->guess[1] = 3.0;
    opts().set_option_as<bool>("cml::guess", true);
    opts().set_option_as<int>("itl1", 5);
    auto f = flow_on(*c);
    f->flags |= dcflow::evStats;
    voltaic_test::stdout_capture out;
    ASSERT_TRUE(f->run_all(false));
    EXPECT_EQ(out.text().find("Converged with initial guess"), std::string::npos);
    EXPECT_NE(out.text().find("Phase I"), std::string::npos);
    EXPECT_NEAR(x(*c, 1), 1.0, 1e-5); // 1e-3 A through 1e-3 A/V^3
}

TEST_F(dc_flow, forced_file_names) {
    struct row {
        char const* reference;
        char const* forced;
    };
    for (row const r : {row{"run.golden.xml", "run.forced.xml"}, row{"abc.golden", "forced.xml"},
                        row{"short", "shortforced.xml"}, row{"", "forced.xml"}}) {
        SCOPED_TRACE(r.reference);
        EXPECT_EQ(dcflow::forced_file_name(r.reference), r.forced);
    }
}

} // namespace
