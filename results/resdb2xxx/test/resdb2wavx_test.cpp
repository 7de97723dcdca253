// The visualisation converter: the tree of set contexts, each analysis result's context and
// blocks, thinning, Fourier counts, pole-zero roots, names shared by two results, threads, and
// write failures. Every file is read back through the visualisation library.
#include "resdb2wavx_tree.h"
#include "resdb2xxx_fixture.h"
#include "resdb2xxx_test_support.h"

#include <resdb2xxx/resdb2wavx.h>
#include <resdb2xxx/resdb2xxx.h>

#include <resdbapi/names.h>
#include <resdbapi/repository.h>
#include <resdbapi/set.h>

#include <osprey/event/tracker.h>
#include <osprey/event/transmitter.h>
#include <osprey/output/packet.h>

#include <tbb/global_control.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <set>
#include <sys/resource.h>

namespace fx = resdb2xxx_fixture;
using resdb2wavx_test::at;
using resdb2wavx_test::read_tree;
using resdb2wavx_test::tree;

namespace {

// A context's path joins the names on the way down with "/": the task set shown as "base", then
// the analysis set, whose name is its number, type and own name joined by colons. These three must
// match what fx::build_rc creates, so a renumbering or renaming there has to be followed here.
std::string const csTran = "base/1:transient:tran1";
std::string const csAc = "base/2:ac:ac1";
std::string const csOp = "base/3:op:op1";

// Fixture for the conversions. convert() writes x.wavx and reads it back; run() only writes, so
// tests that expect an exception, need a second file name or write to a device call it directly. A
// test that converts twice to compare must pick different names, since x.wavx is reused.
class resdb2wavx_conversion : public resdb2xxx_test::scratch {
protected:
    // Converts the repository into x.wavx and reads it back.
    tree convert(resdbapi::repository& repo, bool binary = true,
                 std::function<void(resdb2xxx::resdb2xxx&)> const& settings = {}) {
        // The resdb2xxx object is local to run(), so it has been destroyed when read_tree opens
        // the file; the reader never sees a file that a live converter still holds.
        run(repo, path("x.wavx"), binary, settings);
        return read_tree(path("x.wavx"));
    }
    static void run(resdbapi::repository& repo, std::string const& file, bool binary = true,
                    std::function<void(resdb2xxx::resdb2xxx&)> const& settings = {}) {
        // The settings run before the converter is added and before run(), so the whole conversion
        // sees the same filter values. An empty std::function means the defaults stay; calling it
        // without the test would throw std::bad_function_call.
        resdb2xxx::resdb2xxx base(&repo);
        if (settings)
            settings(base);
        // The converter is handed over as a raw pointer and not deleted here, so base is left to
        // own it. The last argument is the Monte-Carlo-only switch, off in these tests.
        base.add_converter(new resdb2xxx::resdb2wavx(file, binary, false));
        base.run();
    }
};

// The identifiers of the warnings sent while it lives.
class warnings : public osprey::event::tracker {
public:
    // Subscribes for as long as the object lives, so a test must create it before the conversion
    // whose warnings it counts. The handler may be called from worker threads, hence the lock
    // around the push.
    warnings() {
        track(osprey::event::connect("osprey/warn", [this](boost::any& a) {
            // The pointer form of any_cast gives null instead of throwing when the event carries
            // another type, so such events are ignored. It returns the address of the stored
            // pointer, which is why the packet is reached by dereferencing twice.
            if (auto const* const* p = boost::any_cast<osprey::output::packet const*>(&a)) {
                std::lock_guard guard(lock_);
                ids.push_back((*p)->get_format_name());
            }
        }));
    }
    // Read by the tests without the lock, so look at it only after the conversion has returned.
    // The entries are in order of arrival, and repeats are kept: two equal warnings give two equal
    // entries.
    std::vector<std::string> ids;

private:
    std::mutex lock_;
};

// Converts the RC fixture once and checks one result of each analysis against its closed form or
// known value. The ASSERTs on block counts and sizes guard the indexing that follows them; the
// EXPECTs let the remaining checks go on.
TEST_F(resdb2wavx_conversion, the_set_tree_and_the_analysis_contexts) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    tree const t = convert(repo);
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(at(t, "base").kind, "set");
    EXPECT_EQ(at(t, csTran).kind, "set");
    EXPECT_EQ(at(t, csAc).kind, "set");

