// The integrated noise of densities whose integrals are closed forms: a flat density (over a
// band, folded from several Nyquist zones), the output noise of an RC low-pass against kT/C,
// and the refusals at creation and the evaluation errors of finalize.
#include "voltaic/signal_measures/measure_intnoise.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include "voltaic/smallsignal/noise_weight_table.h"

#include <cmath>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

constexpr double csDensity = 3e-8; // V/sqrt(Hz)

struct noise_run {
    noise_run(numbers const& parameters, std::vector<std::pair<double, double>> const& pts)
        : run("intnoise", parameters) {
        if (!run.save())
            return;
        run.feed(pts);
        status = run.finish();
        for (auto const& m : out.seen)
            text += m.args.empty() ? "" : m.args.front();
    }
    [[nodiscard]] double total() const { return heard.single("m.total_integrated_noise"); }
    record_listener heard;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run run;
    granite::status status;
    std::string text;
};

std::vector<std::pair<double, double>> flat(double f0, double f1, int steps) {
    return samples(f0, f1, steps, [](double) { return csDensity; });
}

} // namespace

// A flat density c: the RMS noise over a band of width w is c sqrt(w), whatever the path.
// A baseband without fs keeps only its band (fs is ten times the top, nothing folds); with
// fs = 10 kHz the band 1-3 kHz of 0-20 kHz gathers four images (1-3k, 7-9k, 11-13k, 17-19k);
// a bb_high above fs/2 is lowered to it; bb_low 0 leaves the band inactive.
TEST(measure_intnoise, flat_density_over_bands_and_zones) {
    struct row {
        char const* what;
        numbers parameters;
        double width;
    };
    std::vector<row> const rows{
        {"plain", {}, 20e3},
        {"band, no folding", {{"args_bb_low", 1e3}, {"args_bb_high", 3e3}}, 2e3},
        {"band between samples", {{"args_bb_low", 1.25e3}, {"args_bb_high", 2.5e3}}, 1.25e3},
        {"four images", {{"args_fs", 10e3}, {"args_bb_low", 1e3}, {"args_bb_high", 3e3}}, 8e3},
        {"bb_high lowered to fs/2",
         {{"args_fs", 10e3}, {"args_bb_low", 1e3}, {"args_bb_high", 8e3}},
         4 * 4e3},
        {"bb_low 0 is inactive", {{"args_bb_low", 0}, {"args_bb_high", 3e3}}, 20e3},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.what);
        noise_run run(r.parameters, flat(0, 20e3, 20));
        EXPECT_EQ(run.status.state, 0) << run.text;
        EXPECT_NEAR(run.total(), csDensity * std::sqrt(r.width), 1e-9 * csDensity) << run.text;
        EXPECT_EQ(run.run.m->get_units(), "");
    }
}

// Without a band a pair whose frequency does not rise adds nothing, unless it starts at DC.
TEST(measure_intnoise, pairs_that_do_not_rise) {
    noise_run run({}, {{0, 1}, {0, 1}, {10, 1}, {10, 5}, {20, 1}});
    EXPECT_EQ(run.status.state, 0) << run.text;
    // Pairs (0,0): 2*0, (0,10): 2*10, (10,10): nothing, (10,20): 26*10.
    EXPECT_NEAR(run.total(), std::sqrt((20.0 + 260.0) / 2), 1e-12);
}

// The output noise of R = 1 kOhm into C = 1 uF at 300.15 K has the density 4kTR/(1 + (wRC)^2);
// its power up to f is (2kT/(pi C)) atan(2 pi R C f), kT/C = 4.1440e-15 V^2 well past the pole.
// On a grid of 200 points a decade (log, so the general path interpolates in ln f) from 1 Hz
// to 1 GHz, with and without a baseband reaching the top; and against ngspice's total.
TEST(measure_intnoise, rc_output_noise_is_kt_over_c) {
    double const k = 1.380649e-23;
    double const t = 300.15;
    double const r = 1e3;
    double const c = 1e-6;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= 1800; ++i) {
        double const f = std::pow(10.0, i / 200.0);
        double const w = 2 * M_PI * f * r * c;
        pts.emplace_back(f, std::sqrt(4 * k * t * r / (1 + w * w)));
    }
    double const band = 2 * k * t / (M_PI * c) *
                        (std::atan(2 * M_PI * r * c * 1e9) - std::atan(2 * M_PI * r * c * 1.0));
    EXPECT_NEAR(k * t / c, 4.1440e-15, 1e-19);
    noise_run plain({}, pts);
    EXPECT_NEAR(plain.total() * plain.total(), band, 1e-4 * band);
    // What lies below the first sample is the flat 4kTR over 1 Hz.
    EXPECT_NEAR(plain.total() * plain.total() + 4 * k * t * r, k * t / c, 1e-4 * k * t / c);
    // ngspice-39 (noise v(out) V1 dec 100 1 1g, temp 27): onoise_total = 6.424445e-08 V.
    EXPECT_NEAR(plain.total(), 6.424445e-08, 1e-4 * 6.424445e-08);
    noise_run banded({{"args_bb_low", 1.0}, {"args_bb_high", 1e9}}, pts);
    EXPECT_EQ(banded.status.state, 0) << banded.text;
    EXPECT_NEAR(banded.total() * banded.total(), band, 1e-4 * band);
}

