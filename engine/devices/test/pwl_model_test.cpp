// The table model against values worked by hand: segments, held and extended ends, corners,
// the bilinear table, the integral, and every table that cannot be read.
#include "voltaic/sources/pwl_model.h"

#include "voltaic/simulation/option_table.h"

#include "voltaic_test/capture.h"

#include <granite/params/scope.h>
#include <osprey/options.h>

#include <gtest/gtest.h>

#include <cmath>

using voltaic::devices::pwl_model;

namespace {

// The parameter names count from 0 (val1_0, data_0, val1_1 and so on) and the points keep the
// order given. num_points is taken from the list, so a table with a wrong count has to be made by
// overwriting that parameter afterwards.
granite::scope table_1d(std::vector<std::pair<double, double>> const& points) {
    granite::scope s;
    s.set_param("dimension", 1.0, false);
    s.set_param("num_points", static_cast<double>(points.size()), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        s.set_param("val1_" + std::to_string(i), points[i].first, false);
        s.set_param("data_" + std::to_string(i), points[i].second, false);
    }
    return s;
}

// Each triple is first coordinate, second coordinate, value. The grid is not passed as such: the
// model has to find the axes from the coordinates, which is why leaving out one triple gives a
// table with a missing cell.
granite::scope table_2d(std::vector<std::array<double, 3>> const& points) {
    granite::scope s;
    s.set_param("dimension", 2.0, false);
    s.set_param("num_points", static_cast<double>(points.size()), false);
    for (std::size_t i = 0; i < points.size(); ++i) {
        s.set_param("val1_" + std::to_string(i), points[i][0], false);
        s.set_param("val2_" + std::to_string(i), points[i][1], false);
        s.set_param("data_" + std::to_string(i), points[i][2], false);
    }
    return s;
}

// The options are registered before each test body, and so before any model is built. The shared
// table is const, so tests that need a damaged one change a copy.
class pwl : public ::testing::Test {
protected:
    void SetUp() override { voltaic::register_options(osprey::options::instance()); }
    // Rises from 0 to 1 at x = 1 and falls back to 0 at x = 2, so the two segments have slopes 1
    // and -1 and a mixed-up segment shows at once.
    granite::scope const tent = table_1d({{0, 0}, {1, 1}, {2, 0}});
};

// Extension is on unless the flag is cleared: the second model is used just as constructed and
// still follows its end segments beyond the table. The rows hold non-const pointers because eval
// leaves its results in the model.
TEST_F(pwl, segments_and_the_two_end_behaviours) {
    pwl_model held(tent, "tent");
    held.flags &= ~pwl_model::evExtend;
    pwl_model extended(tent, "tent");
    struct row {
        pwl_model* m;
        double x;
        double value;
        double slope;
        bool held_end;
        char const* why;
    };
    // Both held rows lie one unit outside the table. They expect the slope of the nearest segment,
    // -1 or 1, scaled by exp(-50), which is about 2e-22: practically flat, but still with a sign.
    double const fade = std::exp(-50.0);
    row const rows[] = {
        {&held, 0.5, 0.5, 1.0, false, "inside the first segment"},
        {&held, 1.5, 0.5, -1.0, false, "inside the second segment"},
        {&held, 3.0, 0.0, -fade, true, "after the table: the end value, the slope faded"},
        {&held, -1.0, 0.0, fade, true, "before the table: the first value held"},
        {&extended, 3.0, -1.0, -1.0, false, "after the table the last segment goes on"},
        {&extended, -0.5, -0.5, 1.0, false, "before it the first one"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        r.m->eval(r.x);
        EXPECT_DOUBLE_EQ(r.m->value, r.value);
        // The tolerance is relative to the expected slope. A fixed 1e-10 would accept 0 in place
        // of the faded 2e-22.
        EXPECT_NEAR(r.m->slope, r.slope, 1e-10 * std::fabs(r.slope));
        EXPECT_EQ((r.m->flags & pwl_model::evHeld) != 0, r.held_end);
    }
}

TEST_F(pwl, the_value_at_zero_is_kept_from_construction) {
    // 0 lies before the table: the first segment, extended through 0, gives -1 there.
    pwl_model m(table_1d({{1, 0}, {2, 1}}), "t");
    // Cleared only after construction, when value_at_0 has already been worked out. A held end
    // would give the first table value, 0, instead of -1.
    m.flags &= ~pwl_model::evExtend;
    EXPECT_DOUBLE_EQ(m.value_at_0, -1.0);
    m.eval(0.0);
    EXPECT_DOUBLE_EQ(m.value, -1.0) << "eval(0) is the stored value even with held ends";
}

TEST_F(pwl, the_value_at_zero_comes_with_its_slope_and_segment) {
    // Each evaluation at 0 follows one elsewhere; slope and segment must be those of the line
    // through 0 (the segment of a point beside 0), whatever was evaluated before.
    struct row {
        std::vector<std::pair<double, double>> points;
        double before; // the evaluation that precedes the one at 0
        double beside; // a point on the same segment as 0
        double slope;  // of the line through 0
        char const* why;
    } const rows[] = {
        {{{0, 0}, {1, 1}, {2, 0}}, 1.5, 1e-9, 1.0, "0 is the first point"},
        {{{-1, 2}, {1, 0}, {2, 3}}, 1.5, 0.5, -1.0, "0 inside the first segment"},
        {{{1, 0}, {2, 1}, {3, 5}}, 2.5, 0.5, 1.0, "0 before the table, the end held"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        pwl_model m(table_1d(r.points), "t");
        m.flags &= ~pwl_model::evExtend;
        // Notes which segment a neighbour of 0 falls in. The evaluation at r.before then moves the
        // model to another segment, so a position or slope left over from it would show. In the
        // first row that stale slope would be -1 instead of 1.
        m.eval(r.beside);
        auto const beside_position = m.position;
        m.eval(r.before);
        m.eval(0.0);
        EXPECT_DOUBLE_EQ(m.value, m.value_at_0);
        EXPECT_EQ(m.position, beside_position);
        EXPECT_DOUBLE_EQ(m.slope, r.slope);
        // Matters most in the third row, where 0 lies before a table with held ends. The value
        // comes from the extended line, so the end does not count as held and the slope is the
        // full 1, not a faded one.
        EXPECT_EQ(m.flags & pwl_model::evHeld, 0U);
    }
}

// Two points at x = 1 have no width between them and so no slope. The one given first in the table
// decides the value there, 5 and not 7.
TEST_F(pwl, the_first_of_two_points_with_one_coordinate_counts) {
    pwl_model m(table_1d({{0, 0}, {1, 5}, {1, 7}, {2, 0}}), "t");
    m.eval(1.0);
    EXPECT_DOUBLE_EQ(m.value, 5.0);
}

TEST_F(pwl, rounded_corners) {
    pwl_model m(tent, "tent");
    m.flags &= ~pwl_model::evExtend;
    m.smooth = true;
    // Has to run before the first evaluation with smooth set, as it prepares the corner
    // coefficients. It also finds min_gap, the smallest distance between neighbouring points, here
    // 1.
    m.preprocess_smooth(0.4);
    EXPECT_DOUBLE_EQ(m.min_gap, 1.0);
    m.eval(1.0);
    EXPECT_NEAR(m.value, 0.8, 1e-12) << "the cubic joining y = x at 0.6 and y = 2 - x at 1.4";
    EXPECT_NEAR(m.slope, 0.0, 1e-12);
    m.eval(0.5);
    EXPECT_DOUBLE_EQ(m.value, 0.5) << "outside the corner zones the line";
    m.eval(0.6);
    EXPECT_NEAR(m.value, 0.6, 1e-12) << "the corner meets the line in value";
    EXPECT_NEAR(m.slope, 1.0, 1e-12) << "and in slope";
    m.eval(-3.0);
    EXPECT_DOUBLE_EQ(m.value, 0.0) << "far before the table the held first value";
    // Plain zero is expected here, whereas the unsmoothed held end still has a tiny faded slope
    // one unit outside the table.
    EXPECT_DOUBLE_EQ(m.slope, 0.0);
}

// The four points lie on the plane x + y, so the interpolation must give x + y everywhere with
// slope 1 along both axes. That also holds outside the grid, at (2, -1).
TEST_F(pwl, bilinear_table) {
    pwl_model m(table_2d({{0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}}), "plane");
    // Stops the test early, since a refused model leaves its value untouched and the checks below
    // would only repeat that failure.
    ASSERT_EQ(m.flags & pwl_model::evError, 0U);
    m.eval(0.5, 0.5);
    EXPECT_DOUBLE_EQ(m.value, 1.0);
    EXPECT_DOUBLE_EQ(m.slope, 1.0);
    EXPECT_DOUBLE_EQ(m.slope_y, 1.0);
    m.eval(2.0, -1.0);
    EXPECT_DOUBLE_EQ(m.value, 1.0) << "the end cells are extended: 2 - 1";
}

// The areas are those of triangles under the tent: 0.5 * 0.5 / 2 = 0.125 up to x = 0.5, and 1 for
// the whole table.
TEST_F(pwl, integral_from_zero) {
    pwl_model m(tent, "tent");
    EXPECT_DOUBLE_EQ(m.integral(2.0), 1.0);
    EXPECT_DOUBLE_EQ(m.integral(0.5), 0.125);
    EXPECT_DOUBLE_EQ(m.integral(0.0), 0.0);
    voltaic_test::message_capture messages;
    EXPECT_DOUBLE_EQ(m.integral(3.0), 1.0) << "1 plus the end value 0 beyond the table";
    ASSERT_EQ(messages.lines().size(), 1U);
    EXPECT_EQ(messages.lines()[0], "vlt/warning PWLFUN-5 tent|3|0|2");

    // Here 0 lies inside the table, and integrating from 0 down to -1 over the constant 2 gives 2
    // * -1 = -2.
    pwl_model shifted(table_1d({{-2, 2}, {2, 2}}), "flat");
    EXPECT_DOUBLE_EQ(shifted.integral(-1.0), -2.0) << "downward widths are negative";
}

TEST_F(pwl, monotone_fit_for_pspice_tables) {
    // The option must be set before the model is built, because the constructor decides on the
    // fit. The evaluations below run after the option has been put back and still use it.
    osprey::options::instance().set_option_as<bool>("table_fit", true);
    pwl_model m(table_1d({{0, 0}, {1, 1}, {2, 1}}), "pspice_table");
    // The registry is shared by all tests in the program, so value and source are put back before
    // the ASSERT, which would otherwise leave the option set when it fails.
    osprey::options::instance().find("table_fit")->restore_default();
    osprey::options::instance().find("table_fit")->set_source(osprey::option::appdef);
    ASSERT_NE(m.flags & pwl_model::evMonotone, 0U);
    m.eval(1.5);
    EXPECT_DOUBLE_EQ(m.value, 1.0) << "a flat stretch stays flat";
    m.eval(0.5);
    // A straight segment would give exactly 0.5 here. The fit has to arrive at x = 1 without a
    // rise, to suit the flat stretch, so it climbs earlier.
    EXPECT_GT(m.value, 0.5) << "the fit bends towards the flat stretch";
    EXPECT_LT(m.value, 1.0) << "and does not overshoot";
    EXPECT_EQ(m.position, 0U);
}

// Each scope but the first is a copy of the tent with one parameter overwritten or a small table
// of its own, so a single rule is broken per row. A count may be a whole number and still be
// refused, like 1e12 for a scope holding three points.
TEST_F(pwl, tables_that_cannot_be_read_are_refused_with_a_message) {
    granite::scope no_dimension = tent;
    no_dimension.clear();
    no_dimension.set_param("num_points", 2.0, false);
    granite::scope three = tent;
    three.set_param("dimension", 3.0, false);
    granite::scope fractional = tent;
    fractional.set_param("num_points", 2.5, false);
    granite::scope negative = tent;
    negative.set_param("num_points", -1.0, false);
    granite::scope huge = tent;
    huge.set_param("num_points", 1e12, false);
    granite::scope nan_coordinate = tent;
    nan_coordinate.set_param("val1_1", std::nan(""), false);
    struct row {
        granite::scope scope;
        char const* message;
        char const* why;
    };
    std::vector<row> const rows = {
        {no_dimension, "vlt/error PWLFUN-11 Dimension|t", "no dimension"},
        {three, "vlt/error PWLFUN-9 3", "three coordinates"},
        {fractional, "vlt/error PWLFUN-19 num_points|2.5|t", "a fractional count"},
        {negative, "vlt/error PWLFUN-19 num_points|-1|t", "a negative count"},
        {huge, "vlt/error PWLFUN-19 num_points|1e+12|t", "more points than the scope gives"},
        {table_1d({{1, 1}}), "vlt/error PWLFUN-20 t|val1|1", "one point"},
        {table_1d({{1, 1}, {1, 2}}), "vlt/error PWLFUN-20 t|val1|1", "one distinct coordinate"},
        {nan_coordinate, "vlt/error PWLFUN-23 t|val1_1", "a coordinate that is not a number"},
        {table_2d({{0, 0, 0}, {1, 0, 1}, {0, 1, 1}}), "vlt/error PWLFUN-21 t|1|1",
         "a missing cell"},
        {table_2d({{0, 0, 0}, {1, 0, 1}}), "vlt/error PWLFUN-20 t|val2|1",
         "one value on the second axis"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture messages;
        pwl_model m(r.scope, "t");
        EXPECT_NE(m.flags & pwl_model::evError, 0U);
        // The whole list is compared, so a refusal reports exactly one message and not a chain of
        // follow-up errors.
        EXPECT_EQ(messages.lines(), std::vector<std::string>{r.message});
        // A marker that no evaluation of these tables would give by chance. If it survives both
        // forms of eval, neither wrote to the refused model.
        m.value = 42.0;
        m.eval(0.5);
        m.eval(0.5, 0.5);
        EXPECT_EQ(m.value, 42.0) << "a refused model is never evaluated";
        EXPECT_EQ(m.integral(1.0), 0.0);
    }
}

// NaN is among the widths because it compares false with everything: a test for width <= 0 alone
// would let it through. The table itself is good, so the error flag can only come from
// preprocess_smooth.
TEST_F(pwl, a_corner_width_that_is_not_positive_is_refused) {
    for (double width : {0.0, -0.4, std::nan("")}) {
        SCOPED_TRACE(width);
        voltaic_test::message_capture messages;
        pwl_model m(tent, "tent");
        m.preprocess_smooth(width);
        EXPECT_NE(m.flags & pwl_model::evError, 0U);
        ASSERT_EQ(messages.lines().size(), 1U);
        // Only the first 25 characters are compared, up to the model's name, because the rest
        // differs between the three widths.
        EXPECT_EQ(messages.lines()[0].substr(0, 25), "vlt/error PWLFUN-22 tent|");
        EXPECT_TRUE(m.corner_coefs.empty());
    }
}

// find_position_index looks for an exact coordinate. On this three-point axis 1.0 gives index 1,
// while 1.5 is no point and gives 3, the number of points. The two bound helpers stay within the
// axis, so even a coordinate outside it gets the ends of a real segment.
TEST_F(pwl, axis_helpers) {
    pwl_model m(tent, "tent");
    EXPECT_EQ(pwl_model::find_position_index(m.x_axis, 1.0), 1U);
    EXPECT_EQ(pwl_model::find_position_index(m.x_axis, 1.5), 3U);
    EXPECT_EQ(pwl_model::get_lower_bound(m.x_axis, 2.0).x, 1.0)
        << "at the last point: the last segment";
    EXPECT_EQ(pwl_model::get_upper_bound(m.x_axis, -5.0).x, 1.0);
    EXPECT_DOUBLE_EQ(pwl_model::weighted_ratio(1.0, 1.0), 1.0);
    // The expected value is about 1e-111, so the tolerance is scaled to it; any ordinary fixed
    // tolerance would also accept 0.
    EXPECT_NEAR(pwl_model::weighted_ratio(0.0, 10.0), std::exp(-256.0), 1e-10 * std::exp(-256.0))
        << "the exponent is clipped at 256";
    auto const c = pwl_model::cal_smooth_coef(-1.0, 0.0, 1.0, 1.0, 0.0, 1.0);
    EXPECT_NEAR(c[0], 1.0, 1e-14) << "two flat lines at 1 give the constant 1";
    EXPECT_NEAR(c[1], 0.0, 1e-14);
    EXPECT_NEAR(c[3], 0.0, 1e-14);
}

} // namespace
