// Sweep and small-signal contexts: the views computed on request (and never saved), phase
// unwrapping and its start bound, and each kind's settings and print, through files written and
// reopened in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_ac.h"
#include "wavxapi/context_dc.h"
#include "wavxapi/context_distortion.h"
#include "wavxapi/context_noise.h"
#include "wavxapi/context_stb.h"
#include "wavxapi/context_sweep_complex.h"
#include "wavxapi/context_sweep_real.h"
#include "wavxapi/context_xf.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/magnitude_phase.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context;
using wavxapi::context_sweep_complex;
using wavxapi::data;
using wavxapi::data_vector_double;
using wavxapi::wavxfile;

// The vector goes away on return, so the block must take its own copy of the elements. Callers
// hand the new block to a context setter and never delete it themselves.
data* doubles(std::vector<double> v) {
    return new data_vector_double(static_cast<std::uint32_t>(v.size()), v.data(),
                                  data::method_copy);
}

// A missing or non-double block records a test failure and gives an empty vector, so the caller's
// comparison fails too instead of crashing.
std::vector<double> values_of(data* block) {
    auto* v = dynamic_cast<data_vector_double*>(block);
    // EXPECT is used because ASSERT returns without a value and can't be used in a function that
    // returns one. The code below therefore still runs with a null pointer and has to test for it.
    EXPECT_NE(v, nullptr);
    std::vector<double> out;
    // Blocks of a reopened file may not have their elements in memory yet, while computed ones
    // already do. Reading only when needed serves both.
    if (v != nullptr && !v->loaded) {
        v->read_data();
    }
    for (std::uint32_t i = 0; v != nullptr && i < v->count; ++i) {
        out.push_back(v->get_value(i));
    }
    return out;
}

// The phases of a one-sweep file written in form and read back, with the bound set (or not).
struct phase_case {
    // Both vectors have one entry per point and must be equally long. The expected phases, in
    // degrees, match them index by index.
    std::vector<double> re, im;
    int bound_kind; // 0 absent, 1 double, 2 int property
    // Read only for bound_kind 1. For kind 2 the test writes a fixed int of -180, and the value in
    // the row just documents it.
    double bound;
    std::vector<double> phases;
    char const* why;
};

TEST(wavx_sweep, phases_unwrap_from_their_start_bound_after_reopening) {
    // Radians per degree, with pi taken from acos(-1).
    double const r = std::acos(-1.0) / 180;
    // The bound moves the first phase by whole turns, and later phases follow their predecessor.
    // In the first row the raw step from 170 to -170 is -340, more than half a turn, so 360 is
    // added and 190 results. In the int row, -180 taken at face value would leave -90 alone; the
    // expected 270 is what a bound of 0 gives, which tells the two apart.
    phase_case const cases[] = {
        {{std::cos(170 * r), std::cos(-170 * r)},
         {std::sin(170 * r), std::sin(-170 * r)},
         0,
         0,
         {170, 190},
         "170 then -170 continues to 190"},
        {{0}, {-1}, 0, 0, {-90}, "absent bound: -180, so -90 stays"},
        {{0}, {-1}, 1, 0, {270}, "bound 0 moves -90 up a turn"},
        {{0}, {1}, 1, -360, {-270}, "bound -360 moves 90 down a turn"},
        {{0}, {-1}, 2, -180, {270}, "a bound stored as int counts as 0"},
        {{1, 0}, {0, 1}, 1, 0, {0, 90}, "a first phase equal to the bound stays"},
    };
    for (auto const& form : forms) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(form.label) + ": " + c.why);
            // A fresh directory for each case and form, so no file of an earlier round can be read
            // by mistake.
            scratch dir;
            std::string const path = dir.path("s.wavx");
            {
                // The writer lives in its own block so that it is closed before the same path is
                // opened for reading.
                wavxfile f(path, form.format, form.compress);
                // The first argument picks the class that is created, which the cast checks. The
                // second is the name under which the context is found after reopening.
                auto* sweep = dynamic_cast<context_sweep_complex*>(
                    f.obtain_context("sweep complex", "s", ""));
                ASSERT_NE(sweep, nullptr);
                sweep->set_reals(doubles(c.re));
                sweep->set_imaginaries(doubles(c.im));
                if (c.bound_kind == 1) {
                    sweep->set_min_start_phase(c.bound);
                } else if (c.bound_kind == 2) {
                    // Goes around set_min_start_phase, which stores a double, to put an int under
                    // the same property name.
                    sweep->prop_set_val<std::int32_t, wavxapi::prop::prop_int>("MinStartPhase",
                                                                               -180);
                }
                // The commit has to come first, since free_data drops the values that it writes.
                sweep->commit();
                sweep->free_data();
            }
            wavxfile f(path, wavxfile::access_read_only);
            // Stops here with the file's own error text, before the lookup below would throw for a
            // context that was not read.
            ASSERT_TRUE(f.good) << f.error_text;
            auto* sweep = dynamic_cast<context_sweep_complex*>(f.contexts.at("s"));
            ASSERT_NE(sweep, nullptr);
            // The phases were not stored, so they are computed here from the parts and the bound
            // as read back.
            std::vector<double> got = values_of(sweep->get_phases());
            // Guards the loop below, which indexes the expected phases by the size of the result.
            ASSERT_EQ(got.size(), c.phases.size());
            for (std::size_t i = 0; i < got.size(); ++i) {
                EXPECT_NEAR(got[i], c.phases[i], 1e-5); // text keeps 8 digits
            }
            EXPECT_EQ(sweep->get_phases()->get_units(), "Degrees");
        }
    }
}

