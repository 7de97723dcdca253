// The top-level walk: duplicate definitions, model redefinitions, named values, changes and
// their scopes, ageing statements and the statements the walk leaves to the simulation driver.
#include "ast2hco_testing/conversion.h"

#include <granite/ast/walker.h>
#include <granite/circuit/ast2hco/ast_to_hco.h>
#include <granite/circuit/ast2hco/netlist_walker.h>
#include <granite/circuit/hierarchical/errors.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace a2h = granite::circuit::ast2hco;
using namespace granite::ast;
using ast2hco_testing::convert_native;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::hierarchy::model_actual;

// The cast is to a reference, so a name that holds some other kind of model, such as a model
// selection, throws std::bad_cast and fails the test instead of reading the wrong type.
model_actual const& actual(hierarchical const& d, std::string const& name) {
    return dynamic_cast<model_actual const&>(d.get_model(name));
}

// Sets (a value) or unsets (nullopt) an environment variable for one test.
class environment {
public:
    // Remembers what the variable held, then applies the new state. Declare the object before the
    // conversion it should affect; the setting lasts until the object goes out of scope.
    environment(char const* name, std::optional<std::string> const& value) : name_(name) {
        if (char const* old = std::getenv(name)) {
            // The text is copied into a string here because the pointer from getenv may no longer
            // be valid once setenv or unsetenv has run below.
            old_ = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A copy would restore the variable a second time, possibly while the first object is still
    // meant to hold its setting, so copying is ruled out.
    environment(environment const&) = delete;
    environment& operator=(environment const&) = delete;
    // Puts back the remembered value, or removes the variable if there was none, so that tests run
    // later in the same process see the environment they would have seen without this one.
    ~environment() {
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    // Owned copy of the name, since the destructor needs it after the constructor's argument may
    // be gone.
    std::string name_;
    // Stays nullopt when the variable did not exist, which the destructor must tell apart from a
    // variable that existed with empty text.
    std::optional<std::string> old_;
};

char const* const csTwoAmps = "title\n"
                              ".SUBCKT amp a b\n"
                              "R1 a b 1\n"
                              ".ENDS\n"
                              ".SUBCKT amp a b\n"
                              "R2 a b 2\n"
                              ".ENDS\n"
                              ".end\n";

// The message gives the earlier location first and the refused one second. End columns are one
// past the last character: .ENDS fills columns 1 to 5, so the first range ends at 4:6.
TEST(NetlistWalker, SubcircuitDefinedTwice) {
    // The variable is removed explicitly, so the result does not depend on the shell that starts
    // the tests.
    environment const unset("GRANITE_ALLOW_DUPLICATES", std::nullopt);
    auto const r = convert_native(csTwoAmps);
    EXPECT_EQ(r.lines(),
              (std::vector<std::string>{"HCO-4.2 amp | t.vlt[2:1-4:6] | t.vlt[5:1-7:6]"}));
    EXPECT_EQ(r.messages.at(0).channel, "granite/hco/error");
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 2);
    auto const& body = ast2hco_testing::database(r).get_subcircuit("amp").body;
    EXPECT_EQ(body.instances.count("r1"), 1u) << "the first body stays";
    EXPECT_EQ(body.instances.count("r2"), 0u) << "the second is not walked";
}

// Same netlist as the test above, with duplicates allowed: the message moves from the error
// channel to the warn channel, carries no locations, and the status stays 0 instead of becoming 2.
TEST(NetlistWalker, SubcircuitDefinedTwiceWithDuplicatesAllowed) {
    environment const allow("GRANITE_ALLOW_DUPLICATES", std::string());
    auto const r = convert_native(csTwoAmps);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"HCO-22.1 amp"}));
    EXPECT_EQ(r.messages.at(0).channel, "granite/hco/warn");
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 0);
    auto const& body = ast2hco_testing::database(r).get_subcircuit("amp").body;
    EXPECT_EQ(body.instances.count("r2"), 1u) << "the second definition replaces the first";
    EXPECT_EQ(body.instances.count("r1"), 0u);
}

