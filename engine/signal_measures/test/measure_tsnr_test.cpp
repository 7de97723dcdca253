// The time-domain SNR fit against closed forms: a DC level with a cosine, a sine, harmonics
// and added noise; the rounding of the counts, the two-pass fit, and the refusals and
// failures.
#include "voltaic/signal_measures/measure_tsnr.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <osprey/parameter_container.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

constexpr double csPi = std::numbers::pi;

// The records of a tsnr run over the samples, and its status.
struct tsnr_run {
    tsnr_run(numbers const& parameters, std::vector<std::pair<double, double>> const& pts)
        : run("tsnr", parameters) {
        if (!run.save())
            return;
        run.feed(pts);
        status = run.finish();
    }
    double operator[](char const* suffix) const { return heard.single(std::string("m") + suffix); }
    record_listener heard;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run run;
    granite::status status;
};

std::vector<std::pair<double, double>> periods_of(double f, int periods, int per_period,
                                                  double (*signal)(double)) {
    return samples(0, periods / f, periods * per_period, signal);
}

} // namespace

// 1 + 2 cos(2 pi 1000 t) over 10 periods: DC 1, RMS sqrt 2, peak 2, phase 0, no noise; the
// units of each record; ten records, all with the Monte Carlo event.
TEST(measure_tsnr, a_dc_level_and_a_cosine) {
    tsnr_run r({{"args_fundamental_freq", 1e3}}, periods_of(1e3, 10, 100, [](double t) {
                   return 1 + 2 * std::cos(2 * csPi * 1e3 * t);
               }));
    EXPECT_EQ(r.status.state, 0);
    EXPECT_NEAR(r[".dc"], 1.0, 1e-6);
    EXPECT_NEAR(r[".fundamental.rms"], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(r[".fundamental.peak"], 2.0, 1e-6);
    EXPECT_NEAR(r[".fundamental.phase"], 0.0, 1e-6);
    EXPECT_LT(r[".noise.rms"], 1e-9);
    EXPECT_LT(r[".noise.rms.db"], -150);
    EXPECT_EQ(r.heard.records.size(), 10U);
    EXPECT_EQ(r.heard.monte_carlo.size(), 10U);
    auto yunits = [&](char const* suffix) -> std::string {
        auto const& rec = r.heard.records.at(std::string("m") + suffix);
        auto const* p = rec.get_params();
        return p != nullptr && p->has_param("yunits") ? p->get_param_as<std::string>("yunits") : "";
    };
    EXPECT_EQ(yunits(".dc"), "");
    EXPECT_EQ(yunits(".fundamental.phase"), "Deg");
    EXPECT_EQ(yunits(".noise.peak.db"), "dB");
    EXPECT_EQ(yunits(".signal_to_distortion"), "dB");
}

// A sine reads +90 degrees; harmonics 2 and 3 of 0.2 and 0.1 peak give the distortion
// sqrt(0.2^2 + 0.1^2)/1 in dB; noise added as a fourth harmonic that K = 3 does not fit is the
// noise (its RMS 0.05/sqrt 2); one harmonic sends no ratio and prints one table line.
TEST(measure_tsnr, harmonics_noise_and_phase) {
    auto const signal = [](double t) {
        double const w = 2 * csPi * 50;
        return std::sin(w * t) + 0.2 * std::cos(2 * w * t) + 0.1 * std::sin(3 * w * t) +
               0.05 * std::cos(4 * w * t);
    };
    // 2000 samples over five whole periods, the end (the start again) left out: the basis is
    // orthogonal over them, so the unfitted harmonic leaves the fit untouched.
    auto const even = samples(0, 0.1 - 0.1 / 2000, 1999, signal);
    tsnr_run r({{"args_fundamental_freq", 50}}, even);
    EXPECT_NEAR(r[".fundamental.phase"], 90.0, 1e-6);
    EXPECT_NEAR(r[".fundamental.peak"], 1.0, 1e-6);
    EXPECT_NEAR(r[".signal_to_distortion"], -20 * std::log10(std::hypot(0.2, 0.1)), 1e-5);
    EXPECT_NEAR(r[".noise.rms"], 0.05 / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(r[".noise.peak"], 0.05, 1e-6);
    EXPECT_NEAR(r[".signal_to_noise_distortion"],
                20 * std::log10(std::sqrt(0.5) / std::hypot(std::hypot(0.2, 0.1) * std::sqrt(0.5),
                                                            0.05 / std::sqrt(2.0))),
                1e-5);
    tsnr_run one({{"args_fundamental_freq", 50}, {"args_num_harmonics", 1}}, even);
    EXPECT_EQ(one.heard.records.size(), 8U) << "no ratios with one harmonic";
    ASSERT_EQ(one.out.seen.size(), 1U);
    EXPECT_EQ(one.out.seen.front().args.front().find("Harmonic["), std::string::npos);
    EXPECT_EQ(one.out.seen.front().args.front().rfind("\n Fundamental = ", 0), 0U);
    // Two passes: the fundamental first, then harmonics 2 and 3 on what it leaves.
    tsnr_run two({{"args_fundamental_freq", 50}, {"args_num_passes", 2}}, even);
    EXPECT_NEAR(two[".fundamental.peak"], 1.0, 1e-6);
    EXPECT_NEAR(two[".signal_to_distortion"], -20 * std::log10(std::hypot(0.2, 0.1)), 1e-5);
    EXPECT_NEAR(two[".noise.rms"], 0.05 / std::sqrt(2.0), 1e-6);
}

// The harmonic count rounds half away from zero: 2.5 is 3, 2.49 is 2.
TEST(measure_tsnr, counts) {
    for (auto [given, k] : {std::pair{2.5, 3}, std::pair{2.49, 2}}) {
        signal_run run("tsnr", {{"args_fundamental_freq", 1}, {"args_num_harmonics", given}});
        auto const* m = dynamic_cast<vo::measure_tsnr*>(run.m);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->num_harmonics, k) << given;
    }
    EXPECT_DOUBLE_EQ(vo::measure_tsnr::pythag(3e300, 4e300), 5e300);
    EXPECT_EQ(vo::measure_tsnr::pythag(0, 0), 0.0);
}

// Without the frequency, or with no harmonic, no measure (its line, then MEASUREMENT-9); fewer
// distinct samples than coefficients, and no sample at all, fail the finalize with code 37.
TEST(measure_tsnr, refusals_and_failures) {
    for (numbers const& parameters :
         {numbers{}, numbers{{"args_fundamental_freq", 1}, {"args_num_harmonics", 0}}}) {
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        signal_run run("tsnr", parameters);
        EXPECT_EQ(run.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        EXPECT_EQ(out.seen.size(), 1U);
    }
    tsnr_run few({{"args_fundamental_freq", 1}}, samples(0, 1, 4, [](double t) { return t; }));
    EXPECT_EQ(few.status.state, 2);
    EXPECT_EQ(few.status.code, 37);
    EXPECT_TRUE(few.heard.records.empty());
    ASSERT_EQ(few.out.seen.size(), 1U);
    EXPECT_NE(few.out.seen.front().args.front().find("Evaluation Error"), std::string::npos);
    tsnr_run none({{"args_fundamental_freq", 1}, {"trigger_on_at", 5}},
                  samples(0, 1, 4, [](double t) { return t; }));
    EXPECT_EQ(none.status.state, 2);
    EXPECT_EQ(none.status.code, 37);
}
