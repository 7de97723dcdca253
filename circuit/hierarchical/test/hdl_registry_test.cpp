// The HDL registry of the database: keys, replacement, parameter-set duplicates, change
// databases, files and the search map.
#include "granite/circuit/hierarchical/errors.h"
#include "granite/circuit/hierarchical/hierarchical.h"

#include "support/test_support.h"

#include <granite/util/duplicate.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace granite::circuit;
using namespace granite::circuit::hierarchy;
using hco_testing::env_guard;
using hco_testing::message_capture;

// Creating a module under a name already in use drops the old record and warns. The loop runs the
// same steps with and without a value for the variable to show that it has no influence.
TEST(hdl_registry, modules_are_replaced_with_a_warning_whatever_the_environment) {
    for (std::optional<std::string> const& value :
         {std::optional<std::string>(), std::optional<std::string>("1")}) {
        // The test is whether the optional holds a value, not what that value says.
        SCOPED_TRACE(value ? "duplicates allowed" : "duplicates not allowed");
        // Set before the database is built, so construction and all later calls in the round see
        // the same environment.
        env_guard guard("GRANITE_ALLOW_DUPLICATES", value);
        hierarchical db;
        // The file name marks the first record; finding it empty at the end proves that the second
        // call made a new one.
        db.create_hdl_va_module("amp").file = "first.va";
        // Started after the first creation, so just the replacement is captured.
        message_capture capture;
        hdl_module& second = db.create_hdl_va_module("amp");
        EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-22.1 amp"});
        EXPECT_EQ(capture.all()[0].channel, "granite/hco/warn");
        EXPECT_EQ(db.hdl_modules.size(), 1U);
        EXPECT_EQ(&db.get_hdl_va_module("amp"), &second);
        EXPECT_EQ(second.key, "hdlvamodule(amp)");
        EXPECT_EQ(second.file, "") << "a new record";
    }
}

// A key is made of a prefix for the kind and the name in parentheses. The prefix keeps items of
// equal name apart, and a subcircuit puts its own key in front.
TEST(hdl_registry, kinds_have_their_own_keys) {
    hierarchical db;
    db.create_hdl_va_module("amp");
    db.create_hdl_v_module("amp");
    db.create_hdl_vams_module("amp");
    db.create_hdl_vams_connect_module("c2e");
    db.create_hdl_vams_connect_rules("rules");
    // Three modules named amp share the table without replacing one another. The connect module
    // c2e is not counted, so it is kept elsewhere.
    EXPECT_EQ(db.hdl_modules.size(), 3U) << "one table, three prefixes";
    // The getters with "nested" in their name take a complete key; the others take a bare name and
    // build the key.
    EXPECT_EQ(db.get_nested_hdl_v_module("hdlvmodule(amp)").name, "amp");
    EXPECT_EQ(db.get_nested_hdl_vams_module("hdlvamsmodule(amp)").key, "hdlvamsmodule(amp)");
    EXPECT_EQ(db.get_hdl_vams_connect_module("c2e").key, "hdlvamsconnectmodule(c2e)");
    EXPECT_EQ(db.get_hdl_vams_connect_rules("rules").key, "hdlvamsconnectrules(rules)");
    EXPECT_FALSE(db.is_hdl_va_module("c2e"));

    // A reference, so that items are added to the subcircuit's own body and not to a copy of it.
    auto& body = db.create_subcircuit("top", false).body;
    auto& nested = db.create_hdl_va_module(body, "inner");
    EXPECT_EQ(nested.key, "sub(top)hdlvamodule(inner)");
    EXPECT_EQ(body.get_nested_item_name("hdlvamodule", "inner"), "sub(top)hdlvamodule(inner)");
    // The second argument is the path of subcircuits leading to the item. Without it only the top
    // level is searched, and the next line finds nothing.
    EXPECT_TRUE(db.is_hdl_va_module("inner", {"top"}));
    EXPECT_FALSE(db.is_hdl_va_module("inner"));

    struct row {
        // The lookup is wrapped in a function so that it runs inside the try block below and not
        // while the table is built.
        std::function<void()> lookup;
        std::string text;
    };
    // The exception texts begin with the qualified class name, so this part is common to the rows.
    std::string const p = "granite::circuit::hierarchy::";
    // The texts quote the full key and not the name that was asked for, which shows the kind that
    // was searched.
    row const rows[] = {
        {[&] { (void)db.get_hdl_va_module("x"); },
         p + "invalid_hdl_module: Invalid HDL module requested: hdlvamodule(x)"},
        {[&] { (void)db.get_hdl_vams_connect_module("x"); },
         p + "invalid_hdl_module: Invalid HDL module requested: hdlvamsconnectmodule(x)"},
        {[&] { (void)db.get_hdl_vams_paramset("x"); },
         p + "invalid_hdl_paramset: Invalid HDL paramset requested: hdlvamsparamset(x)"},
        {[&] { (void)db.get_nested_hdl_vams_connect_rules("hdlvamsconnectrules(x)"); },
         p + "invalid_hdl_connect_rules: Invalid HDL connect_rules requested: "
             "hdlvamsconnectrules(x)"},
        {[&] { (void)db.get_nested_hdl_file("hdlfile(x.va)"); },
         p + "invalid_hdl_file: Invalid HDL file requested: hdlfile(x.va)"},
    };
    for (auto const& r : rows) {
        // Empty unless the lookup throws, so a lookup that returns normally fails the comparison.
        std::string text;
        try {
            r.lookup();
        } catch (std::exception const& e) {
            text = e.what();
        }
        EXPECT_EQ(text, r.text);
    }
}