// Covers the other kinds of name that may be defined once only. Models and model selections share
// one set of names, so a selection can clash with a model and a model with a selection.
TEST(NetlistWalker, DuplicateInstancesModelsAndSelections) {
    environment const unset("GRANITE_ALLOW_DUPLICATES", std::nullopt);
    auto const r = convert_native("title\n"
                                  "X1 n1 n2 amp\n"
                                  "X1 n1 n2 amp\n"
                                  ".MODEL m1 nmos vto=1\n"
                                  ".MODEL m1 nmos vto=2\n"
                                  ".MSELECT m1 models a b\n"
                                  ".MSELECT sel models a b\n"
                                  ".MODEL sel nmos vto=3\n"
                                  ".paramset ps nch w=1\n"
                                  ".paramset ps nch w=2\n"
                                  ".end\n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "HCO-1.2 x1 | t.vlt[2:1-2:13] | t.vlt[3:1-3:13]",
                             "HCO-3.2 m1 | t.vlt[4:1-4:21] | t.vlt[5:1-5:21]",
                             "HCO-3.2 m1 | t.vlt[4:1-4:21] | t.vlt[6:1-6:23]",
                             "HCO-3.2 sel | t.vlt[7:1-7:24] | t.vlt[8:1-8:22]",
                             "HCO-5.2 ps | t.vlt[9:1-9:21] | t.vlt[10:1-10:21]",
                         }));
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 2);
    // The first statement's vto=1 remains, so a refused redefinition does not merge its values
    // into the existing model.
    EXPECT_EQ(held(actual(ast2hco_testing::database(r), "m1").parameters, "vto"), "number 1");
    EXPECT_EQ(ast2hco_testing::database(r).get_model("sel").kind, 1)
        << "a model never redefines a model selection";
    EXPECT_EQ(held(ast2hco_testing::database(r).get_paramset("ps").parameters, "w"), "number 1");
}

TEST(NetlistWalker, DuplicateWithoutALocationReportsTheNameAlone) {
    auto tree = ast2hco_testing::parse_native("title\nX1 n1 n2 amp\nX1 n1 n2 amp\n.end\n");
    ASSERT_NE(tree, nullptr);
    // Only one of the two instances loses its location. That is enough for the message to drop
    // both, because a pair of locations is printed or none at all.
    ast2hco_testing::find_node(*tree, evInstance)->set_parser_info(nullptr);
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"HCO-1.2 x1"}));
    EXPECT_EQ(r.database->status.state, 2);
}

// Two definitions of m1; the second starts with a special function when asked.
std::unique_ptr<node> model_twice(bool second_opens_with_function, bool first_has_function) {
    // The two models overlap on purpose: vto is in both with different values, kp only in the
    // first and gamma only in the second. A merge, a replacement and a refusal therefore each
    // leave a different set of values.
    auto tree = ast2hco_testing::parse_native(
        "title\n.model m1 nmos vto=1 kp=2\n.model m1 nmos vto=5 gamma=3\n.end\n");
    EXPECT_NE(tree, nullptr);
    node* body = ast2hco_testing::find_node(*tree, evLanguage);
    // The title takes the place before the statements, so the two models are children 1 and 2 of
    // the language node.
    node* first = (*body)[1];
    node* second = (*body)[2];
    if (first_has_function) {
        // Appended after the parameters, so the first model carries a function without opening
        // with it.
        first->add_child(evSpecialFunction, "table")->add_named_value("x", evIntegerValue, "1");
    }
    if (second_opens_with_function) {
        auto* function = new node(evSpecialFunction, "poly");
        function->add_named_value("p0", evIntegerValue, "7");
        // The position matters here: the function has to be the first child, ahead of vto and
        // gamma, so it is inserted at the front of the child list instead of being added with
        // add_child. From then on it is reached only through its parent.
        auto& children = second->get_children();
        children.insert(children.begin(), function);
    }
    return tree;
}

