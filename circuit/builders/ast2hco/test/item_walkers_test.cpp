// The walkers that fill one item from its statement: instances, parameter sets, user
// functions, models, model selections and special functions.
#include "ast2hco_testing/conversion.h"

#include <granite/ast/walker.h>
#include <granite/circuit/ast2hco/instance_walkers.h>
#include <granite/circuit/ast2hco/model_walkers.h>
#include <granite/circuit/hierarchical/pin.h>
#include <granite/language/framework.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace a2h = granite::circuit::ast2hco;
using namespace granite::ast;
using ast2hco_testing::convert_native;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::hierarchy::instance;
using granite::circuit::hierarchy::pin;

// Looks an instance up in the root subcircuit. Keys are in lower case, so the R1 of a netlist is
// asked for as r1. A missing instance makes at() throw, which gtest reports as a failure of the
// test.
instance const& top_instance(ast2hco_testing::conversion const& r, std::string const& name) {
    return ast2hco_testing::database(r).get_root_subcircuit().body.instances.at(name);
}

// The three lines differ in where the master comes from. R1 is a device with a plain value, X1
// names a master of its own, and R2 uses the equation form, which marks it as a model and stores
// an expression.
TEST(ItemWalkers, InstancesTakePinsMasterKindAndParameters) {
    auto const r = convert_native("title\nR1 a b 4.7k\nX1 n1 n2 amp w=2 m=3\n"
                                  "R2 a b equation {v(a)*2}\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 0);

    instance const& r1 = top_instance(r, "r1");
    // A pin is a node and a pin name. Pins given by position leave the name empty.
    EXPECT_EQ(r1.pins, (std::vector<pin>{{"a", ""}, {"b", ""}}));
    EXPECT_EQ(r1.master, "resistor");
    EXPECT_EQ(r1.flags, instance::csFlagDevice);
    // The scale suffix is applied on reading: 4.7k becomes 4700.
    EXPECT_EQ(held(r1.parameters, "r"), "number 4700");
    EXPECT_EQ(r1.language, granite::language::evIdVoltaic3);
    EXPECT_EQ(r1.get_parser_info(), "t.vlt[2:1-2:12]");

    instance const& x1 = top_instance(r, "x1");
    EXPECT_EQ(x1.master, "amp");
    EXPECT_EQ(x1.flags, 0u) << "an instance line declares no master kind";
    EXPECT_EQ(held(x1.parameters, "w"), "number 2");
    // The multiplicity m is stored under a qualified name, not as "m", so code that looks for it
    // must use that name.
    EXPECT_EQ(held(x1.parameters, "granite::inst_multiplicity"), "number 3");

    instance const& r2 = top_instance(r, "r2");
    EXPECT_EQ(r2.flags, instance::csFlagModel);
    // The braces belong to the netlist's syntax and are stripped; the expression is kept as text
    // and not evaluated.
    EXPECT_EQ(held(r2.parameters, "r"), "expr v(a)*2");
}

// Instances of one body in languages that change from statement to statement each take their
// own statement's language, one not registered included (no id), before and after the others.
TEST(ItemWalkers, InstancesTakeTheLanguageOfTheirOwnStatement) {
    ast2hco_testing::load_native_dialect();
    constexpr auto csOtherId = static_cast<granite::language::et_id>(9);
    // The registry is shared by the whole process, so the registration sits in the initialiser of
    // a static and runs once, even if the test is repeated. The description is a copy of voltaic3
    // with another id, which makes the id the difference to look for.
    static bool const fsRegistered = [] {
        auto& registry = granite::language::framework::instance();
        granite::language::base description = registry.get_language("voltaic3");
        description.language_id = csOtherId;
        registry.register_language("otherlang", description);
        return true;
    }();
    ASSERT_TRUE(fsRegistered);
    struct row {
        char const* language;
        char const* name;
        granite::language::et_id id;
    } const rows[] = {
        {"voltaic3", "r1", granite::language::evIdVoltaic3},
        {"otherlang", "r2", csOtherId},
        {"nolang", "r3", granite::language::evIdNone},
        {"otherlang", "r4", csOtherId},
        {"voltaic3", "r5", granite::language::evIdVoltaic3},
        {"nolang", "r6", granite::language::evIdNone},
    };
    // Each statement gets a language node of its own, yet the instances all end up in the root
    // body. The languages alternate, so an id carried over from the preceding statement would
    // show: r3 must have none after r2, and r4 must have the other id again.
    node tree(evNetlistContainer, "");
    for (auto const& r : rows) {
        node* statement = tree.add_child(evLanguage, r.language)->add_child(evInstance, r.name);
        statement->add_pin("a");
        statement->add_pin("b");
        statement->add_child(evInstanceMaster, "resistor");
    }
    auto const c = ast2hco_testing::convert_tree(tree);
    for (auto const& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(top_instance(c, r.name).language, r.id);
    }
}

TEST(ItemWalkers, SpecialFunctionOfAnInstance) {
    // The text poly(1) a b 0 2.5 names one pair of controlling nodes, a and b, followed by two
    // coefficients. So ctrl1p is a, the second coefficient p1 is 2.5, and num_coeff is 2.
    auto const r = convert_native("title\nE1 out 0 poly(1) a b 0 2.5\n.end\n");
    instance const& e1 = top_instance(r, "e1");
    // Asserted rather than expected, because the next lines dereference the pointer.
    ASSERT_NE(e1.special_function, nullptr);
    EXPECT_EQ(e1.special_function->name, "poly");
    EXPECT_EQ(held(e1.special_function->parameters, "ctrl1p"), "text a");
    EXPECT_EQ(held(e1.special_function->parameters, "p1"), "number 2.5");
    EXPECT_EQ(held(e1.special_function->parameters, "num_coeff"), "number 2");
    EXPECT_EQ(held(e1.parameters, "p1"), "absent")
        << "the function's values stay with the function";
}

// Walks an instance statement built in the test with an instance_walker.
instance walk_instance(node& statement, hierarchical& database) {
    instance made("i1", instance::evTypeUnspecified);
    walker tree;
    a2h::instance_walker fill(tree, database, made);
    tree.real_walk_hierarchy(&statement, "", "voltaic3", tree.skip_root);
    return made;
}

// Checks how the children that name a master combine, depending on their order. The kinds exclude
// one another, so hdl followed by model leaves the model bit alone, while the alias bit is
// independent and is set beside a kind.
TEST(ItemWalkers, InstanceMasterForms) {
    ast2hco_testing::load_native_dialect();
    hierarchical database;
    struct row {
        std::vector<std::pair<et_node_type, char const*>> children;
        char const* master;
        std::uint32_t flags;
        char const* why;
    } const rows[] = {
        {{{evInstanceMasterType, "Device"}}, "", 0, "master kinds are compared with their case"},
        {{{evInstanceMasterType, "hdl"}, {evInstanceMasterType, "model"}},
         "",
         instance::csFlagModel,
         "a later kind replaces the earlier"},
        {{{evInstanceMasterAlias, "al"}, {evInstanceMaster, "plain"}},
         "plain",
         instance::csFlagAlias,
         "a plain master after an alias keeps the alias bit"},
        {{{evInstanceMaster, "plain"},
          {evInstanceMasterAlias, "al"},
          {evInstanceMasterType, "hdl"}},
         "al",
         instance::csFlagAlias | instance::csFlagHdl,
         "an alias after a plain master, and the kind beside the alias bit"},
        {{{evInstanceMasterType, "device"}, {evInstanceMasterAlias, "al"}},
         "al",
         instance::csFlagAlias | instance::csFlagDevice,
         "the alias leaves the kind bits"},
    };
    // Each row's statement holds nothing but master nodes, which is why no pins may appear either.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        node statement(evInstance, "i1");
        for (auto const& [type, value] : r.children) {
            statement.add_child(type, value);
        }
        instance const made = walk_instance(statement, database);
        EXPECT_EQ(made.master, r.master);
        EXPECT_EQ(made.flags, r.flags);
        EXPECT_TRUE(made.pins.empty());
    }
}

