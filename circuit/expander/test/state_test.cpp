// The expansion state on its own: names, look-ups up the chain, expand statements, the
// circular test, the printed form; and the expander's exceptions.
#include "expander_testing/language.h"
#include "fixtures.h"

#include <granite/circuit/expander/exceptions.h>
#include <granite/circuit/expander/state.h>
#include <granite/circuit/flattened/expansion/records.h>
#include <granite/circuit/hierarchical/block.h>
#include <granite/circuit/hierarchical/function.h>
#include <granite/circuit/hierarchical/hierarchical.h>
#include <granite/circuit/hierarchical/instance.h>
#include <granite/util/alias_map.h>
#include <granite/util/duplicate.h>

#include <osprey/regex.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace {

using namespace expander_testing;
using granite::circuit::search_list;
using granite::circuit::expansion::state;
namespace expansion = granite::circuit::expansion;
namespace hierarchy = granite::circuit::hierarchy;

// An empty prefix brings no separator: a state without a name gives "r5" as it is. In the
// two-argument form the first argument takes the place of the state's own name, so "" gives "r5"
// although the state is called x1 by then.
TEST(state, names_join_with_the_separator) {
    state root;
    EXPECT_EQ(root.expand_name("r5"), "r5");
    root.name = "x1";
    // No separator has been set yet, so the dot comes from the state's default.
    EXPECT_EQ(root.expand_name("r5"), "x1.r5");
    root.separator = "/";
    EXPECT_EQ(root.expand_name("", "r5"), "r5");
    EXPECT_EQ(root.expand_name("a", "r5"), "a/r5");
}

TEST(state, the_default_search_list_is_native_hdl_device) {
    state s;
    using L = search_list;
    // Vector equality compares order as well as content, so moving an item fails here too. The
    // extra parentheses keep the commas of the braced list from splitting the macro's arguments.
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
    // Both blocks define nch but only the outer one defines nch_mm. The sub(a) and sub(b) parts of
    // the keys show which block answered.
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
    // No block has "NCH" as spelled, so the hit comes from the lower-case retry, without
    // case_insensitive being set. The inner block is asked first, hence sub(b) and not the outer
    // sub(a).
    EXPECT_EQ(std::get<0>(child.find_nested_block("NCH", models)), "sub(b)mod(nch)");
    // The suffixed name now goes ahead of the nearer plain one: inner has only nch, yet the result
    // is the outer block's nch_mm.
    child.mismatch_first = true;
    auto const [key, found, kind] = child.find_nested_block("nch", models);
    EXPECT_EQ(key, "sub(a)mod(nch_mm)");
    EXPECT_EQ(kind, expansion::evModelMismatch);
    // A look-up also writes to the state it starts on: the suffix that led to the hit stays in
    // model_suffix.
    EXPECT_EQ(child.model_suffix, "_mm");

    state s;
    // The database holds "res1", and a state does not fold case by default, so "Res1" misses.
    EXPECT_FALSE(std::get<1>(s.find_top_level_block(f.db, "Res1", models)));
    s.case_insensitive = true;
    // The key carries the name as the database stores it, not as it was asked for.
    EXPECT_EQ(std::get<0>(s.find_top_level_block(f.db, "Res1", models)), "mod(res1)");
    search_list all;
    all.add_item(search_list::itNative);
    // Nothing named ibis_buffer was created in the database; the name alone yields the kind. It
    // has to match in full, as the ibis_buffer2 case below shows.
    EXPECT_EQ(std::get<2>(s.find_top_level_block(f.db, "ibis_buffer", all)),
              expansion::evIbisBuffer);
    EXPECT_FALSE(std::get<1>(s.find_top_level_block(f.db, "ibis_buffer2", all)));
}

