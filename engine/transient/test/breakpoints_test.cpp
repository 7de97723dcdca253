// The breakpoint list: filing, merging within the tolerance, passing and periodic rescheduling,
// and the guard that keeps a tiny period from spinning.
#include "voltaic/sources/breakpoints.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using voltaic::analysis::breakpoint;
using voltaic::analysis::breakpoint_scheduler_periodic;
using voltaic::analysis::breakpoints;

namespace {

// The ids below are built from what these two objects' get() returns, so the names come first:
// namespace-scope objects in one file are initialized in the order they are declared.
granite::circuit::owned_name_text const v1_name("v1");
granite::circuit::owned_name_text const v2_name("v2");
granite::circuit::id const v1{v1_name.get(), granite::circuit::id::evDevice};
granite::circuit::id const v2{v2_name.get(), granite::circuit::id::evDevice};

// Without a scheduler the breakpoint is one-shot: once passed, it does not return. The scheduler
// is held as a plain pointer, so the tests declare it before the list that refers to it, and it is
// destroyed after that list.
breakpoint make(double t, granite::circuit::id const& who = v1,
                voltaic::analysis::breakpoint_scheduler* s = nullptr) {
    breakpoint b;
    b.time = t;
    b.source = who;
    b.scheduler = s;
    return b;
}

// Returns the keys in the list's own order and checks each against its breakpoint on the way. The
// check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
std::vector<double> keys(breakpoints const& list) {
    std::vector<double> out;
    for (auto const& [k, b] : list.entries) {
        EXPECT_EQ(k, b.time) << "an entry's key is its breakpoint's time";
        out.push_back(k);
    }
    return out;
}

} // namespace

TEST(breakpoints, empty_list_gives_the_sentinel_and_passes_nothing) {
    breakpoints list;
    EXPECT_EQ(list.get_next_breakpoint().time, std::numeric_limits<double>::max());
    EXPECT_TRUE(list.get_next_breakpoint().source.empty());
    // Set by hand so that the false expected below shows advance_to clearing the flag, not merely
    // its initial value.
    list.at_breakpoint = true;
    EXPECT_EQ(list.advance_to(1.0), 0U);
    EXPECT_FALSE(list.at_breakpoint);
    EXPECT_TRUE(list.needs_merge) << "an empty list does not merge";
}

TEST(breakpoints, equal_times_share_one_entry) {
    breakpoints list;
    list.add_breakpoint(make(1e-9, v1));
    list.add_breakpoint(make(1e-9, v2));
    // Filed last but earliest in time, so get_next_breakpoint must go by time and not by filing
    // order.
    list.add_breakpoint(make(5e-10, v2));
    ASSERT_EQ(list.entries.size(), 2U);
    EXPECT_EQ(list.get_next_breakpoint().time, 5e-10);
    auto const& at1 = list.entries.at(1e-9);
    EXPECT_EQ(at1.source, v1);
    ASSERT_EQ(at1.merged.size(), 1U);
    EXPECT_EQ(at1.merged[0].source, v2);
    // The count is of entries, not breakpoints: three were filed, but the two at 1e-9 share an
    // entry.
    EXPECT_EQ(list.advance_to(1e-9), 2U);
    EXPECT_TRUE(list.at_breakpoint);
    EXPECT_TRUE(list.entries.empty());
}

TEST(breakpoints, merge_compares_later_entries_with_the_kept_one) {
    breakpoints list;
    // Epsilon is about 2.2e-16, so 1.5e-16 folds into 0. The last point is only 1.5e-16 from the
    // folded one but 3e-16 from the kept one, so it stays. Comparing neighbours instead would
    // chain all three into one entry.
    for (double t : {0.0, 1.5e-16, 3e-16})
        list.add_breakpoint(make(t));
    list.merge_epsilons();
    EXPECT_EQ(keys(list), (std::vector<double>{0.0, 3e-16}));
    ASSERT_EQ(list.entries.at(0.0).merged.size(), 1U);
    EXPECT_EQ(list.entries.at(0.0).merged[0].time, 0.0) << "folded breakpoints take the kept time";
}