    // The AC result: complex parts, units on the real parts, the sweep's units and scale.
    auto const& ac = at(t, csAc + "/V(out)");
    EXPECT_EQ(ac.kind, "ac");
    EXPECT_EQ(ac.title, "V(out)");
    ASSERT_EQ(ac.blocks.count("Reals"), 1u);
    ASSERT_EQ(ac.blocks.count("Imaginaries"), 1u);
    ASSERT_EQ(ac.blocks.count("SweepValues"), 1u);
    EXPECT_EQ(ac.blocks.at("Reals").units, "V");
    EXPECT_EQ(ac.blocks.at("Imaginaries").units, "");
    EXPECT_EQ(ac.blocks.at("SweepValues").units, "Hz");
    EXPECT_EQ(ac.blocks.at("SweepValues").scale, "decade");
    EXPECT_EQ(ac.props.at("MinStartPhase"), "d:-180");
    ASSERT_EQ(ac.blocks.at("Reals").doubles.size(), 31u);
    for (std::size_t i = 0; i < 31; ++i) {
        // Five points per decade: i = 0 gives 1 Hz, i = 5 gives 10 Hz and i = 30 gives 1 MHz,
        // hence the 31 values.
        double const f = std::pow(10.0, static_cast<double>(i) / 5.0);
        // The low-pass response 1 / (1 + j*2*pi*f*RC) with RC = 1 ms, whose corner is near 159 Hz.
        // At 1 Hz it is about 0.99996 - 0.00628j, so a lost sign on the imaginary part shows at
        // the first point.
        std::complex<double> const h =
            1.0 / (1.0 + std::complex<double>(0.0, 2.0 * std::numbers::pi * f * 1e-3));
        EXPECT_DOUBLE_EQ(ac.blocks.at("SweepValues").doubles[i], f);
        EXPECT_NEAR(ac.blocks.at("Reals").doubles[i], h.real(), 1e-15);
        EXPECT_NEAR(ac.blocks.at("Imaginaries").doubles[i], h.imag(), 1e-15);
    }

    // Operating points keyed by their names, one value each, no units.
    auto const& op = at(t, csOp + "/V(mid)");
    EXPECT_EQ(op.kind, "operating point");
    EXPECT_EQ(op.title, "");
    EXPECT_EQ(op.blocks.at("Value").doubles, std::vector<double>{0.5});
    EXPECT_EQ(op.blocks.at("Value").group, 1);
    EXPECT_EQ(op.blocks.at("Value").units, "");

    // The transient (unthinned: the base's filter is off by default) and its integer state.
    auto const& v = at(t, csTran + "/V(out)");
    EXPECT_EQ(v.kind, "transient");
    EXPECT_EQ(v.blocks.at("Times").units, "seconds");
    EXPECT_EQ(v.blocks.at("Times").scale, "");
    EXPECT_EQ(v.blocks.at("Values").units, "V");
    // 501 points are 0 to 5 ms in steps of 10 us, both ends included.
    EXPECT_EQ(v.blocks.at("Values").doubles.size(), 501u);
    auto const& state = at(t, csTran + "/U1,state");
    // An integer result fills the ints array, with block type 4, rather than doubles; its size is
    // asserted before elements 99 and 100 are read.
    EXPECT_EQ(state.blocks.at("Values").type, 4);
    ASSERT_EQ(state.blocks.at("Values").ints.size(), 501u);
    // The two indexes straddle the state's change: point 99 is at 0.99 ms and still 0, point 100
    // is at 1 ms and already 1. A shift by a single point would fail one of the two checks.
    EXPECT_EQ(state.blocks.at("Values").ints[99], 0);
    EXPECT_EQ(state.blocks.at("Values").ints[100], 1);
}

// The form of the blocks follows each result's own value type, not the analysis: a complex and a
// real signal share one AC set and one frequency sweep, yet only the complex one is split into
// parts. The DC sweep adds an integer result over a real-valued sweep.
TEST_F(resdb2wavx_conversion, two_ac_results_of_one_set_and_a_dc_sweep) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::header h;
    h.sweeps = {{"frequency", "decade", "Hz"}};
    fx::analysis ac(task, 1, "ac", "ac", h,
                    {{fx::et_signal::node_voltage, "complex", "a", "", "V"},
                     {fx::et_signal::node_voltage, "double", "b", "", "V"}});
    // The points are 1, 10, 100 and 1000 Hz. Point i holds i - j*i for signal a and 2i for signal
    // b, so i = 3 gives 3 - 3j and 6; the negative imaginary parts reveal swapped or sign-changed
    // blocks.
    for (int i = 0; i < 4; ++i)
        ac.add_point(std::pow(10.0, i), {std::complex<double>(i, -i), 2.0 * i});
    ac.finish();
    fx::header hd;
    hd.sweeps = {{"v1", "linear", "V"}};
    fx::analysis dc(task, 2, "dc", "dc", hd, {{fx::et_signal::node_voltage, "int", "c", "", "V"}});
    // The bound is inclusive: 11 points from 0 to 1 V with the values 0, 3, ... 30, so the last
    // one checked below is 10 * 3 = 30.
    for (int i = 0; i <= 10; ++i)
        dc.add_point(0.1 * i, {i * 3});
    dc.finish();
    task.finish();

    tree const t = convert(repo);
    auto const& a = at(t, "base/1:ac:ac/V(a)");
    auto const& b = at(t, "base/1:ac:ac/V(b)");
    EXPECT_EQ(a.kind, "ac");
    EXPECT_EQ(b.kind, "ac");
    EXPECT_EQ(a.blocks.at("Reals").doubles, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_EQ(a.blocks.at("Imaginaries").doubles, (std::vector<double>{0, -1, -2, -3}));
    // A real AC result: real values, no phase bound.
    EXPECT_EQ(b.blocks.at("Values").doubles, (std::vector<double>{0, 2, 4, 6}));
    EXPECT_EQ(b.blocks.count("Reals"), 0u);
    EXPECT_EQ(b.props.count("MinStartPhase"), 0u);

    auto const& c = at(t, "base/2:dc:dc/V(c)");
    EXPECT_EQ(c.kind, "dc");
    ASSERT_EQ(c.blocks.at("SweepValues").doubles.size(), 11u);
    EXPECT_EQ(c.blocks.at("SweepValues").units, "V");
    EXPECT_EQ(c.blocks.at("SweepValues").scale, "linear");
    EXPECT_EQ(c.blocks.at("Values").type, 4);
    EXPECT_EQ(c.blocks.at("Values").ints.back(), 30);
    EXPECT_EQ(c.blocks.at("Values").units, "V");
}