// A level whose block defines and renames nothing answers as a level that looks every key up
// and finds none: the search goes on up the chain, the model search still notes its suffix,
// the IBIS buffer is found there, and a block that only renames (even through a parent map)
// still looks its aliases up, so an ambiguous one is still refused.
TEST(state, a_level_that_defines_nothing_finds_nothing_but_what_needs_no_definition) {
    hierarchy::block outer;
    outer.set_nested_item_name("sub", "amp", "sub(amp)");
    outer.set_nested_item_name("mod", "nch_mm", "sub(a)mod(nch_mm)");
    // A block as constructed, with no nested items and no aliases, stands for the level that
    // defines nothing.
    hierarchy::block empty;
    state top;
    top.block = &outer;
    state child;
    child.next = &top;
    child.block = &empty;
    search_list models;
    models.add_item(search_list::itModel);
    search_list all;
    all.add_item(search_list::itNative);

    auto const [key, found, kind] = child.find_nested_block("amp", all);
    EXPECT_EQ(key, "sub(amp)");
    EXPECT_TRUE(found);
    EXPECT_EQ(kind, expansion::evSubcircuit);
    // The same name misses when only this level is asked, so the hit above came from the parent
    // through next.
    EXPECT_FALSE(std::get<1>(child.find_nested_block_at_this_level("amp", all, "")));

    // Not found at this level, found above with the suffix each level noted.
    EXPECT_FALSE(std::get<1>(child.find_nested_block_at_this_level("nch", models, "_mm")));
    // The suffix passed in is noted even though the look-up at this level failed.
    EXPECT_EQ(child.model_suffix, "_mm");
    // Cleared so that the check after the next look-up can pass only if that look-up sets the
    // suffix itself.
    child.model_suffix.clear();
    child.mismatch_first = true;
    EXPECT_EQ(std::get<0>(child.find_nested_block("nch", models)), "sub(a)mod(nch_mm)");
    EXPECT_EQ(child.model_suffix, "_mm");

    // The buffer needs neither a definition in the block nor a step up the chain, but the search
    // list has to admit it: the model-only list below misses.
    auto const ibis = child.find_nested_block_at_this_level("ibis_buffer", all, "");
    EXPECT_EQ(ibis, (state::block_result{"ibis_buffer", true, expansion::evIbisBuffer}));
    EXPECT_FALSE(std::get<1>(child.find_nested_block_at_this_level("ibis_buffer", models, "")));

    hierarchy::block renames;
    // One alias with two targets is ambiguous. The block defines no nested item, so the exception
    // can come only from looking the alias up.
    renames.aliases.edit(hierarchy::evAliasModel).insert_alias("n", "nch");
    renames.aliases.edit(hierarchy::evAliasModel).insert_alias("n", "pch");
    state own;
    own.block = &renames;
    EXPECT_THROW(static_cast<void>(own.find_nested_block_at_this_level("n", models, "")),
                 granite::duplicate_alias);
    // Declared before the block that points to it, because the parent link is a plain pointer and
    // the map has to outlive its user.
    granite::alias_map above;
    above.insert_alias("x", "amp");
    above.insert_alias("x", "amp2");
    hierarchy::block inherits;
    // The block's own map holds no alias here; the ambiguity of x is reachable only through the
    // parent.
    inherits.aliases.edit(hierarchy::evAliasSubcircuit).parent = &above;
    state through;
    through.block = &inherits;
    EXPECT_THROW(static_cast<void>(through.find_nested_block_at_this_level("x", all, "")),
                 granite::duplicate_alias);
}

