// The punch converter's signals: names, aliases and units of analysis results, complex parts,
// noise quantities, thinning, time shift, measurements, Fourier tables and pole-zero blocks.
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2pch.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/exceptions.h>
#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <wavxapi/signal.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

namespace fx = resdb2xxx_fixture;
using resdb2xxx_test::punch_contents;
using resdb2xxx_test::read_punch;
using resdb2xxx_test::to_punch;

namespace {

// Feeds small result repositories through the punch converter and checks what can be read back
// from the written file. A test describes its data as one_signal entries that build() turns into
// analysis sets under one base task, or assembles the task itself for measurements, Fourier tables
// and pole-zero sets. The task is finished last, then the conversion writes x.pch in the scratch
// directory and the reader returns headers and signals in file order. Checks therefore address
// signals by position, so the order of sets and of the parts of a complex value is part of what is
// tested. Pole-zero output is compared as text, and a malformed root set must end in an exception.
class resdb2pch_signals : public resdb2xxx_test::scratch {
protected:
    // Converts the repository (binary doubles) and reads it back.
    punch_contents convert(resdbapi::repository& repo,
                           std::function<void(resdb2xxx::resdb2xxx&)> const& settings = {}) {
        // The tests share this one file name. A test that also looks at the raw text relies on it
        // and must read the file before the next conversion.
        to_punch(repo, path("x.pch"), true, settings);
        return read_punch(path("x.pch"));
    }
};

// One signal as it should be read back. The code is the analysis number in the punch file; the
// cases here use 1 for ac, 3 for noise, 5 for dc, 6 for transient, 7 for Fourier tables, 8 for op,
// 14 for xf and 15 for stb.
struct expected_signal {
    std::string name, alias, units;
    int code;
};

// Compares position by position, so the expected list must follow file order. The ASSERT on the
// size leaves this helper but not the calling test; a caller that indexes signals afterwards has
// to check the size again itself.
void expect_signals(punch_contents const& c, std::vector<expected_signal> const& expected) {
    ASSERT_EQ(c.signals.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(c.signals[i].name, expected[i].name);
        // An absent alias reads back as the name.
        EXPECT_EQ(c.signals[i].alias, expected[i].alias);
        EXPECT_EQ(c.signals[i].units, expected[i].units);
        EXPECT_EQ(c.signals[i].analysis, expected[i].code);
    }
}

// One analysis set of one signal with the given points, in a base task.
struct one_signal {
    std::string analysis = "dc";
    fx::signal signal;
    fx::header header;
    // Runs parallel to y: point i is x[i] with y[i], and y must have at least as many entries as
    // x. Leaving both empty gives a set without points.
    std::vector<double> x;
    std::vector<fx::value> y;
};

// Creates the task "1" and one analysis per entry, in order. The serial starts at 1 and also forms
// the analysis name, so two entries of the same kind, such as two transient sets, still get the
// distinct names a1 and a2.
void build(resdbapi::repository& repo, std::vector<one_signal> const& sets) {
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    std::uint64_t serial = 1;
    for (auto const& o : sets) {
        fx::analysis a(task, serial, o.analysis, "a" + std::to_string(serial), o.header,
                       {o.signal});
        ++serial;
        // The bound is the length of x alone; with an empty x no point is added but the set is
        // still created and finished.
        for (std::size_t i = 0; i < o.x.size(); ++i)
            a.add_point(o.x[i], {o.y[i]});
        // Closes this analysis before the next one is opened and before the task is finished.
        a.finish();
    }
    task.finish();
}

// Checks how names are composed. A complex result becomes five signals in the order real,
// imaginary, magnitude, phase, decibels. The part letter goes in front of the name, so i of R1
// gives RR1_i, and around the alias, giving R(R1,i). Real, imaginary and magnitude keep the
// result's units, while phase and decibels bring their own.
TEST_F(resdb2pch_signals, names_aliases_and_units) {
    using fx::et_signal;
    struct naming_case {
        char const* what;
        one_signal set;
        std::vector<expected_signal> expected;
    };
    // Selects upper-case mode: name and units are raised to upper case and blanks become
    // underscores, so units "a b" read back as A_B. The complex parts then carry no alias of their
    // own and read back their name, whereas the real pin current still has the alias IR1,P.
    fx::header desert;
    desert.desert = true;
    // The suffix expected on both name and alias is _tp1n, which follows the text form 1n and not
    // the number 1e-9.
    fx::header tpunch;
    tpunch.has_tpunch = true;
    tpunch.tpunch_point = 1e-9;
    tpunch.tpunch_point_str = "1n";
    std::complex<double> const c(1.0, 1.0);
    // The values hardly matter here, as names, units and codes are what is compared. Two contrasts
    // are worth keeping: a noise analysis_result splits into magnitude and decibels while another
    // result in a noise set stays one signal, and empty units read back as "unit".
    std::vector<naming_case> const cases = {
        {"complex device variable",
         {"ac", {et_signal::device_variable, "complex", "i", "R1", "A"}, {}, {1.0}, {c}},
         {{"RR1_i", "R(R1,i)", "A", 1},
          {"IR1_i", "I(R1,i)", "A", 1},
          {"MR1_i", "M(R1,i)", "A", 1},
          {"PR1_i", "P(R1,i)", "DEGREES", 1},
          {"DBR1_i", "DB(R1,i)", "DB", 1}}},
        {"complex in upper-case mode",
         {"ac", {et_signal::device_variable, "complex", "i", "R1", "a b"}, desert, {1.0}, {c}},
         {{"RR1_I", "RR1_I", "A_B", 1},
          {"IR1_I", "IR1_I", "A_B", 1},
          {"MR1_I", "MR1_I", "A_B", 1},
          {"PR1_I", "PR1_I", "DEGREES", 1},
          {"DBR1_I", "DBR1_I", "DB", 1}}},
        {"complex node voltage with its prefix",
         {"stb", {et_signal::node_voltage, "complex", "out", "", "V"}, {}, {1.0}, {c}},
         {{"VRout", "VR(out)", "V", 15},
          {"VIout", "VI(out)", "V", 15},
          {"VMout", "VM(out)", "V", 15},
          {"VPout", "VP(out)", "DEGREES", 15},
          {"VDBout", "VDB(out)", "DB", 15}}},
        {"real result with a result name",
         {"dc", {et_signal::other, "double", "out", "", "V", "v(out)"}, {}, {1.0}, {1.0}},
         {{"out", "v(out)", "V", 5}}},
        {"at a transient punch point",
         {"dc", {et_signal::other, "double", "out", "", "V", "v(out)"}, tpunch, {1.0}, {1.0}},
         {{"out_tp1n", "v(out)_tp1n", "V", 5}}},
        {"device variable without a result name",
         {"op",
          {et_signal::device_variable, "double", "vgs", "M1", "V", "", false},
          {},
          {0.0},
          {1.0}},
         {{"M1_vgs", "M1_vgs", "V", 8}}},
        {"real in upper-case mode keeps commas in the alias",
         {"dc", {et_signal::device_pin_current, "double", "p", "R1", "A"}, desert, {0.0}, {1.0}},
         {{"IR1_P", "IR1,P", "A", 5}}},
        {"blanks become underscores",
         {"xf", {et_signal::other, "double", "a b", "", "V", "x y"}, {}, {1.0}, {1.0}},
         {{"a_b", "x_y", "V", 14}}},
        {"noise quantity",
         {"noise",
          {et_signal::analysis_result, "double", "onoise", "", "V/sqrt(Hz)"},
          {},
          {1.0, 2.0},
          {1e-9, 0.0}},
         {{"onoise_M", "M(onoise)", "V/sqrt(Hz)", 3}, {"onoise_DB", "DB(onoise)", "DB", 3}}},
        {"noise result of another name",
         {"noise", {et_signal::other, "double", "v(out)", "", "V", "", false}, {}, {1.0}, {1.0}},
         {{"v(out)", "v(out)", "V", 3}}},
        {"a long name",
         {"dc",
          {et_signal::other, "double", std::string(300, 'n'), "", "V", "v(long)"},
          {},
          {1.0, 2.0},
          {1.0, 2.0}},
         {{std::string(300, 'n'), "v(long)", "V", 5}}},
        {"integer result",
         {"transient",
          {et_signal::device_variable, "int", "state", "U1", ""},
          {},
          {0.0, 1.0},
          {3, -4}},
         {{"U1_state", "U1,state", "unit", 6}}},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        // A fresh repository for each case keeps its signals starting at index 0.
        resdbapi::repository repo;
        build(repo, {k.set});
        expect_signals(convert(repo), k.expected);
    }
}

// Checks numbers instead of names, for three sets converted together.
TEST_F(resdb2pch_signals, values_of_the_parts) {
    resdbapi::repository repo;
    std::vector<double> const f = {1.0, 10.0, 100.0};
    std::vector<fx::value> ys;
    std::vector<std::complex<double>> cs;
    for (double x : f) {
        // A single-pole response with its corner at 10. At x = 10 it is 0.5 - 0.5i, which gives a
        // magnitude of about 0.707, a phase of -45 degrees and about -3.01 dB.
        std::complex<double> const v = 1.0 / (1.0 + std::complex<double>(0.0, x / 10.0));
        cs.push_back(v);
        ys.push_back(v);
    }
    build(repo, {{"ac", {fx::et_signal::node_voltage, "complex", "o", "", "V"}, {}, f, ys},
                 {"noise",
                  {fx::et_signal::analysis_result, "double", "inoise", "", "A"},
                  {},
                  {1.0, 2.0},
                  {1e-3, 0.0}},
                 {"transient",
                  {fx::et_signal::device_variable, "int", "s", "U1", ""},
                  {},
                  {0.0, 1.0},
                  {3, -4}}});
    auto const c = convert(repo);
    // Five complex parts take indices 0 to 4, the noise pair 5 and 6, and the integer signal 7.
    ASSERT_EQ(c.signals.size(), 5u + 2u + 1u);
    for (std::size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        for (std::size_t k = 0; k < 5; ++k)
            EXPECT_EQ(c.signals[k].x[i], f[i]);
        // Real and imaginary parts are copied through binary doubles and must match exactly. The
        // three derived parts are computed separately here and in the converter, so they get a
        // small tolerance.
        EXPECT_EQ(c.signals[0].y[i], cs[i].real());
        EXPECT_EQ(c.signals[1].y[i], cs[i].imag());
        EXPECT_NEAR(c.signals[2].y[i], std::abs(cs[i]), 1e-15);
        EXPECT_NEAR(c.signals[3].y[i], std::arg(cs[i]) * 180.0 / std::numbers::pi, 1e-12);
        EXPECT_NEAR(c.signals[4].y[i], 20.0 * std::log10(std::abs(cs[i])), 1e-12);
    }
    EXPECT_EQ(c.signals[5].y, (std::vector<double>{1e-3, 0.0}));
    // 20 * log10(1e-3) is -60.
    EXPECT_NEAR(c.signals[6].y[0], -60.0, 1e-12);
    // A magnitude of zero has no logarithm; the converter writes the floor -400 in place of minus
    // infinity.
    EXPECT_EQ(c.signals[6].y[1], -400.0);
    // Integers come back as doubles, sign included.
    EXPECT_EQ(c.signals[7].y, (std::vector<double>{3.0, -4.0}));
}

// The value -i has a phase of -90 degrees. With the lower bound for the first phase set to 0, a
// full turn is added and 270 is written. Without that setting negative phases stay as they are, as
// the preceding test expects.
TEST_F(resdb2pch_signals, the_start_phase_bound_of_the_base) {
    resdbapi::repository repo;
    build(repo, {{"ac",
                  {fx::et_signal::node_voltage, "complex", "o", "", "V"},
                  {},
                  {1.0},
                  {std::complex<double>(0.0, -1.0)}}});
    auto const c = convert(repo, [](resdb2xxx::resdb2xxx& b) { b.min_start_phase = 0.0; });
    ASSERT_EQ(c.signals.size(), 5u);
    EXPECT_DOUBLE_EQ(c.signals[3].y[0], 270.0);
}

TEST_F(resdb2pch_signals, thinning_of_transient_signals) {
    struct thinning_case {
        char const* what;
        fx::et_signal kind;
        std::vector<double> y;
        std::function<void(resdb2xxx::resdb2xxx&)> settings;
        // Indices into y of the points that must survive, in ascending order.
        std::vector<std::size_t> kept;
    };
    // Thinning by tolerance: a point is dropped when the signal stays within tolerance around it.
    // The first and last points remain, and so does the last point before a jump. For 0 0 0 1 1 1
    // that keeps indices 0, 2, 3 and 5; dropping index 2 would turn the step into a slope from
    // index 0. The tolerance depends on the signal kind, which is why the same 1e-7 spacing is
    // thinned as a voltage but kept as a current.
    auto abstol = [](resdb2xxx::resdb2xxx& b) {
        b.filter = true;
        b.filter_alg = "abstol";
    };
    std::vector<thinning_case> const cases = {
        {"steps", fx::et_signal::node_voltage, {0, 0, 0, 1, 1, 1}, abstol, {0, 2, 3, 5}},
        {"constant", fx::et_signal::node_voltage, {2, 2, 2, 2}, abstol, {0, 3}},
        {"one point", fx::et_signal::node_voltage, {2}, abstol, {0}},
        {"filter off", fx::et_signal::node_voltage, {0, 0, 0, 1}, {}, {0, 1, 2, 3}},
        // 1e-7 apart: under the voltage tolerance, over the current tolerance.
        {"voltage tolerance", fx::et_signal::node_voltage, {0, 1e-7, 2e-7}, abstol, {0, 2}},
        {"current tolerance",
         fx::et_signal::device_pin_current,
         {0, 1e-7, 2e-7},
         abstol,
         {0, 1, 2}},
        {"charge tolerance", fx::et_signal::node_charge, {0, 1e-19, 2e-19}, abstol, {0, 1, 2}},
        {"relative tolerance",
         fx::et_signal::node_voltage,
         {1000, 1000.005, 1000.02},
         [](resdb2xxx::resdb2xxx& b) {
             // The algorithm stays at its default here, and the zero absolute tolerance leaves the
             // relative one to decide. At 1000 it allows 1e-5 * 1000 = 0.01. The middle point is
             // only 0.005 from the first, but the last one is 0.02 away, so the middle point is
             // kept as the last one before the jump.
             b.filter = true;
             b.filter_reltol = 1e-5;
             b.filter_vabstol = 0.0;
         },
         {0, 1, 2}},
        {"unknown algorithm keeps every point",
         fx::et_signal::node_voltage,
         {0, 0, 0, 0},
         [](resdb2xxx::resdb2xxx& b) {
             // An algorithm name the converter does not know is no error: thinning is simply not
             // done even though the filter is on.
             b.filter = true;
             b.filter_alg = "none";
         },
         {0, 1, 2, 3}},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        resdbapi::repository repo;
        one_signal o{"transient", {k.kind, "double", "n", "D1", "V"}, {}, {}, {}};
        // Using the index as x lets the kept indices serve directly as the expected x values
        // below.
        for (std::size_t i = 0; i < k.y.size(); ++i)
            o.x.push_back(static_cast<double>(i));
        o.y = std::vector<fx::value>(k.y.begin(), k.y.end());
        build(repo, {o});
        auto const c = convert(repo, k.settings);
        ASSERT_EQ(c.signals.size(), 1u);
        std::vector<double> x, y;
        for (std::size_t i : k.kept) {
            x.push_back(static_cast<double>(i));
            y.push_back(k.y[i]);
        }
        EXPECT_EQ(c.signals[0].x, x);
        EXPECT_EQ(c.signals[0].y, y);
    }
}

// Runs the signal library's own deviation filter on the same data and requires the converter to
// give identical points, so the expected result is not written out by hand.
TEST_F(resdb2pch_signals, deviation_thinning_is_the_signal_routines) {
    std::vector<double> x, y;
    one_signal o{"transient", {fx::et_signal::node_voltage, "double", "n"}, {}, {}, {}};
    for (int i = 0; i <= 200; ++i) {
        // The curve rises from 0 to 1 at index 50, stays at 1 up to index 150 and then climbs to 3
        // at index 200. Its shape needs four points: the two ends and the two corners.
        x.push_back(i * 1e-5);
        // Ramps and a flat top: the points inside each straight run go.
        y.push_back(std::min(i / 50.0, 1.0) + (i > 150 ? (i - 150) / 25.0 : 0.0));
    }
    // Copies the full data into the set first, because the filter call further down overwrites x
    // and y in place.
    o.x = x;
    o.y = std::vector<fx::value>(y.begin(), y.end());
    // Not thinned in AC or DC sets.
    one_signal dc = o;
    dc.analysis = "dc";
    resdbapi::repository repo;
    build(repo, {o, dc});
    auto const c = convert(repo, [](resdb2xxx::resdb2xxx& b) {
        b.filter = true;
        b.filter_alg = "deviation";
        b.filter_tol = 1e-3;
    });
    // Must use the same tolerance as filter_tol above. It moves the surviving points to the front
    // of both arrays and returns their count, leaving the vectors' sizes alone, hence the resize
    // calls.
    std::uint32_t const kept = granite::output::filter_signal_deviation<double>(
        1e-3, static_cast<std::uint32_t>(x.size()), x.data(), y.data());
    // Guards against a trivial match: fewer than 10 of 201 points shows that thinning took place,
    // and at least 4 that the corners were not lost.
    ASSERT_LT(kept, 10u);
    ASSERT_GE(kept, 4u);
    x.resize(kept);
    y.resize(kept);
    ASSERT_EQ(c.signals.size(), 2u);
    EXPECT_EQ(c.signals[0].x, x);
    EXPECT_EQ(c.signals[0].y, y);
    // The dc set holds the same data and keeps its 201 points with the filter on.
    EXPECT_EQ(c.signals[1].x.size(), 201u);
}

// The time shift of a set's header comes back as the delay of its signal, and a set without one
// gives 0.
TEST_F(resdb2pch_signals, time_shift_empty_and_string_results) {
    fx::header shifted;
    shifted.has_tshift = true;
    shifted.tshift = 2.5e-9;
    resdbapi::repository repo;
    build(repo, {{"transient", {fx::et_signal::node_voltage, "double", "a"}, shifted, {0.0}, {1.0}},
                 {"transient", {fx::et_signal::node_voltage, "double", "b"}, {}, {0.0}, {1.0}},
                 {"transient", {fx::et_signal::node_voltage, "double", "none"}, {}, {}, {}},
                 {"transient",
                  {fx::et_signal::node_voltage, "string", "s"},
                  {},
                  {0.0},
                  {std::string("x")}}});
    auto const c = convert(repo);
    // Four sets give four headers, but the set without points and the one with a string result
    // contribute no signal.
    ASSERT_EQ(c.headers.size(), 4u);
    ASSERT_EQ(c.signals.size(), 2u);
    EXPECT_EQ(c.signals[0].name, "Va");
    EXPECT_EQ(c.signals[0].delay, 2.5e-9);
    EXPECT_EQ(c.signals[1].name, "Vb");
    EXPECT_EQ(c.signals[1].delay, 0.0);
}

// Measurements hang below their analysis set, so they are added through get_set() and before the
// task is finished. Neither analysis has signals of its own, which leaves the measurements alone
// in the signal list.
TEST_F(resdb2pch_signals, measurements) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis tr(task, 1, "transient", "tr", {}, {});
    tr.finish();
    fx::analysis ac(task, 2, "ac", "ac", {}, {});
    ac.finish();
    fx::add_measure(tr.get_set(), "rise", "transient", "measure_trig", "s", {0.0, 1.0},
                    {1e-9, 2e-9});
    fx::add_measure(ac.get_set(), "rise", "ac", "measure_trig", "s", {0.0}, {3e-9});
    fx::add_measure(ac.get_set(), "gain", "ac", "measure_find", "V", {1e3},
                    {std::complex<double>(0.0, 2.0)});
    resdbapi::set& upper = fx::add_measure(ac.get_set(), "loss", "ac", "measure_find", "A", {1e3},
                                           {std::complex<double>(-1.0, 0.0)});
    // Set on this one measurement, so gain from the same analysis keeps its R(gain) aliases. For
    // loss the alias falls back to the name, but the name itself stays in lower case, unlike that
    // of an analysis signal.
    upper.set_property(std::string(resdbapi::names::properties::desert_mode), true);
    upper.set_property(std::string(resdbapi::names::properties::tshift), 4.0);
    // A measurement without values yields no signal and is absent from the list below.
    fx::add_measure(ac.get_set(), "none", "ac", "measure_find", "V", {}, {});
    task.finish();
    auto const c = convert(repo);
    // Within the ac analysis the order is gain, loss, rise although rise was added first. Real and
    // imaginary parts of a measurement carry REAL or IMAG in front of the units, which analysis
    // signals do not have.
    expect_signals(c, {{"rise", "rise", "s", 6},
                       {"Rgain", "R(gain)", "REAL V", 1},
                       {"Igain", "I(gain)", "IMAG V", 1},
                       {"Mgain", "M(gain)", "V", 1},
                       {"Pgain", "P(gain)", "DEGREES", 1},
                       {"DBgain", "DB(gain)", "DB", 1},
                       {"Rloss", "Rloss", "REAL A", 1},
                       {"Iloss", "Iloss", "IMAG A", 1},
                       {"Mloss", "Mloss", "A", 1},
                       {"Ploss", "Ploss", "DEGREES", 1},
                       {"DBloss", "DBloss", "DB", 1},
                       {"rise", "rise", "s", 1}});
    // The size ASSERT inside expect_signals does not stop this test, and the indexing below needs
    // all twelve signals.
    if (c.signals.size() != 12)
        return;
    EXPECT_EQ(c.signals[0].x, (std::vector<double>{0.0, 1.0}));
    EXPECT_EQ(c.signals[0].y, (std::vector<double>{1e-9, 2e-9}));
    // Parts of 2i in file order: real 0, imaginary 2, magnitude 2, phase 90 degrees and about 6.02
    // dB.
    std::vector<double> const gain = {0.0, 2.0, 2.0, 90.0, 20.0 * std::log10(2.0)};
    // Parts of -1 in the same order: the phase is 180 degrees and the magnitude 1 gives 0 dB.
    std::vector<double> const loss = {-1.0, 0.0, 1.0, 180.0, 0.0};
    std::string const file = resdb2xxx_test::slurp(path("x.pch"));
    // Gain occupies signals 1 to 5 and loss 6 to 10, so k picks the same part of both. Their
    // points are looked up in the file text by signal name.
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        auto const g = resdb2xxx_test::raw_points(file, c.signals[1 + k].name, 1);
        auto const l = resdb2xxx_test::raw_points(file, c.signals[6 + k].name, 1);
        ASSERT_EQ(g.size(), 1u);
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(g[0].first, 1e3);
        EXPECT_EQ(l[0].first, 1e3);
        EXPECT_NEAR(g[0].second, gain[k], 1e-12);
        EXPECT_NEAR(l[0].second, loss[k], 1e-12);
        // Complex parts are written with the AC code: no transient source, no delay.
        EXPECT_FALSE(c.signals[1 + k].pwl);
        EXPECT_FALSE(c.signals[6 + k].pwl);
    }
    EXPECT_EQ(c.signals[11].y, (std::vector<double>{3e-9}));
    // A real measurement of a transient analysis is a transient signal, of another one not.
    EXPECT_TRUE(c.signals[0].pwl);
    EXPECT_FALSE(c.signals[11].pwl);
}

