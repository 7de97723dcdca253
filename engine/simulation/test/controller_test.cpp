// The task controller's naming and merging, task groups, and the simulation's run flow and
// circuit look-ups.
#include "task_fixture.h"

#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/simulation/simulation_impl/task_controller.h"
#include "voltaic/simulation/simulation_impl/task_group.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/hierarchical/model.h>
#include <granite/circuit/hierarchical/paramset.h>

#include <gtest/gtest.h>

namespace {

using voltaic::simulation_impl::run_status;
using voltaic::simulation_impl::task;
using voltaic::simulation_impl::task_controller;

// Covers how the results of several tasks become one job status, how tasks are named after the
// number of changes, and how a simulation behaves from loading a netlist to being cleared. The
// first two tests call static functions of the controller; the others share a fixture whose
// simulation they use directly or through tasks and groups. Where a test loads a netlist, it does
// so before populating tasks, because the change count decides both the name and the width of its
// number.
TEST(task_controller_merge, the_first_code_wins_a_second_failure_is_40) {
    struct row {
        std::vector<run_status> tasks;
        run_status job;
    };
    // The first non-zero code is kept, and a second non-zero code turns the result into 40,
    // whatever the two codes were. A zero is not a failure, so 0 then 31 gives 31, while 24 then
    // 31 gives 40. The two flags are independent of the code and stay set once any task sets them.
    row const rows[] = {
        {{}, {0, false, false}},
        {{{0, true, false}}, {0, true, false}},
        {{{24, false, false}}, {24, false, false}},
        {{{0, false, false}, {31, false, false}}, {31, false, false}},
        {{{24, false, false}, {31, true, false}}, {40, true, false}},
        {{{24, false, false}, {0, false, true}}, {24, false, true}},
        {{{22, false, true}, {23, false, false}, {24, false, false}}, {40, false, true}},
    };
    for (row const& r : rows) {
        // The row without tasks compares this untouched status with {0, false, false}, so it also
        // pins the default value from which merging starts.
        run_status s;
        for (run_status const& t : r.tasks)
            task_controller::merge(s, t);
        EXPECT_EQ(s, r.job) << testing::PrintToString(r.tasks.size());
    }
}

// The first argument is the number of changes and the second the number to print. A count of 3 has
// one digit and gives "change0"; a count of 100 has three, so 7 becomes "007". Equal widths keep
// the names of one job in numeric order when they are sorted as text.
TEST(task_controller_names, numbers_are_padded_to_the_digits_of_the_change_count) {
    EXPECT_EQ(task_controller::change_name(3, 0), "change0");
    EXPECT_EQ(task_controller::change_name(12, 0), "change00");
    EXPECT_EQ(task_controller::change_name(12, 12), "change12");
    EXPECT_EQ(task_controller::change_name(100, 7), "change007");
}

class controller_test : public testing::Test {
protected:
    // Declared before sim, so it is constructed first and destroyed last, and spans the whole life
    // of the simulation.
    voltaic_test::option_guard options;
    voltaic::simulation sim;
};

TEST_F(controller_test, the_base_task_is_base_without_changes) {
    task t(sim.id, sim);
    sim.controller.populate_main_task(t);
    EXPECT_EQ(t.name, "base");
    EXPECT_EQ(t.description, "Base level netlist");
    EXPECT_EQ(t.kind, voltaic::output::evBaseTask);
    EXPECT_EQ(t.flags, task::evCheck | task::evExpand | task::evSetup | task::evAnalyses);
}

TEST_F(controller_test, a_change_task_works_on_its_change_and_prints_the_banner) {
    std::string netlist = "title\nr1 in 0 1k\n.end\n";
    // Appends twelve rerun blocks, of which only the third has a title. Twelve is enough to need
    // two-digit numbers.
    for (int k = 1; k <= 12; ++k)
        netlist += ".rerun " + std::string(k == 3 ? "hot" : "") + "\n.end\n";
    task_testing::load_netlist(sim, netlist);
    ASSERT_EQ(sim.changes.count, 12U);

    task base(sim.id, sim);
    sim.controller.populate_main_task(base);
    // Once there are changes, the base run is number 0 in the same padded series instead of
    // "base".
    EXPECT_EQ(base.name, "change00");

    task_testing::text_capture out;
    task third(sim.id, sim);
    // The argument is a zero-based index while names and texts count from one, so index 2 is
    // change 3 and is printed as "03".
    sim.controller.populate_change_task(third, 2);
    EXPECT_EQ(third.name, "change03");
    EXPECT_EQ(third.description, "Change #03 against the base run");
    EXPECT_EQ(third.kind, voltaic::output::evChangeTask);
    EXPECT_EQ(third.change_index, 2U);
    // Compares addresses: the task works on the simulation's own hierarchy for that change, not on
    // a copy.
    EXPECT_EQ(third.hco, &sim.hco.get_change(2));
    // The rule is 79 characters wide, and the blank line matches it with one '#' and 78 spaces.
    // The title line is not filled up to that width, and its number is not padded, unlike the one
    // in the task name.
    std::string const rule(79, '#');
    std::string const blank = "#" + std::string(78, ' ');
    EXPECT_EQ(out.text, rule + "\n" + blank + "\n#   Running change : 3 : hot\n" + blank + "\n" +
                            rule + "\n\n");

    // The capture accumulates, so the first banner is dropped before the second is compared.
    // Change 1 has no title, and its banner therefore ends after the number, without a second
    // colon.
    out.text.clear();
    task first(sim.id, sim);
    sim.controller.populate_change_task(first, 0);
    EXPECT_EQ(first.description, "Change #01 against the base run");
    EXPECT_EQ(out.text,
              rule + "\n" + blank + "\n#   Running change : 1\n" + blank + "\n" + rule + "\n\n");
}

TEST_F(controller_test, an_empty_group_succeeds) {
    voltaic::simulation_impl::task_group group(sim);
    EXPECT_TRUE(group.empty());
    EXPECT_EQ(group.run(), (run_status{0, false, false}));
}

TEST_F(controller_test, a_group_stops_at_the_first_failing_task) {
    task_testing::load_netlist(sim, "title\nr1 in 0 1k\n.end\n");
    // Declared before the group because a task keeps a pointer to it; it is then destroyed after
    // the group.
    granite::circuit::hierarchical grounded;
    voltaic::simulation_impl::task_group group(sim);
    task& first = group.create_task(sim.id);
    first.flags = task::evExpand;
    task& second = group.create_task(sim.id);
    second.hco = &grounded; // nothing but ground: the expansion fails
    second.flags = task::evExpand;
    task& third = group.create_task(sim.id);
    third.flags = task::evExpand;
    EXPECT_FALSE(group.empty());

    task_testing::event_log events;
    voltaic_test::message_capture messages;
    // The failing expansion supplies code 22 and the last flag. The first task succeeded and
    // contributes nothing to the code.
    EXPECT_EQ(group.run(), (run_status{22, false, true}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error EXPANSION-3"}));
    EXPECT_EQ(events.seen.size(), 4U); // two tasks announced, the third never ran
    // A null fc confirms that the third task never got as far as its expansion.
    EXPECT_EQ(third.fc, nullptr);
}

TEST_F(controller_test, a_netlist_that_does_not_parse_ends_with_21_and_the_job_summary) {
    // The .subckt line lacks a name, which is what makes the parse fail. The run then returns 21
    // before any task is announced, yet still prints the job summary.
    task_testing::queue_netlist(sim, "title\nr1 in 0 1k\n.subckt\n.end\n");
    task_testing::event_log events;
    task_testing::text_capture out;
    voltaic_test::message_capture messages;
    EXPECT_EQ(sim.run(), 21);
    EXPECT_TRUE(events.seen.empty());
    EXPECT_NE(out.text.find("Job Summary\n-----------\n"), std::string::npos);
    std::vector<std::string> ids;
    for (auto const& m : messages.seen)
        ids.push_back(m.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"PARSER-1001"}));
}

TEST_F(controller_test, models_and_parameter_sets_are_found_and_changed_by_name) {
    task_testing::load_netlist(sim, "title\n.model nch nmos vto=1\n.paramset ps nch\n.end\n");
    // Names are matched without regard to case: the netlist says "nch", and both spellings return
    // the same object.
    granite::circuit::hierarchy::model_actual* m = sim.get_model("NCH");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m, sim.get_model("nch"));
    EXPECT_TRUE(sim.set_model_param("NCH", "vto", 0.7));
    // Reads through the pointer fetched before the change, so the parameter has to be set in place
    // rather than on a replaced model.
    EXPECT_DOUBLE_EQ(m->parameters.get_double("vto"), 0.7);
    EXPECT_EQ(sim.get_model("pch"), nullptr);
    EXPECT_FALSE(sim.set_model_param("pch", "vto", 0.7));