TEST(wavx_sweep, zero_point_magnitude_floor_and_views_are_not_saved) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("z.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            auto* ac = dynamic_cast<wavxapi::context_ac*>(f.obtain_context("ac", "ac", ""));
            ASSERT_NE(ac, nullptr);
            // Units are put on the reals alone. The magnitudes are later expected to carry them,
            // while the decibel view has its own unit.
            data* re = doubles({0, 3});
            re->set_units("Volts");
            ac->set_reals(re);
            ac->set_imaginaries(doubles({0, 4}));
            // Views made before the commit are still kept out of the file.
            ASSERT_NE(ac->get_magnitudes_db20(), nullptr);
            ASSERT_NE(ac->get_magnitudes_db10(), nullptr);
            ac->commit();
        }
        // The block above has closed the writer, so the search sees the finished file.
        std::string const bytes = wavx_test::read_file(path);
        for (char const* view : {"Magnitudes", "Phases", "MagnitudesDb10", "MagnitudesDb20"}) {
            EXPECT_EQ(bytes.find(view), std::string::npos) << view;
        }
        wavxfile f(path, wavxfile::access_read_only);
        auto* ac = dynamic_cast<wavxapi::context_ac*>(f.contexts.at("ac"));
        ASSERT_NE(ac, nullptr);
        // The point 3+4i gives exactly 5. The zero point gives 1e-20 instead of 0, so that its
        // logarithm stays finite.
        EXPECT_EQ(values_of(ac->get_magnitudes()), (std::vector<double>{1e-20, 5}));
        EXPECT_EQ(ac->get_magnitudes()->get_units(), "Volts");
        std::vector<double> const db20 = values_of(ac->get_magnitudes_db20());
        std::vector<double> const db10 = values_of(ac->get_magnitudes_db10());
        // The floor of 1e-20 has a log10 of -20, which makes 20 * -20 = -400 here and 10 * -20 =
        // -200 for the other view.
        EXPECT_DOUBLE_EQ(db20[0], -400);
        EXPECT_DOUBLE_EQ(db10[0], -200);
        EXPECT_NEAR(db20[1], 20 * std::log10(5.0), 1e-12);
        EXPECT_EQ(ac->get_magnitudes_db20()->get_units(), "db");
    }
}

// The element type of the views follows that of the parts. The casts are the real check, as a
// double view would make them null.
TEST(wavx_sweep, float_parts_give_float_views) {
    context_sweep_complex sweep("s", "");
    float re[] = {0, -1};
    float im[] = {1, 0};
    // The points are 0+1i and -1+0i, so the phases are 90 and 180, and both magnitudes are 1,
    // which is 0 db.
    sweep.set_reals(new wavxapi::data_vector_float(2, re, data::method_copy));
    sweep.set_imaginaries(new wavxapi::data_vector_float(2, im, data::method_copy));
    auto* ph = dynamic_cast<wavxapi::data_vector_float*>(sweep.get_phases());
    ASSERT_NE(ph, nullptr);
    EXPECT_FLOAT_EQ(ph->get_value(0), 90.0f);
    EXPECT_FLOAT_EQ(ph->get_value(1), 180.0f);
    auto* db = dynamic_cast<wavxapi::data_vector_float*>(sweep.get_magnitudes_db20());
    ASSERT_NE(db, nullptr);
    EXPECT_FLOAT_EQ(db->get_value(0), 0.0f);
}

