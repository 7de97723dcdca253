// The test context: one block of every shape and element type and one property of each type
// round-trip through files of all three forms; its print lists the blocks by shape and type.
#include "wavx_test_support.h"

#include "wavxapi/context_test.h"
#include "wavxapi/data_single.h"
#include "wavxapi/data_table.h"
#include "wavxapi/data_vector.h"
#include "wavxapi/wavxfile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using wavx_test::forms;
using wavx_test::printed;
using wavx_test::scratch;
using wavxapi::context_test;
using wavxapi::data;
using wavxapi::prop;

char const* const csOrder[] = {"SngDbl", "SngFlt", "SngLng", "SngInt", "SngStr",
                               "VecDbl", "VecFlt", "VecLng", "VecInt", "VecStr",
                               "TblDbl", "TblFlt", "TblLng", "TblInt", "TblStr"};

template <class Table, class T> Table* two_by_two(T a, T b, T c, T d) {
    auto* table = new Table(2, 2, nullptr, data::method_copy);
    table->set_value(0, 0, a);
    table->set_value(0, 1, b);
    table->set_value(1, 0, c);
    table->set_value(1, 1, d);
    return table;
}

template <class Vector, class T> Vector* vector_of(std::vector<T> values) {
    return new Vector(static_cast<std::uint32_t>(values.size()), values.data(), data::method_copy);
}

void fill(context_test& t) {
    t.set_sngdbl(new wavxapi::data_single_double(2.5));
    t.set_sngflt(new wavxapi::data_single_float(0.25F));
    t.set_snglng(new wavxapi::data_single_long(-7));
    t.set_sngint(new wavxapi::data_single_int(11));
    t.set_sngstr(new wavxapi::data_single_string(std::string("one blank")));
    t.set_vecdbl(vector_of<wavxapi::data_vector_double, double>({1.5, -2e-9}));
    t.set_vecflt(vector_of<wavxapi::data_vector_float, float>({3.0F}));
    t.set_veclng(vector_of<wavxapi::data_vector_long, std::int32_t>({-1, 2, -3}));
    t.set_vecint(vector_of<wavxapi::data_vector_int, std::int32_t>({40}));
    t.set_vecstr(vector_of<wavxapi::data_vector_string, std::string>({"a", "", "c d"}));
    t.set_tbldbl(two_by_two<wavxapi::data_table_double, double>(1, 2, 3, 4.5));
    t.set_tblflt(two_by_two<wavxapi::data_table_float, float>(1, 2, 3, 0.5F));
    t.set_tbllng(two_by_two<wavxapi::data_table_long, std::int32_t>(-1, -2, -3, -4));
    t.set_tblint(two_by_two<wavxapi::data_table_int, std::int32_t>(5, 6, 7, 8));
    t.set_tblstr(two_by_two<wavxapi::data_table_string, std::string>("w", "x", "y", "z z"));
    t.set_prpstr("text");
    t.set_prpflt(1.5F);
    t.set_prpdbl(-0.125);
    t.set_prplng(-42);
    t.set_prpint(17);
    t.set_prplst("first");
    t.set_prplst("nested");
}

template <class Block> Block* block_of(context_test& t, char const* name) {
    auto* block = dynamic_cast<Block*>(t.data_items.at(name));
    EXPECT_NE(block, nullptr) << name;
    if (block != nullptr && !block->loaded) {
        block->read_data();
    }
    return block;
}