// A second .model is normally refused with HCO-3.2. With a special function on either side it is
// accepted and merged: the earlier values form the base, the new ones are laid over them, and a
// new function takes the place of an old one.
TEST(NetlistWalker, ModelRedefinedOverASpecialFunction) {
    struct row {
        bool second_opens;
        bool first_has;
        char const* function;
        char const* why;
    } const rows[] = {
        {true, false, "poly", "the new statement opens with a special function"},
        {false, true, "table", "the earlier model carries one"},
        {true, true, "poly", "both: the new function replaces the earlier"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto tree = model_twice(row.second_opens, row.first_has);
        auto const r = ast2hco_testing::convert_tree(*tree);
        EXPECT_EQ(r.lines(), std::vector<std::string>{}) << "accepted silently";
        EXPECT_EQ(r.database->status.state, 0);
        model_actual const& m1 = actual(*r.database, "m1");
        EXPECT_EQ(held(m1.parameters, "kp"), "number 2") << "the earlier values stay ...";
        // Given as 1 by the first statement and 5 by the second, so this is the value that shows
        // which of the two wins.
        EXPECT_EQ(held(m1.parameters, "vto"), "number 5") << "... under the new ones";
        EXPECT_EQ(held(m1.parameters, "gamma"), "number 3");
        // Has to stop the test when it fails, since the next line reads through the pointer.
        ASSERT_NE(m1.special_function, nullptr);
        EXPECT_EQ(m1.special_function->name, row.function);
        EXPECT_EQ(m1.get_parser_info(), "t.vlt[3:1-3:29]") << "the new statement's location";
        EXPECT_EQ(m1.key, "mod(m1)");
    }
}

// Uses the accepted form of redefinition, in which the second statement opens with a function, so
// both statements get as far as registering their name.
TEST(NetlistWalker, RedefinitionKeepsOneLowerCaseAlias) {
    auto tree = model_twice(true, false);
    node* body = ast2hco_testing::find_node(*tree, evLanguage);
    // Under this language the walker files a lower-case alias for a name with capitals, which the
    // native one does not do, as the next test shows.
    body->set_value(ast2hco_testing::plain_case_language());
    for (std::size_t i : {1u, 2u}) {
        (*body)[i]->set_value("M1");
    }
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    // Both statements are named M1 and both lead to the key m1, yet the list holds M1 once; a
    // redefinition must not add it again.
    EXPECT_EQ(r.database->aliases[granite::circuit::hierarchy::evAliasModel].aliases.at("m1"),
              (std::vector<std::string>{"M1"}));
    EXPECT_EQ(held(actual(*r.database, "m1").parameters, "gamma"), "number 3")
        << "the lower-case name still finds the model";
}

// The same tree is converted under two languages. A lookup by the lower-case name succeeds only
// where an alias was filed, so its result must equal the plain flag.
TEST(NetlistWalker, NamesOfANameCaseLanguageGetNoAlias) {
    for (bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain case: aliases" : "native: none");
        auto tree = ast2hco_testing::parse_native(
            "title\n.subckt amp a\n.ends\n.model nch nmos\n.paramset ps nch\n.end\n");
        ASSERT_NE(tree, nullptr);
        node* body = ast2hco_testing::find_node(*tree, evLanguage);
        if (plain) {
            body->set_value(ast2hco_testing::plain_case_language());
        }
        // The names are capitalised in the tree and not in the netlist text, so the walker gets
        // them this way whatever the parser does with case: amp becomes Amp, nch becomes Nch and
        // ps becomes Ps.
        for (std::size_t i : {1u, 2u, 3u}) {
            std::string upper = (*body)[i]->get_value();
            upper[0] = static_cast<char>(std::toupper(upper[0]));
            (*body)[i]->set_value(upper);
        }
        auto const r = ast2hco_testing::convert_tree(*tree);
        EXPECT_EQ(r.database->is_subcircuit("amp"), plain);
        EXPECT_EQ(r.database->is_model("nch"), plain);
        EXPECT_EQ(r.database->is_paramset("ps"), plain);
        // The name exactly as written is found under both languages, so the false results above
        // mean a missing alias and not a missing definition.
        EXPECT_TRUE(r.database->is_subcircuit("Amp"));
        // The subcircuit records the language of the node that encloses it, so switching that
        // node's value also changes what is stored here.
        EXPECT_EQ(r.database->get_subcircuit("Amp").language,
                  plain ? static_cast<granite::language::et_id>(7)
                        : granite::language::evIdVoltaic3);
    }
}

// A .RERUN section becomes a change of its own, layered over the base netlist. Expressions of the
// base are evaluated again against the values the change gives.
TEST(NetlistWalker, ParametersChangesAndScopes) {
    auto const r = convert_native("title\n"
                                  ".PARAM a=1\n"
                                  ".PARAM b={a*2}\n"
                                  ".END\n"
                                  ".RERUN second\n"
                                  ".PARAM a=5\n"
                                  ".END\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    hierarchical& d = *r.database;
    EXPECT_EQ(d.title, "title");
    // Expressions get their values here, so this call has to come before the get_double calls, for
    // the base and for the change alike.
    ASSERT_TRUE(d.resolve_scopes(false));
    EXPECT_DOUBLE_EQ(d.global_scope.get_double("b"), 2);
    // Stops the test unless there is exactly one change, because get_change(0) below needs it and
    // the later throw relies on index 1 being out of range.
    ASSERT_EQ(d.get_change_count(), 1u);
    hierarchical const& change = d.get_change(0);
    EXPECT_EQ(change.title, "second");
    EXPECT_DOUBLE_EQ(change.global_scope.get_double("a"), 5);
    // The expression a*2 is written only in the base. With a=1 it gives 2 there, and with the
    // change's a=5 it gives 10 here.
    EXPECT_DOUBLE_EQ(change.global_scope.get_double("b"), 10) << "b follows the change's a";
    EXPECT_EQ(held(change.get_root_subcircuit().body.parameters, "a"), "number 1")
        << "the change's parameter lives in its change root, not in the base";
    EXPECT_EQ(held(change.get_change_root_subcircuit().body.parameters, "a"), "number 5");
    EXPECT_THROW(static_cast<void>(d.get_change(1)), granite::circuit::hierarchy::invalid_change);

    // Resolving scopes reports its problems as messages and not through the conversion result, so
    // the capture must exist before resolve_scopes is called.
    ast2hco_testing::message_capture capture;
    auto const unresolved = convert_native("title\n.PARAM c={zz+1}\n.end\n");
    // The name zz is defined nowhere, so resolving returns false and sends one message whose
    // second argument is the missing name.
    EXPECT_FALSE(unresolved.database->resolve_scopes(false));
    ASSERT_EQ(capture.all().size(), 1u);
    EXPECT_EQ(capture.all()[0].id, "SCOPE-1");
    EXPECT_EQ(capture.all()[0].args.at(1), "zz");
}

// Changes of a single kind convert without messages, however many there are. A hand-built tree
// then mixes the kinds to show that the first one fixes the walker's kind and the later ones are
// measured against it.
TEST(NetlistWalker, ChangeKindOfTheWalkerFollowsTheFirstChange) {
    auto const rerun = convert_native("title\n.param a=1\n.end\n.rerun x\n.param a=2\n.end\n");
    EXPECT_EQ(rerun.lines(), std::vector<std::string>{});
    auto const modify = convert_native("title\n.param a=1\n.end\n.modify x\n.param a=2\n.endm\n"
                                       ".modify y\n.param a=3\n.endm\n");
    EXPECT_EQ(modify.lines(), std::vector<std::string>{});
    EXPECT_EQ(ast2hco_testing::database(modify).get_change_count(), 2u);
    EXPECT_EQ(ast2hco_testing::database(modify).get_change(1).title, "y");

    auto tree = ast2hco_testing::parse_native("title\n.param a=1\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* body = ast2hco_testing::find_node(*tree, evLanguage);
    // The kind of a change is a child node of its container. The containers are added to the
    // parsed tree directly, which allows one rerun and two modifies to stand side by side.
    body->add_child(evChangeContainer, "r")->add_child(evChangeTypeRerun, "");
    body->add_child(evChangeContainer, "m")->add_child(evChangeTypeModify, "");
    body->add_child(evChangeContainer, "m2")->add_child(evChangeTypeModify, "");
    hierarchical database;
    walker w;
    // Constructing the netlist walker attaches it to w and to the database, so it must exist
    // before the walk starts and live until the walk ends.
    a2h::netlist_walker netlist(w, database);
    // The value before any change has been met; it differs from the 1 that the rerun sets below.
    EXPECT_EQ(netlist.get_change_kind(), 3);
    ast2hco_testing::message_capture capture;
    w.real_walk_hierarchy(tree.get(), "", "", w.skip_root);
    EXPECT_EQ(netlist.get_change_kind(), 1) << "the first change's kind stays";
    std::vector<std::string> ids;
    for (auto const& m : capture.all()) {
        ids.push_back(m.id);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"HCO-27", "HCO-27"}))
        << "each change of another kind is reported";
    EXPECT_EQ(database.status.state, 2);
    // The two mismatched changes are reported and set the status to 2, but they are still added
    // beside the first.
    EXPECT_EQ(database.get_change_count(), 3u);
}

// A parameter name with dots addresses something inside an instance, so it goes to the override
// scope under its full name and not to the top-level parameters. A name without dots stays an
// ordinary parameter.
TEST(NetlistWalker, DottedParameterNames) {
    for (bool native : {true, false}) {
        SCOPED_TRACE(native ? "native" : "another dialect");
        auto tree =
            ast2hco_testing::parse_native("title\n.PARAM x1.r1.w=3\n.PARAM plain=2\n.end\n");
        ASSERT_NE(tree, nullptr);
        if (!native) {
            ast2hco_testing::find_node(*tree, evLanguage)
                ->set_value(ast2hco_testing::plain_case_language());
        }
        auto const r = ast2hco_testing::convert_tree(*tree);
        EXPECT_EQ(r.lines(), std::vector<std::string>{});
        hierarchical const& d = *r.database;
        EXPECT_EQ(held(d.instance_override_scope, "x1.r1.w"), "number 3");
        EXPECT_EQ(held(d.get_root_subcircuit().body.parameters, "x1.r1.w"), "absent");
        EXPECT_EQ(held(d.get_root_subcircuit().body.parameters, "plain"), "number 2");
        if (native) {
            // The native dialect files the value a second time, split at the last dot: x1.r1.w
            // becomes the parameter w under the key x1.r1.
            EXPECT_EQ(held(d.mismatch_scopes.at("x1.r1"), "w"), "number 3");
        } else {
            EXPECT_EQ(d.mismatch_scopes.count("x1.r1"), 0u);
        }
    }
}

// Node types are changed after parsing, which gives the walker combinations it can be tested on
// without depending on how the parser classifies a value.
TEST(NetlistWalker, TopLevelValueKinds) {
    auto tree = ast2hco_testing::parse_native(
        "title\n.param n=1\n.param f=yes\n.param model={nch}\n.param q=2\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* body = ast2hco_testing::find_node(*tree, evLanguage);
    // First index the statement, then its first child, which is the value node of n.
    node* n = (*(*body)[1])[0];
    n->set_type(evDoubleValue);
    n->set_value("abc");
    // The new location matches the new text: in .param n=1 the value starts at column 10, and the
    // three characters of abc end before column 13.
    n->set_parser_info(ast2hco_testing::location("t.vlt", 2, 10, 13));
    (*(*body)[2])[0]->set_type(evBooleanValue);
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"EXPRESSION-11.2 abc | t.vlt[2:10-2:13]"}));
    EXPECT_EQ(r.database->status.state, 2);
    auto const& root = r.database->get_root_subcircuit().body.parameters;
    // A value that cannot be read as a number leaves no parameter behind, not even one set to
    // zero.
    EXPECT_EQ(held(root, "n"), "absent");
    EXPECT_EQ(held(root, "f"), "number 1");
    EXPECT_EQ(held(root, "model"), "text nch") << "a model name is kept as text";
    EXPECT_EQ(held(root, "q"), "number 2") << "the walk goes on after a failure";
}

