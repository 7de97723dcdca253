// The piecewise-linear waveform: points and their rules, values held outside, periodic
// folding, the segment memory, breakpoints, the set-up checks and the refused forms.
#include "source_fixture.h"

#include "voltaic/sources/function_pwl.h"

#include "voltaic_test/capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace sources_test;
using voltaic::devices::function;
using voltaic::devices::function_pwl;

namespace {

// Checks function_pwl as a waveform over time, from its points to the breakpoints it hands to a
// transient. The waveform helper turns a point list into record parameters and builds the function
// through create_function, with this empty circuit as the second argument. Because the function
// remembers the segment it last used, values are queried in changing orders and compared with
// hand-worked numbers or with by_search, which keeps no state. Refused records still yield an
// object, marked evCreateFailed, and their messages are read from a capture made beforehand.
granite::circuit::flattened no_circuit;

using point_list = std::vector<std::pair<double, double>>;

// The points are passed on in the order given, without sorting or checking, which the test of
// unordered times depends on. Options such as delay or periodic come in through extra, and the
// caller owns the result.
std::unique_ptr<function_pwl> waveform(point_list const& pts,
                                       std::vector<std::pair<std::string, double>> extra = {}) {
    extra.emplace_back("num_points", static_cast<double>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        extra.emplace_back("t" + std::to_string(i), pts[i].first);
        extra.emplace_back("v" + std::to_string(i), pts[i].second);
    }
    // The cast is not checked at run time; it relies on the fixed definition name being a
    // piecewise-linear form. The refusal test, which uses other names, keeps a plain function
    // pointer.
    return std::unique_ptr<function_pwl>(static_cast<function_pwl*>(
        function_pwl::create_function(record("pwl_waveform", extra), no_circuit)));
}

// The value by a plain search over all points, held outside: the oracle for the remembered
// segment search.
double by_search(point_list const& pts, double x) {
    // The list must not be empty. Both ends return early, so in the loop x lies strictly between
    // the first and the last time.
    if (x <= pts.front().first)
        return pts.front().second;
    if (x >= pts.back().first)
        return pts.back().second;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        // The first point at or after x closes the segment. An x exactly on a point is computed
        // from the segment to its left, which gives that point's value.
        if (x <= pts[i + 1].first) {
            return pts[i].second + (x - pts[i].first) * (pts[i + 1].second - pts[i].second) /
                                       (pts[i + 1].first - pts[i].first);
        }
    }
    // Reached only for a NaN x, for which every comparison above is false; any other x has
    // returned by the last segment at the latest.
    return pts.back().second;
}

} // namespace

TEST(pwl_waveform, values_between_and_outside_the_points) {
    auto tri = waveform({{0, 0}, {1, 1}, {2, 0}});
    EXPECT_EQ(tri->type, function::evPwl);
    // Compared for equality and not as a mask, so no other flag, evCreateFailed included, may be
    // set.
    EXPECT_EQ(tri->status, function::evSkipSlopeCheck);
    EXPECT_EQ(tri->pwl_forms, function_pwl::evWaveformForm);
    struct row {
        double t, v;
        char const* why;
    };
    row const rows[] = {
        {0.5, 0.5, "rising segment"},
        {1.5, 0.5, "falling segment"},
        {3.0, 0.0, "held after the last point"},
        {-1.0, 0.0, "held before the first"},
        {1.0, 1.0, "on a point"},
    };
    for (int pass = 0; pass < 2; ++pass) { // forwards, then backwards: the memory must not matter
        for (int i = 0; i < 5; ++i) {
            // Successive rows jump between the segments and past both ends, and the second pass
            // makes the same jumps in reverse, so the remembered segment is often the wrong one to
            // start from.
            auto const& r = rows[pass == 0 ? i : 4 - i];
            SCOPED_TRACE(r.why);
            EXPECT_DOUBLE_EQ(tri->eval(r.t), r.v);
        }
    }
    auto late = waveform({{1, 2}, {2, 4}});
    EXPECT_EQ(late->eval(0.0), 2.0);
    EXPECT_EQ(late->eval(0.5), 2.0) << "held at v0 before the first point, not extended back";
    EXPECT_DOUBLE_EQ(late->eval(1.5), 3.0);
    EXPECT_DOUBLE_EQ(late->dvdt_pwl_source(1.5), 2.0);
    // The two ends differ for the derivative: it is 0 before the first point, but after the last
    // it remains (4 - 2) / (2 - 1) = 2.
    EXPECT_EQ(late->dvdt_pwl_source(0.5), 0.0);
    EXPECT_DOUBLE_EQ(late->dvdt_pwl_source(7.0), 2.0) << "the last segment's slope";
}

