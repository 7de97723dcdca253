// The convergence tests and the reports of the Newton solver on fixture circuits.
#include "voltaic/newton/newton.h"

#include "ija_fixture.h"
#include "newton_test_support.h"
#include "voltaic_test/capture.h"

#include "granite/circuit/flattened/exceptions.h"
#include "osprey/event/transmitter.h"
#include "osprey/mem_info.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using newton_test::cubic_circuit;
using newton_test::fixture_circuit;
using newton_test::newton_circuit;
using voltaic::newton::newton;
using voltaic::newton::newton_status;

using NewtonChecks = newton_test::NewtonTest;

// n nonlinear nodes, each with a cubic load (no KCL relevance; the tests set the vectors).
struct many_nodes {
    // The flags are OR-ed into every node. Device i sits on node i, so the table must list the
    // nodes in order. The cubics are added without their gmin stamp, and build comes last, once
    // all devices are in.
    explicit many_nodes(int n, std::uint32_t extra_flags = 0) : c(table(n, extra_flags)) {
        for (int i = 1; i <= n; ++i)
            c.add<newton_test::cubic>(static_cast<std::uint64_t>(i), 1e-3, false);
        c.build();
    }
    // Names entry i - 1 "n" + i, so the name printed for node i always carries its own number and
    // the report tests can search for it. Being static, it can run in the initializer before c
    // exists.
    static std::vector<newton_test::node_info> table(int n, std::uint32_t extra) {
        std::vector<newton_test::node_info> t;
        for (int i = 1; i <= n; ++i)
            t.push_back({"n" + std::to_string(i), newton_circuit::node_nonlinear | extra});
        return t;
    }
    fixture_circuit c;
};

// The checker arrays are indexed by node number, so entries 1 to 3 are the nodes a, b and i.
// Voltage nodes take vntol, the branch takes abstol and the KCL table takes kcl_abstol. Only the
// node flagged for temperature is multiplied by the scale: with 100, node 2 gets 1e-4 while node 1
// keeps 1e-6.
TEST_F(NewtonChecks, ToleranceTablesFollowTheSolverTolerances) {
    // Nodes 1 and 2 voltages (2 flagged for temperature scaling), node 3 a branch current.
    fixture_circuit c(
        {{"a", newton_circuit::node_nonlinear},
         {"b", newton_circuit::node_nonlinear | newton_circuit::node_temperature_scaled},
         {"i", newton_circuit::node_nonlinear | newton_circuit::node_branch}});
    c.add<newton_test::resistor>(1, 2, 1.0);
    c.add<newton_test::resistor>(3, 0, 1.0);
    c.build();
    newton n(c.results);
    n.init(&c, &c.system);
    n.vntol = 1e-6;
    n.abstol = 1e-12;
    n.kcl_abstol = 1e-9;
    n.reltol = 1e-3;
    for (double scale : {100.0, 1.0}) {
        SCOPED_TRACE(scale);
        osprey::options::instance().set_option_as<double>("temp_scale_tol", scale);
        // The first word governs the lte checker and the second the update checkers, as the two
        // mode expectations below show. The option is read on each call, so the second round with
        // scale 1 brings node 2 back to 1e-6.
        n.setup_node_tolerance_source("alllocal", "sigglobal");
        EXPECT_EQ(c.node_upd->abstol[1], 1e-6);
        EXPECT_EQ(c.node_upd->abstol[2], 1e-6 * scale);
        EXPECT_EQ(c.node_upd->reltol[2], 1e-3);
        EXPECT_EQ(c.branch_upd->abstol[3], 1e-12);
        EXPECT_EQ(c.kcl->abstol[1], 1e-9);
        EXPECT_TRUE(c.node_upd->global_mode);
        EXPECT_TRUE(c.lte->local_mode);
    }
    osprey::options::instance().clear(); // an option nobody registered
    EXPECT_THROW(n.setup_node_tolerance_source("pointlocal", "pointlocal"), osprey::invalid_option);
    // The option table is one instance for the whole process, so it is filled again before the
    // solver is used further.
    voltaic::register_options(osprey::options::instance());
    // The new relative tolerance reaches the tables directly, without another set-up call.
    n.set_node_reltol(0.01);
    EXPECT_EQ(c.kcl->reltol[1], 0.01);
    // restore_node_reltol takes its value from saved_reltol, not from the 0.01 just set, and
    // writes it both to the solver's own reltol and to the tables.
    n.saved_reltol = 1e-4;
    n.restore_node_reltol();
    EXPECT_EQ(n.reltol, 1e-4);
    EXPECT_EQ(c.branch_upd->reltol[3], 1e-4);
}