// A Fourier result always gives three signals here, for magnitude, phase and distortion, whatever
// the coefficient count.
TEST_F(resdb2pch_signals, fourier_tables) {
    struct fourier_case {
        char const* what;
        // Given separately from the stored arrays, which hold five entries, so the two can
        // disagree. The converter writes the smaller of the two and treats a negative count as
        // zero: 2 gives 2, -3 gives 0 and 1000000000 gives 5.
        long long num_coeffs;
        std::size_t harmonics;
    };
    std::vector<fourier_case> const cases = {
        {"three harmonics", 3, 3},
        {"fewer than stored", 2, 2},
        {"a negative count", -3, 0},
        {"more than stored", 1000000000, 5},
    };
    std::vector<double> const freq = {1e3, 2e3, 3e3, 4e3, 5e3};
    std::vector<double> const mag = {1.0, 0.5, 0.25, 0.125, 0.0625};
    std::vector<double> const phase = {-90.0, 10.0, 20.0, 30.0, 40.0};
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        fx::analysis tr(task, 1, "transient", "tr", {}, {});
        tr.finish();
        fx::add_fourier(tr.get_set(), "v(out)", 0.125, 3.5, freq, mag, phase, k.num_coeffs);
        task.finish();
        auto const c = convert(repo);
        expect_signals(c, {{"v(out).MAG.FOURIER", "v(out).MAG.FOURIER", "MAGNITUDE", 7},
                           {"v(out).PHASE.FOURIER", "v(out).PHASE.FOURIER", "DEGREES", 7},
                           {"v(out).THD.FOURIER", "v(out).THD.FOURIER", "THD", 7}});
        if (c.signals.size() != 3)
            continue;
        // The magnitude table opens with the value 0.125 at frequency zero, ahead of the
        // harmonics. The phase table has no such entry and is empty when no harmonic is written.
        std::vector<double> mx = {0.0}, my = {0.125};
        std::vector<double> px, py;
        for (std::size_t i = 0; i < k.harmonics; ++i) {
            mx.push_back(freq[i]);
            my.push_back(mag[i]);
            px.push_back(freq[i]);
            py.push_back(phase[i]);
        }
        EXPECT_EQ(c.signals[0].x, mx);
        EXPECT_EQ(c.signals[0].y, my);
        EXPECT_EQ(c.signals[1].x, px);
        EXPECT_EQ(c.signals[1].y, py);
        // The distortion is written as two points, zero at frequency zero and 3.5 at the first
        // frequency. This holds even for a count of zero harmonics.
        EXPECT_EQ(c.signals[2].x, (std::vector<double>{0.0, 1e3}));
        EXPECT_EQ(c.signals[2].y, (std::vector<double>{0.0, 3.5}));
    }
}