TEST(pwl_waveform, delay_and_periodic_repetition) {
    // The delay moves the curve to the right: time 1.5 reads the points at 0.5, and time 0.5 reads
    // them at -0.5, where the first value is held.
    auto delayed = waveform({{0, 0}, {1, 1}, {2, 0}}, {{"delay", 1}});
    EXPECT_DOUBLE_EQ(delayed->eval(1.5), 0.5);
    EXPECT_EQ(delayed->eval(0.5), 0.0);

    auto rep = waveform({{0, 0}, {1, 1}, {2, 0}}, {{"periodic", 1}});
    EXPECT_TRUE(rep->periodic);
    EXPECT_DOUBLE_EQ(rep->eval(2.5), 0.5);
    EXPECT_EQ(rep->eval(4.0), 0.0) << "folds onto 0";
    // 2e6 is a million whole periods of 2, leaving 1.25 on the falling segment: 1 - 0.25 = 0.75.
    // The sum is exact in a double, so the close comparison is fair.
    EXPECT_DOUBLE_EQ(rep->eval(2e6 + 1.25), 0.75) << "many periods later";
    EXPECT_FALSE(rep->check_error("v1", granite::language::evIdVoltaic3));
}

TEST(pwl_waveform, remembered_segment_gives_the_same_values_as_a_search) {
    point_list pts;
    std::mt19937 rng(7);
    // Steps of at least 0.01 keep the times strictly increasing, so no segment has zero length.
    std::uniform_real_distribution<double> step(0.01, 1.0), value(-5.0, 5.0);
    double t = -0.3;
    // C++ does not fix which argument draws from rng first, so the points may differ between
    // compilers; the comparison holds for any draw.
    for (int i = 0; i < 200; ++i)
        pts.emplace_back(t += step(rng), value(rng));
    auto f = waveform(pts);
    // Makes sure that no point was merged away on the way in, so that the function and the search
    // work on the same list.
    ASSERT_EQ(f->points.size(), pts.size());
    // Uses t as the loop left it, at the last point's time, so the queries run past both ends of
    // the list.
    std::uniform_real_distribution<double> at(-2.0, t + 2.0);
    for (int i = 0; i < 2000; ++i) {
        double const x = at(rng);
        ASSERT_NEAR(f->eval(x), by_search(pts, x), 1e-12) << x;
    }
}

