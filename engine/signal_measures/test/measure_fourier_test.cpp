// The Fourier measure against closed forms: the coefficients of cosines, sines and a square
// wave, the distortion, the window's frequency from triggers, the start of the analysed
// period, the report, the settings from the transient, the time-step request, and the
// refusals of bad settings.
#include "voltaic/signal_measures/measure_fourier.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <osprey/options.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

constexpr double csPi = std::numbers::pi;

// The eight values of a Fourier record, by their order.
struct fourier_values {
    double dc = 0;
    std::vector<double> freq, mag, norm, phase, norm_phase;
    double thd = 0;
    std::vector<std::complex<double>> coefficients;
};

fourier_values values_of(vo::measure_results const& r) {
    fourier_values out;
    auto const& v = r.values;
    EXPECT_EQ(v.real_values.size(), 2U);
    EXPECT_EQ(v.real_vectors.size(), 5U);
    EXPECT_EQ(v.complex_vectors.size(), 1U);
    if (v.real_values.size() != 2 || v.real_vectors.size() != 5 || v.complex_vectors.size() != 1)
        return out;
    out.dc = v.real_values.begin()->second;
    out.thd = std::next(v.real_values.begin())->second;
    auto it = v.real_vectors.begin();
    out.freq = (it++)->second;
    out.mag = (it++)->second;
    out.norm = (it++)->second;
    out.phase = (it++)->second;
    out.norm_phase = it->second;
    out.coefficients = v.complex_vectors.begin()->second;
    return out;
}

// A Fourier measure of the given statement numbers over the samples; its record.
struct fourier_run {
    fourier_run(numbers const& parameters, numbers const& analysis,
                std::vector<std::pair<double, double>> const& pts)
        : run("fourier", parameters, analysis) {
        if (!run.save())
            return;
        run.feed(pts);
        status = run.finish();
        EXPECT_EQ(heard.fourier.size(), 1U);
        if (heard.fourier.size() == 1)
            result = values_of(heard.fourier.front());
    }
    record_listener heard;
    signal_run run;
    granite::status status;
    fourier_values result;
};

} // namespace

// 0.25 + 2 cos(wt + 30 deg) + 0.5 cos(3wt - 60 deg), 1 kHz, over 2.5 periods at 400 steps each:
// the DC, both harmonics' magnitudes and phases, nothing at the even ones, and the distortion
// 0.5/2. The record's sub-numbers follow the measure's own from 1 to 8.
TEST(measure_fourier, coefficients_of_a_cosine_sum) {
    double const f = 1e3;
    auto const signal = [f](double t) {
        return 0.25 + 2 * std::cos(2 * csPi * f * t + csPi / 6) +
               0.5 * std::cos(6 * csPi * f * t - csPi / 3);
    };
    fourier_run r({{"args_frequency", f}, {"args_num_coefficients", 4}}, {{"tstop", 2.5e-3}},
                  samples(0, 2.5e-3, 1000, signal));
    EXPECT_EQ(r.status.state, 0);
    auto const& v = r.result;
    ASSERT_EQ(v.mag.size(), 4U);
    EXPECT_NEAR(v.dc, 0.25, 1e-6);
    EXPECT_NEAR(v.mag[0], 2.0, 2e-6);
    EXPECT_NEAR(v.phase[0], 30.0, 1e-4);
    EXPECT_NEAR(v.mag[1], 0.0, 1e-6);
    EXPECT_NEAR(v.mag[2], 0.5, 2e-6);
    EXPECT_NEAR(v.phase[2], -60.0, 1e-3);
    EXPECT_NEAR(v.norm[2], 0.25, 1e-6);
    EXPECT_NEAR(v.norm_phase[2], -90.0, 1e-3);
    EXPECT_EQ(v.norm[0], 1.0);
    EXPECT_EQ(v.norm_phase[0], 0.0);
    EXPECT_NEAR(v.thd, 25.0, 1e-3) << "percent";
    EXPECT_NEAR(v.coefficients[0].real(), 2 * std::cos(csPi / 6), 2e-6);
    EXPECT_NEAR(v.coefficients[0].imag(), 2 * std::sin(csPi / 6), 2e-6);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(v.freq[static_cast<std::size_t>(k)], (k + 1) * f);
    auto const& keys = r.heard.fourier.front().values;
    EXPECT_EQ(keys.real_values.begin()->first.serial, 7U);
    EXPECT_EQ(keys.real_values.begin()->first.sub, 1U);
    EXPECT_EQ(keys.complex_vectors.begin()->first.sub, 8U);
    EXPECT_EQ(r.heard.fourier.front().type_text, "fourier_results");
}

