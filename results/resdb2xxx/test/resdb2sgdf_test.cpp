// The signal data file converter: charts and waves of the analysis sets, their titles, the
// values as floats (read back from the file), thinning, and the output file's errors.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2sgdf.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <sgdfapi/file.h>

#include <osprey/event/tracker.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace fx = resdb2xxx_fixture;
namespace fs = std::filesystem;

namespace {

// One wave of a file's data part as read back.
struct sdf_wave {
    std::string name, units;
    // Decides how the data part is read: a complex point takes three floats, a real one two.
    bool is_complex = false;
    // x and y grow together, one entry a point; imag is filled for complex waves and stays empty
    // otherwise.
    std::vector<float> x, y, imag;
};

// A chart with its waves in file order, which the tests rely on when they index them.
struct sdf_chart {
    std::string name;
    std::vector<sdf_wave> waves;
};

// The data part of a signal data file: "Chart: " blocks after the set-ups, each wave's points
// as little-endian 4-byte floats.
std::vector<sdf_chart> read_sdf(std::string const& path) {
    std::string const file = resdb2xxx_test::slurp(path);
    std::vector<sdf_chart> charts;
    // A file without this marker gives an empty list, the same result as a file whose data part
    // holds no charts.
    std::size_t pos = file.find("#ChartSetupsEnd\n");
    if (pos == std::string::npos)
        return charts;
    // The length of the marker including its newline, which leaves pos on the first byte of the
    // data part.
    pos += 16;
    // Returns the text up to the next newline and moves pos past it. A last line without a newline
    // moves pos to the end of the file, which ends the main loop.
    auto line = [&]() {
        std::size_t const end = file.find('\n', pos);
        std::string l = file.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? file.size() : end + 1;
        return l;
    };
    // Gives the rest of the line after the key, or an empty string if the line does not start with
    // it.
    auto value = [](std::string const& l, std::string const& key) {
        return l.rfind(key, 0) == 0 ? l.substr(key.size()) : std::string();
    };
    // Puts the bits together from the highest byte down, so the result does not depend on the
    // host's byte order: bytes 00 00 80 3f give 0x3f800000, which is 1.0f. The cast to unsigned
    // char keeps bytes above 0x7f from being sign-extended into the upper bits.
    auto float_at = [&](std::size_t at) {
        std::uint32_t bits = 0;
        for (int k = 3; k >= 0; --k)
            bits = (bits << 8) | static_cast<unsigned char>(file[at + static_cast<std::size_t>(k)]);
        return std::bit_cast<float>(bits);
    };
    // Collects the header lines of the wave being read; it is copied into the chart once its
    // points are in.
    sdf_wave wave;
    std::size_t points = 0;
    // Text lines and raw floats share this part of the file. The point count carries pos over the
    // floats, so a data byte equal to a newline is not taken for the end of a line.
    while (pos < file.size()) {
        std::string const l = line();
        if (l.rfind("Chart: ", 0) == 0) {
            charts.push_back({value(l, "Chart: "), {}});
        } else if (l.rfind("Wave: ", 0) == 0) {
            // Assigning a whole new wave drops the units, the complex flag and the points of the
            // one before.
            wave = {value(l, "Wave: "), "", false, {}, {}, {}};
        } else if (l.rfind("WaveYUnitStr: ", 0) == 0) {
            wave.units = value(l, "WaveYUnitStr: ");
        } else if (l.rfind("WavePoints: ", 0) == 0) {
            points = std::stoull(value(l, "WavePoints: "));
        } else if (l == "WaveIsYComplex: TRUE") {
            wave.is_complex = true;
        } else if (l == "WaveDataStart" && !charts.empty()) {
            // Four bytes each for x, the real part and the imaginary part, or for x and y: 31
            // complex points take 372 bytes.
            std::size_t const each = wave.is_complex ? 12 : 8;
            // The second condition stops at the last complete point of a file that was cut short;
            // the wave then has fewer points than announced.
            for (std::size_t i = 0; i < points && pos + each <= file.size(); ++i, pos += each) {
                wave.x.push_back(float_at(pos));
                wave.y.push_back(float_at(pos + 4));
                if (wave.is_complex)
                    wave.imag.push_back(float_at(pos + 8));
            }
            charts.back().waves.push_back(wave);
        }
    }
    return charts;
}

// Two ways to look at the same converter: to_memory fills the sgdfapi::file member for checks on
// its fields, and to_file writes to a path that read_sdf can parse.
class resdb2sgdf_conversion : public resdb2xxx_test::scratch {
protected:
    // Converts into a file of the caller's, kept in memory.
    void to_memory(resdbapi::repository& repo,
                   std::function<void(resdb2xxx::resdb2xxx&)> const& settings = {}) {
        // The base lives only for this call while memory belongs to the fixture, so the charts can
        // still be examined after the base and its converters are gone.
        resdb2xxx::resdb2xxx base(&repo);
        if (settings)
            settings(base);
        // The converter is handed over as a raw pointer and nothing here deletes it. Settings were
        // applied before this, so they are in place when the run starts.
        base.add_converter(new resdb2xxx::resdb2sgdf(&memory));
        base.run();
    }
    void to_file(resdbapi::repository& repo, std::string const& p) {
        resdb2xxx::resdb2xxx base(&repo);
        base.add_converter(new resdb2xxx::resdb2sgdf(p, false));
        base.run();
    }
    // Charts are reached by stepping an iterator from the front, in the order they were added.
    // Nothing checks i, so it must be below the number of charts.
    sgdfapi::analysis const& chart(std::size_t i) const {
        auto it = memory.analyses.begin();
        std::advance(it, static_cast<std::ptrdiff_t>(i));
        return *it;
    }

