/*
 * Checks how one sweep description becomes a series of values and how several descriptions combine
 * into points. A test fills a sweep_info, and generate_points settles the point count, corrects
 * the step or stop where needed and sends its warnings or errors to a message_capture. The values
 * are then read through list_values or one at a time through a walk. The sweeps tests point at
 * existing descriptions and step through their combinations with current, is_last and advance.
 * Many expected values are rounding results of repeated addition, so exact and tolerant
 * comparisons are not interchangeable here.
 */
#include "voltaic/analyses/sweep_info.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using voltaic::analysis::sweep_info;
using voltaic::analysis::sweep_point;
using voltaic::analysis::sweep_value;
using voltaic::analysis::sweeps;

// A step of 0 with a point count asks for the step to be derived: 0 to 2 with 5 points gives 2 / 4
// = 0.5. Callers that switch to decade or octave afterwards use the same count as points per
// decade or octave. The name "v1" set here is the one the SWEEP-20 errors quote.
sweep_info linear(double start, double stop, double step, std::uint64_t points = 0) {
    sweep_info s;
    s.var_name = "v1";
    s.start = start;
    s.stop = stop;
    s.step = step;
    s.points = points;
    return s;
}

// The values each description generates and the warnings it sends on the way.
TEST(sweep_description, generated_values_and_warnings) {
    struct row {
        char const* why;
        sweep_info info;
        std::vector<double> values;
        std::vector<std::string> messages;
    };
    // Three decades at one point each, plus the start, give four values.
    sweep_info decade = linear(1, 1000, 0, 1);
    decade.set_sweep_type("decade");
    sweep_info octave = linear(8, 1, 0, 1);
    octave.set_sweep_type("octave");
    // Three values out and two back make five, because the turning point 3 is not repeated.
    sweep_info there_and_back = linear(1, 3, 1);
    there_and_back.hysteresis = true;
    // The list is deliberately unsorted, so a sort during generation would show up in the
    // comparison.
    sweep_info listed;
    listed.set_sweep_type("points");
    listed.sweep_points = {3, 1, 2};
    listed.points = 3;
    std::vector<row> const rows = {
        {"the stop is appended after four accumulated steps",
         linear(0, 1, 0.25),
         {0, 0.25, 0.5, 0.75, 1},
         {}},
        {"a step of the wrong sign is negated",
         linear(1, 0, 0.5),
         {1, 0.5, 0},
         {"vlt/warning SWEEP-1 0.5"}},
        {"a stop off the step grid moves onto the last step",
         linear(0, 1, 0.3),
         {0, 0.3, 0.6, 3 * 0.3},
         {"vlt/warning SWEEP-2 0.3|1|0.9"}},
        {"one point", linear(2, 2, 0.1), {2}, {"vlt/warning SWEEP-3"}},
        {"step from the point count", linear(0, 2, 0, 5), {0, 0.5, 1, 1.5, 2}, {}},
        {"accumulated addition stops short of the stop",
         linear(0, 1, 0.1),
         {0, 0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6, 0.7, 0.7999999999999999,
          0.8999999999999999, 0.9999999999999999},
         {}},
        {"one point per decade", decade, {1, 10, 100, 1000}, {}},
        {"octaves downwards", octave, {8, 4, 2, 1}, {}},
        {"there and back lists the turning point once", there_and_back, {1, 2, 3, 2, 1}, {}},
        {"a given list stays as it is", listed, {3, 1, 2}, {}},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // generate_points changes the description it runs on, so each row works on a copy.
        sweep_info s = r.info;
        voltaic_test::message_capture messages;
        ASSERT_TRUE(s.generate_points());
        auto const values = s.list_values();
        ASSERT_EQ(values.size(), r.values.size());
        for (std::size_t i = 0; i < r.values.size(); ++i)
            EXPECT_DOUBLE_EQ(values[i], r.values[i]) << i;
        // The count is rewritten by the generation: the decade row goes in with 1 point per decade
        // and comes out with 4 points in total.
        EXPECT_EQ(s.points, r.values.size());
        // The end values are compared exactly, while the loop above allows four units in the last
        // place. In the 0.1 row the last value must therefore be 0.9999999999999999 and not the
        // stop of 1.
        EXPECT_EQ(s.first_value(), r.values.front());
        EXPECT_EQ(s.last_value(), r.values.back());
        EXPECT_EQ(messages.lines(), r.messages);
    }
}