// With skip_kcl set, check_update passes although the branch update is 1.0. The bit is not cleared
// before check_update_lazy, which still tests the branch and reports equation 2 with its value.
TEST_F(NewtonChecks, BranchCurrentsAreLeftOutOnlyWhileTheKclTestIsSkipped) {
    fixture_circuit c({{"a", newton_circuit::node_nonlinear},
                       {"i", newton_circuit::node_nonlinear | newton_circuit::node_branch}});
    c.add<newton_test::resistor>(1, 0, 1.0);
    c.add<newton_test::resistor>(2, 0, 1.0);
    c.build();
    newton n(c.results);
    n.init(&c, &c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    n.dx[2] = 1.0; // a large branch update
    n.control |= newton::skip_kcl;
    n.check_update();
    EXPECT_NE(n.status.flags & newton_status::update_ok, 0U);
    n.check_update_lazy();
    EXPECT_EQ(n.status.flags & newton_status::update_ok, 0U);
    EXPECT_EQ(n.status.fail_node_index, 2U);
    EXPECT_EQ(n.status.fail_kind, voltaic::newton::fail_update);
    EXPECT_EQ(n.status.fail_value, 1.0);
    // The factor multiplies the tolerance, so 1.0 passes once 2e12 times the branch tolerance
    // exceeds it, which needs a tolerance above 5e-13.
    n.check_looser_update(2e12); // a looser factor lets it through
    EXPECT_NE(n.status.flags & newton_status::update_ok, 0U);
}

TEST_F(NewtonChecks, KclResidualEqualToItsToleranceFails) {
    cubic_circuit f;
    newton n(f.c.results);
    n.init(&f.c, &f.c.system);
    // With reltol at 0 the tolerance is exactly 0.25, a number binary floating point holds without
    // rounding, so the equality below is a true one.
    n.kcl_abstol = 0.25;
    n.reltol = 0.0;
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    f.c.rhs[1] = -0.25;
    f.c.rhs_abs[1] = 0.0;
    n.check_kcl();
    EXPECT_EQ(n.status.flags & newton_status::kcl_ok, 0U);
    EXPECT_EQ(n.status.fail_value, -0.25); // signed
    f.c.rhs[1] = 0.2499;
    n.check_kcl_lazy();
    EXPECT_NE(n.status.flags & newton_status::kcl_ok, 0U);
    // 0.4 would fail the plain tolerance of 0.25 but lies below 2.0 * 0.25 = 0.5.
    f.c.rhs[1] = 0.4;
    n.check_looser_kcl(2.0);
    EXPECT_NE(n.status.flags & newton_status::kcl_ok, 0U);
}

// The history is sorted by value, smallest at the front, and is capped at 30. A newcomer to a full
// list must be smaller than the back entry, which it then pushes out.
TEST_F(NewtonChecks, BestSolutionHistoryKeepsTheThirtySmallestWorstUpdates) {
    many_nodes m(2);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    // With both parts at zero the tolerance of every node is 0, so no nonzero update can pass the
    // test.
    n.vntol = 0.0;
    n.reltol = 0.0;
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    m.c.node_upd->update_reference(m.c.results.solutions[0]);
    // 30 candidates: 1e-3 first, then smaller ones; the worst node of each is node 2.
    for (int k = 0; k < 30; ++k) {
        n.dx[1] = 1e-9;
        // For k from 1 to 29 the values rise from 1.001e-4 to 1.029e-4, all below the first 1e-3,
        // which therefore ends up at the back.
        n.dx[2] = k == 0 ? 1e-3 : 1e-4 * (1 + k * 1e-3);
        n.check_update_worst();
    }
    ASSERT_EQ(n.status.best_history.size(), 30U);
    EXPECT_EQ(n.status.best_history.back().value, 1e-3);
    n.dx[2] = 2e-3; // larger than the largest kept: ignored
    n.check_update_worst();
    EXPECT_EQ(n.status.best_history.back().value, 1e-3);
    // 5e-4 is still above 1.029e-4, so the new entry takes the back position itself.
    n.dx[2] = 5e-4; // smaller: taken, and the 1e-3 entry dropped
    n.check_update_worst();
    ASSERT_EQ(n.status.best_history.size(), 30U);
    EXPECT_EQ(n.status.best_history.back().value, 5e-4);
    EXPECT_EQ(n.status.best_history.front().node, 2U);
    EXPECT_EQ(n.status.best_history.front().kind, voltaic::newton::fail_best);
    // A fresh init empties the history.
    n.init(&m.c, &m.c.system);
    EXPECT_TRUE(n.status.best_history.empty());
}

// The rows bracket a bound of 1 % of the right-hand side plus an absolute part near 1e-14. Usable
// and unusable rows alternate, so check_rounding has to set the flag again as well as clear it.
TEST_F(NewtonChecks, RoundingCheckMeasuresTheResidueAgainstTheRightHandSide) {
    many_nodes m(2);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    struct row {
        double residue, rhs;
        bool usable;
        char const* why;
    };
    for (auto const& t :
         std::vector<row>{{2e-14, 0.0, false, "a zero right-hand side leaves only 1e-14"},
                          {0.9e-14, 0.0, true, "below the absolute part"},
                          {0.011, 1.0, false, "above 1 % of the right-hand side"},
                          {0.009, 1.0, true, "within 1 %"},
                          {std::nan(""), 1.0, true, "a NaN residue does not fail"}}) {
        SCOPED_TRACE(t.why);
        // Node 1 has no residue, so node 2 is the only one that can fail.
        n.residue[1] = 0.0;
        n.residue[2] = t.residue;
        m.c.rhs[2] = t.rhs;
        n.check_rounding();
        EXPECT_EQ((n.status.flags & newton_status::solve_usable) != 0, t.usable);
        if (!t.usable) {
            EXPECT_EQ(n.status.fail_kind, voltaic::newton::fail_round);
            EXPECT_EQ(n.status.fail_node_index, 2U);
        }
    }
}

TEST_F(NewtonChecks, NortonCurrentsAndConductancesJoinTheRightHandSide) {
    // A Norton pair of 2 A from node 1 to node 2 and a Norton conductance 0.5 at node 1.
    fixture_circuit c({{"a", 0}, {"b", 0}});
    c.add<newton_test::resistor>(1, 2, 1.0);
    c.build();
    double current = 2.0;
    voltaic::solver::rhs_pair pair(1, 2, &current, voltaic::stamp_id::norton);
    // The circuit holds plain pointers to the pair and to the conductance matrix, which are locals
    // here, so both must stay alive until form_rhs_norton has run.
    c.norton_pairs.push_back(&pair);
    auto g = newton_test::make_ija(2, {{1, 1, 0.5}});
    c.norton_conductance = g.get();
    newton n(c.results);
    n.init(&c, &c.system);
    c.results.solutions[0][1] = 4.0;
    n.form_rhs_norton(0.5);
    // The factor 0.5 scales the pair to 0.5 * 2 = 1 A, which leaves node 1 and enters node 2. The
    // conductance takes a further 0.5 * 4 V = 2 A from node 1, unscaled by the factor's pairing
    // with the source. The magnitude kept for node 1 is the larger contribution, 2, not the sum 3.
    EXPECT_DOUBLE_EQ(c.rhs[1], -1.0 - 2.0);
    EXPECT_DOUBLE_EQ(c.rhs[2], 1.0);
    EXPECT_DOUBLE_EQ(c.rhs_abs[1], 2.0);
}

TEST_F(NewtonChecks, NodeResistanceIsTheDiagonalOfTheInverseJacobian) {
    // 1 Ohm from a to b, 2 Ohm from b to ground: at a 3 Ohm, at b 2 Ohm.
    fixture_circuit c({{"a", 0}, {"b", 0}});
    c.add<newton_test::resistor>(1, 2, 1.0);
    c.add<newton_test::resistor>(2, 0, 0.5);
    c.build();
    newton n(c.results);
    n.init(&c, &c.system);
    std::map<std::uint64_t, double> r{{1, 0.0}, {2, 0.0}};
    // The Jacobian is [[1, -1], [-1, 1.5]] with determinant 0.5, so the diagonal of its inverse is
    // 1.5 / 0.5 = 3 and 1 / 0.5 = 2. The results come back in the map, under the keys put in
    // beforehand.
    n.compute_node_resist(r);
    EXPECT_NEAR(r[1], 3.0, 1e-12);
    EXPECT_NEAR(r[2], 2.0, 1e-12);
}

TEST_F(NewtonChecks, FailedNodeTablesRankByRatioAndTheListingMarksEachTest) {
    many_nodes m(3);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    n.setup_node_tolerance_source("pointlocal", "pointlocal");
    double* x = m.c.results.solutions[0];
    // Solutions of 1 V make the relative part about 1e-3, so the update ratios are near 1000 for
    // n2 and near 10 for n3.
    x[1] = x[2] = x[3] = 1.0;
    n.dx[1] = 1e-6;   // passes the update test (tolerance ~1e-3)
    n.dx[2] = 1.0;    // fails it
    n.dx[3] = 0.01;   // fails it by less
    m.c.rhs[1] = 1.0; // fails KCL
    {
        // The braces end this capture before the loop below makes its own.
        voltaic_test::stdout_capture out;
        n.print_failed_nodes(2);
        auto const text = out.text();
        auto const upd = text.find("                  n2 vol --> ");
        auto const second = text.find("                  n3 vol --> ");
        auto const kcl = text.find("--------------------------- KCL ---------------------------");
        ASSERT_NE(upd, std::string::npos) << text;
        EXPECT_LT(upd, second); // larger ratio first
        EXPECT_LT(second, kcl);
        EXPECT_EQ(text.find("n1 vol", 0), text.find("n1 vol", kcl)); // n1 only in the KCL table
        EXPECT_NE(text.find(std::string(60, '*') + "\n"), std::string::npos);
    }
    // These counts give one listing of nodes instead of the two ranked tables, hence no KCL
    // heading. The mark searched for is the KCL one: n1 fails only KCL and shows f, n2 fails only
    // the update test and shows p.
    for (std::int64_t count : {0, -1, 2000}) {
        SCOPED_TRACE(count);
        voltaic_test::stdout_capture out;
        n.print_failed_nodes(count);
        auto const text = out.text();
        // Every node fails one of the tests here; each line carries both marks.
        EXPECT_NE(text.find("n1 vol -->               1 f "), std::string::npos) << text;
        EXPECT_NE(text.find("n2 vol -->               1 p "), std::string::npos) << text;
        EXPECT_EQ(text.find("KCL ----"), std::string::npos);
    }
    n.dx[2] = n.dx[3] = 0.0;
    m.c.rhs[1] = 0.0;
    voltaic_test::stdout_capture out;
    n.print_failed_nodes(-1);
    EXPECT_EQ(out.text().find("n1 vol"), std::string::npos); // passes both: not listed
    // The report changes the number format of std::cout, so the stream must be back at its
    // defaults of six digits and a blank fill.
    EXPECT_EQ(std::cout.precision(), 6);
    EXPECT_EQ(std::cout.fill(), ' ');
}

TEST_F(NewtonChecks, VectorListingShowsAtMostTheFirst239Equations) {
    many_nodes m(500);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    for (std::size_t i = 1; i <= 500; ++i)
        n.dx[i] = 1.0;
    n.dx[5] = 1e-7; // too small to be listed
    // A comparison with NaN is false, so a plain "greater than 1e-6" filter would hide this node.
    // It has to be listed.
    n.dx[6] = std::nan("");
    voltaic_test::stdout_capture out;
    n.print_vectors();
    auto const text = out.text();
    // The limit is on the equation number, not on the lines printed: n5 is left out, yet n240 does
    // not move up into its place.
    EXPECT_NE(text.find(" n239 vol non -->"), std::string::npos);
    EXPECT_EQ(text.find(" n240 vol"), std::string::npos);
    EXPECT_EQ(text.find("   n5 vol"), std::string::npos);
    EXPECT_NE(text.find("   n6 vol non -->"), std::string::npos);
    EXPECT_NE(text.find("printing nodes with abs(delta_x) > 1e-6 ...\n"), std::string::npos);
}

TEST_F(NewtonChecks, ResidueNormNamesTheNodeOfTheLargestResidue) {
    many_nodes m(3);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    // A signed maximum would choose node 3, since 4 is above -5. The magnitude makes it node 2.
    n.residue[2] = -5.0;
    n.residue[3] = 4.0;
    voltaic_test::stdout_capture out;
    n.print_residue_norm();
    EXPECT_EQ(out.text(), "*** max res at node n2 (2): res = 5, rhs = 0, dv = 0, v = 0\n");
    EXPECT_EQ(n.residue[2], 5.0); // left as magnitudes
}

TEST_F(NewtonChecks, HistoriesPrintNewestFirstAndRestoreTheStream) {
    many_nodes m(3);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    {
        voltaic_test::stdout_capture out;
        n.print_failure_history();
        n.print_best_solution_history(); // both empty: nothing
        EXPECT_EQ(out.text(), "");
    }
    n.status.failure_history.push_back({voltaic::newton::fail_kcl, 1, 0, 0.5, 0.0});
    n.status.failure_history.push_back({voltaic::newton::fail_lte, 3, 0, 2.0, 0.0});
    // An entry for node 0 gets no line but still counts: the heading says 3, and the numbering of
    // the printed lines starts at 1.
    n.status.failure_history.push_back({voltaic::newton::fail_update, 0, 0, 1.0, 0.0});
    voltaic_test::stdout_capture out;
    n.print_failure_history();
    EXPECT_EQ(out.text(), "The Last 3 Failed Nodes:\n1: n3" + std::string(38, ' ') +
                              " lte failed val=2\n2: n1" + std::string(38, ' ') +
                              " kcl failed val=0.5\n");
    EXPECT_EQ(std::cout.flags() & std::ios::left, std::ios::fmtflags{});

    std::vector<std::string> texts;
    // This report is received as strings through the event rather than read from the capture. The
    // handler refers to the local texts, so it is disconnected as soon as the report is done.
    auto c = osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        texts.push_back(boost::any_cast<std::string>(a));
    });
    n.status.best_history.push_back({voltaic::newton::fail_best, 2, 7, 1.5e-5, 0.25});
    n.print_best_solution_history();
    c.disconnect();
    ASSERT_EQ(texts.size(), 5U);
    EXPECT_EQ(texts[1], "Top solutions by abstol\n");
    EXPECT_EQ(texts[4], "     7  1.500000e-05  2.500000e-01   n2\n");
}