TEST(pwl_waveform, point_rules) {
    auto one = waveform({{0.5, 3}});
    EXPECT_EQ(one->points, (point_list{{0.5, 3}, {1.5, 3}}))
        << "a single point becomes a flat segment";
    EXPECT_EQ(one->eval(-4), 3.0);
    EXPECT_EQ(one->eval(9), 3.0);

    // Dropping the middle of three equal values leaves the curve unchanged, since the run is flat:
    // (2, 2) gives way to (3, 2). The last row adds to a list of only two points, and there
    // nothing is replaced.
    struct row {
        point_list before;
        std::pair<double, double> added;
        point_list after;
        char const* why;
    };
    row const rows[] = {
        {{{0, 0}, {1, 4}}, {1, 5}, {{0, 0}, {1, 4}}, "the first point given for a time wins"},
        {{{0, 0}, {1, 2}, {2, 2}},
         {3, 2},
         {{0, 0}, {1, 2}, {3, 2}},
         "a third equal value replaces the middle"},
        {{{0, 2}, {1, 2}}, {2, 2}, {{0, 2}, {1, 2}, {2, 2}}, "two points before: all kept"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto f = waveform(r.before);
        f->add_data(r.added.first, r.added.second);
        EXPECT_EQ(f->points, r.after);
    }
}

TEST(pwl_waveform, refused_definitions) {
    struct row {
        granite::circuit::expansion::function rec;
        std::string message;
        char const* why;
    };
    // Built separately because record() accepts only numeric parameters and the punch file name is
    // a string.
    auto punch_only = record("pwl_waveform", {});
    punch_only.parameters.set_param("punch", std::string("run.pch"), false);
    row const rows[] = {
        {record("pwl_waveform", {{"num_points", 0}}), "vlt/error PWLFUN-7 0", "no points counted"},
        {record("pwl_waveform", {{"num_points", -3}}), "vlt/error PWLFUN-7 -3", "a negative count"},
        {record("pwl_waveform", {}), "vlt/error PWLFUN-30", "nothing to read points from"},
        {punch_only, "vlt/error PWLFUN-13 punch|signame", "a punch file without its signal"},
        {record("pwl_spline", {}), "vlt/error PWLFUN-6 pwl_spline", "not a piecewise-linear form"},
        {record("table", {}), "vlt/error FUNCTION-14 INPUT|TABLE",
         "a table without its input expression"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture seen;
        std::unique_ptr<function> f(function_pwl::create_function(r.rec, no_circuit));
        // A refusal is reported through status and never as a null pointer; the assertion stops
        // the test before the next line would dereference one.
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->status & function::evCreateFailed);
        EXPECT_EQ(seen.lines(), (std::vector<std::string>{r.message}));
    }
}

TEST(pwl_waveform, checks_of_the_device_and_the_transient_start) {
    // The times 0, 2, 1 step backwards at the third point. The message quotes both times, 2 and 1,
    // and the owner, so owner_name has to be set before the check runs.
    auto unordered = waveform({{0, 0}, {2, 1}, {1, 2}});
    unordered->owner_name = "v4";
    voltaic_test::message_capture seen;
    EXPECT_FALSE(unordered->error_check());
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error PWLFUN-2 2|1|v4"}));
    EXPECT_TRUE(waveform({{0, 0}, {1, 1}})->error_check());

    seen.seen.clear();
    auto ends_at_zero = waveform({{-1, 0}, {0, 1}}, {{"periodic", 1}});
    // The two checks answer in opposite senses: error_check returns true when the points are in
    // order, check_error returns true when it found an error.
    EXPECT_TRUE(ends_at_zero->check_error("v4", granite::language::evIdVoltaic3));
    EXPECT_EQ(seen.lines(), (std::vector<std::string>{"vlt/error PWLFUN-31 v4|0"}));

    // The first segment lasts 1e-16, less than the minimum step of 1e-15, so it counts as too
    // short. The slope is the rise of 1 over that step, 1e15, and not the 1e16 of the segment
    // itself.
    auto fine = waveform({{0, 0}, {1e-16, 1}, {1, 1}});
    auto const [slope, too_short] = fine->check_tran_init(tran(1, 1e-9, 1e-15));
    EXPECT_TRUE(too_short);
    EXPECT_DOUBLE_EQ(slope, 1e15) << "forward difference over the minimum step at time 0";
    EXPECT_FALSE(waveform({{0, 0}, {1, 1}})->check_tran_init(tran(1, 1e-9, 1e-15)).second);
}

TEST(pwl_waveform, breakpoints_in_analysis_time) {
    auto f = waveform({{0, 0}, {1, 1}, {3, 0}}, {{"delay", 1}});
    voltaic::analysis::breakpoints list;
    // A point's analysis time is its own time plus the delay less the time shift: 0 + 1 - 0.5 =
    // 0.5, then 1.5, and 3.5 for the last.
    f->get_breakpoints(list, tran(3.0, 1e-9, 1e-15, 0.5), owner());
    auto const l = listing(list);
    ASSERT_EQ(l.size(), 2U) << "the point at 3 lies at 3.5, after the stop time";
    EXPECT_DOUBLE_EQ(l[0].time, 0.5);
    EXPECT_DOUBLE_EQ(l[1].time, 1.5);
    EXPECT_EQ(f->scheduler.period, 3.0) << "not periodic: copies lie a stop time later";

    auto rep = waveform({{0, 0}, {1, 1}, {2, 0}}, {{"periodic", 1}});
    voltaic::analysis::breakpoints plist;
    rep->get_breakpoints(plist, tran(10.0), owner());
    EXPECT_EQ(rep->scheduler.period, 2.0);
    EXPECT_EQ(plist.advance_to(0.0), 1U);
    EXPECT_EQ(plist.advance_to(1.0), 1U);
    EXPECT_EQ(plist.advance_to(2.0), 1U) << "the last point; the first comes back at 2 and merges";
    // This is the middle point again, one period later: 1 + 2 = 3.
    EXPECT_DOUBLE_EQ(plist.get_next_breakpoint().time, 3.0);
}
