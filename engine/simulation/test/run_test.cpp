// Whole jobs through voltaic::simulation: the resistor divider end to end, the run flow's
// failures with their exit codes and events, the analyses of a task in job order, interrupts,
// ageing, and task groups.
#include "run_fixture.h"

#include "voltaic/analyses/analysis_op.h"
#include "voltaic/simulation/ftsx/interface.h"
#include "voltaic/simulation/simulation_impl/task_group.h"
#include "voltaic/simulation/simulation_impl/task_link_adapter.h"
#include "voltaic/solver/circuit.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include "osprey/alf.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"

#include <gtest/gtest.h>

#include <granite/circuit/hierarchical/hierarchical.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using run_testing::script;
using run_testing::statement;
using voltaic::anal_id::evAc;
using voltaic::anal_id::evLf;
using voltaic::simulation_impl::run_status;
using voltaic::simulation_impl::task;

char const* const csDivider = "divider\nv1 in 0 dc 10\nr1 in out 1k\nr2 out 0 3k\n.op\n.end\n";

std::vector<std::string> ids(voltaic_test::message_capture const& m) {
    std::vector<std::string> out;
    for (auto const& x : m.seen)
        out.push_back(x.id);
    return out;
}

bool has(std::vector<std::string> const& v, std::string const& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

class run_test : public testing::Test {
protected:
    run_test() {
        run_testing::register_run_devices();
        // The run's identifier, which the simulator application gives every job.
        osprey::options::instance().set_option_as<std::string>("cml::id", "run_test");
    }
    void queue(std::string const& netlist) {
        ASSERT_TRUE(sim.parser.add_netlist_string(netlist, "t.vlt", "voltaic3"));
    }
    voltaic_test::option_guard options;
    voltaic::simulation sim;
};

// Jobs of the scripted analysis kind on a small circuit; every call is logged.
class scripted_test : public run_test {
protected:
    scripted_test() { lf.scripts[""].log = &log; }
    // The script of the label, starting from the logging default.
    script& scripted(std::string const& label) {
        auto const [entry, added] = lf.scripts.try_emplace(label, lf.scripts[""]);
        return entry->second;
    }
    // A small circuit and one statement of the kind per label, in this order.
    void job(std::vector<std::string> const& labels) {
        ast2hco_testing::load_native_dialect();
        queue("scripted\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n");
        for (std::string const& label : labels)
            sim.analyses.add_analysis(statement("lf", label));
    }
    run_testing::scripted_kind lf{evLf};
    std::vector<std::string> log;
};

// V(out) = 10 V * 3k / (1k + 3k) = 7.5 V; the job's events come in their order.
TEST_F(run_test, the_divider_operating_point_is_three_quarters_of_the_source) {
    ast2hco_testing::load_native_dialect();
    queue(csDivider);
    task_testing::event_log events;
    task_testing::text_capture out;
    run_testing::op_recorder op;
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_EQ(sim.run(), 0);
    EXPECT_TRUE(messages.lines().empty()) << testing::PrintToString(messages.lines());
    ASSERT_EQ(op.values["out"].size(), 1U);
    EXPECT_NEAR(op.values["out"][0], 7.5, 1e-12);
    ASSERT_EQ(op.values["in"].size(), 1U);
    EXPECT_NEAR(op.values["in"][0], 10.0, 1e-12);
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"sim_begin", "task_begin base 0 Base level netlist",
                                        "task_end", "sim_end", "finish_output"}));
    for (char const* head :
         {"Checking Analyses\n", "Expanding circuit\n", "Setting up simulation\n",
          "Running analysis\n", "Finishing output\n", "Job Summary\n"})
        EXPECT_NE(out.text.find(head), std::string::npos) << head;
    // The usage record describes the last task set up.
    auto const& usage = osprey::alf::instance("__MAIN__").entries;
    EXPECT_EQ(usage.at("devices"), "[resistor=2;vsource=1]");
    EXPECT_EQ(usage.at("total_dev"), "3");
    EXPECT_EQ(usage.at("total_nodes"), "4"); // ground, in, out and the source's branch
}

