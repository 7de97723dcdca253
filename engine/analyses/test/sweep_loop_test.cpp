/*
 * Runs the sweep loop with stub analyses in place of real ones, so that its control flow can be
 * checked without solving anything. logging_sweep overrides the steps that run calls and writes
 * most of them to a log, while its public fields make a chosen point fail, turn fatal or throw.
 * The tests compare that log, the status and the run result, and whether a thread region was open.
 * time_sweep has trivial steps and serves the checks of the time bounds and of the last-step mark
 * on the device input.
 */
#include "voltaic/analyses/analysis_sweep.h"
#include "voltaic/analyses/analysis_sweep_time.h"

#include "analysis_fixtures.h"
#include "dc_fixture.h"

#include "granite/circuit/flattened/parameter_table.h"

#include "voltaic_test/capture.h"

#include "osprey/event/transmitter.h"
#include "osprey/slot_region.h"

#include <tbb/task_arena.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using analyses_test::fixture_task;
using voltaic::analysis::analysis_sweep;

// A sweep of `count` points that logs every step it is asked to do.
class logging_sweep : public analysis_sweep {
public:
    logging_sweep(fixture_task& t, int count)
        : analysis_sweep(t, voltaic::output::output_id(0, "dc", "d", 1)), points(count) {}
    granite::circuit::parameter_table& get_parameter_table() override { return table; }
    // Index counts from 0, so with two points this turns true at index 1. It writes no log entry,
    // unlike is_finished, which calls it.
    bool is_last_point() override { return index + 1 >= points; }
    bool is_finished() override {
        log.emplace_back("finished?");
        return is_last_point();
    }
    bool is_init_finished() override { return init_finished; }
    // The log entry and the region state are recorded before the point can throw, so a throwing
    // point still counts as attempted. The fatal case sets the state but still returns true, which
    // means the loop has to notice the status itself.
    bool solve_system() override {
        log.push_back("solve " + std::to_string(index));
        open_at_solve.push_back(osprey::slot_region::is_open_here());
        if (index == throwing_at)
            throw std::runtime_error("solve");
        if (index == fatal_at)
            status.state = 3;
        return index != failing;
    }
    void accept_current_point() override { log.emplace_back("accept"); }
    void write_init_outputs() override { log.emplace_back("init"); }
    void write_final_outputs() override { log.emplace_back("final"); }
    void write_outputs() override { log.emplace_back("write"); }
    void display_sweep_point() override { log.emplace_back("display"); }
    void advance_to_next_point() override {
        ++index;
        log.emplace_back("advance");
    }
    void set_first_point() override { log.emplace_back("first"); }
    void check_last_point() override { log.emplace_back("last?"); }
    bool start_run() override {
        log.emplace_back("start");
        return can_start;
    }
    void start_loop() override { log.emplace_back("loop"); }
    // Records whether the region is still open when the loop is told to stop; it should be closed
    // by then.
    void stop_loop() override {
        log.emplace_back("end loop");
        open_at_stop = osprey::slot_region::is_open_here();
    }
    bool holds_threads() override { return holding; }
    void stop_run() override { log.emplace_back("stop"); }

    granite::circuit::parameter_table table;
    std::vector<std::string> log;
    int points;
    int index = 0;
    // Index starts at 0 and only grows, so -1 in these three fields switches the failure off.
    int failing = -1;
    int fatal_at = -1;
    int throwing_at = -1;
    bool holding = false;
    std::vector<bool> open_at_solve;
    bool open_at_stop = false;
    bool can_start = true;
    bool init_finished = false;
};

using log_t = std::vector<std::string>;

// The entries up to "loop" are the set-up, in which an initial state is accepted and written
// before the first sweep point is set. Each point then checks whether it is the last before it is
// solved, and asks whether the sweep is finished before it advances. The second point has no
// "advance", so the index never passes the last point.
TEST(sweep_loop, steps_in_order) {
    fixture_task task;
    logging_sweep s(task, 2);
    EXPECT_TRUE(s.run().first);
    EXPECT_EQ(s.log,
              (log_t{"start",  "accept", "init",    "first",     "loop",     "last?", "solve 0",
                     "accept", "write",  "display", "finished?", "advance",  "last?", "solve 1",
                     "accept", "write",  "display", "finished?", "end loop", "final", "stop"}));
}