// Statement kinds: pattern over master over global; two of one kind refuse.
TEST(state, expand_statements_by_kind) {
    // An empty inst means no instance pattern and an empty master means any master, so leaving
    // both empty makes a global statement. The high supply serves as a tag that tells which
    // statement's supplies were taken.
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
    // The master, the search list and the matched flag are passed by reference and updated by the
    // calls, so each step below sees what the previous one left unless it is set again.
    std::string master = "amp";
    bool matched = false;
    search_list list = s.search;
    // master then global: the master statement's new master, the global one's supplies.
    std::vector<hierarchy::expand> ordered{statement("", "amp", "amp2", "m"),
                                           statement("", "", "g", "g")};
    // The boolean result tells whether the statements were free of conflict; whether one of them
    // applied is reported separately in matched.
    EXPECT_TRUE(s.process_expands("amp", "x1", ordered, s, master, list, matched));
    EXPECT_TRUE(matched);
    EXPECT_EQ(master, "amp2");
    // The set holds "g" alone: the supplies of the later statement replace those of the earlier
    // one and are not merged with them.
    EXPECT_EQ(s.high_set, (std::unordered_set<std::string>{"g"}));
    // A master statement without a new master names the master itself.
    master = "amp";
    std::vector<hierarchy::expand> plain{statement("", "amp", "", "m")};
    EXPECT_TRUE(s.process_expands("amp", "x1", plain, s, master, list, matched));
    EXPECT_EQ(master, "amp");
    // Two global statements refuse.
    std::vector<hierarchy::expand> twice{statement("", "", "a", "a"), statement("", "", "b", "b")};
    // Both statements apply to amp and ask for different masters, a and b. The call answers false
    // instead of picking one of them.
    EXPECT_FALSE(s.process_expands("amp", "x1", twice, s, master, list, matched));
    // A pattern with a master applies only to that master.
    master = "other";
    // Earlier calls left the flag true, so it has to be reset before a false can mean that no
    // statement applied.
    matched = false;
    // The pattern does match x1, but the statement is bound to amp while the instance's master is
    // other. Both conditions have to hold, so the call succeeds without changing the master.
    std::vector<hierarchy::expand> both{statement("^x", "amp", "z", "p")};
    EXPECT_TRUE(s.process_expands("other", "x1", both, s, master, list, matched));
    EXPECT_FALSE(matched);
    EXPECT_EQ(master, "other");
}

// Through the chain's blocks: the first statement list with a statement that applies decides
// the master and the search list; lists with none leave both as they were.
TEST(state, search_list_look_up_through_the_statement_lists) {
    auto statement = [](std::string inst, std::string master, std::string new_master) {
        hierarchy::expand e;
        e.inst = std::move(inst);
        e.master = std::move(master);
        e.new_master = std::move(new_master);
        // Gives the statement a search order of its own, so that a statement that applied shows up
        // as a list different from the state's.
        e.search_order.add_item(search_list::itModel);
        return e;
    };
    using statements = std::vector<hierarchy::expand>;
    // ok is false for a conflict only; a row where no statement applies still succeeds. reordered
    // tells whether the returned list differs from the one passed in.
    struct row {
        statements first;
        statements later;
        char const* master;
        char const* instance;
        bool ok;
        char const* expected;
        bool reordered;
        char const* why;
    };
    // The pairs of rows differ in one respect each. With "^x1$", x1 takes the new master p while
    // x12 keeps amp, since the end anchor rejects the extra digit. With "^y" in the first list the
    // search goes on to the global g; with "^x" there it ends at p and g is not used.
    row const rows[] = {
        {{}, {statement("", "", "g")}, "amp", "x1", true, "g", true, "a global statement"},
        {{}, {statement("", "amp", "amp2")}, "amp", "x1", true, "amp2", true, "its master"},
        {{}, {statement("", "amp", "amp2")}, "opa", "x1", true, "opa", false, "another master"},
        {{}, {statement("^x1$", "", "p")}, "amp", "x1", true, "p", true, "its instance"},
        {{}, {statement("^x1$", "", "p")}, "amp", "x12", true, "amp", false, "another instance"},
        {{}, {statement("^x", "amp", "p")}, "opa", "x1", true, "opa", false, "pattern, master"},
        {{statement("^y", "", "p")},
         {statement("", "", "g")},
         "amp",
         "x1",
         true,
         "g",
         true,
         "the first list has none that applies"},
        {{statement("^x", "", "p")},
         {statement("", "", "g")},
         "amp",
         "x1",
         true,
         "p",
         true,
         "the first list decides"},
        {{},
         {statement("", "", "a"), statement("", "", "b")},
         "amp",
         "x1",
         false,
         "",
         false,
         "two global statements"},
        {{}, {}, "amp", "x1", true, "amp", false, "no statements"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.why);
        // The block and the state are built anew for each row, so no result can depend on an
        // earlier one.
        hierarchy::block b;
        // first_expands is consulted before expands; the two rows that fill both lists depend on
        // this order.
        b.first_expands = r.first;
        b.expands = r.later;
        state s;
        s.block = &b;
        // The state's own list goes in as the starting point and comes back unchanged when no
        // statement applies. In the conflict row the master comes back empty and the list is again
        // the one passed in.
        auto const [ok, master, list] = s.find_search_list(r.master, r.instance, s.search);
        EXPECT_EQ(ok, r.ok);
        EXPECT_EQ(master, r.expected);
        EXPECT_EQ(list != s.search, r.reordered);
    }
}

