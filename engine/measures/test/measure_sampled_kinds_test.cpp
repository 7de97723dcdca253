// The kinds that keep their samples (delay, settle, slew), the derivative and the two counting
// kinds, made by the factory and fed sampled signals, each against the closed form of its
// samples; their refusals of bad parameters and their finalize failures.
#include "voltaic/measures/measure_count.h"
#include "voltaic/measures/measure_delay.h"
#include "voltaic/measures/measure_deriv.h"
#include "voltaic/output/header.h"

#include "kind_run.h"
#include "voltaic_test/capture.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

using namespace kinds_test;

namespace {

// Every record sent as "output::measure_result", by result name.
class record_listener : public osprey::event::tracker {
public:
    record_listener() {
        track(vo::events::nsMeasureResult.connect(
            [this](osprey::id, vo::output_id const&, vo::measure_result* r) {
                records[r->name] = *r;
            }));
    }
    ~record_listener() override { disconnect_all(); }
    [[nodiscard]] double single(std::string const& name) const {
        auto const it = records.find(name);
        if (it == records.end() || it->second.values.size() != 1)
            return std::nan("");
        return it->second.values.front();
    }
    std::map<std::string, vo::measure_result> records;
};

// The delay waveform's values of a run over those samples.
std::vector<double> delays(std::vector<std::pair<char const*, double>> const& numbers,
                           std::vector<std::pair<double, double>> const& pts) {
    record_listener heard;
    kind_run k("delay", numbers);
    if (k.m == nullptr)
        return {};
    (void)k.feed(pts);
    EXPECT_EQ(k.finish_status().state, 0);
    std::vector<double> out;
    auto const it = heard.records.find("m.delay");
    EXPECT_NE(it, heard.records.end());
    if (it == heard.records.end())
        return out;
    EXPECT_EQ(it->second.kind_text, "measure_delay");
    EXPECT_EQ(it->second.result_form, vo::measure_result::evWaveform);
    EXPECT_EQ(k.m->get_units(), "seconds");
    for (std::size_t i = 0; i < it->second.waveform.size(); ++i) {
        auto const& [at, value] = it->second.waveform[i];
        EXPECT_EQ(at.values.back().value, pts[i].first) << "each value at its sample";
        out.push_back(value);
    }
    return out;
}

std::vector<double> unwrapped(std::vector<double> phase, double threshold, double step) {
    vo::measure_delay m("u");
    m.unwrap_threshold = threshold;
    for (double y : phase)
        m.samples.record(0.0, y);
    m.unwrap_phase(step);
    return {m.samples.y_samples.begin(), m.samples.y_samples.end()};
}

// The text written on "vlt/stdout_string", the pieces joined.
std::string stdout_text(voltaic_test::message_capture const& cap) {
    std::string text;
    for (auto const& m : cap.seen)
        for (auto const& a : m.args)
            text += a;
    return text;
}

} // namespace

// A phase falling 1 degree per hertz from -10 degrees at 10 Hz: the group delay 1/360 s at
// every sample, the first one included; the phase delay -phi/f/360; the unwrapped phase itself
// under "seconds".
TEST(measure_sampled_kinds, delay_of_a_linear_phase) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 1; i <= 6; ++i)
        pts.emplace_back(10.0 * i, -10.0 * i);
    for (double d : delays({}, pts))
        EXPECT_NEAR(d, 1.0 / 360, 1e-15);
    for (double d : delays({{"args_type", 3}}, pts))
        EXPECT_NEAR(d, 1.0 / 360, 1e-14) << "a parabola through a line is the line";
    for (double d : delays({{"args_type", 2}}, pts))
        EXPECT_NEAR(d, 1.0 / 360, 1e-15) << "phi/f is constant too";
    auto const phase = delays({{"args_type", 0}}, pts);
    ASSERT_EQ(phase.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        EXPECT_EQ(phase[i], pts[i].second);
    // The phase in radians: one turn is 2 pi.
    std::vector<std::pair<double, double>> rad;
    for (auto const& [f, y] : pts)
        rad.emplace_back(f, y * std::acos(-1.0) / 180);
    for (double d : delays({{"args_type", 1}, {"args_phase", 1}}, rad))
        EXPECT_NEAR(d, 1.0 / 360, 1e-12);
}

