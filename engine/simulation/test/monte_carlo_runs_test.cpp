// The Monte Carlo set-up (values per run, the state file across jobs, the mismatch scopes) and
// the run loop (child tasks, their names, the selection, the events and the merged result), on
// native netlists through the simulation's parse and the real expander.
#include "run_fixture.h"

#include "voltaic/simulation/actions/monte_carlo.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/simulation/simulation_impl/task_controller.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <granite/circuit/hierarchical/hierarchical.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using voltaic::actions::monte_carlo;
using voltaic::actions::monte_carlo_run;
using voltaic::actions::monte_carlo_var;
using voltaic::actions::monte_carlo_impl::distributions;
using voltaic::simulation_impl::run_status;
using voltaic::simulation_impl::task;

char const* const csDivider = "divider\nv1 in 0 dc 1\nr1 in mid 1k\nr2 mid 0 2k\n.end\n";

// The Monte Carlo events of a loop, in order, with the run numbers they carry.
class monte_carlo_log {
public:
    // Each handler captures this and appends to seen, so the vector holds the events of all loops
    // that run while the log is alive, in firing order. Create the log after set-up and just
    // before the call under test.
    monte_carlo_log() {
        namespace ev = voltaic::output::events;
        track(ev::nsMonteCarloBegin.connect([this](osprey::id) { seen.emplace_back("begin"); }));
        track(ev::nsMonteCarloEnd.connect([this](osprey::id) { seen.emplace_back("end"); }));
        track(ev::nsMonteCarloChildBegin.connect(
            [this](osprey::id) { seen.emplace_back("child_begin"); }));
        track(ev::nsMonteCarloChildEnd.connect(
            [this](osprey::id) { seen.emplace_back("child_end"); }));
        track(ev::nsMonteCarloRegisterRun.connect([this](osprey::id, std::uint64_t n) {
            seen.push_back("register " + std::to_string(n));
        }));
        track(ev::nsMonteCarloRunBegin.connect(
            [this](osprey::id parent, osprey::id child, std::uint64_t n) {
                // A run adds one entry each to parents, children and, in the next handler, inputs.
                // Equal indexes in the three vectors therefore belong to the same run.
                seen.push_back("run_begin " + std::to_string(n));
                parents.push_back(parent);
                children.push_back(child);
            }));
        track(ev::nsMonteCarloRunInputs.connect(
            [this](osprey::id, std::uint64_t n, monte_carlo_run const* r) {
                seen.push_back("run_inputs " + std::to_string(n));
                inputs.push_back(r);
            }));
        track(ev::nsMonteCarloRunEnd.connect([this](osprey::id) { seen.emplace_back("run_end"); }));
        track(ev::nsTaskBegin.connect([this](osprey::id, std::string const& name,
                                             voltaic::output::et_task_type kind,
                                             std::string const& title) {
            // The kind is stored as its number. The expected texts in the tests below show 2 for a
            // Monte Carlo run and 1 for a change.
            tasks.push_back(name + "|" + std::to_string(kind) + "|" + title);
        }));
    }
    // The handlers hold this object's address. A copy would share the connections without
    // receiving events, and its destructor would cut off the original.
    monte_carlo_log(monte_carlo_log const&) = delete;
    monte_carlo_log& operator=(monte_carlo_log const&) = delete;
    // The signals outlive the log, so a handler left connected would write into destroyed vectors
    // at the next event.
    ~monte_carlo_log() {
        for (auto& c : connections_)
            c.disconnect();
    }

    std::vector<std::string> seen;
    std::vector<std::string> tasks; // "name|kind|title" of every task_begin
    std::vector<osprey::id> parents;
    std::vector<osprey::id> children;
    // Borrowed pointers to the records the event passes. They are valid only while the action's
    // run map keeps those entries.
    std::vector<monte_carlo_run const*> inputs;

private:
    void track(boost::signals2::connection c) { connections_.push_back(std::move(c)); }
    std::vector<boost::signals2::connection> connections_;
};

// A state file in a directory of its own, removed afterwards.
class scratch {
public:
    // The process id separates test programs running at the same time, and the counter separates
    // several directories within one program: process 4711 gets walk_mc_4711_0, then
    // walk_mc_4711_1.
    scratch()
        : dir_(fs::temp_directory_path() /
               ("walk_mc_" + std::to_string(::getpid()) + "_" + std::to_string(count_++))) {
        fs::create_directories(dir_);
    }
    // The destructor deletes the directory, so a copy going out of scope would take the files away
    // from the original.
    scratch(scratch const&) = delete;
    scratch& operator=(scratch const&) = delete;
    ~scratch() { fs::remove_all(dir_); }
    [[nodiscard]] std::string path(char const* name) const { return (dir_ / name).string(); }

private:
    static inline int count_ = 0;
    fs::path dir_;
};