    ASSERT_NE(sim.get_paramset("ps"), nullptr);
    EXPECT_TRUE(sim.set_paramset_param("PS", "w", 2e-6));
    EXPECT_DOUBLE_EQ(sim.get_paramset("ps")->parameters.get_double("w"), 2e-6);
    EXPECT_FALSE(sim.set_paramset_param("none", "w", 1.0));
}

TEST_F(controller_test, clear_modes_reset_only_their_groups) {
    task_testing::load_netlist(sim, "title\nr1 in 0 1k\n.end\n.rerun\n.end\n");
    sim.selected_changes.insert(1);
    // Passes the mode as a bare number. Neither the list of changes nor the changes in the
    // hierarchy are touched by it.
    sim.clear(static_cast<voltaic::simulation::et_clear_mode>(4));
    EXPECT_EQ(sim.changes.count, 1U);
    EXPECT_EQ(sim.hco.get_change_count(), 1U);
    sim.clear(voltaic::simulation::clear_output);
    EXPECT_EQ(sim.changes.count, 1U);
    EXPECT_EQ(sim.hco.get_change_count(), 1U);
    // The changes are held in two places. This mode empties sim.changes and the selection, while
    // the hierarchy keeps its change until clear_netlist.
    sim.clear(voltaic::simulation::clear_actions);
    EXPECT_EQ(sim.changes.count, 0U);
    EXPECT_TRUE(sim.selected_changes.empty());
    EXPECT_EQ(sim.hco.get_change_count(), 1U);
    sim.clear(voltaic::simulation::clear_netlist);
    EXPECT_EQ(sim.hco.get_change_count(), 0U);
}

} // namespace
