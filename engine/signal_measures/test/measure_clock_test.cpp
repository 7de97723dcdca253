// The clock and data jitter measures on piecewise-linear clocks whose mid-level crossings are
// known exactly: the period, duty cycles and frequency of an ideal clock, the cycle and
// cycle-to-cycle jitter of one late edge, a clock that starts high, the data jitter against
// its bit grid, and the failures and refusals.
#include "voltaic/signal_measures/measure_data_jitter.h"
#include "voltaic/signal_measures/measure_pll.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

// pulse(0 1 delay 1n 1n 0.5u 1u) of period k starting at k us + shift(k): rises over 1 ns
// from there, falls over 1 ns from 501 ns after it. Sampled at the corners and every 10 ns.
std::vector<std::pair<double, double>> clock(int periods, std::function<double(int)> shift,
                                             bool inverted = false) {
    std::vector<std::pair<double, double>> corners;
    for (int k = 0; k < periods; ++k) {
        double const s = k * 1e-6 + shift(k);
        corners.insert(corners.end(),
                       {{s, 0.0}, {s + 1e-9, 1.0}, {s + 501e-9, 1.0}, {s + 502e-9, 0.0}});
    }
    double const end = periods * 1e-6;
    auto value = [&](double t) {
        if (t <= corners.front().first)
            return 0.0;
        for (std::size_t i = 1; i < corners.size(); ++i) {
            if (t <= corners[i].first) {
                auto const [x0, y0] = corners[i - 1];
                auto const [x1, y1] = corners[i];
                return y0 + (y1 - y0) * (t - x0) / (x1 - x0);
            }
        }
        return 0.0;
    };
    std::set<double> times;
    for (auto const& c : corners)
        times.insert(c.first);
    for (int i = 0; i <= periods * 100; ++i)
        times.insert(i * 1e-8);
    std::vector<std::pair<double, double>> out;
    for (double t : times) {
        if (t <= end)
            out.emplace_back(t, inverted ? 1 - value(t) : value(t));
    }
    return out;
}

double none(int) {
    return 0.0;
}

// A pll run over the samples; the status of its finalize.
granite::status pll_of(std::vector<std::pair<double, double>> const& pts, record_listener&,
                       numbers const& parameters = {}) {
    signal_run run("pll", parameters);
    EXPECT_TRUE(run.save());
    run.feed(pts);
    return run.finish();
}

} // namespace

// The ideal clock: period 1 us, no jitter, high from 0.5 ns to 501.5 ns (50.1 %), nine
// periods of 1 MHz at the rising edges; every record asks for the Monte Carlo event.
TEST(measure_pll, an_ideal_clock) {
    record_listener heard;
    auto const status = pll_of(clock(10, none), heard);
    EXPECT_EQ(status.state, 0);
    EXPECT_NEAR(heard.single("m.average_period"), 1e-6, 1e-12);
    for (std::size_t i = vo::measure_pll::evRisingEdgeJitterMax;
         i <= vo::measure_pll::evFallingCycleToCycleJitterRms; ++i) {
        std::string const name = std::string("m") + vo::measure_pll::record_suffix(i);
        EXPECT_LT(std::abs(heard.single(name)), 1e-12) << name;
        EXPECT_EQ(heard.monte_carlo[name], 1) << name;
    }
    EXPECT_NEAR(heard.single("m.duty_cycle_high"), 50.1, 1e-6);
    EXPECT_NEAR(heard.single("m.duty_cycle_low"), 49.9, 1e-6);
    auto const& freq = heard.records["m.freq_vs_time"];
    EXPECT_EQ(freq.result_form, vo::measure_result::evWaveform);
    ASSERT_EQ(freq.waveform.size(), 9U);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(freq.waveform[i].first.values.back().value,
                    (static_cast<double>(i) + 0.0005) * 1e-6, 1e-15);
        EXPECT_NEAR(freq.waveform[i].second, 1e6, 1e-3);
    }
    EXPECT_EQ(heard.counts.size(), 16U) << "sixteen records";
    EXPECT_EQ(heard.records.count("m.falling_edge_cycle_jiter_max"), 1U);
}

// One rising edge 2 ns late (period 5 of 10): its two periods are 1 us +- 2 ns around the
// mean of 1 us, so the cycle jitter is 2 ns at most and sqrt(2/9) 2 ns RMS, and the
// cycle-to-cycle changes 2, 4, 2 ns give 4 ns and sqrt(24/8) ns; a period given replaces the
// fit.
TEST(measure_pll, one_late_edge) {
    double const d = 2e-9;
    record_listener heard;
    auto const pts = clock(10, [d](int k) { return k == 5 ? d : 0.0; });
    EXPECT_EQ(pll_of(pts, heard).state, 0);
    EXPECT_NEAR(heard.single("m.rising_edge_cycle_jitter_max"), d, 1e-15);
    EXPECT_NEAR(heard.single("m.rising_edge_cycle_jitter_rms"), std::sqrt(2.0 / 9) * d, 1e-15);
    EXPECT_NEAR(heard.single("m.rising_edge_cycle_to_cycle_jitter_max"), 2 * d, 1e-15);
    EXPECT_NEAR(heard.single("m.rising_edge_cycle_to_cycle_jitter_rms"), std::sqrt(6.0 / 8) * d,
                1e-15);
    record_listener given;
    EXPECT_EQ(pll_of(pts, given, {{"args_period", 2e-6}}).state, 0);
    EXPECT_EQ(given.single("m.average_period"), 2e-6);
}