// A point that fails is neither accepted nor written; the loop goes on.
TEST(sweep_loop, failed_point_is_skipped) {
    fixture_task task;
    logging_sweep s(task, 2);
    s.failing = 0;
    EXPECT_TRUE(s.run().first);
    // The first five entries are the set-up, so positions 5 to 9 cover the failed point. "accept"
    // and "write" are missing between "solve 0" and "display", but the point is still displayed
    // and the sweep advances.
    EXPECT_EQ(std::vector<std::string>(s.log.begin() + 5, s.log.begin() + 10),
              (log_t{"last?", "solve 0", "display", "finished?", "advance"}));
}

TEST(sweep_loop, refused_start_and_finished_init) {
    fixture_task task;
    logging_sweep refused(task, 3);
    refused.can_start = false;
    EXPECT_FALSE(refused.run().first);
    // A refused start leaves nothing to undo, so not even "stop" is called.
    EXPECT_EQ(refused.log, log_t{"start"});
    EXPECT_EQ(refused.status.state, 2);

    logging_sweep done(task, 3);
    done.init_finished = true;
    EXPECT_FALSE(done.run().first);
    // When the initial phase already ends the analysis, the loop is skipped and the run reports
    // false. The final outputs and "stop" still follow, because the start had succeeded.
    EXPECT_EQ(done.log, (log_t{"start", "accept", "init", "final", "stop"}));
}

// A fatal state ends the loop after the point and fails the run; a warning ends it and the
// run succeeds.
TEST(sweep_loop, status_ends_the_loop) {
    fixture_task task;
    logging_sweep fatal(task, 5);
    fatal.fatal_at = 1;
    EXPECT_FALSE(fatal.run().first);
    // The loop ends before advancing, so the index still names the point that turned fatal.
    EXPECT_EQ(fatal.index, 1);
    EXPECT_EQ(fatal.log.back(), "stop");

    logging_sweep warned(task, 5);
    // The state is set before the run and is not reset by it. One point is solved, the loop ends
    // at index 0, and state 1 does not fail the run as state 3 does.
    warned.status.state = 1;
    EXPECT_TRUE(warned.run().first);
    EXPECT_EQ(warned.index, 0);
}

// The points of a sweep that holds threads run in one region, which ends with the loop, also
// when a point throws; one that does not hold them opens none.
TEST(sweep_loop, points_run_in_one_region_when_it_holds_threads) {
    struct row {
        bool holding;
        int throwing_at;
    };
    // The rows cover a normal run with a region, one without, and a region left by an exception at
    // the second point.
    row const rows[] = {{true, -1}, {false, -1}, {true, 1}};
    // An arena of its own gives the loop four slots whatever the default concurrency of the
    // machine.
    tbb::task_arena arena(4);
    arena.execute([&] {
        for (auto const& r : rows) {
            fixture_task task;
            logging_sweep s(task, 3);
            s.holding = r.holding;
            s.throwing_at = r.throwing_at;
            if (r.throwing_at < 0) {
                EXPECT_TRUE(s.run().first);
                // One entry for each of the three points, all equal to the holding flag: the
                // region has to be open at every solve or at none.
                EXPECT_EQ(s.open_at_solve, std::vector<bool>(3, r.holding));
            } else {
                EXPECT_THROW(s.run(), std::runtime_error);
                // Point 0 succeeds and point 1 throws after recording its state, which makes two
                // entries.
                EXPECT_EQ(s.open_at_solve, std::vector<bool>(2, r.holding));
            }
            // In the runs that end normally, stop_loop has found the region already closed. The
            // next line checks the same for the calling thread once run has returned or thrown,
            // since a region left open would reach into the next row.
            EXPECT_FALSE(s.open_at_stop);
            EXPECT_FALSE(osprey::slot_region::is_open_here());
        }
    });
}

TEST(sweep_loop, point_reporting) {
    fixture_task task;
    // A million points keep is_last_point false throughout, so no answer below can come from being
    // on the last point.
    logging_sweep s(task, 1000000);
    s.display_frequency = 3;
    std::vector<std::uint32_t> shown;
    for (std::uint32_t n = 0; n < 10; ++n)
        if (s.display_current_point(n))
            shown.push_back(n);
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0, 3, 6, 9}));

    // A negative frequency thins the reports out by decade. With -5 the points 0 to 5 are shown,
    // then 10 to 50 in tens, 100 to 500 in hundreds, and then 1000. Points such as 6, 60 and 600
    // lie beyond the fifth multiple and are left out.
    s.display_frequency = -5;
    shown.clear();
    for (std::uint32_t n = 0; n <= 1000; ++n)
        if (s.display_current_point(n))
            shown.push_back(n);
    std::vector<std::uint32_t> expected = {0,  1,  2,   3,   4,   5,   10,  20,  30,
                                           40, 50, 100, 200, 300, 400, 500, 1000};
    EXPECT_EQ(shown, expected);

    std::vector<std::string> texts;
    // The handler writes to the local texts, so it is disconnected before that vector goes out of
    // scope.
    auto c = osprey::event::connect("vlt/stdout_string", [&](boost::any& a) {
        texts.push_back(boost::any_cast<std::string>(a));
    });
    s.display_frequency = 0;
    EXPECT_FALSE(s.display_current_point(0));
    EXPECT_FALSE(s.display_current_point(1));
    c.disconnect();
    // Two calls were refused but the notice was sent only once.
    EXPECT_EQ(texts, std::vector<std::string>{
                         "Sweep point reporting turned off due to .option dispfreq=0\n"});
}

