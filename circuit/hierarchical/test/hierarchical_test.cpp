// The database: keys of nested items, readable names, aliases, duplicates, lookups by name,
// path and key, roots and removal.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hierarchical.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace granite::circuit;
using namespace granite::circuit::hierarchy;
using hco_testing::env_guard;
using hco_testing::message_capture;

// Returns the text of the exception that the call throws. A call that throws nothing gives "no
// exception", so the comparison fails with a readable difference; anything not derived from
// std::exception passes through.
std::string what_of(auto&& call) {
    try {
        call();
    } catch (std::exception const& e) {
        return e.what();
    }
    return "no exception";
}

// amp { model nch; subcircuit inv { model p } } and a top-level a:b.
class keys_test : public ::testing::Test {
protected:
    // Passing a block's body as the first argument is what nests the new item in that block. The
    // name a:b contains a character that keys must escape.
    keys_test() {
        subcircuit& amp = db.create_subcircuit("amp", false);
        db.create_model(amp.body, "nch", false);
        subcircuit& inv = db.create_subcircuit(amp.body, "inv", false);
        db.create_model(inv.body, "p", false);
        db.create_subcircuit("a:b", false);
    }
    hierarchical db;
};

TEST_F(keys_test, nested_items_are_filed_under_their_blocks) {
    // A key spells the path from the outermost block inwards, one sub(...) for each block, and
    // ends with the item's own prefix and name. Nested items are found from the database itself by
    // this full key.
    EXPECT_EQ(db.get_nested_model("sub(amp)mod(nch)").name, "nch");
    auto const& p = db.get_nested_model("sub(amp)sub(inv)mod(p)");
    EXPECT_EQ(p.key, "sub(amp)sub(inv)mod(p)");
    EXPECT_EQ(db.get_nested_subcircuit("sub(a&colon;b)").name, "a:b") << "the item keeps its name";
    EXPECT_EQ(db.get_nested_subcircuit("sub(amp)sub(inv)").body.get_map_name(), "sub(amp)sub(inv)");
    auto const& amp = db.get_subcircuit("amp");
    // The body puts its own map name in front of the new part, so callers give only the kind and
    // the plain name.
    EXPECT_EQ(amp.body.get_nested_item_name("mod", "nch"), "sub(amp)mod(nch)");
    EXPECT_EQ(amp.body.get_nested_item_name("sub", "inv"), "sub(amp)sub(inv)");
    EXPECT_EQ(db.get_model(amp.body, "nch").key, "sub(amp)mod(nch)");
    EXPECT_EQ(db.get_root_subcircuit().body.get_map_name(), "root()");
    EXPECT_FALSE(db.is_model("nch")) << "a nested model is not a top-level one";
    // The list holds block names from the outermost inwards. {"amp", "inv"} leads to
    // sub(amp)sub(inv)mod(p), while {"inv"} in the last check below would need a top-level inv,
    // and there is none.
    EXPECT_TRUE(db.is_model("p", {"amp", "inv"}));
    EXPECT_TRUE(db.is_subcircuit("inv", {"amp"}));
    EXPECT_FALSE(db.is_subcircuit("inv", {"inv"}));
}

TEST_F(keys_test, readable_names_and_nested_paths) {
    struct row {
        char const* key;
        char const* readable;
    };
    // Each part loses its prefix and parentheses, and the rest is joined with dots:
    // sub(amp)cond0(true)mod(x) gives amp.true.x. Escapes are left as they are, and root() and the
    // empty key come back unchanged.
    row const rows[] = {
        {"sub(amp)sub(inv)mod(p)", "amp.inv.p"},
        {"sub(a&colon;b)", "a&colon;b"},
        {"root()", "root()"},
        {"", ""},
        {"sub(a)", "a"},
        {"sub(amp)cond0(true)mod(x)", "amp.true.x"},
    };
    for (auto const& r : rows) {
        EXPECT_EQ(hierarchical::get_readable_hco_name(r.key), r.readable) << r.key;
    }

    // Only the sub parts are added to the path. The last part, mod(p), names the item itself and
    // is left out.
    std::vector<std::string> path{"first"};
    hierarchical::get_nested_hierarchy("sub(amp)sub(inv)mod(p)", path);
    EXPECT_EQ(path, (std::vector<std::string>{"first", "amp", "inv"})) << "appended, not cleared";
    std::vector<std::string> none;
    hierarchical::get_nested_hierarchy("root()", none);
    EXPECT_TRUE(none.empty());
    // Here a block and a model are both named sub, so splitting the key by searching for the text
    // "sub" alone would go wrong. Unlike the readable names above, these names come back with a:b
    // unescaped.
    std::vector<std::string> odd;
    hierarchical::get_nested_hierarchy("sub(sub)sub(a&colon;b)mod(sub)", odd);
    EXPECT_EQ(odd, (std::vector<std::string>{"sub", "a:b"}))
        << "names equal to the prefix stay names; names come back unescaped";
}