// Type 3 through exactly three samples of y = 2x^2 - 3x + 1 fits that parabola and takes its
// slope 4x - 3 at each; type 2 at a frequency of exactly 0 gives +-1e30.
TEST(measure_sampled_kinds, delay_of_a_parabola_and_at_zero_frequency) {
    auto const q = delays({{"args_type", 3}}, {{1, 0}, {2, 3}, {4, 21}});
    ASSERT_EQ(q.size(), 3U);
    EXPECT_NEAR(q[0], -1.0 / 360, 1e-13);
    EXPECT_NEAR(q[1], -5.0 / 360, 1e-13);
    EXPECT_NEAR(q[2], -13.0 / 360, 1e-13);
    auto const p = delays({{"args_type", 2}}, {{0, -5}, {1, -6}, {2, -7}});
    ASSERT_EQ(p.size(), 3U);
    EXPECT_EQ(p[0], 1e30) << "a negative phase at 0 Hz";
    EXPECT_NEAR(p[1], 6.0 / 360, 1e-15);
    auto const zero = delays({{"args_type", 2}}, {{0, 0}, {1, -6}, {2, -7}});
    ASSERT_FALSE(zero.empty());
    EXPECT_EQ(zero[0], -1e30);
}

// Jumps of at least the threshold are removed by whole steps, counted in one go; the first
// sample is compared with 0. A threshold at or below half a step, whose loop of single steps
// would never end, takes the nearest multiple.
TEST(measure_sampled_kinds, unwrap_phase) {
    EXPECT_EQ(unwrapped({-10, 170}, 150, 180), (std::vector<double>{-10, -10}));
    EXPECT_EQ(unwrapped({-100, -170, 170}, 150, 180), (std::vector<double>{-100, -170, -190}));
    EXPECT_EQ(unwrapped({0, 500}, 150, 180), (std::vector<double>{0, 140})) << "two steps";
    EXPECT_EQ(unwrapped({0, -700}, 150, 180), (std::vector<double>{0, 20})) << "four steps";
    EXPECT_EQ(unwrapped({400}, 150, 180), (std::vector<double>{40}));
    EXPECT_EQ(unwrapped({0, 100, 290}, 150, 180), (std::vector<double>{0, 100, 110}));
    // 270 against 0 with threshold 60: single steps would swing between 90 and -90.
    auto const narrow = unwrapped({0, 270, 275}, 60, 180);
    ASSERT_EQ(narrow.size(), 3U);
    EXPECT_EQ(narrow[1], -90.0);
    EXPECT_EQ(narrow[2], -85.0);
    // Radians with the default threshold leave a wrapped phase alone.
    EXPECT_EQ(unwrapped({3.0, -3.0, 3.0}, 150, 3.14159274), (std::vector<double>{3.0, -3.0, 3.0}));
}