    // Kept for the whole test and fresh for the next one. A test that converts more than once has
    // to clear the analyses in between, as the thinning test does.
    sgdfapi::file memory;
};

TEST_F(resdb2sgdf_conversion, an_operating_point_is_a_table_of_one_point_waves) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    to_memory(repo);
    ASSERT_EQ(memory.analyses.size(), 3u);
    // build_rc leads to the transient chart at 0, the AC chart at 1 and the operating point at 2.
    sgdfapi::analysis const& op = chart(2);
    EXPECT_EQ(op.name, "granite: Operating Point");
    EXPECT_EQ(op.chart_type, "Table");
    EXPECT_EQ(op.chart_view, -1);
    EXPECT_EQ(op.x_unit, "n/a");
    // Signals are keyed by the name shown, so this count together with the lookups below rules out
    // extra waves.
    ASSERT_EQ(op.signals.size(), 3u);
    std::vector<std::pair<std::string, float>> const expected = {
        {"V(in)", 1.0f}, {"V(mid)", 0.5f}, {"V(out)", 0.25f}};
    for (auto const& [name, v] : expected) {
        SCOPED_TRACE(name);
        auto const& s = op.signals.at(name);
        EXPECT_EQ(s.name, name);
        EXPECT_EQ(s.y_unit, "V");
        // The point sits at x = 0. The expected y values are exact in binary, so comparing floats
        // for equality is sound.
        EXPECT_EQ(s.x_values, (std::vector<float>{0.0f}));
        EXPECT_EQ(s.y_values, (std::vector<float>{v}));
    }
    // No file of the caller's is written by the converter.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(resdb2sgdf_conversion, titles_types_and_x_axes) {
    resdbapi::repository repo;
    resdbapi::set& change = fx::add_task(repo, "1", "Vdd_high", "change");
    fx::header tp;
    // The punch point text ends up behind the change set's name in the title, as in "Vdd_high @
    // t1".
    tp.has_tpunch = true;
    tp.tpunch_point_str = "t1";
    tp.sweeps = {{"vdd", "decade", "V"}};
    fx::analysis dc(change, 1, "dc", "dc1", tp, {{fx::et_signal::node_voltage, "double", "a"}});
    dc.add_point(1.0, {2.0});
    dc.finish();
    change.finish();
    resdbapi::set& base = fx::add_task(repo, "2", "", "change");
    fx::header oct;
    // An octave sweep counts as logarithmic like a decade sweep, but is expected with log base 8
    // instead of 10.
    oct.sweeps = {{"frequency", "octave", "Hz"}};
    fx::analysis ac(base, 1, "ac", "ac1", oct, {{fx::et_signal::node_voltage, "complex", "a"}});
    ac.add_point(1.0, {std::complex<double>(1.0, 0.0)});
    ac.finish();
    base.finish();
    resdbapi::set& after = fx::add_task(repo, "3", "base", "base");
    fx::header odd;
    // "list" is neither decade nor octave, so the axis is linear, while the log base stays at 10.
    odd.sweeps = {{"t", "list", "C"}};
    fx::analysis dc2(after, 1, "dc", "dc2", odd, {{fx::et_signal::node_voltage, "double", "a"}});
    dc2.add_point(1.0, {2.0});
    dc2.finish();
    // With no sweep in its header, the transient takes the fixed axis texts "time" and "seconds".
    fx::analysis tr(after, 2, "transient", "tr", {},
                    {{fx::et_signal::node_voltage, "double", "a"}});
    tr.add_point(0.0, {2.0});
    tr.finish();
    // Kinds the file does not show.
    fx::analysis noise(after, 3, "noise", "n", odd, {{fx::et_signal::node_voltage, "double", "a"}});
    noise.add_point(1.0, {1.0});
    noise.finish();
    after.finish();
    // An empty lambda is still a callable, so the settings branch of to_memory runs here without
    // changing anything.
    to_memory(repo, [](resdb2xxx::resdb2xxx&) {});
    struct expected_chart {
        std::string name;
        std::int32_t view, scale_mode, log_base;
        std::string x_unit, x_label;
    };
    // An unnamed change set is shown by its id.
    std::vector<expected_chart> const expected = {
        {"granite: DC Sweep: Vdd_high @ t1", 4, 1, 10, "V", "vdd"},
        {"granite: AC Analysis: 2", 4, 1, 8, "Hz", "frequency"},
        {"granite: DC Sweep", 4, 0, 10, "C", "t"},
        {"granite: Transient Analysis", 4, 0, 10, "seconds", "time"},
    };
    // Five analyses were built and four charts are expected, because the noise analysis is left
    // out.
    ASSERT_EQ(memory.analyses.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        sgdfapi::analysis const& a = chart(i);
        EXPECT_EQ(a.name, expected[i].name);
        EXPECT_EQ(a.chart_type, "XY Scatter");
        EXPECT_EQ(a.chart_view, expected[i].view);
        EXPECT_EQ(a.log_base, expected[i].log_base);
        EXPECT_EQ(a.x_unit, expected[i].x_unit);
        EXPECT_EQ(a.x_label, expected[i].x_label);
        // Compared as zero or non-zero, so the 1 in the table means "logarithmic" and not an exact
        // mode number.
        EXPECT_EQ(a.scale_mode != 0, expected[i].scale_mode != 0);
    }
}

