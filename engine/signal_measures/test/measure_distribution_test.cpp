// The histogram, electromigration and envelope measures against closed forms: the bins of an
// even ramp, the split areas of signals that change sign, the peaks of a damped sine; their
// settings, refusals and failures; and the kinds the factory now makes.
#include "voltaic/measures/measure_factory.h"
#include "voltaic/output/header.h"
#include "voltaic/signal_measures/measure_em.h"
#include "voltaic/signal_measures/measure_envelope.h"
#include "voltaic/signal_measures/measure_histogram.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <granite/params/expression.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

constexpr double csPi = std::numbers::pi;

} // namespace

TEST(signal_measures, the_factory_makes_all_fifteen_kinds) {
    vo::register_signal_measures();
    for (char const* kind : {"fourier", "pll", "data_jitter", "histogram", "envelope", "em", "tsnr",
                             "fsnr", "intnoise", "fir", "iir", "ac_gain", "dynamic_range",
                             "bandgap_temp_range", "regulator_dropout_voltage"}) {
        auto const make = vo::measure_factory::find_measure_constructor(kind);
        ASSERT_TRUE(make.has_value()) << kind;
        EXPECT_TRUE(static_cast<bool>(*make)) << kind;
    }
    // No function name of the table is left without its kind.
    for (auto const& name : vo::measure_factory::get_function_names())
        EXPECT_TRUE(static_cast<bool>(*vo::measure_factory::find_measure_constructor(name)))
            << name;
}

// The ramp i/1024 for i = 0 to 1024 in 8 bins of 1/8: 128 samples in each bin, the highest
// value in the last one as well; the density count/(w n) sums to 1 over the width, at the
// centres (i + 1/2)/8.
TEST(measure_histogram, bins_of_an_even_ramp) {
    record_listener heard;
    signal_run run("histogram", {{"args_num_bins", 8}});
    ASSERT_TRUE(run.save());
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 1024; ++i)
        pts.emplace_back(i * 1e-6, i / 1024.0);
    run.feed(pts);
    EXPECT_EQ(run.finish().state, 0);
    EXPECT_EQ(heard.single("m.bin_size"), 0.125);
    EXPECT_EQ(heard.monte_carlo.count("m.bin_size"), 0U);
    auto const& h = heard.records["m.histogram"];
    EXPECT_EQ(h.result_form, vo::measure_result::evWaveform);
    ASSERT_EQ(h.waveform.size(), 8U);
    double sum = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        double const count = i < 7 ? 128 : 129;
        EXPECT_EQ(h.waveform[i].first.values.back().value, (static_cast<double>(i) + 0.5) / 8);
        EXPECT_DOUBLE_EQ(h.waveform[i].second, count * 8 / 1025);
        sum += h.waveform[i].second * 0.125;
    }
    EXPECT_NEAR(sum, 1.0, 1e-14);
    EXPECT_EQ(run.m->get_units(), "histo");
    auto const* hm = dynamic_cast<vo::measure_histogram*>(run.m);
    ASSERT_NE(hm, nullptr);
    EXPECT_EQ(hm->sample_count, 1025U);
}

// The count rounds half away from zero; a count below one is refused with a line; a constant
// signal and a window that never opened fail the finalize and send nothing.
TEST(measure_histogram, counts_refusals_and_failures) {
    struct count_row {
        double given;
        std::int64_t bins;
    };
    for (count_row const& r : {count_row{7.5, 8}, count_row{7.49, 7}, count_row{1, 1}}) {
        signal_run run("histogram", {{"args_num_bins", r.given}});
        auto const* h = dynamic_cast<vo::measure_histogram*>(run.m);
        ASSERT_NE(h, nullptr) << r.given;
        EXPECT_EQ(h->num_bins, r.bins) << r.given;
    }
    for (double given : {0.0, 0.49, -3.0}) {
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        signal_run run("histogram", {{"args_num_bins", given}});
        EXPECT_EQ(run.made, nullptr) << given;
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        EXPECT_EQ(out.seen.size(), 1U);
    }
    struct failure {
        numbers parameters;
        char const* line;
    };
    for (failure const& f :
         {failure{{}, "\n *** ERROR *** output is constant!\n"},
          failure{{{"trigger_on_at", 1.0}}, "\n *** ERROR *** No waveform data found!\n"}}) {
        voltaic_test::message_capture out({"vlt/stdout_string"});
        record_listener heard;
        signal_run run("histogram", f.parameters);
        ASSERT_TRUE(run.save());
        run.feed({{0, 2}, {0.1, 2}, {0.2, 2}});
        auto const status = run.finish();
        EXPECT_EQ(status.state, 2);
        EXPECT_EQ(status.code, 37);
        EXPECT_TRUE(heard.records.empty());
        ASSERT_EQ(out.seen.size(), 1U);
        EXPECT_EQ(out.seen.front().args.front(), f.line);
    }
}

