// Harmonic and spectrum contexts (views built on request, never saved, and rebuilt after
// free_data without leaving a reference on freed memory), pole-zero subtrees, and the
// operating-point, transfer-function, PSS and measure kinds, through files in all three forms.
#include "wavx_test_support.h"

#include "wavxapi/context_fourier.h"
#include "wavxapi/context_harmonic.h"
#include "wavxapi/context_harmonic_sweep.h"
#include "wavxapi/context_measure.h"
#include "wavxapi/context_multiplot.h"
#include "wavxapi/context_operating_point.h"
#include "wavxapi/context_pole_zero.h"
#include "wavxapi/context_pole_zero_root.h"
#include "wavxapi/context_pss.h"
#include "wavxapi/context_reference.h"
#include "wavxapi/context_transfer_function.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context;
using wavxapi::context_harmonic;
using wavxapi::context_harmonic_sweep;
using wavxapi::context_multiplot;
using wavxapi::data;
using wavxapi::data_vector_double;
using wavxapi::wavxfile;

// The vector is a parameter that dies on return, so the block has to copy its values. Whoever
// receives the block takes it over; the callers here pass it directly to a setter.
data* doubles(std::vector<double> v) {
    return new data_vector_double(static_cast<std::uint32_t>(v.size()), v.data(),
                                  data::method_copy);
}

// A block of another type, or a null one, fails the expectation and yields an empty vector, so the
// calling test goes on to report its own mismatch instead of crashing.
std::vector<double> values_of(data* block) {
    auto* v = dynamic_cast<data_vector_double*>(block);
    EXPECT_NE(v, nullptr);
    std::vector<double> out;
    // Blocks of a reopened file start without their values, so they are read on first use; blocks
    // made in memory skip this.
    if (v != nullptr && !v->loaded) {
        v->read_data();
    }
    for (std::uint32_t i = 0; v != nullptr && i < v->count; ++i) {
        out.push_back(v->values[i]);
    }
    return out;
}

std::int32_t int_prop(context* c, char const* name) {
    return c->prop_get_val<std::int32_t, wavxapi::prop::prop_int>(name);
}

// The sweep values of each harmonic a view's references lead to, by reference title.
std::map<std::string, std::vector<double>> shown(context_multiplot* view) {
    std::map<std::string, std::vector<double>> out;
    EXPECT_NE(view, nullptr);
    // The empty map lets a caller's at() throw, which the test framework reports as a failure,
    // instead of following a null pointer.
    if (view == nullptr) {
        return out;
    }
    // A view holds no curves of its own. Its "References" set contains reference contexts under
    // ids, so the title is what identifies the harmonic, and the target is resolved at the time of
    // the call.
    for (auto& [id, ref] : view->contexts.at("References")->contexts) {
        context* target = dynamic_cast<wavxapi::context_reference*>(ref)->get_target_context();
        EXPECT_NE(target, nullptr) << ref->title;
        if (target != nullptr) {
            out[ref->title] = values_of(target->data_items.at("SweepValues"));
        }
    }
    return out;
}

// Builds the input shared by the sweep tests: harmonics -1, 0 and 1 of a 1000 Hz fundamental, each
// with the same offsets 0, 10 and 20. A failed ASSERT here leaves only this function, so the
// calling test still continues.
void fill_sweep(wavxfile& f) {
    auto* sweep =
        dynamic_cast<context_harmonic_sweep*>(f.obtain_context("harmonic sweep", "pac", ""));
    ASSERT_NE(sweep, nullptr);
    // The spectrum views shift each harmonic by its number times this value, so it must be present
    // for them to come out as expected.
    sweep->prop_set_val<double, wavxapi::prop::prop_double>("Fundamental Frequency", 1000);
    int const numbers[] = {-1, 0, 1};
    char const* names[] = {"hm1", "h0", "h1"};
    for (int k = 0; k < 3; ++k) {
        context_harmonic* h = sweep->obtain_harmonic(names[k]);
        ASSERT_NE(h, nullptr);
        // The number is stored as a property of its own and is not derived from the name; "hm1" is
        // just a key.
        h->set_harmonic(numbers[k]);
        // Every harmonic gets fresh blocks, since each one takes over what its setters receive.
        data* x = doubles({0, 10, 20});
        x->set_units("Hz");
        h->set_sweep_values(x);
        h->set_reals(doubles({1, 2, 3}));
        h->set_imaginaries(doubles({0, 0, 1}));
    }
}

