// The FIR and IIR measures against filters written out by hand: a two-tap mean, an
// interpolating filter against "insert zeros, then convolve", decimation, the first-order
// recursion y_n = x_n + y_(n-1)/2 and its closed form for a step; and the tap files that are
// refused (short, long, not numbers, counts no file can hold, no taps, a[0] = 0).
#include "voltaic/signal_measures/measure_fir.h"
#include "voltaic/signal_measures/measure_iir.h"

#include "signal_run.h"
#include "voltaic_test/capture.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

using namespace signal_test;

namespace {

// A tap file of that content, in a directory of this process under the test's temporary
// directory, removed when the tests end.
std::string tap_file(std::string const& name, std::string const& content) {
    struct scratch {
        std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ("sig_filter_" + std::to_string(::getpid()));
        scratch() { std::filesystem::create_directories(dir); }
        ~scratch() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    };
    static scratch const where;
    std::string const path = (where.dir / name).string();
    std::ofstream(path) << content;
    return path;
}

// y_i = sin(i) + i/10 at t_i = i us: no two neighbours alike.
std::vector<std::pair<double, double>> input(int n) {
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i < n; ++i)
        pts.emplace_back(i * 1e-6, std::sin(i) + i / 10.0);
    return pts;
}

struct filter_run {
    filter_run(char const* kind, std::string const& file, numbers const& parameters,
               std::vector<std::pair<double, double>> const& pts)
        : run(kind, parameters, {}, "m", texts{{"args_tap_file_name", file}}) {
        if (!run.save())
            return;
        run.feed(pts);
        status = run.finish();
        for (auto const& m : out.seen)
            text += m.args.empty() ? "" : m.args.front();
        auto const it = heard.records.find("m.filtered_result");
        if (it != heard.records.end()) {
            sent = true;
            for (auto const& [at, value] : it->second.waveform) {
                times.push_back(at.values.back().value);
                values.push_back(value);
            }
        }
    }
    record_listener heard;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run run;
    granite::status status;
    std::string text;
    bool sent = false;
    std::vector<double> times;
    std::vector<double> values;
};

} // namespace

// "2 0.5 0.5" (no line end after the last tap): n - 1 points, each the mean of a sample and
// the one before, on the later one's time. (The name is a quoted text here; the netlist test
// gives it as a bare name.)
TEST(measure_fir, two_tap_mean) {
    auto const pts = input(20);
    filter_run r("fir", tap_file("mean", "2 0.5 0.5"), {}, pts);
    EXPECT_EQ(r.status.state, 0) << r.text;
    ASSERT_EQ(r.values.size(), 19U);
    for (std::size_t i = 1; i < pts.size(); ++i) {
        EXPECT_DOUBLE_EQ(r.times[i - 1], pts[i].first);
        EXPECT_NEAR(r.values[i - 1], (pts[i].second + pts[i - 1].second) / 2, 1e-15);
    }
}

// Interpolation by L inserts L - 1 zeros after each sample and convolves with the taps: the
// output at the fine index L i + k is sum_j tap_j u_(L i + k - j). L = 2 with 5 taps has
// P = 3 taps a phase, so outputs start at the third sample, two per sample, the second halfway
// to the next sample (the last sample's beyond it by half the last interval). Scale 3.
TEST(measure_fir, interpolation_is_zero_stuffing_then_convolution) {
    std::vector<double> const taps{0.1, -0.2, 0.5, 0.3, 0.05};
    auto pts = input(12);
    pts.back().first += 0.5e-6; // an uneven last interval
    std::string const path = tap_file("interp", "5\n0.1 -0.2 0.5\n0.3 0.05\n\n");
    filter_run r("fir", path, {{"args_interpolation_ratio", 2}, {"args_scale_factor", 3}}, pts);
    EXPECT_EQ(r.status.state, 0) << r.text;
    std::size_t const n = pts.size();
    ASSERT_EQ(r.values.size(), 2 * (n - 2));
    std::vector<double> u(2 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        u[2 * i] = pts[i].second;
    for (std::size_t i = 2; i < n; ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            double expected = 0.0;
            for (std::size_t j = 0; j < taps.size(); ++j)
                if (2 * i + k >= j)
                    expected += 3 * taps[j] * u[2 * i + k - j];
            std::size_t const out = 2 * (i - 2) + k;
            EXPECT_NEAR(r.values[out], expected, 1e-14) << i << " " << k;
            double const step =
                i + 1 < n ? pts[i + 1].first - pts[i].first : pts[i].first - pts[i - 1].first;
            EXPECT_DOUBLE_EQ(r.times[out], pts[i].first + step * k / 2);
        }
    }
    EXPECT_DOUBLE_EQ(r.times.back(), pts[n - 1].first + 0.75e-6);
}

