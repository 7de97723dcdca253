// The transient progress lines: their columns with and without statistics and debug output,
// the start-of-output banner, backup lines only after a shown line, the counters they reset,
// and the node line.
#include "voltaic/transient/analysis_tran_impl_progress.h"

#include "voltaic/solver/circuit.h"
#include "voltaic/transient/analysis_tran_impl_stats.h"

#include "voltaic_test/capture.h"
#include "voltaic_test/option_guard.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace voltaic::analysis::analysis_tran_impl;

class tran_progress : public ::testing::Test {
protected:
    // The client ids are built from the addresses of names, so those strings have to outlive step.
    // Members are destroyed in reverse order of declaration, and names stands before step. A
    // current time of 1u against a tstop of 2u gives the 50% in the expected lines.
    tran_progress() {
        names[0] = "tmax";
        names[1] = "tstop";
        step = timestep(voltaic::analysis::timestep_client_id(&names[0]));
        step.source_ids.insert(voltaic::analysis::timestep_client_id(&names[1]));
        step.step = 2e-9;
        p.current_time = 1e-6;
        p.tstop = 2e-6;
        p.step = &step;
        p.machines = "main[C] lim[A] lat[A] rec[A]";
        // The lambda reads show at the moment it is called, so a test can flip the flag between
        // two lines without rebuilding p.
        p.shown = [this] { return show; };
        s.accep = 5;
        s.sld_iters = 12;
        s.sld_back = 2;
        s.sld_bkfrc = 1;
        s.sld_bklte = 1;
        s.sld_stpsz = 1e-9;
    }
    std::string forward() {
        voltaic_test::message_capture out({"vlt/stdout_string"});
        display_forward_point(p, s, shown_before, nullptr);
        return joined(out);
    }
    // Works on the same s and shown_before as forward(), so the order of calls matters: what the
    // last forward call left there decides whether this one prints.
    std::string backup() {
        voltaic_test::message_capture out({"vlt/stdout_string"});
        display_backup_point(p, s, shown_before, nullptr);
        return joined(out);
    }
    static std::string joined(voltaic_test::message_capture const& out) {
        std::string text;
        for (auto const& m : out.seen)
            text += m.args.at(0);
        return text;
    }

    voltaic_test::option_guard options; // the circuit reads its options when built
    std::string names[2];
    timestep step;
    voltaic::solver::circuit c;
    stats s{c};
    progress_point p;
    bool show = true;
    bool shown_before = false;
};

} // namespace

TEST_F(tran_progress, a_plain_forward_line_has_the_head_columns_rejections_and_percentage) {
    // The step column shows the 1n of sld_stpsz, not the 2n held in step.step. The counters are
    // checked after the call because printing the line is what clears them.
    EXPECT_EQ(forward(), "     5     1.000000u     1.000000n     12      2  50.00%\n");
    EXPECT_TRUE(shown_before);
    EXPECT_EQ(s.sld_iters, 0U);
    EXPECT_EQ(s.sld_back, 0U);
    EXPECT_EQ(s.sld_stpsz, 0.0);
    EXPECT_EQ(s.accep, 5U) << "the run's count stays";
}

TEST_F(tran_progress, statistics_and_debug_columns) {
    p.stats_enabled = true;
    p.debug_level = 1;
    // Of the three added counts, the zero in the middle is sld_bknew, which the fixture does not
    // set; sld_bkfrc and sld_bklte are both 1.
    EXPECT_EQ(forward(),
              "     5     1.000000u     1.000000n     12      2  50.00%      1      0      1"
              "   main[C] lim[A] lat[A] rec[A]   tmax,tstop\n");
}

TEST_F(tran_progress, banner_only_at_a_positive_start_of_output) {
    p.tstart = 1e-6;
    // Calling rfind with position 0 tests only the start of the text, so the banner has to come
    // before the line itself.
    EXPECT_EQ(forward().rfind("\nStarting output ... \n\n", 0), 0U);
    // The time again equals tstart, but at zero, so only the sign of tstart can hold the banner
    // back.
    p.current_time = 0.0;
    p.tstart = 0.0;
    EXPECT_EQ(forward().find("Starting output"), std::string::npos);
}

TEST_F(tran_progress, backup_lines_follow_only_a_shown_line) {
    show = false;
    EXPECT_EQ(forward(), "");
    EXPECT_FALSE(shown_before);
    show = true;
    EXPECT_EQ(backup(), "") << "the point before got no line";
    // The refused backup line left the counters alone, so these iterations are still there for the
    // next line that is shown.
    EXPECT_EQ(s.sld_iters, 12U);

    forward();
    s.sld_iters = 7;
    s.sld_back = 1;
    // Here the step column is step.step, 2n, because a backup line shows the step being tried. The
    // columns for count, time and rejections stay blank.
    EXPECT_EQ(backup(), "                         2.000000n      7               \n");
    EXPECT_EQ(s.sld_iters, 0U);
    EXPECT_EQ(s.sld_back, 1U) << "a backup line clears only the iterations";
}

TEST_F(tran_progress, node_line) {
    node_report n;
    n.name = "n1";
    n.ratio = 27.0;
    n.current = 1.5;
    n.predicted = 1.25;
    n.levels[0] = 1.5;
    n.levels[1] = 1.4;
    n.levels[2] = 1.3;
    n.levels[3] = 1.2;
    std::ostringstream os;
    print_node_line(os, n);
    // The extra number shows that the stream's precision is back at six digits after the call. It
    // follows the last level, 1.2, with no gap, hence "1.20.123457".
    os << 0.123456789;
    EXPECT_EQ(os.str(), "\nn1 (1): e= 0.25 x= 1.25 v= 1.5 1.4 1.3 1.20.123457");
}