// The first half builds all three views and checks their numbers; the second looks at what reached
// the file, then requests a view again from the reopened data alone.
TEST(wavx_harmonic, spectrum_views_and_what_a_file_keeps_of_them) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("pac.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            fill_sweep(f);
            auto* sweep = dynamic_cast<context_harmonic_sweep*>(f.contexts.at("pac"));
            context_multiplot* normalized = sweep->get_normalized();
            EXPECT_EQ(normalized->get_prop_string("PlotContext"), "harmonic");
            // The normalized view leads to the stored harmonics themselves, so the values are the
            // unshifted offsets.
            EXPECT_EQ(shown(normalized).at("h1"), (std::vector<double>{0, 10, 20}));
            auto const spectrum = shown(sweep->get_spectrum());
            // Each point is number * fundamental + offset. For "h1" that is 1000 + 10 = 1010 in
            // the middle, for "hm1" it is -1000 + 10 = -990, and "h0" stays as it was.
            EXPECT_EQ(spectrum.at("h1"), (std::vector<double>{1000, 1010, 1020}));
            EXPECT_EQ(spectrum.at("h0"), (std::vector<double>{0, 10, 20}));
            EXPECT_EQ(spectrum.at("hm1"), (std::vector<double>{-1000, -990, -980}));
            auto const folded = shown(sweep->get_folded_spectrum());
            EXPECT_EQ(folded.at("h1"), (std::vector<double>{1000, 1010, 1020}));
            // Folding takes the absolute value of the shifted points: -1000, -990, -980 become
            // 1000, 990, 980, so a negative harmonic runs downwards.
            EXPECT_EQ(folded.at("hm1"), (std::vector<double>{1000, 990, 980}));
            // A second request returns the view already built, so a pointer to it stays good until
            // free_data.
            EXPECT_EQ(sweep->get_spectrum(), sweep->get_spectrum());
            // The shifted harmonics are separate contexts under "SpectrumData". They keep the
            // units of the sweep, but carry no "Harmonic" property.
            context* shifted = sweep->contexts.at("SpectrumData")->contexts.at("h1");
            EXPECT_EQ(shifted->data_items.at("SweepValues")->get_units(), "Hz");
            EXPECT_EQ(shifted->properties.count("Harmonic"), 0u);
        }
        std::string const bytes = wavx_test::read_file(path);
        // Finding this name first proves that names can be searched in the raw bytes, which gives
        // the absences below their meaning.
        EXPECT_NE(bytes.find("NormalizedData"), std::string::npos);
        // "Normalized" needs its quotes, because the bare word is also the start of
        // "NormalizedData", which is saved. "Spectrum" covers "SpectrumData" as well.
        for (char const* view : {"'Normalized'", "Spectrum", "Folded"}) {
            EXPECT_EQ(bytes.find(view), std::string::npos) << view;
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* sweep = dynamic_cast<context_harmonic_sweep*>(f.contexts.at("pac"));
        ASSERT_NE(sweep, nullptr);
        EXPECT_EQ(sweep->contexts.size(), 1u);
        auto* h = dynamic_cast<context_harmonic*>(
            sweep->contexts.at("NormalizedData")->contexts.at("hm1"));
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(int_prop(h, "Harmonic"), -1);
        // The view is rebuilt in memory although the file is open for reading only. The result
        // also depends on the fundamental and the harmonic number having been saved.
        EXPECT_EQ(shown(sweep->get_folded_spectrum()).at("hm1"),
                  (std::vector<double>{1000, 990, 980}));
    }
}

// A harmonic's constructor sets its sweep variable; reopening a file of harmonics for update
// must not count that as a change (it appended records and an index on every close).
TEST(wavx_harmonic, reopening_for_update_changes_nothing) {
    scratch dir;
    std::string const path = dir.path("pac.wavx");
    {
        wavxfile f(path, wavxapi::format_binary, false);
        fill_sweep(f);
        auto* sweep = dynamic_cast<context_harmonic_sweep*>(f.contexts.at("pac"));
        // "Omega" differs from the constructor's default "Frequency", so the reopened harmonic
        // must have the saved value put back over the default, and that must not count as a change
        // either.
        sweep->obtain_harmonic("h1")->set_sweep_variable("Omega");
    }
    // The bytes are taken after the writer has closed, so its final records are included.
    std::string const before = wavx_test::read_file(path);
    {
        wavxfile f(path, wavxfile::access_existing);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* sweep = dynamic_cast<context_harmonic_sweep*>(f.contexts.at("pac"));
        // Obtaining a harmonic that already exists and reading from it must leave the file
        // unmarked, just like opening it.
        EXPECT_EQ(sweep->obtain_harmonic("h1")->get_sweep_variable(), "Omega");
    }
    // Comparing whole files catches even an appended record that would not alter what a reader
    // sees.
    EXPECT_EQ(wavx_test::read_file(path), before);
}