// Thinning keeps the ends and only repository values, and the thinned wave still follows the
// closed form; the repository keeps every point. "deviation" (tolerance 5e-8) keeps nearly
// every point of this RC, "abstol" with a wide voltage band drops the flat tail. Would catch:
// thinning the repository's own arrays, values changed on the way, or an end dropped.
TEST_F(resdb2wavx_conversion, transient_thinning_keeps_exact_values) {
    struct thinning_case {
        char const* alg;
        double vabstol;
        double tolerance; // of the interpolation at 1 ms
        // Upper bound on the points kept. 501 asks for no reduction at all, while 400 demands that
        // at least 101 of the 501 points are dropped, which proves that the filter was really
        // applied.
        std::size_t at_most;
    };
    for (auto const& k :
         {thinning_case{"deviation", 1e-6, 1e-6, 501}, thinning_case{"abstol", 1e-3, 1e-3, 400}}) {
        SCOPED_TRACE(k.alg);
        resdbapi::repository repo;
        fx::build_rc(repo);
        // Capturing k by reference is fine because convert() calls the function before the loop
        // moves on to the next case. All four values are set in both cases, so only the algorithm
        // and the voltage band differ between them.
        auto settings = [&k](resdb2xxx::resdb2xxx& base) {
            base.filter = true;
            base.filter_alg = k.alg;
            base.filter_tol = 5e-8;
            base.filter_vabstol = k.vabstol;
        };
        tree const t = convert(repo, true, settings);
        auto const& v = at(t, csTran + "/V(out)");
        auto const& times = v.blocks.at("Times").doubles;
        auto const& values = v.blocks.at("Values").doubles;
        ASSERT_EQ(times.size(), values.size());
        // Two points are the least that can hold both ends and give the interpolation below an
        // interval.
        ASSERT_GE(times.size(), 2u);
        EXPECT_LE(times.size(), k.at_most);

        // Sets and results are looked up in the repository by identifier, here "1" for the task,
        // while the file's path uses its shown name "base". The arrays are fetched after the
        // conversion, so any change made to them by thinning would be seen.
        auto& r = repo.get_set("1").get_set("1:transient:tran1").get_result("V(out)");
        auto& d = r.get_data();
        auto const& rts = d.get_x_values<double>("sweep_point");
        auto const& rv = d.get_y_values<double>("val_double");
        EXPECT_EQ(times.front(), rts[0]);
        EXPECT_EQ(times.back(), rts[500]);
        // pos is not reset between kept points, so the kept times must occur in the repository's
        // order. A time that is out of order, or altered in its last bit, runs pos up to 501 and
        // stops the test before rv[pos] is read out of range.
        std::size_t pos = 0;
        for (std::size_t j = 0; j < times.size(); ++j) {
            while (pos < 501 && rts[pos] != times[j])
                ++pos;
            ASSERT_LT(pos, 501u) << "kept time " << times[j] << " is no repository time";
            // Comparing the bit patterns is stricter than ==: it tells -0.0 from 0.0 and also
            // works for NaN. A value that was recomputed or interpolated instead of copied would
            // fail.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(values[j]),
                      std::bit_cast<std::uint64_t>(rv[pos]));
        }
        // Exact equality holds only while the fixture computes its samples with this same
        // expression in the same order; a rearranged formula there could differ in the last bit.
        for (int i = 0; i <= 500; ++i)
            EXPECT_EQ(rv[i], 1.0 - std::exp(-(i * 1e-5) / 1e-3));
        // Linear interpolation at 1 ms.
        std::size_t j = 1;
        // Finds the first kept time at or after 1 ms. The search starts at 1 so that j - 1 is a
        // valid index, and the assertion after it covers a wave that ends too early.
        while (j < times.size() && times[j] < 1e-3)
            ++j;
        ASSERT_LT(j, times.size());
        // The weight of the right-hand neighbour, between 0 and 1. If 0.98 ms and 1.02 ms were the
        // kept neighbours, w would be 0.5; if 1 ms itself is kept, w is 1 and the stored value is
        // used.
        double const w = (1e-3 - times[j - 1]) / (times[j] - times[j - 1]);
        double const at_1ms = values[j - 1] + w * (values[j] - values[j - 1]);
        // The expected value is 1 - 1/e, one time constant into the charge. The coarser voltage
        // band may drop points near 1 ms, so that case is allowed an error of 1e-3 instead of
        // 1e-6.
        EXPECT_NEAR(at_1ms, 0.6321206, k.tolerance);
        // Integer values are never thinned.
        EXPECT_EQ(at(t, csTran + "/U1,state").blocks.at("Values").ints.size(), 501u);
    }
}