class monte_carlo_test : public testing::Test {
protected:
    void SetUp() override {
        // A fixed seed makes the draws repeatable. It is static state of the distributions, so
        // TearDown has to clear it again or later tests would inherit it.
        distributions::set_test_seed(1234);
        // The options object is shared by the whole process. Without this reset, a selection set
        // by another test could decide which runs are started here.
        osprey::options::instance().set_option_as<std::string>("cml::mcruns", "");
        run_testing::register_run_devices();
        lf.scripts[""].writes = false; // a run's result then says no output was written
    }
    void TearDown() override { distributions::set_test_seed(std::nullopt); }

    // The netlist with one analysis of the tests' own kind, labelled a, which each run runs.
    static void load(voltaic::simulation& sim, std::string const& netlist) {
        task_testing::load_netlist(sim, netlist);
        // The label a is the key under which a test scripts this analysis, as
        // failing_runs_merge_as_tasks_do does with lf.scripts["a"].
        sim.analyses.add_analysis(run_testing::statement("lf", "a"));
    }

    // The given declared variables and run count.
    static void declare(voltaic::simulation& sim, std::uint64_t runs) {
        monte_carlo& mc = sim.controller.monte_carlo;
        mc.num_runs = runs;
        // Only the name is given, so dv keeps the default law, which the tests treat as standard
        // normal, while u is uniform from 1 up to but not including 2.
        monte_carlo_var dv("dv");
        mc.vars.emplace("dv", dv);
        monte_carlo_var u("u");
        u.distribution = "uniform";
        u.min = 1.0;
        u.max = 2.0;
        mc.vars.emplace("u", u);
    }

    // Two runs of a uniform variable whose bounds are the wrong way round ("MC-10").
    static void declare_reversed(voltaic::simulation& sim) {
        monte_carlo_var u("u");
        u.distribution = "uniform";
        // The lower bound 2 lies above the upper bound 1, so no value can be drawn and setup_runs
        // is expected to fail.
        u.min = 2.0;
        u.max = 1.0;
        sim.controller.monte_carlo.vars.emplace("u", u);
        sim.controller.monte_carlo.num_runs = 2;
    }

    // The map is ordered by run number, so element 0 is the value of run 1. at() throws when a run
    // lacks the variable, so a gap cannot pass unnoticed as a shorter vector.
    static std::vector<double> values_of(std::map<std::uint64_t, monte_carlo_run> const& runs,
                                         char const* var) {
        std::vector<double> out;
        for (auto const& [n, r] : runs)
            out.push_back(r.user.at(var));
        return out;
    }
    static std::vector<double> values_of(monte_carlo const& mc, char const* var) {
        return values_of(mc.runs, var);
    }

    // As a member, the guard is constructed before SetUp touches an option and destroyed after
    // TearDown.
    voltaic_test::option_guard options;
    run_testing::scripted_kind lf{voltaic::anal_id::evLf};
};

TEST_F(monte_carlo_test, every_run_gets_a_value_of_every_declared_variable) {
    voltaic::simulation sim;
    load(sim, csDivider);
    declare(sim, 5);
    task_testing::text_capture out;
    monte_carlo& mc = sim.controller.monte_carlo;
    EXPECT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    ASSERT_EQ(mc.runs.size(), 5U);
    // Runs are numbered from 1, not 0; code that walks a vector beside the map has to add one.
    EXPECT_EQ(mc.runs.begin()->first, 1U);
    EXPECT_EQ(mc.total_runs, 5U);
    for (double v : values_of(mc, "u")) {
        EXPECT_GE(v, 1.0);
        EXPECT_LT(v, 2.0);
    }
    auto const dv = values_of(mc, "dv");
    EXPECT_NE(dv[0], dv[1]) << "each run draws anew";
    // The standard normal law pairs its draws: the first two share one radius.
    EXPECT_GT(std::abs(dv[0]) + std::abs(dv[1]), 0.0);
    std::string const expansion = "Building expansion report\n-------------------------\ndone\n\n";
    ASSERT_GE(out.text.size(), expansion.size());
    std::string const tail = "Setting up Monte Carlo runs\n---------------------------\ndone\n\n";
    // Checked first because the size is unsigned: with a shorter text, the subtraction below would
    // wrap round and substr would throw.
    ASSERT_GE(out.text.size(), tail.size());
    EXPECT_EQ(out.text.substr(out.text.size() - tail.size()), tail);
    EXPECT_NE(out.text.find(expansion), std::string::npos);
    // The heading order shows that the circuit is expanded before the runs are set up.
    EXPECT_LT(out.text.find(expansion), out.text.find("Setting up Monte Carlo runs")) << out.text;
}