// "args_type" is truncated toward zero and checked unsigned; "args_phase" likewise.
TEST(measure_sampled_kinds, delay_parameters) {
    struct row {
        std::vector<std::pair<char const*, double>> numbers;
        int type; // -1: refused
        char const* message;
    };
    std::vector<row> const rows{
        {{{"args_type", 1.9}}, 1, ""},
        {{{"args_type", -0.5}}, 0, ""},
        {{{"args_type", 3}}, 3, ""},
        {{{"args_type", 4}}, -1, "MEASUREMENT-14"},
        {{{"args_type", -1}}, -1, "MEASUREMENT-14"},
        {{{"args_type", 1e300}}, -1, "MEASUREMENT-14"},
        {{{"args_type", 1}, {"args_phase", 2}}, -1, "MEASUREMENT-15"},
        {{{"args_type", 1}, {"args_phase", -1}}, -1, "MEASUREMENT-15"},
    };
    for (row const& r : rows) {
        voltaic_test::message_capture cap({"vlt/error"});
        vo::measure_factory f("gd");
        f.parameters.set_param("function", std::string("delay"), false);
        for (auto const& [key, value] : r.numbers)
            f.parameters.set_param(key, value, false);
        std::unique_ptr<vo::measure> made(
            f.create_measure("gd", vo::measure_scope(vo::measure_scope::evTop, ""), {}));
        if (r.type < 0) {
            EXPECT_EQ(made, nullptr);
            EXPECT_EQ(cap.lines(), (std::vector<std::string>{"vlt/error " + std::string(r.message),
                                                             "vlt/error MEASUREMENT-9 delay|gd"}));
            continue;
        }
        auto* d = dynamic_cast<vo::measure_delay*>(made.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->delay_type, r.type);
        EXPECT_TRUE(cap.lines().empty());
    }
    // A negative threshold with radians is given in degrees.
    kind_run k("delay", {{"args_type", 0}, {"args_phase", 1}, {"args_unwrap", -150}});
    ASSERT_NE(k.m, nullptr);
    (void)k.feed({{1, 0}, {2, 3.0}, {3, 3.1}});
    EXPECT_EQ(k.finish_status().state, 0);
    EXPECT_NEAR(dynamic_cast<vo::measure_delay*>(k.m)->unwrap_threshold, 2.61799395, 1e-8);
    EXPECT_NEAR(dynamic_cast<vo::measure_delay*>(k.m)->samples.y_samples[1], 3.0 - 3.14159274,
                1e-12);
}

// Too few samples, or a slew without its crossings, are data errors of the finalize: their
// text on standard output, state 2 and the measures' exit code.
TEST(measure_sampled_kinds, finalize_failures_return_code_37) {
    struct row {
        char const* function;
        std::vector<std::pair<char const*, double>> numbers;
        std::vector<std::pair<double, double>> samples;
        std::string text;
    };
    std::vector<row> const rows{
        {"delay",
         {},
         {{10, 0}, {20, -1}},
         "\n *** ERROR *** Too few frequency points found in waveform!\n"},
        {"delay",
         {{"trigger_on_at", 99}},
         {{10, 0}, {20, -1}},
         "\n *** ERROR *** No waveform data found!\n"},
        {"settle",
         {{"trigger_on_at", 99}},
         {{0, 0}, {1, 1}},
         "\n *** ERROR *** No waveform data found!\n"},
        {"slew",
         {{"trigger_on_at", 99}},
         {{0, 0}, {1, 1}},
         "\n *** ERROR *** No waveform data found!\n"},
        {"slew",
         {{"args_start_percent", 150}},
         {{0, 0}, {1, 1}},
         "*MEASURE ERROR*: (slew) m : Evaluation Error (Errors occurred during calculations.)\n"},
        {"slew",
         {},
         {{0, 1}},
         "*MEASURE ERROR*: (slew) m : Evaluation Error (Errors occurred during calculations.)\n"},
        {"settle",
         {{"args_min_end_value", 2}, {"args_max_end_value", 3}},
         {{0, 0}, {1, 1}},
         "\n *** ERROR *** End value (1) not in specified end value range [2, 3]\n"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.function + std::string(": ") + r.text);
        record_listener heard;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        kind_run k(r.function, r.numbers);
        ASSERT_NE(k.m, nullptr);
        (void)k.feed(r.samples);
        auto const st = k.finish_status();
        EXPECT_EQ(st.state, 2);
        EXPECT_EQ(st.code, 37);
        EXPECT_NE(stdout_text(out).find(r.text), std::string::npos) << stdout_text(out);
        if (r.text.find("End value") != std::string::npos) {
            // An end value out of range: only the settling time, 2 T.
            EXPECT_EQ(heard.single("m.settling_time"), 2.0);
            EXPECT_EQ(heard.records.count("m.settling_value"), 0U);
        } else {
            EXPECT_TRUE(heard.records.empty());
        }
    }
}