// Parts that are not floating point, or a real part without an imaginary one, make every view
// request return null instead of failing.
TEST(wavx_sweep, unusable_parts_give_no_views) {
    context_sweep_complex ints("i", "");
    std::int32_t re[] = {1, 2};
    ints.set_reals(new wavxapi::data_vector_int(2, re, data::method_copy));
    ints.set_imaginaries(new wavxapi::data_vector_int(2, re, data::method_copy));
    EXPECT_EQ(ints.get_magnitudes(), nullptr);
    EXPECT_EQ(ints.get_phases(), nullptr);
    EXPECT_EQ(ints.get_magnitudes_db10(), nullptr);
    EXPECT_EQ(ints.get_magnitudes_db20(), nullptr);
    // The print asks for the views itself and must cope with getting none, naming the view it
    // could not make.
    std::string const out = printed([&] { ints.debug(""); });
    EXPECT_NE(out.find("No data: MagnitudesDb20"), std::string::npos);

    context_sweep_complex half("h", "");
    half.set_reals(doubles({1}));
    EXPECT_EQ(half.get_magnitudes(), nullptr);
    // A request that fails must not leave an empty entry behind among the data items.
    EXPECT_TRUE(half.data_items.count("Magnitudes") == 0);
}

TEST(wavx_sweep, far_bounds_and_nan_phases_end) {
    double re[] = {0, std::nan(""), 1};
    double im[] = {-1, 1, 0};
    double mag[3];
    double ph[3];
    // The raw first phase is -90, so reaching 1e12 takes about 2.8 billion turns, far too many to
    // add one by one in a quick test. The result has to land within one turn above the bound.
    wavxapi::magnitude_phase<double>(3, 1e12, re, im, mag, ph);
    EXPECT_GE(ph[0], 1e12);
    EXPECT_LE(ph[0], 1e12 + 360);
    EXPECT_TRUE(std::isnan(ph[1]));
    EXPECT_DOUBLE_EQ(ph[2], 0); // after a NaN nothing is shifted
    // No number of turns reaches an infinite bound, so the raw phase of -90 is kept.
    wavxapi::magnitude_phase<double>(1, std::numeric_limits<double>::infinity(), re, im, mag, ph);
    EXPECT_DOUBLE_EQ(ph[0], -90);
    // A huge bound where 360 no longer moves the value still ends.
    wavxapi::magnitude_phase<double>(1, 1e300, re, im, mag, ph);
    // Only finiteness is checked, because the phase can't be placed within a turn of such a bound.
    EXPECT_TRUE(std::isfinite(ph[0]));
}

TEST(wavx_sweep, views_stay_until_free_data_which_destroys_them) {
    context_sweep_complex sweep("s", "");
    sweep.set_reals(doubles({1, 0}));
    sweep.set_imaginaries(doubles({0, 1}));
    // Called for its side effect: printing requests all four views and leaves them among the data
    // items. The captured text is dropped.
    printed([&] { sweep.debug(""); });
    for (char const* view : {"Magnitudes", "Phases", "MagnitudesDb10", "MagnitudesDb20"}) {
        EXPECT_EQ(sweep.data_items.count(view), 1u) << view;
    }
    // Kept to compare addresses. It points to a block owned by the context and must not be used
    // once free_data has run.
    data* before = sweep.get_magnitudes();
    sweep.set_reals(doubles({2, 0})); // not refreshed by new parts
    // The same address shows that the view was kept, although the reals changed from 1, 0 to 2, 0.
    // Whoever replaces the parts has to call free_data to get new views.
    EXPECT_EQ(sweep.get_magnitudes(), before);
    sweep.free_data();
    for (char const* view : {"Magnitudes", "Phases", "MagnitudesDb10", "MagnitudesDb20"}) {
        EXPECT_EQ(sweep.data_items.count(view), 0u) << view;
    }
    EXPECT_EQ(sweep.get_magnitudes()->write_flag, false); // made anew, still not saved
}

