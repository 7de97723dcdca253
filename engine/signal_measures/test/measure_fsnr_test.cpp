// The frequency-domain SNR of hand-made spectra whose integrals are closed forms: a fundamental
// of three points on a flat floor, a harmonic of three more, the same in dB, a grid from DC,
// and the failures of too few points and of a fundamental outside the data.
#include "voltaic/signal_measures/measure_fsnr.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <cmath>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

constexpr double csFloor = 0.01;

// 25 points from 200 Hz in steps of 100 Hz on a floor of 0.01: the fundamental 1 at 1 kHz
// (index 8) and its second harmonic 0.1 at 2 kHz (index 18). In dB when asked.
std::vector<std::pair<double, double>> spectrum(bool db) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 25; ++i) {
        double y = i == 8 ? 1.0 : i == 18 ? 0.1 : csFloor;
        if (db)
            y = 20 * std::log10(y);
        pts.emplace_back(200 + 100 * i, y);
    }
    return pts;
}

struct fsnr_run {
    fsnr_run(numbers const& parameters, std::vector<std::pair<double, double>> const& pts)
        : run("fsnr", parameters) {
        if (!run.save())
            return;
        run.feed(pts);
        status = run.finish();
        for (auto const& m : out.seen)
            text += m.args.empty() ? "" : m.args.front();
    }
    record_listener heard;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run run;
    granite::status status;
    std::string text;
};

} // namespace

// The fundamental's band is its peak and the floor points beside it: F^2 = 100 (1 + floor^2).
// Without "distortion" the harmonic is noise: N^2 = (2 floor^2 2200 + 2 (floor^2 + 0.01) 100)/2;
// with it the harmonic's band is D^2 = (floor^2 + 0.01) 100 and N^2 = floor^2 2400.
TEST(measure_fsnr, fundamental_harmonic_and_noise) {
    double const f = std::sqrt(100 * (1 + csFloor * csFloor));
    double const fl2 = csFloor * csFloor;
    double const n_all = std::sqrt((2 * fl2 * 2200 + 2 * (fl2 + 0.01) * 100) / 2);
    double const d = std::sqrt((fl2 + 0.01) * 100);
    double const n_rest = std::sqrt(fl2 * 2400);
    for (bool db : {false, true}) {
        SCOPED_TRACE(db ? "dB" : "linear");
        fsnr_run plain({}, spectrum(db));
        EXPECT_EQ(plain.status.state, 0) << plain.text;
        EXPECT_EQ(plain.heard.records.size(), 1U);
        EXPECT_NEAR(plain.heard.single("m.signal_to_noise+distortion"), 20 * std::log10(f / n_all),
                    1e-9);
        EXPECT_NE(plain.text.find(db ? "Y-axis data seems to be logarithmic (dB)\n"
                                     : "Y-axis data seems to be  linear\n"),
                  std::string::npos)
            << plain.text;
        EXPECT_NE(plain.text.find("Fundamental frequency = 1000\n"), std::string::npos)
            << plain.text;
        EXPECT_EQ(plain.run.m->get_units(), "dB");
        fsnr_run split({{"args_distortion", 1}}, spectrum(db));
        EXPECT_EQ(split.status.state, 0) << split.text;
        EXPECT_NEAR(split.heard.single("m.signal_to_noise"), 20 * std::log10(f / n_rest), 1e-9);
        EXPECT_NEAR(split.heard.single("m.signal_to_distortion"), 20 * std::log10(f / d), 1e-9);
        EXPECT_NEAR(split.heard.single("m.signal_to_noise+distortion"),
                    20 * std::log10(f / std::hypot(d, n_rest)), 1e-9);
        EXPECT_TRUE(split.heard.monte_carlo.empty());
    }
}

// A grid from 0 drops its DC point and the falling skirt after it (two points here) before
// the search; the figures are those of the spectrum without them.
TEST(measure_fsnr, a_grid_from_dc) {
    auto pts = spectrum(false);
    std::vector<std::pair<double, double>> from_dc{{0, 5.0}, {100, 0.5}};
    from_dc.insert(from_dc.end(), pts.begin(), pts.end());
    fsnr_run r({{"args_f", 1000}}, from_dc);
    EXPECT_EQ(r.status.state, 0) << r.text;
    EXPECT_NE(r.text.find("num_skipped=2\n"), std::string::npos) << r.text;
    fsnr_run plain({{"args_f", 1000}}, pts);
    EXPECT_DOUBLE_EQ(r.heard.single("m.signal_to_noise+distortion"),
                     plain.heard.single("m.signal_to_noise+distortion"));
}

// Failures: fewer than five points; a fundamental below the data (the high-end message, as
// it is written); one in the first interval without "ignore"; an unknown weighting code at
// creation.
TEST(measure_fsnr, failures) {
    struct row {
        numbers parameters;
        std::vector<std::pair<double, double>> pts;
        char const* line;
    };
    std::vector<row> const rows{
        {{}, {{1, 1}, {2, 2}, {3, 1}, {4, 1}}, "Too few frequency points found in waveform!"},
        {{{"args_f", 100}}, spectrum(false), "Error: high end of fundamental not within range"},
        {{{"args_f", 250}}, spectrum(false), "Error: low end of fundamental not within range"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.line);
        fsnr_run run(r.parameters, r.pts);
        EXPECT_EQ(run.status.state, 2);
        EXPECT_EQ(run.status.code, 37);
        EXPECT_TRUE(run.heard.records.empty());
        EXPECT_NE(run.text.find(r.line), std::string::npos) << run.text;
    }
    fsnr_run ignored({{"args_f", 250}, {"args_ignore", 1}}, spectrum(false));
    EXPECT_EQ(ignored.status.state, 0) << ignored.text;
    voltaic_test::message_capture cap;
    signal_run refused("fsnr", {{"args_weight", 7}});
    EXPECT_EQ(refused.made, nullptr);
    EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
}

// A fundamental whose band is 4 points wide each side (a skirt around 800 Hz on a 100 Hz grid
// from 200 Hz) gives harmonic bands [10, 18] and [18, 26] that share point 18, a bump of 0.05:
// it stays distortion, so D^2 = (14 (2 floor^2) + 2 (floor^2 + 0.05^2)) 100 / 2 = 0.4.
TEST(measure_fsnr, overlapping_harmonic_bands) {
    std::vector<std::pair<double, double>> pts;
    double const skirt[] = {0.1, 0.3, 0.6, 1.0, 0.6, 0.3, 0.1};
    for (int i = 0; i < 30; ++i) {
        double y = i >= 3 && i <= 9 ? skirt[i - 3] : i == 18 ? 0.05 : csFloor;
        pts.emplace_back(200 + 100 * i, y);
    }
    fsnr_run r({{"args_f", 800}, {"args_distortion", 1}}, pts);
    EXPECT_EQ(r.status.state, 0) << r.text;
    auto const at = r.text.find("distortion=");
    ASSERT_NE(at, std::string::npos) << r.text;
    EXPECT_NEAR(std::stod(r.text.substr(at + 11)), std::sqrt(0.4), 1e-5) << "six digits printed";
}