// Creating a set twice keeps both records under one key, without a message. A lookup returns the
// first, and the duplicate queries tell the caller that there are more.
TEST(hdl_registry, parameter_sets_are_never_replaced) {
    hierarchical db;
    message_capture capture;
    db.create_hdl_va_paramset("p").module = "first";
    db.create_hdl_va_paramset("p").module = "second";
    EXPECT_TRUE(capture.all().empty());
    EXPECT_TRUE(db.is_hdl_va_paramset_duplicate("p"));
    EXPECT_TRUE(db.is_nested_hdl_va_paramset_duplicate("hdlvaparamset(p)"));
    EXPECT_EQ(db.get_hdl_va_paramset("p").module, "first");
    EXPECT_EQ(db.get_nested_hdl_va_paramset("hdlvaparamset(p)").module, "first");
    EXPECT_FALSE(db.is_hdl_vams_paramset_duplicate("p"));
    // The second call replaces the first module, so one record remains and there is no duplicate
    // to find.
    db.create_hdl_va_module("m");
    db.create_hdl_va_module("m");
    EXPECT_FALSE(db.is_hdl_va_module_duplicate("m")) << "modules never hold two";

    // Q now stands for two sets. The lookup throws instead of choosing, although p is registered
    // and r is not.
    db.aliases[evAliasHdlVaParamset].insert_alias("Q", "p");
    db.aliases[evAliasHdlVaParamset].insert_alias("Q", "r");
    EXPECT_THROW((void)db.get_hdl_va_paramset("Q"), granite::duplicate_alias)
        << "parameter-set aliases must be unique";
    db.aliases[evAliasHdlVaModule].insert_alias("M", "m");
    db.aliases[evAliasHdlVaModule].insert_alias("M", "other");
    // The first alias entry leads to m; the second, for a module that was never created, does not
    // matter.
    EXPECT_EQ(db.get_hdl_va_module("M").name, "m") << "module aliases take the first";
}

// Whether a change database asks its parent depends on the item and on the form of the query.
// Someone changing a lookup should check the name, key and path forms separately.
TEST(hdl_registry, a_change_reaches_its_parents_items_but_not_its_files) {
    hierarchical db;
    db.create_hdl_va_module("amp");
    db.create_hdl_va_paramset("p");
    db.create_hdl_va_paramset("p");
    db.create_hdl_file("a.va");
    hierarchical& change = db.create_change();
    // The addresses are equal, so the change hands out the parent's record and holds no copy.
    EXPECT_EQ(&change.get_hdl_va_module("amp"), &db.get_hdl_va_module("amp"));
    EXPECT_EQ(&change.get_nested_hdl_va_module("hdlvamodule(amp)"), &db.get_hdl_va_module("amp"));
    // The change has no sets of its own here, so a true answer can only come from the parent.
    EXPECT_TRUE(change.is_hdl_va_paramset_duplicate("p")) << "by name the parent answers";
    EXPECT_FALSE(change.is_nested_hdl_va_paramset_duplicate("hdlvaparamset(p)"))
        << "by key only the change's own table counts";
    EXPECT_THROW((void)change.get_nested_hdl_file("hdlfile(a.va)"), invalid_hdl_file);
    EXPECT_TRUE(change.is_hdl_va_paramset("p"));

    // These items are added after the change was created, and the module is still found below, so
    // the parent is asked at the time of the query.
    auto& body = db.create_subcircuit("s", false).body;
    db.create_hdl_va_paramset(body, "q");
    db.create_hdl_va_module(body, "n");
    EXPECT_TRUE(db.is_hdl_va_paramset("q", {"s"}));
    EXPECT_FALSE(change.is_hdl_va_paramset("q", {"s"})) << "path forms of sets stay local";
    EXPECT_TRUE(change.is_hdl_va_module("n", {"s"})) << "path forms of modules ask the parent";
}