// .DC V1 0 10 1: eleven points, V(out) = 0.75 V1 at each; the sweep publishes what its output
// statement asks for.
TEST_F(run_test, the_divider_swept_follows_three_quarters_of_the_source) {
    ast2hco_testing::load_native_dialect();
    queue("divider swept\nv1 in 0 dc 10\nr1 in out 1k\nr2 out 0 3k\n.dc v1 0 10 1\n.punch dc "
          "v(out)\n.end\n");
    run_testing::sweep_recorder sweep;
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_EQ(sim.run(), 0);
    EXPECT_TRUE(messages.lines().empty()) << testing::PrintToString(messages.lines());
    ASSERT_EQ(sweep.points.size(), 11U);
    ASSERT_EQ(sweep.values["out"].size(), 11U);
    for (std::size_t k = 0; k < 11; ++k) {
        ASSERT_EQ(sweep.points[k].size(), 1U);
        double const v1 = sweep.points[k][0];
        EXPECT_NEAR(v1, static_cast<double>(k), 1e-12);
        EXPECT_NEAR(sweep.values["out"][k], 0.75 * v1, 1e-12) << v1;
    }
}

// The FTSX interface on the divider: a netlist file loaded, a DC run over the source, the
// output read back in the order of the run's values.
TEST_F(run_test, ftsx_runs_a_dc_sweep_and_reads_the_output_back) {
    ast2hco_testing::load_native_dialect();
    std::string const file = testing::TempDir() + "run_test_ftsx_divider.vlt";
    std::ofstream(file)
        << "divider\nv1 in 0 dc 10\nr1 in out 1k\nr2 out 0 3k\n.punch dc v(out)\n.end\n";
    voltaic::ftsx::interface ftsx("", "");
    voltaic_test::stdout_capture quiet;
    EXPECT_EQ(ftsx.load_netlist("voltaic3://" + file),
              (voltaic::ftsx::interface::answer{"", true}));
    EXPECT_TRUE(ftsx.run_dc("v1", {10.0, 0.0, 4.0}).second);
    std::vector<double> out;
    EXPECT_TRUE(ftsx.get_dc("v(out)", out).second);
    ASSERT_EQ(out.size(), 3U);
    EXPECT_NEAR(out[0], 7.5, 1e-12);
    EXPECT_NEAR(out[1], 0.0, 1e-12);
    EXPECT_NEAR(out[2], 3.0, 1e-12);
    std::filesystem::remove(file);
}

// A second simulation in one process runs as the first did (no statistics handle survives the
// first job's shutdown).
TEST_F(run_test, two_jobs_in_one_process_give_the_same_result) {
    ast2hco_testing::load_native_dialect();
    for (int job = 0; job < 2; ++job) {
        voltaic::simulation s;
        ASSERT_TRUE(s.parser.add_netlist_string(csDivider, "t.vlt", "voltaic3"));
        run_testing::op_recorder op;
        EXPECT_EQ(s.run(), 0) << job;
        ASSERT_EQ(op.values["out"].size(), 1U) << job;
        EXPECT_NEAR(op.values["out"][0], 7.5, 1e-12) << job;
    }
}

TEST_F(run_test, a_syntax_error_ends_with_21_before_any_event) {
    ast2hco_testing::load_native_dialect();
    queue("bad\nr1 in 0 1k\n.subckt\n.end\n");
    task_testing::event_log events;
    task_testing::text_capture out;
    voltaic_test::message_capture messages;
    EXPECT_EQ(sim.run(), 21);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_TRUE(has(ids(messages), "PARSER-1001") || has(ids(messages), "PARSER-1010"));
    EXPECT_NE(out.text.find("Job Summary\n-----------\n"), std::string::npos);
}

TEST_F(run_test, a_job_without_analyses_ends_with_24_before_the_expansion) {
    ast2hco_testing::load_native_dialect();
    queue("no analysis\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n");
    task_testing::event_log events;
    task_testing::text_capture out;
    voltaic_test::message_capture messages;
    EXPECT_EQ(sim.run(), 24);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"ANAL-6"}));
    EXPECT_EQ(out.text.find("Expanding circuit"), std::string::npos);
    EXPECT_EQ(events.seen, (std::vector<std::string>{"sim_begin", "sim_end"}));
}

TEST_F(scripted_test, two_analyses_of_one_name_end_with_ANAL_12_and_24) {
    job({"same", "same"});
    task_testing::text_capture out;
    voltaic_test::message_capture messages;
    EXPECT_EQ(sim.run(), 24);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error ANAL-12 lf"}));
    EXPECT_EQ(log, (std::vector<std::string>{"same check"})); // the second one was never checked
    EXPECT_EQ(out.text.find("Expanding circuit"), std::string::npos);
}

