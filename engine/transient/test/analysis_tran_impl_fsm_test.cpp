// The transient state machines: orders over the first points, discontinuity handling, the
// limiting countdown, latency at the minimum step, the recovery ladder that ends a run, and
// saving and restoring their states.
#include "voltaic/transient/analysis_tran_impl_fsm.h"

#include "voltaic/transient/timestep.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace voltaic::analysis::analysis_tran_impl;

// The default step is a million times tmin, far above the few multiples of tmin at which the
// latency and recovery tests hold a machine in its state.
timepoint_result accepted(double step = 1e-9, double tmin = 1e-15) {
    timepoint_result r;
    r.step = step;
    r.tmin = tmin;
    return r;
}

// With both flags false this is a plain rejection. The tests use disc with ltres for a fine
// discontinuity and disc alone for a coarse one.
timepoint_result rejected(bool disc = false, bool ltres = false) {
    timepoint_result r = accepted();
    r.backup = true;
    r.disc = disc;
    r.ltres = ltres;
    return r;
}

timestep step_with(bool at_min, bool raised) {
    timestep s;
    s.at_min = at_min;
    s.raised = raised;
    s.valid = true;
    return s;
}

// The loop's order: the point's result, then the step chosen for the next.
void point(fsm& m, timepoint_result const& r, timestep const& s = step_with(false, false)) {
    m.advance_from_timepoint_result(r);
    m.advance_from_timestep(s);
}

} // namespace

TEST(tran_fsm, started_machines) {
    fsm m;
    m.start();
    EXPECT_EQ(m.to_string(), "main[A] lim[A] lat[A] rec[A]");
    EXPECT_EQ(m.get_save_state(), "A A A A");
    auto const in = m.get_newton_input();
    EXPECT_TRUE(in.newkt);
    EXPECT_EQ(in.mxit, 10U);
    EXPECT_EQ(in.ordp, 0U);
    EXPECT_FALSE(in.lim);
    EXPECT_FALSE(in.dslat);
    EXPECT_FALSE(in.dis);
    EXPECT_FALSE(m.has_failed());
}

// State and order are recorded before each point is fed in, so entry i shows what point i is
// solved with: order 0 in A, 1 in B, then 2 for as long as C lasts.
TEST(tran_fsm, orders_rise_over_the_first_accepted_points) {
    fsm m;
    m.start();
    std::vector<std::string> states;
    std::vector<std::uint64_t> orders;
    for (int i = 0; i < 4; ++i) {
        states.push_back(m.main.get_save_state());
        orders.push_back(m.get_newton_input().ordi);
        point(m, accepted());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"A", "B", "C", "C"}));
    EXPECT_EQ(orders, (std::vector<std::uint64_t>{0, 1, 2, 2}));
    EXPECT_EQ(m.to_string(), "main[C] lim[A] lat[A] rec[A]")
        << "no rejection touches the other machines";
}

// Two accepted points bring the machine to C first, so that the restart is seen from the state of
// normal running.
TEST(tran_fsm, a_fine_discontinuity_restarts_the_discontinuous_nodes) {
    fsm m;
    m.start();
    point(m, accepted());
    point(m, accepted());
    ASSERT_EQ(m.main.get_save_state(), "C");
    struct expect {
        char const* state;
        std::uint64_t dordi;
        bool dis;
        bool clear_failed;
    };
    // Through E (marked a discontinuity), F, G (first order at the discontinuous nodes) back to C.
    point(m, rejected(true, true));
    std::vector<expect> const path = {{"E", 0, true, true},
                                      {"F", 0, false, false},
                                      {"G", 1, false, false},
                                      {"C", 0, false, true}};
    // Each entry is checked before the next accepted point is fed in, so the first one, E, is the
    // state the rejection itself left behind.
    for (auto const& e : path) {
        SCOPED_TRACE(e.state);
        EXPECT_EQ(m.main.get_save_state(), e.state);
        EXPECT_EQ(m.main.dordi, e.dordi);
        EXPECT_EQ(m.get_newton_input().dis, e.dis);
        EXPECT_EQ(m.main.clear_failed_nodes, e.clear_failed);
        point(m, accepted());
    }
    // The same history with ltres false: this flag alone decides between E and D.
    fsm n;
    n.start();
    point(n, accepted());
    point(n, accepted());
    point(n, rejected(true, false));
    EXPECT_EQ(n.main.get_save_state(), "D") << "a coarse discontinuity only narrows in";
}