// A sine reads -90 degrees against the cosine; N = 1 gives one harmonic and no distortion.
TEST(measure_fourier, a_sine_and_a_single_harmonic) {
    auto const sine = [](double t) { return std::sin(2 * csPi * 50 * t); };
    fourier_run r({{"args_frequency", 50}, {"args_num_coefficients", 1}}, {{"tstop", 0.05}},
                  samples(0, 0.05, 500, sine));
    ASSERT_EQ(r.result.mag.size(), 1U);
    EXPECT_NEAR(r.result.mag[0], 1.0, 1e-6);
    EXPECT_NEAR(r.result.phase[0], -90.0, 1e-4);
    EXPECT_EQ(r.result.thd, 0.0);
}

// A square wave of +-1 sampled at 20000 points per period: 4/(pi k) at the odd harmonics, 0 at
// the even ones, and the distortion of its harmonics 3 to 9 against the first.
TEST(measure_fourier, a_square_wave) {
    auto const square = [](double t) { return std::fmod(t, 1.0) < 0.5 ? 1.0 : -1.0; };
    std::vector<std::pair<double, double>> pts;
    // The edges as steep ramps of one sample, at 0.5 and 1.0 exactly.
    for (int i = 0; i <= 40000; ++i) {
        double const t = i / 20000.0;
        pts.emplace_back(t, square(t));
    }
    fourier_run r({{"args_frequency", 1}}, {{"tstop", 2}}, pts);
    ASSERT_EQ(r.result.mag.size(), 9U);
    double h = 0;
    for (std::size_t k = 0; k < 9; ++k) {
        double const expected = k % 2 == 0 ? 4 / (csPi * static_cast<double>(k + 1)) : 0.0;
        EXPECT_NEAR(r.result.mag[k], expected, 1e-3) << "harmonic " << k + 1;
        if (k > 0)
            h += expected * expected;
    }
    EXPECT_NEAR(r.result.thd, 100 * std::sqrt(h) / (4 / csPi), 0.1);
    EXPECT_NEAR(r.result.dc, 0.0, 1e-4);
}

// Triggers at 1 ms and 3 ms with 400 Hz: the window's 500 Hz is used, 25 % above the given
// frequency (MEASUREMENT-12 with -25, then MEASUREMENT-12.1 with 500), and the harmonics are
// those of 500 Hz; a cosine of 500 Hz inside the window is found at phase 0.
TEST(measure_fourier, triggers_set_the_window_frequency) {
    voltaic_test::message_capture cap;
    auto const cosine = [](double t) { return 3 * std::cos(2 * csPi * 500 * t); };
    fourier_run r({{"args_frequency", 400},
                   {"args_num_coefficients", 3},
                   {"trigger_on_at", 1e-3},
                   {"trigger_off_at", 3e-3}},
                  {{"tstop", 5e-3}}, samples(0, 5e-3, 5000, cosine));
    ASSERT_EQ(cap.with_id("MEASUREMENT-12").size(), 1U);
    EXPECT_EQ(cap.with_id("MEASUREMENT-12").front().str(), "vlt/message MEASUREMENT-12 m|-25");
    ASSERT_EQ(cap.with_id("MEASUREMENT-12.1").size(), 1U);
    EXPECT_EQ(cap.with_id("MEASUREMENT-12.1").front().str(), "vlt/message MEASUREMENT-12.1 m|500");
    ASSERT_EQ(r.result.freq.size(), 3U);
    EXPECT_DOUBLE_EQ(r.result.freq[0], 500);
    EXPECT_DOUBLE_EQ(r.result.freq[1], 1000);
    EXPECT_NEAR(r.result.mag[0], 3.0, 1e-5);
    EXPECT_NEAR(r.result.phase[0], 0.0, 1e-3);
    auto const* fm = dynamic_cast<vo::measure_fourier*>(r.run.m);
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->retrieve_sweep_values().front(), 1e-3) << "the window starts at its trigger";
    EXPECT_EQ(fm->retrieve_sweep_values().back(), 3e-3);
}