// Decimation keeps the sub-samples s >= R with s - R divisible by M: M = 3 with index 1 the
// second, fifth, ...; index 4 the same (and it is stored as 1); index -2 behaves as 0.
TEST(measure_fir, decimation) {
    auto const pts = input(15);
    std::string const path = tap_file("one", "1 1\n");
    struct row {
        double index;
        std::size_t first;
        std::int32_t stored;
    };
    for (row const w : {row{1, 1, 1}, row{4, 1, 1}, row{0, 0, 0}, row{-2, 0, -2}}) {
        SCOPED_TRACE(w.index);
        filter_run r("fir", path,
                     {{"args_decimation_ratio", 3}, {"args_decimation_index", w.index}}, pts);
        EXPECT_EQ(r.status.state, 0) << r.text;
        std::vector<double> expected;
        for (std::size_t s = w.first; s < pts.size(); s += 3)
            expected.push_back(pts[s].second);
        EXPECT_EQ(r.values, expected);
        EXPECT_EQ(dynamic_cast<vo::measure_fir*>(r.run.m)->decimation_index, w.stored);
    }
}

// A scale of 0 gives zeros; a count of 0 gives no point but still sends the result; fewer
// samples than taps a phase fail.
TEST(measure_fir, scale_zero_taps_and_too_few_samples) {
    filter_run zero("fir", tap_file("mean0", "2 0.5 0.5\n"), {{"args_scale_factor", 0}}, input(5));
    EXPECT_EQ(zero.values, std::vector<double>(4, 0.0));
    filter_run none("fir", tap_file("none", "0\n"), {}, input(5));
    EXPECT_EQ(none.status.state, 0) << none.text;
    EXPECT_TRUE(none.sent);
    EXPECT_TRUE(none.values.empty());
    filter_run few("fir", tap_file("four", "4 1 1 1 1"), {}, input(3));
    EXPECT_EQ(few.status.state, 2);
    EXPECT_NE(few.text.find("Too few (<4) data points found"), std::string::npos) << few.text;
}

// Tap files that are refused at finalize: each prints its line (naming the file), sends
// nothing and returns state 2 with code 37. A file short by one tap is refused also when
// white space follows the last tap.
TEST(measure_fir, refused_tap_files) {
    struct row {
        char const* name;
        char const* content;
        char const* line;
    };
    std::vector<row> const rows{
        {"short", "5 1 2", "ERROR: Found 2 taps; 5 expected in tap file "},
        {"short_by_one", "3 1 2 \n", "ERROR: Found 2 taps; 3 expected in tap file "},
        {"long", "2 1 2 3", "ERROR: Found more values in tap file after 2 taps ("},
        {"trailing_text", "2 1 2 end", "ERROR: Found more values in tap file after 2 taps ("},
        {"huge", "1099511627776 1 2", "ERROR: m: tap file "},
        {"word", "2 1 x", "ERROR: m: tap 2 in tap file "},
        {"negative", "-2 1 1", "ERROR: m: the tap count in tap file "},
        {"fraction", "1.5 1 1", "ERROR: m: the tap count in tap file "},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.name);
        std::string const path = tap_file(w.name, w.content);
        filter_run r("fir", path, {}, input(10));
        EXPECT_EQ(r.status.state, 2);
        EXPECT_EQ(r.status.code, 37);
        EXPECT_FALSE(r.sent);
        EXPECT_NE(r.text.find(w.line), std::string::npos) << r.text;
        EXPECT_NE(r.text.find(path), std::string::npos) << r.text;
    }
    EXPECT_NE(filter_run("fir", tap_file("huge2", "1099511627776 1 2"), {}, input(3))
                  .text.find("cannot hold 1099511627776 taps in its 17 bytes"),
              std::string::npos);
}