// Here the step is fed in without a point's result before it, which shows that the raised step
// alone causes the restart. The way back then joins the discontinuity's path at G.
TEST(tran_fsm, a_raised_step_restarts_at_first_order) {
    fsm m;
    m.start();
    m.advance_from_timestep(step_with(false, true));
    EXPECT_EQ(m.main.get_save_state(), "O");
    EXPECT_TRUE(m.get_newton_input().dis);
    EXPECT_EQ(m.limiting.get_save_state(), "C") << "limiting comes on with a raised step";
    std::vector<std::string> states;
    for (int i = 0; i < 3; ++i) {
        m.advance_from_timepoint_result(accepted());
        states.push_back(m.main.get_save_state());
    }
    EXPECT_EQ(states, (std::vector<std::string>{"P", "G", "C"}));
}

TEST(tran_fsm, limiting_counts_down_after_it_was_needed) {
    fsm m;
    m.start();
    m.advance_from_timepoint_result(rejected(true, true));
    ASSERT_EQ(m.limiting.get_save_state(), "C");
    EXPECT_TRUE(m.get_newton_input().lim);
    EXPECT_TRUE(m.get_newton_input().dslat) << "latency is off while limiting";
    EXPECT_EQ(m.get_newton_input().mxit, 40U);
    int accepted_in_d = 0;
    // The bound of 30 only ends the loop should the machine never reach A; the checks below would
    // then fail. The count takes in the calls that leave the machine in D, not the one that moves
    // it on to A.
    for (int i = 0; i < 30 && m.limiting.get_save_state() != "A"; ++i) {
        m.advance_from_timepoint_result(accepted());
        if (m.limiting.get_save_state() == "D")
            ++accepted_in_d;
    }
    EXPECT_EQ(m.limiting.get_save_state(), "A");
    EXPECT_EQ(accepted_in_d, 10) << "countdown_start accepted points with limiting still on";
    EXPECT_EQ(m.get_newton_input().mxit, 10U);
    EXPECT_FALSE(m.get_newton_input().lim);

    // A start with uic puts limiting on from the first point, in G instead of C, and a single
    // accepted point ends it without a countdown.
    fsm u;
    u.start_with_uic();
    EXPECT_EQ(u.to_string(), "main[A] lim[G] lat[A] rec[A]");
    EXPECT_TRUE(u.get_newton_input().lim);
    u.advance_from_timepoint_result(rejected());
    EXPECT_EQ(u.limiting.get_save_state(), "G") << "only an accepted point leaves G";
    u.advance_from_timepoint_result(accepted());
    EXPECT_EQ(u.limiting.get_save_state(), "A");
}

TEST(tran_fsm, latency_stays_off_until_the_step_grows_clear_of_the_minimum) {
    fsm m;
    m.start();
    // The rejection is plain, so it is the step at the minimum that turns latency off.
    point(m, rejected(), step_with(true, false));
    ASSERT_EQ(m.latency.get_save_state(), "D");
    EXPECT_TRUE(m.get_newton_input().dslat);
    // With tmin at 1e-15 the two steps are 9 and 20 times the minimum: the first is still too
    // close to it, the second lets latency come back.
    m.advance_from_timepoint_result(accepted(9e-15, 1e-15));
    EXPECT_EQ(m.latency.get_save_state(), "D");
    m.advance_from_timepoint_result(accepted(2e-14, 1e-15));
    EXPECT_EQ(m.latency.get_save_state(), "A");
    EXPECT_FALSE(m.get_newton_input().dslat);
}

TEST(tran_fsm, five_rejections_at_the_minimum_step_end_the_run) {
    fsm m;
    m.start();
    m.advance_from_timestep(step_with(true, false));
    ASSERT_EQ(m.recovery.get_save_state(), "D");
    std::vector<std::uint64_t> modes;
    for (int i = 0; i < 5; ++i) {
        // Checked before each rejection, the fifth included, so the run must not count as failed
        // while a rung is left.
        EXPECT_FALSE(m.has_failed());
        m.advance_from_timepoint_result(rejected());
        modes.push_back(m.recovery.mode);
    }
    EXPECT_EQ(m.recovery.get_save_state(), "I");
    EXPECT_EQ(modes, (std::vector<std::uint64_t>{1, 2, 3, 4, 0}));
    EXPECT_TRUE(m.has_failed());
    m.advance_from_timepoint_result(accepted());
    EXPECT_TRUE(m.has_failed()) << "nothing leaves I";
}