TEST_F(run_test, a_ground_only_netlist_ends_with_EXPANSION_3_and_22) {
    run_testing::scripted_kind lf(evLf);
    ast2hco_testing::load_native_dialect();
    queue("grounded\nr1 0 0 1k\n.end\n");
    sim.analyses.add_analysis(statement("lf", "a"));
    voltaic_test::message_capture messages;
    EXPECT_EQ(sim.run(), 22);
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"EXPANSION-3"}));
}

// Two current sources in series: their middle node is reached by right-hand sides only, so
// the set-up's guard (INTERNAL-7, SETUP-2) would meet it without a shunt. The topology check
// comes first: with dangling nets allowed the node gets their conductance after a warning
// and the job runs; refused, the check ends the job with TOPOLOGY-7 and 23 before the set-up.
TEST_F(run_test, a_node_reached_only_by_right_hand_sides_is_stopped_by_the_topology_check) {
    struct row {
        char const* options;
        int code;
        char const* topology;
    };
    row const rows[] = {
        {"rshunt=-1", 0, "TOPOLOGY-6"},
        {"rshunt=-1 allow_dangling_nets=false", 23, "TOPOLOGY-7"},
    };
    ast2hco_testing::load_native_dialect();
    for (row const& w : rows) {
        SCOPED_TRACE(w.options);
        voltaic_test::option_guard own;
        voltaic::simulation job;
        ASSERT_TRUE(job.parser.add_netlist_string(
            "rhs only\nv1 in 0 dc 1\nr1 in 0 1k\ni1 0 a dc 1m\ni2 a 0 dc 1m\n.options " +
                std::string(w.options) + "\n.op\n.end\n",
            "t.vlt", "voltaic3"));
        voltaic_test::message_capture messages(
            {"vlt/error", "vlt/warning", "granite/topology/error", "granite/topology/warn"});
        EXPECT_EQ(job.run(), w.code);
        std::vector<std::string> const seen = ids(messages);
        EXPECT_TRUE(has(seen, w.topology)) << testing::PrintToString(seen);
        EXPECT_EQ(has(seen, "TOPOLOGY-99"), w.code == 23);
        EXPECT_FALSE(has(seen, "INTERNAL-7"));
        EXPECT_FALSE(has(seen, "SETUP-2"));
    }
}

// The analyses run in job order: every analysis's interactions first, then each is prepared,
// run and ended; a failure that does not stop the run gives 24 and the next still runs.
TEST_F(scripted_test, analyses_run_in_job_order_and_a_plain_failure_gives_24) {
    scripted("b").succeed = false;
    job({"c", "b"});
    task_testing::event_log events;
    EXPECT_EQ(sim.run(), 24);
    EXPECT_EQ(log, (std::vector<std::string>{"c check", "b check", "c interactions",
                                             "b interactions", "c prepare", "c run", "c end",
                                             "b prepare", "b run", "b end"}));
    EXPECT_EQ(events.seen.back(), "finish_output"); // output was written, so it is finished
    auto const& usage = osprey::alf::instance("__MAIN__").entries;
    std::string const& analyses = usage.at("analysis");
    ASSERT_GE(analyses.size(), 4U);
    EXPECT_EQ(analyses.substr(analyses.size() - 4), "c;b]"); // after what earlier jobs added
}

TEST_F(scripted_test, an_analysis_that_stops_the_run_gives_its_code_and_the_rest_do_not_run) {
    script& a = scripted("a");
    a.succeed = false;
    a.state_after_run = 2;
    a.exit_code = 31;
    job({"a", "b"});
    EXPECT_EQ(sim.run(), 31);
    EXPECT_FALSE(has(log, "b prepare"));
    EXPECT_FALSE(has(log, "a end"));
}

// Output written by the first analysis is still finished when the second cannot be prepared.
TEST_F(scripted_test, a_failing_prepare_after_written_output_still_finishes_it) {
    scripted("b").prepare = false;
    job({"a", "b"});
    task_testing::event_log events;
    EXPECT_EQ(sim.run(), 24);
    EXPECT_EQ(std::count(events.seen.begin(), events.seen.end(), "finish_output"), 1);
}