// In the text format a number comes back rounded, so the sample is found by the time nearest to 1
// ms rather than by equality. The exact value 0.632120559 rounds to 0.63212056 at eight digits;
// the tolerance is half a unit of the eighth decimal.
TEST_F(resdb2wavx_conversion, text_format_keeps_eight_digits) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    tree const t = convert(repo, false);
    auto const& v = at(t, csTran + "/V(out)");
    auto const& times = v.blocks.at("Times").doubles;
    auto const& values = v.blocks.at("Values").doubles;
    ASSERT_EQ(times.size(), 501u);
    std::size_t nearest = 0;
    for (std::size_t k = 0; k < times.size(); ++k)
        if (std::fabs(times[k] - 1e-3) < std::fabs(times[nearest] - 1e-3))
            nearest = k;
    EXPECT_NEAR(values[nearest], 0.63212056, 5e-9);
}

TEST_F(resdb2wavx_conversion, fourier_counts_are_cut_and_bounded) {
    struct fourier_case {
        char const* num_coeffs;
        std::size_t values;
    };
    // The count is a text holding a real number. The fraction is cut (9.9 gives 9, -0.5 gives 0),
    // negative numbers and nan give 0, and 1e9 is held to the 12 components present. The bounding
    // has to come before the conversion to an integer, as casting nan or an out-of-range double is
    // undefined in C++.
    std::vector<fourier_case> const cases = {{"9.9", 9}, {"-1", 0},   {"-0.5", 0},
                                             {"3", 3},   {"1e9", 12}, {"nan", 0}};
    std::vector<double> freq, mag, phase;
    for (int i = 1; i <= 12; ++i) {
        // Component i lies at i kHz with magnitude 1/i and a phase of 10*i degrees, so each
        // component differs from the others in all three quantities.
        freq.push_back(1e3 * i);
        mag.push_back(1.0 / i);
        phase.push_back(10.0 * i);
    }
    for (auto const& k : cases) {
        SCOPED_TRACE(k.num_coeffs);
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        fx::analysis tr(task, 1, "transient", "tr", {}, {});
        tr.finish();
        resdbapi::set& f = fx::add_fourier(tr.get_set(), "v(out)", 0.125, 3.5, freq, mag, phase, 0);
        resdbapi::result& r = f.get_result("components");
        // Set on the result after the fixture has stored all 12 components, so the cases differ in
        // the announced count alone and not in the data.
        r.set_property("num_coeffs", std::string(k.num_coeffs));
        task.finish();
        tree const t = convert(repo);
        // The context is found by its kind, so the test does not depend on how the nested set is
        // named. n points into t, which must therefore outlive the checks.
        resdb2wavx_test::node const* n = nullptr;
        for (auto const& [p, c] : t)
            if (c.kind == "fourier")
                n = &c;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->title, "v(out)");
        EXPECT_EQ(n->blocks.at("SweepValues").doubles.size(), k.values);
        EXPECT_EQ(n->blocks.at("Reals").doubles.size(), k.values);
        EXPECT_EQ(n->blocks.at("Imaginaries").doubles.size(), k.values);
        // The letter before the colon in the read-back text tells the property's type: d for a
        // double, s for a string, i for an int. 0.125 and 3.5 are exact in binary, so their text
        // is exact too. Both are expected even when no component is written.
        EXPECT_EQ(n->props.at("DC Component"), "d:0.125");
        EXPECT_EQ(n->props.at("Distortion"), "d:3.5");
        EXPECT_EQ(n->props.at("SweepVariable"), "s:Frequency");
        if (k.values > 0) {
            EXPECT_EQ(n->blocks.at("SweepValues").doubles[0], 1e3);
            // The stored magnitude and phase in degrees become a real part: 1 * cos(10 degrees),
            // about 0.9848. The cases with zero components skip this, since element 0 would not
            // exist.
            EXPECT_NEAR(n->blocks.at("Reals").doubles[0], std::cos(10.0 * std::numbers::pi / 180),
                        1e-12);
        }
    }
}

