// The kinds of the registry: each creates its own class under its exact text, and a file's
// index gives the same classes back.
#include "wavx_test_support.h"

#include "wavxapi/context.h"
#include "wavxapi/context_registry.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <iterator>
#include <typeinfo>

namespace {

using wavxapi::context;
using wavxapi::wavxfile;

// Makes one context of each listed kind in a binary file, lets the file close at the end of its
// block, then reopens it read-only and compares the type text and class of what comes back. The
// list drives both passes, and a map from kind to class name carries the result of the first into
// the second. A kind added here is therefore tested both ways, and the count checked at the start
// of the test has to grow with it.
char const* const csKinds[] = {
    "ac",
    "acs experiment",
    "acs awcm apply",
    "acs awcm build",
    "acs monte carlo",
    "dc",
    "distortion",
    "fourier",
    "harmonic",
    "harmonic sweep",
    "histogram",
    "scatter plot",
    "measure",
    "multiplot",
    "noise",
    "operating point",
    "pole zero",
    "pole zero root",
    "pss",
    "reference",
    "sweep",
    "sweep complex",
    "sweep real",
    "stb",
    "table",
    "test",
    "transfer function",
    "transient",
    "xf",
};

TEST(wavx_kinds, every_kind_makes_its_own_class_and_reads_back_as_it) {
    EXPECT_EQ(std::size(csKinds), 29U); // the whole registry, one row per kind
    wavx_test::scratch dir;
    std::string const path = dir.path("kinds.wavx");
    std::map<std::string, std::string> classes;
    {
        wavxfile f(path, wavxapi::format_binary, true);
        for (char const* kind : csKinds) {
            SCOPED_TRACE(kind);
            context* c = f.obtain_context(kind, std::string("c ") + kind, "");
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->get_context_type(), kind);
            // Taken through the dereferenced pointer, typeid gives the class of the object made,
            // not the declared context.
            std::string const cls = typeid(*c).name();
            EXPECT_NE(cls, typeid(context).name());
            // The map holds only earlier kinds here, since the current one is entered after the
            // loop; the last kind is compared with 28 others.
            for (auto const& [other, other_class] : classes) {
                EXPECT_NE(cls, other_class) << other;
            }
            classes[kind] = cls;
        }
    }
    wavxfile f(path, wavxfile::access_read_only);
    ASSERT_TRUE(f.good) << f.error_text;
    for (char const* kind : csKinds) {
        SCOPED_TRACE(kind);
        context* c = f.contexts.at(std::string("c ") + kind);
        EXPECT_EQ(c->get_context_type(), kind);
        EXPECT_EQ(typeid(*c).name(), classes[kind]);
    }
    // Spelt another way, a kind is not registered: a plain context.
    context root("root");
    EXPECT_EQ(root.obtain_context("Transient", "a", "")->get_context_type(), "set");
    EXPECT_EQ(root.obtain_context("pole_zero", "b", "")->get_context_type(), "set");
    EXPECT_EQ(root.obtain_context("acs_experiment", "c", "")->get_context_type(), "set");
}

} // namespace