TEST(hdl_registry, files) {
    hierarchical db;
    // Parentheses delimit the parts of a key, so those in the path are written as entities.
    hdl_file& first = db.create_hdl_file("lib/a(1).va");
    EXPECT_EQ(first.key, "hdlfile(lib/a&lparen;1&rparen;.va)");
    EXPECT_EQ(first.type, hdl_file::ftVerilogA);
    // The record points to the database's own macro table, so files of one database share their
    // definitions.
    EXPECT_EQ(first.macros, &db.hdl_text_macros);
    EXPECT_EQ(&db.get_nested_hdl_file("hdlfile(lib/a&lparen;1&rparen;.va)"), &first);

    message_capture capture;
    // This replaces the record that first refers to, which is why the steps below fetch the record
    // again by its key.
    db.create_hdl_file("lib/a(1).va");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-22.1 lib/a(1).va"})
        << "the earlier record had no location";
    capture.clear();
    // Gives the current record a location, so that the next replacement reports the second form of
    // the message, with the place of the earlier definition.
    db.get_nested_hdl_file("hdlfile(lib/a&lparen;1&rparen;.va)")
        .set_parser_info(new hco_testing::test_info("n.vlt[3:1-3:20]"));
    db.create_hdl_file("lib/a(1).va");
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"HCO-22.2 lib/a(1).va | n.vlt[3:1-3:20]"});
    // Three creations with the same path leave one record.
    EXPECT_EQ(db.hdl_files.size(), 1U);

    auto& body = db.create_subcircuit("s", false).body;
    hdl_file& inner = db.create_hdl_file(body, "b.v");
    EXPECT_EQ(inner.key, "sub(s)hdlfile(b.v)");
    EXPECT_EQ(hierarchical::get_hdl_file_map_name(body, "b.v"), "sub(s)hdlfile(b.v)");
    EXPECT_TRUE(body.nested_item_names.empty()) << "files are not nested names";

    // The Verilog file belongs to subcircuit s, yet the question put to the database as a whole
    // finds it.
    EXPECT_TRUE(db.has_any_digital_files()) << "b.v is Verilog";
    hierarchical analog;
    analog.create_hdl_file("x.va");
    EXPECT_FALSE(analog.has_any_digital_files());
    hierarchical& change = db.create_change();
    EXPECT_TRUE(change.has_any_digital_files()) << "the parent answers";
}

// Provides a database with one Verilog-A file that holds the module res and the parameter set
// fast. Both carry the file's key, and the tests look for the resulting aliases in that file's
// record.
class search_map_test : public ::testing::Test {
protected:
    search_map_test() {
        hdl_file& file = db.create_hdl_file("res.va");
        auto& res = db.create_hdl_va_module("res");
        res.file = "res.va";
        res.file_key = file.key;
        res.add_pin("p");
        auto& set = db.create_hdl_va_paramset("fast");
        set.module = "res";
        set.file = "res.va";
        set.file_key = file.key;
    }
    // GoogleTest builds a new fixture for each test, so aliases and copies from one test are not
    // seen by the next.
    hierarchical db;
};