// The analysed interval starts at the sample nearest one period before the end, the later one
// at an exact midpoint: a constant 1 over samples 0, 1, 2, 3, 3.5 with T = 2 starts at 2 (x =
// 1.5), so DC = f (3.5 - 2) = 0.75. With the first sample as the start (x before it) the DC is
// f times the whole span.
TEST(measure_fourier, start_of_the_analysed_period) {
    std::vector<std::pair<double, double>> const pts = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {3.5, 1}};
    fourier_run mid({{"args_frequency", 0.5}, {"args_num_coefficients", 1}}, {{"tstop", 3.5}}, pts);
    EXPECT_DOUBLE_EQ(mid.result.dc, 0.75);
    fourier_run whole({{"args_frequency", 0.25}, {"args_num_coefficients", 1}}, {{"tstop", 4}},
                      pts);
    EXPECT_DOUBLE_EQ(whole.result.dc, 0.25 * 3.5);
}

// Without triggers only the samples of about the last period are kept, whatever the run's
// length, and the figures are those of the whole run: 100 periods at 360 samples each.
TEST(measure_fourier, a_long_run_keeps_its_last_period) {
    auto const sine = [](double t) { return 0.5 * std::sin(2 * csPi * 1e3 * t); };
    fourier_run r({{"args_frequency", 1e3}}, {{"tstop", 0.1}}, samples(0, 0.1, 36000, sine));
    auto const* fm = dynamic_cast<vo::measure_fourier*>(r.run.m);
    ASSERT_NE(fm, nullptr);
    EXPECT_LE(fm->retrieve_sweep_values().size(), 2U * 360 + 300);
    EXPECT_GT(fm->dropped, 30000U);
    ASSERT_EQ(r.result.mag.size(), 9U);
    EXPECT_NEAR(r.result.mag[0], 0.5, 1e-6);
    EXPECT_NEAR(r.result.phase[0], -90.0, 1e-4);
    for (std::size_t k = 1; k < 9; ++k)
        EXPECT_LT(r.result.mag[k], 1e-6);
}

// Without a frequency or count of its own the measure takes the transient's: "four_freq" and
// "four_ncoeff", or one period of the whole run when the transient gives no frequency. Its
// time-step request is then min(1/(20 f), 0.05/(N f)) over the last period.
TEST(measure_fourier, settings_from_the_transient) {
    auto const sine = [](double t) { return std::sin(2 * csPi * 200 * t); };
    fourier_run given({}, {{"tstop", 5e-3}, {"four_freq", 1e3}, {"four_ncoeff", 3}},
                      samples(0, 5e-3, 2000, sine));
    ASSERT_EQ(given.result.freq.size(), 3U);
    EXPECT_DOUBLE_EQ(given.result.freq[0], 1e3);
    fourier_run whole({}, {{"tstop", 5e-3}}, samples(0, 5e-3, 2000, sine));
    ASSERT_EQ(whole.result.freq.size(), 9U);
    EXPECT_DOUBLE_EQ(whole.result.freq[0], 200);
    EXPECT_NEAR(whole.result.mag[0], 1.0, 1e-5);
    auto const step = whole.run.m->get_static_measure_requirements();
    EXPECT_TRUE(step.has_maxstep);
    EXPECT_DOUBLE_EQ(step.maxstep, 0.05 / (9 * 200.0));
    EXPECT_DOUBLE_EQ(step.start, 1 / 200.0);
    EXPECT_EQ(step.start_anchor, vo::measure_requirements::evFromEnd);
    EXPECT_FALSE(whole.run.m->get_dynamic_measure_requirements().has_maxstep);
}

