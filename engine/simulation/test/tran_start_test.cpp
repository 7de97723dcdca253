// A transient analysis started a second time on its task: the time-step server's clients of
// the first run do not stay registered beside those of the second; a second transient job in
// one process times its phases in the statistics of its own job.
#include "voltaic/matrix/asmp.h"
#include "voltaic/simulation/simulation.h"
#include "voltaic/simulation/simulation_impl/task.h"
#include "voltaic/transient/analysis_tran.h"

#include "small_signal_run.h"

#include "ast2hco_testing/conversion.h"
#include "osprey/options.h"
#include "osprey/os/stats.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using voltaic::simulation_impl::task;

class tran_start : public testing::Test {
protected:
    void SetUp() override {
        small_signal_test::register_elements();
        ast2hco_testing::load_native_dialect();
        dir = fs::temp_directory_path() / ("voltaic_tran_start_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        osprey::options::instance().set_option_as<std::string>("cml::init_dir", dir.string());
        osprey::options::instance().set_option_as<std::string>("cml::id", "tran_start");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the circuit (by default the RC behind a 1 V step) with the given statements on a
    // task of its own; the transient analysis afterwards (null when the run failed). Without
    // `analyses` the task stops after its set-up, before the analysis ran.
    voltaic::analysis::analysis_tran*
    run(std::string const& statements,
        std::string const& circuit = "v1 in 0 pulse(0 1 0 1n 1n 10m 20m)\nr1 in out 1k\n"
                                     "c1 out 0 1u\n",
        bool analyses = true) {
        sim = std::make_unique<voltaic::simulation>();
        EXPECT_TRUE(sim->parser.add_netlist_string(
            "rc\n" + circuit + statements + ".punch tran v(out)\n.end\n", "t.vlt", "voltaic3"));
        if (!sim->parse_netlists())
            return nullptr;
        t = std::make_unique<task>(sim->id, *sim);
        t->flags = task::evCheck | task::evExpand | task::evSetup;
        if (analyses)
            t->flags |= task::evAnalyses;
        if (t->run().code != 0)
            return nullptr;
        return dynamic_cast<voltaic::analysis::analysis_tran*>(t->get_analysis("transient0"));
    }

    voltaic_test::option_guard options;
    voltaic_test::stdout_capture quiet;
    fs::path dir;
    // The task goes before the simulation it works in.
    std::unique_ptr<voltaic::simulation> sim;
    std::unique_ptr<task> t;
};

// Each step-control scheme registers its clients once per run: a second start of the same
// analysis polls the same clients, once each, not two of each.
TEST_F(tran_start, a_second_start_registers_each_client_once) {
    struct row {
        char const* statement;
        std::size_t clients;
    };
    for (row const& w :
         {row{".tran 100u 1m stepctrl=const\n", 1}, row{".tran 10u 1m stepctrl=const_backup\n", 7},
          row{".tran 10u 1m tpunch 0.3m\n", 11}}) {
        SCOPED_TRACE(w.statement);
        voltaic::analysis::analysis_tran* tran = run(w.statement);
        ASSERT_NE(tran, nullptr);
        std::vector<voltaic::analysis::timestep_client*> const first = tran->server.clients;
        EXPECT_EQ(first.size(), w.clients);
        ASSERT_TRUE(tran->prepare_run());
        ASSERT_TRUE(tran->start_run());
        EXPECT_EQ(tran->server.clients, first);
        tran->stop_run();
    }
}

// The Newton solver of the run takes the largest update a point may make (10 times
// "voltmax" while "check_dcmax" holds, else 1e9 V) and the statement's xtraptol as the
// smallest predicted change kept in a first guess.
TEST_F(tran_start, the_newton_takes_the_update_limit_and_xtraptol) {
    struct row {
        char const* statements;
        double update_limit; // V
        double threshold;    // V
    };
    row const rows[] = {
        {".tran 10u 1m\n", 500.0, 0.0}, // voltmax 50 by default
        {".options voltmax=200\n.tran 10u 1m\n", 2000.0, 0.0},
        {".options voltmax=200 check_dcmax=false\n.tran 10u 1m\n", 1e9, 0.0},
        {".tran 10u 1m xtraptol=1m\n", 500.0, 1e-3},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.statements);
        voltaic_test::option_guard own; // the options statement of one row stays in it
        voltaic::analysis::analysis_tran* tran = run(w.statements);
        ASSERT_NE(tran, nullptr);
        EXPECT_EQ(tran->newton.max_update_limit, w.update_limit);
        EXPECT_EQ(tran->newton.prediction_threshold, w.threshold);
    }
}

// The truncation-error ratio and its products with vabstol and reltol reach the Newton solver
// at the start of the run.
TEST_F(tran_start, the_newton_takes_the_truncation_error_ratio_and_its_products) {
    voltaic::analysis::analysis_tran* tran = run(".tran 10u 1m lteratio=10 vabstol=2u reltol=1m\n");
    ASSERT_NE(tran, nullptr);
    EXPECT_EQ(tran->newton.lte_tolerance_ratio, 10.0);
    EXPECT_DOUBLE_EQ(tran->newton.lte_vabstol, 2e-5);
    EXPECT_DOUBLE_EQ(tran->newton.lte_reltol, 1e-2);
}

// The operating point's solvers do not run again in the run: their vectors are given back
// before the ordering, unless "dcnode_resist" asks the flow's Newton for the resistance table
// of the first output (1 kOhm at the capacitor's node); the run's own results are the same
// either way.
TEST_F(tran_start, the_operating_points_vectors_go_before_the_ordering) {
    std::vector<double> last[2];
    for (bool const resist : {false, true}) {
        SCOPED_TRACE(resist ? "dcnode_resist" : "no table");
        voltaic_test::option_guard own;
        osprey::options::instance().set_option_as<bool>("dcnode_resist", resist);
        osprey::options::instance().set_option_as<std::string>("cml::misc_base",
                                                               (dir / "tran_start").string());
        voltaic::analysis::analysis_tran* tran = run(".tran 10u 1m\n");
        ASSERT_NE(tran, nullptr);
        ASSERT_GT(tran->statistics.steps, 0U);
        voltaic::analysis::dcflow const& flow = tran->flow;
        auto const& p = flow.pseudo_transient;
        std::vector<std::vector<double> const*> vectors = {&p.anchor_solution, &p.last_solution,
                                                           &p.candidate_solution, &p.anchor_offset};
        for (voltaic::newton::newton const* solver :
             {static_cast<voltaic::newton::newton const*>(&flow.newton),
              static_cast<voltaic::newton::newton const*>(&flow.gmin_stepping),
              static_cast<voltaic::newton::newton const*>(&p)})
            vectors.insert(vectors.end(), {&solver->dx, &solver->work, &solver->residue});
        std::size_t const n = tran->results.size;
        ASSERT_GT(n, 1U);
        for (std::vector<double> const* v : vectors) {
            EXPECT_EQ(v->size(), resist ? n : 0U);
            EXPECT_EQ(v->capacity(), resist ? n : 0U);
        }
        last[resist ? 1 : 0].assign(tran->results.solutions[0], tran->results.solutions[0] + n);
        std::ifstream table(dir / "tran_start.node_resistance");
        std::string const text((std::istreambuf_iterator<char>(table)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("1.0000000e+03") != std::string::npos, resist) << text;
    }
    EXPECT_EQ(last[0], last[1]);
}

// The set-up's ordering serves the operating point and the transient after it while the
// matrix pattern stands: the run orders once and a start keeps the core it finds. "auto" orders
// at each analysis start (the operating point's first solve and the transient's own start),
// a capacitance floor puts diagonals into the pattern, and an ordering made with an initial
// condition's Norton circuit stops serving when the circuit is released: the transient orders
// again after either. A start that orders does so without the core of the run before and
// solves on the one it made, of the circuit's size; every start solves from the same point.
TEST_F(tran_start, a_start_orders_again_only_for_a_new_pattern_or_when_asked) {
    struct row {
        char const* statements;
        std::size_t run_orderings;   // "SOLVER-2" messages of the whole run
        std::size_t start_orderings; // of a start again (its operating point and its own)
    };
    row const rows[] = {
        {".tran 10u 1m\n", 1, 0},
        {".options matrix_reordering=none\n.tran 10u 1m\n", 1, 0},
        {".options matrix_reordering=auto\n.tran 10u 1m\n", 3, 2},
        {".tran 10u 1m cmin=1p\n", 2, 1},
        // The initial condition's forcing conductance is loaded when the operating point orders
        // (a Norton circuit in place); once it is released those pivots no longer serve.
        {".ic v(out)=0.5\n.tran 10u 1m\n", 3, 2},
    };
    auto const orderings = [](voltaic_test::message_capture const& cap) {
        std::size_t count = 0;
        for (auto const& m : cap.seen)
            count += m.id == "SOLVER-2" ? 1 : 0;
        return count;
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.statements);
        voltaic_test::option_guard own;
        // Every ordering reports its statistics (the solver matrix is ordered on a copy).
        osprey::options::instance().set_option_as<bool>("cml::stats", true);
        voltaic::analysis::analysis_tran* tran = nullptr;
        {
            voltaic_test::message_capture cap;
            tran = run(w.statements);
            ASSERT_NE(tran, nullptr);
            EXPECT_EQ(orderings(cap), w.run_orderings);
        }
        auto const* solver = dynamic_cast<voltaic::matrix::asmp const*>(tran->active_matrix);
        ASSERT_NE(solver, nullptr);
        int const rows_before = solver->rows();
        ASSERT_GT(rows_before, 0);
        std::vector<double> starts[2];
        for (std::vector<double>& start : starts) {
            ASSERT_TRUE(tran->prepare_run());
            std::uint64_t const before = solver->layout_stamp();
            voltaic_test::message_capture cap;
            ASSERT_TRUE(tran->start_run());
            EXPECT_EQ(solver->layout_stamp() != before, w.start_orderings > 0);
            EXPECT_EQ(orderings(cap), w.start_orderings);
            EXPECT_EQ(solver->rows(), rows_before);
            start.assign(tran->results.solutions[0],
                         tran->results.solutions[0] + tran->results.size);
            tran->stop_run();
        }
        EXPECT_EQ(starts[0], starts[1]);
        EXPECT_GT(starts[0].size(), 1U);
    }
}

// The matrix-test window "tr first last" of a matrix-testing run: the Newton solver is told
// the step count of every point and whether it lies in the window; another format (the
// operating point's "op") or no matrix testing leaves it alone.
TEST_F(tran_start, the_matrix_test_window_follows_the_step_count) {
    struct row {
        bool testing;
        char const* format;
        bool on_at_the_end;
        bool told;
        char const* why;
    };
    row const rows[] = {
        {true, "tr:1:100000", true, true, "every point of the run in the window"},
        {true, "tr 2 4", false, true, "the last point is past the window"},
        {true, "op:1:100000", false, false, "the operating point's format"},
        {false, "tr:1:100000", false, false, "no matrix testing"},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.why);
        voltaic_test::option_guard own;
        osprey::options::instance().set_option_as<bool>("cml::matrix_testing", w.testing);
        osprey::options::instance().set_option_as<std::string>("cml::matrix_dump_format", w.format);
        voltaic::analysis::analysis_tran* tran = run(".tran 100u 1m stepctrl=const\n");
        ASSERT_NE(tran, nullptr);
        ASSERT_GT(tran->statistics.steps, 4U);
        EXPECT_EQ(tran->newton.matrix_test_on, w.on_at_the_end);
        // The last point was solved when the points before it had been counted.
        EXPECT_EQ(tran->newton.matrix_test_point, w.told ? tran->statistics.steps - 1 : 0U);
    }
}