TEST_F(keys_test, key_building) {
    // Parentheses and colons in a name are escaped because the key uses parentheses to mark where
    // a name starts and ends.
    EXPECT_EQ(hierarchical::build_hco_name("mod", "n(1)"), "mod(n&lparen;1&rparen;)");
    // Every name on the path is escaped separately, so b:c turns into sub(b&colon;c) and the
    // structure around it stays intact.
    EXPECT_EQ(hierarchical::build_hco_name("ps", "p", {"a", "b:c"}), "sub(a)sub(b&colon;c)ps(p)");
    EXPECT_EQ(hierarchical::build_hco_name(db.get_subcircuit("amp").body, "mod", "x"),
              "sub(amp)mod(x)");
}

TEST(hierarchical, failed_lookups_name_the_key) {
    hierarchical db;
    // The message gives the complete key that was searched for, with prefix and escapes, and not
    // just the name passed in.
    EXPECT_EQ(what_of([&] { (void)db.get_model("x"); }),
              "granite::circuit::hierarchy::invalid_model: Invalid model requested: mod(x)");
    EXPECT_EQ(what_of([&] { (void)db.get_subcircuit("a(b"); }),
              "granite::circuit::hierarchy::invalid_subcircuit: Invalid subcircuit requested: "
              "sub(a&lparen;b)");
    EXPECT_EQ(what_of([&] { (void)db.get_paramset("p"); }),
              "granite::circuit::hierarchy::invalid_paramset: Invalid paramset requested: ps(p)");
    EXPECT_EQ(what_of([&] { (void)db.get_nested_model("sub(q)mod(x)"); }),
              "granite::circuit::hierarchy::invalid_model: Invalid model requested: sub(q)mod(x)");
    EXPECT_THROW((void)db.get_model(db.get_root_subcircuit().body, "x"), invalid_model);
    // The is_ queries answer false for an unknown name, where the get_ calls above throw.
    EXPECT_FALSE(db.is_paramset("p"));
}

TEST(hierarchical, a_model_and_a_model_selection_share_one_name) {
    // Duplicates are allowed when this variable is set, so it is unset here; otherwise the result
    // would depend on the shell that runs the test.
    env_guard unset("GRANITE_ALLOW_DUPLICATES", std::nullopt);
    hierarchical db;
    db.create_model("bin", false);
    // Models and selections are both filed under mod(...), so one name cannot serve both. After a
    // lookup, only kind tells them apart.
    EXPECT_THROW(db.create_model_select("bin", false), duplicate_model);
    auto& sel = db.create_model_select("sel", false);
    EXPECT_EQ(sel.kind, model::csKindSelect);
    EXPECT_EQ(sel.key, "mod(sel)");
    EXPECT_EQ(db.get_model("sel").kind, model::csKindSelect);
    EXPECT_EQ(db.get_model("bin").kind, model::csKindActual);
}