// Between its triggers the measure asks for a step at every request, and the store hands its
// answer on; before and after the window neither asks.
TEST(measure_fourier, the_store_asks_for_the_step_while_the_window_is_open) {
    voltaic_test::message_capture cap;
    signal_run run("fourier",
                   {{"args_frequency", 400},
                    {"args_num_coefficients", 3},
                    {"trigger_on_at", 1e-3},
                    {"trigger_off_at", 3e-3}},
                   {{"tstop", 5e-3}});
    ASSERT_TRUE(run.save());
    auto const& store = run.owner.measurements;
    EXPECT_FALSE(store.get_dynamic_measure_requirements().has_maxstep);
    int asked = 0;
    for (auto const& sample : samples(0, 5e-3, 500, [](double t) { return std::sin(5e3 * t); })) {
        run.feed({sample});
        auto const own = run.m->get_dynamic_measure_requirements();
        auto const got = store.get_dynamic_measure_requirements();
        bool const open = sample.first > 1.1e-3 && sample.first < 2.9e-3;
        bool const shut = sample.first < 0.9e-3 || sample.first > 3.1e-3;
        if (open) {
            EXPECT_TRUE(own.has_maxstep) << sample.first;
        }
        if (shut) {
            EXPECT_FALSE(own.has_maxstep) << sample.first;
        }
        EXPECT_EQ(got.has_maxstep, own.has_maxstep) << sample.first;
        EXPECT_EQ(got.maxstep, own.maxstep) << sample.first;
        asked += got.has_maxstep ? 1 : 0;
    }
    EXPECT_GE(asked, 180);
}

// The report: its heading, one row per harmonic with the values of the record, and the
// distortion in percent; nothing without the option.
TEST(measure_fourier, the_report) {
    auto& options = osprey::options::instance();
    bool const had = options.has("cml::print_fourier");
    bool const old = had && options.get_option_as<bool>("cml::print_fourier");
    options.set_option_as<bool>("cml::print_fourier", true);
    voltaic_test::message_capture cap({"vlt/stdout_string"});
    auto const sine = [](double t) { return 0.5 * std::sin(2 * csPi * 1e3 * t); };
    fourier_run r({{"args_frequency", 1e3}, {"args_num_coefficients", 2}}, {{"tstop", 2e-3}},
                  samples(0, 2e-3, 720, sine));
    options.set_option_as<bool>("cml::print_fourier", false);
    fourier_run quiet({{"args_frequency", 1e3}}, {{"tstop", 2e-3}}, samples(0, 2e-3, 720, sine));
    if (had)
        options.set_option_as<bool>("cml::print_fourier", old);
    std::vector<std::string> lines;
    for (auto const& m : cap.seen)
        lines.push_back(m.args.empty() ? "" : m.args.front());
    ASSERT_EQ(lines.size(), 8U) << "the quiet measure prints nothing";
    EXPECT_EQ(lines[0], "\n\n FOURIER COMPONENTS OF TRANSIENT RESPONSE OF m\n");
    EXPECT_EQ(lines[2], " HARMONIC  FREQUENCY         FOURIER      NORMALIZED        PHASE   "
                        "NORMALIZED\n");
    EXPECT_EQ(lines[3], "    NO       (HZ)          COMPONENT       COMPONENT        (DEG)  "
                        "PHASE (DEG)\n");
    EXPECT_EQ(lines[4].substr(0, 44), "     1     1.000E+03   5.0000000E-01   1.000");
    EXPECT_EQ(lines[4].substr(44), "0000E+00      -90.000        0.000\n");
    EXPECT_EQ(lines[7], "%\n\n");
    std::istringstream dc(lines[1].substr(16));
    double value = 1;
    dc >> value;
    EXPECT_LT(std::abs(value), 1e-9);
}