// SIGINT during an analysis: the run ends after it with 30, what was written is finished once.
TEST_F(scripted_test, an_interrupt_during_the_analyses_ends_with_30) {
    scripted("a").raise_signal = SIGINT;
    job({"a", "b"});
    task_testing::event_log events;
    task_testing::text_capture out;
    std::size_t const depth = osprey::exception::nsSignalStack.size();
    EXPECT_EQ(sim.run(), 30);
    EXPECT_EQ(osprey::exception::nsSignalStack.size(), depth);
    EXPECT_NE(out.text.find("INFO: User interrupt.  Processing results and stopping simulator.\n"),
              std::string::npos);
    EXPECT_TRUE(has(log, "a end"));
    EXPECT_FALSE(has(log, "b run"));
    EXPECT_EQ(std::count(events.seen.begin(), events.seen.end(), "finish_output"), 1);
}

// An interrupt keeps an analysis failure's code.
TEST_F(scripted_test, an_interrupt_after_a_failure_keeps_the_failure_code) {
    script& a = scripted("a");
    a.raise_signal = SIGINT;
    a.succeed = false;
    job({"a"});
    EXPECT_EQ(sim.run(), 24);
}

// A terminate request is an interrupt too.
TEST_F(scripted_test, a_terminate_signal_ends_the_analyses_with_30) {
    scripted("a").raise_signal = SIGTERM;
    job({"a", "b"});
    EXPECT_EQ(sim.run(), 30);
    EXPECT_FALSE(has(log, "b run"));
}

// With a selection only the selected change blocks run; the base's scopes are still resolved.
TEST_F(scripted_test, a_selection_runs_only_its_change_blocks) {
    ast2hco_testing::load_native_dialect();
    queue("changes\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n.rerun\n.end\n.rerun\n.end\n.rerun\n.end\n");
    sim.analyses.add_analysis(statement("lf", "a"));
    sim.selected_changes = {2, 7}; // 7 names no block
    task_testing::event_log events;
    EXPECT_EQ(sim.run(), 0);
    EXPECT_EQ(events.seen, (std::vector<std::string>{
                               "sim_begin", "task_begin change2 1 Change #2 against the base run",
                               "task_end", "sim_end", "finish_output"}));
}

// A base task that fails with stop ends the job: no change block runs.
TEST_F(scripted_test, a_base_failure_with_stop_runs_no_change) {
    ast2hco_testing::load_native_dialect();
    queue("grounded\nr1 0 0 1k\n.end\n.rerun\n.end\n");
    sim.analyses.add_analysis(statement("lf", "a"));
    task_testing::event_log events;
    EXPECT_EQ(sim.run(), 22);
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"sim_begin", "task_begin change0 0 Base level netlist",
                                        "task_end", "sim_end"}));
}

// Only the operating point and the transient keep the preprocessing's fixed-bias check.
TEST_F(run_test, a_kind_other_than_op_or_tran_turns_the_fixed_bias_check_off) {
    run_testing::scripted_kind ac(evAc);
    ast2hco_testing::load_native_dialect();
    queue(csDivider);
    auto& registry = osprey::options::instance();
    registry.set_option_as<std::int32_t>("fixed_biased_dev", 1);
    ASSERT_TRUE(sim.parse_netlists());
    {
        task t(sim.id, sim);
        EXPECT_TRUE(t.check());
    }
    EXPECT_EQ(registry.get_option_as<std::int32_t>("fixed_biased_dev"), 1);
    sim.analyses.add_analysis(statement("ac", ""));
    task t(sim.id, sim);
    EXPECT_TRUE(t.check());
    EXPECT_EQ(registry.get_option_as<std::int32_t>("fixed_biased_dev"), 0);
    EXPECT_EQ(t.analyses.size(), 2U);
}

TEST(task_usage_record, values_go_into_one_bracketed_list_per_key) {
    auto& entries = osprey::alf::instance("__MAIN__").entries;
    struct row {
        char const* before; // null: the key is absent
        char const* value;
        char const* after;
    };
    row const rows[] = {
        {nullptr, "a", "[a]"}, {"0", "a", "[a]"},         {"", "a", "[a]"},
        {"[a]", "b", "[a;b]"}, {"[a;b]", "c", "[a;b;c]"},
    };
    for (row const& r : rows) {
        entries.erase("test_key");
        if (r.before != nullptr)
            entries["test_key"] = r.before;
        task::modify_alf_string("test_key", r.value);
        EXPECT_EQ(entries["test_key"], r.after) << r.value;
    }
    entries.erase("test_key");
}