TEST(wavx_test_context, a_fully_set_one_reopens_in_every_form) {
    for (auto const& form : forms) {
        SCOPED_TRACE(form.label);
        scratch dir;
        std::string const path = dir.path("t.wavx");
        {
            wavxapi::wavxfile f(path, form.format, form.compress);
            auto* t = dynamic_cast<context_test*>(f.obtain_context("test", "t", "all kinds"));
            ASSERT_NE(t, nullptr);
            fill(*t);
            t->commit();
            t->free_data();
        }
        wavxapi::wavxfile f(path, wavxapi::wavxfile::access_read_only);
        ASSERT_TRUE(f.good) << f.error_text;
        auto* t = dynamic_cast<context_test*>(f.contexts.at("t"));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->data_items.size(), 15U);
        EXPECT_EQ(block_of<wavxapi::data_single_double>(*t, "SngDbl")->value, 2.5);
        EXPECT_EQ(block_of<wavxapi::data_single_float>(*t, "SngFlt")->value, 0.25F);
        EXPECT_EQ(block_of<wavxapi::data_single_long>(*t, "SngLng")->value, -7);
        EXPECT_EQ(block_of<wavxapi::data_single_int>(*t, "SngInt")->value, 11);
        EXPECT_EQ(block_of<wavxapi::data_single_string>(*t, "SngStr")->value, "one blank");
        EXPECT_EQ(block_of<wavxapi::data_vector_double>(*t, "VecDbl")->get_value(1), -2e-9);
        EXPECT_EQ(block_of<wavxapi::data_vector_float>(*t, "VecFlt")->get_value(0), 3.0F);
        EXPECT_EQ(block_of<wavxapi::data_vector_long>(*t, "VecLng")->get_value(2), -3);
        EXPECT_EQ(block_of<wavxapi::data_vector_int>(*t, "VecInt")->get_value(0), 40);
        auto* strings = block_of<wavxapi::data_vector_string>(*t, "VecStr");
        ASSERT_NE(strings, nullptr);
        EXPECT_EQ(strings->count, 3U);
        EXPECT_EQ(strings->get_value(1), "");
        EXPECT_EQ(strings->get_value(2), "c d");
        EXPECT_EQ(block_of<wavxapi::data_table_double>(*t, "TblDbl")->get_row(1)[1], 4.5);
        EXPECT_EQ(block_of<wavxapi::data_table_float>(*t, "TblFlt")->get_row(1)[1], 0.5F);
        EXPECT_EQ(block_of<wavxapi::data_table_long>(*t, "TblLng")->get_row(0)[1], -2);
        EXPECT_EQ(block_of<wavxapi::data_table_int>(*t, "TblInt")->get_row(1)[0], 7);
        EXPECT_EQ(block_of<wavxapi::data_table_string>(*t, "TblStr")->get_row(1)[1], "z z");
        EXPECT_EQ(t->get_prop_string("PrpStr"), "text");
        EXPECT_EQ((t->prop_get_val<float, prop::prop_float>("PrpFlt")), 1.5F);
        EXPECT_EQ((t->prop_get_val<double, prop::prop_double>("PrpDbl")), -0.125);
        EXPECT_EQ((t->prop_get_val<std::int32_t, prop::prop_long>("PrpLng")), -42);
        EXPECT_EQ((t->prop_get_val<std::int32_t, prop::prop_int>("PrpInt")), 17);
        wavxapi::proplist* nested = t->obtain_proplist("PrpLst");
        ASSERT_NE(nested, nullptr);
        EXPECT_EQ(nested->get_prop_string("PrpLstStr"), "nested");
        EXPECT_EQ(nested->properties.size(), 1U);
    }
}

TEST(wavx_test_context, print_lists_the_blocks_by_shape_then_type) {
    context_test fresh("t", "title");
    std::string const out = printed([&] { fresh.debug("  "); });
    EXPECT_EQ(out.rfind("Context Test [t] - title\n", 0), 0U) << out; // no indent
    std::size_t at = 0;
    for (char const* name : csOrder) {
        std::size_t const next = out.find(std::string("  No data: ") + name + "\n", at);
        ASSERT_NE(next, std::string::npos) << name << "\n" << out;
        at = next + 1;
    }
    context_test full("f", "");
    fill(full);
    std::string const listed = printed([&] { full.debug(""); });
    EXPECT_EQ(listed.find("No data: "), std::string::npos) << listed;
}

TEST(wavx_test_context, setters_keep_names_of_another_type_and_free_skips_absent_blocks) {
    context_test t("t", "");
    t.set_snglng(new wavxapi::data_vector_double(1, nullptr, data::method_copy));
    t.set_sngint(new wavxapi::data_single_string(std::string("any shape")));
    EXPECT_EQ(t.data_items.size(), 2U);
    t.prop_set_val<double, prop::prop_double>("PrpFlt", 9.0);
    t.set_prpflt(1.0F);
    EXPECT_EQ((t.prop_get_val<double, prop::prop_double>("PrpFlt")), 9.0);
    t.prop_set_val<std::string, prop::prop_string>("PrpLst", "scalar");
    t.set_prplst("ignored");
    EXPECT_EQ(t.get_prop_string("PrpLst"), "scalar");
    EXPECT_EQ(t.properties.at("PrpLst").type, prop::prop_string);

    scratch dir;
    wavxapi::wavxfile f(dir.path("o.wavx"), wavxapi::format_binary, false);
    auto* only = dynamic_cast<context_test*>(f.obtain_context("test", "o", ""));
    ASSERT_NE(only, nullptr);
    only->set_vecstr(vector_of<wavxapi::data_vector_string, std::string>({"kept"}));
    only->commit();
    auto* strings = block_of<wavxapi::data_vector_string>(*only, "VecStr");
    ASSERT_TRUE(strings->loaded);
    only->free_data();
    EXPECT_FALSE(strings->loaded);
    EXPECT_EQ(only->data_items.size(), 1U);
    EXPECT_EQ(strings->get_value(0), "kept"); // read again from its record
}

} // namespace
