// The envelope search over a sliding buffer and the settle flag built on it: a damped sine
// whose sampled peaks are the envelope, the flag raised once the peaks of the last width
// spread by less than height, and the parameters' defaults from the analysis's stop time.
#include "voltaic/measures/measure_settleflag.h"
#include "voltaic/measures/measure_utils.h"

#include "kind_run.h"
#include "voltaic_test/capture.h"

#include <granite/params/expression.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace kinds_test;
namespace mu = voltaic::output::measure_utils;

namespace {

vo::measure_sample_buffer buffer_of(std::vector<std::pair<double, double>> const& pts) {
    vo::measure_sample_buffer b;
    for (auto const& [x, y] : pts)
        mu::save_point(b, x, y);
    return b;
}

// A settle flag of a transient that stops at stop_time, fed its samples.
class flag_run {
public:
    flag_run(std::vector<std::pair<char const*, double>> const& numbers, double stop_time,
             std::vector<std::pair<char const*, char const*>> const& expressions = {}) {
        analysis.set_param("tstop", stop_time, false);
        owner.measurements.analysis_scope = &analysis;
        vo::measure_factory f("ok");
        f.parameters.set_param("function", std::string("settleflag"), false);
        for (auto const& [key, value] : numbers)
            f.parameters.set_param(key, value, false);
        for (auto const& [key, text] : expressions)
            f.parameters.set_param(key, granite::expression(text), false);
        m = dynamic_cast<vo::measure_settleflag*>(
            f.create_measure("ok", vo::measure_scope(vo::measure_scope::evTop, ""), {}));
        EXPECT_NE(m, nullptr);
        if (m == nullptr)
            return;
        m->set_result_id({7, 0});
        owner.measurements.save_measure(m);
        EXPECT_FALSE(owner.measurements.build_measure_dependencies().failed());
    }
    // The flag after each sample.
    std::vector<double> feed(std::vector<std::pair<double, double>> const& pts) {
        std::vector<double> flags;
        auto const* cell = owner.measurements.get_measure_storage("ok");
        for (auto const& [x, y] : pts) {
            m->signal_cell.set_double(y);
            EXPECT_EQ(m->evaluate(point_at(x)).state, 0);
            flags.push_back(cell->get_double());
        }
        return flags;
    }

    granite::scope analysis;
    vo::collection owner;
    vo::measure_settleflag* m = nullptr;
};

std::vector<std::pair<double, double>> damped_sine() {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 5000; ++i) {
        double const t = i * 10e-9;
        pts.emplace_back(t, std::exp(-t / 5e-6) * std::sin(2 * std::numbers::pi * t / 1e-6));
    }
    return pts;
}

} // namespace

TEST(measure_utils, find_envelope_codes) {
    vo::measure_sample e{1, 1};
    vo::measure_sample_buffer empty;
    EXPECT_EQ(mu::find_envelope(empty, e, {}, 1, 1), 0);
    EXPECT_EQ(e, (vo::measure_sample{0, 0}));
    auto single = buffer_of({{1, 2}});
    EXPECT_EQ(mu::find_envelope(single, e, {}, 1, 1), 0) << "the newest sample may still grow";
    double const nan = std::nan("");
    auto undefined = buffer_of({{0, nan}, {1, nan}});
    EXPECT_EQ(mu::find_envelope(undefined, e, {}, 1, 1), 0);
    EXPECT_EQ(e, (vo::measure_sample{0, 0}));
    // A peak in the middle 40 %: accepted, the buffer kept from half a period after it.
    auto central = buffer_of({{0, 0}, {1, 1}, {2, 3}, {3, 1}, {4, 0}});
    EXPECT_EQ(mu::find_envelope(central, e, {}, 2, 10), 1);
    EXPECT_EQ(e, (vo::measure_sample{2, 3}));
    ASSERT_EQ(central.size(), 2U);
    EXPECT_EQ(central.front().x, 3.0);
    // A maximum at the old edge a period after the previous point: that point is confirmed.
    auto edge = buffer_of({{2, 5}, {3, 1}, {4, 0}, {5, 0}, {6, 0}});
    EXPECT_EQ(mu::find_envelope(edge, e, {1, 4}, 1, 10), 0) << "previous not after the oldest";
    EXPECT_EQ(e, (vo::measure_sample{2, 5}));
    auto confirmed = buffer_of({{0.5, 0}, {2, 5}, {3, 1}, {4, 0}, {5, 0}, {6, 0}});
    EXPECT_EQ(mu::find_envelope(confirmed, e, {1, 4}, 1, 10), 2);
    EXPECT_EQ(e, (vo::measure_sample{2, 5}));
    EXPECT_EQ(confirmed.front().x, 2.0) << "from half a period after the previous point";
    // No oscillation over five periods: the newest sample stands for the envelope.
    auto flat = buffer_of({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}});
    EXPECT_EQ(mu::find_envelope(flat, e, {}, 1, 10), 1);
    EXPECT_EQ(e, (vo::measure_sample{6, 1}));
    EXPECT_TRUE(flat.empty());
    // Far enough from the previous point (the gap) an edge maximum is accepted too.
    auto far = buffer_of({{0, 1}, {1, 0.5}, {2, 0.2}});
    EXPECT_EQ(mu::find_envelope(far, e, {}, 1, 0), 1);
    EXPECT_EQ(e, (vo::measure_sample{0, 1}));
    EXPECT_TRUE(mu::is_buffer_ready(buffer_of({{0, 0}, {1.4, 0}}), 0, 1));
    EXPECT_FALSE(mu::is_buffer_ready(buffer_of({{0, 0}, {1.3, 0}}), 0, 1));
}

