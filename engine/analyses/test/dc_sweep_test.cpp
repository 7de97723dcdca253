/*
 * Runs DC sweeps on a small nonlinear circuit and checks the reported points, the output files and
 * the calls the circuit received. A test describes its sweeps, generates their points and sets up
 * the analysis before it calls prepare_run() and then run(). For each point the swept device
 * writes a new current into the source, and the result lands in the shared task output. Circuit
 * counters and output add up when a test runs several analyses. A separate table test covers the
 * unwrapping of phases.
 */
#include "voltaic/analyses/analysis_dc_sweep.h"

#include "analysis_fixtures.h"
#include "dc_fixture.h"

#include "voltaic/devices/device.h"

#include "voltaic_test/capture.h"

#include "osprey/options.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using analyses_test::dc_circuit;
using analyses_test::fixture_task;
using analyses_test::swept_current;
using newton_test::node_info;
using voltaic::analysis::analysis_dc_sweep;
using voltaic::analysis::sweep_info;
using voltaic::analysis::sweep_point;
using voltaic::analysis::sweeps;
using voltaic::solver::newton_circuit;

osprey::options& opts() {
    return osprey::options::instance();
}

class dc_sweep : public ::testing::Test {
protected:
    void SetUp() override {
        newton_test::register_solver_options();
        // The options are one shared instance, so a test's changes would leak into later tests.
        // The copy is taken after registration so that it holds the solver options too, and
        // TearDown() puts it back.
        saved_.clone(opts());
        // I from ground into "out", 1 kOhm and a cubic leak k v^3 to ground: nonlinear, so
        // every point needs iterations, and V = 1000 I below the leak's knee.
        circuit = std::make_unique<dc_circuit>(
            std::vector<node_info>{{"out", newton_circuit::node_nonlinear}});
        source = &circuit->add<newton_test::current_source>(0, 1, 0.0);
        circuit->add<newton_test::resistor>(1, 0, 1e-3);
        // The leak matches the resistor's current at 1000 V, where 1e-9 V^3 = 1e-3 V. At 10 mA it
        // draws about 1e-6 A and lowers the 10 V by about 1e-3 V, far more than the 1.1e-5 V the
        // first test allows there, so a solve that ignored it would fail.
        leak = &circuit->add<newton_test::cubic>(1, 1e-9);
        circuit->build();
        task.circuit = circuit.get();
        task.matrix = &circuit->inner.matrix;
        knob = std::make_unique<swept_current>(*source);
    }
    void TearDown() override { opts().clone(saved_); }

    // V solves 1e-3 V + 1e-9 V^3 = I (Newton on the closed form, to 1e-14).
    static double closed_form(double i) {
        // The linear answer is a close start, as the leak only pulls the voltage towards zero. The
        // slope below is at least 1e-3, so the division is never by zero, and for i = 0 the start
        // is already the solution.
        double v = 1000.0 * i;
        for (int k = 0; k < 50; ++k)
            v -= (1e-3 * v + 1e-9 * v * v * v - i) / (1e-3 + 3e-9 * v * v);
        return v;
    }
    sweep_info& device_sweep(double start, double stop, double step) {
        // Each sweep has its own allocation, so the returned reference and the pointers kept in
        // sweeps::infos stay valid when this vector grows.
        auto& s = infos.emplace_back(std::make_unique<sweep_info>());
        s->var_name = "i1";
        s->device = knob.get();
        s->start = start;
        s->stop = stop;
        s->step = step;
        EXPECT_TRUE(s->generate_points());
        return *s;
    }
    std::unique_ptr<analysis_dc_sweep> make(sweep_point const& outer, sweeps const& inner) {
        auto a = std::make_unique<analysis_dc_sweep>(
            task, outer, inner, task.id, voltaic::output::output_id(0, "dc", "dc1", 1), cache);
        a->reltol = 1e-6;
        a->vabstol = 1e-6;
        a->iabstol = 1e-12;
        // The fixture's output is searched for these names, as in "init run.init.dc".
        a->parameters.set_str(analysis_dc_sweep::evWrinit, "run.init.dc", false);
        a->parameters.set_str(analysis_dc_sweep::evWrfinal, "run.final.dc", false);
        return a;
    }

