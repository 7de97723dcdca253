// The AC gain measure on transfers in closed form: two real poles (the -3 dB and unity
// crossings from the quadratic in (f/p1)^2, the phase margin from the poles' angles), three
// coincident poles (the phase crossover at tan 60 deg), hand-made magnitudes that cross on a
// sample or twice, the inverting case, the two phase-margin failures and the refusals.
#include "voltaic/signal_measures/measure_ac_gain.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <osprey/parameter_container.h>

#include <cmath>
#include <complex>
#include <limits>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

using complex_samples = std::vector<std::pair<double, std::complex<double>>>;

// H(f) at 100 points a decade from 1 Hz to 10 MHz.
template <class transfer> complex_samples decades(transfer h) {
    complex_samples pts;
    for (int i = 0; i <= 700; ++i) {
        double const f = std::pow(10.0, i / 100.0);
        pts.emplace_back(f, h(f));
    }
    return pts;
}

std::complex<double> two_poles(double f) {
    std::complex<double> const j(0, 1);
    return 1000.0 / ((1.0 + j * f / 1e3) * (1.0 + j * f / 1e5));
}

struct gain_run {
    gain_run(numbers const& parameters, complex_samples const& pts) : run("ac_gain", parameters) {
        if (!run.save())
            return;
        run.feed_complex(pts);
        status = run.finish();
        for (auto const& m : out.seen)
            text += m.args.empty() ? "" : m.args.front();
    }
    [[nodiscard]] std::vector<double> values(char const* suffix) const {
        auto const it = heard.records.find(std::string("m") + suffix);
        return it == heard.records.end() ? std::vector<double>{std::nan("")} : it->second.values;
    }
    [[nodiscard]] double one(char const* suffix) const {
        auto const v = values(suffix);
        return v.size() == 1 ? v.front() : std::nan("");
    }
    record_listener heard;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run run;
    granite::status status;
    std::string text;
};

// Where the gain of the two poles p1, p2 has fallen by the factor g: the positive root u of
// (1 + u)(1 + u/r) = g^2, u = (f/p1)^2, r = (p2/p1)^2.
double crossing(double g, double p1, double p2) {
    double const r = (p2 / p1) * (p2 / p1);
    double const b = 1 + 1 / r;
    double const u = (-b + std::sqrt(b * b + 4 * (g * g - 1) / r)) / (2 / r);
    return p1 * std::sqrt(u);
}

} // namespace

// 1000/((1 + jf/1k)(1 + jf/100k)): DC gain 1000 (60 dB), -3 dB at 999.9000 Hz, unity at
// 3.0842e5 Hz where the phase is -161.85 deg (margin 18.15), no phase crossover. The GBP level
// 10 crosses where |H| = 10, and its product is 10 f there. Eight records, Monte Carlo too.
TEST(measure_ac_gain, two_poles) {
    gain_run r({{"args_dcphase", 0}}, decades(two_poles));
    EXPECT_EQ(r.status.state, 0) << r.text;
    double const f3 = crossing(std::sqrt(2.0), 1e3, 1e5);
    double const fu = crossing(1000, 1e3, 1e5);
    EXPECT_NEAR(f3, 999.9000, 1e-4);
    EXPECT_NEAR(fu, 3.0842e5, 10);
    EXPECT_NEAR(r.one(".dc_gain"), 1000, 1e-3);
    EXPECT_NEAR(r.one(".dc_gain_db"), 60, 1e-5);
    EXPECT_NEAR(r.one(".3db_bandwidth"), f3, 1e-3 * f3);
    EXPECT_NEAR(r.one(".unity_gain_bandwidth"), fu, 5e-3 * fu);
    double const phase = -(std::atan(fu / 1e3) + std::atan(fu / 1e5)) * 180 / M_PI;
    EXPECT_NEAR(phase, -161.85, 0.01);
    EXPECT_NEAR(r.one(".phase_margin"), 180 + phase, 0.2);
    EXPECT_EQ(r.one(".gain_margin"), std::numeric_limits<double>::max());
    EXPECT_EQ(r.one(".gain_margin_db"), 300.0);
    // The GBP level 1 (linear): the product is the unity-gain bandwidth itself.
    EXPECT_DOUBLE_EQ(r.one(".gain_bandwidth_product"), r.one(".unity_gain_bandwidth"));
    EXPECT_EQ(r.heard.monte_carlo.size(), 8U);
    ASSERT_EQ(r.heard.records.count("m.phase_margin"), 1U);
    auto const* units = r.heard.records.at("m.phase_margin").get_params();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->get_param_as<std::string>("yunits"), "Deg");
    gain_run gbp({{"args_dcphase", 0}, {"args_gbp_at_gain", 10}}, decades(two_poles));
    double const f10 = crossing(100, 1e3, 1e5);
    EXPECT_NEAR(gbp.one(".gain_bandwidth_product"), 10 * f10, 5e-3 * 10 * f10);
}

// 1000/(1 + jf/1k)^3: the phase reaches -180 deg at 1k tan 60 = 1732 Hz, where |H| = 1000/8 =
// 125: the gain margin is that magnitude and -20 log10 125 = -41.94 dB.
TEST(measure_ac_gain, phase_crossover_of_three_poles) {
    auto three = [](double f) {
        std::complex<double> const p = 1.0 + std::complex<double>(0, f / 1e3);
        return 1000.0 / (p * p * p);
    };
    gain_run r({{"args_dcphase", 360}}, decades(three));
    EXPECT_NEAR(r.one(".gain_margin"), 125, 1.0);
    EXPECT_NEAR(r.one(".gain_margin_db"), -20 * std::log10(125.0), 0.1);
}