// The last entry into the band of 1 % around the final value 1, interpolated on the edge the
// signal crosses; a band never left reports 2 T with status 0; swapped limits are put in order.
TEST(measure_sampled_kinds, settle) {
    {
        record_listener heard;
        kind_run k("settle", {});
        (void)k.feed({{0, 0}, {1, 0.5}, {2, 1.2}, {3, 0.995}, {4, 1.0}});
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_NEAR(heard.single("m.settling_time"), 2 + 0.19 / 0.205, 1e-12) << "from above";
        EXPECT_EQ(heard.single("m.settling_value"), 1.0);
        EXPECT_EQ(heard.records["m.settling_time"].kind_text, "measure_settle");
    }
    {
        record_listener heard;
        kind_run k("settle", {{"args_accuracy", 10}, {"trigger_on_at", 0.5}});
        (void)k.feed({{0, 0}, {1, 0.5}, {2, 0.8}, {3, 0.95}, {4, 1.0}});
        EXPECT_EQ(k.finish_status().state, 0);
        // Below the band (0.9) last at 2: entry at 2 + (0.9 - 0.8)/0.15, from the start 0.5.
        EXPECT_NEAR(heard.single("m.settling_time"), 2 + 0.1 / 0.15 - 0.5, 1e-12);
    }
    {
        record_listener heard;
        voltaic_test::message_capture out({"vlt/stdout_string"});
        kind_run k("settle", {});
        (void)k.feed({{0, 1}, {1, 1.001}, {2, 1}});
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_NE(
            stdout_text(out).find(" *** ERROR *** First value (1) is in accuracy range [0.99, "
                                  "1.01] : simulation started too late\n"),
            std::string::npos)
            << stdout_text(out);
        EXPECT_EQ(heard.single("m.settling_time"), 4.0);
        EXPECT_EQ(heard.single("m.settling_value"), 1.0);
    }
    kind_run swapped("settle", {{"args_min_end_value", 2}, {"args_max_end_value", 1}});
    (void)swapped.feed({{0, 0}, {1, 1.5}, {2, 1.5}});
    EXPECT_EQ(swapped.finish_status().state, 0) << "1.5 lies in [1, 2]";
}

// Between 10 % and 90 % of the swing from the first to the last sample, in units per
// microsecond; a start level crossed several times takes the last crossing before the end
// crossing (start_type 0) or the first one.
TEST(measure_sampled_kinds, slew) {
    auto ramp = [](double x) { return x * 1e6; }; // 1 V per microsecond
    std::vector<std::pair<double, double>> rising;
    for (int i = 0; i <= 100; ++i)
        rising.emplace_back(i * 1e-8, ramp(i * 1e-8));
    {
        record_listener heard;
        kind_run k("slew", {});
        (void)k.feed(rising);
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_NEAR(heard.single("m.slew_rate"), 1.0, 1e-9);
        EXPECT_EQ(heard.records["m.slew_rate"].kind_text, "measure_slew");
    }
    {
        record_listener heard;
        kind_run k("slew", {});
        std::vector<std::pair<double, double>> falling;
        for (auto const& [x, y] : rising)
            falling.emplace_back(x, 1 - y);
        (void)k.feed(falling);
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_NEAR(heard.single("m.slew_rate"), -1.0, 1e-9);
    }
    std::vector<std::pair<double, double>> const bouncy{
        {0, 0}, {1, 0.2}, {2, 0.05}, {3, 0.2}, {4, 1.0}};
    double const t2 = 3 + 0.7 / 0.8;
    for (auto [type, t1] : {std::pair{0.0, 2 + 0.05 / 0.15}, std::pair{1.0, 0.5}}) {
        record_listener heard;
        kind_run k("slew", {{"args_start_type", type}});
        (void)k.feed(bouncy);
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_NEAR(heard.single("m.slew_rate"), 0.8 / (t2 - t1) * 1e-6, 1e-18) << type;
    }
}

