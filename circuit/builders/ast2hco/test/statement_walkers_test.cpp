// Scale, expand, nodeset and initial-condition statements, and the nodesets of analyses.
#include "ast2hco_testing/conversion.h"

#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace granite::ast;
using ast2hco_testing::convert_native;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::search_list;
using granite::language::evIdNone;
using granite::language::evIdVoltaic3;

// The body of the top-level circuit. It goes through database(), which throws when the parse
// failed. The reference points into the database that r owns, so the conversion has to be kept in
// a local variable while the result is used.
granite::circuit::hierarchy::block const& root(ast2hco_testing::conversion const& r) {
    return ast2hco_testing::database(r).get_root_subcircuit().body;
}

// Writes each selector as kind:pattern, in the order of the list. The number is the enum value of
// the kind: in the tests below exact gives 1, starts-with 2, ends-with 3 and wcrd 4. A plain name
// in netlist text, such as m2, comes out as kind 2.
std::vector<std::string> patterns(granite::circuit::hierarchy::scale const& s) {
    std::vector<std::string> out;
    for (auto const& selector : s.selectors) {
        out.push_back(std::to_string(selector.kind) + ":" + selector.pattern);
    }
    return out;
}

// The wording of a statement decides which of three containers gets it: elements go to
// instance_scales, a model type such as nmos to model_scales, and a device letter followed by
// models to instance_by_model_scales. All three are keyed by the device kind, so m and nmos both
// land under mosfet.
TEST(StatementWalkers, ScalesTakeFactorsSelectorsAndTheirDevice) {
    auto const r = convert_native("title\n"
                                  ".scale m level 3 w 2 l 1.5 all elements except m2\n"
                                  ".scale nmos level 49 vth0 1.1 models wcrd({N*})\n"
                                  ".scale m w 2 models m1 m2\n"
                                  ".scale r r 2 r 3\n"
                                  ".end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});

    auto const& mosfet = *ast2hco_testing::database(r).instance_scales.at("mosfet").at(0);
    EXPECT_EQ(mosfet.factors, (std::unordered_map<std::string, double>{{"w", 2}, {"l", 1.5}}));
    EXPECT_EQ(patterns(mosfet), (std::vector<std::string>{"2:m2"}));
    EXPECT_EQ(mosfet.exclude, 1);
    EXPECT_EQ(mosfet.master, "mos3") << "the level picks the device of the kind";

    // The kind nmos is split into the key mosfet and the model type n. The pattern was written N*
    // and is stored in lower case.
    auto const& model = *ast2hco_testing::database(r).model_scales.at("mosfet").at(0);
    EXPECT_EQ(model.model_type, "n");
    EXPECT_EQ(model.master, "bsim3");
    EXPECT_EQ(patterns(model), (std::vector<std::string>{"4:n*"}));
    EXPECT_EQ(model.exclude, 0);

    auto const& by_model =
        *ast2hco_testing::database(r).instance_by_model_scales.at("mosfet").at(0);
    EXPECT_EQ(patterns(by_model), (std::vector<std::string>{"2:m1", "2:m2"}));
    EXPECT_EQ(by_model.master, "");

    auto const& resistor = *ast2hco_testing::database(r).instance_scales.at("resistor").at(0);
    EXPECT_EQ(resistor.factors.at("r"), 3) << "a factor given twice keeps the second";
    EXPECT_EQ(resistor.master, "") << "without a level the device stays open";
}

// Follows the choice of the device step by step: the entry of the given level, then that of the
// default level, and last the name of the scale itself. For this it registers a second language,
// scalelang, with a kind that has no usable default.
TEST(StatementWalkers, ScaleDeviceFromTheLevel) {
    ast2hco_testing::load_native_dialect();
    // The static runs the registration once per process, also when the test is repeated. The
    // native dialect has to be loaded before it, since the new language starts as a copy of
    // voltaic3.
    static bool const fsRegistered = [] {
        auto& registry = granite::language::framework::instance();
        granite::language::base description = registry.get_language("voltaic3");
        // The only level is 2 and the fallback is empty. Level 5 therefore finds nothing at any
        // step and leaves the name nameless, while level 2 gives two.
        granite::language::device nameless("nameless");
        nameless.fallback_kind = "";
        nameless.level_map["2"] = "two";
        description.devices["nameless"] = nameless;
        // The copy still carries the id of voltaic3 and needs one of its own;
        // plain_case_language() uses 7.
        description.language_id = static_cast<granite::language::et_id>(8);
        registry.register_language("scalelang", description);
        return true;
    }();
    ASSERT_TRUE(fsRegistered);
    struct row {
        char const* kind;
        char const* level;
        char const* language;
        char const* master;
        char const* why;
    } const rows[] = {
        {"mosfet", "3", "voltaic3", "mos3", "the level's entry"},
        {"mosfet", "99", "voltaic3", "mos1", "an unknown level: the default level's entry"},
        {"diode", "7", "voltaic3", "diode", "the same for another kind"},
        {"nameless", "5", "scalelang", "nameless",
         "neither level known and no fallback: the scale's own name"},
        {"nameless", "2", "scalelang", "two", "a known level of that kind"},
        {"gizmo", "1", "voltaic3", "gizmo", "a kind the language does not know"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // The tree is built by hand, which allows kinds and levels without asking the parser to
        // accept them. The language node above the scale names the table in which the level is
        // looked up.
        node tree(evLanguage, r.language);
        node* scale = tree.add_child(evScaleInstance, r.kind);
        scale->add_child(evScaleModelLevel, r.level);
        scale->add_named_value("w", evIntegerValue, "2");
        auto const c = ast2hco_testing::convert_tree(tree);
        EXPECT_EQ(c.lines(), std::vector<std::string>{});
        EXPECT_EQ(c.database->instance_scales.at(r.kind).at(0)->master, r.master);
    }
}

// The selectors of all groups go into one list in the order of the tree, and a single flag covers
// the whole list. The exclude group comes after the include group and sets the flag to 1, so r1
// and r2 count as excluded too. The last group has no selectors and leaves the flag alone.
TEST(StatementWalkers, ScaleWithIncludeThenExcludeGroupExcludes) {
    node tree(evLanguage, "voltaic3");
    node* scale = tree.add_child(evScaleInstance, "resistor");
    scale->add_named_value("r", evIntegerValue, "2");
    node* include = scale->add_child(evGroupInclude, "");
    include->add_child(evSelectorStartsWith, "r1");
    include->add_child(evSelectorExact, "r2");
    scale->add_child(evGroupExclude, "")->add_child(evSelectorEndsWith, "x");
    scale->add_child(evGroupInclude, "")->create_meta_children(0);
    auto const r = ast2hco_testing::convert_tree(tree);
    auto const& made = *r.database->instance_scales.at("resistor").at(0);
    EXPECT_EQ(patterns(made), (std::vector<std::string>{"2:r1", "1:r2", "3:x"}));
    EXPECT_EQ(made.exclude, 1) << "an empty group afterwards changes nothing";
}

// A supply map fills two members: supply_map_high keeps node to supply, and supplies_high the set
// of supplies, so vdd=1.8 and vcc=1.8 leave one entry. A plain list such as {g1 g2 g1} fills only
// the set, where a repeated name is no error; in a map a node named twice is reported as HCO-32.
TEST(StatementWalkers, ExpandStatements) {
    auto const r =
        convert_native("title\n.expand master=a newmaster=b inst=x1.* search=native device "
                       "supplies_high={vdd=1.8 vcc=1.8} user_supplies_low={g1 g2 g1}\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    ASSERT_EQ(root(r).expands.size(), 1u);
    auto const& e = root(r).expands[0];
    EXPECT_EQ(e.master, "a");
    EXPECT_EQ(e.new_master, "b");
    EXPECT_FALSE(e.inst.empty());
    // The word native stands for the first four items, and device appends the fifth; the order of
    // the words is the search order.
    EXPECT_EQ(e.search_order.items,
              (std::vector<search_list::et_item>{search_list::itParamset, search_list::itSubcircuit,
                                                 search_list::itModel, search_list::itIbisBuffer,
                                                 search_list::itDevice}));
    EXPECT_EQ(e.supply_map_high,
              (std::unordered_map<std::string, std::string>{{"vdd", "1.8"}, {"vcc", "1.8"}}));
    EXPECT_EQ(e.supplies_high, (std::unordered_set<std::string>{"1.8"}))
        << "one supply for two nodes is kept once";
    EXPECT_EQ(e.supplies_low, (std::unordered_set<std::string>{"g1", "g2"}));
}

TEST(StatementWalkers, ExpandSearchWordsAreCaseSensitive) {
    auto tree = ast2hco_testing::parse_native("title\n.expand search=native\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* search = ast2hco_testing::find_node(*tree, evExpandSearch);
    // These words are added behind native in the parsed tree, so they reach the conversion exactly
    // as written. NATIVE is reported and adds nothing, hdl_va adds two items: 4 + 2 = 6.
    search->add_child(evStringValue, "NATIVE");
    search->add_child(evStringValue, "hdl_va");
    node* expand = ast2hco_testing::find_node(*tree, evExpand);
    // Master with a capital is not taken for master. It is passed over without a message, which is
    // why HCO-8 is the only line expected.
    expand->add_named_value("Master", evStringValue, "ignored");
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"HCO-8 NATIVE"}))
        << "the search node has no location of its own";
    EXPECT_EQ(r.database->status.state, 0) << "an unknown word is skipped, nothing failed";
    auto const& e = r.database->get_root_subcircuit().body.expands.at(0);
    EXPECT_EQ(e.search_order.items.size(), 6u) << "native's four, then hdl_va's two";
    EXPECT_TRUE(e.search_order.has_item(search_list::itHdlVerilogAModule));
    EXPECT_EQ(e.master, "") << "names are compared with their case";
}

// Node sets are stored by analysis name, then by language id, then by node. A .nodeset without a
// clause goes under granite::all_analyses, and tr in .initial becomes transient. The v() around a
// node is dropped from its name, and {x} stays an expression instead of being evaluated.
TEST(StatementWalkers, NodesetsByAnalysisAndLanguage) {
    auto const r = convert_native("title\n.nodeset v(a)=1 v(b)={x}\n.initial tr node c 3\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    auto const& sets = root(r).node_sets;
    EXPECT_EQ(held(sets.at("granite::all_analyses").at(evIdVoltaic3), "a"), "number 1");
    EXPECT_EQ(held(sets.at("granite::all_analyses").at(evIdVoltaic3), "b"), "expr x");
    EXPECT_EQ(held(sets.at("transient").at(evIdVoltaic3), "c"), "number 3");
}

TEST(StatementWalkers, NodesetAnalysisClauseMovesOnlyLaterValues) {
    // Here an unknown language is no error: the values are filed under evIdNone and no message is
    // sent. A subcircuit in such a language is reported, as the statement fault tests show.
    node tree(evLanguage, "mystery"); // a language the registry does not know
    node* nodeset = tree.add_child(evNodeset, "");
    nodeset->add_named_value("a", evIntegerValue, "1");
    // The children are read in order, and the clause changes the target from here on: a, read
    // before it, stays under granite::all_analyses, and b goes under dc.
    nodeset->add_child(evNodesetAnalysis, "dc");
    nodeset->add_named_value("b", evIntegerValue, "2");
    auto const r = ast2hco_testing::convert_tree(tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    auto const& sets = r.database->get_root_subcircuit().body.node_sets;
    EXPECT_EQ(held(sets.at("granite::all_analyses").at(evIdNone), "a"), "number 1");
    EXPECT_EQ(held(sets.at("dc").at(evIdNone), "b"), "number 2");
    EXPECT_EQ(held(sets.at("dc").at(evIdNone), "a"), "absent");
}

// Conditions are stored by kind, then by language id. A name counts as a voltage with v(), with
// node or with no word at all; ind makes it a current. The word holds for its own pair: after ind
// l1 2 the pair node d 4 is a voltage again.
TEST(StatementWalkers, InitialConditionsByKind) {
    auto const r = convert_native("title\n.ic v(a)=1 b=2\n.force c 3 ind l1 2 node d 4\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    auto const& ic = root(r).init_conditions;
    auto const& voltages = ic.at(granite::circuit::initial_conditions::evVoltage).at(evIdVoltaic3);
    auto const& currents = ic.at(granite::circuit::initial_conditions::evCurrent).at(evIdVoltaic3);
    for (char const* name : {"a", "b", "c", "d"}) {
        EXPECT_NE(held(voltages, name), "absent") << name;
    }
    EXPECT_EQ(held(currents, "l1"), "number 2");
    EXPECT_EQ(held(voltages, "l1"), "absent");
}

// One walker reads every nodeset and initial-condition statement of a body: each statement's
// values go to the body it stands in, and an analysis clause of one nodeset statement does not
// move the values of the next.
TEST(StatementWalkers, SuccessiveStatementsKeepToTheirOwnBodiesAndClauses) {
    auto parsed = ast2hco_testing::parse_native(
        "title\n.ic v(a)=1\n.if (1)\n.expand master=m\n.endif\n.ic v(b)=4\n.end\n");
    ASSERT_NE(parsed, nullptr);
    // The condition x=2 is put into the branch between the two .ic statements of the root. If the
    // walker kept the body of the statement before, x would show up in the root or b in the
    // branch, and the checks below look for both.
    ast2hco_testing::find_node(*parsed, evConditionalTrue)
        ->add_child(evInitialCondition, "")
        ->add_child(evInitialConditionVoltage, "")
        ->add_named_value("x", evIntegerValue, "2");
    auto const r = ast2hco_testing::convert_tree(*parsed);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    // The return type is a plain auto, so this hands back a copy of the scope. held() builds a
    // string of its own from it, and nothing refers to the copy afterwards.
    auto voltages = [](granite::circuit::hierarchy::block const& b) {
        return b.init_conditions.at(granite::circuit::initial_conditions::evVoltage)
            .at(evIdVoltaic3);
    };
    auto const& top = root(r);
    ASSERT_EQ(top.conditionals.size(), 1u);
    ASSERT_NE(top.conditionals.front().get_block(true), nullptr);
    auto const& branch = *top.conditionals.front().get_block(true);
    EXPECT_EQ(held(voltages(top), "a"), "number 1");
    EXPECT_EQ(held(voltages(top), "b"), "number 4");
    EXPECT_EQ(held(voltages(top), "x"), "absent");
    EXPECT_EQ(held(voltages(branch), "x"), "number 2");
    EXPECT_EQ(held(voltages(branch), "a"), "absent");
    EXPECT_EQ(held(voltages(branch), "b"), "absent");

    // The second half tests the clause instead of the body. The first nodeset ends with dc as its
    // target; the second has no clause and must start again from granite::all_analyses.
    node tree(evLanguage, "mystery");
    node* first = tree.add_child(evNodeset, "");
    first->add_child(evNodesetAnalysis, "dc");
    first->add_named_value("a", evIntegerValue, "1");
    tree.add_child(evNodeset, "")->add_named_value("b", evIntegerValue, "2");
    auto const sets_of = ast2hco_testing::convert_tree(tree);
    EXPECT_EQ(sets_of.lines(), std::vector<std::string>{});
    auto const& sets = sets_of.database->get_root_subcircuit().body.node_sets;
    EXPECT_EQ(held(sets.at("dc").at(evIdNone), "a"), "number 1");
    EXPECT_EQ(held(sets.at("granite::all_analyses").at(evIdNone), "b"), "number 2")
        << "the clause of the statement before moved it";
}

// A nodeset inside an analysis is filed under granite::rdinit:: followed by the value of the
// analysis node. Its own clause is read past: dc gets no entry at all, and no message is sent.
TEST(StatementWalkers, AnalysisNodesetsGoUnderTheAnalysisName) {
    auto tree = ast2hco_testing::parse_native("title\n.tran 1n 10n\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* analysis = ast2hco_testing::find_node(*tree, evAnalysis);
    node* nodeset = analysis->add_child(evNodeset, "");
    nodeset->add_child(evNodesetAnalysis, "dc");
    nodeset->add_named_value("out", evDoubleValue, "0.5");
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    auto const& sets = r.database->get_root_subcircuit().body.node_sets;
    EXPECT_EQ(sets.count("dc"), 0u) << "the analysis decides, not the clause";
    EXPECT_EQ(held(sets.at("granite::rdinit::" + analysis->get_value()).at(evIdVoltaic3), "out"),
              "number 0.5");
}

} // namespace