// The last value of 0 to 1 by 0.3 is the accumulated one, not 0.9, and becomes the stop.
TEST(sweep_description, moved_stop_is_the_computed_last_step) {
    sweep_info s = linear(0, 1, 0.3);
    ASSERT_TRUE(s.generate_points());
    // 0.3 + 0.3 + 0.3 lies one unit in the last place below the literal 0.9. EXPECT_DOUBLE_EQ
    // would accept either, so only an exact comparison can tell them apart.
    EXPECT_EQ(s.stop, 0.8999999999999999);
    EXPECT_EQ(s.list_values().back(), 0.8999999999999999);
}

TEST(sweep_description, more_than_the_point_limit_warns) {
    sweep_info s = linear(0, 100001, 1);
    voltaic_test::message_capture messages;
    ASSERT_TRUE(s.generate_points());
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning SWEEP-4 100002"});
    // The limit only warns. The list still holds every value, 100001 steps plus the start.
    EXPECT_EQ(s.list_values().size(), 100002U);
}

// A logarithmic sweep runs every point it has: 40000 points per decade over five decades
// are 200001 values, from 1 to 1e5, none cut off and none beyond the stop; SWEEP-4 counts
// them exactly.
TEST(sweep_description, a_long_logarithmic_sweep_runs_all_its_points) {
    sweep_info s = linear(1, 1e5, 0, 40000);
    s.set_sweep_type("decade");
    voltaic_test::message_capture messages;
    ASSERT_TRUE(s.generate_points());
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning SWEEP-4 200001"});
    EXPECT_EQ(s.points, 200001U);
    auto const values = s.list_values();
    ASSERT_EQ(values.size(), 200001U);
    EXPECT_EQ(values.front(), 1.0);
    // Rounding may leave the last value slightly under 1e5, but the next check does not let it
    // pass the stop at all.
    EXPECT_NEAR(values.back(), 1e5, 1e-6);
    EXPECT_LE(values.back(), 1e5);
    EXPECT_EQ(s.last_value(), values.back());
    // is_sorted accepts equal neighbours, so this rules out a value that goes down, not one that
    // repeats.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

// A sweep of 10^12 points is made one value at a time: generating it allocates nothing per
// value, and its first values are the accumulated steps.
TEST(sweep_description, a_sweep_of_a_trillion_points_holds_no_list) {
    sweep_info s = linear(0, 10, 1e-11);
    voltaic_test::message_capture messages;
    ASSERT_TRUE(s.generate_points());
    // 10 / 1e-11 is 10^12 steps, and the start adds one. list_values must not be called in this
    // test: at 8 bytes a value it would need about 8 terabytes.
    EXPECT_EQ(s.points, 1000000000001U);
    EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/warning SWEEP-4 1000000000001"});
    EXPECT_TRUE(s.sweep_points.empty());
    // A walk stands on the start as soon as it is made, so value is read before the first call of
    // next.
    sweep_info::walk w(s);
    EXPECT_EQ(w.value(), 0.0);
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.value(), 1e-11);
    ASSERT_TRUE(w.next());
    EXPECT_EQ(w.value(), 1e-11 + 1e-11);
    EXPECT_FALSE(w.is_last());
    // The walk has taken only two steps, so the end value has to come from the description itself.
    EXPECT_EQ(s.last_value(), 10.0);
}

// A hysteresis sweep of many values retraces its way out from checkpoints: the way back holds
// exactly the accumulated values of the way out, in reverse.
TEST(sweep_description, a_long_hysteresis_sweep_retraces_its_accumulated_values) {
    sweep_info s = linear(0, 1, 1.0 / 300000);
    s.hysteresis = true;
    ASSERT_TRUE(s.generate_points());
    auto const values = s.list_values();
    ASSERT_EQ(values.size(), s.points);
    // The length of the way out including the turning point. A way out of 300001 values gives
    // 600001 in all, and (600001 + 1) / 2 is 300001 again.
    std::uint64_t const out = (values.size() + 1) / 2;
    // Value k is compared with its mirror image counted from the end. The loop stops before the
    // turning point, which is its own mirror, and the assertion ends the test at the first
    // mismatch instead of reporting thousands.
    for (std::uint64_t k = 0; k + 1 < out; ++k)
        ASSERT_EQ(values[values.size() - 1 - k], values[k]) << k;
    // Going back by subtracting the step could end on a small rounding residue, so an exact 0
    // shows that the stored way out was retraced.
    EXPECT_EQ(values.back(), 0.0);
}