// Refused settings: a count below one at creation (its line, then MEASUREMENT-9); a period
// that does not fit into the stop time (MEASUREMENT-13 with the stop time, the frequency and
// the name), also for a frequency of 0 given in the statement; the transient's count of 0.
TEST(measure_fourier, refused_settings) {
    struct row {
        numbers parameters;
        numbers analysis;
        char const* id;
        char const* why;
    };
    row const rows[] = {
        {{{"args_num_coefficients", 0}}, {{"tstop", 1}}, "MEASUREMENT-9", "no harmonic"},
        {{{"args_num_coefficients", -3}}, {{"tstop", 1}}, "MEASUREMENT-9", "negative count"},
        {{{"args_num_points", 0.5}}, {{"tstop", 1}}, "MEASUREMENT-9", "no point per period"},
        {{{"args_frequency", 100}, {"args_num_coefficients", 3}},
         {{"tstop", 5e-3}},
         "MEASUREMENT-13",
         "a 10 ms period in 5 ms"},
        {{{"args_frequency", 0}}, {{"tstop", 5e-3}}, "MEASUREMENT-13", "no frequency"},
        {{}, {{"tstop", 0}}, "MEASUREMENT-13", "no stop time to take a period from"},
        {{}, {{"tstop", 1}, {"four_ncoeff", 0}}, "MEASUREMENT-9", "the transient's count of 0"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        signal_run run("fourier", r.parameters, r.analysis);
        EXPECT_FALSE(run.m != nullptr && run.save());
        EXPECT_EQ(cap.count(r.id), 1U);
        if (std::string(r.id) == "MEASUREMENT-9") {
            EXPECT_EQ(out.seen.size(), 1U) << "our own line first";
        }
    }
    voltaic_test::message_capture cap;
    signal_run run("fourier", {{"args_frequency", 100}, {"args_num_coefficients", 3}},
                   {{"tstop", 5e-3}}, "vf");
    EXPECT_FALSE(run.save());
    ASSERT_EQ(cap.with_id("MEASUREMENT-13").size(), 1U);
    EXPECT_EQ(cap.with_id("MEASUREMENT-13").front().str(), "vlt/error MEASUREMENT-13 0.005|100|vf");
}

// No sample at all (a window that never opened in time): state 2 with code 37, its line, and
// a record of zeros still published.
TEST(measure_fourier, no_samples) {
    voltaic_test::message_capture out({"vlt/stdout_string"});
    record_listener heard;
    signal_run run("fourier", {{"args_frequency", 1e3}, {"trigger_on_at", 1.0}}, {{"tstop", 2e-3}});
    ASSERT_TRUE(run.save());
    run.feed(samples(0, 2e-3, 10, [](double) { return 1.0; }));
    auto const status = run.finish();
    EXPECT_EQ(status.state, 2);
    EXPECT_EQ(status.code, 37);
    ASSERT_EQ(heard.fourier.size(), 1U);
    EXPECT_EQ(values_of(heard.fourier.front()).dc, 0.0);
}

// The general-order helpers: the cubic through four points, and the moments of t^m against
// the cosine and sine by quadrature.
TEST(measure_fourier, general_order_helpers) {
    double const x[] = {-1, 0.5, 2, 3};
    double y[4];
    auto const cubic = [](double t) { return 1 - 2 * t + 0.5 * t * t + 0.25 * t * t * t; };
    for (int i = 0; i < 4; ++i)
        y[i] = cubic(x[i]);
    double cof[4];
    double work[4];
    vo::measure_fourier::compute_poly_interp_coeff(3, x, y, cof, work);
    EXPECT_NEAR(cof[0], 1, 1e-12);
    EXPECT_NEAR(cof[1], -2, 1e-12);
    EXPECT_NEAR(cof[2], 0.5, 1e-12);
    EXPECT_NEAR(cof[3], 0.25, 1e-12);
    double c[3];
    double s[3];
    double const w = 3.0;
    vo::measure_fourier::compute_poly_integral(0.2, 1.7, w, 2, c, s);
    for (int m = 0; m <= 2; ++m) {
        double qc = 0, qs = 0;
        int const steps = 20000;
        double const h = 1.5 / steps;
        for (int i = 0; i < steps; ++i) {
            double const t = 0.2 + (i + 0.5) * h;
            qc += std::pow(t, m) * std::cos(w * t) * h;
            qs += std::pow(t, m) * std::sin(w * t) * h;
        }
        EXPECT_NEAR(c[m], qc, 1e-7) << m;
        EXPECT_NEAR(s[m], qs, 1e-7) << m;
    }
}