TEST(ItemWalkers, SecondSpecialFunctionReplacesTheFirst) {
    ast2hco_testing::load_native_dialect();
    hierarchical database;
    node statement(evInstance, "i1");
    statement.add_child(evSpecialFunction, "poly")->add_named_value("p0", evIntegerValue, "1");
    // The second clause takes the place of the whole first one and is not merged with it: p0 of
    // poly must be gone and scale of pwl present.
    statement.add_child(evSpecialFunction, "pwl")->add_named_value("scale", evIntegerValue, "2");
    // This value follows the function clauses and must reach the instance again, so the walk has
    // to leave a clause's subtree before it goes on.
    statement.add_named_value("w", evIntegerValue, "3");
    // A named pin, and the statement's own type registered: the start node never fires.
    statement.add_child(evPin, "")->add_named_value("d", evStringValue, "n5");
    instance const made = walk_instance(statement, database);
    ASSERT_NE(made.special_function, nullptr);
    EXPECT_EQ(made.special_function->name, "pwl");
    EXPECT_EQ(held(made.special_function->parameters, "p0"), "absent");
    EXPECT_EQ(held(made.special_function->parameters, "scale"), "number 2");
    // The walk runs under voltaic3, but the function's own language id is not filled in from that.
    EXPECT_EQ(made.special_function->language, granite::language::evIdNone);
    EXPECT_EQ(held(made.parameters, "w"), "number 3");
    EXPECT_EQ(made.pins, (std::vector<pin>{{"n5", "d"}}));
}