// An expression value of a top-level instance is checked at once and kept as its text, compiled
// when first evaluated: the top level's records are evaluated once, when they go to the
// devices, and a compiled program held from the parse on cost some 800 bytes a value. A
// subcircuit body's instance keeps its value compiled (each instance of the subcircuit copies
// it). Both evaluate alike, and a bad expression is reported at the parse either way.
TEST(NetlistWalker, TopLevelInstanceExpressionsAreCompiledWhenFirstEvaluated) {
    // The same expression k*3 is used by r1 at the top level and by r2 inside the subcircuit s, so
    // only the place of the instance differs.
    auto const r = convert_native("title\n.param k=2\nr1 a 0 {k*3}\n.subckt s a\nr2 a 0 {k*3}\n"
                                  ".ends\n.end\n");
    auto& d = database(r);
    ASSERT_EQ(d.status.state, 0) << testing::PrintToString(r.lines());
    auto& top = d.get_writeable_root_subcircuit().body;
    auto& outer = top.get_instance("r1").parameters;
    auto const& inner = d.get_subcircuit("s").body.get_instance("r2").parameters;
    ASSERT_TRUE(outer.is_expression("r"));
    ASSERT_TRUE(inner.is_expression("r"));
    EXPECT_TRUE(outer.get_expression("r").needs_parse) << "kept as text";
    EXPECT_FALSE(inner.get_expression("r").needs_parse) << "compiled";
    // Works on a copy, so that attaching a parent and resolving do not alter the scope held in the
    // database.
    granite::scope values = outer;
    // The instance has no k of its own; the lookup has to go up to the top-level parameters, where
    // k=2 makes the result 3*2=6.
    values.set_parent(&top.parameters);
    ASSERT_TRUE(values.resolve_expressions(0));
    EXPECT_EQ(values.get_double("r"), 6.0);
    granite::scope same = inner;
    same.set_parent(&top.parameters);
    ASSERT_TRUE(same.resolve_expressions(0));
    EXPECT_EQ(same.get_double("r"), 6.0);

    auto const bad = convert_native("title\nr1 a 0 {3*}\n.end\n");
    std::vector<std::string> const ids = bad.ids();
    // Searches the whole list instead of comparing it, so the test accepts further messages next
    // to the expected one.
    EXPECT_NE(std::find(ids.begin(), ids.end(), "EXPRESSION-10.2"), ids.end())
        << testing::PrintToString(ids);
}