// A run that ends inside a point, after its solve (where an interrupt is seen) or after its
// rejection (where step control may give up), writes the restart file of the point accepted
// before it, byte for byte the file written at that point: a continuation then goes on from a
// result, never from a point that was not accepted. Under step control, with the default and
// the trapezoidal integration, after the solve of the first point (the initial point is the
// one accepted), of the tenth, and after the first rejected point.
TEST_F(tran_start, a_run_ended_inside_a_point_saves_the_point_accepted_before_it) {
    // A triangle of 1 us sides into an RC of 100 ns: step control refuses points on its way.
    std::string const circuit =
        "v1 in 0 pwl(0 0 1u 1 2u 0 3u 1 10u 1 11u 0)\nr1 in out 1k\nc1 out 0 100p\n";
    fs::path const file = dir / "tran_start.restart";
    auto read = [](fs::path const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    constexpr std::size_t csAtRejection = 1000;
    for (std::string const statements : {".tran 1u 20u\n", ".tran 1u 20u method=trap\n"}) {
        SCOPED_TRACE(statements);
        voltaic::analysis::analysis_tran* whole = run(statements, circuit);
        ASSERT_NE(whole, nullptr);
        ASSERT_GT(whole->statistics.back, 0U) << "the case needs a rejected point";
        // The points accepted in the loop before the run ends.
        for (std::size_t const stop : {std::size_t{0}, std::size_t{10}, csAtRejection}) {
            SCOPED_TRACE(statements + (stop == csAtRejection
                                           ? "after a rejection"
                                           : "after solve " + std::to_string(stop + 1)));
            voltaic::analysis::analysis_tran* tran = run(statements, circuit, false);
            ASSERT_NE(tran, nullptr);
            ASSERT_TRUE(tran->prepare_run());
            ASSERT_TRUE(tran->start_run());
            tran->accept_current_point();
            tran->write_init_outputs();
            ASSERT_TRUE(tran->save_last_point(false));
            std::string at_accepted = read(file);
            double accepted_at = tran->current_time;
            std::size_t accepted_points = 0;
            tran->set_first_point();
            tran->start_loop();
            for (;;) {
                tran->check_last_point();
                bool const taken = tran->solve_system();
                if (taken ? accepted_points == stop : stop == csAtRejection)
                    break;
                if (taken) {
                    tran->accept_current_point();
                    tran->write_outputs();
                    ASSERT_TRUE(tran->save_last_point(false));
                    at_accepted = read(file);
                    accepted_at = tran->current_time;
                    ++accepted_points;
                }
                ASSERT_FALSE(tran->is_finished()) << "the run ended first";
                tran->advance_to_next_point();
            }
            EXPECT_GT(tran->current_time, accepted_at);
            tran->stop_loop();
            tran->write_final_outputs();
            EXPECT_EQ(tran->current_time, accepted_at);
            EXPECT_TRUE(read(file) == at_accepted)
                << "the restart file is not the accepted point's";
            tran->stop_run();
        }
    }
}

// The state machines' counters travel in a record of their own beside the four letters: a
// restore takes them back (after the letters, whose states would move them) and marks the
// point for the result it was accepted with; a file from before the record continues from
// the letters alone; a record too short for its three fields is a failed restore. A record
// of three fields (before the later two were kept) leaves them unknown.
TEST_F(tran_start, the_machines_counters_come_back_from_their_own_record) {
    voltaic::analysis::analysis_tran* tran = run(".tran 1u 20u\n");
    ASSERT_NE(tran, nullptr);
    ASSERT_TRUE(tran->save_restart_data());
    auto& records = tran->restart.data;
    ASSERT_EQ(records.count("_analysis_tran_counters_"), 1U);
    // Letters D (limiting: counting down) and C (recovery: counting rejections) move their
    // counters when applied; the saved counters must win.
    std::ostringstream letters;
    voltaic::save_restore::write_double(letters, tran->current_time);
    voltaic::save_restore::write_double(letters, tran->current_step.step);
    voltaic::save_restore::write_word(letters, 7);
    letters << "C D A C";
    records["_analysis_tran_"] = letters.str();
    std::ostringstream counters;
    for (std::uint64_t v : {std::uint64_t{6}, std::uint64_t{3}, std::uint64_t{0}})
        voltaic::save_restore::write_word(counters, v);
    records["_analysis_tran_counters_"] = counters.str();
    ASSERT_TRUE(tran->restore_restart_data());
    EXPECT_TRUE(tran->restored_before_advance);
    EXPECT_EQ(tran->state_machine.limiting.countdown, 6U);
    EXPECT_EQ(tran->state_machine.recovery.rejections, 3U);
    EXPECT_EQ(tran->restored_newton_flags, 0U);
    EXPECT_FALSE(tran->restored_at_breakpoint.has_value()) << "a record of three fields";

    // The record's later fields: reached at a breakpoint, and a device limited in the run.
    std::ostringstream extended;
    for (std::uint64_t v :
         {std::uint64_t{6}, std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1}})
        voltaic::save_restore::write_word(extended, v);
    records["_analysis_tran_counters_"] = extended.str();
    ASSERT_TRUE(tran->restore_restart_data());
    ASSERT_TRUE(tran->restored_at_breakpoint.has_value());
    EXPECT_TRUE(*tran->restored_at_breakpoint);
    EXPECT_EQ(tran->restored_newton_flags2, 1U);
    ASSERT_TRUE(tran->save_restart_data());
    EXPECT_EQ(records["_analysis_tran_counters_"].size(), 40U) << "written with every field";

    records.erase("_analysis_tran_counters_");
    ASSERT_TRUE(tran->restore_restart_data()) << "an older file";
    EXPECT_FALSE(tran->restored_before_advance);
    EXPECT_EQ(tran->state_machine.get_save_state(), "C D A C");

    records["_analysis_tran_counters_"] = counters.str().substr(0, 16);
    EXPECT_FALSE(tran->restore_restart_data()) << "a damaged record";
}