TEST_F(resdb2wavx_conversion, measurements_by_value_type_and_analysis) {
    struct measure_case {
        char const* analysis;
        bool complex;
        char const* kind;
        char const* x_block;
    };
    // The kind depends on both columns: a real measure of an AC analysis is shown as "dc", and
    // only a complex one as "ac". A transient measure has its x values in "Times", the others in
    // "SweepValues".
    std::vector<measure_case> const cases = {{"transient", false, "transient", "Times"},
                                             {"ac", false, "dc", "SweepValues"},
                                             {"ac", true, "ac", "SweepValues"}};
    for (auto const& k : cases) {
        SCOPED_TRACE(std::string(k.analysis) + (k.complex ? " complex" : ""));
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        // The analysis has no signals of its own, so a context of the wanted kind can only come
        // from the measure added to it below.
        fx::analysis a(task, 1, k.analysis, "a", {}, {});
        a.finish();
        std::vector<fx::value> y;
        if (k.complex)
            y = {std::complex<double>(1.0, 2.0), std::complex<double>(3.0, 4.0)};
        else
            y = {1.5, 2.5};
        // Both points have the same x value, 1.0. The two must survive as separate points, so the
        // conversion may neither merge nor drop repeated x values.
        fx::add_measure(a.get_set(), "m1", k.analysis, "", "V", {1.0, 1.0}, y);
        task.finish();
        tree const t = convert(repo);
        resdb2wavx_test::node const* n = nullptr;
        for (auto const& [p, c] : t)
            if (c.kind == k.kind)
                n = &c;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->blocks.at(k.x_block).doubles, (std::vector<double>{1.0, 1.0}));
        if (k.complex) {
            EXPECT_EQ(n->title, "m1");
            EXPECT_EQ(n->blocks.at("Reals").doubles, (std::vector<double>{1.0, 3.0}));
            EXPECT_EQ(n->blocks.at("Imaginaries").doubles, (std::vector<double>{2.0, 4.0}));
        } else {
            EXPECT_EQ(n->blocks.at("Values").doubles, (std::vector<double>{1.5, 2.5}));
            EXPECT_EQ(n->blocks.at("Values").units, "V");
        }
    }
}

// An integer measure is read from its int member.
TEST_F(resdb2wavx_conversion, an_integer_measure) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis a(task, 1, "transient", "a", {}, {});
    a.finish();
    // No name is assigned to this set, and the path checked at the end accordingly contains the
    // identifier "cnt.measure_result".
    resdbapi::set& m = a.get_set().create_set("cnt.measure_result");
    m.tool = "voltaic";
    m.type = "measure";
    m.set_property("analysis", std::string("transient"));
    m.create_structure("xvals").add_double_member("xval");
    // The member's type and the value_type property set below must agree on int. The check on the
    // ints array then shows that 7 was stored as an integer and not turned into a double.
    m.create_structure("yvals").add_int_member("yval");
    resdbapi::result& r = m.create_result("cnt", "yvals");
    r.set_property("name", std::string("cnt"));
    r.set_property("analysis", std::string("transient"));
    r.set_property("value_type", std::string("int"));
    r.set_property("yunits", std::string("#"));
    resdbapi::result_point p;
    p.sweep = m.create_structure_container("xvals");
    p.sweep.set_value<double>("xval", 1.0);
    auto y = m.create_structure_container("yvals");
    y.set_value<int>("yval", 7);
    // A result point keys its values by result identifier, while the sweep container is shared by
    // all results of the set; both containers are filled before the point is added.
    p.values[r.get_id()] = y;
    m.add_result_point(p);
    m.finish();
    task.finish();
    tree const t = convert(repo);
    auto const& n = at(t, "base/1:transient:a/cnt.measure_result/cnt");
    EXPECT_EQ(n.kind, "transient");
    EXPECT_EQ(n.blocks.at("Values").ints, std::vector<std::int32_t>{7});
    EXPECT_EQ(n.blocks.at("Values").units, "#");
}

TEST_F(resdb2wavx_conversion, pole_zero_roots) {
    fx::pole_zero pz;
    // Each root is given as {{real, imaginary}, quality}. The second pole has a nonzero imaginary
    // part and a quality of its own, so mixed-up columns or roots would show.
    pz.poles = {{{-1e3, 0.0}, 0.5}, {{-2e3, 5e2}, 2.0}};
    pz.cancelled_zeros = {{{-7.0, 0.0}, 0.0}};
    pz.pzsort = "-1";
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    resdbapi::set& s = fx::add_pole_zero(task, 1, "pz", pz);
    task.finish();
    tree const t = convert(repo);
    // A set's context takes the set's name, or its identifier when the name is empty. The
    // pole-zero context then lies one level below under the set's name, with the root groups
    // beneath it.
    std::string const where = "base/" + (s.name.empty() ? s.id : s.name);
    EXPECT_EQ(at(t, where).kind, "set");
    auto const& c = at(t, where + "/" + s.name);
    EXPECT_EQ(c.kind, "pole zero");
    EXPECT_EQ(c.title, "rc.cir");
    EXPECT_EQ(c.props.at("pzsort"), "i:-1");
    EXPECT_EQ(c.props.at("Scale Power"), "i:0");
    EXPECT_EQ(c.props.at("Input Node1"), "s:in");
    EXPECT_EQ(c.props.at("Output Node1"), "s:out");
    struct expected_root {
        char const* path;
        double re, im, q;
        int type;
    };
    // Roots are numbered from 1 within their group, under a prefix that depends on the group. The
    // last column is the expected "Root Type": 1 for the significant poles, 4 for the cancelled
    // zero.
    for (auto const& e : {expected_root{"Significant Poles/pole1", -1e3, 0.0, 0.5, 1},
                          expected_root{"Significant Poles/pole2", -2e3, 5e2, 2.0, 1},
                          expected_root{"Cancelled Zeros/cancelled_zero1", -7.0, 0.0, 0.0, 4}}) {
        SCOPED_TRACE(e.path);
        auto const& r = at(t, where + "/" + s.name + "/" + e.path);
        EXPECT_EQ(r.blocks.at("Real").doubles, std::vector<double>{e.re});
        EXPECT_EQ(r.blocks.at("Imaginary").doubles, std::vector<double>{e.im});
        EXPECT_EQ(r.blocks.at("Quality").doubles, std::vector<double>{e.q});
        EXPECT_EQ(r.blocks.at("Real").units, "Rad/sec");
        EXPECT_EQ(r.blocks.at("Imaginary").units, "Rad/sec");
        EXPECT_EQ(r.blocks.at("Quality").units, "");
        EXPECT_EQ(r.props.at("Root Type"), "i:" + std::to_string(e.type));
    }
    // A group without roots gets no context at all, rather than an empty one.
    EXPECT_EQ(t.count(where + "/" + s.name + "/Significant Zeros"), 0u);
}