// e^(-t/5us) sin(2 pi t/1us) every 10 ns: the envelope points are the sampled peaks, one per
// period; the flag rises at the first peak whose last 5 us of peaks spread by less than 0.01
// (once that peak is confirmed, a little later) and stays 1.
TEST(measure_settleflag, damped_sine) {
    auto const pts = damped_sine();
    flag_run run(
        {{"args_tmin", 0.5e-6}, {"args_tmax", 2e-6}, {"args_width", 5e-6}, {"args_height", 0.01}},
        50e-6);
    ASSERT_NE(run.m, nullptr);
    auto const flags = run.feed(pts);
    // The sampled peaks, and the first one the test accepts.
    std::vector<std::pair<double, double>> peaks;
    for (std::size_t i = 1; i + 1 < pts.size(); ++i)
        if (pts[i].second > pts[i - 1].second && pts[i].second >= pts[i + 1].second)
            peaks.push_back(pts[i]);
    double settle_peak = -1;
    for (std::size_t k = 0; k < peaks.size() && settle_peak < 0; ++k) {
        if (!(peaks[k].first - peaks[0].first > 5e-6))
            continue;
        double high = peaks[k].second;
        double low = high;
        for (std::size_t j = k + 1; j-- > 0;) {
            high = std::max(high, peaks[j].second);
            low = std::min(low, peaks[j].second);
            if (peaks[k].first - peaks[j].first >= 5e-6)
                break;
        }
        if (0.01 > high - low)
            settle_peak = peaks[k].first;
    }
    ASSERT_GT(settle_peak, 20e-6);
    auto const& envelope = run.m->envelope_points;
    ASSERT_GT(envelope.size(), 10U);
    for (std::size_t k = 0; k < 10; ++k)
        EXPECT_NEAR(envelope[k].x, peaks[k].first, 1e-12) << k;
    std::size_t first_raised = flags.size();
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i] == 1.0 && first_raised == flags.size())
            first_raised = i;
    ASSERT_LT(first_raised, flags.size());
    double const raised_at = pts[first_raised].first;
    EXPECT_GT(raised_at, settle_peak) << "a peak is confirmed after it";
    EXPECT_LT(raised_at, settle_peak + 1e-6) << "within a period";
    for (std::size_t i = first_raised; i < flags.size(); ++i)
        ASSERT_EQ(flags[i], 1.0) << "stays raised";
}

// Without parameters tmin, tmax and width follow the stop time; height given as the number 0
// never settles; a constant signal settles once its envelope spans more than width.
TEST(measure_settleflag, defaults_and_a_constant_signal) {
    flag_run plain({}, 50e-6);
    ASSERT_NE(plain.m, nullptr);
    EXPECT_DOUBLE_EQ(plain.m->get_param(0), 25e-9);
    EXPECT_DOUBLE_EQ(plain.m->get_param(1), 1e-6);
    EXPECT_DOUBLE_EQ(plain.m->get_param(2), 0.5e-6);
    EXPECT_EQ(plain.m->get_param(3), 0.01);
    EXPECT_THROW((void)plain.m->get_param(4), std::out_of_range);
    std::vector<std::pair<double, double>> constant;
    for (int i = 0; i <= 1000; ++i)
        constant.emplace_back(i * 10e-9, 1.0);
    auto const flags = plain.feed(constant);
    EXPECT_EQ(flags.front(), 0.0);
    EXPECT_EQ(flags.back(), 1.0);
    flag_run never({{"args_height", 0}}, 50e-6);
    EXPECT_EQ(never.feed(constant).back(), 0.0) << "0 > spread never holds";
}

// Parameters given as expressions are evaluated once when the measure is bound; one that comes
// to 0 or less gives way to its default, unlike the same value given as a number.
TEST(measure_settleflag, parameters_given_as_expressions) {
    flag_run run({}, 50e-6, {{"args_width", "2*0.25e-6"}, {"args_height", "1-1"}});
    ASSERT_NE(run.m, nullptr);
    EXPECT_DOUBLE_EQ(run.m->get_param(vo::measure_settleflag::evWidth), 0.5e-6);
    EXPECT_EQ(run.m->get_param(vo::measure_settleflag::evHeight), 0.01) << "0 falls back";
    EXPECT_TRUE(run.m->given_parameters.test(vo::measure_settleflag::evWidth));
    EXPECT_FALSE(run.m->given_parameters.test(vo::measure_settleflag::evHeight));
    // Its copy carries the values.
    std::unique_ptr<vo::measure> copy(run.m->copy());
    auto const* c = dynamic_cast<vo::measure_settleflag const*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_DOUBLE_EQ(c->get_param(vo::measure_settleflag::evWidth), 0.5e-6);
}

// The stop time is an analysis parameter: an analysis without it leaves the measure unbound.
TEST(measure_settleflag, an_analysis_without_a_stop_time) {
    voltaic_test::message_capture cap({"vlt/error"});
    vo::collection owner;
    vo::measure_factory f("ok");
    f.parameters.set_param("function", std::string("settleflag"), false);
    auto* m = f.create_measure("ok", vo::measure_scope(vo::measure_scope::evTop, ""), {});
    ASSERT_NE(m, nullptr);
    m->set_result_id({7, 0});
    EXPECT_THROW(owner.measurements.save_measure(m), vo::invalid);
    ASSERT_FALSE(cap.lines().empty());
    EXPECT_EQ(cap.lines().front(), "vlt/error MEASUREMENT-2 tstop");
}
