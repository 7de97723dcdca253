// The transient run statistics: what each extractor counts, the ranking of the report's
// tables, rows limits, empty wholes, and the failure history.
#include "voltaic/transient/analysis_tran_impl_stats.h"

#include "voltaic/newton/newton_io.h"
#include "voltaic/newton/newton_status.h"
#include "voltaic/simulation/option_table.h"
#include "voltaic/solver/circuit.h"

#include "solver_test_devices.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/subcircuit.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

using namespace voltaic::analysis::analysis_tran_impl;
using voltaic::analysis::timestep_client_id;

// A chain of 24 resistors over the nets n1 ... n24 to ground.
class tran_stats : public ::testing::Test {
protected:
    // Builds r1 from n1 to n2 and so on up to r24 from n24 to ground. The root subcircuit with the
    // empty name is added before the resistors, and the expansion is finished before the circuit
    // gets its pointer to fc. The index map starts at 1 because the statistics use 0 for a step
    // that no node limits.
    tran_stats() {
        solver_test::register_solver_test_devices();
        fc.add_subcircuit("", granite::circuit::subcircuit());
        for (int i = 1; i <= 24; ++i) {
            std::string const n = "n" + std::to_string(i);
            std::string const next = i == 24 ? "0" : "n" + std::to_string(i + 1);
            EXPECT_TRUE(
                solver_test::add_two_pin(fc, "r" + std::to_string(i), "test_r", n, next, "r", 1e3));
        }
        solver_test::finish_expansion(fc);
        c.fc = &fc;
        for (std::uint64_t i = 1; i < c.num_nodes(); ++i)
            index[c.get_node_name(i)] = i;
    }

    // The text printed on the standard-output channel while f runs.
    template <class F> std::string printed(F f) {
        // Only this one channel is captured, so a message that f sends elsewhere does not end up
        // in the text.
        voltaic_test::message_capture out({"vlt/stdout_string"});
        f();
        std::string s;
        for (auto const& m : out.seen)
            s += m.args.at(0);
        return s;
    }

    // Every point carries 3 iterations, so the expected totals are three times the number of
    // points extracted.
    static timepoint_result point(bool backup, bool newf, bool ltef, std::uint64_t mxlte,
                                  bool ltefree = false) {
        timepoint_result r;
        r.backup = backup;
        r.newf = newf;
        r.ltef = ltef;
        r.mxlte = mxlte;
        r.ltefree = ltefree;
        r.iters = 3;
        return r;
    }

    voltaic_test::option_guard options;
    granite::circuit::flattened fc;
    voltaic::solver::circuit c;
    // Tests read this with operator[], which inserts a 0 for a name it does not know. A misspelt
    // net therefore counts as node 0 instead of failing.
    std::map<std::string, std::uint64_t> index;
};

} // namespace

TEST_F(tran_stats, rejections_by_reason) {
    // A rejected point without newf counts as forced; with newf it counts under lte if ltef is set
    // and under newton otherwise. The five points below give one accepted, one forced, one lte and
    // two newton.
    stats s(c);
    s.extract_timepoint_result(point(false, false, false, index["n1"]));
    s.extract_timepoint_result(point(true, false, true, index["n1"])); // forced, whatever ltef says
    s.extract_timepoint_result(point(true, true, true, index["n2"]));
    s.extract_timepoint_result(point(true, true, false, index["n2"]));
    s.extract_timepoint_result(point(true, true, false, index["n2"], true));
    EXPECT_EQ(s.accep, 1U);
    EXPECT_EQ(s.back, 4U);
    EXPECT_EQ(s.bkfrc, 1U);
    EXPECT_EQ(s.bklte, 1U);
    EXPECT_EQ(s.bknew, 2U);
    EXPECT_EQ(s.iters, 15U);
    EXPECT_EQ(s.sld_back, 4U);
    // The last three points all name n2, and each counts as active whatever the reason for its
    // rejection, even the one with ltefree set.
    EXPECT_EQ(s.lte_active_nodes.at(index["n2"]), 3U);
    // The single count under 0 comes from the fifth point, whose ltefree flag replaces its node
    // n2.
    EXPECT_EQ(s.lte_control_nodes.at(0), 1U) << "a step not limited by the error counts under 0";

    s.reset_sld_backup();
    EXPECT_EQ(s.sld_iters, 0U);
    EXPECT_EQ(s.sld_back, 4U) << "a backup line clears only the iterations";
    s.reset_sld_forward();
    EXPECT_EQ(s.sld_back, 0U);
    EXPECT_EQ(s.back, 4U) << "the run's totals stay";
}

