// Branch-change search and threshold-crossing detection, against crossings placed by hand.
#include "voltaic/devices/device_event_handler.h"
#include "voltaic/sources/device_cross.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using voltaic::devices::cross_xdata;
using voltaic::devices::device_cross;
using voltaic::devices::device_event_handler;

namespace {

// A function with one control input that switches branch when the input passes a threshold.
struct threshold_function {
    double threshold = 0.0;
    int tests = 0;

    // Compares the branch of the trial input with that of the last accepted value. The comparison
    // is strict, so an input equal to the threshold counts as the low branch. The counter lets
    // tests bound how often the search evaluates the function.
    void eval_cross(cross_xdata& xdata, double* inputs, granite::expression_value const& last) {
        ++tests;
        inputs[0] = xdata.values.at(0);
        bool const high_now = inputs[0] > threshold;
        bool const high_before = last.get_double() > threshold;
        xdata.same_branch = high_now == high_before;
    }
};

// Gives each test a fresh tracker with a single control input at index 0, prepared before any
// point is accepted.
class cross : public ::testing::Test {
protected:
    void SetUp() override {
        tracker.add_ctrl_name("ctrl", 0);
        tracker.prepare();
    }
    // Accepts a point: time, input value; the function's value is the input itself.
    void accept(double t, double v) {
        tracker.accepted_times.push_back(t);
        tracker.accept_history(v, tracker.histories[0]);
        // eval_cross() takes this value as the old branch, so it has to move with the history.
        tracker.last_value.set_double(v);
    }
    device_cross tracker;
    threshold_function f;
};

// Three values fill the history; the fourth pushes out the oldest, 1, and keeps the order oldest
// to newest. The size checks at the end show that prepare() made room for the one registered
// input.
TEST_F(cross, histories_keep_the_last_three_values) {
    std::vector<double> h;
    for (double v : {1.0, 2.0, 3.0}) {
        tracker.accept_history(v, h);
    }
    EXPECT_EQ(h, (std::vector<double>{1, 2, 3}));
    tracker.accept_history(4.0, h);
    EXPECT_EQ(h, (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(tracker.new_inputs.size(), 1U);
    EXPECT_EQ(tracker.previous.values.size(), 1U);
}

TEST(cross_tracker, an_accepted_point_fills_the_histories_as_one_value_at_a_time) {
    // accept_point against accept_history called for the time and then input by input (the
    // indexing operator making an input that is absent), over six points: filling, then
    // shifting. A count that is not whole takes the inputs below it.
    struct row {
        char const* why;
        std::uint64_t length;
        std::vector<std::uint64_t> inputs;
        double count;
    };
    row const rows[] = {
        {"three inputs of three values", 3, {0, 1, 2}, 3.0},
        {"histories of one value", 1, {0, 1}, 2.0},
        {"histories of no value", 0, {0, 1}, 2.0},
        {"an input missing in the middle", 3, {0, 2}, 3.0},
        {"no input registered", 2, {}, 2.0},
        {"inputs beyond the count stay", 3, {0, 1, 2, 3}, 2.0},
        {"a count of two and a half", 3, {0, 1, 2}, 2.5},
        {"a count of zero", 3, {0, 1}, 0.0},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        device_cross one_by_one;
        one_by_one.history_length = r.length;
        for (std::uint64_t i : r.inputs)
            one_by_one.add_ctrl_name("c" + std::to_string(i), i);
        // Copied after the inputs are registered and before a point is accepted, so both trackers
        // start equal and a difference can only come from the way points are accepted.
        device_cross at_once = one_by_one;
        for (int k = 0; k < 6; ++k) {
            double const t = 1e-9 * k;
            double const values[] = {1.0 + k, 10.0 + k, 100.0 + k, 1000.0 + k};
            one_by_one.accept_history(t, one_by_one.accepted_times);
            // The bound is compared as a double: a count of 2.5 covers i = 0, 1 and 2, hence three
            // inputs, and a count of 0 covers none.
            for (std::size_t i = 0; static_cast<double>(i) < r.count; ++i)
                one_by_one.accept_history(values[i], one_by_one.histories[i]);
            at_once.accept_point(t, values, r.count);
            EXPECT_EQ(at_once.accepted_times, one_by_one.accepted_times) << "point " << k;
            EXPECT_EQ(at_once.histories, one_by_one.histories) << "point " << k;
        }
    }
}

TEST_F(cross, a_branch_change_is_bracketed_within_the_time_tolerance) {
    // The input rises linearly from 0 at 1 ns to 1 at 2 ns and crosses 0.4 at 1.4 ns.
    f.threshold = 0.4;
    accept(1e-9, 0.0);
    // The first halving lands on 1.5 ns with input 0.5, already past 0.4, so the upper end moves
    // there; the next, 1.25 ns with 0.25, moves the lower end. The bracket closes on 1.4 ns in
    // this way.
    double inputs[1] = {1.0};
    tracker.search_event(f, 2e-9, inputs);
    EXPECT_EQ(tracker.upper_time - tracker.lower_time <= device_cross::csCross_Ttol, true);
    EXPECT_LT(tracker.lower_time, 1.4e-9);
    // The slack of 1e-21 absorbs rounding of the halved times, since the upper end may land on 1.4
    // ns itself.
    EXPECT_GE(tracker.upper_time, 1.4e-9 - 1e-21);
    EXPECT_LE(f.tests, 51) << "one test at the new time and at most 50 halvings";
    EXPECT_FALSE(tracker.at_start);
}

TEST_F(cross, no_change_moves_the_lower_end_and_a_zero_time_does_nothing) {
    f.threshold = 0.4;
    accept(1e-9, 0.0);
    // Both 0.0 and 0.2 lie below the threshold of 0.4, so the branch stays the same. One test at
    // the new time settles that, and upper_time keeps its -1.0 because nothing was bracketed.
    double inputs[1] = {0.2};
    tracker.search_event(f, 0.0, inputs);
    EXPECT_EQ(f.tests, 0);
    EXPECT_EQ(tracker.upper_time, -1.0);
    tracker.search_event(f, 3e-9, inputs);
    EXPECT_EQ(tracker.lower_time, 3e-9);
    EXPECT_EQ(tracker.upper_time, -1.0);
    EXPECT_EQ(f.tests, 1);
}

TEST_F(cross, a_change_right_after_the_accepted_point_sets_at_start) {
    // The function changes branch just after 1 ns: every halving lands on the new branch.
    f.threshold = -0.5;
    accept(1e-9, -1.0);
    // Rising from -1 to 1e6 within 1 ns, the input passes -0.5 only about 5e-16 s after the
    // accepted point. The lower end therefore never leaves 1 ns, which is what at_start reports.
    double inputs[1] = {1e6};
    tracker.search_event(f, 2e-9, inputs);
    EXPECT_EQ(tracker.lower_time, 1e-9);
    EXPECT_TRUE(tracker.at_start);
}

TEST(event_handler, crossing_directions) {
    struct row {
        std::int32_t direction;
        double from;
        double to;
        bool crossed;
        char const* why;
    };
    row const rows[] = {
        {1, -1.0, 1.0, true, "upward only, rising"},
        {1, 1.0, -1.0, false, "upward only, falling"},
        {0, -1.0, 1.0, true, "both, rising"},
        {0, 1.0, -1.0, true, "both, falling"},
        {-1, -1.0, 1.0, false, "downward only, rising"},
        {-1, 1.0, -1.0, true, "downward only, falling"},
        {1, -1.0, -0.5, false, "no sign change"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new handler for each row keeps the history of one case from reaching the next. The
        // last row moves from -1 to -0.5, so even the allowed direction gives no crossing without
        // a change of sign.
        device_event_handler h(r.direction, 1e-9, 0.0, 1e-15);
        h.accept_time(1e-6, r.from);
        h.check_cross(2e-6, r.to);
        EXPECT_EQ(h.crossed, r.crossed);
    }
}

TEST(event_handler, first_estimate_is_the_linear_zero_and_asks_for_a_step_back) {
    device_event_handler h;
    h.accept_time(1e-6, -1.0);
    h.check_cross(2e-6, 1.0);
    EXPECT_TRUE(h.crossed);
    EXPECT_TRUE(h.rising);
    EXPECT_TRUE(h.step_back);
    // The line from (1 us, -1) to (2 us, +1) is zero at 1.5 us; the expected estimate lies 2e-15 s
    // later, twice the time resolution. The checked point, 2 us, is 0.5 us away from it, hence the
    // step back.
    EXPECT_DOUBLE_EQ(h.raw_cross, 1.5e-6 + 2e-15);
    // The device steps back to the estimate, which lies on the line: the next check sees
    // the bracket (1 us, -1), (2 us, +1) and a point within the tolerance.
    h.check_cross(1.5e-6, 1e-4);
    EXPECT_TRUE(h.crossed);
    EXPECT_FALSE(h.step_back) << "within time_tol of the estimate";
    EXPECT_EQ(h.iterations, 2);
}

TEST(event_handler, a_point_on_a_bracket_end_is_its_own_crossing_and_refinements_end) {
    device_event_handler h;
    h.accept_time(1e-6, -1.0);
    // The two points are 1e-15 s apart, closer than the 2e-15 s margin. The linear zero would be
    // halfway between them, but the expected estimate is the checked time itself plus 2e-15 s.
    h.check_cross(1e-6 + 1e-15, 1.0);
    EXPECT_DOUBLE_EQ(h.raw_cross, 1e-6 + 1e-15 + 2e-15)
        << "within 2 time_res of the accepted point";

    // v = 2 (t - 1.5 us) / 1 us crosses at 1.5 us; trial points that stay far from it keep
    // asking for a step back until the refinements are used up.
    device_event_handler g;
    g.max_iterations = 3;
    g.accept_time(1e-6, -1.0);
    // The trial values are 1.0, 0.6 and 0.2, at 0.5, 0.3 and 0.1 us from the crossing. All are far
    // outside the tolerance of 1e-9 s, so each check uses up one of the three refinements.
    for (double t : {2e-6, 1.8e-6, 1.6e-6}) {
        g.check_cross(t, 2.0 * (t - 1.5e-6) / 1e-6);
        EXPECT_TRUE(g.step_back) << t;
        EXPECT_NEAR(g.raw_cross, 1.5e-6, 1e-12) << t;
    }
    // This point is still 20 ns from the crossing, so the tolerance cannot explain the missing
    // step back; the exhausted count does. iterations stays at 3 and does not go on to 4.
    g.check_cross(1.52e-6, 0.04);
    EXPECT_TRUE(g.crossed);
    EXPECT_FALSE(g.step_back) << "after max_iterations the point is accepted";
    EXPECT_EQ(g.iterations, 3);
}

TEST(event_handler, restart_record_round_trip_and_short_records) {
    device_event_handler a(-1, 2e-9, 0.1, 1e-14);
    a.accept_time(1e-6, 0.5);
    a.check_cross(2e-6, -0.5);
    // Set by hand so that the record's first field has a known value for the byte comparison
    // below.
    a.accept0 = {1e-6, 2.0};
    device_event_handler b(1, 1e-9, 0.0, 1e-15);
    b.accept_time(3e-6, -2.0);

    std::ostringstream out;
    a.save(out);
    b.save(out);
    // Each handler takes 19 fields of 8 bytes, 152 in all, so two make 304. Saving two in a row
    // also shows that restore() consumes exactly one record, since b2 is read from where a2
    // stopped.
    EXPECT_EQ(out.str().size(), 2U * 19 * 8);
    EXPECT_EQ(out.str().substr(0, 8), std::string("\x8d\xed\xb5\xa0\xf7\xc6\xb0\x3e", 8))
        << "accept0's time first, little-endian";

    std::istringstream in(out.str());
    device_event_handler a2;
    device_event_handler b2;
    ASSERT_TRUE(a2.restore(in));
    ASSERT_TRUE(b2.restore(in));
    for (auto const& pair : {std::pair{&a, &a2}, std::pair{&b, &b2}}) {
        auto const& x = *pair.first;
        auto const& y = *pair.second;
        EXPECT_EQ(y.accept0.time, x.accept0.time);
        EXPECT_EQ(y.accept1.value, x.accept1.value);
        EXPECT_EQ(y.cache1.time, x.cache1.time);
        EXPECT_EQ(y.last.value, x.last.value);
        EXPECT_EQ(y.raw_cross, x.raw_cross);
        EXPECT_EQ(y.time_tol, x.time_tol);
        EXPECT_EQ(y.value_band, x.value_band);
        EXPECT_EQ(y.time_res, x.time_res);
        EXPECT_EQ(y.first_check, x.first_check);
        EXPECT_EQ(y.crossed, x.crossed);
        EXPECT_EQ(y.step_back, x.step_back);
        EXPECT_EQ(y.direction, x.direction);
        EXPECT_EQ(y.max_iterations, x.max_iterations);
        // The refinement count is not carried over: a restored handler starts again at 0, even
        // though a had already made a check.
        EXPECT_EQ(y.iterations, 0);
    }
    // One byte less than a record, 151 of 152, so the failure comes at the very end, after the
    // other fields could be read. The fields must still hold their defaults then.
    std::istringstream truncated(out.str().substr(0, 19 * 8 - 1));
    device_event_handler c;
    EXPECT_FALSE(c.restore(truncated));
    EXPECT_EQ(c.time_tol, 1e-9) << "a short record changes nothing";
    EXPECT_EQ(c.direction, 1);
}

// Compares the exact text, so labels, order and number format are all fixed here: five pairs, then
// the raw crossing.
TEST(event_handler, dump_of_a_fresh_handler) {
    device_event_handler h;
    std::ostringstream os;
    h.dump(os);
    EXPECT_EQ(os.str(), "obAccept0 (0, 0)\nobAccept1 (0, 0)\nobCache0 (0, 0)\nobCache1 (0, 0)\n"
                        "obLast (0, 0)\nraw cross = 0\n");
}

} // namespace
