// The clients for fixed times and limits and the integration client, alone and through the
// server as a run drives them: sliver objections, the constant-step grid, targets reached
// within one double epsilon, breakpoints passed, the error-controlled step and its restart
// record.
#include "voltaic/transient/timestep_clients.h"

#include "voltaic/circuit/save_restore.h"
#include "voltaic/sources/breakpoints.h"
#include "voltaic/transient/timestep_server.h"

#include "step_fixture.h"
#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ti = voltaic::analysis::analysis_tran_impl;
using ti::timepoint;
using ti::timepoint_result;
using ti::timestep;
using ti::timestep_input;
using voltaic::analysis::timestep_server;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

// The circuit is declared before the server, which is built from it. The fixture registers only
// the scripted client "other"; each test registers the client it examines, and clears the list
// first where "other" must not take part.
struct clients_fixture : ::testing::Test {
    transient_test::step_circuit circuit;
    timestep_server server{circuit};
    transient_test::scripted_client other;

    clients_fixture() { server.register_static_client("other", other); }

    // A step proposed by the other client.
    timestep foreign(double step) const { return other.make(step); }
};

} // namespace

// A sliver is a remainder shorter than a third of the proposed step. With 1.1e-9 left, a step of
// 1e-9 leaves 1e-10, below 3.3e-10, and is refused; 5e-10 leaves 6e-10, above 1.7e-10, and passes.
TEST_F(clients_fixture, tstop_objects_to_a_step_that_leaves_a_sliver) {
    ti::timestep_client_tstop tstop;
    server.register_static_client("tstop", tstop);
    tstop.approach.next = 1e-6;
    // Moving the client to a time recomputes the remaining distance from the target, so the target
    // has to be set first.
    tstop.advance_to(timepoint{1e-6 - 1.1e-9});
    double const left = tstop.approach.remaining;
    // The distance is a difference of two numbers near 1e-6, where doubles lie about 2e-22 apart,
    // so it is not exactly 1.1e-9. Later checks compare with this computed value and can then be
    // exact.
    ASSERT_NEAR(left, 1.1e-9, 1e-20);

    struct row {
        char const* why;
        double proposed;
        bool objects;
    };
    row const rows[] = {
        {"1e-9 would leave 1e-10, less than a third of itself", 1e-9, true},
        {"5e-10 leaves 6e-10: no sliver", 5e-10, false},
        {"a step past the target is not a sliver (the proposal of tstop bounds it)", 2e-9, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A check answers with a step of its own: valid means an objection and carries the
        // replacement, invalid means the proposal may stand.
        timestep const c = tstop.check_forward_step({}, foreign(r.proposed));
        EXPECT_EQ(c.valid, r.objects);
        if (r.objects) {
            EXPECT_EQ(c.step, left * 0.5);
            EXPECT_TRUE(c.carries(tstop.id));
        }
    }
    timestep own = tstop.get_forward_step({});
    own.step = 1e-9;
    EXPECT_FALSE(tstop.check_forward_step({}, own).valid)
        << "a step that carries tstop draws no objection";

    // Through the server: the objection halves the distance and a second pass stays quiet.
    other.forward = [](transient_test::scripted_client& self) { return self.make(1e-9); };
    // The proposal of 1e-9 is refused and replaced by half of 1.1e-9. That 5.5e-10 leaves another
    // 5.5e-10, far more than a third of it, so nothing is left to object to.
    timestep const got = server.get_forward_step({});
    EXPECT_EQ(got.step, left * 0.5);
    EXPECT_EQ(got.get_source_ids_as_string(), "tstop");
    // The last step is the one that covers the whole remaining distance; a step that merely
    // carries the name of tstop, like the halved one, does not qualify.
    EXPECT_TRUE(tstop.is_last_step(tstop.get_forward_step({})));
    EXPECT_FALSE(tstop.is_last_step(got)) << "half the distance is not the last step";
}

// Two conditions must hold together for the run to end: the point lies within an epsilon of the
// target, and the accepted step carries this client's id. The test breaks the second condition
// first, then meets both.
TEST_F(clients_fixture, tstop_ends_the_run_on_its_own_accepted_target) {
    ti::timestep_client_tstop tstop;
    server.register_static_client("tstop", tstop);
    tstop.approach.next = 1e-6;
    tstop.approach.remaining = 1e-6;
    timestep const first = tstop.get_first_step();
    EXPECT_EQ(first.step, 1e-6);
    // The subtraction of 1e-22 is less than half the spacing of doubles at 1e-6, so this point
    // equals the target. Only the origin of the step keeps the run going.
    tstop.accept_timepoint({1e-6 - 1e-22}, foreign(1e-6), {});
    EXPECT_FALSE(tstop.at_end()) << "another client's step does not count as reaching tstop";
    // The factor rounds to the largest double below 1, and the product to the double just below
    // 1e-6, a relative distance of about 2.1e-16 against an epsilon of 2.2e-16.
    tstop.accept_timepoint({1e-6 * (1 - 1e-16)}, first, {});
    EXPECT_TRUE(tstop.at_end()) << "within one double epsilon of the target counts";
}

TEST_F(clients_fixture, constant_steps_stay_on_the_grid_and_gate_the_outputs) {
    ti::timestep_client_const_step c;
    // The constant-step client must be alone here, so that each step the server returns and the
    // end of the run come from it.
    server.remove_static_clients();
    server.register_static_client("const", c);
    c.tstep = 1e-9;
    c.tstart = 5e-9;
    c.tstop = 1e-8;

    std::vector<double> times;
    std::vector<bool> outputs;
    double t = 0.0;
    timestep step = server.get_first_step();
    EXPECT_EQ(step.step, 1e-9);
    // The bound of 20 is twice the expected number of points; it stops the loop if the client
    // fails to end the run, and the size check below then reports it.
    for (int k = 0; k < 20 && !server.at_end(); ++k) {
        // The time is a running sum, as in a run. Each step is the distance to the next grid
        // point, so the rounding of one sum is made up by the next step instead of adding up.
        t += step.step;
        server.accept_timepoint({t}, step, {});
        times.push_back(t);
        outputs.push_back(server.allowed_to_output());
        step = server.get_forward_step({});
    }
    ASSERT_EQ(times.size(), 10U) << "the run ends at the first point at or after tstop";
    double grid = 0.0;
    for (std::size_t k = 0; k < times.size(); ++k) {
        grid += 1e-9;
        EXPECT_NEAR(times[k], grid, 1e-23) << k;
        // The points at 1 to 4 ns give no output and the one at 5 ns is the first that does. The
        // margin of 1e-12 keeps the rounding of the summed grid from moving that border by a
        // point.
        EXPECT_EQ(outputs[k], grid >= 5e-9 * (1 - 1e-12)) << "no output before tstart, at k " << k;
    }

    // A point between grid points (a shortened step) gives no output and keeps the target.
    ti::timestep_client_const_step d;
    server.register_static_client("const2", d);
    d.tstep = 1e-9;
    d.tstop = 1e-8;
    (void)d.get_first_step();
    // The accepted point is at 0.4 ns although the step asked for was 1 ns, as happens when a step
    // is cut short.
    d.accept_timepoint({0.4e-9}, d.get_forward_step({}), {});
    EXPECT_FALSE(d.allowed_to_output());
    EXPECT_FALSE(d.allowed_to_trnoise());
    // The target stays at 1 ns, so the next step covers the missing 0.6 ns; a fresh full step
    // would shift every later point by 0.4 ns.
    EXPECT_EQ(d.get_forward_step({}).step, 1e-9 - 0.4e-9);
}

// One client runs from 0 to the end, the other is placed at a point of the first run and
// continues. The points must agree to the last bit, so the comparisons have no tolerance.
TEST_F(clients_fixture, a_resumed_constant_step_run_lands_on_the_uninterrupted_grid) {
    // The RC check's grid: 10 us steps; the run restarts from 2 ms.
    ti::timestep_client_const_step run, resumed;
    for (auto* c : {&run, &resumed}) {
        c->tstep = 10e-6;
        c->tstop = 5e-3;
    }
    server.register_static_client("run", run);
    server.register_static_client("resumed", resumed);
    std::vector<double> uninterrupted;
    double t = 0.0;
    timestep step = run.get_first_step();
    while (!run.at_end()) {
        t += step.step;
        run.accept_timepoint({t}, step, {});
        uninterrupted.push_back(t);
        step = run.get_forward_step({});
    }
    // A running sum of 500 steps falls short of 5 ms; the grid does not.
    ASSERT_EQ(uninterrupted.size(), 500U);
    EXPECT_EQ(uninterrupted.back(), 5e-3);
    // Index 99 is the hundredth point, and 100 steps of 10 us are 1 ms. The equality is exact,
    // which a target built by repeated addition would not guarantee.
    EXPECT_EQ(uninterrupted[99], 1e-3);
    double const restart_at = uninterrupted[199]; // the point near 2 ms
    resumed.approach.time = restart_at;
    // The resumed client is asked for no first step; its place on the grid has to follow from the
    // restart time alone. From 2 ms its next target is 2.01 ms, the point at index 200.
    resumed.advance_to({restart_at});
    t = restart_at;
    for (std::size_t k = 200; k < 205; ++k) {
        step = resumed.get_forward_step({});
        t += step.step;
        resumed.accept_timepoint({t}, step, {});
        EXPECT_EQ(t, uninterrupted[k]) << k;
    }
}

// The client has two states. Until tstart is passed it proposes the distance to it and blocks
// output; afterwards it proposes nothing and allows output. A client left at its defaults starts
// in the second state.
TEST_F(clients_fixture, tstart_holds_back_output_until_it_is_passed) {
    ti::timestep_client_tstart zero;
    server.register_static_client("tstart0", zero);
    EXPECT_FALSE(zero.get_first_step().valid) << "tstart 0 never proposes";
    EXPECT_TRUE(zero.allowed_to_output());

    ti::timestep_client_tstart s;
    server.register_static_client("tstart", s);
    // A start later than 0 needs all three values: the target, the distance from time 0, and the
    // flag that tstart is still ahead. The flag is what holds output back.
    s.approach.next = 5e-9;
    s.approach.remaining = 5e-9;
    s.passed = false;
    timestep const first = s.get_first_step();
    EXPECT_EQ(first.step, 5e-9);
    EXPECT_FALSE(s.allowed_to_output());
    s.accept_timepoint({2e-9}, foreign(2e-9), {});
    EXPECT_EQ(s.get_forward_step({}).step, 3e-9);
    // The client objects here: 5e-10 is less than a third of 2.5e-9, which is about 8.3e-10.
    EXPECT_TRUE(s.check_forward_step({}, foreign(2.5e-9)).valid) << "2.5e-9 would leave 5e-10";
    s.accept_timepoint({5e-9}, s.get_forward_step({}), {});
    EXPECT_TRUE(s.allowed_to_output());
    EXPECT_FALSE(s.get_forward_step({}).valid);
    // Advancing works backwards in time too: the flag is worked out again from the given time, so
    // 1 ns makes tstart lie ahead once more.
    s.advance_to({1e-9});
    EXPECT_FALSE(s.allowed_to_output()) << "a restart before tstart holds output back again";
}

TEST_F(clients_fixture,
       a_later_start_and_punch_times_are_asked_through_the_server_from_their_registration) {
    // The analysis sets the times before it registers the clients; what they hold then decides
    // what they are asked for the run.
    ti::timestep_client_tstart start;
    start.approach.next = 5e-9;
    start.approach.remaining = 5e-9;
    start.passed = false;
    ti::timestep_client_tpunch punch;
    punch.times = {3e-9};
    ti::timestep_client_tstart zero; // passed at 0: gives only the default answers
    ti::timestep_client_tpunch none; // no punch times: the same, but for accepting points
    // The flag is set by hand so that a change is visible: accepting a point clears it, and it
    // would stay true if the server left this client out.
    none.reached = true;
    server.remove_static_clients();
    server.register_static_client("tstart", start);
    server.register_static_client("tpunch", punch);
    server.register_static_client("tstart0", zero);
    server.register_static_client("tpunch0", none);

    // The punch time is 3 ns away and tstart 5 ns, so the shorter distance wins. The step leaves 2
    // ns to tstart, twice a third of itself, so tstart has no objection.
    timestep const first = server.get_first_step();
    EXPECT_EQ(first.step, 3e-9);
    EXPECT_EQ(first.get_source_ids_as_string(), "tpunch");
    EXPECT_FALSE(server.allowed_to_output()) << "before tstart";
    server.accept_timepoint({3e-9}, first, {});
    EXPECT_TRUE(punch.reached);
    EXPECT_FALSE(none.reached) << "a client without punch times still accepts points";
    timestep_input in;
    in.prev = 3e-9;
    // The accepted point used up the punch time, which leaves tstart alone with a proposal: 5 ns
    // minus 3 ns.
    timestep const second = server.get_forward_step(in);
    EXPECT_EQ(second.step, 2e-9);
    EXPECT_EQ(second.get_source_ids_as_string(), "tstart");
    server.accept_timepoint({5e-9}, second, {});
    EXPECT_TRUE(server.allowed_to_output());
}

// Reaching a punch time and removing it are separate events. The flag is set within an epsilon of
// the time, while the entry stays until a point is at or beyond it.
TEST_F(clients_fixture, punch_times_are_reached_within_an_epsilon_and_cleared_when_passed) {
    ti::timestep_client_tpunch p;
    server.register_static_client("tpunch", p);
    EXPECT_FALSE(p.get_first_step().valid) << "no punch times, no proposal";
    p.times = {1e-6, 2e-6, 2.5e-6, 4e-6};
    timestep const first = p.get_first_step();
    EXPECT_EQ(first.step, 1e-6);

    double const just_below = 1e-6 * (1 - 1e-16);
    p.accept_timepoint({just_below}, first, {});
    EXPECT_TRUE(p.reached) << "within one double epsilon of the punch time";
    EXPECT_EQ(p.times.size(), 4U) << "the time itself goes only once a point is at or past it";

    p.accept_timepoint({1e-6}, p.get_forward_step({}), {});
    EXPECT_EQ(p.times.size(), 3U);
    EXPECT_EQ(p.approach.next, 2e-6);
    // The next punch time, 2e-6, is still 5e-7 away, so the flag from the previous point is
    // cleared.
    p.accept_timepoint({1.5e-6}, foreign(5e-7), {});
    EXPECT_FALSE(p.reached);

    voltaic_test::stdout_capture out;
    timestep own = p.get_forward_step({});
    // The step is stretched by hand from 5e-7 to 1.5e-6 but keeps the client's id. From 1.5e-6 it
    // ends at 3e-6 and passes both 2e-6 and 2.5e-6, which leaves 4e-6 as the sole entry.
    own.step = 1.5e-6;
    p.accept_timepoint({3e-6}, own, {}); // a step that went past two punch times at once
    EXPECT_NE(out.text().find("... warning ... last step cleared more than one tpunch point ..."),
              std::string::npos);
    EXPECT_EQ(p.times.size(), 1U);
    EXPECT_EQ(p.approach.next, 4e-6);
}

TEST_F(clients_fixture, breakpoints_are_hit_exactly_and_name_their_sources) {
    // These objects hold the name texts that the ids are made from, so they are declared first and
    // stay in scope for the whole test.
    granite::circuit::owned_name_text const v1n("v1"), v2n("v2");
    granite::circuit::id const v1{v1n.get(), granite::circuit::id::evDevice},
        v2{v2n.get(), granite::circuit::id::evDevice};
    voltaic::analysis::breakpoints list;
    voltaic::analysis::breakpoint_scheduler_periodic period(4e-6);
    auto add = [&list](double t, granite::circuit::id const& who,
                       voltaic::analysis::breakpoint_scheduler* s) {
        voltaic::analysis::breakpoint b;
        b.time = t;
        b.source = who;
        b.scheduler = s;
        list.add_breakpoint(b);
    };
    add(0.0, v1, &period); // passed and rescheduled before the first step
    add(1e-6, v1, nullptr);
    add(1e-6, v2, nullptr);
    add(2e-6, v2, nullptr);
    add(2.5e-6, v2, nullptr);
    // The two entries at 1e-6 become one that keeps both sources. Without the merge the first step
    // could not name v1 and v2 together.
    list.merge_epsilons();

    ti::timestep_client_breakpoints b(list);
    server.register_static_client("breakpoints", b);
    timestep const first = b.get_first_step();
    EXPECT_EQ(first.step, 1e-6);
    // Two names of two characters and one separator make five.
    EXPECT_EQ(first.get_device_ids_as_string().size(), 5U) << "both sources of the merged entry";
    EXPECT_EQ(list.entries.count(4e-6), 1U)
        << "the periodic corner at 0 came back one period later";

    // The capture starts before the merged breakpoint is accepted. Its two sources count as one
    // entry passed, so no warning may appear.
    voltaic_test::message_capture seen;
    b.accept_timepoint({1e-6}, first, {});
    EXPECT_EQ(b.approach.next, 2e-6);
    EXPECT_TRUE(list.at_breakpoint);
    EXPECT_TRUE(seen.seen.empty());
    EXPECT_EQ(b.get_forward_step({}).step, 1e-6);
    // From 1e-6 the next breakpoint is 1e-6 away; 0.9e-6 would leave 1e-7, less than a third of
    // itself, and the client objects.
    EXPECT_TRUE(b.check_forward_step({}, foreign(0.9e-6)).valid);

    timestep own = b.get_forward_step({});
    own.step = 1.6e-6;
    b.accept_timepoint({2.6e-6}, own, {}); // past 2e-6 and 2.5e-6 at once
    // One step that passes several breakpoints gives a single message, and the next target becomes
    // 4e-6, the rescheduled periodic entry.
    ASSERT_EQ(seen.count("TRAN-21"), 1U);
    EXPECT_EQ(seen.seen[0].channel, "vlt/warning");
    EXPECT_EQ(b.approach.next, 4e-6);
    b.accept_timepoint({3e-6}, foreign(4e-7), {});
    EXPECT_FALSE(list.at_breakpoint) << "cleared at every accepted point";
}

TEST_F(clients_fixture, the_integration_step_follows_the_cube_root_of_the_error_ratio) {
    ti::timestep_client_integration lte;
    server.register_static_client("integration", lte);
    struct row {
        char const* why;
        bool ltefree, optstp;
        double terat, ltetg, expect_factor;
    };
    // The factor is three times the cube root of the ratio, at most 2. The cap begins at 8/27,
    // where 3 * 2/3 is 2. In the last row 0.001 * 8 is 0.008, its cube root 0.2 and the factor
    // 0.6. The other rows have a target of 0 and still get a step, so the target counts in optimal
    // stepping alone.
    row const rows[] = {
        {"free of error: the step doubles", true, false, 0.5, 0.0, 2.0},
        {"ratio 8: 3 * 2 capped at 2", false, false, 8.0, 0.0, 2.0},
        {"ratio 0.3: just above 8/27, capped", false, false, 0.3, 0.0, 2.0},
        {"ratio 0.29: just below 8/27, not capped", false, false, 0.29, 0.0, 3.0 * std::cbrt(0.29)},
        {"ratio 0.25", false, false, 0.25, 0.0, 3.0 * std::cbrt(0.25)},
        {"an infinite ratio: capped", false, false, std::numeric_limits<double>::infinity(), 0.0,
         2.0},
        {"ratio 1/27: the step stays", false, false, 1.0 / 27.0, 0.0, 1.0},
        {"ratio 0.001: 0.3", false, false, 0.001, 0.0, 0.3},
        {"optimal stepping scales the ratio by the target", false, true, 0.001, 8.0, 0.6},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        lte.ltefree = r.ltefree;
        timestep_input in;
        in.prev = 1e-9;
        in.terat = r.terat;
        in.ltetg = r.ltetg;
        in.optstp = r.optstp;
        timestep const s = lte.get_forward_step(in);
        EXPECT_TRUE(s.valid);
        EXPECT_NEAR(s.step, r.expect_factor * 1e-9, 1e-9 * 1e-12);
        EXPECT_EQ(s.optimal, r.optstp);
    }

    // A second-order formula makes an error C h^3 against the tolerance: the ratio is
    // tol / (C h^3), and from any step the proposal is the same step, 3 (tol / C)^(1/3).
    double const c3 = 1e18, tol = 1e-3; // V/s^3, V
    lte.ltefree = false;
    // For 2e-7 the error is 8e-3, the ratio 1/8 and the factor 1.5; for 4e-7 the ratio is 1/64 and
    // the factor 0.75; for 1e-6 they are 1/1000 and 0.3. Each product is 3e-7, and no factor meets
    // the cap of 2.
    for (double h : {2e-7, 4e-7, 1e-6}) {
        SCOPED_TRACE(h);
        timestep_input in;
        in.prev = h;
        in.terat = tol / (c3 * h * h * h);
        EXPECT_NEAR(lte.get_forward_step(in).step, 3e-7, 3e-7 * 1e-12);
    }

    // A ratio of 0 pins the step to the minimum; one that is no number is refused and named.
    server.min_step = 1e-15;
    timestep_input zero;
    zero.prev = 1e-9;
    zero.terat = 0.0;
    // The client's factor for a ratio of 0 is 0. The server raises such a step to min_step and
    // marks it, so the run can tell a pinned step from one that was chosen.
    timestep const pinned = server.get_forward_step(zero);
    EXPECT_TRUE(pinned.at_min);
    EXPECT_EQ(pinned.step, 1e-15);
    voltaic_test::message_capture seen;
    zero.terat = std::nan("");
    EXPECT_FALSE(server.get_forward_step(zero).valid);
    ASSERT_EQ(seen.count("TRAN-50"), 1U);
    EXPECT_EQ(seen.seen[0].args.at(0), "integration");

    timestep_input any;
    any.prev = 3e-9;
    // The maximum step is twice the previous one, whatever the error was, and it carries none of
    // the marks.
    timestep const m = lte.get_optimal_max_step(any);
    EXPECT_EQ(m.step, 6e-9);
    EXPECT_FALSE(m.optimal || m.raised || m.at_min);
}

TEST_F(clients_fixture, the_integration_backup_shrinks_the_failed_step) {
    ti::timestep_client_integration lte;
    server.register_static_client("integration", lte);
    struct row {
        char const* why;
        bool diver, delmx, newf;
        double terat;
        double expect_factor; // 0: no proposal
    };
    // Divergence is judged before the truncation error: the second row also has newf set and a
    // ratio that would give 0.3, yet gets 0.25. In the fourth row the law gives 3 * 2 = 6, which
    // the limit for a backup cuts to 0.5, since a retry has to be shorter.
    row const rows[] = {
        {"divergence with the update maxed out: a tenth", true, true, false, 0.0, 0.1},
        {"divergence: a quarter", true, false, true, 0.001, 0.25},
        {"truncation error: the cube root law", false, false, true, 0.001, 0.3},
        {"a small miss still halves the step at least", false, false, true, 8.0, 0.5},
        {"an accepted point has no backup", false, false, false, 0.001, 0.0},
    };
    timestep failed = other.make(2e-9);
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        timepoint_result res;
        res.diver = r.diver;
        res.delmx = r.delmx;
        res.newf = r.newf;
        res.terat = r.terat;
        timestep const s = lte.get_backup_step(failed, failed, res);
        EXPECT_EQ(s.valid, r.expect_factor != 0.0);
        if (s.valid) {
            EXPECT_NEAR(s.step, r.expect_factor * 2e-9, 2e-9 * 1e-12);
        }
    }
}

