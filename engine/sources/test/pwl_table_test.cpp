// The table-based piecewise-linear forms through a controlled source's calling protocol: the
// smooth limiter, the named model of two inputs, the table against an input expression with its
// segment crossings, and the refusals of each form.
#include "voltaic/sources/function_pwl.h"

#include "controlled_fixture.h"
#include "source_fixture.h"
#include "voltaic_test/capture.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/expression.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using voltaic::devices::function;
using voltaic::devices::function_pwl;

namespace {

// Builds voltaic's table-based function_pwl forms from parameter records made in code and checks
// the values, derivatives and refusals they give. An accepted record goes through one order of
// calls: construct, test status for evCreateFailed, wrap in a controlled_source, call setup,
// evaluate, and then read deriv for the input just evaluated. The diode case calls eval on the
// function directly. Refusals are reported while the constructor runs, so a message_capture has to
// exist before the function is built and is cleared between cases.
granite::circuit::expansion::function smooth_record(double min, double max, double coeff,
                                                    double delta, char const* abs = "off",
                                                    bool nodes = false) {
    auto r = sources_test::record(
        "pwl_smooth",
        {{"dimension", 1}, {"min", min}, {"max", max}, {"coeff", coeff}, {"delta", delta}});
    // A null abs leaves the parameter out of the record altogether, which is how the refusals test
    // provokes FUNCTION-14.
    if (abs != nullptr)
        r.parameters.set_param("abs", std::string(abs), false);
    // The control is either a node pair, listed by the source under voltage_names, or one named
    // current, listed under current_names; a record never carries both.
    if (nodes) {
        r.parameters.set_param("ctrl1p", std::string("p"), false);
        r.parameters.set_param("ctrl1n", std::string("n"), false);
    } else {
        r.parameters.set_param("ctrl1", std::string("vin"), false);
    }
    return r;
}

TEST(pwl_smooth, limiter_without_rounding) {
    // Gain 2 with limits of +-1 puts the corners at x = +-0.5, and delta 0 leaves them sharp: 0.3
    // gives 0.6 on the line, 1.7 would give 3.4 and is held at 1.
    function_pwl f(smooth_record(-1, 1, 2, 0));
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    EXPECT_EQ(f.type, function::evPwlSmooth);
    sources_test::controlled_source src(f);
    src.setup();
    EXPECT_EQ(src.current_names, std::vector<std::string>{"vin"});
    struct row {
        double x, y, dy;
    } const rows[] = {
        {-3.0, -1.0, 0.0}, {-0.5, -1.0, 2.0}, {-0.2, -0.4, 2.0}, {0.3, 0.6, 2.0}, {1.7, 1.0, 0.0}};
    for (auto const& r : rows) {
        SCOPED_TRACE(r.x);
        EXPECT_NEAR(src.evaluate({r.x}), r.y, 1e-12);
        EXPECT_NEAR(src.evaluate_rhs({r.x}), r.y, 1e-12);
        // Slopes are compared only away from the corners. The row at x = -0.5 lies exactly on one,
        // where the slopes on the two sides differ, so neither branch takes it and only its value
        // is checked.
        if (std::fabs(r.x) < 0.5) {
            EXPECT_NEAR(src.deriv(0), r.dy, 1e-12);
        } else if (std::fabs(r.x) > 0.6) {
            EXPECT_NEAR(src.deriv(0), 0.0, 1e-6); // held: the slope fades
        }
    }
}

TEST(pwl_smooth, magnitude_and_node_pairs) {
    // With gain 1 the signed value at -0.5 is -0.5, so the magnitude is 0.5. The derivative
    // expected below stays +1; differentiating the magnitude itself would give -1 here.
    function_pwl a(smooth_record(-1, 1, 1, 0, "on"));
    sources_test::controlled_source sa(a);
    sa.setup();
    EXPECT_NEAR(sa.evaluate({-0.5}), 0.5, 1e-12);
    EXPECT_NEAR(sa.deriv(0), 1.0, 1e-12); // the derivative of the signed value

    function_pwl p(smooth_record(-1, 1, 2, 0, "off", true));
    sources_test::controlled_source sp(p);
    sp.setup();
    EXPECT_EQ(sp.voltage_names, (std::vector<std::string>{"p", "n"}));
    // The pair acts as the single input v(p) - v(n) = 1.1 - 0.9 = 0.2, which the gain doubles to
    // 0.4. The two node derivatives therefore have equal size and opposite sign.
    EXPECT_NEAR(sp.evaluate({1.1, 0.9}), 0.4, 1e-12);
    EXPECT_NEAR(sp.deriv(0), 2.0, 1e-12);
    EXPECT_NEAR(sp.deriv(1), -2.0, 1e-12);
}

TEST(pwl_smooth, rounded_corners_stay_within_the_limits) {
    function_pwl f(smooth_record(-1, 1, 2, 0.2));
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    sources_test::controlled_source src(f);
    src.setup();
    // Starts below the lower limit of -1, so the first sample passes the monotone check whatever
    // it is held at.
    double previous = -2.0;
    for (double x = -1.0; x <= 1.0; x += 0.01) {
        // The small offset moves the samples off round inputs such as the corners at +-0.5.
        double const y = src.evaluate_rhs({x + 1e-7});
        EXPECT_GE(y, previous - 1e-12) << x; // monotone
        // The 1e-12 leaves room for rounding error alone: the smoothing has to cut each corner on
        // the inside and may not overshoot the limit.
        EXPECT_LE(std::fabs(y), 1.0 + 1e-12) << x;
        previous = y;
    }
    EXPECT_NEAR(src.evaluate({0.1}), 0.2, 1e-9); // far from both corners: the line
}

// One limit given, the other left at the default the dialects write for "none" (+-1e9): the
// absent side is no corner, so the line holds exactly however far it goes, and the given
// corner is rounded over delta times the distance from the limit to the line's zero (for
// coeff 2, max 10, delta 0.25: over 1.25 around 5, so 10 - 2·1.25/4 = 9.375 at 5).
TEST(pwl_smooth, one_sided_limit) {
    // The corner lies at limit / coeff, so a negative gain moves it across zero: max 10 with coeff
    // -2 puts it at -5. For max -1 with coeff 2 it lies at -0.5, rounded over 0.25 * 0.5 = 0.125,
    // which gives -1 - 2 * 0.125 / 4 = -1.0625 there.
    struct row {
        double min, max, coeff, delta, x, y, dy;
        char const* why;
    } const rows[] = {
        {-1e9, 10, 2, 0.25, 1, 2, 2, "far below the limit: the gain exactly"},
        {-1e9, 10, 2, 0.25, -100, -200, 2, "no corner at the absent minimum"},
        {-1e9, 10, 2, 0.25, -1e12, -2e12, 2, "nor anywhere towards it"},
        {-1e9, 10, 2, 0.25, 5, 9.375, 1, "the rounded corner, below the limit"},
        {-1e9, 10, 2, 0.25, 10, 10, 0, "past the corner: the limit"},
        {-1e9, 10, 2, 0.25, 1e6, 10, 0, "far above: still the limit"},
        {-10, 1e9, 2, 0.25, -1, -2, 2, "minimum alone: the line above it"},
        {-10, 1e9, 2, 0.25, 100, 200, 2, "no corner at the absent maximum"},
        {-10, 1e9, 2, 0.25, -5, -9.375, 1, "the corner rounded upwards"},
        {-10, 1e9, 2, 0.25, -100, -10, 0, "held at the minimum"},
        {-1e9, 10, -2, 0.25, 1, -2, -2, "a negative gain: the line on the other side"},
        {-1e9, 10, -2, 0.25, -100, 10, 0, "and the maximum where the input falls"},
        {-1e9, 10, -2, 0.25, 100, -200, -2, "no corner where it rises"},
        {-1e9, -1, 2, 0.25, -10, -20, 2, "a negative maximum"},
        {-1e9, -1, 2, 0.25, -0.5, -1.0625, 1, "its corner over 0.125"},
        {-1e9, -1, 2, 0.25, 3, -1, 0, "held above it"},
        {-1e9, 0, 2, 0.25, -1, -2, 2, "a limit at 0 has no distance: a sharp corner"},
        {-1e9, 0, 2, 0.25, 1, 0, 0, "held at 0"},
        {-1e9, 10, 2, 0, 4.9, 9.8, 2, "delta 0: sharp, the line up to the limit"},
        {-1e9, 10, 2, 0, 5.1, 10, 0, "delta 0: held beyond"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // Each row gets a new function and a new source, so no remembered state passes from one
        // row to the next.
        function_pwl f(smooth_record(r.min, r.max, r.coeff, r.delta));
        ASSERT_EQ(f.status & function::evCreateFailed, 0U);
        sources_test::controlled_source src(f);
        src.setup();
        // The tolerance grows with the expected value because the row at -1e12 expects -2e12,
        // where neighbouring doubles are already about 2.4e-4 apart. The max with 1 keeps it
        // absolute for small values, so that a row expecting 0 does not demand exact equality.
        EXPECT_NEAR(src.evaluate({r.x}), r.y, 1e-12 * std::max(1.0, std::fabs(r.y)));
        EXPECT_NEAR(src.deriv(0), r.dy, 1e-9); // at a corner's middle: half the gain
    }
}

// Both limits given: the corners are still rounded over delta times the table's one segment.
TEST(pwl_smooth, both_limits_keep_the_segment_width) {
    // The segment runs from -0.5 to 0.5 and has length 1. The one-sided rule would use the
    // distance 0.5 from corner to zero instead, giving a width of 0.125 and 1 - 2 * 0.125 / 4 =
    // 0.9375 at the corner, so the expected 0.875 tells the two rules apart.
    function_pwl f(smooth_record(-1, 1, 2, 0.25));
    sources_test::controlled_source src(f);
    src.setup();
    // Corners at +-0.5 rounded over 0.25·1 = 0.25: at the corner 1 - 2·0.25/4.
    EXPECT_NEAR(src.evaluate({0.5}), 0.875, 1e-12);
    EXPECT_NEAR(src.evaluate({-0.5}), -0.875, 1e-12);
    EXPECT_NEAR(src.evaluate({0.0}), 0.0, 1e-12);
    EXPECT_NEAR(src.evaluate({3.0}), 1.0, 1e-12);
}

TEST(pwl_smooth, refusals) {
    voltaic_test::message_capture seen;
    struct row {
        granite::circuit::expansion::function record;
        char const* id; // null: the printed text instead of a message
        char const* why;
    } rows[] = {
        {smooth_record(-1, 1, 2, 0.6), nullptr, "delta above 0.5"},
        {smooth_record(-1, 1, 0, 0), "PWLFUN-32", "a slope of 0 puts the corners at infinity"},
        {smooth_record(-1, 1, 2, 0, nullptr), "FUNCTION-14", "no abs"},
    };
    // Starts from a record that is otherwise accepted and overrides the dimension, so that the
    // dimension alone can cause the refusal.
    auto three = smooth_record(-1, 1, 2, 0);
    three.parameters.set_param("dimension", 3.0, false);
    auto no_negative = smooth_record(-1, 1, 2, 0, "off", true);
    no_negative.parameters.set_param("ctrl1n", std::string(), false);
    // This record has no dimension at all, which is a different refusal from a wrong one: PWLFUN-8
    // names the absent parameter, while PWLFUN-9 quotes the value 3.
    granite::circuit::expansion::function lone;
    lone.name = "pwl_smooth";
    lone.parameters.set_param("abs", std::string("off"), false);
    for (auto& r : rows) {
        SCOPED_TRACE(r.why);
        // The capture lives for the whole test, so it is emptied for each row; otherwise the size
        // check below would also count earlier refusals.
        seen.seen.clear();
        // The delta refusal is printed to stdout and not sent as a message. The capture encloses
        // just the constructor and must be ended before the next row starts one, since googletest
        // allows a single stdout capture at a time.
        testing::internal::CaptureStdout();
        function_pwl f(r.record);
        std::string const out = testing::internal::GetCapturedStdout();
        EXPECT_NE(f.status & function::evCreateFailed, 0U);
        if (r.id == nullptr) {
            EXPECT_EQ(out, "Delta should be within [0, 0.5]\n");
            EXPECT_TRUE(seen.seen.empty());
        } else {
            ASSERT_EQ(seen.seen.size(), 1U);
            EXPECT_EQ(seen.seen[0].id, r.id);
        }
    }
    seen.seen.clear();
    function_pwl f3(three);
    EXPECT_NE(f3.status & function::evCreateFailed, 0U);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-9 3"});
    seen.seen.clear();
    function_pwl f0(lone);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-8 Dimension"});
    // A function that reported an error at creation can still be evaluated: it returns 0, even for
    // four inputs.
    EXPECT_DOUBLE_EQ(f0.eval(std::vector<double>{1, 2, 3, 4}), 0.0);
}

TEST(pwl_model_form, two_inputs_give_scaled_partial_derivatives) {
    auto r = sources_test::record("pwl", {{"dimension", 2}, {"scale", 3.0}});
    r.parameters.set_param("model", std::string("grid"), false);
    r.parameters.set_param("ctrl1", std::string("va"), false);
    r.parameters.set_param("ctrl2", std::string("vb"), false);
    // f(x, y) = x + 2 y on the corners of the unit square: bilinear is exact.
    double const xs[] = {0, 1, 0, 1};
    // Paired with xs, the points run (0,0), (1,0), (0,1), (1,1), so the data values are 0, 1, 2
    // and 3.
    double const ys[] = {0, 0, 1, 1};
    // The grid goes into model_parameters, while the model name, the controls and the scale stay
    // with the instance's parameters. Both sides state the dimension, and here they agree.
    r.model_parameters.set_param("dimension", 2.0, false);
    r.model_parameters.set_param("num_points", 4.0, false);
    for (int i = 0; i < 4; ++i) {
        r.model_parameters.set_param("val1_" + std::to_string(i), xs[i], false);
        r.model_parameters.set_param("val2_" + std::to_string(i), ys[i], false);
        r.model_parameters.set_param("data_" + std::to_string(i), xs[i] + 2 * ys[i], false);
    }
    function_pwl f(r);
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    sources_test::controlled_source src(f);
    src.setup();
    // At (0.5, 0.25) the plane gives 0.5 + 2 * 0.25 = 1. The scale of 3 multiplies the value and
    // both partial derivatives, 1 and 2, hence 3, 3 and 6.
    EXPECT_NEAR(src.evaluate({0.5, 0.25}), 3 * 1.0, 1e-12);
    EXPECT_NEAR(src.deriv(0), 3 * 1.0, 1e-12);
    EXPECT_NEAR(src.deriv(1), 3 * 2.0, 1e-12);

    voltaic_test::message_capture seen;
    // Has a dimension but neither a model name nor model data, so it gets past the dimension check
    // that stops the empty record further down.
    auto unnamed = sources_test::record("pwl", {{"dimension", 1}});
    function_pwl g(unnamed);
    EXPECT_NE(g.status & function::evCreateFailed, 0U);
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-10"});
    seen.seen.clear();
    function_pwl h(sources_test::record("pwl_model", {}));
    EXPECT_EQ(seen.lines(), std::vector<std::string>{"vlt/error PWLFUN-8 Dimension"});
}

TEST(pwl_diode_table, value_and_slope_for_the_diode_model) {
    auto r = sources_test::record("pwl_model", {{"dimension", 1},
                                                {"num_points", 3},
                                                {"val1_0", 0},
                                                {"data_0", 0},
                                                {"val1_1", 0.6},
                                                {"data_1", 1e-3},
                                                {"val1_2", 0.8},
                                                {"data_2", 5e-3}});
    function_pwl f(r);
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    EXPECT_EQ(f.type, function::evPwl);
    // 0.7 is halfway along the second segment: 1e-3 + 0.1 * (4e-3 / 0.2) = 3e-3. get_dydx1 takes
    // no input of its own, so it is read straight after the eval it belongs to.
    EXPECT_NEAR(f.eval(0.7), 3e-3, 1e-15);
    EXPECT_NEAR(f.get_dydx1(), 4e-3 / 0.2, 1e-12);
    // 5e-3 + 0.2 * 0.02 = 9e-3. The "table" form tested below differs: it holds its end value.
    EXPECT_NEAR(f.eval(1.0), 9e-3, 1e-15); // the end segment extends
}

TEST(pwl_table, segment_change_is_located_when_the_input_passes_a_corner) {
    // The table reads the options "table_fit" and "pwl_smooth" when it is made.
    voltaic::register_options(osprey::options::instance());
    // A ramp up to (1, 1) followed by a flat part, so the slope changes inside the table only at
    // input 1. The inputs 0.5 and 1.5 used below lie well away from the rounding there.
    granite::circuit::expansion::function r = sources_test::record("table", {{"val1_0", 0},
                                                                             {"data_0", 0},
                                                                             {"val1_1", 1},
                                                                             {"data_1", 1},
                                                                             {"val1_2", 2},
                                                                             {"data_2", 1},
                                                                             {"delta", 0.05}});
    // The input is stored as an expression object, not as a string; the source then lists node a
    // as its one voltage control.
    r.parameters.set_param("input", granite::expression("v(a)"), false);
    function_pwl f(r);
    ASSERT_EQ(f.status & function::evCreateFailed, 0U);
    EXPECT_EQ(f.type, function::evPwlTable);
    EXPECT_NE(f.status & function::evSourceScalable, 0U);
    sources_test::controlled_source src(f);
    src.setup();
    ASSERT_EQ(src.voltage_names, std::vector<std::string>{"a"});
    EXPECT_NEAR(src.evaluate({0.5}), 0.5, 1e-12);
    EXPECT_NEAR(src.deriv(0), 1.0, 1e-12);
    // Accepting makes the segment of input 0.5 the reference. is_branch_changed stays false until
    // an evaluation lands in another segment, as the one at 1.5 does.
    src.accept(0.5e-6);
    EXPECT_FALSE(f.is_branch_changed());
    EXPECT_NEAR(src.evaluate({1.5}), 1.0, 1e-12);
    EXPECT_NEAR(src.deriv(0), 0.0, 1e-12);
    EXPECT_TRUE(f.is_branch_changed());
    // v(a) = 1e6 t through the accepted point: the corner at 1 lies at 1 us.
    EXPECT_TRUE(src.step({1.5}, 1.5e-6));
    // The line through (0.5 us, 0.5) and (1.5 us, 1.5) reaches 1 at 1 us, and both ends of the
    // bracket must lie within 2 ps of it.
    EXPECT_NEAR(src.cross.upper_time, 1e-6, 2e-12);
    EXPECT_NEAR(src.cross.lower_time, 1e-6, 2e-12);
    // Beyond the table the end value holds.
    EXPECT_NEAR(src.evaluate({5.0}), 1.0, 1e-12);
    EXPECT_NEAR(src.evaluate({-5.0}), 0.0, 1e-12);
    // The tracker keeps the last three accepted times, not one per point.
    for (int k = 1; k <= 10; ++k)
        src.accept(k * 1e-6);
    // The comparison is exact, so the expected times are written as the same products the loop
    // computes; literals such as 8e-6 might differ in the last bit.
    EXPECT_EQ(src.cross.accepted_times, (std::vector<double>{8 * 1e-6, 9 * 1e-6, 10 * 1e-6}));
}

} // namespace
