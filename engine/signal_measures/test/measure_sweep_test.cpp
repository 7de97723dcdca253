// The kinds of a DC or temperature sweep on curves in closed form: the dynamic range of a
// clipping stage (and of an inverting one), the temperature range of a parabolic bandgap
// curve, and the dropout of a regulator whose output follows its input less a fixed drop.
#include "voltaic/signal_measures/measure_bandgap_temp_range.h"
#include "voltaic/signal_measures/measure_dynamic_range.h"
#include "voltaic/signal_measures/measure_regulator_dropout_voltage.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace signal_test;

namespace {

struct sweep_run {
    sweep_run(char const* kind, numbers const& parameters, texts const& strings = {})
        : run(kind, parameters, {}, "m", strings) {}
    // Feeds (x, signal) and, for dynamic_range, the input u = x through the measure cell "u".
    void go(std::vector<std::pair<double, double>> const& pts, bool with_input = false) {
        if (!run.save())
            return;
        auto* u = run.owner.measurements.get_measure_storage("u");
        for (auto const& [x, y] : pts) {
            if (with_input)
                u->set_double(x);
            run.m->signal_cell.set_double(y);
            run.last = point_at(x);
            EXPECT_EQ(run.m->evaluate(run.last).state, 0);
        }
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

// out = 10 u clipped to [-1, 4], u from -1 to 1 in steps of 0.01: the gain is 10 between
// the clips, 0 outside (against 19 dB, 8.9). The low limit is the output of the earlier point of
// the first pair whose gain reaches the minimum (-1, at u = -0.1), the high limit that of the first
// later pair below it (4, at u = 0.4). Inverted (out = -10 u), the smaller value still comes first.
TEST(measure_dynamic_range, a_clipping_stage) {
    auto stage = [](double sign) {
        return samples(-1, 1, 200,
                       [sign](double u) { return std::clamp(sign * 10 * u, -1.0, 4.0); });
    };
    for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(sign);
        sweep_run r("dynamic_range", {{"args_mingain", 19}}, {{"args_input", "meas(u)"}});
        r.go(stage(sign), true);
        EXPECT_EQ(r.status.state, 0) << r.text;
        EXPECT_NEAR(r.heard.single("m.LowLimit"), -1, 1e-12);
        EXPECT_NEAR(r.heard.single("m.HighLimit"), 4, 1e-12);
    }
    // 0 dB asks for a gain of 1; a gain that stays above it runs to the last point's output.
    sweep_run rising("dynamic_range", {{"args_mingain", 0}}, {{"args_input", "meas(u)"}});
    rising.go(samples(0, 1, 10, [](double u) { return 2 * u; }), true);
    EXPECT_NEAR(rising.heard.single("m.LowLimit"), 0, 1e-12);
    EXPECT_NEAR(rising.heard.single("m.HighLimit"), 2, 1e-12);
    // Never reaching the minimum: the two extreme doubles.
    sweep_run flat("dynamic_range", {{"args_mingain", 40}}, {{"args_input", "meas(u)"}});
    flat.go(samples(0, 1, 10, [](double u) { return 2 * u; }), true);
    EXPECT_EQ(flat.heard.single("m.LowLimit"), std::numeric_limits<double>::max());
    EXPECT_EQ(flat.heard.single("m.HighLimit"), -std::numeric_limits<double>::max());
    // A flat input step with a changing output counts as a gain above any minimum.
    sweep_run step("dynamic_range", {{"args_mingain", 60}}, {{"args_input", "meas(u)"}});
    step.go({{0, 0}, {0, 1}, {1, 1.5}}, true);
    EXPECT_NEAR(step.heard.single("m.LowLimit"), 0, 1e-12);
    EXPECT_NEAR(step.heard.single("m.HighLimit"), 1, 1e-12);
}

TEST(measure_dynamic_range, refusals) {
    struct row {
        numbers parameters;
        texts strings;
        char const* line;
    };
    for (row const& w :
         {row{{{"args_mingain", 20}},
              {},
              "*Error* m: Input reference signal (input) needs to be specified.\n"},
          row{{{"args_mingain", 20}, {"args_input", 3}},
              {},
              "*Error* m: Input reference signal (input) needs to be a signal.\n"},
          row{{},
              {{"args_input", "meas(u)"}},
              "*Error* m: Minimum acceptable gain (mingain) needs to be specified.\n"}}) {
        SCOPED_TRACE(w.line);
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run r("dynamic_range", w.parameters, {}, "m", w.strings);
        EXPECT_EQ(r.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        ASSERT_FALSE(out.seen.empty());
        EXPECT_EQ(out.seen.front().args.front(), w.line);
    }
}

// v(T) = 1.2 - 1e-6 (T - 30)^2 over -40..125 C in steps of 1: the peak at 30 C; 99 % of it
// (0.012 V below) lies at 30 + sqrt(1.2e4) = 139.5 C, past the sweep (the last point and a
// warning), and 99.9 % at 30 -+ sqrt(1200) = 64.64 and -4.64 C. Percentage 0 is 100 %: the
// peak temperature itself.
TEST(measure_bandgap_temp_range, a_parabolic_curve) {
    auto curve = samples(-40, 125, 165, [](double t) { return 1.2 - 1e-6 * (t - 30) * (t - 30); });
    struct row {
        numbers parameters;
        double expected;
        double tolerance; // the chord of the parabola between samples
        char const* warning;
    };
    double const d = std::sqrt(1200.0);
    for (row const& w :
         {row{{{"args_tempside", 1}}, 125, 0, "crossing not found beyond peak! Using last point."},
          row{{{"args_tempside", 1}, {"args_percentage", 99.9}}, 30 + d, 2e-2, nullptr},
          row{{{"args_tempside", -3}, {"args_percentage", 99.9}}, 30 - d, 2e-2, nullptr},
          row{{{"args_tempside", 1}, {"args_percentage", 0}}, 30, 0, nullptr},
          row{{{"args_tempside", -1}, {"args_percentage", 50}},
              -40,
              0,
              "crossing not found before peak! Using first point."}}) {
        sweep_run r("bandgap_temp_range", w.parameters);
        r.go(curve);
        EXPECT_EQ(r.status.state, 0) << r.text;
        EXPECT_NEAR(r.heard.single("m.temperature"), w.expected, w.tolerance) << r.text;
        EXPECT_EQ(r.run.m->get_units(), "degreeC");
        if (w.warning != nullptr)
            EXPECT_NE(r.text.find(w.warning), std::string::npos) << r.text;
        else
            EXPECT_EQ(r.text.find("WARNING"), std::string::npos) << r.text;
    }
    // A threshold that falls on a sample gives its temperature: 1.2 - 1e-6 * 100 at 40 C.
    sweep_run on("bandgap_temp_range",
                 {{"args_tempside", 1}, {"args_percentage", 100 * (1.2 - 1e-4) / 1.2}});
    on.go(curve);
    EXPECT_NEAR(on.heard.single("m.temperature"), 40, 1e-6);
}

// Curves that are no bandgap (flat step in the rise, two humps, monotonic) and no samples
// fail with their line; the refusals at creation.
TEST(measure_bandgap_temp_range, not_a_bandgap_and_refusals) {
    for (auto const& pts :
         {std::vector<std::pair<double, double>>{{0, 1}, {1, 2}, {2, 2}, {3, 1}},
          std::vector<std::pair<double, double>>{{0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}},
          std::vector<std::pair<double, double>>{{0, 1}, {1, 2}, {2, 3}}}) {
        sweep_run r("bandgap_temp_range", {{"args_tempside", 1}});
        r.go(pts);
        EXPECT_EQ(r.status.state, 2);
        EXPECT_EQ(r.status.code, 37);
        EXPECT_NE(r.text.find("This doesn't look like a bandgap."), std::string::npos) << r.text;
        EXPECT_TRUE(r.heard.records.empty());
    }
    sweep_run none("bandgap_temp_range", {{"args_tempside", 1}});
    none.go({});
    EXPECT_NE(none.text.find("No temperature points found in waveform!"), std::string::npos);
    struct row {
        numbers parameters;
        char const* line;
    };
    char const* const side = "Error: m: tempside needs to be specified (1 for high side "
                             "temperatue or -1 for low side temperature)\n";
    for (row const& w : {row{{{"args_tempside", 1}, {"args_percentage", -5}},
                             "Error: m: percent should be less than 100\n"},
                         row{{{"args_tempside", 1}, {"args_percentage", 100.5}},
                             "Error: m: percent should be less than 100\n"},
                         row{{}, side}, row{{{"args_tempside", 0.4}}, side}}) {
        SCOPED_TRACE(w.line);
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run r("bandgap_temp_range", w.parameters);
        EXPECT_EQ(r.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
        EXPECT_EQ(out.seen.front().args.front(), w.line);
    }
}

// A regulator of 5 V out with a pass drop of 0.3 V: out = min(5, in - 0.3), the input
// falling from 8 V to 4 V in steps of 0.1 V. The reference at "start" (interpolated between
// samples, or a sample's own) less "drop" is the threshold; the dropout is where out - which
// is in - 0.3 below 5.3 V - reaches it.
TEST(measure_regulator_dropout_voltage, a_falling_sweep) {
    auto const sweep = samples(8, 4, 40, [](double in) { return std::min(5.0, in - 0.3); });
    struct row {
        numbers parameters;
        double expected;
    };
    // Drop 0: the threshold is the reference itself, met by the next point (5 V at 7.9 V),
    // which reports the point before it.
    std::vector<row> const rows{{{{"args_drop", 0.1}}, 5.2},
                                {{{"args_start", 6.05}, {"args_drop", 0.1}}, 5.2},
                                {{{"args_start", 7}, {"args_drop", 0.25}}, 5.05},
                                {{{"args_drop", 0}}, 8},
                                {{{"args_drop", 0.05}}, 5.25}};
    for (row const& w : rows) {
        sweep_run r("regulator_dropout_voltage", w.parameters);
        r.go(sweep);
        EXPECT_EQ(r.status.state, 0) << r.text;
        EXPECT_NEAR(r.heard.single("m"), w.expected, 1e-9) << r.text;
        EXPECT_EQ(r.run.m->get_units(), "volts");
    }
    // A rising sweep whose start lies between samples takes the output interpolated there.
    sweep_run rising("regulator_dropout_voltage", {{"args_start", 0.55}, {"args_drop", 0.5}});
    rising.go(samples(0, 2, 20, [](double in) { return in <= 1 ? 3 * in : 3 - 3 * (in - 1); }));
    // Reference 1.65 at 0.55; threshold 1.15 crossed on the way down at in = 1 + 1.85/3.
    EXPECT_NEAR(rising.heard.single("m"), 1 + 1.85 / 3, 1e-9) << rising.text;
}

TEST(measure_regulator_dropout_voltage, failures) {
    sweep_run never("regulator_dropout_voltage", {{"args_start", 10}, {"args_drop", 0.1}});
    never.go(samples(0, 5, 10, [](double in) { return in; }));
    EXPECT_EQ(never.status.state, 2);
    EXPECT_EQ(never.status.code, 37);
    EXPECT_NE(never.text.find("*Error* m: Cannot determine dropout voltage: Regulator output "
                              "never drops below -1e+308\n"),
              std::string::npos)
        << never.text;
    EXPECT_TRUE(never.heard.records.empty());
    sweep_run flat("regulator_dropout_voltage", {{"args_drop", 0.1}});
    flat.go(samples(0, 5, 10, [](double) { return 3.3; }));
    EXPECT_NE(flat.text.find("never drops below 3.2\n"), std::string::npos) << flat.text;
    voltaic_test::message_capture cap;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run refused("regulator_dropout_voltage", {});
    EXPECT_EQ(refused.made, nullptr);
    EXPECT_EQ(cap.count("MEASUREMENT-9"), 1U);
    ASSERT_EQ(out.seen.size(), 2U);
    EXPECT_EQ(
        out.seen[0].args.front(),
        "*Warning* m: Start sweep voltage not specified; starting from first point of sweep.\n");
    EXPECT_EQ(out.seen[1].args.front(), "*Error* m: Voltage drop value needs to be specified.\n");
}