// Only the offending entry is printed, so the finite [2,2] is absent. The right-hand side check
// reports an infinity as well as a NaN.
TEST_F(NewtonChecks, NanReports) {
    many_nodes m(2);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    auto bad = newton_test::make_ija(2, {{1, 2, std::nan("")}, {2, 2, 1.0}});
    m.c.rhs[2] = std::numeric_limits<double>::infinity();
    voltaic_test::stdout_capture out;
    n.check_jac_nan(*bad, "Gnl");
    n.check_rhs_nan();
    EXPECT_EQ(out.text(), "found nan in Gnl\n  Gnl[1,2]= nan\nrhs[2]= inf\n");
}

TEST_F(NewtonChecks, ReportsOnAnUnknownNodeRaiseTheCircuitsError) {
    many_nodes m(1);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    // Node 9 does not exist in a circuit of one node. The name lookup fails while printing, and
    // the exception must reach the caller unchanged.
    n.status.failure_history.push_back({voltaic::newton::fail_kcl, 9, 0, 0.5, 0.0});
    voltaic_test::stdout_capture out;
    EXPECT_THROW(n.print_failure_history(), granite::circuit::invalid_id);
}

TEST_F(NewtonChecks, MemoryReportAndTimers) {
    many_nodes m(4);
    newton n(m.c.results);
    n.init(&m.c, &m.c.system);
    osprey::mem_info info("newton");
    n.extract_mem_usage(info);
    EXPECT_EQ(info.size, sizeof(newton));
    ASSERT_NE(info.find_member("extra"), nullptr);
    // The bound stands for three arrays of doubles with 4 + 1 entries each, as the arrays are
    // indexed from 1 and entry 0 takes space too.
    EXPECT_GE(info.find_member("extra")->size, 3 * sizeof(double) * 5);
    n.total_lus = 4;
    n.total_solutions = 5;
    n.total_evaluations = 6;
    // Only the factorisation and solution counters go back to zero. The evaluation count survives.
    n.reset_timer();
    EXPECT_EQ(n.total_lus, 0U);
    EXPECT_EQ(n.total_solutions, 0U);
    EXPECT_EQ(n.total_evaluations, 6U);
    voltaic_test::stdout_capture out;
    n.print_timer();
    EXPECT_NE(out.text().find("#solution = 0, #lu = 0\n"), std::string::npos);
}

} // namespace