// A clock that starts high gives its falling edges to the first list: the rising-edge figures
// come from the second, the high duty is 100 - D = 49.9 % and the frequency is taken between
// falling edges.
TEST(measure_pll, a_clock_that_starts_high) {
    record_listener heard;
    EXPECT_EQ(pll_of(clock(10, none, true), heard).state, 0);
    EXPECT_NEAR(heard.single("m.duty_cycle_high"), 49.9, 1e-6);
    EXPECT_NEAR(heard.single("m.duty_cycle_low"), 50.1, 1e-6);
    auto const& freq = heard.records["m.freq_vs_time"];
    ASSERT_EQ(freq.waveform.size(), 9U);
    EXPECT_NEAR(freq.waveform[0].first.values.back().value, 0.5e-9, 1e-15);
}

// Too little to measure: one period of each edge, no sample at all (a start trigger that never
// fires): their lines, state 2 with code 37, nothing sent and no untriggered line.
TEST(measure_pll, too_little_to_measure) {
    struct row {
        numbers parameters;
        int periods;
        char const* line;
    };
    for (row const& r :
         {row{{}, 1, "\n *** ERROR *** Less than 2 periods found in waveform!\n"},
          row{{{"trigger_on_at", 1.0}}, 3, "\n *** ERROR *** No waveform data found!\n"}}) {
        SCOPED_TRACE(r.line);
        voltaic_test::message_capture out({"vlt/stdout_string"});
        record_listener heard;
        auto const status = pll_of(clock(r.periods, none), heard, r.parameters);
        EXPECT_EQ(status.state, 2);
        EXPECT_EQ(status.code, 37);
        EXPECT_TRUE(heard.records.empty());
        ASSERT_EQ(out.seen.size(), 1U);
        EXPECT_EQ(out.seen.front().args.front(), r.line);
    }
}

// The ideal clock's edges against a grid of 0.5 us from the first edge: the rising edges lie on
// it, the falling ones 1 ns after, so the spread is 1 ns.
TEST(measure_data_jitter, a_clock_against_its_bit_grid) {
    record_listener heard;
    signal_run run("data_jitter", {{"args_threshold", 0.5}, {"args_databitwidth", 5e-7}});
    ASSERT_TRUE(run.save());
    run.feed(clock(10, none));
    EXPECT_EQ(run.finish().state, 0);
    EXPECT_NEAR(heard.single("m"), 1e-9, 1e-15);
    EXPECT_EQ(heard.records["m"].kind_text, "measure_data_jitter");
    EXPECT_EQ(run.m->get_units(), "seconds");
}

// Crossings at 0, a quarter bit late after one bit and a quarter early before the third: UI/2;
// two crossings only: 0.
TEST(measure_data_jitter, early_and_late_crossings) {
    double const ui = 1e-6;
    double const h = 1e-9;
    // Steps from 0 to 1 and back centred on the crossing times: each crosses 0.5 at its centre.
    auto steps = [h](std::vector<double> const& at) {
        std::vector<std::pair<double, double>> pts{{-10 * h, 0.0}};
        double level = 0.0;
        for (double t : at) {
            pts.emplace_back(t - h, level);
            level = 1 - level;
            pts.emplace_back(t + h, level);
        }
        pts.emplace_back(at.back() + 10 * h, level);
        return pts;
    };
    struct row {
        std::vector<double> at;
        double expected;
        char const* why;
    };
    for (row const& r : {row{{0, 1.25 * ui, 2.75 * ui}, ui / 2, "a quarter late, a quarter early"},
                         row{{0, 7 * ui}, 0.0, "two crossings"},
                         row{{0, 3 * ui, 4 * ui, 9 * ui}, 0.0, "all on the grid"}}) {
        SCOPED_TRACE(r.why);
        record_listener heard;
        signal_run run("data_jitter", {{"args_threshold", 0.5}, {"args_databitwidth", ui}});
        ASSERT_TRUE(run.save());
        run.feed(steps(r.at));
        EXPECT_EQ(run.finish().state, 0);
        EXPECT_NEAR(heard.single("m"), r.expected, 1e-15);
    }
}

// Both settings are required (MEASUREMENT-9, no line of the kind's own); a bit width of 0 is
// refused with a line; one crossing and none fail the finalize.
TEST(measure_data_jitter, refusals_and_failures) {
    struct refusal {
        numbers parameters;
        std::size_t lines;
    };
    for (refusal const& r :
         {refusal{{{"args_threshold", 0.5}}, 0}, refusal{{{"args_databitwidth", 1e-6}}, 0},
          refusal{{{"args_threshold", 0.5}, {"args_databitwidth", 0}}, 1}}) {
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        signal_run run("data_jitter", r.parameters);
        EXPECT_EQ(run.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        EXPECT_EQ(out.seen.size(), r.lines);
    }
    struct failure {
        std::vector<std::pair<double, double>> pts;
        char const* line;
    };
    for (failure const& f :
         {failure{{{0, 0}, {1, 1}}, "\n *** ERROR *** Only 1 transition found in waveform!\n"},
          failure{{{0, 0}, {1, 0.2}}, "\n *** ERROR *** No transitions found in waveform!\n"}}) {
        voltaic_test::message_capture out({"vlt/stdout_string"});
        signal_run run("data_jitter", {{"args_threshold", 0.5}, {"args_databitwidth", 1}});
        ASSERT_TRUE(run.save());
        run.feed(f.pts);
        auto const status = run.finish();
        EXPECT_EQ(status.state, 2);
        EXPECT_EQ(status.code, 37);
        ASSERT_EQ(out.seen.size(), 1U);
        EXPECT_EQ(out.seen.front().args.front(), f.line);
    }
}
