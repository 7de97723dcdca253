// Tasks: the life cycle of one task, its expansion step through the real circuit expander
// and expansion walker, and its child tasks.
#include "task_fixture.h"

#include "voltaic/analyses/analysis.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/solver/circuit.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/expander/report.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/parameter_table.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <unistd.h>

namespace {

using voltaic::simulation_impl::run_status;
using voltaic::simulation_impl::task;

// The first line is the title, as in the other netlists here. The two resistors touch ground, in
// and mid, which gives the three nodes the tests below count. There is no source: these tests
// expand the circuit and do not solve it.
char const* const csDivider = "divider\nr1 in mid 1k\nr2 mid 0 2k\n.end\n";

#if defined(__SANITIZE_ADDRESS__)
constexpr bool csFreesEverything = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The query has an #if of its own because a preprocessor without __has_feature cannot parse the
// call, not even behind a defined() test joined to it with &&.
constexpr bool csFreesEverything = true;
#else
constexpr bool csFreesEverything = false;
#endif
#else
constexpr bool csFreesEverything = false;
#endif

// An analysis that only counts its destruction.
class counted_analysis : public voltaic::analysis::analysis {
public:
    // The counter is held by reference, so it has to outlive the analysis. The test that uses this
    // class declares its counter outside the block in which the task lives.
    counted_analysis(voltaic::analysis::task_link& t, int& destroyed)
        : analysis(t, voltaic::output::output_id{}), destroyed_(destroyed) {}
    ~counted_analysis() override { ++destroyed_; }
    // One table serves all instances; the tests put nothing into it.
    granite::circuit::parameter_table& get_parameter_table() override {
        static granite::circuit::parameter_table fsTable;
        return fsTable;
    }

private:
    int& destroyed_;
};

// Members are destroyed in reverse order, so the simulation is gone before the option guard ends.
// A test's own task is a local of the test body and therefore goes before both.
class task_test : public testing::Test {
protected:
    voltaic_test::option_guard options;
    voltaic::simulation sim;
};

TEST_F(task_test, expansion_builds_the_flattened_circuit_and_hands_it_to_the_solver) {
    task_testing::load_netlist(sim, csDivider);
    // The text capture and the event log connect after the netlist is loaded, so what they hold
    // comes from the task alone.
    task_testing::text_capture out;
    task_testing::event_log events;
    task t(sim.id, sim);
    t.name = "base";
    t.description = "Base level netlist";
    t.flags = task::evExpand;
    EXPECT_EQ(t.run(), (run_status{0, false, false}));

    ASSERT_NE(t.fc, nullptr);
    // Ground, in, mid.
    EXPECT_EQ(t.fc->get_nodes().get_num_nodes(), 3U);
    // The solver circuit must point at the very object the task holds; an equal copy would fail
    // here.
    EXPECT_EQ(t.solver_circuit->fc, t.fc.get());
    EXPECT_EQ(t.solver_circuit->num_nodes(), 3U);
    // The verbose line shares the channel (the simulation is verbose by default).
    EXPECT_EQ(out.text,
              "Doing circuit expansion...\nExpanding circuit\n-----------------\ndone\n\n");
    // The 0 is the numeric value of the task's kind, which this test leaves at its default; the
    // log prints the enumerator through std::to_string.
    EXPECT_EQ(events.seen,
              (std::vector<std::string>{"task_begin base 0 Base level netlist", "task_end"}));
    // This has to be an ASSERT, since the next line indexes the vector.
    ASSERT_EQ(events.task_ids.size(), 1U);
    EXPECT_EQ(events.task_ids[0], t.id);
    EXPECT_TRUE(t.is_top_task());
    // The default circuit temperature of 27 degrees Celsius, in kelvin.
    EXPECT_NEAR(t.solver_circuit->temperature, 300.15, 1e-12);
}

TEST_F(task_test, a_ground_only_netlist_fails_the_expansion) {
    // Both ends of r1 are on node 0, so the circuit has no node besides ground.
    task_testing::load_netlist(sim, "grounded\nr1 0 0 1k\n.end\n");
    voltaic_test::message_capture messages;
    task t(sim.id, sim);
    t.flags = task::evExpand;
    EXPECT_EQ(t.run(), (run_status{22, false, true}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error EXPANSION-3"}));
}

TEST_F(task_test, unresolved_scopes_stop_the_task_before_any_step) {
    // Nothing defines zz, so c has no value. The netlist still parses, as load_netlist checks, and
    // the failure shows up in run(). It comes before the task is announced, hence the empty event
    // log, and before expansion, hence the null fc.
    task_testing::load_netlist(sim, "unresolved\n.param c={zz+1}\nr1 in 0 1k\n.end\n");
    voltaic_test::message_capture messages;
    task_testing::event_log events;
    task t(sim.id, sim);
    t.flags = task::evExpand;
    EXPECT_EQ(t.run(), (run_status{22, false, true}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error TASK-1"}));
    EXPECT_TRUE(events.seen.empty());
    EXPECT_EQ(t.fc, nullptr);
}

TEST_F(task_test, without_step_flags_a_task_does_nothing_and_succeeds) {
    task_testing::load_netlist(sim, csDivider);
    task_testing::text_capture out;
    task t(sim.id, sim);
    EXPECT_EQ(t.really_run(), (run_status{0, false, false}));
    EXPECT_EQ(out.text, "");
    EXPECT_EQ(t.fc, nullptr);
}

TEST_F(task_test, a_quiet_task_prints_nothing_even_when_verbose) {
    task_testing::load_netlist(sim, csDivider);
    // Set explicitly, so that the silence below can come from evQuiet alone and not from a changed
    // default.
    sim.verbose = true;
    task_testing::text_capture out;
    voltaic_test::stdout_capture stdout_text;
    task t(sim.id, sim);
    t.flags = task::evExpand | task::evQuiet;
    EXPECT_EQ(t.run().code, 0U);
    EXPECT_NE(t.fc, nullptr);
    EXPECT_EQ(out.text, "");
    // The flag also silences direct calls made after the run, the plain output as well as the
    // verbose one.
    t.output("x");
    t.output_verbose("y");
    EXPECT_EQ(out.text, "");
}

TEST_F(task_test, child_tasks_share_the_parents_circuits_and_are_not_announced) {
    task_testing::load_netlist(sim, csDivider);
    task parent(sim.id, sim);
    parent.flags = task::evExpand;
    ASSERT_EQ(parent.run().code, 0U);

    // Connected after the parent's run, so the parent's own task_begin and task_end are not in the
    // log and an empty log speaks for the child.
    task_testing::event_log events;
    std::unique_ptr<task> child = parent.create_child_task();
    EXPECT_EQ(child->fc, parent.fc);
    EXPECT_EQ(child->solver_circuit, parent.solver_circuit);
    EXPECT_EQ(child->solver_matrix, parent.solver_matrix);
    EXPECT_EQ(child->partitioned_matrix, parent.partitioned_matrix);
    EXPECT_TRUE(child->child);
    EXPECT_FALSE(child->profile_analyses);
    // The child owns a change circuit and works on it through hco, so a parameter set there
    // belongs to the child although the flattened and solver circuits are shared.
    ASSERT_NE(child->owned_change, nullptr);
    EXPECT_TRUE(child->hco->is_change());
    EXPECT_EQ(child->id.get_parent_id(), parent.id);
    EXPECT_EQ(child->output_id, child->id);
    EXPECT_FALSE(child->is_top_task());

    child->kind = voltaic::output::evNestedSweepTask;
    EXPECT_EQ(child->run(), (run_status{0, false, false}));
    EXPECT_TRUE(events.seen.empty());

    // The circuits outlive whichever of the two lets go first.
    auto const* circuit = parent.fc.get();
    // The raw pointer is taken first because the parent gives up its share here. The child's share
    // must keep the same object alive, and reading its node count shows that it is still usable.
    parent.cleanup_memory();
    EXPECT_EQ(child->fc.get(), circuit);
    EXPECT_EQ(child->fc->get_nodes().get_num_nodes(), 3U);
}

// The process's last task gives the database's instance records back once it has expanded
// them (nothing expands again); any other task keeps them for the tasks after it, which expand
// the same circuit again. Parameters stay readable either way, and a child task still works.
TEST_F(task_test, only_the_last_task_of_the_process_gives_back_the_instance_records) {
    // The two fives below count different things. The database holds x1, x2 and r9 at the top and
    // r1 and r2 once in half: 3 + 2 = 5 records. The flattened circuit holds two resistors for
    // each of the two instances of half, plus r9: 2 * 2 + 1 = 5 devices.
    char const* const nested =
        "nested\n.param rr=2k\n.subckt half a b\nr1 a m {rr}\nr2 m b 1k\n.ends\n"
        "x1 in mid half\nx2 mid 0 half\nr9 in 0 1k\n.end\n";
    for (bool const last : {false, true}) {
        SCOPED_TRACE(last ? "last task" : "more tasks follow");
        // Each pass needs a fresh simulation, because a last task empties the records that an
        // expansion reads.
        voltaic::simulation s;
        task_testing::load_netlist(s, nested);
        auto const records = [&s] {
            std::size_t count = 0;
            for (auto const& [key, sub] : s.hco.subcircuits)
                count += sub->body.instances.size();
            return count;
        };
        ASSERT_EQ(records(), 5U) << "x1, x2, r9 and the two resistors of half";
        task t(s.id, s);
        t.flags = task::evExpand;
        t.circuit_left_to_exit = last;
        ASSERT_EQ(t.run().code, 0U);
        EXPECT_EQ(t.fc->get_topology_graph().get_num_devices(), 5U);
        EXPECT_EQ(records(), last ? 0U : 5U);
        EXPECT_EQ(s.hco.global_scope.get_double("rr"), 2000.0);
        std::unique_ptr<task> child = t.create_child_task();
        EXPECT_EQ(child->run().code, 0U);
        if (!last) {
            // A second expansion is tried just where the records were kept; it must find the same
            // five devices.
            task again(s.id, s);
            again.flags = task::evExpand;
            ASSERT_EQ(again.run().code, 0U);
            EXPECT_EQ(again.fc->get_topology_graph().get_num_devices(), 5U);
        }
    }
}

// The last task of the process leaves its circuits, matrices, analyses and working output
// collections to the process end (a sanitizer build frees them as after any other task); any
// other task frees them.
TEST_F(task_test, only_the_last_task_of_the_process_leaves_its_objects_to_the_process_end) {
    for (bool const last : {false, true}) {
        SCOPED_TRACE(last ? "last task" : "more tasks follow");
        voltaic::simulation s;
        task_testing::load_netlist(s, csDivider);
        // Weak pointers watch the objects without keeping them alive; a shared pointer here would
        // make every expired() check false.
        std::weak_ptr<granite::circuit::flattened> fc;
        std::weak_ptr<voltaic::solver::circuit> solver_circuit;
        std::weak_ptr<voltaic::matrix::asmp> solver_matrix;
        std::weak_ptr<voltaic::matrix::p_asmp> partitioned_matrix;
        std::weak_ptr<voltaic::output::collection::node_store> collection_nodes;
        int destroyed = 0;
        {
            // The inner block ends the task's life while the simulation still exists, so the
            // checks after it see what the task's destruction alone has freed.
            task t(s.id, s);
            t.flags = task::evExpand;
            t.circuit_left_to_exit = last;
            voltaic::output::output_id const oid = s.output_controller.register_analysis(
                t.id, "transient", "", voltaic::anal_id::evTran, nullptr);
            // The node store is watched from before the run, because by the end of the run the
            // controller no longer lists a collection for this task.
            collection_nodes = s.output_controller.get_collection(t.id, oid)->own_nodes;
            ASSERT_EQ(t.run().code, 0U);
            EXPECT_EQ(s.output_controller.collections.count(t.id), 0U);
            fc = t.fc;
            solver_circuit = t.solver_circuit;
            solver_matrix = t.solver_matrix;
            partitioned_matrix = t.partitioned_matrix;
            // The task takes ownership of these raw pointers: when it frees its objects, both
            // destructors run and the counter reaches 2.
            t.analyses["tran"] = new counted_analysis(t.link(), destroyed);
            t.analyses["ac"] = new counted_analysis(t.link(), destroyed);
            // A weak pointer that was never set also reports expired, so this proves that all four
            // objects were alive before the task goes.
            ASSERT_FALSE(fc.expired() || solver_circuit.expired() || solver_matrix.expired() ||
                         partitioned_matrix.expired());
        }
        // For example, a last task in a plain build keeps its objects and destroyed stays 0; the
        // same task under the address sanitizer frees them and destroyed is 2.
        bool const kept = last && !csFreesEverything;
        EXPECT_EQ(fc.expired(), !kept);
        EXPECT_EQ(solver_circuit.expired(), !kept);
        EXPECT_EQ(solver_matrix.expired(), !kept);
        EXPECT_EQ(partitioned_matrix.expired(), !kept);
        EXPECT_EQ(collection_nodes.expired(), !kept);
        EXPECT_EQ(destroyed, kept ? 0 : 2);
    }
}

TEST_F(task_test, a_change_circuit_with_its_own_temperature_runs_at_it) {
    task_testing::load_netlist(sim, csDivider);
    task parent(sim.id, sim);
    // The parent is never run here, so its scopes are resolved and its temperature is set by hand:
    // 27 + 273.15 = 300.15 K.
    ASSERT_TRUE(parent.resolve_scopes());
    parent.set_tempc_from_global();
    EXPECT_NEAR(parent.solver_circuit->temperature, 300.15, 1e-12);

    std::unique_ptr<task> child = parent.create_child_task();
    // The temperature is written to the child's change circuit, yet it is read back through the
    // parent, as both tasks hold the same solver circuit: 125 + 273.15 = 398.15 K.
    child->hco->get_writeable_change_root_subcircuit().body.parameters.set_param("granite::temp",
                                                                                 125.0, false);
    EXPECT_EQ(child->really_run(), (run_status{0, false, false}));
    // The shared solver circuit now runs at the change's 125 degrees Celsius.
    EXPECT_NEAR(parent.solver_circuit->temperature, 398.15, 1e-12);
}

TEST(aged_report, columns_widen_to_the_longest_names_and_a_zero_origin_has_no_ratio) {
    granite::circuit::expansion::report report;
    // Each pair is the original value and then the aged one. Here the difference is 0.55 - 0.5 =
    // 0.05, and 0.05 / 0.5 gives 10.0%.
    report.aged_values["x1.nch_long_model"]["vth0"] = {0.5, 0.55};
    report.aged_values["x1.nch_long_model"]["u0"] = {0.0, 0.01};
    report.aged_values["m2"]["k"] = {2.0, 1.0};
    std::ostringstream os;
    task::write_aged_report(os, "1#1", report);
    std::string const rule(79, '-');
    // Widths 17 (the longest model name) and 5 (no parameter name reaches "Param").
    std::string const header =
        "Model Name        Param  Orig           New            Diff                %";
    std::string expected = rule + "\n Aged Models for 1#1\n" + rule + "\n\n" + header + "\n" +
                           std::string(header.size(), '-') + "\n";
    // Rows are expected in name order, m2 before x1 and u0 before vth0, whatever the order of
    // insertion above. A falling value keeps its sign: (1 - 2) / 2 is -50.0%.
    expected += "m2                k       2.000000e+00   1.000000e+00  -1.000000e+00  -50.0%\n";
    expected += "x1.nch_long_model u0      0.000000e+00   1.000000e-02   1.000000e-02    n/a%\n";
    expected += "x1.nch_long_model vth0    5.000000e-01   5.500000e-01   5.000000e-02   10.0%\n";
    expected += "\n";
    EXPECT_EQ(os.str(), expected);
}

TEST_F(task_test, the_aged_report_is_appended_to_its_file_and_a_bad_path_only_warns) {
    task_testing::load_netlist(sim, csDivider);
    // The process id keeps test processes running at the same time apart; a directory left by an
    // earlier process with the same id is removed first.
    auto const dir = std::filesystem::temp_directory_path() /
                     ("voltaic_task_aged_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto const file = dir / "aged.txt";
    {
        // The block closes the stream, so the line is in the file before the task appends to it.
        std::ofstream earlier(file);
        earlier << "earlier\n";
    }
    osprey::options::instance().set_option_as<std::string>("cml::aged_path", file.string());
    task_testing::text_capture out;
    task t(sim.id, sim);
    t.flags = task::evExpand;
    EXPECT_EQ(t.run().code, 0U);
    EXPECT_NE(out.text.find("Gerneating aged report: " + file.string() + "\n"), std::string::npos);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // rfind with position 0 matches at the start of the text and nowhere else, so a result of 0
    // means that the old line still leads and the report's heading follows it directly.
    EXPECT_EQ(text.str().rfind("earlier\n" + std::string(79, '-') + "\n Aged Models for " +
                                   t.id.get_name() + "\n",
                               0),
              0U)
        << text.str();

    // The directory "missing" is never created, so the file cannot be opened. The run must still
    // return 0 and leave an expanded circuit, with one warning that names the path.
    auto const blocked = (dir / "missing" / "aged.txt").string();
    osprey::options::instance().set_option_as<std::string>("cml::aged_path", blocked);
    voltaic_test::message_capture messages;
    task second(sim.id, sim);
    second.flags = task::evExpand;
    EXPECT_EQ(second.run().code, 0U);
    EXPECT_NE(second.fc, nullptr);
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/warning AGE-101 " + blocked}));
    std::filesystem::remove_all(dir);
}

} // namespace