// The text abc is no number, so w is left out, one message is issued and the database gets state
// 2. The next value is still read: 2u becomes 2e-06.
TEST(ItemWalkers, BadInstanceValueMarksTheDatabaseAndTheWalkGoesOn) {
    ast2hco_testing::load_native_dialect();
    hierarchical database;
    node statement(evInstance, "i1");
    statement.add_named_value("w", evDoubleValue, "abc");
    statement.add_named_value("l", evDoubleValue, "2u");
    // The capture has to be in place before the walk to receive the message issued during it.
    ast2hco_testing::message_capture capture;
    instance const made = walk_instance(statement, database);
    EXPECT_EQ(database.status.state, 2);
    EXPECT_EQ(held(made.parameters, "w"), "absent");
    EXPECT_EQ(held(made.parameters, "l"), "number 2e-06");
    ASSERT_EQ(capture.all().size(), 1u);
    EXPECT_EQ(capture.all()[0].text(false, " | "), "EXPRESSION-11.1 abc");
}

// What an instance took from its statement, as text: pins, master, flags, parameter names
// and values, and the special function's name.
std::string taken(instance const& made) {
    std::string out = "pins";
    for (pin const& p : made.pins) {
        out += " " + p.node + (p.name.empty() ? "" : "=" + p.name);
    }
    out += " | master " + made.master + " | flags " + std::to_string(made.flags) + " |";
    for (auto const& entry : made.parameters.get_params()) {
        out += " " + entry.first + ":" + held(made.parameters, entry.first);
    }
    out += " | function " + (made.special_function ? made.special_function->name : "-");
    return out;
}

