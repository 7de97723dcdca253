// The DC analyses on the engine's own solver circuit: a flattened circuit of the solver
// circuit's test kinds, set up as a task sets it up, run by the operating-point analysis and
// the DC analysis against the closed forms; the saved operating point, the sub-tolerances and
// the value version as the circuit keeps them.
#include "voltaic/analyses/analysis_dc.h"
#include "voltaic/analyses/analysis_op.h"
#include "voltaic/analyses/dcflow.h"
#include "voltaic/analyses/subtol.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/solver/circuit.h"

#include "analysis_fixtures.h"
#include "solver_test_devices.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using granite::circuit::id;
using voltaic::analysis::analysis_dc;
using voltaic::analysis::analysis_op;
using voltaic::analysis::statement_view;

osprey::options& opts() {
    return osprey::options::instance();
}

// 10 V over 1 kOhm ("in" to "out") and 3 kOhm ("out" to ground): V(out) = 7.5 V and the
// source carries 2.5 mA.
class real_circuit : public ::testing::Test {
protected:
    real_circuit() {
        voltaic::register_options(opts());
        solver_test::register_solver_test_devices();
        fc.add_subcircuit("", granite::circuit::subcircuit());
        c.sim_interface = &server;
        c.fc = &fc;
        c.temperature = 300.15;
        two_pin("v1", "vsource", "in", "0", "v", 10.0);
        two_pin("r1", "test_g", "in", "out", "g", 1e-3);
        two_pin("r2", "test_g", "out", "0", "g", 1.0 / 3000.0);
    }

    void two_pin(std::string const& name, std::string const& kind, std::string const& p,
                 std::string const& n, char const* parameter, double value) {
        ASSERT_TRUE(solver_test::add_two_pin(fc, name, kind, p, n, parameter, value)) << name;
    }
    // The task's set-up sequence up to the ordered solver matrix.
    void set_up() {
        solver_test::finish_expansion(fc);
        ASSERT_TRUE(c.preprocess());
        c.create_internal_nodes();
        ASSERT_EQ(c.topology_check(), 0);
        ASSERT_TRUE(c.stamp_devices());
        ASSERT_TRUE(c.stamp_matrices());
        ASSERT_TRUE(c.init_matrix(solver, false));
        task.circuit = &c;
        task.matrix = &solver;
    }
    std::uint64_t index_of(std::string const& net) const {
        auto const& found = fc.get_names().lookup_id(id::evNet, net);
        return found.empty() ? 0 : fc.get_nodes().get_node(found)->get_index();
    }
    std::unique_ptr<analysis_op> make_op() {
        statement_view s{&statement, "op", "op1", "", 4};
        auto a = std::make_unique<analysis_op>(s, task);
        EXPECT_TRUE(a->check());
        return a;
    }

    voltaic_test::option_guard options;
    granite::circuit::flattened fc;
    voltaic::simulation_impl::sim_interface_server server;
    voltaic::solver::circuit c;
    voltaic::matrix::asmp solver;
    analyses_test::fixture_task task;
    granite::scope statement;
};

TEST_F(real_circuit,
       the_operating_point_of_a_divider_is_its_closed_form_and_is_kept_until_a_value_changes) {
    set_up();
    EXPECT_EQ(c.get_op_solution().size, c.equation_count);
    auto a = make_op();
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    auto const [ok, written] = a->run();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_TRUE(messages.seen.empty());
    ASSERT_EQ(task.out.solutions.size(), 1U);
    ASSERT_EQ(task.out.solutions[0].size(), c.equation_count);
    auto const& x = task.out.solutions[0];
    EXPECT_NEAR(x[index_of("in")], 10.0, 10.0 * 1e-12);
    EXPECT_NEAR(x[index_of("out")], 7.5, 7.5 * 1e-12);
    EXPECT_NEAR(std::fabs(x[index_of("v1.branch")]), 2.5e-3, 2.5e-3 * 1e-12);
    ASSERT_TRUE(c.get_op_solution().has_values());

    // The unchanged circuit hands out the saved point without evaluating a device.
    std::uint64_t const evaluations = c.num_full_evals;
    auto b = make_op();
    ASSERT_TRUE(b->prepare_run());
    EXPECT_TRUE(b->run().first);
    EXPECT_EQ(c.num_full_evals, evaluations);
    EXPECT_NEAR(task.out.solutions.back()[index_of("out")], 7.5, 7.5 * 1e-12);

    // A parameter change raises the value version: the next point is solved again.
    std::uint64_t const version = c.get_value_version();
    ASSERT_TRUE(c.apply_param_change(false));
    EXPECT_GT(c.get_value_version(), version);
    auto d = make_op();
    ASSERT_TRUE(d->prepare_run());
    EXPECT_TRUE(d->run().first);
    EXPECT_GT(c.num_full_evals, evaluations);
    EXPECT_NEAR(task.out.solutions.back()[index_of("out")], 7.5, 7.5 * 1e-12);
}

TEST_F(real_circuit, a_branch_current_beyond_curmax_fails_the_operating_point) {
    // The source's 2.5 mA against a 1 mA limit: the branch row of the solver circuit is
    // tested as a current, and the point is not published.
    opts().set_option_as<double>("curmax", 1e-3);
    set_up();
    auto a = make_op();
    voltaic_test::message_capture messages;
    ASSERT_TRUE(a->prepare_run());
    EXPECT_FALSE(a->run().first);
    EXPECT_EQ(a->exit_code, 31U);
    auto const lines = messages.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].rfind("vlt/error ANAL-4 ", 0), 0U) << lines[0];
    EXPECT_NE(lines[0].find("|v1.branch|"), std::string::npos) << lines[0];
    EXPECT_TRUE(task.out.solutions.empty());
}