TEST_F(resdb2wavx_conversion, pzsort_texts) {
    struct pzsort_case {
        char const* text; // "" : no property
        char const* expected;
    };
    // A missing property reads as 0, a leading plus sign is accepted, and -2147483648 is the
    // smallest 32-bit int, so the lower limit itself must still pass.
    for (auto const& k : {pzsort_case{"", "i:0"}, pzsort_case{"+12", "i:12"},
                          pzsort_case{"-2147483648", "i:-2147483648"}}) {
        SCOPED_TRACE(k.text);
        fx::pole_zero pz;
        pz.pzsort = k.text;
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        resdbapi::set& s = fx::add_pole_zero(task, 1, "pz", pz);
        task.finish();
        tree const t = convert(repo);
        EXPECT_EQ(at(t, "base/" + s.id + "/" + s.name).props.at("pzsort"), k.expected);
    }
    // Text that is no decimal int is the set's fault, named by the base.
    for (char const* bad : {"abc", "1.5", "2147483648", " 3"}) {
        // The texts fail in different ways: no digits, characters left over after the number, one
        // more than the largest int (2147483647), and a leading blank. None may be quietly read as
        // a nearby number.
        SCOPED_TRACE(bad);
        fx::pole_zero pz;
        pz.pzsort = bad;
        resdbapi::repository repo;
        resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
        resdbapi::set& s = fx::add_pole_zero(task, 1, "pz", pz);
        task.finish();
        try {
            run(repo, path("x.wavx"));
            ADD_FAILURE() << "no error";
        } catch (resdb2xxx::write_error const& e) {
            // The clause for write_error stands first so that the general clause below cannot take
            // it: bad input must not be reported as a failure to write. The general message has to
            // name both the set and the property.
            ADD_FAILURE() << e.what();
        } catch (resdb2xxx::error const& e) {
            EXPECT_NE(std::string(e.what()).find(s.id), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("pzsort"), std::string::npos) << e.what();
        }
    }
}

// Two results of one set shown under one name get two contexts, the later one suffixed, with one
// warning; a result whose name a nested set has taken as well. Would catch: two threads filling
// one context, or a null context dereferenced.
TEST_F(resdb2wavx_conversion, names_shared_by_two_results) {
    // Limits TBB to one thread until the end of the test.
    tbb::global_control const one(tbb::global_control::max_allowed_parallelism, 1);
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis op(task, 1, "op", "op", {},
                    {{fx::et_signal::node_voltage, "double", "a", "", "V"},
                     {fx::et_signal::node_voltage, "double", "b", "", "V"},
                     {fx::et_signal::node_voltage, "double", "c", "", "V"}});
    // Both results get the same display name through AltName although their own names, V(a) and
    // V(b), differ; the clash thus arises from the name shown.
    op.get_result(0).set_property("AltName", std::string("shown"));
    op.get_result(1).set_property("AltName", std::string("shown"));
    op.add_point(0.0, {1.0, 2.0, 3.0});
    op.finish();
    // A nested set named like the third result: the set's context comes first (the walk
    // begins nested sets before their parent's results end, or after: either order is named).
    resdbapi::set& nested = fx::add_task(op.get_set(), "V(c)", "V(c)", "base");
    nested.finish();
    task.finish();
    warnings w;
    tree const t = convert(repo);
    std::string const set = "base/1:op:op";
    ASSERT_EQ(t.count(set + "/shown"), 1u);
    ASSERT_EQ(t.count(set + "/shown_2"), 1u);
    std::vector<double> both = {at(t, set + "/shown").blocks.at("Value").doubles.at(0),
                                at(t, set + "/shown_2").blocks.at("Value").doubles.at(0)};
    // Sorted because the test leaves open which result gets the plain name and which the suffix;
    // it only demands that 1 and 2 both arrive, each in its own context.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (std::vector<double>{1.0, 2.0}));
    // One context is "operating point", the other a set: the second-comer was renamed.
    ASSERT_EQ(t.count(set + "/V(c)"), 1u);
    ASSERT_EQ(t.count(set + "/V(c)_2"), 1u);
    std::multiset<std::string> kinds = {at(t, set + "/V(c)").kind, at(t, set + "/V(c)_2").kind};
    EXPECT_EQ(kinds, (std::multiset<std::string>{"operating point", "set"}));
    // One warning for each clash: the pair "shown" and the pair "V(c)".
    EXPECT_EQ(w.ids, (std::vector<std::string>{"RESDB2XXX-2", "RESDB2XXX-2"}));
}