TEST(wavx_harmonic, free_data_rebuilds_the_spectrum_and_references_to_it_follow) {
    wavxfile f;
    fill_sweep(f);
    auto* sweep = dynamic_cast<context_harmonic_sweep*>(f.contexts.at("pac"));
    context_multiplot* first = sweep->get_spectrum();
    ASSERT_NE(first, nullptr);
    // A reference from outside to the view that free_data destroys.
    auto* outside =
        dynamic_cast<wavxapi::context_reference*>(f.obtain_context("reference", "r", ""));
    // The reference stores a position in the tree, not a pointer. That is why it can find nothing
    // while the view is gone and find the new one later.
    outside->set_hierarchy(first->get_hierarchy_position());
    ASSERT_EQ(outside->get_target_context(), first);
    // Kept from before the release, to check below that the rebuilt view uses this same object.
    context* shifted_h1 = sweep->contexts.at("SpectrumData")->contexts.at("h1");
    sweep->free_data();
    // Only the view is destroyed. "SpectrumData" and its harmonics stay, so pointers to them
    // remain valid across free_data.
    EXPECT_EQ(sweep->contexts.count("Spectrum"), 0u);
    EXPECT_EQ(sweep->contexts.count("SpectrumData"), 1u);
    EXPECT_EQ(outside->get_target_context(), nullptr); // never the freed view
    context_multiplot* again = sweep->get_spectrum();
    ASSERT_NE(again, nullptr);
    // The comparison is with the new view and not against the old pointer, since the new object
    // may happen to land at the same address.
    EXPECT_EQ(outside->get_target_context(), again);
    for (auto& [id, ref] : again->contexts.at("References")->contexts) {
        if (ref->title == "h1") {
            EXPECT_EQ(dynamic_cast<wavxapi::context_reference*>(ref)->get_target_context(),
                      shifted_h1);
        }
    }
}

TEST(wavx_harmonic, edges) {
    context_harmonic_sweep empty("e", "");
    // With no harmonics there is nothing to show: the result is null, and the failed request
    // leaves no empty sets behind.
    EXPECT_EQ(empty.get_spectrum(), nullptr);
    EXPECT_TRUE(empty.contexts.empty());
    // A harmonic whose number was never set prints as -1, the same text as a harmonic set to -1.
    context_harmonic fresh("h", "");
    EXPECT_EQ(fresh.get_sweep_variable(), "Frequency");
    std::string const out = printed([&] { fresh.debug(""); });
    EXPECT_EQ(
        out.rfind("Context Harmonic [h] - \n  harmonic:  [-1]\n\n    Context Sweep Complex [h]", 0),
        0u);
    std::string const pac = printed([&] { empty.debug(""); });
    EXPECT_EQ(pac.rfind("Context PAC [e] - \n", 0), 0u);
    EXPECT_NE(pac.find("  Fund Freq:  [0]\n"), std::string::npos);
    wavxapi::context_fourier fourier("f", "");
    std::string const four = printed([&] { fourier.debug(""); });
    EXPECT_EQ(
        four.rfind("Context Fourier [f] - \nNo data: Distortion\n\n    Context Sweep Complex", 0),
        0u);
    // A harmonic of another kind under a wanted name: none.
    context_harmonic_sweep clash("c", "");
    clash.obtain_context("set", "NormalizedData", "")->obtain_context("dc", "x", "");
    // The name "x" is held by a context of kind "dc". It is neither converted nor replaced, so
    // callers must check for null.
    EXPECT_EQ(clash.obtain_harmonic("x"), nullptr);
}

// Makes a root that belongs to no list yet. The caller must pass it to one of the add methods or
// delete it. Only the real part gets units, and the quality is fixed at 0.5.
wavxapi::context_pole_zero_root* root(char const* name, double re, double im,
                                      wavxapi::context_pole_zero_root::et_root_type type) {
    auto* r = new wavxapi::context_pole_zero_root(name, "");
    auto* real = new wavxapi::data_single_double(re);
    real->set_units("Rad/sec");
    r->set_real(real);
    r->set_imaginary(new wavxapi::data_single_double(im));
    r->set_quality(new wavxapi::data_single_double(0.5));
    r->set_root_type(type);
    return r;
}