// The record is eight bytes, with a 1 in the first when the flag is set. No server is needed, so
// this test does without the fixture.
TEST(integration_restart, the_record_round_trips_and_refuses_damaged_copies) {
    ti::timestep_client_integration lte;
    voltaic::save_restore store;
    lte.ltefree = true;
    ASSERT_TRUE(lte.save(store));
    // The length is given explicitly because the record contains zero bytes, at which a plain C
    // string would end.
    EXPECT_EQ(store.data.at("_timestep_client_integration_"), std::string("\1\0\0\0\0\0\0\0", 8));
    lte.ltefree = false;
    EXPECT_FALSE(lte.save(store)) << "a record already there stays";
    EXPECT_EQ(store.data.at("_timestep_client_integration_")[0], '\1');
    ASSERT_TRUE(lte.restore(store));
    EXPECT_TRUE(lte.ltefree);

    struct row {
        char const* why;
        bool present;
        std::string record;
        bool ok, ltefree;
    };
    // A missing record is accepted and leaves the flag as it was, while a wrong length is an
    // error. The last two rows show that the whole word is compared with 1, not just its first
    // byte or whether it is nonzero.
    row const rows[] = {
        {"missing: a run without this client", false, "", true, false},
        {"cut short", true, std::string("\1\0\0", 3), false, false},
        {"foreign length", true, std::string(16, '\1'), false, false},
        {"a word other than 1 reads false", true, std::string("\2\0\0\0\0\0\0\0", 8), true, false},
        {"1 in the low byte only", true, std::string("\1\0\0\0\0\0\0\1", 8), true, false},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic::save_restore s;
        if (r.present)
            s.data["_timestep_client_integration_"] = r.record;
        ti::timestep_client_integration c;
        c.ltefree = false;
        EXPECT_EQ(c.restore(s), r.ok);
        EXPECT_EQ(c.ltefree, r.ltefree);
    }
}