// A window that opens between points starts with the interpolated sample at its start; the
// point at which it opened is not sampled, the next one is; it ends with the sample at the end
// trigger's time, after which nothing is sampled.
TEST(measure_sampled_kinds, samples_of_a_window_between_points) {
    kind_run k("slew", {{"trigger_on_at", 1.5}, {"trigger_off_at", 3.5}});
    (void)k.feed(samples(0, 5, 5, [](double x) { return 10 * x; }));
    auto const& s = dynamic_cast<vo::measure_slew*>(k.m)->samples;
    EXPECT_EQ(std::vector<double>(s.x_samples.begin(), s.x_samples.end()),
              (std::vector<double>{1.5, 3, 3.5}));
    EXPECT_EQ(std::vector<double>(s.y_samples.begin(), s.y_samples.end()),
              (std::vector<double>{15, 30, 35}));
}

// y = 3 x^2 at 0, 1, 2, 4: backward differences 0, 3, 9, 18; a start trigger at 2 uses the
// point before it; an end trigger at 2 keeps 9 for the rest of the run.
TEST(measure_sampled_kinds, deriv) {
    std::vector<std::pair<double, double>> const pts{{0, 0}, {1, 3}, {2, 12}, {4, 48}};
    kind_run plain("deriv", {});
    EXPECT_EQ(plain.feed(pts), (std::vector<double>{0, 3, 9, 18}));
    EXPECT_EQ(plain.finish_status().state, 0);
    kind_run started("deriv", {{"trigger_on_at", 2}});
    EXPECT_EQ(started.feed(pts).back(), 18.0);
    kind_run late("deriv", {{"trigger_on_at", 2}});
    EXPECT_EQ(late.feed({{0, 0}, {1, 3}, {2, 12}}).back(), 9.0);
    kind_run ended("deriv", {{"trigger_off_at", 2}});
    EXPECT_EQ(ended.feed(pts), (std::vector<double>{0, 3, 9, 9}));
    // A column of its own, "derivative" by default.
    vo::header h;
    plain.m->get_headers(h, osprey::id("kinds_run"));
    ASSERT_EQ(h.results.size(), 1U);
    EXPECT_EQ(h.results[0].units, "derivative");
    vo::measure_values values;
    plain.m->get_values(values);
    EXPECT_EQ(values.real_values.at(plain.m->get_result_id()), 18.0);
}