// An empty operating point writes nothing; a complex one a context without a value.
TEST_F(resdb2wavx_conversion, operating_points_without_values) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    fx::analysis empty(task, 1, "op", "e", {}, {{fx::et_signal::node_voltage, "double", "a"}});
    empty.finish();
    fx::analysis cx(task, 2, "op", "c", {}, {{fx::et_signal::node_voltage, "double", "b"}});
    // The point is stored as a double; only the value_type property is changed afterwards. The
    // missing "Value" block is therefore due to the announced type and not to a lack of data.
    cx.add_point(0.0, {1.0});
    cx.finish();
    // A value type the handler does not show.
    cx.get_result(0).set_property("value_type", std::string("complex"));
    task.finish();
    tree const t = convert(repo);
    EXPECT_EQ(t.count("base/1:op:e/V(a)"), 0u);
    ASSERT_EQ(t.count("base/2:op:c/V(b)"), 1u);
    EXPECT_EQ(at(t, "base/2:op:c/V(b)").blocks.count("Value"), 0u);
}

// Monte Carlo runs get no set context: what they hold sits under the enclosing set.
TEST_F(resdb2wavx_conversion, monte_carlo_runs_and_unnamed_sets) {
    resdbapi::repository repo;
    // The task has an empty name, so its context is called by its identifier "1". The run's level
    // vanishes from the path: 1 / r1 / 1:op:op becomes "1/1:op:op", and neither the run's name nor
    // its identifier may appear.
    resdbapi::set& task = fx::add_task(repo, "1", "", "base");
    resdbapi::set& run1 = fx::add_task(task, "r1", "mcrun1", "monte_carlo_run");
    fx::analysis op(run1, 1, "op", "op", {}, {{fx::et_signal::node_voltage, "double", "a"}});
    op.add_point(0.0, {4.0});
    op.finish();
    run1.finish();
    task.finish();
    tree const t = convert(repo);
    EXPECT_EQ(t.count("1/mcrun1"), 0u);
    EXPECT_EQ(t.count("1/r1"), 0u);
    EXPECT_EQ(at(t, "1/1:op:op/V(a)").blocks.at("Value").doubles, std::vector<double>{4.0});
}

// 64 results converted by 8 threads give the tree that one thread gives.
TEST_F(resdb2wavx_conversion, threads_give_the_same_tree) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    std::vector<fx::signal> signals;
    for (int k = 0; k < 64; ++k)
        signals.push_back({fx::et_signal::node_voltage, "double", "n" + std::to_string(k)});
    fx::analysis tr(task, 1, "transient", "tr", {}, signals);
    for (int i = 0; i < 200; ++i) {
        std::vector<fx::value> y;
        // Signal k swings k + 1 times as fast as signal 0, so the thinned waves differ from one
        // another and a mix-up between threads would change the tree.
        for (int k = 0; k < 64; ++k)
            y.emplace_back(std::sin(0.01 * i * (k + 1)));
        tr.add_point(1e-6 * i, y);
    }
    tr.finish();
    task.finish();
    auto settings = [](resdb2xxx::resdb2xxx& base) {
        base.filter = true;
        base.filter_alg = "abstol";
        base.filter_vabstol = 0.05;
    };
    tree one, eight;
    {
        // Each limit ends with its block. When several max_allowed_parallelism controls are alive,
        // TBB applies the smallest, so a surviving limit of 1 would make the second conversion
        // single-threaded as well and the comparison empty.
        tbb::global_control const c(tbb::global_control::max_allowed_parallelism, 1);
        run(repo, path("one.wavx"), true, settings);
        one = read_tree(path("one.wavx"));
    }
    {
        tbb::global_control const c(tbb::global_control::max_allowed_parallelism, 8);
        run(repo, path("eight.wavx"), true, settings);
        eight = read_tree(path("eight.wavx"));
    }
    one.erase("");
    eight.erase("");
    // 64 result contexts plus the task's and the analysis's set contexts, after the root entry has
    // been removed from both trees.
    EXPECT_EQ(one.size(), 64u + 2u);
    EXPECT_TRUE(one == eight);
    // Confirms that thinning took place: sin(0.01 * i) moves by at most 0.01 per point, well
    // inside the band of 0.05. Without this, the trees could agree on waves that were never
    // filtered.
    EXPECT_LT(at(one, "base/1:transient:tr/V(n0)").blocks.at("Times").doubles.size(), 200u);
}

