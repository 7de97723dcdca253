// The expansion state on its own: names, look-ups up the chain, expand statements, the
// circular test, the printed form; and the expander's exceptions.
#include "expander_testing/language.h"
#include "fixtures.h"

#include <granite/circuit/expansion/exceptions.h>
#include <granite/circuit/expansion/state.h>
#include <granite/circuit/hierarchical.h>

#include <gtest/gtest.h>

#include <sstream>

namespace {

using namespace expander_testing;
using granite::circuit::search_list;
using granite::circuit::expansion::state;
namespace expansion = granite::circuit::expansion;
namespace hierarchy = granite::circuit::hierarchy;

TEST(state, names_join_with_the_separator) {
    state root;
    EXPECT_EQ(root.expand_name("r5"), "r5");
    root.name = "x1";
    EXPECT_EQ(root.expand_name("r5"), "x1.r5");
    root.separator = "/";
    EXPECT_EQ(root.expand_name("", "r5"), "r5");
    EXPECT_EQ(root.expand_name("a", "r5"), "a/r5");
}

TEST(state, the_default_search_list_is_native_hdl_device) {
    state s;
    using L = search_list;
    EXPECT_EQ(s.search.items,
              (std::vector<L::et_item>{L::itParamset, L::itSubcircuit, L::itModel, L::itIbisBuffer,
                                       L::itHdlVerilogAParamset, L::itHdlVerilogAModule,
                                       L::itHdlVerilogAMSParamset, L::itHdlVerilogAMSModule,
                                       L::itHdlVerilogAMSConnectModule, L::itHdlVerilogModule,
                                       L::itDevice}));
}

// Block look-ups retry the lower-case variant; top-level ones only for a folding language;
// with mismatch first, the "_mm" variant anywhere in the chain wins.
TEST(state, model_lookups_in_blocks_and_at_the_top_level) {
    fixture f;
    f.db.create_model("res1", false);
    hierarchy::block outer;
    outer.set_nested_item_name("mod", "nch", "sub(a)mod(nch)");
    outer.set_nested_item_name("mod", "nch_mm", "sub(a)mod(nch_mm)");
    hierarchy::block inner;
    inner.set_nested_item_name("mod", "nch", "sub(b)mod(nch)");
    state top;
    top.block = &outer;
    state child;
    child.next = &top;
    child.block = &inner;
    search_list models;
    models.add_item(search_list::itModel);
    EXPECT_EQ(std::get<0>(child.find_nested_block("NCH", models)), "sub(b)mod(nch)");
    child.mismatch_first = true;
    auto const [key, found, kind] = child.find_nested_block("nch", models);
    EXPECT_EQ(key, "sub(a)mod(nch_mm)");
    EXPECT_EQ(kind, expansion::evModelMismatch);
    EXPECT_EQ(child.model_suffix, "_mm");

    state s;
    EXPECT_FALSE(std::get<1>(s.find_top_level_block(f.db, "Res1", models)));
    s.case_insensitive = true;
    EXPECT_EQ(std::get<0>(s.find_top_level_block(f.db, "Res1", models)), "mod(res1)");
    search_list all;
    all.add_item(search_list::itNative);
    EXPECT_EQ(std::get<2>(s.find_top_level_block(f.db, "ibis_buffer", all)),
              expansion::evIbisBuffer);
    EXPECT_FALSE(std::get<1>(s.find_top_level_block(f.db, "ibis_buffer2", all)));
}

// Statement kinds: pattern over master over global; two of one kind refuse.
TEST(state, expand_statements_by_kind) {
    auto statement = [](std::string inst, std::string master, std::string new_master,
                        std::string high) {
        hierarchy::expand e;
        e.inst = std::move(inst);
        e.master = std::move(master);
        e.new_master = std::move(new_master);
        e.supplies_high.insert(high);
        return e;
    };
    state s;
    s.name = "x1";
    std::string master = "amp";
    bool matched = false;
    search_list list = s.search;
    // master then global: the master statement's new master, the global one's supplies.
    std::vector<hierarchy::expand> ordered{statement("", "amp", "amp2", "m"),
                                           statement("", "", "g", "g")};
    EXPECT_TRUE(s.process_expands("amp", "x1", ordered, s, master, list, matched));
    EXPECT_TRUE(matched);
    EXPECT_EQ(master, "amp2");
    EXPECT_EQ(s.high_set, (std::unordered_set<std::string>{"g"}));
    // A master statement without a new master names the master itself.
    master = "amp";
    std::vector<hierarchy::expand> plain{statement("", "amp", "", "m")};
    EXPECT_TRUE(s.process_expands("amp", "x1", plain, s, master, list, matched));
    EXPECT_EQ(master, "amp");
    // Two global statements refuse.
    std::vector<hierarchy::expand> twice{statement("", "", "a", "a"), statement("", "", "b", "b")};
    EXPECT_FALSE(s.process_expands("amp", "x1", twice, s, master, list, matched));
    // A pattern with a master applies only to that master.
    master = "other";
    matched = false;
    std::vector<hierarchy::expand> both{statement("^x", "amp", "z", "p")};
    EXPECT_TRUE(s.process_expands("other", "x1", both, s, master, list, matched));
    EXPECT_FALSE(matched);
    EXPECT_EQ(master, "other");
}

TEST(state, circular_test_walks_the_chain) {
    state root;
    root.discovertype = expansion::evSubcircuit;
    root.discovered_key = "sub(a)";
    state child;
    child.next = &root;
    EXPECT_TRUE(child.check_for_circular_instances(expansion::evSubcircuit, "sub(a)", false));
    EXPECT_FALSE(child.check_for_circular_instances(expansion::evModel, "sub(a)", false));
    EXPECT_FALSE(root.check_for_circular_instances(expansion::evSubcircuit, "sub(a)", true));
}

TEST(state, printed_form) {
    state s;
    s.name = "x1";
    s.instmaster = "amp";
    s.discovertype = static_cast<expansion::et_type>(14);
    s.pins.emplace_back("n1", "in");
    s.pins.emplace_back("n2", "");
    s.error = true;
    std::ostringstream os;
    os << s;
    std::string const text = os.str();
    EXPECT_EQ(text.rfind("state{*ERROR*,instparent=,name=x1,discovertype=,instmaster=amp,", 0), 0U)
        << text;
    EXPECT_NE(text.find("pins=[.in(n1),n2],"), std::string::npos) << text;
    EXPECT_NE(text.find("low_map=[]]}"), std::string::npos) << text;
}

TEST(exceptions, texts_and_bases) {
    struct row {
        std::exception const& e;
        bool invalid;
        char const* text;
    };
    expansion::duplicate const d;
    expansion::invalid const i;
    expansion::duplicate_ams_wrapper const dw("w");
    expansion::invalid_ams_wrapper const iw("");
    expansion::invalid_instance const ii("x1");
    row const rows[] = {
        {d, false, ""},
        {i, true, ""},
        {dw, false, "granite::circuit::duplicate_ams_wrapper: Duplicate AMS wrapper found: w"},
        {iw, true, "granite::circuit::invalid_ams_wrapper: Invalid AMS wrapper lookup requested: "},
        {ii, true, "granite::circuit::invalid_instance: Invalid instance lookup requested: x1"},
    };
    for (auto const& r : rows) {
        EXPECT_STREQ(r.e.what(), r.text);
        EXPECT_EQ(dynamic_cast<expansion::invalid const*>(&r.e) != nullptr, r.invalid) << r.text;
        EXPECT_EQ(dynamic_cast<expansion::duplicate const*>(&r.e) != nullptr, !r.invalid) << r.text;
    }
    try {
        throw expansion::invalid_ams_wrapper("cm");
    } catch (expansion::invalid const& e) {
        EXPECT_STREQ(e.what(),
                     "granite::circuit::invalid_ams_wrapper: Invalid AMS wrapper lookup requested: cm");
    }
}

} // namespace