// The analysis map operations the task-level analyses use.
TEST_F(run_test, analyses_move_between_tasks_by_name) {
    run_testing::scripted_kind lf(evLf);
    ast2hco_testing::load_native_dialect();
    queue(csDivider);
    ASSERT_TRUE(sim.parse_netlists());
    sim.analyses.add_analysis(statement("lf", "x"));
    task t(sim.id, sim);
    ASSERT_TRUE(t.check());
    voltaic::analysis::analysis* op = t.get_analysis("op0");
    ASSERT_NE(op, nullptr);
    EXPECT_FALSE(t.add_full_analysis("op0", op)); // taken: the map keeps the first
    EXPECT_EQ(t.get_analysis("none"), nullptr);
    EXPECT_EQ(t.link().get_analyses(),
              (std::vector<voltaic::analysis::analysis*>{op, t.get_analysis("x")}));
    // The operating point is repeated at transient punch points: it leaves the map, and
    // whoever took it owns it.
    t.remove_small_signal_analyses();
    std::unique_ptr<voltaic::analysis::analysis> const moved(op);
    EXPECT_EQ(t.get_analysis("op0"), nullptr);
    EXPECT_NE(t.get_analysis("x"), nullptr);
    EXPECT_EQ(t.analyses.size(), 1U);
}

// Ageing measures are switched on for the "measure" statement that applies (the circuit's
// own, else its parent's): switching on removes a stale file of that name.
TEST_F(run_test, the_ageing_statement_that_applies_switches_ageing_measures) {
    run_testing::scripted_kind lf(evLf);
    ast2hco_testing::load_native_dialect();
    queue("ageing\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n.rerun\n.end\n");
    ASSERT_TRUE(sim.parse_netlists());
    sim.analyses.add_analysis(statement("lf", "a"));
    std::string const file = testing::TempDir() + "run_test_age_file";
    using mode = granite::circuit::hierarchy::age;
    struct row {
        mode::et_mode base;
        mode::et_mode change;
        bool removed;
    };
    row const rows[] = {{mode::evModeDisabled, mode::evModeDisabled, false},
                        {mode::evModeMeasure, mode::evModeDisabled, true},
                        {mode::evModeAge, mode::evModeDisabled, false},
                        {mode::evModeAge, mode::evModeMeasure, true},
                        {mode::evModeMeasure, mode::evModeAge, false}};
    auto& change = const_cast<granite::circuit::hierarchical&>(sim.hco.get_change(0));
    for (row const& r : rows) {
        std::ofstream(file) << "stale\n";
        sim.hco.age_setting = {r.base, file, 0, 0};
        change.age_setting = {r.change, file, 0, 0};
        task t(sim.id, sim);
        sim.controller.populate_change_task(t, 0);
        t.flags = task::evCheck;
        EXPECT_EQ(t.run().code, 0U);
        // Removed, and when measuring made again as a fresh ageing data store.
        std::string kept;
        std::getline(std::ifstream(file), kept);
        EXPECT_EQ(kept != "stale", r.removed) << r.base << " " << r.change;
        // Switched off again once the task ended.
        auto const* transient =
            sim.output_controller.create_analysis("transient")->create_collection("");
        EXPECT_EQ(transient->age_report, nullptr);
    }
    std::filesystem::remove(file);
}