TEST_F(resdb2wavx_conversion, a_caller_file_is_filled_not_completed) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    {
        // The caller's file is declared outside the block of the conversion, so it outlives base
        // and the converter that points to it. It is read back only after its own block has ended
        // and f is destroyed.
        wavxapi::wavxfile f(path("c.wavx"), wavxapi::format_binary, true);
        {
            resdb2xxx::resdb2xxx base(&repo);
            base.add_converter(new resdb2xxx::resdb2wavx(&f));
            base.run();
        }
        EXPECT_EQ(f.contexts.count("base"), 1u);
        // The caller may still add to its file.
        (void)f.obtain_context("set", "mine", "");
    }
    tree const t = read_tree(path("c.wavx"));
    // The context added after the conversion and those written by the converter must both be in
    // the finished file.
    EXPECT_EQ(t.count("mine"), 1u);
    EXPECT_EQ(t.count(csAc + "/V(out)"), 1u);
}

// A file that cannot be written is an error naming the path, never a success.
TEST_F(resdb2wavx_conversion, write_failures) {
    resdbapi::repository repo;
    fx::build_rc(repo);
    std::string const missing = path("no/such/dir/x.wavx");
    // The second target is an existing, empty directory. Clearing away an old file with a general
    // remove call would delete it, so the test checks afterwards that it is still there.
    std::filesystem::create_directory(dir / "d");
    std::string const directory = path("d");
    for (auto const& p : {missing, directory}) {
        SCOPED_TRACE(p);
        try {
            run(repo, p);
            ADD_FAILURE() << "no error";
        } catch (resdb2xxx::write_error const& e) {
            // The message must contain the path as it was passed in. An exception of another type
            // is not caught here and fails the test.
            EXPECT_NE(std::string(e.what()).find(p), std::string::npos) << e.what();
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "d"));

    // An existing file is replaced after a notice; "/dev/null" is written through.
    std::ofstream(path("old.wavx")) << "old";
    // Standard output is captured only around this one conversion; GetCapturedStdout ends the
    // capture, and the text is appended to the check so that a failure shows what was printed.
    testing::internal::CaptureStdout();
    run(repo, path("old.wavx"));
    std::string const said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Remove existing file: " + path("old.wavx")), std::string::npos) << said;
    EXPECT_EQ(read_tree(path("old.wavx")).count(csAc + "/V(out)"), 1u);
    EXPECT_NO_THROW(run(repo, "/dev/null"));
}

// The disk fills while the contexts are written: the file size limit stands for it.
TEST_F(resdb2wavx_conversion, the_old_file_is_gone_at_init_and_let_go_by_finish) {
    // The shared helper gets a factory for the converter and two checks on the output path. The
    // first requires only that the old text is gone; the second also requires that a regular file
    // is there.
    resdb2xxx_test::expect_old_file_let_go(
        dir, "x.wavx",
        [](std::string const& p) { return std::make_unique<resdb2xxx::resdb2wavx>(p); },
        [](std::string const& p) {
            EXPECT_EQ(resdb2xxx_test::slurp(p).find("old contents"), std::string::npos);
        },
        [](std::string const& p) {
            // The new file, written by finish.
            EXPECT_TRUE(std::filesystem::is_regular_file(p));
            EXPECT_EQ(resdb2xxx_test::slurp(p).find("old contents"), std::string::npos);
        });
}

TEST_F(resdb2wavx_conversion, a_full_disk_is_a_write_error) {
    resdbapi::repository repo;
    resdbapi::set& task = fx::add_task(repo, "1", "base", "base");
    std::vector<fx::signal> signals;
    for (int k = 0; k < 8; ++k)
        signals.push_back({fx::et_signal::node_voltage, "double", "n" + std::to_string(k)});
    fx::analysis tr(task, 1, "transient", "tr", {}, signals);
    // The values alone take 8 * 4000 * 8 = 256000 bytes in memory, far more than the 32768 bytes
    // allowed below, so the limit is reached during writing.
    for (int i = 0; i < 4000; ++i) {
        std::vector<fx::value> y;
        for (int k = 0; k < 8; ++k)
            y.emplace_back(std::sin(0.37 * i * (k + 1)) + 1e-3 * i);
        tr.add_point(1e-6 * i, y);
    }
    tr.finish();
    task.finish();

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write fails with EFBIG instead and the converter can report it, so this
    // must come before the limit is lowered.
    auto* const previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets an unprivileged
    // process raise the soft limit again afterwards.
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string what;
    try {
        run(repo, path("full.wavx"));
    } catch (resdb2xxx::write_error const& e) {
        what = e.what();
    } catch (std::exception const& e) {
        // Another exception is recorded rather than rethrown, so that the limit and the signal
        // handler, which apply to the whole process, are restored before the checks. If nothing is
        // thrown, what stays empty and both checks fail.
        what = std::string("other: ") + e.what();
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_NE(what.find("resdb2xxx::write_error"), std::string::npos) << what;
    EXPECT_NE(what.find(path("full.wavx")), std::string::npos) << what;
}

} // namespace