// Steps the values cannot take are refused before the sweep starts: one below the rounding of
// its bounds would never get past the start, and counts from 2^53 on are not exact.
TEST(sweep_description, a_step_lost_in_rounding_is_refused) {
    struct row {
        char const* why;
        sweep_info info;
    };
    // Doubles near 1e6 are about 1.2e-10 apart, so adding 1e-11 gives 1e6 again. The second row
    // would need 10^16 steps, more than 2^53, which is about 9 * 10^15. The third asks for 10^17
    // points over a span of 1, a step of about 1e-17.
    for (row const& r :
         {row{"the step is below half an ulp of the bounds", linear(1e6, 1e6 + 1, 1e-11)},
          row{"2^53 points and more", linear(0, 1, 1e-16)},
          row{"points too many for their span", linear(1e6, 1e6 + 1, 0, 100000000000000000ULL)}}) {
        SCOPED_TRACE(r.why);
        sweep_info s = r.info;
        voltaic_test::message_capture messages;
        EXPECT_FALSE(s.generate_points());
        ASSERT_EQ(messages.seen.size(), 1U) << ::testing::PrintToString(messages.lines());
        // Only the identifier is compared, so the arguments of the message may change without
        // breaking this test.
        EXPECT_EQ(messages.seen[0].id, "SWEEP-21");
    }
}

// Sweeps that would never end or divide by zero are refused before generating.
TEST(sweep_description, degenerate_sweeps_are_refused) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    sweep_info no_decade_points = linear(1, 100, 0, 0);
    no_decade_points.set_sweep_type("decade");
    // Doubling 0 gives 0 again, so such a sweep would never come nearer to 100.
    sweep_info octave_from_zero = linear(0, 100, 0, 10);
    octave_from_zero.set_sweep_type("octave");
    struct row {
        char const* why;
        sweep_info info;
    };
    for (row const& r :
         {row{"step 0 and no points", linear(0, 1, 0, 0)}, row{"NaN start", linear(nan, 1, 0.1)},
          row{"infinite stop", linear(0, inf, 0.1)}, row{"NaN step", linear(0, 1, nan)},
          row{"no points per decade", no_decade_points},
          row{"an octave sweep from 0", octave_from_zero}}) {
        SCOPED_TRACE(r.why);
        sweep_info s = r.info;
        voltaic_test::message_capture messages;
        EXPECT_FALSE(s.generate_points());
        // A refused description yields no values at all, not even its start.
        EXPECT_TRUE(s.list_values().empty());
        EXPECT_EQ(messages.lines(), std::vector<std::string>{"vlt/error SWEEP-20 v1"});
    }
}

TEST(sweep_description, texts) {
    sweep_info s = linear(0, 1, 0.5);
    // For a temperature sweep the fixed word replaces var_name, which is still "v1". Back on a
    // device sweep, the printed text below shows "v1" again.
    s.var_type = sweep_info::evTemperature;
    EXPECT_EQ(s.get_var_name_string(), "temperature");
    EXPECT_EQ(s.get_sweep_units_string(), "celsius");
    s.var_type = sweep_info::evDevice;
    EXPECT_EQ(s.get_sweep_units_string(), "undefined");
    // An unknown type word raises nothing and leaves the sweep linear.
    s.set_sweep_type("nonsense");
    EXPECT_EQ(s.get_sweep_type_string(), "linear");
    // Generation has to come before printing: the description starts with 0 points, and the 3 in
    // the text is computed here from 1 / 0.5 steps plus the start.
    ASSERT_TRUE(s.generate_points());
    EXPECT_EQ(s.print_sweep_info(),
              "\nvar name = v1\nvar type = device\nsweep type = linear\nsweep units = undefined\n"
              "sweep start = 0\nsweep stop = 1\nsweep step = 0.5\nnum of sweep points = 3\n"
              "sweep points = { 0 0.5 1 }\n");
}