TEST(wavx_pole_zero, roots_round_trip_bitwise) {
    // This value is written with 17 significant digits, enough to need a double's full precision,
    // so any rounding on the way through the file shows up in the bitwise comparison.
    double const re = -1.2345678901234567e3;
    double const im = 9.87654321098765e4;
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("pz.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            auto* pz =
                dynamic_cast<wavxapi::context_pole_zero*>(f.obtain_context("pole zero", "pz", ""));
            ASSERT_NE(pz, nullptr);
            pz->set_input_node1("in");
            pz->set_scale_factor(2.5);
            pz->set_scale_power(0);
            pz->add_sig_pole(root("p1", re, im, wavxapi::context_pole_zero_root::sig_pole));
            pz->add_cancel_zero(root("z1", -7, 0, wavxapi::context_pole_zero_root::cancel_zero));
            // Each add method creates its list when first needed, so one pole and one zero leave
            // two lists and not one for every kind.
            EXPECT_EQ(pz->contexts.size(), 2u);
            pz->commit();
            pz->free_data();
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        context* pz = f.contexts.at("pz");
        EXPECT_EQ(pz->get_context_type(), "pole zero");
        EXPECT_EQ(pz->get_prop_string("Input Node1"), "in");
        context* p1 = pz->contexts.at("Significant Poles")->contexts.at("p1");
        ASSERT_NE(dynamic_cast<wavxapi::context_pole_zero_root*>(p1), nullptr);
        // The values are not in memory after reopening, so the block is read explicitly. A block
        // of another type would give a null pointer here, so this is only for blocks known to hold
        // one double.
        auto value = [](context* c, char const* block) {
            auto* single = dynamic_cast<wavxapi::data_single_double*>(c->data_items.at(block));
            single->read_data();
            return single->value;
        };
        if (form.format == wavxapi::format_binary) {
            double const r = value(p1, "Real");
            double const i = value(p1, "Imaginary");
            // Comparing bytes is stricter than ==, which would accept -0.0 for 0.0.
            EXPECT_EQ(std::memcmp(&r, &re, sizeof r), 0);
            EXPECT_EQ(std::memcmp(&i, &im, sizeof i), 0);
        } else {
            // Other formats need only come close: 1e-7 * 1234.6 allows an error of about 0.00012,
            // roughly one part in ten million.
            EXPECT_NEAR(value(p1, "Real"), re, 1e-7 * 1234.6);
        }
        EXPECT_EQ(p1->data_items.at("Real")->get_units(), "Rad/sec");
        // The root type is saved as a plain integer, 1 for sig_pole and 4 for cancel_zero, so
        // renumbering the enumeration would change how existing files read.
        EXPECT_EQ(int_prop(p1, "Root Type"), 1);
        context* z1 = pz->contexts.at("Cancelled Zeros")->contexts.at("z1");
        EXPECT_EQ(value(z1, "Real"), -7);
        EXPECT_EQ(int_prop(z1, "Root Type"), 4);
    }
}

TEST(wavx_pole_zero, lists_and_prints) {
    wavxapi::context_pole_zero pz("pz", "t");
    pz.add_sig_zero(root("z", 1, 0, wavxapi::context_pole_zero_root::sig_zero));
    pz.add_sig_zero(root("z", 2, 0, wavxapi::context_pole_zero_root::sig_zero)); // replaces
    EXPECT_EQ(pz.contexts.at("Significant Zeros")->contexts.size(), 1u);
    pz.prop_set_val<std::string, wavxapi::prop::prop_string>("Scale Power", "x");
    // The property already exists as a string, so the integer setter leaves it alone and "x"
    // remains.
    pz.set_scale_power(3);
    EXPECT_EQ(pz.get_prop_string("Scale Power"), "x");
    pz.obtain_context("dc", "Cancelled Poles", "");
    auto* kept = root("p", 1, 0, wavxapi::context_pole_zero_root::cancel_pole);
    pz.add_cancel_pole(kept); // the list's name is held by another kind: the caller keeps it
    // The add was refused, so the root was not taken over and would leak without this. After a
    // successful add, deleting it here would free it twice.
    delete kept;
    wavxapi::context_pole_zero fresh("f", "");
    // Properties never set print as empty brackets for text and as 0 for numbers, without an
    // error.
    std::string const out = printed([&] { fresh.debug(""); });
    EXPECT_NE(out.find("  input node1:  []\n  input node2:  []\n  output node1: []\n"
                       "  output node2: []\n  type:         []\n  scale factor: [0]\n"
                       "  scale power:  [0]\n"),
              std::string::npos);
    std::string const r = printed([&] { wavxapi::context_pole_zero_root("r", "").debug(""); });
    EXPECT_NE(r.find("No data: Real\nNo data: Imaginary\nNo data: Quality\n"), std::string::npos);
}