TEST(hierarchical, lower_case_aliases) {
    env_guard unset("GRANITE_ALLOW_DUPLICATES", std::nullopt);
    {
        // An alias is filed under the lower-case form of the name, so RES and Res both land under
        // "res". The list keeps the order of creation, and the lookup takes its first entry.
        hierarchical db;
        db.create_model("RES", true);
        EXPECT_EQ(db.get_model("res").key, "mod(RES)");
        db.create_model("Res", true);
        EXPECT_EQ(db.aliases[evAliasModel].aliases.at("res").size(), 2U);
        EXPECT_EQ(db.get_model("res").key, "mod(RES)") << "the first entry decides";
    }
    {
        // Creating res leaves the alias list with res alone. The model RES is still found, because
        // its exact name leads to its own key without an alias.
        hierarchical db;
        db.create_model("RES", true);
        db.create_model("res", true);
        EXPECT_EQ(db.aliases[evAliasModel].aliases.at("res"), std::vector<std::string>{"res"})
            << "an all-lower-case definition drops the alias's other entries";
        EXPECT_EQ(db.get_model("res").key, "mod(res)");
        EXPECT_EQ(db.get_model("RES").key, "mod(RES)");
    }
    {
        hierarchical db;
        auto& body = db.create_subcircuit("top", false).body;
        db.create_model(body, "RES", true);
        db.create_model(body, "res", true);
        EXPECT_EQ(body.aliases[evAliasModel].aliases.at("res"),
                  (std::vector<std::string>{"RES", "res"}))
            << "in a block nothing is removed";
        EXPECT_TRUE(db.aliases[evAliasModel].aliases.empty()) << "block aliases stay in the block";
    }
    {
        // The last argument switches the alias on. Without it, names must match in case.
        hierarchical db;
        db.create_model("RES", false);
        EXPECT_FALSE(db.is_model("res")) << "flag off: no alias";
        EXPECT_TRUE(db.aliases[evAliasModel].aliases.empty());
    }
    {
        // Removing a model does not remove its alias entry. The first RES therefore leaves "RES"
        // behind and the second appends another one, while creating low again resets its list to a
        // single entry.
        hierarchical db;
        db.create_model("RES", true);
        db.create_model("low", true);
        db.remove_model("RES");
        db.remove_model("low");
        db.create_model("RES", true);
        db.create_model("low", true);
        EXPECT_EQ(db.aliases[evAliasModel].aliases.at("res"),
                  (std::vector<std::string>{"RES", "RES"}))
            << "a name with capitals gains a second, identical entry";
        EXPECT_EQ(db.aliases[evAliasModel].aliases.at("low"), std::vector<std::string>{"low"});
        EXPECT_EQ(db.get_model("res").key, "mod(RES)");
    }
}