// Nothing at the path refuses the measure at creation; a file gone by finalize, or no name
// at all, fails there with the open line; ratios below 1 are refused at creation.
TEST(measure_fir, missing_files_and_ratios) {
    {
        voltaic_test::message_capture cap;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run r("fir", {}, {}, "m1", {}, {{"args_tap_file_name", "nofile"}});
        EXPECT_EQ(r.made, nullptr);
        EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-9 fir|m1"});
        ASSERT_EQ(out.seen.size(), 1U);
        EXPECT_EQ(out.seen.front().args.front(), "ERROR: m1: Can not open file: nofile\n");
    }
    std::string const path = tap_file("gone", "1 1");
    filter_run gone("fir", path, {}, {});
    (void)gone;
    {
        record_listener heard;
        voltaic_test::message_capture out{{"vlt/stdout_string"}};
        signal_run r("fir", {}, {}, "m", {{"args_tap_file_name", path}});
        ASSERT_TRUE(r.save());
        r.feed(input(3));
        std::filesystem::remove(path);
        auto const s = r.finish();
        EXPECT_EQ(s.state, 2);
        EXPECT_EQ(s.code, 37);
        ASSERT_FALSE(out.seen.empty());
        EXPECT_EQ(out.seen.back().args.front(), "ERROR: m: Can not open file: " + path + "\n");
        EXPECT_TRUE(heard.records.empty());
    }
    {
        signal_run r("fir", {});
        ASSERT_TRUE(r.save());
        r.feed(input(3));
        EXPECT_EQ(r.finish().code, 37) << "no name, no file";
    }
    for (auto const& [key, value] : numbers{{"args_interpolation_ratio", 0},
                                            {"args_decimation_ratio", 0.4},
                                            {"args_decimation_ratio", -3},
                                            {"args_interpolation_ratio", 1e12}}) {
        SCOPED_TRACE(key);
        voltaic_test::message_capture cap;
        signal_run r("fir", {{key, value}}, {}, "m", {{"args_tap_file_name", path}});
        EXPECT_EQ(r.made, nullptr);
        signal_run named("fir", {{key, value}});
        EXPECT_EQ(named.made, nullptr);
        EXPECT_EQ(cap.count("MEASUREMENT-9"), 2U);
    }
}

// No samples: the error line, state 2.
TEST(measure_fir, no_samples) {
    filter_run r("fir", tap_file("mean1", "2 0.5 0.5"), {}, {});
    EXPECT_EQ(r.status.state, 2);
    EXPECT_NE(r.text.find("No waveform data found!"), std::string::npos);
    filter_run i("iir", tap_file("unit1", "1 1 1 1"), {}, {});
    EXPECT_EQ(i.status.state, 2);
    EXPECT_NE(i.text.find("No waveform data found!"), std::string::npos);
}