TEST(tran_fsm, recovery_ladder) {
    fsm_recovery r;
    r.start();
    r.advance_from_timepoint_result(rejected());
    r.advance_from_timepoint_result(rejected());
    r.advance_from_timepoint_result(rejected());
    EXPECT_EQ(r.get_save_state(), "C");
    // Three rejections give a count of 2, so one of them is not counted.
    EXPECT_EQ(r.rejections, 2U) << "plain rejections in C are counted";
    timepoint_result lte = rejected();
    lte.ltef = true;
    r.advance_from_timepoint_result(lte);
    EXPECT_EQ(r.get_save_state(), "A") << "an error-test rejection is no reason to recover";

    // Starting from a named state skips the climb. The same error-test rejection that led from C
    // back to A above now leads from D up to E.
    r.start_from_state("D");
    r.advance_from_timepoint_result(rejected(true, false));
    EXPECT_EQ(r.get_save_state(), "D") << "from D only a discontinuity holds the state";
    r.advance_from_timepoint_result(lte);
    EXPECT_EQ(r.get_save_state(), "E");

    // An accepted point high on the ladder does not go straight back to A: it passes to J, which
    // is held until the step has grown. 15 tmin is not enough, 20 tmin is.
    r.start_from_state("G");
    r.advance_from_timepoint_result(accepted());
    ASSERT_EQ(r.get_save_state(), "J");
    EXPECT_EQ(r.mode, 100U);
    r.advance_from_timepoint_result(accepted(15e-15, 1e-15));
    EXPECT_EQ(r.get_save_state(), "J") << "below 16 tmin the strongest setting stays";
    EXPECT_EQ(r.mode, 100U);
    r.advance_from_timepoint_result(accepted(2e-14, 1e-15));
    EXPECT_EQ(r.get_save_state(), "A");
    EXPECT_EQ(r.mode, 0U);
}

// Only the main machine is put in E; the step and backup inputs must both report the discontinuity
// from it. The backup input's tmin stays at 0, as the machines do not supply it.
TEST(tran_fsm, inputs_for_the_clients) {
    fsm m;
    m.start();
    m.main.start_from_state("E");
    auto const t = m.get_timestep_input();
    EXPECT_EQ(t.ordp, 2U);
    EXPECT_EQ(t.ordi, 2U);
    EXPECT_TRUE(t.discon);
    EXPECT_FALSE(t.optstp);
    EXPECT_TRUE(t.stpcl.empty());
    auto const b = m.get_backup_input();
    EXPECT_TRUE(b.discon);
    EXPECT_EQ(b.tmin, 0.0);
}

// The four letters stand for main, limiting, latency and recovery, in the order in which
// get_save_state writes them.
TEST(tran_fsm, saved_states_restore) {
    fsm m;
    m.start();
    m.start_from_restore("K D B J");
    EXPECT_EQ(m.get_save_state(), "K D B J");
    EXPECT_EQ(m.main.dordi, 2U) << "restoring applies the state's outputs";
    EXPECT_EQ(m.recovery.mode, 100U);

    // A letter beyond one machine's states leaves that machine alone.
    m.start_from_restore("S A E A");
    // S is no state of the main machine and E none of the latency machine, so these keep K and B
    // from the restore before, while limiting and recovery go to A.
    EXPECT_EQ(m.get_save_state(), "K A B A");

    fsm cut;
    cut.start();
    cut.start_from_restore("C C C C");
    // The fields are applied one by one as they are read, so a text that is too short throws only
    // after the earlier machines have changed. A caller that catches this is left with a mixture
    // of old and new states.
    EXPECT_THROW(cut.start_from_restore("B B B"), std::out_of_range);
    EXPECT_EQ(cut.get_save_state(), "B B B C") << "the machines before the missing field are set";
    EXPECT_THROW(cut.start_from_restore(""), std::out_of_range);
}