// Three jobs share one file. The first draws 10 runs and saves them, the second asks for the same
// 10 under another seed and must only read, and the third asks for 20 and must add runs 11 to 20
// without touching the first ten.
TEST_F(monte_carlo_test, the_state_file_reproduces_a_job_and_grows_with_it) {
    scratch dir;
    std::string const state = dir.path("mc.state");
    std::map<std::uint64_t, monte_carlo_run> first_ten;
    {
        voltaic::simulation sim;
        load(sim, csDivider);
        declare(sim, 10);
        sim.controller.monte_carlo.state_file = state;
        ASSERT_EQ(sim.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
        // Copied out because the simulation, and its run map with it, ends with this block.
        first_ten = sim.controller.monte_carlo.runs;
    }
    ASSERT_TRUE(fs::exists(state));
    auto const written = fs::last_write_time(state);
    auto const size = fs::file_size(state);

    distributions::set_test_seed(999); // another seed: only values not in the file would differ
    {
        voltaic::simulation again;
        load(again, csDivider);
        declare(again, 10);
        again.controller.monte_carlo.state_file = state;
        ASSERT_EQ(again.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
        EXPECT_EQ(values_of(again.controller.monte_carlo, "dv"), values_of(first_ten, "dv"));
    }
    EXPECT_EQ(fs::last_write_time(state), written) << "nothing drawn, nothing written";
    EXPECT_EQ(fs::file_size(state), size);

    {
        voltaic::simulation more;
        load(more, csDivider);
        declare(more, 20);
        more.controller.monte_carlo.state_file = state;
        ASSERT_EQ(more.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
        auto const& runs = more.controller.monte_carlo.runs;
        ASSERT_EQ(runs.size(), 20U);
        // Whole user maps are compared, so both dv and u must survive for each of the first ten
        // runs.
        for (std::uint64_t i = 1; i <= 10; ++i) {
            EXPECT_EQ(runs.at(i).user, first_ten.at(i).user) << "run " << i << " keeps its values";
        }
        // Run 11 is drawn anew and does not repeat the stored values from run 1.
        EXPECT_NE(runs.at(11).user.at("dv"), runs.at(1).user.at("dv"));
    }
    EXPECT_GT(fs::file_size(state), size) << "rewritten with 20 runs";
    {
        // This simulation has no netlist and declares no variables. read_state_file needs only the
        // path and fills both total_runs and runs from the file.
        voltaic::simulation reader;
        monte_carlo& mc = reader.controller.monte_carlo;
        mc.state_file = state;
        ASSERT_TRUE(mc.read_state_file());
        EXPECT_EQ(mc.total_runs, 20U);
        EXPECT_EQ(mc.runs.at(3).user, first_ten.at(3).user);
    }
}

TEST_F(monte_carlo_test, a_new_variable_is_drawn_for_the_runs_the_file_holds) {
    scratch dir;
    std::string const state = dir.path("mc.state");
    std::vector<double> dv;
    {
        voltaic::simulation sim;
        load(sim, csDivider);
        // The first job declares dv alone. The second asks for the same 10 runs but adds u, so the
        // number of runs is not enough to tell whether the file is complete.
        sim.controller.monte_carlo.num_runs = 10;
        sim.controller.monte_carlo.vars.emplace("dv", monte_carlo_var("dv"));
        sim.controller.monte_carlo.state_file = state;
        ASSERT_EQ(sim.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
        dv = values_of(sim.controller.monte_carlo, "dv");
    }
    voltaic::simulation sim;
    load(sim, csDivider);
    declare(sim, 10);
    sim.controller.monte_carlo.state_file = state;
    ASSERT_EQ(sim.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
    EXPECT_EQ(values_of(sim.controller.monte_carlo, "dv"), dv) << "the earlier values stay";
    // A size of 10 means that each run has u, since values_of throws on the first one without it.
    EXPECT_EQ(values_of(sim.controller.monte_carlo, "u").size(), 10U);

    // Reading through a fresh simulation checks what is on disk rather than what the second job
    // still holds in memory.
    voltaic::simulation reader;
    reader.controller.monte_carlo.state_file = state;
    ASSERT_TRUE(reader.controller.monte_carlo.read_state_file());
    EXPECT_EQ(reader.controller.monte_carlo.runs.at(10).user.count("u"), 1U)
        << "the file was rewritten";
}

TEST_F(monte_carlo_test, no_runs_draw_nothing_but_the_mismatch_scopes_are_filled) {
    scratch dir;
    voltaic::simulation sim;
    load(sim, csDivider);
    monte_carlo& mc = sim.controller.monte_carlo;
    // The circuit has no x1.m1; the record is created by this first request, and the next line
    // gets the same one. The parameter maps the name seen inside the instance, dvt_mm, to the
    // run-wide name x1.m1.dvt_mm.
    mc.get_instance("x1.m1").params["dvt_mm"] = "x1.m1.dvt_mm";
    mc.get_instance("x1.m1").suffix = "_mm";
    // No run count was set and no variable declared, yet setup_runs still carries the instance's
    // suffix and scope over to the hierarchical circuit.
    EXPECT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    EXPECT_TRUE(mc.runs.empty());
    EXPECT_EQ(sim.hco.mismatch_suffixes.at("x1.m1"), "_mm");
    auto const& scope = sim.hco.mismatch_scopes.at("x1.m1");
    ASSERT_NE(scope.find_entry("dvt_mm"), nullptr);

    // An existing empty state file holds no runs and is left empty when nothing is drawn.
    voltaic::simulation other;
    load(other, csDivider);
    std::string const state = dir.path("empty.state");
    { std::ofstream touch(state); }
    // A file of zero length is accepted as a state without runs, unlike the damaged content in the
    // next test, which gives status 41.
    other.controller.monte_carlo.state_file = state;
    EXPECT_EQ(other.controller.monte_carlo.setup_runs(), (run_status{0, false, false}));
    EXPECT_EQ(fs::file_size(state), 0U);
}

TEST_F(monte_carlo_test, an_unreadable_state_file_or_an_unusable_law_fails_the_setup) {
    scratch dir;
    voltaic::simulation sim;
    load(sim, csDivider);
    std::string const state = dir.path("bad.state");
    {
        // The inner block closes the stream, so the text has reached the file before setup_runs
        // opens it.
        std::ofstream damaged(state, std::ios::binary);
        damaged << "not a state file at all";
    }
    declare(sim, 3);
    sim.controller.monte_carlo.state_file = state;
    {
        voltaic_test::message_capture messages;
        EXPECT_EQ(sim.controller.monte_carlo.setup_runs(), (run_status{41, false, true}));
        auto const lines = messages.lines();
        ASSERT_FALSE(lines.empty());
        // Only the last message is compared, so others may come before it.
        EXPECT_EQ(lines.back(), "vlt/error MC-9");
    }

    voltaic::simulation reversed;
    load(reversed, csDivider);
    declare_reversed(reversed);
    voltaic_test::message_capture messages;
    // The status is the same as for the damaged file; only the message number tells the two causes
    // apart.
    EXPECT_EQ(reversed.controller.monte_carlo.setup_runs(), (run_status{41, false, true}));
    auto const lines = messages.lines();
    ASSERT_FALSE(lines.empty());
    // The first 18 characters end just after the bar, so the message must name the variable u
    // while the text that follows is left open.
    EXPECT_EQ(lines.back().substr(0, 18), "vlt/error MC-10 u|");
    EXPECT_TRUE(reversed.controller.monte_carlo.runs.empty());
}

TEST_F(monte_carlo_test, a_run_puts_its_values_into_the_root_scope) {
    voltaic::simulation sim;
    load(sim, "locked\n.param keep=5\nr1 in 0 1k\n.end\n");
    monte_carlo& mc = sim.controller.monte_carlo;
    // The record is filled by hand, one entry in each of its four groups, to show that
    // populate_task copies them all into the root scope under their own keys.
    monte_carlo_run record;
    record.mismatch["x1.m1.dvt_mm"] = 0.25;
    record.snd["g_snd"] = -1.5;
    record.user["dv"] = 0.5;
    record.derived["keep"] = 9.0;
    auto& root = sim.hco.get_writeable_root_subcircuit().body.parameters;
    // The last argument locks the parameter. The record offers 9 for keep, but the locked 5 has to
    // win.
    root.set_param("keep", 5.0, true);
    task t(sim.id, sim);
    mc.populate_task(t, record);
    EXPECT_EQ(root.get_double("x1.m1.dvt_mm"), 0.25);
    EXPECT_EQ(root.get_double("g_snd"), -1.5);
    EXPECT_EQ(root.get_double("dv"), 0.5);
    EXPECT_EQ(root.get_double("keep"), 5.0) << "a locked parameter keeps its value";
    // Equality, not a bit test: populate_task must ask for exactly these four steps, and an extra
    // flag would fail here as well.
    EXPECT_EQ(t.flags, task::evCheck | task::evExpand | task::evSetup | task::evAnalyses);

    // setup_runs was not called, so the action's own map is empty. The hand-made record does not
    // count, and the missing run 1 is reported by an exception.
    EXPECT_THROW(mc.populate_main_task(t), voltaic::actions::invalid_run) << "no run 1 yet";
}

TEST_F(monte_carlo_test, runs_are_child_tasks_named_after_their_number) {
    // The two counts show the zero padding: numbers are as wide as the run count, so 5 runs give
    // mc_run1 and 10 runs give mc_run01.
    for (std::uint64_t runs : {5U, 10U}) {
        SCOPED_TRACE(runs);
        voltaic::simulation sim;
        load(sim, csDivider);
        declare(sim, runs);
        monte_carlo& mc = sim.controller.monte_carlo;
        ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
        task parent(sim.id, sim);
        // With an empty parent name the child is called mc_run1 alone; a named parent would put
        // its name and a dot in front.
        parent.name.clear();
        monte_carlo_log log;
        task_testing::text_capture out;
        EXPECT_EQ(mc.run(parent), (run_status{0, false, false}));
        // Fatal on purpose, because front() and back() below are undefined on an empty vector.
        ASSERT_EQ(log.tasks.size(), runs);
        if (runs == 5) {
            EXPECT_EQ(log.tasks.front(), "mc_run1|2|MonteCarlo Run #1");
            EXPECT_EQ(log.tasks.back(), "mc_run5|2|MonteCarlo Run #5");
            EXPECT_EQ(log.seen.front(), "begin");
            EXPECT_EQ(
                std::vector<std::string>(log.seen.begin() + 1, log.seen.begin() + 5),
                (std::vector<std::string>{"register 1", "run_begin 1", "run_inputs 1", "run_end"}));
            EXPECT_EQ(log.seen.back(), "end");
            // One begin, one end and four events for each of the 5 runs make 22, which leaves no
            // room for child_begin or child_end in a loop without a command line selection.
            EXPECT_EQ(log.seen.size(), 2U + 4U * 5U);
        } else {
            EXPECT_EQ(log.tasks.front(), "mc_run01|2|MonteCarlo Run #01");
            EXPECT_EQ(log.tasks.back(), "mc_run10|2|MonteCarlo Run #10");
        }
        // The index starts at 0 and the run numbers at 1, so entry i belongs to run i + 1.
        for (std::size_t i = 0; i < log.children.size(); ++i) {
            EXPECT_EQ(log.parents[i], parent.id);
            EXPECT_EQ(log.children[i].get_parent_id(), parent.id)
                << "a child of the task it runs under";
            // Addresses are compared, so the event must pass the record inside mc.runs and not a
            // copy of it.
            EXPECT_EQ(log.inputs[i], &mc.runs.at(i + 1)) << "the action's own record";
        }
        // The frame lines are 79 characters wide: 79 hashes, or one hash and 78 spaces. The number
        // in the banner is not padded, so it reads #3 even with 10 runs, where the task title
        // reads #03.
        std::string const rule(79, '#');
        std::string const blank = "#" + std::string(78, ' ');
        EXPECT_NE(out.text.find(rule + "\n" + blank + "\n#   Running Monte Carlo Run #3\n" + blank +
                                "\n" + rule + "\n\n"),
                  std::string::npos);
        // The last run's values stay in the root scope.
        EXPECT_EQ(sim.hco.get_root_subcircuit().body.parameters.get_double("dv"),
                  mc.runs.at(runs).user.at("dv"));
    }
}

TEST_F(monte_carlo_test, a_named_task_names_its_runs_after_it) {
    voltaic::simulation sim;
    load(sim, csDivider);
    declare(sim, 1);
    monte_carlo& mc = sim.controller.monte_carlo;
    ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    task parent(sim.id, sim);
    // The name is joined to the run's with a dot and the description to the title with " / ".
    parent.name = "chg1";
    parent.description = "Change 1";
    monte_carlo_log log;
    EXPECT_EQ(mc.run(parent), (run_status{0, false, false}));
    EXPECT_EQ(log.tasks, (std::vector<std::string>{"chg1.mc_run1|2|Change 1 / MonteCarlo Run #1"}));
}

TEST_F(monte_carlo_test, selections_choose_the_runs) {
    struct row {
        char const* netlist_runs;
        char const* command_line;
        std::vector<std::string> events;
        bool info;
    };
    // A command line selection gives child_begin and child_end and no register event, while a
    // netlist selection keeps begin, register and end. Run 7 of 5 simply matches nothing and is no
    // error. In the last row the command line's 1 replaces the netlist's 3.
    std::vector<row> const rows = {
        {"",
         "2,4",
         {"child_begin", "run_begin 2", "run_inputs 2", "run_end", "run_begin 4", "run_inputs 4",
          "run_end", "child_end"},
         true},
        {"3", "", {"begin", "register 3", "run_begin 3", "run_inputs 3", "run_end", "end"}, false},
        {"7", "", {"begin", "end"}, false},
        {"3", "1", {"child_begin", "run_begin 1", "run_inputs 1", "run_end", "child_end"}, true},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(std::string(r.netlist_runs) + " / " + r.command_line);
        voltaic::simulation sim;
        load(sim, csDivider);
        declare(sim, 5);
        monte_carlo& mc = sim.controller.monte_carlo;
        ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
        // The list is set after setup_runs, so all five runs already have their values; the
        // selection only decides which of them are started.
        mc.run_list = r.netlist_runs;
        // Written for each row, the empty ones included, so that a selection from an earlier row
        // does not carry over.
        osprey::options::instance().set_option_as<std::string>("cml::mcruns", r.command_line);
        task parent(sim.id, sim);
        monte_carlo_log log;
        // GoogleTest allows one capture of stdout at a time, so nothing that could leave the loop
        // body may stand between this call and GetCapturedStdout.
        testing::internal::CaptureStdout();
        run_status const s = mc.run(parent);
        std::string const printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(s, (run_status{0, false, false}));
        EXPECT_EQ(log.seen, r.events);
        // Checked both ways: the notice must also be absent when the command line is empty. It
        // appears in the first row too, where the netlist selects nothing.
        EXPECT_EQ(printed.find("INFO: Overriding the netlist's selection of Monte Carlo runs with "
                               "the --mcruns command line.\n") != std::string::npos,
                  r.info);
    }
}

TEST_F(monte_carlo_test, a_malformed_selection_runs_nothing) {
    voltaic::simulation sim;
    load(sim, csDivider);
    declare(sim, 3);
    monte_carlo& mc = sim.controller.monte_carlo;
    ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    // Both numbers exist among the 3 runs. The space after the comma is what sets this list apart
    // from the accepted "2,4".
    mc.run_list = "1, 2";
    task parent(sim.id, sim);
    monte_carlo_log log;
    voltaic_test::message_capture messages;
    EXPECT_EQ(mc.run(parent), (run_status{41, false, true}));
    EXPECT_EQ(messages.lines(), (std::vector<std::string>{"vlt/error MC-6 1, 2"}));
    // The begin event fires before the list is examined, so a listener must not count on a
    // matching end after a malformed selection.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"begin"})) << "no end event follows";

    monte_carlo none(sim);
    none.num_runs = 0;
    // A second log is needed because the first one is still connected and records these events
    // too.
    monte_carlo_log quiet;
    EXPECT_EQ(none.run(parent), (run_status{0, false, false}));
    EXPECT_EQ(quiet.seen, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(monte_carlo_test, a_run_that_must_stop_ends_the_loop) {
    voltaic::simulation sim;
    // Both ends of the resistor are on node 0, so the circuit has no node to solve for and the
    // first run cannot go on.
    load(sim, "grounded\nr1 0 0 1k\n.end\n");
    declare(sim, 4);
    monte_carlo& mc = sim.controller.monte_carlo;
    ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
    task parent(sim.id, sim);
    monte_carlo_log log;
    voltaic_test::message_capture messages;
    EXPECT_EQ(mc.run(parent), (run_status{22, false, true}));
    // Four runs were declared but only one task started. The end event still fires here, unlike
    // after a malformed selection.
    EXPECT_EQ(log.tasks.size(), 1U);
    EXPECT_EQ(log.seen.back(), "end");
}

TEST_F(monte_carlo_test, the_controller_runs_the_monte_carlo_sequence_when_runs_are_asked_for) {
    voltaic::simulation sim;
    load(sim, csDivider);
    declare(sim, 2);
    monte_carlo_log log;
    // Neither setup_runs nor run is called by the test; with a run count above zero the controller
    // does both.
    EXPECT_EQ(sim.controller.run(), (run_status{0, false, false}));
    EXPECT_EQ(log.tasks,
              (std::vector<std::string>{"base.mc_run1|2|Base level netlist / MonteCarlo Run #1",
                                        "base.mc_run2|2|Base level netlist / MonteCarlo Run #2"}))
        << "the base task itself fires no task event";
    EXPECT_EQ(log.seen.front(), "begin");

    voltaic::simulation failing;
    load(failing, csDivider);
    declare_reversed(failing);
    monte_carlo_log none;
    voltaic_test::message_capture messages;
    // The status of the failed set-up is returned unchanged, and not even the begin event is
    // fired.
    EXPECT_EQ(failing.controller.run(), (run_status{41, false, true}));
    EXPECT_TRUE(none.seen.empty()) << "a failed set-up creates no task";
}

TEST_F(monte_carlo_test, failing_runs_merge_as_tasks_do) {
    lf.scripts["a"].succeed = false;
    lf.scripts["a"].state_after_run = 2;
    lf.scripts["a"].exit_code = 33;
    // A single failing run passes its own code 33 through, while two failing runs merge into 40.
    for (auto const& [runs, code] : {std::pair<std::uint64_t, std::uint32_t>{1, 33}, {2, 40}}) {
        SCOPED_TRACE(runs);
        voltaic::simulation sim;
        load(sim, csDivider);
        declare(sim, runs);
        monte_carlo& mc = sim.controller.monte_carlo;
        ASSERT_EQ(mc.setup_runs(), (run_status{0, false, false}));
        task parent(sim.id, sim);
        monte_carlo_log log;
        voltaic_test::message_capture messages;
        run_status const s = mc.run(parent);
        EXPECT_EQ(s.code, code);
        EXPECT_FALSE(s.stop) << "a failing run does not stop the loop";
        // As many tasks as runs shows that the second run started although the first had failed,
        // in contrast to a run whose status asks to stop.
        EXPECT_EQ(log.tasks.size(), runs);
    }
}

TEST_F(monte_carlo_test, change_tasks_run_their_monte_carlo_runs_between_their_task_events) {
    voltaic::simulation sim;
    // The part after .rerun is change 1. Because the netlist has a change, the base task is called
    // change0 here, not base.
    load(sim, "changes\nv1 in 0 dc 1\nr1 in 0 1k\nr2 in 0 2k\n.end\n.rerun\n.param p=1\n.end\n");
    declare(sim, 1);
    task_testing::event_log events;
    monte_carlo_log log;
    EXPECT_EQ(sim.controller.run().code, 0U);
    // The change's own task event comes before the one of its run, and change0 has a run but no
    // task event of its own.
    EXPECT_EQ(log.tasks,
              (std::vector<std::string>{
                  "change0.mc_run1|2|Base level netlist / MonteCarlo Run #1",
                  "change1|1|Change #1 against the base run",
                  "change1.mc_run1|2|Change #1 against the base run / MonteCarlo Run #1"}));
    EXPECT_EQ(events.seen.back(), "task_end");
}

// The whole job from a netlist: its Monte Carlo statement asks for three runs, a resistor
// depends on a standard-normal variable through a global parameter, and each run's operating
// point is the divider's closed form at that run's value: V(out) = 10 V * R2 / (1k + R2) with
// R2 = 3k * (1 + 0.1 k_snd).
TEST_F(monte_carlo_test, each_run_solves_the_circuit_at_its_own_values) {
    voltaic::simulation sim;
    osprey::options::instance().set_option_as<std::string>("cml::id", "mc_test");
    ast2hco_testing::load_native_dialect();
    // k_snd is defined nowhere in the netlist; the set-up finds it in the expression for rr and
    // stores a draw in each run's snd group.
    ASSERT_TRUE(
        sim.parser.add_netlist_string("mc divider\nv1 in 0 dc 10\n.param rr={3k*(1+0.1*k_snd)}\n"
                                      "r1 in out 1k\nr2 out 0 {rr}\n.op\n.mc num_runs=3\n.end\n",
                                      "t.vlt", "voltaic3"));
    run_testing::op_recorder op;
    monte_carlo_log log;
    voltaic_test::message_capture messages({"vlt/error"});
    EXPECT_EQ(sim.run(), 0);
    EXPECT_TRUE(messages.lines().empty()) << testing::PrintToString(messages.lines());
    EXPECT_EQ(log.tasks.size(), 3U);
    auto const& runs = sim.controller.monte_carlo.runs;
    ASSERT_EQ(runs.size(), 3U);
    // The size is checked before the loop reads elements 0 to 2, which hold the results in run
    // order.
    ASSERT_EQ(op.values["out"].size(), 3U);
    for (std::uint64_t n = 1; n <= 3; ++n) {
        double const k = runs.at(n).snd.at("k_snd");
        // With k = 0 the resistor is 3000 ohms and the output 10 * 3000 / 4000 = 7.5 V; with k = 1
        // it is 3300 ohms and about 7.674 V.
        double const r2 = 3e3 * (1.0 + 0.1 * k);
        EXPECT_NEAR(op.values["out"][n - 1], 10.0 * r2 / (1e3 + r2), 1e-9) << "run " << n;
    }
    // Needed because three runs with the same draw would also satisfy the closed form.
    EXPECT_NE(runs.at(1).snd.at("k_snd"), runs.at(2).snd.at("k_snd"));
}

// Two processes on one state file: the lock makes one draw and write while the other waits,
// then reads what was written and draws nothing, so both see the same values and the file is
// whole. The processes draw from different seeds, so values drawn twice would differ.
TEST_F(monte_carlo_test, two_processes_share_one_state_file) {
    scratch dir;
    // Which process gets to the file first varies, so the race is repeated. Each round uses a new
    // name and thus starts without a file.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string const state = dir.path(("shared" + std::to_string(round) + ".state").c_str());
        std::vector<pid_t> children;
        for (int p = 0; p < 2; ++p) {
            pid_t const child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::alarm(60); // a child that hangs ends instead of holding the test
                // The seeds differ between the two processes and from round to round: 1000 and
                // 1001 in round 0, then 1007 and 1008.
                distributions::set_test_seed(static_cast<std::uint32_t>(1000 + 7 * round + p));
                // Failure is assumed until the values are written. The parent cannot see a test
                // assertion made in the child, so the exit code carries the outcome.
                int code = 1;
                {
                    voltaic::simulation sim;
                    task_testing::load_netlist(sim, csDivider);
                    sim.controller.monte_carlo.num_runs = 50;
                    sim.controller.monte_carlo.vars.emplace("dv", monte_carlo_var("dv"));
                    sim.controller.monte_carlo.state_file = state;
                    if (sim.controller.monte_carlo.setup_runs() == run_status{0, false, false}) {
                        std::ofstream values(state + "." + std::to_string(p));
                        // 17 significant digits identify a double exactly. With the default of 6,
                        // two different draws could print alike and hide a second drawing.
                        values.precision(17);
                        for (auto const& [n, r] : sim.controller.monte_carlo.runs)
                            values << r.user.at("dv") << "\n";
                        code = values ? 0 : 1;
                    }
                }
                // The child must not return into the test: it holds a copy of the scratch object,
                // whose destructor would delete the directory the others still use. _Exit skips
                // that destructor, and the block above has already closed the child's own stream
                // and simulation.
                std::_Exit(code);
            }
            children.push_back(child);
        }
        // Both children have to end before their files are read, or the parent could compare
        // half-written text.
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // False for a child killed by a signal, which is how the alarm ends one that hangs.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        auto read = [](std::string const& path) {
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        std::string const first = read(state + ".0");
        // A missing file reads as an empty string, so without this check two missing files would
        // count as equal.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, read(state + ".1")) << "both processes see the same values";
        voltaic::simulation reader;
        reader.controller.monte_carlo.state_file = state;
        ASSERT_TRUE(reader.controller.monte_carlo.read_state_file());
        EXPECT_EQ(reader.controller.monte_carlo.total_runs, 50U) << "a well-formed file of 50 runs";
    }
}

// With a change selection the base does not run its Monte Carlo runs: run 1 is applied to it
// and its scopes resolved, then only the selected change runs its runs.
TEST_F(monte_carlo_test, a_change_selection_applies_run_one_to_the_base_and_runs_only_that_change) {
    voltaic::simulation sim;
    // Each .rerun section is one change, numbered from 1 in netlist order, so the netlist has
    // changes 1 and 2.
    load(sim, "changes\nv1 in 0 dc 1\nr1 in 0 1k\n.end\n.rerun\n.param p=1\n.end\n.rerun\n.param "
              "p=2\n.end\n");
    declare(sim, 2);
    sim.selected_changes.insert(2);
    monte_carlo_log log;
    EXPECT_EQ(sim.controller.run().code, 0U);
    // Neither change0 nor change1 has a run in the list; the two runs belong to change 2 alone.
    EXPECT_EQ(log.tasks,
              (std::vector<std::string>{
                  "change2|1|Change #2 against the base run",
                  "change2.mc_run1|2|Change #2 against the base run / MonteCarlo Run #1",
                  "change2.mc_run2|2|Change #2 against the base run / MonteCarlo Run #2"}));
    EXPECT_EQ(std::count(log.seen.begin(), log.seen.end(), "begin"), 1) << "one loop: the change's";
    // The change's runs write into the change's own root scope; the base keeps run 1.
    EXPECT_EQ(sim.hco.get_root_subcircuit().body.parameters.get_double("dv"),
              sim.controller.monte_carlo.runs.at(1).user.at("dv"));
}

} // namespace