    osprey::options saved_;
    std::unique_ptr<dc_circuit> circuit;
    newton_test::current_source* source = nullptr;
    newton_test::cubic* leak = nullptr;
    std::unique_ptr<swept_current> knob;
    std::vector<std::unique_ptr<sweep_info>> infos;
    voltaic::solver::results_cache cache;
    fixture_task task;
};

// One device sweep of 11 points in one sweep-point task: every point on its closed form,
// the first solution to the init file and the last to the final file, once each.
TEST_F(dc_sweep, device_sweep_solves_every_point) {
    sweeps inner;
    inner.infos = {&device_sweep(0.0, 10e-3, 1e-3)};
    // The index of the swept value within the values of each reported point.
    inner.infos[0]->value_tag = 0;
    inner.generate_points();
    cache.entries.resize(1);
    auto a = make(sweep_point(), inner);
    // A lone task is both ends of the family, so it has to write both files.
    a->first_task_point = a->last_task_point = true;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    auto const [ok, written] = a->run();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_TRUE(messages.seen.empty());
    ASSERT_EQ(task.out.solutions.size(), 11U);
    for (std::size_t k = 0; k < 11; ++k) {
        double const i = 1e-3 * static_cast<double>(k);
        double const v = closed_form(i);
        EXPECT_NEAR(task.out.solutions[k][1], v, 1e-6 * std::abs(v) + 1e-6) << k;
        ASSERT_EQ(task.out.points[k].values.size(), 1U);
        EXPECT_EQ(task.out.points[k].values[0].name, "i1");
        EXPECT_EQ(task.out.points[k].values[0].unit, "XXX unused tbrm");
        EXPECT_DOUBLE_EQ(task.out.points[k].values[0].value, i);
    }
    EXPECT_EQ(task.out.count("init run.init.dc"), 1U);
    EXPECT_EQ(task.out.count("final run.final.dc"), 1U);
    EXPECT_EQ(circuit->accepted_points, 11);
    EXPECT_FALSE(cache.empty);
}

// Two sweep-point tasks over three inner points: (position, phase) of every solve.
TEST_F(dc_sweep, positions_and_phases_over_a_family) {
    sweeps inner;
    inner.infos = {&device_sweep(1e-3, 3e-3, 1e-3)};
    inner.infos[0]->value_tag = 1;
    inner.generate_points();
    sweep_info outer_info;
    outer_info.var_name = "p";
    outer_info.var_type = sweep_info::evParameter;
    outer_info.value_tag = 0;
    // The values are given outright, so no start, stop or step is needed; each of the two becomes
    // one task.
    outer_info.sweep_points = {1.0, 2.0};
    sweeps outer;
    outer.infos = {&outer_info};
    outer.generate_points();
    cache.entries.resize(2);

    auto const outer_points = outer.list_points();
    for (std::size_t t = 0; t < 2; ++t) {
        auto a = make(outer_points.at(t), inner);
        a->first_task_point = t == 0;
        a->last_task_point = t == 1;
        ASSERT_TRUE(a->prepare_run());
        EXPECT_TRUE(a->run().first);
    }
    using pos = std::pair<std::int32_t, std::int32_t>;
    // Position 0 marks only the first solve of the whole family and 2 only the last. The end of
    // the first task and the start of the second are both middle points, so positions run across
    // tasks and do not start again in each. The phase is 1 once and 2 from then on.
    EXPECT_EQ(circuit->solves, (std::vector<pos>{{0, 1}, {1, 2}, {1, 2}, {1, 2}, {1, 2}, {2, 2}}));
    EXPECT_EQ(task.out.count("init run.init.dc"), 1U);
    EXPECT_EQ(task.out.count("final run.final.dc"), 1U);
    // The outer value sits at its statement position 0, the device value at 1.
    ASSERT_EQ(task.out.points.size(), 6U);
    // Entry 4 is 1 * 3 + 1: the middle point of the second task, where p is 2.0.
    EXPECT_EQ(task.out.points[4].values[0].name, "p");
    EXPECT_EQ(task.out.points[4].values[0].value, 2.0);
    EXPECT_EQ(task.out.points[4].values[1].name, "i1");
}