// Compares the block as literal text, so spacing, trailing blanks and digit counts matter: the
// scale factor has six decimals, the roots five. The conversion runs with binary doubles off.
TEST_F(resdb2pch_signals, pole_zero_blocks) {
    struct pz_case {
        char const* what;
        fx::pole_zero pz;
        std::string block;
    };
    fx::pole_zero full;
    full.in_minus = "ref";
    full.out_plus = "o";
    full.voltage_gain = false;
    full.pzsort = "3";
    full.scale_factor = 2.0;
    full.poles = {{{-1e3, 2e3}, 0.5}, {{-1e3, -2e3}, 0.5}};
    full.zeros = {{{-5e3, 0.0}, 0.0}};
    full.cancelled_poles = {{{-7.0, 0.0}, 0.0}};
    full.cancelled_zeros = {{{-7.0, 0.0}, 0.0}};
    // With a single pole and nothing else, the other three lists are each replaced by a line
    // beginning with NO.
    fx::pole_zero bare;
    bare.pzsort = "";
    bare.poles = {{{-1.0, 0.0}, 0.0}};
    std::vector<pz_case> const cases = {
        {"every list", full,
         "in,ref\no\nI\n+  2.000000E+00\n"
         "**** SIGNIFICANT POLES \n"
         "+ -1.00000E+03   2.00000E+03   5.00000E-01\n"
         "+ -1.00000E+03  -2.00000E+03   5.00000E-01\n"
         "**** SIGNIFICANT ZEROS \n"
         "+ -5.00000E+03   0.00000E+00   0.00000E+00\n"
         "**** FOLLOWING POLES ARE CANCELLED BY ZEROS ( 3 SIGNIFICANT FIGS.) \n"
         "+ -7.00000E+00   0.00000E+00   0.00000E+00\n"
         "**** FOLLOWING ZEROS ARE CANCELLED BY POLES ( 3 SIGNIFICANT FIGS.) \n"
         "+ -7.00000E+00   0.00000E+00   0.00000E+00\n"},
        {"no zeros, no sort", bare,
         "in\nout\nV\n+  1.000000E+00\n"
         "**** SIGNIFICANT POLES \n"
         "+ -1.00000E+00   0.00000E+00   0.00000E+00\n"
         "**** NO SIGNIFICANT ZEROS \n"
         "**** NO CANCELLED POLES \n"
         "**** NO CANCELLED ZEROS \n"},
    };
    for (auto const& k : cases) {
        SCOPED_TRACE(k.what);
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        fx::add_pole_zero(task, 1, "pz1", k.pz);
        task.finish();
        to_punch(repo, path("x.pch"), false);
        std::string const file = resdb2xxx_test::slurp(path("x.pch"));
        // Searches for the block anywhere in the file and prints the whole file on a mismatch.
        EXPECT_NE(file.find(k.block), std::string::npos) << file;
        auto const c = read_punch(path("x.pch"));
        ASSERT_EQ(c.headers.size(), 1u);
        EXPECT_EQ(c.headers[0].analysis, 4);
        EXPECT_EQ(c.headers[0].comment, "");
        EXPECT_EQ(c.headers[0].temp, 27.0);
    }
}

// A zeros set that exists but holds no root differs from having no zeros, which the previous test
// prints as NO SIGNIFICANT ZEROS. Here the repository's invalid_result must reach the caller of
// the conversion.
TEST_F(resdb2pch_signals, a_root_set_without_roots_is_the_repositorys_error) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::pole_zero pz;
    resdbapi::set& set = fx::add_pole_zero(task, 1, "pz1", pz);
    // Added by hand beneath the pole-zero set and finished empty, before the task is finished.
    set.create_set(std::string(resdbapi::names::sets::zeros)).finish();
    task.finish();
    EXPECT_THROW(to_punch(repo, path("x.pch")), resdbapi::invalid_result);
}

} // namespace