// A plain pattern compares names; every pattern answers as the expression's search does.
TEST(state, instance_patterns_answer_as_the_expression) {
    // plain says whether the pattern is expected to reduce to a comparison of names; the others
    // are left to the regular expression.
    struct row {
        char const* pattern;
        bool plain;
        char const* why;
    };
    // Escapes split the two groups: "\\." and "\\$" stand for one character and stay plain, while
    // "\\d" stands for a class and does not.
    row const patterns[] = {
        {"^voltaicams_wrapper_instance$", true, "the wrapper statement: the whole name"},
        {"^x1\\.r\\[2\\]$", true, "escaped punctuation stands for itself"},
        {"^x1", true, "anchored at the start only"},
        {"r5$", true, "anchored at the end only"},
        {"x1", true, "no anchor: anywhere in the name"},
        {"^r5$", true, "a name of its own line"},
        {"^x1\\$", true, "an escaped dollar is a character"},
        {"^x1.r5$", false, "a dot is any character"},
        {"^x\\d$", false, "a class escape"},
        {"x1|r5", false, "alternatives"},
        {"x^1", false, "an anchor inside"},
        {"^a b$", false, "a space is left to the expression"},
        {"^$", false, "nothing to compare"},
    };
    // The names sit close to the patterns so that a wrong shortcut shows: longer by one character,
    // another case, a literal backslash, a trailing space, the empty name. Those with line breaks
    // test whether "^" and "$" are treated at a line's edge as the expression treats them.
    char const* const names[] = {
        "voltaicams_wrapper_instance",
        "voltaicams_wrapper_instance2",
        "x1",
        "ax1",
        "X1",
        "x1$",
        "x1.r5",
        "x1r5",
        "x1\\.r5",
        "x1.r[2]",
        "r5",
        "xr5",
        "r5 ",
        "a b",
        "",
        "x1\nr5",
        "r5\n",
        "x1\rr5",
    };
    for (row const& r : patterns) {
        SCOPED_TRACE(r.why);
        expansion::instance_pattern const p(r.pattern);
        EXPECT_EQ(p.is_plain(), r.plain);
        // The expected answers are not written down but taken from the regular expression itself,
        // so a plain comparison has to agree with it even in the odd cases, for each pattern
        // paired with each name.
        osprey::regex::pattern const expression(r.pattern, osprey::regex::evPerl);
        for (char const* name : names) {
            // PrintToString escapes line breaks and quotes the text, so a failing name such as
            // "r5\n" can be told from "r5" in the trace.
            SCOPED_TRACE(testing::PrintToString(std::string(name)));
            EXPECT_EQ(p.search(name), expression.search(name));
        }
    }
}