TEST_F(tran_stats, one_newton_failure_kind_per_solve) {
    stats s(c);
    // Two failure kinds are set at once to show that they are tested in order and the first match
    // wins. The hmodt flag is outside that chain and is counted in tsmod as well.
    voltaic::newton::newton_result n;
    n.fail = true;
    n.nanf = true;
    n.ltef = true;
    n.hmodt = true;
    n.falind = index["n3"];
    s.extract_newton_result(n);
    EXPECT_EQ(s.nwtnan, 1U);
    EXPECT_EQ(s.nwtlte, 0U) << "nan comes before lte";
    EXPECT_EQ(s.tsmod, 1U);
    EXPECT_EQ(s.newton_failures.at("nan").at(index["n3"]), 1U);

    voltaic::newton::newton_result none;
    none.fail = true;
    s.extract_newton_result(none);
    // The sum is still the 1 from the first result, so the second one added to none of the five
    // counters.
    EXPECT_EQ(s.nwtnan + s.nwtlte + s.nwtkcl + s.nwtupd + s.nwtrnd, 1U)
        << "a failure of no kind counts nothing";
}

TEST_F(tran_stats, steps_count_their_clients_and_devices) {
    std::string const tmax = "tmax";
    std::string const integration = "integration";
    // The device id is made from this text, so the owner is a named local that lives as long as
    // step, not a temporary.
    granite::circuit::owned_name_text const v1("v1");
    timestep_client_id const a(&tmax);
    timestep_client_id const b(&integration);
    timestep step(a);
    step.source_ids.insert(b);
    step.device_ids.insert(granite::circuit::id(v1.get(), granite::circuit::id::evDevice));
    step.step = 2e-9;
    stats s(c);
    s.extract_forward_step(step);
    s.extract_forward_step(step);
    // With a gone, the backup step counts only for b. That leaves 2 for tmax and 3 for
    // integration, which the report turns into 2/3 = 66.67% and 3/3 = 100%.
    step.source_ids.erase(a);
    s.extract_backup_step(step);
    EXPECT_EQ(s.steps, 3U);
    EXPECT_EQ(s.atmpt, 3U);
    EXPECT_DOUBLE_EQ(s.sld_stpsz, 4e-9) << "only accepted steps add to the step shown";
    EXPECT_EQ(s.step_sources.at(a), 2U);
    EXPECT_EQ(s.step_sources.at(b), 3U);
    // Only atmpt goes back to zero here. The step total of 3 survives, and the shares in the
    // report below are taken from it.
    s.reset_write_ouputs();
    EXPECT_EQ(s.atmpt, 0U);

    std::string const text = printed([&] { s.write_stats(); });
    EXPECT_NE(text.find("  Timestep Sources Over Total Points\n  "
                        "----------------------------------------------\n"
                        "           3 (100.00%) : integration\n           2 ( 66.67%) : tmax\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("           3 (100.00%) : v1\n"), std::string::npos);

    // Extracting a step with a default client id is accepted; the throw comes only when
    // write_stats has to turn that id into a name.
    timestep unregistered{timestep_client_id()};
    s.extract_forward_step(unregistered);
    EXPECT_THROW(s.write_stats(), voltaic::analysis::bad_timestep_client_id);
}

TEST_F(tran_stats, an_empty_run_prints_zero_shares) {
    stats s(c);
    std::string const text = printed([&] { s.write_stats(); });
    // Equal counts rank by label.
    EXPECT_NE(text.find("  Backups\n  ----------------------------------------------\n"
                        "           0 (  0.00%) : #force\n           0 (  0.00%) : #lte\n"
                        "           0 (  0.00%) : #newton\n\n"),
              std::string::npos)
        << text;
    // The search is for "nan%" and not plain "nan", because the failure table has a row labelled
    // nan.
    EXPECT_EQ(text.find("nan%"), std::string::npos);
    EXPECT_NE(text.find("           0 (  0.00%) : nan\n"), std::string::npos)
        << "the not-a-number failures' row";
    // The heading is three lines of 50 characters, each with a newline: 3 * 51 = 153.
    EXPECT_EQ(text.substr(0, 153), "**************************************************\n"
                                   "**                    Stats                     **\n"
                                   "**************************************************\n");
    EXPECT_EQ(s.to_percent(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(s.to_percent(1, 3), 100.0 / 3.0);
}

// The loops extract 1 + 2 + ... + 24 = 300 points and as many steps, so the shares come out round:
// 24 of 300 is 8% and 15 of 300 is 5%.
TEST_F(tran_stats, control_table_rows_are_limited_and_ranked) {
    stats s(c);
    // n1 once, n2 twice, ..., n24 twenty-four times.
    for (int i = 1; i <= 24; ++i)
        for (int k = 0; k < i; ++k) {
            s.extract_timepoint_result(point(false, false, false, index["n" + std::to_string(i)]));
            s.extract_step(timestep());
        }
    std::string const table = printed([&] { s.write_integration_control_table(10); });
    std::istringstream lines(table);
    std::vector<std::string> got;
    for (std::string l; std::getline(lines, l);)
        got.push_back(l);
    // Three heading lines, ten rows and the blank line that closes the table.
    ASSERT_EQ(got.size(), 3U + 10U + 1U) << table;
    EXPECT_EQ(got[1], "**   Integration Controlling Nodes: Top 10     **");
    EXPECT_EQ(got[3], "        24 (  8.00%) : n24");
    // The tenth row, since the ranks run down from 24 and 24 - 9 = 15.
    EXPECT_EQ(got[12], "        15 (  5.00%) : n15");
    EXPECT_EQ(got[13], "");

    std::string const report = printed([&] { s.write_stats(); });
    auto const from = report.find("  Top 20 LTE Control Nodes");
    auto const to = report.find("  Top 20 LTE Most Active");
    ASSERT_NE(from, std::string::npos);
    // Cutting out this one table matters because the most active table ranks the same nodes and
    // could supply or spoil a match.
    std::string const section = report.substr(from, to - from);
    EXPECT_NE(section.find(": n5\n"), std::string::npos) << "the twentieth";
    // The leading ": " keeps n14 and n24 from matching, and the newline ends the name.
    EXPECT_EQ(section.find(": n4\n"), std::string::npos) << "the twenty-first is cut";
}

TEST_F(tran_stats, failure_history_newest_first) {
    voltaic::newton::newton_status st;
    // The first number is the failure code, here 0 for kcl and 4 for round. The code 9 has no
    // label and becomes "unknown". Entries are pushed oldest first, and extraction reverses them.
    st.failure_history.push_back({0, index["n1"], 0, 1.5, 0.0});
    st.failure_history.push_back({4, index["n2"], 0, 2.5, 0.0});
    st.failure_history.push_back({9, index["n3"], 0, 3.5, 0.0});
    stats s(c);
    s.extract_newton_failure_history(st);
    ASSERT_EQ(s.failure_history.size(), 3U);
    EXPECT_EQ(std::get<0>(s.failure_history[0]), "unknown");
    EXPECT_EQ(std::get<0>(s.failure_history[1]), "round");
    EXPECT_EQ(std::get<0>(s.failure_history[2]), "kcl");
    std::string const text = printed([&] { s.write_stats(); });
    EXPECT_NE(text.find("           0 : unknown - n3, value = 3.500000e+00\n"
                        "           1 : round - n2, value = 2.500000e+00\n"),
              std::string::npos)
        << text;
}

TEST_F(tran_stats, printed_record) {
    // One accepted point and one plain step are enough to tell the fields apart: extract_step
    // raises steps and sld_steps but leaves atmpt at 0, unlike extract_forward_step, which raises
    // both steps and atmpt. The whole text is compared, so adding, renaming or moving a field
    // means changing this string.
    stats s(c);
    s.extract_timepoint_result(point(false, false, false, 0));
    s.extract_step(timestep());
    std::ostringstream os;
    os << s;
    EXPECT_EQ(
        os.str(),
        "stats(iters=3,back=0,bklte=0,bknew=0,bkfrc=0,accep=1,atmpt=0,steps=1,limusd=0,tsmod=0,"
        "nwtlte=0,nwtkcl=0,nwtupd=0,nwtrnd=0,nwtnan=0,sld_iters=3,sld_back=0,sld_bklte=0,"
        "sld_bknew=0,sld_bkfrc=0,sld_accep=1,sld_steps=1,sld_stpsz=0)");
}