// A weighting curve scales the density by its weight at each frequency: against a fine
// quadrature of c^2 W(f)^2 up to 20 kHz (the walk stops at every row of the curve and every
// sample, so its trapezoids are coarser: 2 %).
TEST(measure_intnoise, a_weighted_flat_density) {
    vo::noise_weight_table table;
    table.init(1, 100e3);
    double power = 0.0;
    double const step = 0.5;
    for (double f = 0; f < 20e3; f += step) {
        double const w1 = table.get_weight_at_freq(f);
        double const w2 = table.get_weight_at_freq(f + step);
        power += (w1 * w1 + w2 * w2) / 2 * step;
    }
    double const expected = csDensity * std::sqrt(power);
    noise_run run({{"args_weight", 1}, {"args_fs", 200e3}}, flat(0, 20e3, 200));
    EXPECT_EQ(run.status.state, 0) << run.text;
    EXPECT_NEAR(run.total(), expected, 0.02 * expected);
    EXPECT_LT(run.total(), 0.9 * csDensity * std::sqrt(20e3)) << "the weighting acts";
}

// "write" 1 sends the total and then the density, 0 out of the band; "write" 2 the running
// integral, whose last point is the total.
TEST(measure_intnoise, written_spectrum_and_running_integral) {
    noise_run spectrum({{"args_write", 1}, {"args_bb_low", 1e3}, {"args_bb_high", 3e3}},
                       flat(0, 10e3, 10));
    ASSERT_EQ(spectrum.heard.records.count("m.weighted_noise_spectrum"), 1U) << spectrum.text;
    auto const& w = spectrum.heard.records.at("m.weighted_noise_spectrum").waveform;
    ASSERT_FALSE(w.empty());
    for (auto const& [at, value] : w) {
        double const f = at.values.back().value;
        bool const in = f >= 1e3 - 1e-6 && f <= 3e3 + 1e-6;
        EXPECT_DOUBLE_EQ(value, in ? csDensity : 0.0) << f;
    }
    noise_run running({{"args_write", 2}}, flat(0, 10e3, 10));
    ASSERT_EQ(running.heard.records.count("m.integrated_noise"), 1U);
    auto const& i = running.heard.records.at("m.integrated_noise").waveform;
    ASSERT_EQ(i.size(), 10U) << "from the first rising pair on";
    EXPECT_DOUBLE_EQ(i.back().second, running.total());
    EXPECT_NEAR(i.front().second, csDensity * std::sqrt(1e3), 1e-20);
    noise_run general({{"args_write", 2}, {"args_bb_low", 1e3}, {"args_bb_high", 3e3}},
                      flat(0, 10e3, 10));
    auto const& g = general.heard.records.at("m.integrated_noise").waveform;
    ASSERT_FALSE(g.empty());
    EXPECT_DOUBLE_EQ(g.back().second, general.total());
}

// Refusals at creation, each with its line and MEASUREMENT-9; and the evaluation errors of
// finalize (no samples; fewer than three on the general path; a curve with no row up to fs/2).
TEST(measure_intnoise, refusals_and_evaluation_errors) {
    struct refusal {
        numbers parameters;
        char const* line;
    };
    std::vector<refusal> const refusals{
        {{{"args_bb_low", 10}}, "Error: m: both of bb_low and bb_high need to be specified.\n"},
        {{{"args_bb_high", 10}}, "Error: m: both of bb_low and bb_high need to be specified.\n"},
        {{{"args_bb_low", -0.5}, {"args_bb_high", 10}},
         "Error: m: bb_low and bb_high must be positive.\n"},
        {{{"args_fs", 10e3}, {"args_bb_low", 6e3}, {"args_bb_high", 8e3}},
         "Error: m: bb_low must be less than half the sampling_frequency.\n"},
        {{{"args_fs", 10e3}, {"args_bb_low", 5e3}, {"args_bb_high", 8e3}},
         "Error: m: bb_high must be greater than bb_low.\n"},
        {{{"args_bb_low", 3e3}, {"args_bb_high", 3e3}},
         "Error: m: bb_high must be greater than bb_low.\n"},
        {{{"args_weight", 7}}, "Error: m *** Invalid weight code (7).\n"},
        {{{"args_write", 3}},
         "Error: m: write value must be 0 (none), 1 (spectrum) or 2 (integrate).\n"},
    };
    for (refusal const& r : refusals) {
        SCOPED_TRACE(r.line);
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run run("intnoise", r.parameters);
        EXPECT_EQ(run.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        ASSERT_FALSE(out.seen.empty());
        EXPECT_EQ(out.seen.front().args.front(), r.line);
    }
    signal_run below("intnoise", {{"args_bb_low", -3}, {"args_bb_high", 10}});
    EXPECT_NE(below.made, nullptr) << "a bb_low below -1 passes the band checks";

    struct failing {
        numbers parameters;
        std::vector<std::pair<double, double>> pts;
        char const* line;
    };
    std::vector<failing> const failures{
        {{}, {}, "No frequency points found in waveform!"},
        {{{"args_weight", 1}}, {{100, 1}, {200, 1}}, "Too few (<3) frequency points"},
        {{{"args_bb_low", 1}, {"args_bb_high", 2}}, {{1, 1}, {2, 1}}, "Too few (<3)"},
        // fs = 10 Hz: half of it lies below the A curve's first row (10 Hz).
        {{{"args_weight", 1}}, flat(0.1, 1, 9), "no frequency up to half the sampling"},
    };
    for (failing const& f : failures) {
        SCOPED_TRACE(f.line);
        noise_run run(f.parameters, f.pts);
        EXPECT_EQ(run.status.state, 2);
        EXPECT_EQ(run.status.code, 37);
        EXPECT_TRUE(run.heard.records.empty());
        EXPECT_NE(run.text.find(f.line), std::string::npos) << run.text;
    }
}