// Without sweep values the count is 0, and a string block also counts as 0 whatever its length.
// The integer block has 11 equal elements, so the result can only come from its length.
TEST(wavx_sweep, number_of_points_counts_the_sweep_values) {
    wavxapi::context_sweep sweep("s", "");
    EXPECT_EQ(sweep.get_num_points(), 0);
    std::string names[] = {"a", "b"};
    sweep.set_sweep_values(new wavxapi::data_vector_string(2, names, data::method_copy));
    EXPECT_EQ(sweep.get_num_points(), 0);
    std::vector<std::int32_t> longs(11, 7);
    sweep.set_sweep_values(new wavxapi::data_vector_long(11, longs.data(), data::method_copy));
    EXPECT_EQ(sweep.get_num_points(), 11);
}

// One kind filled as the converter fills it, reopened in every form.
struct kind_case {
    // Serves as the type passed to obtain_context, as the context's name in the file and as the
    // type expected after reopening.
    char const* kind;
    // Chooses between a Reals and Imaginaries pair with a start bound, and a single Values block.
    bool complex;
};

TEST(wavx_sweep, small_signal_kinds_round_trip_with_units_and_scale) {
    kind_case const kinds[] = {{"ac", true},  {"xf", true},     {"stb", true},
                               {"dc", false}, {"noise", false}, {"distortion", false}};
    for (auto const& form : forms) {
        scratch dir;
        std::string const path = dir.path("k.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            // All six kinds share one file, and each is committed and freed before the next is
            // created, so the contexts must not disturb one another.
            for (auto const& k : kinds) {
                context* c = f.obtain_context(k.kind, k.kind, "title");
                ASSERT_NE(c, nullptr);
                auto* sweep = dynamic_cast<wavxapi::context_sweep*>(c);
                data* x = doubles({1, 10, 100});
                x->set_units("Hz");
                x->set_scale("LOG");
                sweep->set_sweep_values(x);
                sweep->set_sweep_variable("Frequency");
                data* y = doubles({0.5, 0.25, 0.125});
                y->set_units("Volts");
                if (k.complex) {
                    auto* cs = dynamic_cast<context_sweep_complex*>(c);
                    // The points are positive reals with zero imaginaries, so their phase of 0
                    // already lies above -90 and must come back unshifted.
                    cs->set_min_start_phase(-90);
                    cs->set_reals(y);
                    cs->set_imaginaries(doubles({0, 0, 0}));
                } else {
                    dynamic_cast<wavxapi::context_sweep_real*>(c)->set_values(y);
                }
                c->commit();
                c->free_data();
            }
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        for (auto const& k : kinds) {
            SCOPED_TRACE(std::string(form.label) + " " + k.kind);
            context* c = f.contexts.at(k.kind);
            EXPECT_EQ(c->get_context_type(), k.kind);
            EXPECT_EQ(c->title, "title");
            auto* sweep = dynamic_cast<wavxapi::context_sweep*>(c);
            ASSERT_NE(sweep, nullptr);
            EXPECT_EQ(sweep->get_num_points(), 3);
            EXPECT_EQ(sweep->get_sweep_variable(), "Frequency");
            // Looked up by the stored item name, where at() throws if the setter filed the block
            // under another one.
            data* x = c->data_items.at("SweepValues");
            EXPECT_EQ(x->get_units(), "Hz");
            EXPECT_EQ(x->get_prop_string("Scale"), "LOG");
            data* y = c->data_items.at(k.complex ? "Reals" : "Values");
            EXPECT_EQ(y->get_units(), "Volts");
            // Exact comparison works even for the text form, because 0.5, 0.25 and 0.125 are exact
            // in binary and need few digits.
            EXPECT_EQ(values_of(y), (std::vector<double>{0.5, 0.25, 0.125}));
            if (k.complex) {
                auto* cs = dynamic_cast<context_sweep_complex*>(c);
                EXPECT_EQ(values_of(cs->get_phases()), (std::vector<double>{0, 0, 0}));
                EXPECT_EQ(cs->get_magnitudes()->get_units(), "Volts");
            }
        }
    }
}

TEST(wavx_sweep, prints_of_the_kinds) {
    struct print_case {
        char const* kind;
        // A plain function pointer suffices because none of the lambdas captures anything.
        void (*fill)(context*);
        std::vector<std::string> lines; // in order
        char const* why;
    };
    // Each expected string includes its leading blanks and line ends, so indentation is tested
    // along with the text. With the name k and title t, every heading ends in [k] - t. The three
    // time point rows separate an absent value, printed as -1, from one of the wrong type, printed
    // as 0.
    print_case const cases[] = {
        {"ac",
         [](context*) {},
         {"Context AC [k] - t\n", "  timepoint: [-1]\n"},
         "no time point prints -1"},
        {"ac",
         [](context* c) {
             c->prop_set_val<double, wavxapi::prop::prop_double>("TimePoint", 2.5e-6);
         },
         {"  timepoint: [2.5e-06]\n"},
         "a double time point in default notation"},
        {"ac",
         [](context* c) { c->prop_set_val<std::int32_t, wavxapi::prop::prop_int>("TimePoint", 7); },
         {"  timepoint: [0]\n"},
         "a time point of another type prints 0"},
        {"xf", [](context*) {}, {"Context XF [k] - t\n", "  Frequency: [0]\n"}, "fresh xf"},
        {"xf",
         [](context* c) { dynamic_cast<wavxapi::context_xf*>(c)->set_frequency(1234567.0); },
         {"  Frequency: [1.23457e+06]\n"},
         "six significant digits"},
        {"stb",
         [](context*) {},
         {"Context STB [k] - t\n", "  gain margin:       [0]\n", "  gain margin freq:  [0]\n",
          "  phase margin:      [0]\n", "  phase margin freq: [0]\n", "  pmflag:            [0]\n",
          "  probe:             []\n", "\n", "    Context Sweep Complex [k] - t\n"},
         "fresh stb"},
        {"dc",
         [](context*) {},
         {"  Context DC [k] - t\n    Context Sweep Real [k] - t\n",
          "\n    Context Sweep [k] - t\n"},
         "dc hands over at four blanks"},
        {"noise",
         [](context*) {},
         {"  Context Noise [k] - t\n    Context Sweep Real [k] - t\n"},
         "noise"},
        {"distortion",
         [](context* c) { dynamic_cast<wavxapi::context_distortion*>(c)->set_resistor("R1"); },
         {"  resistor: [R1]\n    Context Sweep Real [k] - t\n"},
         "no empty line before the real sweep"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        context root("root");
        context* k = root.obtain_context(c.kind, "k", "t");
        ASSERT_NE(k, nullptr);
        c.fill(k);
        // The real-valued kinds are printed from an indent of two, which puts their own heading at
        // two blanks and the nested sweep headings at four. The complex kinds start at none.
        std::string const indent = std::string(c.kind) == "dc" || std::string(c.kind) == "noise" ||
                                           std::string(c.kind) == "distortion"
                                       ? "  "
                                       : "";
        // A block print before leaves the stream in scientific notation: the values of the
        // kind's own lines must not follow it.
        printed([] {
            double one = 1;
            data_vector_double(1, &one, data::method_copy).debug("");
        });
        std::string const out = printed([&] { k->debug(indent); });
        // Each search starts after the previous match, which enforces the order and keeps one
        // piece of output from satisfying two entries. Text between matches is allowed and goes
        // unnoticed.
        std::size_t at = 0;
        for (std::string const& line : c.lines) {
            std::size_t const found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << line << "\nin\n" << out;
            at = found + line.size();
        }
    }
}

// A setter whose property already exists with a different type does nothing, so the text high
// survives the attempt to store 1000.
TEST(wavx_sweep, setters_leave_a_property_of_another_type) {
    wavxapi::context_xf xf("x", "");
    xf.prop_set_val<std::string, wavxapi::prop::prop_string>("Frequency", "high");
    xf.set_frequency(1000);
    EXPECT_EQ(xf.get_prop_string("Frequency"), "high");
    wavxapi::context_distortion d("d", "");
    d.prop_set_val<double, wavxapi::prop::prop_double>("Resistor", 1);
    d.set_resistor("R1");
    // Reading a double property as a string gives an empty one. Had the setter replaced it, R1
    // would appear here.
    EXPECT_EQ(d.get_prop_string("Resistor"), "");
}

} // namespace