// A time sweep with nothing to solve: the order test of its times and its last point.
class time_sweep : public voltaic::analysis::analysis_sweep_time {
public:
    time_sweep(fixture_task& t, granite::scope const& statement)
        : analysis_sweep_time(voltaic::analysis::statement_view{&statement, "tran", "t1", "", 7},
                              t) {}
    granite::circuit::parameter_table& get_parameter_table() override { return table; }
    bool is_last_point() override { return true; }
    bool is_finished() override { return true; }
    bool solve_system() override { return true; }
    bool start_run() override { return true; }
    granite::circuit::parameter_table table;
};

TEST(sweep_time, order_of_the_times) {
    struct row {
        double tstart, tstop, tstep;
        bool ok;
        char const* text;
    };
    // Both comparisons are made even when the first fails, and the step is tested before the
    // start. The last row breaks both rules, with 3e-6 and 2e-6 against a stop of 1e-6, and gets
    // both lines in that order.
    row const rows[] = {
        {0.0, 1e-6, 1e-9, true, ""},
        {0.0, 1e-6, 1e-6, true, ""}, // equal values pass
        {1e-6, 1e-6, 1e-9, true, ""},
        {0.0, 1e-6, 2e-6, false, "ERROR: tstep > tstop\n"},
        {2e-6, 1e-6, 1e-9, false, "ERROR: tstart > tstop\n"},
        {2e-6, 1e-6, 3e-6, false, "ERROR: tstep > tstop\nERROR: tstart > tstop\n"},
    };
    fixture_task task;
    granite::scope statement;
    for (auto const& r : rows) {
        time_sweep t(task, statement);
        t.tstart = r.tstart;
        t.tstop = r.tstop;
        t.tstep = r.tstep;
        // The errors go to standard output, so the capture has to exist before check is called.
        voltaic_test::stdout_capture out;
        EXPECT_EQ(t.check(), r.ok) << r.tstart << " " << r.tstop << " " << r.tstep;
        EXPECT_EQ(out.text(), r.text);
    }
}

TEST(sweep_time, the_point_at_tstop_is_the_last_of_the_family) {
    newton_test::register_solver_options();
    analyses_test::dc_circuit circuit(std::vector<newton_test::node_info>{{"out", 0}});
    circuit.add<newton_test::resistor>(1, 0, 1e-3);
    circuit.build();
    fixture_task task;
    task.circuit = &circuit;
    granite::scope statement;
    time_sweep t(task, statement);
    t.tstop = 1e-6;
    // A reference into the circuit, so whatever the sweep writes later is visible through it.
    auto& input = circuit.get_device_input();
    input.step_position = voltaic::devices::device_input::evMiddleStep;
    // The gap of 1e-18 is far wider than the spacing of doubles near 1e-6, so this is a distinct
    // earlier time. The mark stays at the middle step although is_last_point returns true here,
    // which shows that check_last_point goes by the time.
    t.set_time(1e-6 - 1e-18);
    t.check_last_point();
    EXPECT_EQ(input.step_position, voltaic::devices::device_input::evMiddleStep);
    t.set_time(1e-6);
    EXPECT_EQ(t.get_time(), 1e-6);
    // set_time reaches the device input of the circuit, where the devices read the time, and
    // get_time agrees with it.
    EXPECT_EQ(input.time, 1e-6);
    t.check_last_point();
    EXPECT_EQ(input.step_position, voltaic::devices::device_input::evLastStep);

    // Without a circuit there is no time to take.
    fixture_task bare;
    time_sweep alone(bare, statement);
    // The call is harmless without a circuit: the 1.0 is dropped and get_time answers 0.
    alone.set_time(1.0);
    EXPECT_EQ(alone.get_time(), 0.0);
}

} // namespace