// (1; 1) passes the input through; a = (1, -0.5) feeds back half the previous output: for a
// step, y_n = 2 - 0.5^n; a[0] = 2 halves everything, the scale factor 2 doubles only the
// numerator; b = (1, -1) is the first difference. One point per sample on its own time.
TEST(measure_iir, recursions_in_closed_form) {
    auto const pts = input(12);
    filter_run unit("iir", tap_file("unit", "1 1\n1 1\n"), {}, pts);
    EXPECT_EQ(unit.status.state, 0) << unit.text;
    ASSERT_EQ(unit.values.size(), pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        EXPECT_DOUBLE_EQ(unit.values[i], pts[i].second);
        EXPECT_DOUBLE_EQ(unit.times[i], pts[i].first);
    }
    auto const step = samples(0, 1e-5, 10, [](double) { return 1.0; });
    struct row {
        char const* content;
        double scale;
        double gain; // y_n = gain (2 - 0.5^n)
    };
    for (row const& w :
         {row{"1 1 2 1 -0.5", 1, 1}, row{"1 1 2 2 -1", 1, 0.5}, row{"1 1 2 1 -0.5", 2, 2}}) {
        SCOPED_TRACE(w.content);
        filter_run r("iir", tap_file("half", w.content), {{"args_scale_factor", w.scale}}, step);
        EXPECT_EQ(r.status.state, 0) << r.text;
        ASSERT_EQ(r.values.size(), step.size());
        for (std::size_t n = 0; n < step.size(); ++n)
            EXPECT_NEAR(r.values[n], w.gain * (2 - std::pow(0.5, static_cast<double>(n))), 1e-14)
                << n;
    }
    filter_run diff("iir", tap_file("diff", "2 1 -1 1 1"), {}, pts);
    ASSERT_EQ(diff.values.size(), pts.size());
    EXPECT_DOUBLE_EQ(diff.values[0], pts[0].second);
    for (std::size_t i = 1; i < pts.size(); ++i)
        EXPECT_NEAR(diff.values[i], pts[i].second - pts[i - 1].second, 1e-14);
}

// Refused tap files: the lines of the file's faults (each naming the file), state 2, code
// 37, nothing sent; a[0] = 0 and a group without taps are refused rather than divided by.
TEST(measure_iir, refused_tap_files) {
    struct row {
        char const* name;
        char const* content;
        char const* line;
    };
    std::vector<row> const rows{
        {"empty", "", "ERROR: Incorrect number of numerator taps in tap file "},
        {"short_b", "2 1", "ERROR: Incorrect number of numerator taps in tap file "},
        {"no_a", "1 1\n", "ERROR: No denominator taps found in tap file "},
        {"short_a", "1 1 2 1 ", "ERROR: Found 1 denominator taps; 2 expected in tap file "},
        {"long", "1 1 1 1 5", "ERROR: Found more values in tap file after 1 denominator taps ("},
        {"a0", "1 1 2 0 1", "ERROR: m: the first denominator tap in tap file "},
        {"no_b", "0 1 1", "ERROR: m: tap file "},
        {"zero_a", "1 1 0", "ERROR: m: tap file "},
        {"huge", "1 1 1099511627776 1", "ERROR: m: tap file "},
        {"word", "1 1 1 one", "ERROR: m: denominator tap 1 in tap file "},
    };
    for (row const& w : rows) {
        SCOPED_TRACE(w.name);
        std::string const path = tap_file(std::string("iir_") + w.name, w.content);
        filter_run r("iir", path, {}, input(6));
        EXPECT_EQ(r.status.state, 2);
        EXPECT_EQ(r.status.code, 37);
        EXPECT_FALSE(r.sent);
        EXPECT_NE(r.text.find(w.line), std::string::npos) << r.text;
        EXPECT_NE(r.text.find(path), std::string::npos) << r.text;
    }
    voltaic_test::message_capture cap;
    voltaic_test::message_capture out{{"vlt/stdout_string"}};
    signal_run missing("iir", {}, {}, "m2", {}, {{"args_tap_file_name", "nofile"}});
    EXPECT_EQ(missing.made, nullptr);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"vlt/error MEASUREMENT-9 iir|m2"});
    EXPECT_EQ(out.seen.front().args.front(), "ERROR: m2: Can not open file: nofile\n");
}
