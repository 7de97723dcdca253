// The bridge output shaper: ramps in time and slope mode against their straight lines, the end
// of a ramp at a processed change, reversals, and the delay queue's bookkeeping.
#include "voltaic/sources/function_transition.h"

#include <gtest/gtest.h>

using voltaic::devices::function_transition;

namespace {

constexpr double n = 1e-9;

function_transition shaper(int mode) {
    function_transition t;
    t.rise_time = 1 * n;
    t.fall_time = 1 * n;
    t.rise_slope = 1e9;
    t.fall_slope = -1e9;
    t.mode = mode;
    return t;
}

TEST(transition, time_mode_ramp_ends_at_the_next_processed_change) {
    auto t = shaper(0);
    EXPECT_DOUBLE_EQ(t.transition(1 * n, 1.0), 0.0);
    EXPECT_EQ(t.state, function_transition::evUp);
    EXPECT_DOUBLE_EQ(t.remaining_time, 1 * n);
    EXPECT_NEAR(t.eval(1.5 * n), 0.5, 1e-12);
    EXPECT_NEAR(t.eval(2 * n), 1.0, 1e-12);
    // Beyond the rise time the line is held at its target.
    EXPECT_DOUBLE_EQ(t.eval(3 * n), 1.0);
    // No change due: the internal value of the last processed change, though the ramp runs.
    EXPECT_DOUBLE_EQ(t.transition(1 * n, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(t.transition(3 * n, 1.0), 1.0);
    EXPECT_EQ(t.state, function_transition::evFlat);
    EXPECT_DOUBLE_EQ(t.remaining_time, -1.0);
    EXPECT_DOUBLE_EQ(t.eval(5 * n), 1.0);
}

TEST(transition, slope_mode_stops_at_its_target) {
    auto t = shaper(1);
    t.transition(1 * n, 1.0);
    EXPECT_NEAR(t.eval(1.5 * n), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(t.eval(3 * n), 1.0);
    EXPECT_DOUBLE_EQ(t.transition(2.5 * n, 1.0), 1.0);
    EXPECT_EQ(t.state, function_transition::evFlat);

    // A slope that reaches the target before the rise time ends the ramp there.
    auto fast = shaper(1);
    fast.rise_slope = 4e9;
    fast.transition(1 * n, 1.0);
    fast.transition(1.5 * n, 1.0);
    EXPECT_DOUBLE_EQ(fast.vinternal, 1.0);
    EXPECT_EQ(fast.state, function_transition::evFlat);
}

TEST(transition, reversal_leaves_the_value_reached) {
    struct row {
        int mode;
        char const* why;
    } const rows[] = {{0, "time mode"}, {1, "slope mode: the new line starts at the change"}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto t = shaper(r.mode);
        t.transition(1 * n, 1.0);
        // Falls back at 1.4 ns, from 0.4 on the way up.
        EXPECT_NEAR(t.transition(1.4 * n, 0.0), 0.4, 1e-12);
        EXPECT_EQ(t.state, function_transition::evDown);
        EXPECT_NEAR(t.eval(1.4 * n), 0.4, 1e-12);
        double const expected = r.mode == 1 ? 0.2 : 0.4 - 0.4 * 0.2; // slope 1e9; or 0.4 over 1 ns
        EXPECT_NEAR(t.eval(1.6 * n), expected, 1e-12);
        EXPECT_GE(t.eval(10 * n), 0.0);
    }
}

TEST(transition, delay_queue_keeps_first_and_latest_of_equal_levels) {
    auto t = shaper(0);
    t.delay_queue.delay = 10 * n;
    for (double at : {1 * n, 2 * n, 3 * n, 4 * n})
        EXPECT_DOUBLE_EQ(t.transition(at, 1.0), 0.0);
    ASSERT_EQ(t.delay_queue.queue.size(), 2U);
    EXPECT_DOUBLE_EQ(t.delay_queue.queue.front().first, 1 * n);
    EXPECT_DOUBLE_EQ(t.delay_queue.queue.back().first, 4 * n);
    // A time not after the last queued one adds nothing.
    t.transition(4 * n, 0.0);
    EXPECT_EQ(t.delay_queue.queue.size(), 2U);
    // Due 10 ns later: the ramp starts at the delayed time of the first change.
    t.transition(11 * n, 1.0);
    EXPECT_EQ(t.state, function_transition::evUp);
    EXPECT_DOUBLE_EQ(t.start_time, 11 * n);
    EXPECT_NEAR(t.eval(11.5 * n), 0.5, 1e-12);
    // The latest applied change stays queued, with its own time.
    ASSERT_FALSE(t.delay_queue.queue.empty());
    EXPECT_DOUBLE_EQ(t.delay_queue.queue.front().first, 1 * n);
}

TEST(transition, falling_from_flat_and_a_change_already_over) {
    auto t = shaper(0);
    t.vinternal = t.target = 2.0;
    t.transition(1 * n, 0.0);
    EXPECT_EQ(t.state, function_transition::evDown);
    EXPECT_NEAR(t.eval(1.25 * n), 1.5, 1e-12);
    // A change seen only after its ramp time: flat at the level at once.
    auto late = shaper(0);
    late.delay_queue.queue.emplace_back(1 * n, 1.0);
    late.transition(5 * n, 1.0);
    EXPECT_EQ(late.state, function_transition::evFlat);
    EXPECT_DOUBLE_EQ(late.vinternal, 1.0);
}

} // namespace