TEST(breakpoints, advance_passes_within_the_tolerance_only) {
    struct row {
        double entry, t;
        bool passed;
        char const* why;
    };
    // One ulp above 10 is about 1.8e-15, inside the slack of 10 epsilon, about 2.2e-15; the 1e-13
    // row is some 45 times that slack.
    double const big = 10.0;
    row const rows[] = {
        {2e-16, 0.0, true, "one epsilon of absolute slack near zero"},
        {3e-16, 0.0, false, "beyond the absolute slack"},
        {std::nextafter(big, 20.0), big, true, "one ulp late at 10 s lands on the point"},
        {big + 1e-13, big, false, "far beyond the relative slack at 10 s"},
        {1e-9, 2e-9, true, "entries behind the time are passed"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        breakpoints list;
        list.add_breakpoint(make(r.entry));
        EXPECT_EQ(list.advance_to(r.t), r.passed ? 1U : 0U);
        EXPECT_EQ(list.at_breakpoint, r.passed);
    }
}

TEST(breakpoints, tolerance_scales_with_time) {
    // The slack has a floor of one epsilon, so times at or below zero still get a usable
    // tolerance; at 10 it grows in proportion to the time.
    EXPECT_EQ(breakpoints::tolerance(0.0), std::numeric_limits<double>::epsilon());
    EXPECT_EQ(breakpoints::tolerance(-1e-3), std::numeric_limits<double>::epsilon());
    EXPECT_DOUBLE_EQ(breakpoints::tolerance(10.0), 10.0 * std::numeric_limits<double>::epsilon());
    // The slack at t always covers the spacing of doubles there.
    for (double t : {1.0, 3.3, 10.0, 1e3}) {
        // Equality is allowed because at 1.0 the spacing is exactly one epsilon, the same as the
        // slack.
        EXPECT_GE(breakpoints::tolerance(t), std::nextafter(t, 2 * t) - t) << t;
    }
}

TEST(breakpoints, periodic_entries_come_back_one_period_later) {
    breakpoint_scheduler_periodic every2u(2e-6);
    breakpoints list;
    list.add_breakpoint(make(1e-6, v1, &every2u));
    EXPECT_EQ(list.advance_to(1e-6), 1U);
    ASSERT_EQ(list.entries.size(), 1U);
    auto const& next = list.get_next_breakpoint();
    // Compared to within a few ulps, since 1e-6 + 2e-6 need not round to the same double as the
    // literal 3e-6.
    EXPECT_DOUBLE_EQ(next.time, 3e-6);
    EXPECT_EQ(next.source, v1);
    EXPECT_EQ(next.scheduler, &every2u);
    EXPECT_FALSE(list.needs_merge) << "advance merges and clears the mark";

    // A period that is not positive means no return. NaN needs its own case because every ordered
    // comparison with it is false, so a plain test for period <= 0 would let it through.
    for (double period : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(period);
        breakpoint_scheduler_periodic off(period);
        breakpoints one;
        one.add_breakpoint(make(1e-6, v1, &off));
        EXPECT_EQ(one.advance_to(1e-6), 1U);
        EXPECT_TRUE(one.entries.empty());
    }
}

TEST(breakpoints, folded_breakpoints_reschedule_from_the_kept_time) {
    breakpoint_scheduler_periodic p(1e-6);
    breakpoints list;
    list.add_breakpoint(make(1e-6, v1));
    list.add_breakpoint(make(1e-6 + 1e-22, v2, &p));
    list.merge_epsilons();
    ASSERT_EQ(list.entries.size(), 1U);
    EXPECT_EQ(list.advance_to(1e-6), 1U);
    ASSERT_EQ(list.entries.size(), 1U);
    // Only v2's breakpoint has a scheduler, and it sits in the merged list of v1's entry, so
    // passing an entry must reschedule its merged breakpoints as well. The return at 2e-6 carries
    // v2 as its source, while v1 is gone.
    EXPECT_EQ(list.get_next_breakpoint().time, 1e-6 + 1e-6);
    EXPECT_EQ(list.get_next_breakpoint().source, v2);
}

TEST(breakpoints, rescheduled_entries_inside_the_advance_are_passed_too) {
    breakpoint_scheduler_periodic p(1e-9);
    breakpoints list;
    list.add_breakpoint(make(0.0, v1, &p));
    // Each return at or before 3.5n is passed within the same call, and 4n is the first one left
    // in the list.
    EXPECT_EQ(list.advance_to(3.5e-9), 4U) << "0, 1n, 2n and 3n";
    EXPECT_DOUBLE_EQ(list.get_next_breakpoint().time, 4e-9);
}

// A corner long before the time advanced to (a source whose points start at -90 s, at a period
// of 10 ns) comes back at its last period before that time in one turn, every period counted
// as passed: one period at a time, the first step's advance took 9e9 turns.
TEST(breakpoints, a_corner_far_behind_the_advance_comes_back_at_once) {
    breakpoint_scheduler_periodic p(1e-8);
    breakpoints list;
    list.add_breakpoint(make(-90.0, v1, &p));
    // 90 s / 10 ns is 9e9 periods, more than 32 bits can count, plus one for the corner itself.
    // The margin of 2 leaves room for rounding in the division.
    double const passed = static_cast<double>(list.advance_to(0.0));
    EXPECT_NEAR(passed, 9e9 + 1, 2) << "-90 s, then every 10 ns up to 0";
    ASSERT_EQ(list.entries.size(), 1U);
    EXPECT_GT(list.get_next_breakpoint().time, 0.0);
    // Doubles near 90 are about 1.4e-14 apart, so a return computed from the origin at -90 can be
    // off by half of that, which the 1e-14 covers.
    EXPECT_LE(list.get_next_breakpoint().time, 1e-8 + 1e-14);
    EXPECT_EQ(list.advancing_to, -std::numeric_limits<double>::infinity());
    // Passed as it is reached, the next corner comes back one period on.
    double const next = list.get_next_breakpoint().time;
    EXPECT_EQ(list.advance_to(next), 1U);
    EXPECT_NEAR(list.get_next_breakpoint().time, next + 1e-8, 1e-13) << "doubles near 90 s";
}

// The n-th return of a corner is its origin plus n periods, whether the list passed every
// return before it (a whole run) or jumped to it (a run continued from a restart file, whose
// fresh list starts at the origin): both land on the same double. Summed period by period,
// 0.21u + n * 0.5u drifts from the product by ulps.
TEST(breakpoints, a_return_reached_in_one_jump_is_the_one_reached_edge_by_edge) {
    breakpoint_scheduler_periodic p(0.5e-6);
    breakpoints stepped;
    stepped.add_breakpoint(make(0.21e-6, v1, &p));
    double summed = 0.21e-6;
    bool drifted = false;
    for (int n = 1; n <= 2000; ++n) {
        // At the top of turn n this is return n - 1, the origin itself when n is 1; advancing to
        // it must bring up return n.
        double const t = stepped.get_next_breakpoint().time;
        ASSERT_EQ(stepped.advance_to(t), 1U);
        summed += 0.5e-6;
        // Compared exactly below, so the scheduler has to form origin plus n periods in this same
        // way, with one rounding of the product and one of the sum.
        double const expected = 0.21e-6 + n * 0.5e-6;
        ASSERT_EQ(stepped.get_next_breakpoint().time, expected) << n;
        drifted = drifted || summed != expected;
        if (n % 250 != 0)
            continue;
        SCOPED_TRACE(n);
        breakpoints jumped; // continued just past the corner before return n
        jumped.add_breakpoint(make(0.21e-6, v1, &p));
        // One ulp past return n - 1, so this single call has to pass the origin and every return
        // up to there, leaving return n next.
        jumped.advance_to(std::nextafter(t, 1.0));
        EXPECT_EQ(jumped.get_next_breakpoint().time, expected);
    }
    EXPECT_TRUE(drifted) << "the sum would have done as well: the case shows nothing";
}

TEST(breakpoints, a_period_too_short_to_move_time_stops_with_a_warning) {
    // Doubles near 1e-6 are about 2e-22 apart, so adding 1e-30 leaves the time unchanged. Adding
    // 1e-17 does change it, but by far less than the 2.2e-16 tolerance, so each return would
    // already count as passed.
    for (double period : {1e-30, 1e-17}) {
        SCOPED_TRACE(period);
        // Created anew for each period, so the count of one below means one warning per scheduler.
        voltaic_test::message_capture seen;
        breakpoint_scheduler_periodic tiny(period);
        breakpoints list;
        list.add_breakpoint(make(1e-6, v1, &tiny));
        EXPECT_EQ(list.advance_to(1e-6), 1U);
        EXPECT_TRUE(list.entries.empty());
        ASSERT_EQ(seen.seen.size(), 1U);
        EXPECT_EQ(seen.seen[0].channel, "vlt/warning");
        EXPECT_EQ(seen.seen[0].id, "TRAN-40");
        EXPECT_EQ(seen.seen[0].args.at(0), "v1");
    }
}

TEST(breakpoints, memory_counts_entries_not_merged_ones) {
    breakpoints list;
    auto const empty = list.get_mem_usage();
    EXPECT_EQ(empty, sizeof(breakpoints));
    list.add_breakpoint(make(1.0));
    list.add_breakpoint(make(1.0, v2));
    list.add_breakpoint(make(2.0));
    // Three breakpoints are filed but only two entries are charged for; the one merged at 1.0 adds
    // nothing to the figure.
    EXPECT_EQ(list.get_mem_usage(), empty + 2 * (sizeof(double) + sizeof(breakpoint)));
}

TEST(breakpoints, prints_entries_with_their_merged_tree) {
    breakpoints list;
    list.add_breakpoint(make(1.0, v1));
    list.add_breakpoint(make(1.0, v2));
    std::ostringstream os;
    os << list;
    std::ostringstream expect;
    // The output contains the address of each name, which can change from run to run, so the
    // expected text is built here and not written as a literal.
    expect << "breakpoints(\n    1\tbreakpoint(1 - v1[2#" << static_cast<void const*>(v1_name.get())
           << "]) breakpoint(1 - v2[2#" << static_cast<void const*>(v2_name.get()) << "])\n)";
    EXPECT_EQ(os.str(), expect.str());
    std::ostringstream run_own;
    // A default id has no name or address to show, so the brackets hold only zeros around the
    // separator.
    run_own << make(0.5, granite::circuit::id());
    EXPECT_EQ(run_own.str(), "breakpoint(0.5 - [0#0])");
}