// Crossings or touches of the threshold in either direction; a sample exactly at the threshold
// counts twice; a window start between points counts from the interpolated value.
TEST(measure_sampled_kinds, count_transitions) {
    record_listener heard;
    kind_run square("count_transitions", {{"args_threshold", 0.5}});
    (void)square.feed({{0, 0}, {1, 1}, {2, 1}, {3, 0}, {4, 1}, {5, 0}});
    EXPECT_EQ(square.finish_status().state, 0);
    EXPECT_EQ(heard.single("m"), 4.0);
    EXPECT_EQ(heard.records["m"].kind_text, "measure_num_transitions");
    kind_run touch("count_transitions", {{"args_threshold", 0.5}}, "t");
    (void)touch.feed({{0, 0}, {1, 0.5}, {2, 1}});
    (void)touch.finish_status();
    EXPECT_EQ(heard.single("t"), 2.0);
    for (auto [threshold, count] : {std::pair{0.4, 0.0}, std::pair{0.6, 1.0}}) {
        kind_run k("count_transitions", {{"args_threshold", threshold}, {"trigger_on_at", 2.5}},
                   "w");
        (void)k.feed({{0, 0}, {2, 0}, {3, 1}});
        (void)k.finish_status();
        EXPECT_EQ(heard.single("w"), count) << threshold;
    }
    // An end trigger between points counts the step to its interpolated value: 0 -> 0.25 at 2.5
    // misses 0.5, and nothing after it counts.
    kind_run ended("count_transitions", {{"args_threshold", 0.5}, {"trigger_off_at", 2.5}}, "e");
    (void)ended.feed({{0, 1}, {1, 0.8}, {2, 0}, {3, 0.5}, {4, 1}});
    (void)ended.finish_status();
    EXPECT_EQ(heard.single("e"), 1.0);
    // Without a plain numeric threshold there is no measure.
    voltaic_test::message_capture cap({"vlt/error"});
    vo::measure_factory f("c");
    f.parameters.set_param("function", std::string("count_transitions"), false);
    EXPECT_EQ(f.create_measure("c", vo::measure_scope(vo::measure_scope::evTop, ""), {}), nullptr);
    f.parameters.set_param("args_threshold", std::string("half"), false);
    EXPECT_EQ(f.create_measure("c", vo::measure_scope(vo::measure_scope::evTop, ""), {}), nullptr);
    EXPECT_EQ(cap.lines(),
              (std::vector<std::string>{"vlt/error MEASUREMENT-9 count_transitions|c",
                                        "vlt/error MEASUREMENT-9 count_transitions|c"}));
}

// Limits 3 and 5 are stored as 4 and 6; without triggers the number of steps after the first
// point must lie between the two given values.
TEST(measure_sampled_kinds, count_timepoints) {
    kind_run made("count_timepoints", {{"args_min_timepoints", 3}, {"args_max_timepoints", 4.95}});
    auto* c = dynamic_cast<vo::measure_count_timepoints*>(made.m);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->min_timepoints, 4U);
    EXPECT_EQ(c->max_timepoints, 6U);
    for (auto [points, flag] : {std::pair{3, 1.0}, std::pair{4, 0.0}, std::pair{6, 0.0},
                                std::pair{7, 1.0}, std::pair{8, 1.0}}) {
        SCOPED_TRACE(points);
        record_listener heard;
        kind_run k("count_timepoints", {{"args_min_timepoints", 3}, {"args_max_timepoints", 5}});
        auto const cells = k.feed(samples(0, 1, points - 1, [](double x) { return x; }));
        if (points == 8) {
            EXPECT_EQ(cells[6], 0.0);
            EXPECT_EQ(cells[7], 1.0) << "raised at the eighth point";
        }
        EXPECT_EQ(k.finish_status().state, 0);
        EXPECT_EQ(heard.single("m"), flag);
        EXPECT_EQ(heard.records["m"].kind_text, "measure_count_timepoints");
    }
}

// The RC low-pass (tau 1 ms) over 10 Hz to 1 kHz in 100 steps: its phase -atan(2 pi f tau) in
// degrees gives, by differences, the group delay tau/(1 + (2 pi f tau)^2) at each interval's
// midpoint within 0.5 %.
TEST(measure_sampled_kinds, group_delay_of_an_rc) {
    double const tau = 1e-3;
    double const pi = std::acos(-1.0);
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < 100; ++i) {
        double const f = 10.0 + 10.0 * i;
        pts.emplace_back(f, -std::atan(2 * pi * f * tau) * 180 / pi);
    }
    auto const d = delays({{"args_type", 1}}, pts);
    ASSERT_EQ(d.size(), pts.size());
    for (std::size_t i = 0; i < d.size(); ++i) {
        std::size_t const j = i == 0 ? 1 : i;
        double const fm = 0.5 * (pts[j].first + pts[j - 1].first);
        double const w = 2 * pi * fm * tau;
        double const expected = tau / (1 + w * w);
        EXPECT_NEAR(d[i], expected, 5e-3 * expected) << pts[i].first;
    }
    // Near omega tau = 1 about half of tau.
    EXPECT_NEAR(d[15], 5.0e-4, 0.2e-4);
}
