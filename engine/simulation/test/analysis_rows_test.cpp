// The constructor table's rows for the operating point and the DC analysis: a native netlist's
// requests, through the simulation's parse and the analysis walker, become analysis objects of
// a task with the statement's settings and sweeps.
#include "task_fixture.h"

#include "voltaic/analyses/analysis_dc.h"
#include "voltaic/analyses/analysis_op.h"
#include "voltaic/analyses/sweep_info.h"
#include "voltaic/simulation/actions/analyses.h"
#include "voltaic/simulation/simulation_impl/task.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using voltaic::simulation_impl::task;

// Holds one simulation and one task on it. A test loads its netlist into sim, creates t and
// resolves its scopes, and only then calls make, which dereferences t.
class analysis_rows_test : public testing::Test {
protected:
    // The analysis of the job's n-th request, made for the task.
    std::unique_ptr<voltaic::analysis::analysis> make(std::size_t n) {
        // A reference, not a copy: the analysis made below points into this very record. An index
        // past the last request throws.
        auto& record = sim.analyses.records.at(n);
        // The parent comes first, because expressions in the request may name global parameters.
        record.set_parent_scope(sim.hco.global_scope);
        EXPECT_TRUE(record.resolve_expressions());
        return std::unique_ptr<voltaic::analysis::analysis>(
            sim.analyses.create_analysis(record, *t, sim));
    }

    // Members are destroyed in reverse order, so the task goes before the simulation it refers to,
    // and the options guard goes last.
    voltaic_test::option_guard options;
    voltaic::simulation sim;
    std::unique_ptr<task> t;
};

TEST_F(analysis_rows_test, op_and_dc_requests_make_their_analyses) {
    task_testing::load_netlist(
        sim, "rows\n.param vdd=1\nr1 in 0 1k\n"
             ".OP INITERROR=error WRINIT=o.ic\n"
             ".DC SWEEP VAR=vdd START=0 STOP=1 STEP=0.25 WRFINAL=f.ic RELTOL=1e-4\n"
             ".DC TEMP POINTS 3 -40 25 125\n.end\n");
    ASSERT_EQ(sim.analyses.records.size(), 3U);
    t = std::make_unique<task>(sim.id, sim);
    ASSERT_TRUE(t->resolve_scopes());

    // The requests are numbered in netlist order: 0 is .OP, 1 the parameter sweep, 2 the
    // temperature list.
    auto op = make(0);
    auto const* as_op = dynamic_cast<voltaic::analysis::analysis_op*>(op.get());
    ASSERT_NE(as_op, nullptr);
    EXPECT_EQ(as_op->kind_name, "op");
    // Identifiers count per kind, so the first DC request is dc0 despite the .OP before it, and
    // the second is dc1.
    EXPECT_EQ(as_op->name, "op0");
    EXPECT_EQ(as_op->get_initerror(), "error");
    EXPECT_EQ(as_op->get_wrinit(), "o.ic");

    auto dc = make(1);
    auto* as_dc = dynamic_cast<voltaic::analysis::analysis_dc*>(dc.get());
    ASSERT_NE(as_dc, nullptr);
    EXPECT_EQ(as_dc->name, "dc0");
    EXPECT_EQ(as_dc->parameters.get_str(voltaic::analysis::analysis_dc::evWrfinal), "f.ic");
    EXPECT_DOUBLE_EQ(as_dc->parameters.get_dbl(voltaic::analysis::analysis_dc::evReltol), 1e-4);
    ASSERT_EQ(as_dc->requests.size(), 1U);
    // The analysis borrows the sweep, so the job's records must stay in place while it lives.
    EXPECT_EQ(as_dc->requests[0], &sim.analyses.records[1].sweeps[0]) << "the job's own request";
    EXPECT_TRUE(as_dc->check());
    // The request names only a variable; its type is settled here, against the circuit behind the
    // task's link.
    auto info = as_dc->requests[0]->create_sweep_info(t->link());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->var_type, voltaic::analysis::sweep_info::evParameter)
        << "vdd is a global parameter";
    EXPECT_EQ(info->start, 0.0);
    EXPECT_EQ(info->stop, 1.0);
    EXPECT_EQ(info->step, 0.25);

    auto temp = make(2);
    auto* as_temp = dynamic_cast<voltaic::analysis::analysis_dc*>(temp.get());
    ASSERT_NE(as_temp, nullptr);
    EXPECT_EQ(as_temp->name, "dc1");
    auto points = as_temp->requests.at(0)->create_sweep_info(t->link());
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(points->var_type, voltaic::analysis::sweep_info::evTemperature);
    // The 3 after POINTS is the number of values and isn't itself a point.
    EXPECT_EQ(points->sweep_points, (std::vector<double>{-40.0, 25.0, 125.0}));
}

// Making the analysis succeeds even for an unknown variable; the refusal comes when the sweep is
// matched to the circuit, as a null result with SWEEP-5 naming the variable.
TEST_F(analysis_rows_test, a_sweep_of_nothing_the_circuit_has_is_refused) {
    task_testing::load_netlist(
        sim, "rows\nr1 in 0 1k\n.DC SWEEP VAR=nowhere START=0 STOP=1 STEP=0.5\n.end\n");
    t = std::make_unique<task>(sim.id, sim);
    ASSERT_TRUE(t->resolve_scopes());
    auto dc = make(0);
    auto* as_dc = dynamic_cast<voltaic::analysis::analysis_dc*>(dc.get());
    ASSERT_NE(as_dc, nullptr);
    // Capturing starts after make, so the expected list holds only what create_sweep_info reports.
    voltaic_test::message_capture messages;
    EXPECT_EQ(as_dc->requests.at(0)->create_sweep_info(t->link()), nullptr);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error SWEEP-5 nowhere"}));
}

} // namespace