// A segment from +1 to -1 over a width of 2 splits at its middle into two triangles of 0.5.
TEST(measure_em, a_segment_that_changes_sign) {
    vo::measure_em m("e");
    m.calculate_areas(0, 1, 2, -1);
    EXPECT_DOUBLE_EQ(m.positive_area, 0.5);
    EXPECT_DOUBLE_EQ(m.negative_area, 0.5);
    m.calculate_areas(2, -1, 3, 3);
    EXPECT_DOUBLE_EQ(m.negative_area, 0.5 + 0.125);
    EXPECT_DOUBLE_EQ(m.positive_area, 0.5 + 1.125);
}

// Closed forms over a run from 0 to T: a positive signal averages its area; a sine over whole
// periods with the default factor 0.5 gives half of one polarity's area 2A/(pi w) per period
// over T; the factor 0.25 given as a number; a window from 1 to 3 of the ramp y = x - 2.
TEST(measure_em, effective_averages) {
    struct row {
        numbers parameters;
        std::vector<std::pair<double, double>> pts;
        double expected;
        double tolerance;
        char const* why;
    };
    auto const sine = samples(0, 2, 20000, [](double t) { return 3 * std::sin(2 * csPi * t); });
    // One polarity's area of 3 sin(2 pi t) over one period: 2 * 3 / (2 pi) = 3/pi.
    double const polarity = 2 * 3 / csPi;
    std::vector<row> const rows{
        {{}, {{0, 1}, {1, 3}, {2, 3}}, (2 + 3) / 2.0, 1e-15, "positive: area over length"},
        {{}, sine, (polarity - 0.5 * polarity) / 2, 1e-6, "a sine over two periods"},
        {{{"args_em_factor", 0.25}},
         {{0, 2}, {1, 2}, {2, -2}, {3, -2}},
         (2.5 - 0.25 * 2.5) / 3, // 2 + 0.5 each way, the middle segment split at 1.5
         1e-15,
         "factor 0.25"},
        {{{"trigger_on_at", 1}, {"trigger_off_at", 3}},
         samples(0, 4, 4, [](double t) { return t - 2; }),
         (0.5 - 0.5 * 0.5) / 2,
         1e-15,
         "a window of the ramp from -1 to 1"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        record_listener heard;
        signal_run run("em", r.parameters);
        ASSERT_TRUE(run.save());
        run.feed(r.pts);
        EXPECT_EQ(run.finish().state, 0);
        EXPECT_NEAR(heard.single("m"), r.expected, r.tolerance);
        EXPECT_NEAR(run.cell(), r.expected, r.tolerance) << "the measure's own value";
        EXPECT_EQ(heard.monte_carlo["m"], 1);
        EXPECT_EQ(heard.records["m"].kind_text, "measure_em");
    }
}

// A window of no length has no average: the evaluation-error line, state 2 with code 37 and
// nothing sent; a window whose start never fires sends nothing and prints nothing.
TEST(measure_em, windows_without_an_average) {
    struct row {
        numbers parameters;
        std::vector<std::pair<double, double>> pts;
        int state;
        std::size_t lines;
    };
    for (row const& r :
         {row{{}, {{1, 2}}, 2, 1}, row{{{"trigger_on_at", 5}}, {{0, 1}, {1, 1}}, 0, 0}}) {
        voltaic_test::message_capture out({"vlt/stdout_string"});
        record_listener heard;
        signal_run run("em", r.parameters);
        ASSERT_TRUE(run.save());
        run.feed(r.pts);
        auto const status = run.finish();
        EXPECT_EQ(status.state, r.state);
        EXPECT_TRUE(heard.records.empty());
        EXPECT_EQ(out.seen.size(), r.lines);
        if (r.lines == 1) {
            EXPECT_EQ(out.seen.front().args.front(),
                      "*MEASURE ERROR*: (em) m : Evaluation Error (Errors occurred during "
                      "calculations.)\n");
        }
    }
}

// The default spans of a run to 1 ms: 0.5 us and 20 us; numbers as given, an expression that is
// not above 0 falls back to the default.
TEST(measure_envelope, spans) {
    signal_run plain("envelope", {}, {{"tstop", 1e-3}});
    ASSERT_TRUE(plain.save());
    auto const* e = dynamic_cast<vo::measure_envelope*>(plain.m);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->get_tmin(), 0.5e-6);
    EXPECT_DOUBLE_EQ(e->get_tmax(), 20e-6);
    signal_run given("envelope", {{"args_tmin", 1e-6}, {"args_tmax", 3e-6}}, {{"tstop", 1e-3}});
    ASSERT_TRUE(given.save());
    e = dynamic_cast<vo::measure_envelope*>(given.m);
    ASSERT_NE(e, nullptr);
    EXPECT_DOUBLE_EQ(e->get_tmin(), 1e-6);
    EXPECT_DOUBLE_EQ(e->get_tmax(), 3e-6);
    signal_run none("envelope", {}, {});
    voltaic_test::message_capture cap;
    EXPECT_FALSE(none.save()) << "no stop time";
    EXPECT_EQ(cap.count("MEASUREMENT-2"), 1U);
}