// A point that does not converge ends the sweep with exit code 31; it is neither accepted
// nor written, and no final outputs follow.
TEST_F(dc_sweep, failing_point_ends_the_sweep) {
    sweeps inner;
    inner.infos = {&device_sweep(0.0, 2e-3, 1e-3)};
    inner.generate_points();
    cache.entries.resize(1);
    // The leak's current is no number from the second point on.
    knob->breaks = leak;
    // The points are 0, 1e-3 and 2e-3, so the first solves, the second fails and the third is not
    // reached. That leaves one solution and one accepted point.
    knob->break_at = 1e-3;
    auto a = make(sweep_point(), inner);
    a->first_task_point = a->last_task_point = true;
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    EXPECT_FALSE(a->run().first);
    EXPECT_EQ(a->exit_code, 31U);
    EXPECT_EQ(task.out.solutions.size(), 1U);
    EXPECT_EQ(circuit->accepted_points, 1);
    EXPECT_EQ(task.out.count("final run.final.dc"), 0U);
    ASSERT_FALSE(messages.seen.empty());
    EXPECT_EQ(messages.seen.back().id, "SOLVER-3");
}

// After a handed-over operating point every point reports it without solving.
TEST_F(dc_sweep, handed_over_point_is_reported_at_every_point) {
    sweeps inner;
    inner.infos = {&device_sweep(0.0, 2e-3, 1e-3)};
    inner.generate_points();
    cache.entries.resize(1);
    auto a = make(sweep_point(), inner);
    voltaic::solver::results given(1, 1);
    given.size = circuit->equation_count;
    given.allocate_solution_mem();
    // No swept current gives this voltage: 0, 1 and 2 mA lead to about 0, 1 and 2 V. Finding 0.125
    // at every point therefore shows that it came from the handed-over result.
    given.solutions[0][1] = 0.125;
    a->set_dc_op_result(given);
    ASSERT_TRUE(a->prepare_run());
    EXPECT_TRUE(a->run().first);
    EXPECT_TRUE(circuit->solves.empty());
    ASSERT_EQ(task.out.solutions.size(), 3U);
    for (auto const& s : task.out.solutions)
        EXPECT_EQ(s[1], 0.125);
    EXPECT_EQ(circuit->accepted_points, 3);
}

// The check has to fail without prepare_run() or run(), and with exactly one message.
TEST_F(dc_sweep, nested_sweep_is_never_checked_alone) {
    sweeps inner;
    inner.generate_points();
    auto a = make(sweep_point(), inner);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(a->check());
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error DC-1"});
}

TEST(nested_sweep_phase, continuous_and_wrapped) {
    using voltaic::analysis::analysis_nested_sweep;
    struct row {
        double previous, phase;
        bool wrap;
        double expected;
    };
    // Without wrap the result is the turn nearest the previous phase: from 170, -170 becomes 190,
    // a step of 20 and not of -340. With wrap, -30 becomes 330 and 720 becomes 360, not 0, while 0
    // itself stays 0.
    for (row const r :
         {row{170, -170, false, 190}, row{-170, 170, false, -190}, row{0, 90, false, 90},
          row{0, -30, true, 330}, row{0, 720, true, 360}, row{0, 0, true, 0}}) {
        SCOPED_TRACE(std::to_string(r.previous) + " " + std::to_string(r.phase));
        // Exact comparison works because the inputs and results are whole numbers, which a double
        // holds without rounding.
        EXPECT_EQ(analysis_nested_sweep::get_continuous_phase(r.previous, r.phase, r.wrap),
                  r.expected);
    }
}

} // namespace