TEST_F(resdb2sgdf_conversion, a_tool_name_of_the_callers) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    resdb2xxx::resdb2xxx base(&repo);
    // The pointer is kept so that the name can be changed before the run; the titles are made
    // during the run and pick it up.
    auto* c = new resdb2xxx::resdb2sgdf(&memory);
    c->tool_name = "schematic";
    base.add_converter(c);
    base.run();
    ASSERT_EQ(memory.analyses.size(), 3u);
    EXPECT_EQ(chart(0).name, "schematic: Transient Analysis");
}

TEST_F(resdb2sgdf_conversion, complex_waves_range_over_their_real_parts) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    to_memory(repo);
    auto const& w = chart(1).signals.at("V(out)");
    EXPECT_TRUE(w.is_complex);
    // Five points a decade over six decades, with both ends included: 6 * 5 + 1 = 31.
    ASSERT_EQ(w.x_values.size(), 31u);
    ASSERT_EQ(w.y_imag_values.size(), 31u);
    // The range is worked out again from the stored real parts, so that y_min and y_max can be
    // compared exactly.
    float lo = w.y_values[0], hi = w.y_values[0];
    for (float v : w.y_values) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_EQ(w.y_min, lo);
    EXPECT_EQ(w.y_max, hi);
    // The imaginary parts reach below every real part.
    EXPECT_LT(*std::min_element(w.y_imag_values.begin(), w.y_imag_values.end()), lo);
    EXPECT_EQ(w.x_min, 1.0f);
    EXPECT_EQ(w.x_max, 1e6f);
}