TEST(wavx_small_kinds, op_tf_pss_and_measure_round_trip) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("k.wavx");
        {
            wavxfile f(path, form.format, form.compress);
            auto* op = dynamic_cast<wavxapi::context_operating_point*>(
                f.obtain_context("operating point", "v(out)", ""));
            op->set_value(new wavxapi::data_single_double(1.5));
            op->set_value(new wavxapi::data_single_double(2.5)); // the first is destroyed
            auto* tf = dynamic_cast<wavxapi::context_transfer_function*>(
                f.obtain_context("transfer function", "tf", ""));
            tf->set_input_resistance(new wavxapi::data_single_double(1e3));
            tf->set_output_resistance(new wavxapi::data_single_double(50));
            tf->set_value(new wavxapi::data_single_double(0.5));
            tf->set_input_node1("in");
            tf->set_output_node1("out");
            auto* pss = f.obtain_context("pss", "pss", "");
            pss->obtain_context("transient", "period", "");
            auto* m = dynamic_cast<wavxapi::context_measure*>(f.obtain_context("measure", "m", ""));
            m->set_modifies(doubles({1, 2, 3, 4}));
            m->set_values(doubles({5, 6, 7, 8}));
            EXPECT_EQ(m->get_num_points(), 4);
            // The list mixes several types, so each pointer is cast to the common base; pss
            // already has it.
            for (context* c : {static_cast<context*>(op), static_cast<context*>(tf), pss,
                               static_cast<context*>(m)}) {
                c->commit();
                c->free_data();
            }
        }
        wavxfile f(path, wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto single = [](context* c, char const* block) {
            auto* s = dynamic_cast<wavxapi::data_single_double*>(c->data_items.at(block));
            s->read_data();
            return s->value;
        };
        EXPECT_EQ(single(f.contexts.at("v(out)"), "Value"), 2.5);
        auto* tf = dynamic_cast<wavxapi::context_transfer_function*>(f.contexts.at("tf"));
        ASSERT_NE(tf, nullptr);
        EXPECT_EQ(single(tf, "Input Resistance"), 1e3);
        EXPECT_EQ(single(tf, "Output Resistance"), 50);
        EXPECT_EQ(tf->get_prop_string("Output Node1"), "out");
        // The child was never committed by itself, yet it comes back under its parent with its own
        // kind.
        EXPECT_EQ(f.contexts.at("pss")->contexts.at("period")->get_context_type(), "transient");
        auto* m = dynamic_cast<wavxapi::context_measure*>(f.contexts.at("m"));
        ASSERT_NE(m, nullptr);
        // This check must stand before get_num_points, which loads the block in order to count its
        // points.
        EXPECT_FALSE(m->data_items.at("Modifies")->loaded);
        EXPECT_EQ(m->get_num_points(), 4);
        EXPECT_TRUE(m->data_items.at("Modifies")->loaded);
    }
    wavxapi::context_measure bare("m", "");
    bare.set_values(doubles({1}));
    // The count is taken from "Modifies" alone, so a measure with one value and no "Modifies"
    // block has 0 points.
    EXPECT_EQ(bare.get_num_points(), 0);
}

TEST(wavx_small_kinds, prints) {
    struct print_case {
        char const* kind;
        std::string expected;
    };
    // The whole output is compared, not just a prefix, so spacing and line order matter. The PSS
    // kind also prints the general context dump, where the type appears.
    print_case const cases[] = {
        {"operating point", "Context Operating Point [k] - t\n  Proplist:\nNo data: Value\n"},
        {"transfer function",
         "Context Transfer Function [k] - t\n  Proplist:\n  input node1:  []\n  input node2:  []\n"
         "  output node1: []\n  output node2: []\nNo data: Input Resistance\n"
         "No data: Output Resistance\nNo data: Value\n"},
        {"pss", "Context PSS [k] - t\n  Proplist:\n    Context(k) - t\n    obContextType[pss]\n"
                "      Proplist:\n"},
        {"measure", "Context Measure [k] - t\n  Proplist:\nNo data: Modifies\nNo data: Values\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        // A new root for every case keeps the name "k" free, so a context of the previous kind
        // cannot be in the way.
        context root_context("root");
        context* k = root_context.obtain_context(c.kind, "k", "t");
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(printed([&] { k->debug(""); }), c.expected);
    }
}

} // namespace