// Entries in the search map have no effect until apply_search_map is called for their base name.
// It then registers a copy under each new alias and notes the alias in the file's record.
TEST_F(search_map_test, aliases_register_copies) {
    // The base name comes first and the alias second.
    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "res", "MyRes");
    // An alias equal to its base needs no copy and must not disturb the other entries.
    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "res", "res");
    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "fast", "Quick");
    // The last argument asks for the lower-case form of the alias too.
    db.apply_search_map(hdl_file::ftVerilogA, "res", true);

    hdl_module const& copy = db.get_hdl_va_module("MyRes");
    EXPECT_EQ(copy.key, "hdlvamodule(MyRes)");
    EXPECT_EQ(copy.name, "res") << "the copy keeps the module's name";
    EXPECT_EQ(copy.file_key, "hdlfile(res.va)");
    EXPECT_EQ(copy.pin_list.size(), 1U);
    hdl_file const& file = db.get_nested_hdl_file("hdlfile(res.va)");
    EXPECT_EQ(file.module_aliases.lookup("MyRes", true), "res");
    // The lower-case form leads to the alias and not to the module: "myres" gives "MyRes", which
    // in turn gives "res".
    EXPECT_EQ(file.module_aliases.lookup("myres", true), "MyRes");
    EXPECT_EQ(db.get_hdl_va_module("myres").key, "hdlvamodule(MyRes)") << "the lower-case form";

    // The same function serves parameter sets; here the base name fast belongs to a set and not to
    // a module.
    db.apply_search_map(hdl_file::ftVerilogA, "fast", false);
    EXPECT_EQ(db.get_hdl_va_paramset("Quick").module, "res");
    EXPECT_EQ(db.get_hdl_va_paramset("Quick").key, "hdlvaparamset(Quick)");
    EXPECT_FALSE(db.is_hdl_va_paramset("quick")) << "the flag off: no lower-case form";
    EXPECT_EQ(db.get_nested_hdl_file("hdlfile(res.va)").paramset_aliases.lookup("Quick", false),
              "fast");
}

// Goes through the cases in which apply_search_map must leave the database as it is and stay
// silent.
TEST_F(search_map_test, what_changes_nothing) {
    message_capture capture;
    std::size_t const modules = db.hdl_modules.size();
    db.apply_search_map(hdl_file::ftVerilogA, "res", true);
    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "res", "res");
    db.apply_search_map(hdl_file::ftVerilogA, "res", true);
    EXPECT_EQ(db.hdl_modules.size(), modules) << "no entry, or only the base name itself";

    // The file name tells this module from a copy of res, whose file would be "res.va".
    db.create_hdl_va_module("Taken").file = "mine";
    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "res", "Taken");
    db.apply_search_map(hdl_file::ftVerilogA, "res", true);
    EXPECT_EQ(db.get_hdl_va_module("Taken").file, "mine") << "an alias naming a module stays";

    db.hdl_search.insert_alias(hdl_file::ftVerilogA, "ghost", "Boo");
    db.apply_search_map(hdl_file::ftVerilogA, "ghost", true);
    EXPECT_FALSE(db.is_hdl_va_module("Boo")) << "an unregistered base is ignored";

    // The file type chooses the kind that is searched. The fixture has res only as a Verilog-A
    // module, so the Verilog lookup finds no base.
    db.hdl_search.insert_alias(hdl_file::ftVerilog, "res", "Vres");
    db.apply_search_map(hdl_file::ftVerilog, "res", true);
    EXPECT_FALSE(db.is_hdl_v_module("Vres")) << "no Verilog module res";
    EXPECT_TRUE(capture.all().empty()) << "nothing is reported";
}

// A repeated alias is kept as a second entry, so the map neither sorts nor merges the aliases of a
// base.
TEST(hdl_search_map, entries_of_a_base_keep_their_order) {
    hdl_search_map map;
    map.insert_alias(hdl_file::ftVerilogAms, "m", "b");
    map.insert_alias(hdl_file::ftVerilogAms, "m", "a");
    map.insert_alias(hdl_file::ftVerilogAms, "m", "b");
    std::vector<std::string> order;
    // equal_range gives the entries of one base. A standard multimap keeps equal keys in the order
    // of insertion, the order expected here.
    auto const [first, last] = map.entries.at(hdl_file::ftVerilogAms).equal_range("m");
    for (auto it = first; it != last; ++it) {
        order.push_back(it->second);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"b", "a", "b"}));
    EXPECT_GT(map.get_mem_usage(), sizeof(map));
}

} // namespace