TEST_F(resdb2sgdf_conversion, every_value_reads_back_as_its_float) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    to_file(repo, path("rc.sdf"));
    auto const charts = read_sdf(path("rc.sdf"));
    ASSERT_EQ(charts.size(), 3u);
    EXPECT_EQ(charts[0].name, "granite: Transient Analysis");
    // Waves in name order.
    ASSERT_EQ(charts[0].waves.size(), 3u);
    EXPECT_EQ(charts[0].waves[0].name, "I(R1,p)");
    EXPECT_EQ(charts[0].waves[1].name, "U1,state");
    EXPECT_EQ(charts[0].waves[2].name, "V(out)");
    auto const& v = charts[0].waves[2];
    auto const& i = charts[0].waves[0];
    auto const& st = charts[0].waves[1];
    ASSERT_EQ(v.x.size(), 501u);
    ASSERT_EQ(i.x.size(), 501u);
    ASSERT_EQ(st.x.size(), 501u);
    // A charging curve with a time constant of 1e-3 in steps of 1e-5, so k = 100 is one time
    // constant and k = 500 is five.
    for (int k = 0; k <= 500; ++k) {
        double const t = k * 1e-5;
        double const e = 1.0 - std::exp(-t / 1e-3);
        // Exact equality works because the expected value is computed in double and narrowed to
        // float once. Changing the order of the arithmetic here could shift the last bit.
        ASSERT_EQ(v.x[k], static_cast<float>(t)) << k;
        ASSERT_EQ(v.y[k], static_cast<float>(e)) << k;
        ASSERT_EQ(i.y[k], static_cast<float>((1.0 - e) / 1e3)) << k;
        // The state jumps at k = 100, and that sample already belongs to the upper level.
        ASSERT_EQ(st.y[k], k < 100 ? 0.0f : 1.0f) << k;
    }
    auto const& ac = charts[1].waves.at(0);
    EXPECT_TRUE(ac.is_complex);
    ASSERT_EQ(ac.x.size(), 31u);
    for (int k = 0; k <= 30; ++k) {
        // Five points a decade: k = 5 gives 10 and k = 30 gives 1e6.
        double const f = std::pow(10.0, k / 5.0);
        // A first-order low-pass with the same time constant of 1e-3 as the transient curve.
        std::complex<double> const h =
            1.0 / (1.0 + std::complex<double>(0.0, 2.0 * std::numbers::pi * f * 1e-3));
        EXPECT_EQ(ac.x[k], static_cast<float>(f));
        EXPECT_EQ(ac.y[k], static_cast<float>(h.real()));
        EXPECT_EQ(ac.imag[k], static_cast<float>(h.imag()));
    }
    ASSERT_EQ(charts[2].waves.size(), 3u);
    // In name order, index 1 is V(mid) between V(in) and V(out), hence 0.5.
    EXPECT_EQ(charts[2].waves[1].y, (std::vector<float>{0.5f}));

    // The library's own reader prints the first wave's points (to six digits).
    ::testing::internal::CaptureStdout();
    { sgdfapi::file reread(path("rc.sdf"), sgdfapi::file::em_read); }
    // The reader has already gone out of scope here, so the captured text holds what it printed up
    // to and including its destruction.
    std::string const printed = ::testing::internal::GetCapturedStdout();
    auto const lines = resdb2xxx_test::file_lines(printed);
    ASSERT_GE(lines.size(), 501u);
    for (int k = 0; k <= 500; ++k) {
        double x = 0, y = 0;
        int index = -1;
        // The reader prints y before x, so the arguments follow that order and not the usual one.
        // A result of 3 means that index, y and x were all parsed.
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "%d : y=%lf  x=%lf", &index, &y, &x), 3) << k;
        EXPECT_EQ(index, k);
        // The tolerance is relative because six digits were printed. At k = 0 it is zero, so x
        // must be printed as exactly 0.
        EXPECT_NEAR(x, i.x[k], 1e-5 * std::fabs(i.x[k])) << k;
        EXPECT_NEAR(y, i.y[k], 1e-5 * std::fabs(i.y[k])) << k;
    }
}