TEST_F(clients_fixture, an_error_controlled_run_lands_on_every_corner_and_on_tstop) {
    // The clients of the "lte" scheme that need no devices, driven as the run loop drives
    // them: a pulse's corners at 1 ns, 2 ns, 0.5 us and 0.501 us, the corner at 1 ns coming
    // back every 1 us; steps that grow by at most 2 per point from a free start; tstop 3 us.
    voltaic::analysis::breakpoints list;
    voltaic::analysis::breakpoint_scheduler_periodic period(1e-6);
    granite::circuit::owned_name_text const v1n("v1");
    granite::circuit::id const v1{v1n.get(), granite::circuit::id::evDevice};
    for (double t : {1e-9, 2e-9, 5e-7, 5.01e-7}) {
        voltaic::analysis::breakpoint b;
        b.time = t;
        b.source = v1;
        // Only the corner at 1 ns gets the scheduler; the comparison is exact because both sides
        // come from the same literal.
        b.scheduler = t == 1e-9 ? &period : nullptr;
        list.add_breakpoint(b);
    }
    list.merge_epsilons();

    ti::timestep_client_tmax tmax;
    ti::timestep_client_breakpoints brk(list);
    ti::timestep_client_integration lte;
    ti::timestep_client_tstop stop;
    ti::timestep_client_tstart start;
    tmax.tmax = 5e-8;
    stop.approach.next = 3e-6;
    stop.approach.remaining = 3e-6;
    server.remove_static_clients();
    server.min_step = 1e-15;
    for (auto const& [name, c] :
         std::initializer_list<std::pair<char const*, voltaic::analysis::timestep_client*>>{
             {"tmax", &tmax},
             {"breakpoints", &brk},
             {"integration", &lte},
             {"tstop", &stop},
             {"tstart", &start}}) {
        server.register_static_client(name, *c);
    }

    std::vector<double> times;
    double t = 0.0;
    timestep step = server.get_first_step();
    timestep_input in;
    timepoint_result accepted;
    // Every point is reported free of truncation error, so the integration client proposes twice
    // the previous step and the other clients do all the cutting.
    accepted.ltefree = true;
    while (!server.at_end() && times.size() < 10000) {
        ASSERT_TRUE(step.valid);
        ASSERT_GT(step.step, 0.0);
        ASSERT_LE(step.step, 5e-8) << "tmax bounds every step";
        // The question comes before the point is accepted, because accepting it changes the
        // distance to tstop on which the answer rests.
        bool const last = server.is_last_step(step);
        t += step.step;
        server.accept_timepoint({t}, step, accepted);
        times.push_back(t);
        if (last) {
            EXPECT_TRUE(server.at_end()) << "the step announced as the last one ends the run";
        }
        // The next proposal grows from the step just taken, so both values must be brought up to
        // date before the server is asked again.
        in.prev = step.step;
        in.lastp = t;
        step = server.get_forward_step(in);
    }
    ASSERT_TRUE(server.at_end());
    EXPECT_EQ(times.back(), 3e-6) << "the run ends on tstop exactly";
    // The periodic corner comes back one period after each passing, at its first time plus a
    // whole number of periods.
    double const again = 1e-9 + 1e-6;
    double const twice = 1e-9 + 2 * 1e-6;
    for (double corner : {1e-9, 2e-9, 5e-7, 5.01e-7, again, twice}) {
        EXPECT_NE(std::find(times.begin(), times.end(), corner), times.end())
            << "no point on the corner " << corner;
    }
    EXPECT_EQ(list.entries.begin()->first, 1e-9 + 3 * 1e-6)
        << "the periodic corner waits beyond tstop";
    // Growth by at most 2 and no slivers: after 0.5 us the steps reach tmax quickly, so the
    // whole run takes few points.
    EXPECT_LT(times.size(), 150U);
}