TEST(hierarchical, duplicates_depend_on_the_environment) {
    struct row {
        std::optional<std::string> value;
        bool replaces;
        char const* why;
    };
    row const rows[] = {
        {std::nullopt, false, "unset: the second definition fails"},
        {"1", true, "set: the second replaces the first"},
        {"", true, "set to the empty text counts as set"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The variable has to be in place before the first item is created, since each row expects
        // its own behaviour from the create calls below.
        env_guard guard("GRANITE_ALLOW_DUPLICATES", r.value);
        hierarchical db;
        auto& first = db.create_subcircuit("AMP", true);
        // The pin marks the first subcircuit. An empty pin list later proves a replacement, and a
        // list of one pin proves that the first is still there.
        first.pins.emplace_back("in", "");
        auto& nested = db.create_model(first.body, "nch", false);
        nested.level = "8";
        db.create_paramset("ps1", false);
        // Capturing starts after the first definitions, so the recorded messages belong to the
        // second ones only.
        message_capture capture;
        if (!r.replaces) {
            EXPECT_EQ(what_of([&] { db.create_subcircuit("AMP", true); }),
                      "granite::circuit::hierarchy::duplicate_subcircuit: Duplicate subcircuit "
                      "found: AMP");
            EXPECT_THROW(db.create_paramset("ps1", false), duplicate_paramset);
            // The same rule holds inside a body: a second m in the root block fails just as
            // top-level items do.
            auto& root = db.get_writeable_root_subcircuit().body;
            db.create_model(root, "m", false);
            EXPECT_THROW(db.create_model(root, "m", false), duplicate_model);
            EXPECT_EQ(db.get_subcircuit("AMP").pins.size(), 1U) << "the first stays";
            EXPECT_TRUE(capture.all().empty());
            continue;
        }
        // From here on, first stands for the replaced subcircuit, so the checks go through second
        // and through fresh lookups by name or key.
        auto& second = db.create_subcircuit("AMP", true);
        EXPECT_TRUE(second.pins.empty()) << "a new subcircuit";
        EXPECT_EQ(second.body.get_map_name(), "sub(AMP)");
        EXPECT_EQ(&db.get_subcircuit("amp"), &second);
        EXPECT_EQ(db.aliases[evAliasSubcircuit].aliases.at("amp").size(), 1U)
            << "the replacement adds no alias";
        EXPECT_EQ(db.get_nested_model("sub(AMP)mod(nch)").name, "nch")
            << "the replaced subcircuit's nested items stay reachable by key";
        // The replacement is reported once, as a warning that carries the plain name and not the
        // key.
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-22.1 AMP"});
        EXPECT_EQ(capture.all()[0].channel, "granite/hco/warn");
    }
}

TEST(hierarchical, roots_and_their_errors) {
    hierarchical db;
    // The root block exists as soon as the database is built and has an empty name. That is why
    // creating it again counts as a duplicate.
    EXPECT_EQ(db.get_writeable_root_subcircuit().name, "");
    EXPECT_EQ(&db.get_root_subcircuit(), &db.get_writeable_root_subcircuit());
    EXPECT_THROW(db.create_root_subcircuit(), duplicate_subcircuit);
    // A plain database cannot be given a change root. With none present, both getters below throw,
    // and the message shows the key changeroot().
    EXPECT_THROW(db.create_change_root_subcircuit(), illegal_change_root);
    EXPECT_EQ(what_of([&] { (void)db.get_change_root_subcircuit(); }),
              "granite::circuit::hierarchy::invalid_subcircuit: Invalid subcircuit requested: "
              "changeroot()");
    EXPECT_THROW((void)db.get_writeable_change_root_subcircuit(), invalid_subcircuit);
    // The copy constructor can be called but throws, so an accidental copy shows up when the
    // program runs and not when it is compiled.
    EXPECT_EQ(what_of([&] { hierarchical copy(db); }),
              "granite::circuit::hierarchy::illegal_operation: It is illegal call the method "
              "\"copy constructor\" on the requested object.");
}

TEST(hierarchical, removing_a_model_leaves_aliases_and_other_keys) {
    hierarchical db;
    auto& body = db.create_subcircuit("s", false).body;
    db.create_model("m", true);
    db.create_model(body, "m", false);
    db.remove_model("M"); // the creation key is built from the name as given: no such model
    EXPECT_TRUE(db.is_model("m"));
    db.remove_model("m");
    EXPECT_FALSE(db.is_model("m"));
    // Removal by plain name touches only the key mod(m). The model of the same name in block s has
    // the key sub(s)mod(m) and needs the overload that takes the body.
    EXPECT_EQ(db.get_nested_model("sub(s)mod(m)").name, "m");
    db.remove_model(body, "m");
    EXPECT_THROW((void)db.get_nested_model("sub(s)mod(m)"), invalid_model);
    // The alias entry outlives its model, so a name found in the alias map does not prove that the
    // item exists.
    EXPECT_EQ(db.aliases[evAliasModel].aliases.count("m"), 1U);
}

TEST(hierarchical, queries_of_the_expander) {
    hierarchical db;
    // The alias is entered without creating any model. These queries only build a key from the
    // alias or the given name and do not check that the item exists.
    db.aliases[evAliasModel].insert_alias("NCH", "nch_real");
    EXPECT_EQ(db.get_model_nested_name("NCH"), "mod(nch_real)");
    EXPECT_EQ(db.get_model_nested_name("a:b"), "mod(a&colon;b)");
    EXPECT_EQ(db.get_paramset_nested_name("p"), "ps(p)");

    // The tables are filled directly and keyed by the instance path. An unknown path raises
    // invalid_instance; no default is returned.
    db.mismatch_suffixes["x1.m1"] = "_mm";
    EXPECT_EQ(db.get_mismatch_suffix("x1.m1"), "_mm");
    EXPECT_THROW((void)db.get_mismatch_suffix("x2"), invalid_instance);
    db.global_mismatch_scopes["x1.m1"].set_param("dvt", 0.01, false);
    EXPECT_DOUBLE_EQ(db.get_global_mismatch_scope("x1.m1").get_double("dvt"), 0.01);
    EXPECT_THROW((void)db.get_global_mismatch_scope("x2"), invalid_instance);

    db.age_models["hci"].name = "hci";
    EXPECT_EQ(db.get_age_model("hci").name, "hci");
    // Age models have no key prefix, so the message shows the bare name.
    EXPECT_EQ(what_of([&] { (void)db.get_age_model("nbti"); }),
              "granite::circuit::hierarchy::invalid_age_model: Invalid age_model requested: nbti");

    // High and low supplies are separate sets: adding vdd to the high one leaves the low query
    // false.
    EXPECT_FALSE(db.is_global_supply_pin_high("vdd"));
    db.high_global_supply_nets.insert("vdd");
    EXPECT_TRUE(db.is_global_supply_pin_high("vdd"));
    EXPECT_FALSE(db.is_global_supply_pin_low("vdd"));
}

// Each kind's key query uses its own alias map and prefix: a query reading another kind's map
// or prefix gives a wrong key here.
TEST(hierarchical, every_kind_keys_names_through_its_own_aliases) {
    struct row {
        et_alias_kind kind;
        // A pointer to member function lets one loop run every query against every alias map.
        std::string (hierarchical::*query)(std::string const&) const;
        char const* key;
    };
    row const rows[] = {
        {evAliasModel, &hierarchical::get_model_nested_name, "mod(real)"},
        {evAliasParamset, &hierarchical::get_paramset_nested_name, "ps(real)"},
        {evAliasSubcircuit, &hierarchical::get_subcircuit_nested_name, "sub(real)"},
        {evAliasHdlVModule, &hierarchical::get_hdl_v_module_nested_name, "hdlvmodule(real)"},
        {evAliasHdlVaModule, &hierarchical::get_hdl_va_module_nested_name, "hdlvamodule(real)"},
        {evAliasHdlVaParamset, &hierarchical::get_hdl_va_paramset_nested_name,
         "hdlvaparamset(real)"},
        {evAliasHdlVamsModule, &hierarchical::get_hdl_vams_module_nested_name,
         "hdlvamsmodule(real)"},
        {evAliasHdlVamsParamset, &hierarchical::get_hdl_vams_paramset_nested_name,
         "hdlvamsparamset(real)"},
        {evAliasHdlVamsConnectModule, &hierarchical::get_hdl_vams_connect_module_nested_name,
         "hdlvamsconnectmodule(real)"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.key);
        hierarchical db;
        // Only the map of this row's kind knows ALIAS. Its own query must turn it into "real",
        // while each other query must build a key in which "real" does not occur.
        db.aliases[r.kind].insert_alias("ALIAS", "real");
        EXPECT_EQ((db.*r.query)("ALIAS"), r.key);
        for (auto const& other : rows) {
            if (other.kind != r.kind) {
                EXPECT_EQ((db.*other.query)("ALIAS").find("real"), std::string::npos)
                    << "another kind's alias map was read";
            }
        }
        // The change has no alias of its own, so the right key can only come from its parent.
        hierarchical& change = db.create_change();
        EXPECT_EQ((change.*r.query)("ALIAS"), r.key) << "the parent's alias serves the change";
    }
}

TEST(hierarchical, gathered_hdl_items_prefer_the_nearer_database) {
    hierarchical db;
    db.create_hdl_file("a.va");
    db.create_hdl_file("b.va");
    db.create_hdl_vams_connect_rules("rules");
    db.create_hdl_vams_connect_module("cm");
    hierarchical& change = db.create_change();
    // The change may hold its own record for a.va although its parent has one: duplicates are
    // judged within one database.
    hierarchy::hdl_file& own = change.create_hdl_file("a.va");
    change.create_hdl_vams_connect_module("cm2");

    std::unordered_map<std::string, hierarchy::hdl_file const*> files;
    hierarchy::hdl_file const kept("kept.va");
    // An entry placed beforehand shows that gathering adds missing keys and never overwrites.
    // Because the change's own records go in before the parent's, the nearer record wins.
    files["hdlfile(b.va)"] = &kept;
    change.get_all_hdl_files(files);
    EXPECT_EQ(files.size(), 2U);
    EXPECT_EQ(files["hdlfile(a.va)"], &own) << "the change's record wins over its parent's";
    EXPECT_EQ(files["hdlfile(b.va)"], &kept) << "an entry given before stays";

    std::unordered_map<std::string, hierarchy::hdl_connect_rules const*> rules;
    change.get_all_hdl_connect_rules(rules);
    EXPECT_EQ(rules.size(), 1U);
    EXPECT_EQ(rules.count("hdlvamsconnectrules(rules)"), 1U);
    std::unordered_map<std::string, hierarchy::hdl_module const*> modules;
    change.get_all_hdl_connect_modules(modules);
    EXPECT_EQ(modules.size(), 2U);
    // Gathering only adds entries, so the map must be emptied before another database is asked.
    modules.clear();
    db.get_all_hdl_connect_modules(modules);
    EXPECT_EQ(modules.size(), 1U) << "a parent never sees its change's items";

    // The const reference selects the const overload, which also searches the parent. Calling
    // through change itself picks the writable overload, which knows only the change's own
    // records, so a parent's record cannot be altered through a change.
    hierarchical const& reader = change;
    EXPECT_EQ(&reader.get_nested_hdl_file("hdlfile(b.va)"),
              &db.get_nested_hdl_file("hdlfile(b.va)"))
        << "reading, a change finds its parent's file";
    EXPECT_EQ(&reader.get_nested_hdl_file("hdlfile(a.va)"), &own);
    EXPECT_THROW((void)change.get_nested_hdl_file("hdlfile(b.va)"), invalid_hdl_file)
        << "to change a record, only the change's own ones";
    EXPECT_THROW((void)reader.get_nested_hdl_file("hdlfile(c.va)"), invalid_hdl_file);
}

} // namespace