// The type and the key have to match together: root was discovered as the subcircuit sub(a), so
// the child asking for that pair is circular, while the same key asked for as a model is not. Root
// asked about its own key, with the last argument true, answers false.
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
    // This value prints as an empty name, so the text expected below has nothing after
    // "discovertype=".
    s.discovertype = static_cast<expansion::et_type>(14);
    // A pin with a name prints as ".in(n1)", and one without prints its node alone, as "n2".
    s.pins.emplace_back("n1", "in");
    s.pins.emplace_back("n2", "");
    s.error = true;
    std::ostringstream os;
    os << s;
    std::string const text = os.str();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the error flag has to show right after the opening brace.
    EXPECT_EQ(text.rfind("state{*ERROR*,instparent=,name=x1,discovertype=,instmaster=amp,", 0), 0U)
        << text;
    EXPECT_NE(text.find("pins=[.in(n1),n2],"), std::string::npos) << text;
    EXPECT_NE(text.find("low_map=[]]}"), std::string::npos) << text;
}

// A child state reused for the next instance holds exactly what a fresh one does: every
// member the past instance set (pins, supplies, scopes, discovered objects, flags) goes back.
TEST(state, a_reused_instance_state_keeps_nothing_of_the_last_instance) {
    // The level gets settings that differ from the defaults, so the checks at the end can tell a
    // value inherited from the level from one merely reset.
    state level;
    level.name = "x1";
    level.separator = "/";
    level.mismatch_first = true;
    level.search.remove_item(search_list::itHdlVerilogModule);
    hierarchy::block body;
    level.block = &body;

    hierarchy::instance first("r1", hierarchy::instance::evTypeDevice);
    first.master = "resistor";
    hierarchy::instance second("c2", hierarchy::instance::evTypeUnspecified);
    second.master = "capacitor";

    state child = state::make_empty();
    level.expand_instance_into(child, first);
    EXPECT_EQ(child.name, "x1/r1");
    // Everything an instance's expansion may leave behind.
    child.pins.emplace_back("n1", "p");
    child.hier_pins.emplace_back("x1", "a", "x1/r1", "p");
    child.tied_pins["b"] = "p";
    child.supply_pins["vdd"] = {true, "n9"};
    child.high_map["h"] = "vdd";
    child.low_map["l"] = "vss";
    child.high_set.insert("vdd");
    child.low_set.insert("vss");
    child.scope.set_param("w", 2.0, false);
    // Links the child's parameters to the level's. The link has to go along with the parameters,
    // which is why the parent is checked separately below.
    child.scope.set_parent(&level.scope);
    child.paramset_scope.set_param("l", 1.0, false);
    child.search.remove_item(search_list::itDevice);
    child.scalemodel = "sm";
    child.model = "rmod";
    child.discovered_key = "mod(rmod)";
    child.high_supply = "n9";
    child.low_supply = "0";
    child.mismatch_suffix = "_mm";
    child.model_suffix = "_x";
    // An any that holds a null pointer is not empty, so the check with empty() below passes only
    // if the object was really cleared.
    child.primary_discover_obj = static_cast<int const*>(nullptr);
    child.secondary_discover_obj = 3;
    child.discovertype = expansion::evModel;
    child.found = true;
    // This flag is true in a fresh state, so here false is the leftover value.
    child.inherit_scope = false;
    child.error = true;
    child.mismatch_found = true;
    child.aged = true;
    child.case_insensitive = true;
    child.expand_conflict = true;
    child.unusable_master = true;
    child.owned_block = std::make_unique<hierarchy::block>();
    hierarchy::function fn;
    child.function = &fn;
    // The links are cleared as well, so the next expansion has to set them again from the level
    // and cannot rely on those of the first instance.
    child.subcircuit = nullptr;
    child.next = nullptr;

    level.expand_instance_into(child, second);
    // The reference result: the same level and the same instance, expanded into a new state. It is
    // made after the reuse, so both see the level in the same condition.
    state const fresh = level.expand_instance(second);
    std::ostringstream reused_text;
    std::ostringstream fresh_text;
    reused_text << child;
    fresh_text << fresh;
    // Compares the two printed forms as a whole; the checks that follow name the single member
    // that differs.
    EXPECT_EQ(reused_text.str(), fresh_text.str());
    EXPECT_EQ(child.name, "x1/c2");
    EXPECT_EQ(child.instparent, "x1");
    // The three master names all start out as the instance's own master and may part only later in
    // the expansion.
    EXPECT_EQ(child.instmaster, "capacitor");
    EXPECT_EQ(child.realmaster, "capacitor");
    EXPECT_EQ(child.scalemaster, "capacitor");
    // Compared with the fresh state, not with the default list: the item removed from the child
    // has to be back, while the one removed from the level stays out.
    EXPECT_EQ(child.search, fresh.search);
    EXPECT_EQ(child.separator, "/");
    EXPECT_TRUE(child.pins.empty());
    EXPECT_TRUE(child.hier_pins.empty());
    EXPECT_TRUE(child.tied_pins.empty());
    EXPECT_TRUE(child.supply_pins.empty());
    EXPECT_TRUE(child.high_map.empty() && child.low_map.empty());
    EXPECT_TRUE(child.high_set.empty() && child.low_set.empty());
    EXPECT_TRUE(child.scope.get_params().empty());
    EXPECT_EQ(child.scope.get_parent(), nullptr);
    EXPECT_TRUE(child.paramset_scope.get_params().empty());
    EXPECT_EQ(child.paramset_scope.get_parent(), nullptr);
    EXPECT_EQ(child.scalemodel, "");
    EXPECT_EQ(child.model, "");
    EXPECT_EQ(child.discovered_key, "");
    EXPECT_EQ(child.high_supply, "");
    EXPECT_EQ(child.low_supply, "");
    EXPECT_EQ(child.mismatch_suffix, "");
    EXPECT_EQ(child.model_suffix, "");
    EXPECT_TRUE(child.primary_discover_obj.empty());
    EXPECT_TRUE(child.secondary_discover_obj.empty());
    EXPECT_EQ(child.discovertype, expansion::evUnknown);
    EXPECT_FALSE(child.found);
    EXPECT_TRUE(child.inherit_scope);
    EXPECT_FALSE(child.error);
    // True here is not a leftover: the level itself has the flag set and hands it down.
    EXPECT_TRUE(child.mismatch_first);
    EXPECT_FALSE(child.mismatch_found);
    EXPECT_FALSE(child.aged);
    EXPECT_EQ(child.case_insensitive, fresh.case_insensitive);
    EXPECT_FALSE(child.expand_conflict);
    EXPECT_FALSE(child.unusable_master);
    EXPECT_EQ(child.owned_block, nullptr);
    EXPECT_EQ(child.function, nullptr);
    // Block, subcircuit and next come from the level, so they are compared with the level's values
    // and not with null.
    EXPECT_EQ(child.block, &body);
    EXPECT_EQ(child.subcircuit, level.subcircuit);
    EXPECT_EQ(child.next, &level);
    EXPECT_EQ(child.patterns, level.patterns);
}

TEST(exceptions, texts_and_bases) {
    struct row {
        // Held by reference so that the exception keeps its dynamic type; a copy into the base
        // would lose both the text and the casts tested below.
        std::exception const& e;
        bool invalid;
        char const* text;
    };
    // Named objects, because the table holds only references to them.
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
        // The two families exclude each other: an exception that casts to invalid must not cast to
        // duplicate, and the other way round.
        EXPECT_EQ(dynamic_cast<expansion::invalid const*>(&r.e) != nullptr, r.invalid) << r.text;
        EXPECT_EQ(dynamic_cast<expansion::duplicate const*>(&r.e) != nullptr, !r.invalid) << r.text;
    }
    // Thrown as the derived type and caught as the base, it still gives the derived text.
    try {
        throw expansion::invalid_ams_wrapper("cm");
    } catch (expansion::invalid const& e) {
        EXPECT_STREQ(
            e.what(),
            "granite::circuit::invalid_ams_wrapper: Invalid AMS wrapper lookup requested: cm");
    }
}

} // namespace