// A solved point's acceptance and output are timed as two profiles, the one handing over to the
// other where the output follows (every point written from the start time on): both stopped
// after the point, each with the point's time, and the point accepted and written as by the
// two steps called one after the other (the restart record of every point the same).
TEST_F(tran_start, a_solved_point_times_its_acceptance_then_its_output) {
    auto read = [](fs::path const& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    fs::path const file = dir / "tran_start.restart";
    std::string const circuit = "v1 in 0 pulse(0 1 0 1n 1n 10m 20m)\nr1 in out 1k\nc1 out 0 1u\n";
    constexpr std::size_t csPoints = 40;
    // The records of the first points of a run, its solved points accepted and written by the
    // two steps or by the pair at once.
    auto points = [&](std::string const& statements, bool as_pair) {
        std::vector<std::string> records;
        voltaic::analysis::analysis_tran* tran = run(statements, circuit, false);
        EXPECT_NE(tran, nullptr);
        if (tran == nullptr)
            return records;
        EXPECT_TRUE(tran->prepare_run());
        EXPECT_TRUE(tran->start_run());
        tran->accept_current_point();
        tran->write_init_outputs();
        tran->set_first_point();
        tran->start_loop();
        auto& st = osprey::os::stats::instance();
        osprey::os::stat_profile& accept = st.get_profile("Solver: Accept");
        osprey::os::stat_profile& output = st.get_profile("Solver: Output");
        std::size_t written = 0;
        while (records.size() < csPoints && !tran->is_finished()) {
            tran->check_last_point();
            if (tran->solve_system()) {
                double const accepted_before = accept.get_wall_time();
                double const written_before = output.get_wall_time();
                if (as_pair) {
                    tran->accept_and_write_current_point();
                } else {
                    tran->accept_current_point();
                    tran->write_outputs();
                }
                EXPECT_FALSE(accept.is_running());
                EXPECT_FALSE(output.is_running());
                EXPECT_GT(accept.get_wall_time(), accepted_before);
                if (output.get_wall_time() > written_before)
                    ++written;
                EXPECT_TRUE(tran->save_last_point(false));
                records.push_back(read(file));
            }
            tran->advance_to_next_point();
        }
        // From the start time on every point is written; before it, none.
        EXPECT_GT(written, 0U);
        EXPECT_EQ(written < records.size(), statements.find("0.1m") != std::string::npos)
            << written << " of " << records.size() << " points written";
        tran->stop_loop();
        tran->write_final_outputs();
        tran->stop_run();
        return records;
    };
    // Written from the first point on, and only from 0.1 ms on (the points before not written).
    for (std::string const statements : {".tran 10u 1m\n", ".tran 10u 1m 0.1m\n"}) {
        SCOPED_TRACE(statements);
        std::vector<std::string> const apart = points(statements, false);
        std::vector<std::string> const paired = points(statements, true);
        ASSERT_EQ(apart.size(), csPoints);
        EXPECT_TRUE(paired == apart) << "the pair accepts or writes a point otherwise";
    }
}

// A whole job ends by deleting the statistics registry: the transient's phase profiles of a
// second job in the process are those of the new registry (references kept from the first
// job timed the second into freed memory, which the fuzz stage's sanitizer found).
TEST_F(tran_start, a_second_job_times_its_transient_in_its_own_statistics) {
    std::string const netlist = "rc\nv1 in 0 pulse(0 1 0 1n 1n 10m 20m)\nr1 in out 1k\n"
                                "c1 out 0 1u\n.tran 100u 1m stepctrl=const\n.end\n";
    {
        voltaic::simulation first;
        ASSERT_TRUE(first.parser.add_netlist_string(netlist, "t.vlt", "voltaic3"));
        ASSERT_EQ(first.run(), 0); // ends with the registry's shutdown
    }
    voltaic::simulation second;
    ASSERT_TRUE(second.parser.add_netlist_string(netlist, "t.vlt", "voltaic3"));
    ASSERT_EQ(second.execute_flow(), 0); // the registry kept
    for (char const* name : {"Tran: TranOP", "Tran: Setup", "Solver: Accept", "Solver: Output"}) {
        osprey::os::stat_profile const* p = osprey::os::stats::instance().find_profile(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_GT(p->get_wall_time(), 0.0) << name;
    }
    osprey::os::stats::shutdown();
}

} // namespace