// The envelope of e^(-t/tau) sin(2 pi t/P): its cell holds the latest peak's value, which lies
// on the decay curve within a period, never rises, and is published only from the first peak
// on.
TEST(measure_envelope, the_peaks_of_a_damped_sine) {
    double const period = 1e-6;
    double const tau = 5e-6;
    auto const f = [&](double t) { return std::exp(-t / tau) * std::sin(2 * csPi * t / period); };
    signal_run run("envelope", {{"args_tmin", period / 2}, {"args_tmax", 2 * period}},
                   {{"tstop", 20e-6}});
    ASSERT_TRUE(run.save());
    vo::header h;
    run.m->get_headers(h, osprey::id());
    ASSERT_EQ(h.results.size(), 1U);
    EXPECT_EQ(h.results.front().units, "envelope");
    auto* e = dynamic_cast<vo::measure_envelope*>(run.m);
    ASSERT_NE(e, nullptr);
    double previous = 2.0;
    bool published_before_peak = false;
    int changes = 0;
    for (auto const& [x, y] : samples(0, 20e-6, 20000, f)) {
        run.feed({{x, y}});
        vo::measure_values values;
        run.m->get_values(values);
        if (!e->peak_found) {
            published_before_peak = published_before_peak || !values.real_values.empty();
            continue;
        }
        ASSERT_EQ(values.real_values.size(), 1U);
        double const v = values.real_values.begin()->second;
        EXPECT_EQ(v, run.cell());
        if (v != previous) {
            ++changes;
            EXPECT_LT(v, previous) << "at " << x;
            // A peak of the last period or so: between the curve now and one period ago.
            EXPECT_LE(v, std::exp(-(x - 2 * period) / tau)) << "at " << x;
            EXPECT_GE(v, std::exp(-x / tau) * 0.99) << "at " << x;
            previous = v;
        }
    }
    EXPECT_FALSE(published_before_peak);
    EXPECT_GE(changes, 15) << "about one envelope point per period";
}