// The direct fill of an instance reads what the walk reads, or declines the statement.
TEST(ItemWalkers, DirectInstanceFillAgreesWithTheWalk) {
    ast2hco_testing::load_native_dialect();
    using build = void (*)(node&);
    // A row builds its statement through a function, so the walk and the direct fill see the same
    // children. The expected text is what the walk gives, and direct tells whether the shortcut
    // may accept the statement at all.
    struct row {
        build children;
        bool direct;
        char const* expected; // what the walk gives
        char const* why;
    } const rows[] = {
        {[](node& s) {
             s.add_pin("a");
             s.add_pin("b");
             s.add_named_value("r", evDoubleValue, "1k");
             s.add_child(evInstanceMaster, "resistor");
             s.add_child(evInstanceMasterType, "device");
         },
         true, "pins a b | master resistor | flags 1 | r:number 1000 | function -",
         "the element line: pins, value, master and kind"},
        {[](node& s) {
             // Two children with values below them that are nonetheless read directly: the pin's d
             // becomes a pin name and p0 goes to the function, so w is the single parameter of the
             // instance.
             s.add_child(evPin, "")->add_named_value("d", evStringValue, "n5");
             s.add_child(evSpecialFunction, "poly")->add_named_value("p0", evIntegerValue, "1");
             s.add_child(evInstanceMasterAlias, "al");
             s.add_named_value("w", evIntegerValue, "3");
         },
         true, "pins n5=d | master al | flags 8 | w:number 3 | function poly",
         "a named pin's value and a function's values are not parameters of the instance"},
        {[](node& s) {
             // The values w and l lie below nodes that both ways skip as a whole. Having children
             // is therefore no reason to decline here, in contrast to the string value in the next
             // row.
             s.add_child(evIgnoreNode, "")->add_named_value("w", evIntegerValue, "1");
             s.add_child(evSectionContainer, "s")->add_named_value("l", evIntegerValue, "2");
             s.add_child(evStringValue, "leaf");
             s.add_named_value("m", evIntegerValue, "4");
         },
         true, "pins | master  | flags 0 | m:number 4 | function -",
         "ignored nodes, sections and other leaves are passed over"},
        {[](node& s) {
             // The walk goes through the string node and finds w=5 below it. The direct fill looks
             // at the statement's own children and would miss that value, so it must decline.
             s.add_pin("a");
             s.add_child(evStringValue, "group")->add_named_value("w", evIntegerValue, "5");
         },
         false, "pins a | master  | flags 0 | w:number 5 | function -",
         "a child with children of its own is entered by the walk"},
        {[](node& s) {
             // A nested language changes how the values below it are to be read, which the direct
             // fill leaves to the walk.
             s.add_child(evLanguage, "voltaic3")->add_named_value("l", evIntegerValue, "6");
         },
         false, "pins | master  | flags 0 | l:number 6 | function -", "a language of its own"},
        {[](node& s) { s.add_child(evNetlistContainer, "sub/x.vlt"); }, false,
         "pins | master  | flags 0 | | function -", "a directory of its own"},
        {[](node& s) { s.add_pin("only"); }, true, "pins only | master  | flags 0 | | function -",
         "a single child, held in place"},
        {[](node& s) {
             s.add_pin("a");
             s.add_named_value("m", evIntegerValue, "2");
             s.add_pin("b");
             s.add_pin("c");
         },
         true, "pins a b c | master  | flags 0 | m:number 2 | function -",
         "pins among other children, three: room for all of them at once"},
        {[](node&) {}, true, "pins | master  | flags 0 | | function -", "no children at all"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        // A new database per row keeps the state check at the end of the loop about this row's
        // statement.
        hierarchical database;
        node statement(evInstance, "i1");
        r.children(statement);
        // The walk is checked first, so that the expected text is known to hold for it before the
        // direct fill is measured against the same text.
        EXPECT_EQ(taken(walk_instance(statement, database)), r.expected);

        instance direct("i1", instance::evTypeUnspecified);
        walker tree;
        a2h::instance_walker fill(tree, database, direct);
        // Taken before the direct fill, to compare with afterwards: reading must not make the node
        // rearrange the way it holds its children.
        int const layout = statement.get_storage_layout();
        // A wrong answer ends the test here, because the checks that follow differ for an accepted
        // and a declined statement.
        ASSERT_EQ(fill.fill_directly(statement, "", "voltaic3"), r.direct);
        EXPECT_EQ(statement.get_storage_layout(), layout)
            << "reading the children changes no storage";
        if (r.direct) {
            EXPECT_EQ(taken(direct), r.expected);
            // Equal capacity and size mean that the pins were counted before they were stored.
            // Three pins added one by one to a vector that doubles would leave room for four.
            EXPECT_EQ(direct.pins.capacity(), direct.pins.size())
                << "the pins are given their room at once, not grown";
        } else {
            // Declining must come before the first change to the instance. The row with pin a
            // shows this: the pin could be read, but must not be there after the refusal, or a
            // walk afterwards would add it twice.
            EXPECT_EQ(taken(direct), "pins | master  | flags 0 | | function -")
                << "a declined statement leaves the instance untouched";
        }
        EXPECT_EQ(database.status.state, 0);
    }
}

TEST(ItemWalkers, ParameterSets) {
    // A parameter set can come from two statements. The .paramset line gives master kind 0, and a
    // .model line with va becomes a parameter set of a module, with amod as its master, instead of
    // a model.
    auto const r =
        convert_native("title\n.paramset ps1 nch w=1 l={2*k}\n.model pv va amod w=1\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    auto const& ps1 = ast2hco_testing::database(r).get_paramset("ps1");
    EXPECT_EQ(ps1.master, "nch");
    EXPECT_EQ(ps1.master_kind, 0);
    EXPECT_EQ(held(ps1.parameters, "l"), "expr 2*k");
    EXPECT_EQ(ps1.key, "ps(ps1)");
    EXPECT_EQ(ps1.get_parser_info(), "t.vlt[2:1-2:30]");
    auto const& pv = ast2hco_testing::database(r).get_paramset("pv");
    EXPECT_EQ(pv.master, "amod");
    EXPECT_EQ(pv.master_kind, 1) << "a module's parameter set";
}

TEST(ItemWalkers, ParameterSetMasterKindOnlyForHdl) {
    ast2hco_testing::load_native_dialect();
    // The kind word is compared with its case: hdl sets the master kind to 1, while HDL and device
    // leave it at 0.
    for (char const* word : {"hdl", "HDL", "device"}) {
        hierarchical database;
        granite::circuit::hierarchy::paramset made("p");
        node statement(evParamset, "p");
        statement.add_child(evInstanceMasterType, word);
        walker tree;
        a2h::paramset_walker fill(tree, database, made);
        tree.real_walk_hierarchy(&statement, "", "voltaic3", tree.skip_root);
        // The word is turned into a std::string first, since comparing two char pointers would
        // compare addresses and not text.
        EXPECT_EQ(made.master_kind, std::string(word) == "hdl" ? 1 : 0) << word;
    }
}

TEST(ItemWalkers, UserFunctionsKeepTheirArgumentsInOrder) {
    auto tree = ast2hco_testing::parse_native("title\n.param q=1\n.end\n");
    ASSERT_NE(tree, nullptr);
    // The function is built by hand below the parsed netlist's language node, so that it can have
    // a repeated argument and two bodies.
    node* body = ast2hco_testing::find_node(*tree, evLanguage);
    node* f = body->add_child(evFunction, "f");
    for (char const* arg : {"a", "b", "a"}) {
        f->add_child(evFunctionArg, arg);
    }
    f->add_child(evFunctionExpression, "a-b");
    f->add_child(evFunctionExpression, "a+b");
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    granite::function const& made =
        ast2hco_testing::database(r).get_root_subcircuit().body.parameters.get_function("f");
    // Arguments are matched by position, so the repeated a is kept as a third entry and not folded
    // into the first.
    EXPECT_EQ(made.args, (std::vector<std::string>{"a", "b", "a"}));
    EXPECT_EQ(made.body, "a+b") << "a later body replaces the earlier";
}

TEST(ItemWalkers, ModelsTakeMasterTypeLevelAndParameters) {
    auto const r =
        convert_native("title\n.model m1 nmos level=1 level=3 vto=1\n.model d1 d is=1e-14\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    // The cast is to a reference, so an item of another kind, such as a model selection, makes it
    // throw instead of giving a null pointer.
    auto const& m1 = dynamic_cast<granite::circuit::hierarchy::model_actual const&>(
        ast2hco_testing::database(r).get_model("m1"));
    // The word nmos is split into the master mosfet and the type n. The word d of the second model
    // gives the master diode and no type.
    EXPECT_EQ(m1.master, "mosfet");
    EXPECT_EQ(m1.type, "n");
    // The level is a text member of the model, apart from its parameters, so it is compared with
    // "3" and not with a number.
    EXPECT_EQ(m1.level, "3") << "the last level given";
    EXPECT_EQ(held(m1.parameters, "vto"), "number 1");
    EXPECT_EQ(m1.special_function, nullptr);
    EXPECT_EQ(m1.language, granite::language::evIdVoltaic3);
    EXPECT_EQ(m1.get_parser_info(), "t.vlt[2:1-2:37]");
    auto const& d1 = dynamic_cast<granite::circuit::hierarchy::model_actual const&>(
        ast2hco_testing::database(r).get_model("d1"));
    EXPECT_EQ(d1.master, "diode");
    EXPECT_EQ(d1.type, "");
}

TEST(ItemWalkers, ModelWithTwoSpecialFunctionsKeepsTheSecond) {
    ast2hco_testing::load_native_dialect();
    hierarchical database;
    granite::circuit::hierarchy::model_actual made("m");
    node statement(evModel, "m");
    statement.add_child(evSpecialFunction, "poly")->add_named_value("p0", evIntegerValue, "1");
    // A clause without values still replaces the earlier one completely, so p0 of poly must not
    // remain in the parameters of table.
    statement.add_child(evSpecialFunction, "table");
    walker tree;
    a2h::model_walker fill(tree, database, made);
    tree.real_walk_hierarchy(&statement, "", "voltaic3", tree.skip_root);
    ASSERT_NE(made.special_function, nullptr);
    EXPECT_EQ(made.special_function->name, "table");
    EXPECT_TRUE(made.special_function->parameters.get_params().empty())
        << "a clause without values gives empty parameters";
}

TEST(ItemWalkers, ModelSelectionsCollectStringValuesOnly) {
    // The word models after the name selects the kind and is not itself a candidate; the
    // candidates are the words after it, in their order.
    auto const r = convert_native("title\n.mselect sel models m1 m2 m3\n.end\n");
    auto const& sel = dynamic_cast<granite::circuit::hierarchy::model_select const&>(
        ast2hco_testing::database(r).get_model("sel"));
    EXPECT_EQ(sel.candidates, (std::vector<std::string>{"m1", "m2", "m3"}));
    EXPECT_EQ(sel.kind, 1);

    granite::circuit::hierarchy::model_select select("s");
    node statement(evModelSelect, "s");
    // A named value holds its value in a child node. Here that child is a string value, so the
    // walker collects "inside" although it lies one level deeper; the integer below l is of
    // another type and is passed over.
    statement.add_named_value("w", evStringValue, "inside");
    statement.add_child(evStringValue, "after");
    statement.add_named_value("l", evIntegerValue, "3");
    walker tree;
    // This walker is given no database, just the selection it fills.
    a2h::model_select_walker fill(tree, select);
    tree.real_walk_hierarchy(&statement, "", "voltaic3", tree.skip_root);
    EXPECT_EQ(select.candidates, (std::vector<std::string>{"inside", "after"}))
        << "string values inside named values count too; nothing is stored as a parameter";

    // A selection without children leaves the list empty and is no error for the walker.
    granite::circuit::hierarchy::model_select empty("e");
    node bare(evModelSelect, "e");
    walker other;
    a2h::model_select_walker none(other, empty);
    other.real_walk_hierarchy(&bare, "", "voltaic3", other.skip_root);
    EXPECT_TRUE(empty.candidates.empty());
}

} // namespace