// Every combination, the innermost fastest, with the sweeps that changed at each point.
TEST(sweep_combinations, points_and_changed_levels) {
    sweep_info outer;
    outer.var_name = "a";
    outer.var_type = sweep_info::evParameter;
    outer.sweep_points = {10, 11};
    sweep_info inner;
    inner.var_name = "b";
    inner.sweep_points = {0, 1, 2};
    sweeps all;
    // Index 0 is the innermost sweep. The values of a point run the other way, outermost first, so
    // "a" is values[0] although its description has index 1 here.
    all.infos = {&inner, &outer};
    all.generate_points();
    auto const points = all.list_points();
    ASSERT_EQ(points.size(), 6U);
    struct expect {
        double a, b;
        std::vector<std::uint64_t> changed;
        std::uint64_t outermost;
    };
    // The changed entries are indices into infos, and the last field is the largest of them. At
    // the first point both sweeps count as changed. When "b" wraps from 2 to 0, "a" moves to 11,
    // so the fourth point lists both again.
    std::vector<expect> const rows = {{10, 0, {0, 1}, 1}, {10, 1, {0}, 0}, {10, 2, {0}, 0},
                                      {11, 0, {0, 1}, 1}, {11, 1, {0}, 0}, {11, 2, {0}, 0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        sweep_point const& p = points[i];
        ASSERT_EQ(p.values.size(), 2U);
        EXPECT_EQ(p.values[0].name, "a");
        EXPECT_EQ(p.values[0].kind, voltaic::analysis::sweep_value::evParameter);
        EXPECT_EQ(p.values[0].value, rows[i].a);
        EXPECT_EQ(p.values[1].value, rows[i].b);
        EXPECT_EQ(p.changed, rows[i].changed);
        EXPECT_EQ(p.outermost_changed, rows[i].outermost);
    }
    EXPECT_EQ(points[3].to_string(), "a = 11  b = 0  ");

    // The walk itself: the same points one at a time, its last known before it is left.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The walk still stands on the first point here, so list_points has not moved it.
        EXPECT_EQ(all.current().values[1].value, rows[i].b) << i;
        EXPECT_EQ(all.is_last(), i + 1 == rows.size()) << i;
        // On the last point advance returns false, which matches is_last one line earlier.
        EXPECT_EQ(all.advance(), i + 1 < rows.size()) << i;
    }
    // After a restart the first point again reports both sweeps as changed, so a caller sets every
    // value anew.
    all.restart();
    EXPECT_EQ(all.current().changed, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(all.first().values[0].value, 10.0);

    // No sweeps still give one point without values, so a loop over the points runs once.
    sweeps none;
    none.generate_points();
    ASSERT_EQ(none.list_points().size(), 1U);
    EXPECT_TRUE(none.current().values.empty());
    EXPECT_TRUE(none.is_last());
}

TEST(sweep_point, its_text_is_what_a_stream_prints_six_digits_a_value) {
    struct row {
        double value;
        char const* text;
    };
    // Six significant digits with trailing zeros dropped. 999999.5 rounds up to 1000000, whose
    // exponent of 6 switches to scientific form, while 10000 with exponent 4 stays in plain form.
    row const rows[] = {{1.0, "1"},
                        {1.0964781961431851, "1.09648"},
                        {10000.0, "10000"},
                        {123456789.0, "1.23457e+08"},
                        {1e-20, "1e-20"},
                        {-0.5, "-0.5"},
                        {0.0, "0"},
                        {999999.5, "1e+06"},
                        {std::numeric_limits<double>::infinity(), "inf"}};
    // All rows go into one point, so the test also covers the order of the pairs and the two
    // spaces after each, including the last.
    sweep_point p;
    std::string want;
    for (auto const& r : rows) {
        sweep_value v;
        v.name = "frequency";
        v.value = r.value;
        p.values.push_back(v);
        want += std::string("frequency = ") + r.text + "  ";
    }
    EXPECT_EQ(p.to_string(), want);
    // The stream operator and to_string must give the same text.
    std::ostringstream os;
    os << p;
    EXPECT_EQ(os.str(), want);
    EXPECT_EQ(sweep_point().to_string(), "");
}

} // namespace