// A .mismatch statement stores a suffix and .mismatch_param stores values, in two separate maps
// keyed by the same name. For m2 only values are given, so it must not appear among the suffixes.
TEST(NetlistWalker, MismatchStatements) {
    auto const r = convert_native(
        "title\n.mismatch m1 gauss\n.mismatch_param m1 vth 0.1\n.mismatch_param m2 l 2\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    EXPECT_EQ(ast2hco_testing::database(r).mismatch_suffixes.at("m1"), "gauss");
    EXPECT_EQ(held(ast2hco_testing::database(r).mismatch_scopes.at("m1"), "vth"), "number 0.1");
    EXPECT_EQ(held(ast2hco_testing::database(r).mismatch_scopes.at("m2"), "l"), "number 2");
    EXPECT_EQ(ast2hco_testing::database(r).mismatch_suffixes.count("m2"), 0u);
}

// Each row is a small netlist with the messages and status it must give. The last row also shows
// that measure mode needs no times: its first statement brings no message, and only the second
// statement is refused.
TEST(NetlistWalker, AgeingStatements) {
    struct row {
        char const* statements;
        std::vector<std::string> messages;
        int state;
        char const* why;
    } const rows[] = {
        {".age mode=age file \"f.db\" cycle_time=1n life_time=10\n", {}, 0, "a valid setting"},
        {".age mode=age\n",
         {"AGE-1 t.vlt[2:1-2:14]", "AGE-2 t.vlt[2:1-2:14]", "AGE-3 t.vlt[2:1-2:14]"},
         2,
         "no file and no times, reported in this order"},
        {".age file \"f.db\"\n", {"AGE-4 t.vlt[2:1-2:17]"}, 2, "no mode"},
        {".age mode=measure file \"f.db\"\n.age mode=age file \"g.db\"\n",
         {"AGE-6 t.vlt[3:1-3:26]"},
         2,
         "a second ageing statement is refused"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto const r = convert_native(std::string("title\n") + row.statements + ".end\n");
        EXPECT_EQ(r.lines(), row.messages);
        EXPECT_EQ(ast2hco_testing::database(r).status.state, row.state);
    }
    // The valid statement is converted again to look at the stored values, which the rows above do
    // not examine.
    auto const valid =
        convert_native("title\n.age mode=age file \"f.db\" cycle_time=1n life_time=10\n"
                       ".age_model am1 a=1 b=text\n.age_model am1 c=2\n.end\n");
    auto const& age = ast2hco_testing::database(valid).age_setting;
    EXPECT_EQ(age.mode, granite::circuit::hierarchy::age::evModeAge);
    EXPECT_EQ(age.file, "f.db");
    EXPECT_DOUBLE_EQ(age.cycle_time, 1e-9);
    EXPECT_DOUBLE_EQ(age.life_time, 10);
    auto const& model = ast2hco_testing::database(valid).age_models.at("am1");
    // The later .age_model replaces the whole entry, so a is gone. This differs from a .model
    // redefined over a special function, where earlier values are kept.
    EXPECT_EQ(held(model.parameters, "c"), "number 2") << "a later model of the name replaces it";
    EXPECT_EQ(held(model.parameters, "a"), "absent");
}

// The ageing data a run reads is found beside the netlist that names it, as its other files
// are; a name not found there, an absolute one, and the file measure mode writes stay as
// written. Would catch: ageing data read from the working directory whatever the netlist's.
TEST(NetlistWalker, AgeingDataIsFoundFromTheNetlistsDirectory) {
    namespace fs = std::filesystem;
    // The process id in the directory name keeps test runs that happen at the same time from
    // using, or removing, each other's files.
    fs::path const dir = fs::temp_directory_path() / ("ast2hco_age_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream is a temporary that is closed at the end of the statement, so the file is
    // complete before the first conversion looks for it.
    std::ofstream(dir / "aged.db") << "data\n";
    struct row {
        char const* statement;
        std::string file;
    };
    // Only aged.db exists. The first row therefore gets the directory put in front, the second
    // names a file that is not there, and the third names the existing file in measure mode; both
    // of these must stay unchanged.
    row const rows[] = {
        {".age mode=age file \"aged.db\" cycle_time=1n life_time=10\n",
         (dir / "aged.db").generic_string()},
        {".age mode=age file \"other.db\" cycle_time=1n life_time=10\n", "other.db"},
        {".age mode=measure file \"aged.db\"\n", "aged.db"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.statement);
        // The second argument is the path the netlist is taken to have, and its directory is where
        // the ageing data is looked for.
        auto const c = convert_native(std::string("title\n") + r.statement + ".end\n",
                                      (dir / "t.vlt").string());
        EXPECT_EQ(ast2hco_testing::database(c).age_setting.file, r.file);
    }
    // Reached even when a row fails, because the loop uses EXPECT checks, which do not leave the
    // test.
    fs::remove_all(dir);
}

TEST(NetlistWalker, AgeingModeWordsAreCaseSensitive) {
    auto tree = ast2hco_testing::parse_native("title\n.age mode=measure mode=age\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* age = ast2hco_testing::find_node(*tree, evAge);
    // Appended after the two parsed modes, so the values are met in the order measure, age, Age,
    // and the rejected word comes last.
    age->add_named_value("mode", evStringValue, "Age");
    age->add_named_value("lifetime", evIntegerValue, "5");
    // This complaint is printed to standard output and not sent as a message, so it is captured
    // there. The capture must start before the conversion and is ended by the matching call below.
    testing::internal::CaptureStdout();
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error... invalid .age mode \"Age\"\n");
    EXPECT_EQ(r.database->age_setting.mode, granite::circuit::hierarchy::age::evModeAge)
        << "measure, then age; the bad word leaves it";
    EXPECT_DOUBLE_EQ(r.database->age_setting.life_time, 0) << "lifetime is no ageing name";
    EXPECT_EQ(r.database->status.state, 2);
}

// Repeated .hdl statements add up: gnd joins vss from the statement before it. Within one
// statement a new keyword ends the list in progress, so vss does not land among the high supplies.
TEST(NetlistWalker, TitleAndHdlControls) {
    auto tree =
        ast2hco_testing::parse_native("first title\n"
                                      ".hdl global_supplies_high vdd vdd2 global_supplies_low vss\n"
                                      ".hdl global_supplies_low gnd\n"
                                      ".hdl default_supply_high vh default_supply_low vl\n"
                                      ".hdl digital_wrapper wr\n"
                                      ".hdl inst=x1.* name=n supplies_high vcc=v1\n"
                                      ".end\n");
    ASSERT_NE(tree, nullptr);
    ast2hco_testing::find_node(*tree, evLanguage)->add_child(evTitle, "second title");
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    hierarchical const& d = *r.database;
    EXPECT_EQ(d.title, "second title") << "a later title replaces the first";
    EXPECT_EQ(d.high_global_supply_nets, (std::unordered_set<std::string>{"vdd", "vdd2"}));
    EXPECT_EQ(d.low_global_supply_nets, (std::unordered_set<std::string>{"vss", "gnd"}));
    EXPECT_EQ(d.default_high_supply, "vh");
    EXPECT_EQ(d.default_low_supply, "vl");
    EXPECT_EQ(d.digital_wrapper, "wr");
    // Also protects the calls to front() below, which need a list that is not empty.
    ASSERT_EQ(d.hdl_controls.size(), 1u) << "only the statement with nothing else to file";
    EXPECT_EQ(d.hdl_controls.front().name, "n");
    EXPECT_EQ(d.hdl_controls.front().high_map.at("vcc"), "v1");
}

// The statement types the netlist walker handles or passes over, each with a probe child.
std::vector<et_node_type> const csSkipped{evInstance,
                                          evConditional,
                                          evSubcircuit,
                                          evPrimitiveSubcircuit,
                                          evModel,
                                          evModelSelect,
                                          evParamset,
                                          evHdlFile,
                                          evHdl,
                                          evHdlSearch,
                                          evHdlSearchMap,
                                          evHdlConnectModule,
                                          evHdlMacros,
                                          evHdlIncludeDir,
                                          evScaleInstance,
                                          evScaleInstanceByModel,
                                          evScaleModel,
                                          evExpand,
                                          evMismatch,
                                          evMismatchParam,
                                          evNodeset,
                                          evInitialCondition,
                                          evFunction,
                                          evNamedValue,
                                          evChangeContainer,
                                          evTitle,
                                          evAnalysis,
                                          evAge,
                                          evAgeModel,
                                          evMeasure,
                                          evAssert,
                                          evAssertGroup,
                                          evAssertions,
                                          evReport,
                                          evOutput,
                                          evOption,
                                          evControl,
                                          evSubtol,
                                          evLoopMonteCarlo,
                                          evLoopMonteCarloVar,
                                          evAgeMeasure};

// Builds a tiny tree for each statement type with a parameter named probe inside it. If the walk
// went into the statement, the probe would show up among the visited nodes or as a top-level
// parameter.
TEST(NetlistWalker, SkippedStatementsReachASecondWalkerButAreNotEntered) {
    // This test builds its trees by hand and parses no netlist text, so the dialect is loaded
    // explicitly.
    ast2hco_testing::load_native_dialect();
    ASSERT_EQ(csSkipped.size(), 41u);
    {
        hierarchical database;
        walker w;
        a2h::netlist_walker netlist(w, database);
        // The walker's skip set must be exactly the list above plus evIgnoreNode, 41 + 1 = 42. The
        // size check also proves that the list holds no type twice, since duplicates would
        // collapse in the set. A newly skipped type has to be added to the list and to both
        // counts.
        std::set<et_node_type> expected(csSkipped.begin(), csSkipped.end());
        expected.insert(evIgnoreNode);
        EXPECT_EQ(w.skip_set, expected);
        EXPECT_EQ(w.skip_set.size(), 42u);
        EXPECT_FALSE(w.skip_root);
    }
    // Counts from evMeasure to evAgeMeasure. These entries must stay together at the end of the
    // list, because the loop picks them by position: with 41 entries they are the indexes 29 to
    // 40.
    std::size_t const driver_statements = 12; // the last ones of the list
    for (std::size_t i = 0; i < csSkipped.size(); ++i) {
        et_node_type const type = csSkipped[i];
        SCOPED_TRACE(node::type_to_string(type));
        node tree(evLanguage, "voltaic3");
        node* statement = tree.add_child(type, "s");
        statement->add_named_value("probe", evIntegerValue, "1");

        hierarchical database;
        walker w;
        a2h::netlist_walker netlist(w, database);
        std::vector<node const*> seen;
        // A second callback on the same walker, standing in for the driver's. The cast must name
        // node* exactly, as any_cast throws when the stored type differs.
        w.register_event_callback(evAnyNode, [&seen](boost::any& n, boost::any&, boost::any&) {
            seen.push_back(boost::any_cast<node*>(n));
        });
        ast2hco_testing::message_capture capture;
        w.real_walk_hierarchy(&tree, "", "", w.skip_root);
        // The root is visited because skip_root is false, then the statement itself, and nothing
        // after that.
        EXPECT_EQ(seen, (std::vector<node const*>{&tree, statement}))
            << "the driver's walker gets the statement, never what is inside it";
        EXPECT_EQ(held(database.get_root_subcircuit().body.parameters, "probe"), "absent");
        // Only the driver's statements must pass without a trace. The others are handled by the
        // netlist walker, which may well report or store something for such a bare statement.
        if (i >= csSkipped.size() - driver_statements) {
            EXPECT_EQ(database.status.state, 0);
            EXPECT_TRUE(capture.all().empty());
            EXPECT_TRUE(database.get_root_subcircuit().body.instances.empty());
        }
    }
}

// The same rule checked with real netlist text: options, analyses, measures, asserts and reports
// convert without messages and leave nothing in the root body.
TEST(NetlistWalker, DriverStatementsLeaveTheDatabaseAsItWas) {
    auto const r = convert_native("title\n.options reltol=1e-4\n.tran 1n 10n\n.op\n"
                                  ".MEASURE m FIND=x AT=2\n.assert a1 node=x1:out limit=vdd\n"
                                  ".report r1 limit=5\n.end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    hierarchical const& d = ast2hco_testing::database(r);
    EXPECT_EQ(d.status.state, 0);
    EXPECT_TRUE(d.get_root_subcircuit().body.parameters.get_params().empty());
    EXPECT_TRUE(d.get_root_subcircuit().body.instances.empty());
    EXPECT_TRUE(d.get_root_subcircuit().body.node_sets.empty())
        << "analyses without nodesets add none";
    // The root is itself an entry in the subcircuit table, so a netlist that defines none still
    // counts one.
    EXPECT_EQ(d.subcircuits.size(), 1u) << "root() alone";
}

TEST(NetlistWalker, ReferenceFormLeavesTheTree) {
    auto tree = ast2hco_testing::parse_native("title\nR1 a b 1\n.end\n");
    ASSERT_NE(tree, nullptr);
    // Copied before the conversion, so it keeps the state of the tree that the printed result is
    // compared with.
    node const copy(*tree);
    hierarchical database;
    granite::ast_to_hco(*tree, database);
    std::ostringstream before, after;
    before << copy;
    after << *tree;
    EXPECT_EQ(after.str(), before.str());
    // Shows that the conversion did take place, so the unchanged tree is not just the result of
    // nothing having run.
    EXPECT_EQ(database.get_root_subcircuit().body.instances.count("r1"), 1u);
}

} // namespace