TEST_F(resdb2sgdf_conversion, alternative_names_and_their_clashes) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis tr(task, 1, "transient", "tr", {},
                    {{fx::et_signal::node_voltage, "double", "a"},
                     {fx::et_signal::node_voltage, "double", "b"},
                     {fx::et_signal::node_voltage, "double", "c"}});
    tr.add_point(0.0, {1.0, 2.0, 3.0});
    tr.finish();
    std::string const alt(resdbapi::names::properties::alt_name);
    // Two of the three results get the same alternative name. The third gets none and must keep
    // its usual name V(c).
    tr.get_result(0).set_property(alt, std::string("shown"));
    tr.get_result(1).set_property(alt, std::string("shown"));
    task.finish();
    std::vector<std::string> warnings;
    // Declared after the vector, so it is destroyed before the strings that its callback adds to.
    osprey::event::tracker listen;
    listen.track(
        osprey::event::connect("osprey/warn", [&](boost::any&) { warnings.push_back("warned"); }));
    to_memory(repo);
    auto const& signals = chart(0).signals;
    ASSERT_EQ(signals.size(), 3u);
    EXPECT_EQ(signals.count("V(c)"), 1u);
    ASSERT_EQ(signals.count("shown"), 1u);
    // The wave that comes second gets the suffix "_2" instead of overwriting the first.
    ASSERT_EQ(signals.count("shown_2"), 1u);
    // Each wave holds one result's point, whichever thread came first.
    std::vector<float> ys = {signals.at("shown").y_values.at(0),
                             signals.at("shown_2").y_values.at(0)};
    // Which result gets the plain name is not fixed, so the values are sorted and compared as a
    // pair.
    std::sort(ys.begin(), ys.end());
    EXPECT_EQ(ys, (std::vector<float>{1.0f, 2.0f}));
    EXPECT_EQ(signals.at("shown").x_values.size(), 1u);
    // One clash, one warning: the result with the free name must not cause another.
    EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(resdb2sgdf_conversion, value_types_and_empty_results) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis op(
        task, 1, "op", "op", {},
        {{fx::et_signal::node_voltage, "int", "k"}, {fx::et_signal::node_voltage, "string", "s"}});
    // The integer becomes the float 7, while the string has no float form and leaves its wave
    // without points.
    op.add_point(0.0, {7, std::string("x")});
    op.finish();
    fx::analysis empty(task, 2, "op", "op2", {}, {{fx::et_signal::node_voltage, "double", "e"}});
    empty.finish();
    fx::analysis tr(task, 3, "transient", "tr", {},
                    {{fx::et_signal::node_voltage, "string", "s"},
                     {fx::et_signal::node_voltage, "double", "none"}});
    tr.finish();
    task.finish();
    // Thinning is switched on so that it also meets waves without points and must cope with them.
    to_memory(repo, [](resdb2xxx::resdb2xxx& b) { b.filter = true; });
    ASSERT_EQ(memory.analyses.size(), 3u);
    EXPECT_EQ(chart(0).signals.at("V(k)").y_values, (std::vector<float>{7.0f}));
    EXPECT_TRUE(chart(0).signals.at("V(s)").x_values.empty());
    // An operating point of no value gives no wave.
    EXPECT_TRUE(chart(1).signals.empty());
    // Transient waves of no points keep their name and units.
    ASSERT_EQ(chart(2).signals.size(), 2u);
    EXPECT_EQ(chart(2).signals.at("V(none)").y_unit, "V");
    EXPECT_TRUE(chart(2).signals.at("V(none)").x_values.empty());
}

// The second chart of each case is a DC sweep with the same values. It must keep 6 points whatever
// the settings, since thinning applies to transient waves.
TEST_F(resdb2sgdf_conversion, thinning_of_transient_waves) {
    struct thinning_case {
        char const* what;
        fx::et_signal kind;
        std::function<void(resdb2xxx::resdb2xxx&)> settings;
        std::size_t kept;
    };
    auto on = [](resdb2xxx::resdb2xxx& b) { b.filter = true; };
    std::vector<thinning_case> const cases = {
        {"off", fx::et_signal::node_voltage, {}, 6},
        // Steps of 1e-7: under the voltage tolerance 1e-6, over the current one 1e-12.
        {"voltage", fx::et_signal::node_voltage, on, 2},
        {"current", fx::et_signal::device_pin_current, on, 6},
        {"deviation uses its own tolerance", fx::et_signal::device_pin_current,
         [](resdb2xxx::resdb2xxx& b) {
             // Under the "deviation" algorithm the same current wave drops to 2 points, so the
             // limit of 1e-12 no longer decides.
             b.filter = true;
             b.filter_alg = "deviation";
         },
         2},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        fx::analysis tr(task, 1, "transient", "tr", {}, {{k.kind, "double", "p", "R1", "V"}});
        // A straight ramp from 0 to 5e-7. The whole rise stays below 1e-6, so a thinned voltage
        // keeps just its two end points.
        for (int i = 0; i < 6; ++i)
            tr.add_point(i, {i * 1e-7});
        tr.finish();
        fx::analysis dc(task, 2, "dc", "dc", {}, {{k.kind, "double", "p", "R1", "V"}});
        for (int i = 0; i < 6; ++i)
            dc.add_point(i, {i * 1e-7});
        dc.finish();
        task.finish();
        // Drops the charts of the case before, so that the counts below cover one conversion.
        memory.analyses.clear();
        to_memory(repo, k.settings);
        ASSERT_EQ(memory.analyses.size(), 2u);
        // There is one signal in the chart, so the first entry is the right one whatever name its
        // kind gave it.
        auto const& w = chart(0).signals.begin()->second;
        EXPECT_EQ(w.x_values.size(), k.kept);
        EXPECT_EQ(w.y_values.size(), k.kept);
        // The last point must survive thinning, or the wave would end early.
        EXPECT_EQ(w.x_values.back(), 5.0f);
        EXPECT_EQ(chart(1).signals.begin()->second.x_values.size(), 6u);
    }
}