// Hand-made magnitudes (real, positive): a crossing that falls on a sample gives its
// frequency, once (the two pairs that share the sample both hold it); a dip and a recovery cross -3
// dB twice, in sweep order; phase type 1 takes the worst phase between the peak and the crossover.
TEST(measure_ac_gain, crossings_on_samples_and_twice) {
    complex_samples const on{{10, 2.0}, {20, 1.5}, {30, 1.0}, {40, 0.5}};
    gain_run r({{"args_dcphase", 0}}, on);
    EXPECT_EQ(r.values(".unity_gain_bandwidth"), std::vector<double>{30});
    double const level = 0.707106781186 * 2;
    EXPECT_NEAR(r.one(".3db_bandwidth"), 20 + (level - 1.5) * 10 / (1.0 - 1.5), 1e-12);
    complex_samples const dip{{1, 1.0}, {2, 0.5}, {3, 1.0}};
    gain_run twice({{"args_dcphase", 0}, {"args_crossovergain", 0.25}}, dip);
    auto const both = twice.values(".3db_bandwidth");
    ASSERT_EQ(both.size(), 2U);
    double const l = 0.707106781186;
    EXPECT_NEAR(both[0], 1 + (l - 1) / (0.5 - 1), 1e-12);
    EXPECT_NEAR(both[1], 2 + (l - 0.5) / (1 - 0.5), 1e-12);
    // Phases 0, -100 deg (at the peak's walk), then -60 deg at the crossover of gain 1.
    auto polar = [](double m, double degrees) { return std::polar(m, degrees * M_PI / 180); };
    complex_samples const dipping{{1, polar(4, 0)}, {2, polar(3, -100)}, {3, polar(1, -60)}};
    gain_run plain({{"args_dcphase", 0}}, dipping);
    EXPECT_NEAR(plain.one(".phase_margin"), 120, 1e-9);
    gain_run worst({{"args_dcphase", 0}, {"args_phasetype", 1}}, dipping);
    EXPECT_NEAR(worst.one(".phase_margin"), 80, 1e-9);
}

// Inverting (-180 deg): a first sample that is a positive real number has the critical phase
// 0, so the gain margin is the DC gain; the margin's range is 0 to a full turn.
TEST(measure_ac_gain, inverting) {
    complex_samples const pts{{1, 4.0}, {2, std::polar(2.0, 0.5)}, {3, std::polar(0.5, 1.0)}};
    gain_run r({{"args_dcphase", -180}}, pts);
    EXPECT_DOUBLE_EQ(r.one(".gain_margin"), 4.0);
    EXPECT_DOUBLE_EQ(r.one(".gain_margin_db"), -20 * std::log10(4.0));
    // Crossover of 1 between |2| at 0.5 rad and |0.5| at 1 rad: f = 2 + 2/3, phase 0.5 + 1/3.
    EXPECT_NEAR(r.one(".phase_margin"), (0.5 + 1.0 / 3) * 57.295779513082195, 1e-9);
}

// A gain that never falls back to the crossover gain, or never exceeds it: the line, a phase
// margin of 0, every figure still sent, and state 2 with code 37.
TEST(measure_ac_gain, no_gain_crossover) {
    struct row {
        complex_samples pts;
        char const* line;
    };
    for (row const& w :
         {row{{{1, 3.0}}, "*** ERROR *** CrossoverGain (1) not found in sweep range!\n"},
          row{{{1, 3.0}, {2, 2.0}}, "not found in sweep range!"},
          row{{{1, 0.5}}, "*** ERROR *** Gain is always below CrossoverGain (1)!\n"},
          row{{{1, 0.2}, {2, 0.5}, {3, 0.4}}, "Gain is always below"}}) {
        SCOPED_TRACE(w.line);
        gain_run r({{"args_dcphase", 0}}, w.pts);
        EXPECT_EQ(r.status.state, 2);
        EXPECT_EQ(r.status.code, 37);
        EXPECT_NE(r.text.find(w.line), std::string::npos) << r.text;
        EXPECT_EQ(r.heard.records.size(), 8U);
        EXPECT_EQ(r.one(".phase_margin"), 0.0);
    }
    gain_run none({{"args_dcphase", 0}}, {});
    EXPECT_EQ(none.status.state, 2);
    EXPECT_TRUE(none.heard.records.empty());
    EXPECT_NE(none.text.find("No frequency points found in waveform!"), std::string::npos);
}

// Phases that are neither 0 nor a half or whole turn, or none, are refused with their line.
TEST(measure_ac_gain, initial_phase) {
    struct row {
        numbers parameters;
        char const* line;
    };
    for (row const& w :
         {row{{{"args_dcphase", 90}},
              "Error: m: cannot compute gain margin: invalid initial phase: 90\n"},
          row{{{"args_dcphase", 179.9}},
              "Error: m: cannot compute gain margin: invalid initial phase: 179.9\n"},
          row{{}, "Error: m: Initial phase not specified\n"}}) {
        SCOPED_TRACE(w.line);
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run r("ac_gain", w.parameters);
        EXPECT_EQ(r.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        ASSERT_FALSE(out.seen.empty());
        EXPECT_EQ(out.seen.front().args.front(), w.line);
    }
    for (double phase : {0.0, 180.0, -180.0, 360.0, -360.0}) {
        signal_run r("ac_gain", {{"args_dcphase", phase}});
        ASSERT_NE(r.m, nullptr) << phase;
        EXPECT_EQ(dynamic_cast<vo::measure_ac_gain*>(r.m)->inverting, std::abs(phase) == 180);
    }
}
