// The event queue's lookup and recording rule, the logic values read from node voltages and
// the step bound of a pending change, each against what the rule gives by hand.
#include "voltaic/devpack_digital/digital_delay.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

namespace vd = voltaic::devices;
using vd::digital::logic_high;
using vd::digital::logic_low;
using vd::digital::logic_x;

// The value a queue shows at t (low while empty).
vd::digital::et_logic shown(vd::digital_delay const& q, double t) {
    return q.events.empty() ? logic_low : q.get_event_before(t).value;
}

TEST(digital_delay, lookup_finds_the_event_in_effect) {
    vd::digital_delay q;
    q.events = {{1.0, logic_high}, {2.0, logic_low}, {3.0, logic_x}};
    EXPECT_EQ(q.get_event_before(0.5).time, 1.0); // before all: the first
    EXPECT_EQ(q.get_event_before(1.0).time, 1.0); // at an event: that one
    EXPECT_EQ(q.get_event_before(2.5).time, 2.0);
    EXPECT_EQ(q.get_event_before(7.0).time, 3.0); // after all: the last
    EXPECT_EQ(q.first_event_with(logic_low)->time, 2.0);
    q.events.pop_back();
    EXPECT_EQ(q.first_event_with(logic_x), nullptr);
}

TEST(digital_delay, an_unchanged_value_keeps_one_refreshed_event) {
    vd::digital_delay q(1e-15, 1e-9, 1e-9);
    q.record_event(1e-9, logic_high);
    q.record_event(2e-9, logic_high);
    q.record_event(3e-9, logic_high);
    ASSERT_EQ(q.events.size(), 2U);
    EXPECT_DOUBLE_EQ(q.events[0].time, 2e-9 + 1e-15);
    EXPECT_DOUBLE_EQ(q.events[1].time, 3e-9 + 1e-15);
    // The same value again at a time not after the back event: nothing.
    q.record_event(3e-9, logic_high);
    EXPECT_EQ(q.events.size(), 2U);
}

TEST(digital_delay, equal_delays_pass_a_pulse_and_a_short_fall_swallows_it) {
    struct row {
        double rise;
        double fall;
        double low_at;
        std::vector<std::pair<double, vd::digital::et_logic>> seen;
    };
    std::vector<row> const rows = {
        // high recorded at 0, low at 0.5 ns: high from 1 ns to 1.5 ns (+1e-15).
        {1e-9,
         1e-9,
         0.5e-9,
         {{0.99e-9, logic_low},
          {1.01e-9, logic_high},
          {1.49e-9, logic_high},
          {1.51e-9, logic_low}}},
        // rise 10 ns, fall 1 ns, low again at 2 ns: the high event at 10 ns lies behind the
        // low one at 3 ns and never shows.
        {10e-9,
         1e-9,
         2e-9,
         {{1e-9, logic_low}, {5e-9, logic_low}, {10.5e-9, logic_low}, {20e-9, logic_low}}},
    };
    for (row const& r : rows) {
        vd::digital_delay q(1e-15, r.rise, r.fall);
        q.record_event(-1.0, logic_low); // the signal is low before
        q.record_event(0.0, logic_high);
        q.record_event(r.low_at, logic_low);
        for (auto const& [t, v] : r.seen) {
            EXPECT_EQ(shown(q, t), v) << "rise " << r.rise << " at " << t;
        }
    }
    vd::digital_delay q(1e-15, 1e-9, 1e-9);
    q.record_event(-1.0, logic_low);
    q.record_event(0.0, logic_high);
    q.record_event(0.5e-9, logic_low);
    EXPECT_DOUBLE_EQ(q.events[q.events.size() - 2].time, 1e-9 + 1e-15);
    EXPECT_DOUBLE_EQ(q.events.back().time, 1.5e-9 + 1e-15);
}

TEST(digital_delay, changes_to_and_from_x_rise_and_fall_by_the_order) {
    vd::digital_delay q(0.0, 1.0, 5.0);
    q.record_event(0.0, logic_low);
    q.record_event(10.0, logic_x); // low -> X rises
    EXPECT_DOUBLE_EQ(q.events.back().time, 11.0);
    vd::digital_delay p(0.0, 1.0, 5.0);
    p.record_event(0.0, logic_high);
    p.record_event(10.0, logic_x); // high -> X falls
    EXPECT_DOUBLE_EQ(p.events.back().time, 15.0);
}

TEST(digital_logic, node_voltages_read_as_truncated_clamped_levels) {
    struct row {
        double v;
        vd::digital::et_logic expected;
    };
    for (row const& r : {row{2.7, logic_high}, row{2.0, logic_high}, row{1.999, logic_x},
                         row{0.999, logic_low}, row{-0.5, logic_low}, row{-3.0, logic_low},
                         row{1e300, logic_high}, row{5.0, logic_high}}) {
        EXPECT_EQ(vd::digital::logic_from_voltage(r.v), r.expected) << r.v;
    }
    EXPECT_EQ(vd::digital::truncated_level(3.5), 3);
    EXPECT_EQ(vd::digital::truncated_level(-1.5), -1);
    EXPECT_EQ(vd::digital::complement(logic_x), logic_x);
    EXPECT_EQ(vd::digital::complement(logic_low), logic_high);
}

TEST(digital_logic, a_pending_change_bounds_the_step_to_land_on_it) {
    granite::circuit::id const none;
    struct row {
        double pending;
        double bound;
        bool bounded;
    };
    for (row const& r : {row{5e-9, 4e-9, true}, row{1.5e-9, 1.5e-9, true}, row{0.5e-9, 1e-9, true},
                         row{-1.0, std::numeric_limits<double>::max(), false}}) {
        auto const b = vd::digital::pending_boundstep(none, r.pending, 1e-9);
        EXPECT_DOUBLE_EQ(b.step, r.bound) << r.pending;
        EXPECT_EQ(b.bounded, r.bounded) << r.pending;
    }
}

} // namespace