TEST_F(resdb2sgdf_conversion, output_paths) {
    fs::create_directories(path("dir/inner"));
    std::ofstream(path("old.sdf")) << "old";
    struct path_case {
        std::string path;
        std::string error; // empty: converted
        std::string printed;
    };
    std::vector<path_case> const cases = {
        {path("old.sdf"), "", "Remove existing file: " + path("old.sdf") + "\n"},
        {"/dev/null", "", ""},
        {path("missing/x.sdf"),
         "resdb2xxx::write_error: Unable to open sdf file for write: " + path("missing/x.sdf"), ""},
        {path("dir"),
         "resdb2xxx::write_error: Unable to remove old sdf file: " + path("dir") +
             " is a directory",
         ""},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        resdbapi::repository repo;
        fx::build_rc(repo);
        ::testing::internal::CaptureStdout();
        // Handles both outcomes: a conversion that succeeds must have an empty expected error, and
        // one that throws must match its text.
        try {
            to_file(repo, c.path);
            EXPECT_EQ(c.error, "");
        } catch (resdb2xxx::write_error const& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // Checked after failures too: a path that is refused must not be announced as removed.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
    }
    EXPECT_EQ(read_sdf(path("old.sdf")).size(), 3u);
    EXPECT_TRUE(fs::is_directory(path("dir/inner")));
    // A missing parent directory is reported as an error and not created on the way.
    EXPECT_FALSE(fs::exists(path("missing")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST_F(resdb2sgdf_conversion, the_old_file_is_gone_at_init_and_let_go_by_finish) {
    resdb2xxx_test::expect_old_file_let_go(
        dir, "x.sdf",
        [](std::string const& p) { return std::make_unique<resdb2xxx::resdb2sgdf>(p, false); },
        [](std::string const& p) { EXPECT_EQ(resdb2xxx_test::slurp(p), ""); },
        [](std::string const& p) {
            // The format has no banner to look for, so the later stage checks that a regular file
            // is there and that it holds no charts.
            EXPECT_TRUE(fs::is_regular_file(p));
            EXPECT_TRUE(read_sdf(p).empty());
        });
}

TEST_F(resdb2sgdf_conversion, a_file_that_cannot_be_written_at_finish_is_a_write_error) {
    resdb2xxx::resdb2sgdf c(path("x.sdf"), false);
    c.init();
    // The path turns into a directory between the check and the writing.
    fs::remove(path("x.sdf"));
    // init has already claimed the path, so the obstacle goes in afterwards. The data is written
    // at finish, which is where the error has to appear.
    fs::create_directories(path("x.sdf"));
    try {
        c.finish();
        ADD_FAILURE() << "written";
    } catch (resdb2xxx::write_error const& e) {
        EXPECT_EQ(std::string(e.what()),
                  "resdb2xxx::write_error: Unable to write sdf file: " + path("x.sdf"));
    }
    // The failed finish must still let go of its file object.
    EXPECT_EQ(c.file, nullptr);
    EXPECT_TRUE(fs::is_directory(path("x.sdf")));
}

TEST_F(resdb2sgdf_conversion, a_failed_walk_writes_no_file) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis dc(task, 1, "dc", "dc", {}, {{fx::et_signal::node_voltage, "double", "a"}});
    dc.add_point(0.0, {1.0});
    dc.finish();
    // A change set whose number does not parse stops the punch converter during the walk.
    fx::add_task(repo, "2", "changeX", "change").finish();
    task.finish();
    {
        // The inner scope destroys the base before the path is checked, so the test sees what
        // remains after clean-up.
        resdb2xxx::resdb2xxx base(&repo);
        // This converter has no trouble of its own. The punch converter beside it throws during
        // the shared run, and that must keep the signal data file from being written.
        base.add_converter(new resdb2xxx::resdb2sgdf(path("x.sdf"), false));
        base.add_converter(new resdb2xxx::resdb2pch(path("x.pch")));
        EXPECT_THROW(base.run(), resdb2xxx::error);
    }
    // No chart was written, and no empty file is left behind.
    EXPECT_FALSE(fs::exists(path("x.sdf")));
}

} // namespace