TEST_F(real_circuit, a_dc_sweep_of_the_source_gives_three_quarters_of_it_at_every_point) {
    set_up();
    voltaic::analysis::sweep_info v1;
    v1.var_name = "v1";
    v1.device = static_cast<voltaic::devices::device*>(c.find_device("v1"));
    ASSERT_NE(v1.device, nullptr);
    v1.start = 0.0;
    v1.stop = 10.0;
    v1.step = 1.0;
    analyses_test::fixed_request request(&v1);
    statement_view s{&statement, "dc", "dc1", "", 1};
    analysis_dc a(s, {&request}, task);
    ASSERT_TRUE(a.check());
    voltaic_test::message_capture messages;
    std::uint64_t const version = c.get_value_version();
    ASSERT_TRUE(a.prepare_run());
    auto const [ok, written] = a.run();
    EXPECT_TRUE(ok);
    EXPECT_TRUE(written);
    EXPECT_TRUE(messages.seen.empty());
    ASSERT_EQ(task.out.solutions.size(), 11U);
    for (std::size_t k = 0; k < 11; ++k) {
        double const source = static_cast<double>(k);
        EXPECT_NEAR(task.out.solutions[k][index_of("out")], 0.75 * source, 1e-12 * source + 1e-15)
            << k;
        EXPECT_NEAR(std::fabs(task.out.solutions[k][index_of("v1.branch")]), 0.25e-3 * source,
                    1e-15 * (source + 1.0))
            << k;
    }
    // The source keeps its last swept value: a point saved before the sweep is stale.
    EXPECT_GT(c.get_value_version(), version);
}

TEST_F(real_circuit, the_sub_tolerances_are_the_circuits_own_and_reported_with_their_count) {
    set_up();
    voltaic::analysis::subtols none;
    {
        voltaic_test::message_capture messages;
        EXPECT_TRUE(c.setup_subtols(none));
        EXPECT_TRUE(messages.seen.empty());
    }
    voltaic::analysis::subtols statements;
    auto& first = *statements.statements.append();
    first.set_param("name", std::string("OUT"), false);
    first.set_param("vabsratio", 10.0, false);
    {
        voltaic_test::message_capture messages;
        EXPECT_TRUE(c.setup_subtols(statements));
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/message SUBTOL-5 1"});
    }
    EXPECT_EQ(&c.get_subtol(), &c.sub_tolerances);
    ASSERT_EQ(c.sub_tolerances.nodes.size(), 1U);
    EXPECT_EQ(c.sub_tolerances.nodes.begin()->first, index_of("out"));

    voltaic::analysis::subtols conflicting;
    auto& bad = *conflicting.statements.append();
    bad.set_param("name", std::string("in"), false);
    bad.set_param("iabstol", 1e-9, false);
    bad.set_param("iabsratio", 2.0, false);
    voltaic_test::message_capture messages;
    EXPECT_FALSE(c.setup_subtols(conflicting));
    ASSERT_EQ(messages.lines().size(), 2U);
    EXPECT_EQ(messages.lines()[0], "vlt/error SUBTOL-4 iabstol|iabsratio");
    EXPECT_EQ(messages.lines()[1].rfind("vlt/error SUBTOL-1", 0), 0U);
}

// The linear conductances clamped into [1/rmax, 1/rmin] and loaded again: 1 mA into "b"
// over 1 kOhm and 1 GOhm, the 1 GOhm raised to 1 MOhm, gives 1e-3 / (1e-3 + 1e-6) V.
TEST_F(real_circuit, extreme_linear_conductances_are_clamped_and_loaded_again) {
    two_pin("i1", "isource", "0", "b", "i", 1e-3);
    two_pin("r3", "test_g", "b", "0", "g", 1e-3);
    two_pin("r4", "test_g", "b", "0", "g", 1e-9);
    set_up();
    voltaic::solver::results r(1, 1);
    r.size = c.equation_count;
    r.allocate_solution_mem();
    voltaic::analysis::dcflow flow(r, c, &solver);
    {
        // Every slot within the bounds: nothing changes, nothing is said.
        voltaic_test::message_capture messages;
        EXPECT_FALSE(flow.fix_extreme_stamps(1e-3, 1e12));
        EXPECT_TRUE(messages.seen.empty());
    }
    voltaic_test::message_capture messages;
    EXPECT_TRUE(flow.fix_extreme_stamps(1e-3, 1e6));
    // Only the low bound was hit: the message names rmax.
    ASSERT_EQ(messages.seen.size(), 1U);
    std::string const line = messages.lines()[0];
    EXPECT_TRUE(line == "vlt/warning RESISTOR-19 1000000" ||
                line == "vlt/warning RESISTOR-19 1e+06")
        << line;
    auto a = make_op();
    ASSERT_TRUE(a->prepare_run());
    ASSERT_TRUE(a->run().first);
    EXPECT_NEAR(task.out.solutions.back()[index_of("b")], 1e-3 / (1e-3 + 1e-6), 1e-12);
}

} // namespace