// A sweep-point task of a task-level sweep: it shares the parent's set-up circuit, expands
// and stamps nothing, and runs its analysis on the changed global scope.
TEST_F(run_test, a_child_task_runs_on_the_parents_set_up_circuit) {
    ast2hco_testing::load_native_dialect();
    queue(csDivider);
    ASSERT_TRUE(sim.parse_netlists());
    task parent(sim.id, sim);
    parent.flags = task::evExpand | task::evSetup;
    ASSERT_EQ(parent.run().code, 0U);
    // A sweep-point task runs inside its parent's analysis, while the controller still holds
    // the parent's circuit and scope.
    sim.output_controller.task_circuits[parent.id] = parent.fc.get();
    sim.output_controller.task_scopes[parent.id] = &sim.hco.global_scope;

    std::unique_ptr<voltaic::analysis::task_link> child = parent.link().create_child_task();
    child->set_kind(voltaic::output::evNestedSweepTask);
    child->add_flags(task::evAnalyses | task::evQuiet);
    child->set_output_task_id(parent.id);
    EXPECT_TRUE(child->set_global_parameter("granite::temp", 50.0));
    child->add_flags(task::evParamsChanged);
    voltaic::simulation_impl::analysis const record = statement("op", "op0");
    voltaic::analysis::statement_view const view{&record.scope, record.name, record.label,
                                                 record.label, record.kind};
    child->add_full_analysis("op0",
                             std::unique_ptr<voltaic::analysis::analysis>(
                                 voltaic::analysis::analysis_op::create_analysis(view, *child)));
    ASSERT_EQ(child->get_analyses().size(), 1U);

    task_testing::event_log events;
    task_testing::text_capture out;
    run_testing::op_recorder op;
    std::vector<double> temperatures;
    boost::signals2::connection headers = voltaic::output::events::nsHeaders.connect(
        [&](osprey::id, voltaic::output::output_id, voltaic::output::header* h) {
            temperatures.push_back(h->temperature);
        });
    // The set-up phases' totals: a child that reuses the parent's circuit adds nothing to them.
    char const* const phases[] = {"Expansion", "Setup", "Stamping matrices",
                                  "Reordering the matrix"};
    auto const totals = [&] {
        std::vector<double> wall;
        for (char const* p : phases) {
            osprey::os::stat_profile const* found = osprey::os::stats::instance().find_profile(p);
            wall.push_back(found != nullptr ? found->get_wall_time() : -1.0);
        }
        return wall;
    };
    std::vector<double> const before = totals();
    voltaic::analysis::task_result const r = child->run();
    EXPECT_EQ(totals(), before);
    EXPECT_EQ(r.exit_code, 0U);
    EXPECT_TRUE(r.has_output);
    EXPECT_TRUE(events.seen.empty()); // sweep points are not announced as tasks
    // Quiet: none of the task's own lines (the analysis prints its report).
    EXPECT_EQ(out.text.find("Running analysis"), std::string::npos);
    ASSERT_EQ(op.values["out"].size(), 1U);
    EXPECT_NEAR(op.values["out"][0], 7.5, 1e-12);
    auto& c = static_cast<voltaic::simulation_impl::task_link_adapter&>(*child).get_task();
    EXPECT_EQ(c.fc, parent.fc);
    EXPECT_EQ(c.solver_circuit, parent.solver_circuit);
    EXPECT_EQ(c.output_id, parent.id);
    // The analysis ran at the swept 50 degrees Celsius; afterwards the shared circuit is back
    // at the parent's 27.
    ASSERT_EQ(temperatures.size(), 1U);
    EXPECT_NEAR(temperatures[0], 50.0, 1e-9);
    EXPECT_NEAR(c.solver_circuit->temperature, 300.15, 1e-9);
    headers.disconnect();
}

class group_test : public run_test {};

TEST_F(group_test, an_empty_group_checks_and_runs) {
    voltaic::simulation_impl::task_group group(sim);
    EXPECT_TRUE(group.check());
    EXPECT_EQ(group.run(), (run_status{0, false, false}));
}

// Every task is checked, also after one failed; the run stops at the first failing task.
TEST_F(group_test, checks_run_for_every_task_and_the_run_stops_at_23) {
    ast2hco_testing::load_native_dialect();
    queue("group\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n");
    ASSERT_TRUE(sim.parse_netlists());
    voltaic::simulation_impl::task_group group(sim);
    task& first = group.create_task(sim.id);
    first.flags = task::evExpand;
    task& second = group.create_task(sim.id);
    second.flags = task::evSetup; // nothing expanded: no circuit to set up
    task& third = group.create_task(sim.id);
    third.flags = task::evExpand;
    {
        voltaic_test::message_capture messages;
        EXPECT_FALSE(group.check());
        EXPECT_EQ(ids(messages), (std::vector<std::string>{"ANAL-6", "ANAL-6", "ANAL-6"}));
    }
    voltaic_test::message_capture messages;
    EXPECT_EQ(group.run(), (run_status{23, false, true}));
    EXPECT_EQ(ids(messages), (std::vector<std::string>{"EXPANSION-3"}));
    EXPECT_NE(first.fc, nullptr);
    EXPECT_EQ(third.fc, nullptr);
}

} // namespace
