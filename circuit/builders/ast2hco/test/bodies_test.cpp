// Subcircuit bodies and conditional branches, nested in each other, with their duplicates.
#include "ast2hco_testing/conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace granite::ast;
using ast2hco_testing::convert_native;
using ast2hco_testing::held;
using granite::circuit::hierarchical;
using granite::circuit::hierarchy::block;
using granite::circuit::hierarchy::pin;
using granite::circuit::hierarchy::subcircuit;

// Lists the keys of the instance map in the map's own iteration order. The tests here expect a
// single name at a time, so they don't depend on that order.
std::vector<std::string> instance_names(block const& b) {
    std::vector<std::string> out;
    for (auto const& [name, inst] : b.instances) {
        out.push_back(name);
    }
    return out;
}

// Builds three levels, outer, mid and inner, and checks that an inner definition is stored under a
// key made of its parents' names, while outer's own block holds only its own instance, parameters
// and global nets. Names come back in lower case: X1 is found as x1.
TEST(Bodies, SubcircuitsNestUnderTheirParentsBlock) {
    auto const r = convert_native("title\n"
                                  ".subckt outer a b p=1 q={p*2}\n"
                                  ".subckt mid c\n"
                                  ".subckt inner d\n"
                                  "R1 d 0 1\n"
                                  ".ends\n"
                                  ".ends\n"
                                  "X1 a b mid\n"
                                  ".global vdd gnd vdd\n"
                                  ".global gnd\n"
                                  ".ends\n"
                                  ".end\n");
    // An empty list of lines means the conversion reported nothing; comparing with a list instead
    // of testing for emptiness shows the messages when it fails.
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    subcircuit const& outer = ast2hco_testing::database(r).get_subcircuit("outer");
    EXPECT_EQ(outer.pins, (std::vector<pin>{{"a", ""}, {"b", ""}}));
    EXPECT_EQ(held(outer.body.parameters, "p"), "number 1");
    // The braces around {p*2} mark an expression and are not part of the stored text. The
    // expression is kept as written, not replaced by its value 2.
    EXPECT_EQ(held(outer.body.parameters, "q"), "expr p*2");
    EXPECT_EQ(instance_names(outer.body), (std::vector<std::string>{"x1"}));
    // vdd is repeated within one statement and gnd across two statements, so both ways of naming a
    // net twice are covered.
    EXPECT_EQ(outer.body.global_nets, (std::unordered_set<std::string>{"vdd", "gnd"}))
        << "a net named twice is recorded once";
    EXPECT_EQ(outer.language, granite::language::evIdVoltaic3);
    EXPECT_EQ(outer.get_parser_info(), "t.vlt[2:1-11:6]");

    subcircuit const& mid =
        ast2hco_testing::database(r).get_nested_subcircuit("sub(outer)sub(mid)");
    EXPECT_EQ(mid.pins, (std::vector<pin>{{"c", ""}}));
    subcircuit const& inner =
        ast2hco_testing::database(r).get_nested_subcircuit("sub(outer)sub(mid)sub(inner)");
    EXPECT_EQ(instance_names(inner.body), (std::vector<std::string>{"r1"}));
    // A block translates a local name into the full key, which is what get_nested_subcircuit above
    // expects.
    EXPECT_EQ(outer.body.get_nested_subcircuit_name("mid"), "sub(outer)sub(mid)");
    EXPECT_FALSE(ast2hco_testing::database(r).is_subcircuit("inner"))
        << "nested names stay inside their parent";
}

// Repeats an instance, a model, a paramset and an inner subcircuit within s. Each repeat is
// reported and dropped, the first definition stays in use, and the database still ends up marked
// as failed.
TEST(Bodies, DuplicatesInsideASubcircuit) {
    auto const r = convert_native("title\n"
                                  ".subckt s a\n"
                                  "R1 a 0 1\n"
                                  ".model dm d is=1\n"
                                  ".paramset ps nch w=1\n"
                                  ".subckt inner b\n"
                                  ".ends\n"
                                  "R1 a 0 2\n"
                                  ".model dm d is=2\n"
                                  ".paramset ps nch w=2\n"
                                  ".subckt inner c\n"
                                  ".ends\n"
                                  ".ends\n"
                                  ".subckt t a\n"
                                  "R1 a 0 3\n"
                                  ".ends\n"
                                  ".end\n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "HCO-1.2 r1 | t.vlt[3:1-3:9] | t.vlt[8:1-8:9]",
                             "HCO-3.2 dm | t.vlt[4:1-4:17] | t.vlt[9:1-9:17]",
                             "HCO-5.2 ps | t.vlt[5:1-5:21] | t.vlt[10:1-10:21]",
                             "HCO-4.2 inner | t.vlt[6:1-7:6] | t.vlt[11:1-12:6]",
                         }))
        << "the same instance name in another subcircuit is no duplicate";
    // The state records the failure even though the database stays readable, as the lookups below
    // show.
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 2);
    subcircuit const& s = ast2hco_testing::database(r).get_subcircuit("s");
    EXPECT_EQ(held(s.body.instances.at("r1").parameters, "r"), "number 1")
        << "the first definition stays";
    // The cast to a reference throws std::bad_cast if the stored model is of another kind, so the
    // test fails here instead of reading a wrong object.
    auto const& dm = dynamic_cast<granite::circuit::hierarchy::model_actual const&>(
        ast2hco_testing::database(r).get_model(s.body, "dm"));
    EXPECT_EQ(held(dm.parameters, "is"), "number 1");
    // The two definitions of inner differ only in their pin, so finding b and not c proves that
    // the first one was kept.
    EXPECT_EQ(ast2hco_testing::database(r).get_nested_subcircuit("sub(s)sub(inner)").pins,
              (std::vector<pin>{{"b", ""}}));
}

// Changes a parsed tree by hand to give p a value that is typed as a number but cannot be read as
// one. The failure must cost only p: the parameters after it are still converted, and the database
// is marked as failed.
TEST(Bodies, BadParameterInABodyFailsOnlyThatParameter) {
    auto tree = ast2hco_testing::parse_native("title\n.subckt s a p=1 q=2\n.ends\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* s = ast2hco_testing::find_node(*tree, evSubcircuit);
    node* p = (*s)[1];
    // The index above relies on the order of the children. This check stops the test if that order
    // changes, before the wrong node is altered.
    ASSERT_EQ(p->get_value(), "p");
    (*p)[0]->set_type(evDoubleValue);
    (*p)[0]->set_value("abc");
    (*p)[0]->set_parser_info(ast2hco_testing::location("t.vlt", 2, 15, 18));
    // A container the walker does not know is entered: its named value is a parameter too.
    s->add_child(evNetlistContainer, "")->add_named_value("k", evIntegerValue, "4");
    // The conversion has to come after all changes to the tree, since it is the altered nodes that
    // are under test.
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"EXPRESSION-11.2 abc | t.vlt[2:15-2:18]"}));
    EXPECT_EQ(r.database->status.state, 2);
    auto const& body = r.database->get_subcircuit("s").body;
    // The refused parameter is missing altogether; no zero or raw text takes its place.
    EXPECT_EQ(held(body.parameters, "p"), "absent");
    EXPECT_EQ(held(body.parameters, "q"), "number 2");
    EXPECT_EQ(held(body.parameters, "k"), "number 4");
}

// The default p=1 makes both conditions false, so a test reaches the first two branches only by
// supplying p. No subcircuit named leaf is defined here, and the conversion still reports nothing
// about it.
char const* const csBranches = "title\n"
                               ".subckt s a b p=1\n"
                               ".if (p>2)\n"
                               "X1 a b leaf\n"
                               ".elseif (p>1)\n"
                               "X2 a b leaf\n"
                               ".else\n"
                               "X3 a b leaf\n"
                               ".endif\n"
                               ".ends\n"
                               ".end\n";

// Checks first the structure that the conversion builds, then what fill_block selects from it.
// Converting keeps all three branches; a value of p is needed only when a block is filled.
TEST(Bodies, ConditionalBranchesAreBlocksOfTheirOwn) {
    auto const r = convert_native(csBranches);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    block const& body = ast2hco_testing::database(r).get_subcircuit("s").body;
    ASSERT_EQ(body.conditionals.size(), 1u);
    auto const& outer = body.conditionals.front();
    // Conditionals are numbered within the block that holds them. The one nested in the false
    // block below is therefore cond0 again, and only the full map name tells the two apart.
    EXPECT_EQ(outer.name, "cond0");
    ASSERT_NE(outer.get_block(true), nullptr);
    ASSERT_NE(outer.get_block(false), nullptr);
    EXPECT_EQ(outer.get_block(true)->get_map_name(), "sub(s)cond0(true)");
    EXPECT_EQ(instance_names(*outer.get_block(true)), (std::vector<std::string>{"x1"}));
    // An .elseif has no form of its own: the false block of the first conditional holds a second
    // conditional, whose true block is the .elseif branch and whose false block is the .else
    // branch.
    block const& elseif = *outer.get_block(false);
    ASSERT_EQ(elseif.conditionals.size(), 1u);
    auto const& inner = elseif.conditionals.front();
    EXPECT_EQ(inner.get_block(true)->get_map_name(), "sub(s)cond0(false)cond0(true)");
    EXPECT_EQ(instance_names(*inner.get_block(false)), (std::vector<std::string>{"x3"}));

    // Worked by hand: p=3 passes p>2 and gives x1; p=2 fails p>2 but passes p>1 and gives x2; p=1
    // fails both and gives x3.
    struct row {
        char const* why;
        // When false, p is left out of the given scope, so that the subcircuit's own default has
        // to be used; the p of that row is then ignored.
        bool with_p;
        double p;
        char const* chosen;
    } const rows[] = {
        {"p=3 takes the first branch", true, 3, "x1"},
        {"p=2 the .elseif", true, 2, "x2"},
        {"the default p=1 the .else", false, 0, "x3"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        granite::scope given;
        if (row.with_p) {
            given.set_param("p", row.p, false);
        }
        // A fresh block for each row, so that instances chosen for an earlier row cannot show up
        // in this one.
        block work;
        // The given scope takes precedence over the default in the subcircuit header, otherwise
        // the first two rows would also end in x3.
        body.fill_block(work, given);
        EXPECT_EQ(instance_names(work), (std::vector<std::string>{row.chosen}));
    }
}

// With a=1 only the outermost condition holds, yet all three levels are built, because the
// conversion does not drop branches by their value. It also checks that a statement after an inner
// .endif returns to the enclosing branch.
TEST(Bodies, ConditionalsNestThreeDeepAtTheTopLevel) {
    auto const r = convert_native("title\n"
                                  ".param a=1\n"
                                  ".if (a>0)\n"
                                  ".if (a>1)\n"
                                  ".if (a>2)\n"
                                  "R3 x 0 1\n"
                                  ".endif\n"
                                  "R2 x 0 1\n"
                                  ".endif\n"
                                  ".endif\n"
                                  ".end\n");
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    // Statements outside any .subckt land in the body of the root subcircuit, so top-level
    // conditionals are read the same way as nested ones.
    block const& top = ast2hco_testing::database(r).get_root_subcircuit().body;
    ASSERT_EQ(top.conditionals.size(), 1u);
    auto const& first = top.conditionals.front();
    // A missing .else leaves a null pointer, not an empty block, so code that reads a conditional
    // must check before using the false branch.
    EXPECT_EQ(first.get_block(false), nullptr) << "no .else: no false block";
    // Unlike a missing branch, this one has a block: it holds no instances but does hold the next
    // conditional.
    EXPECT_TRUE(first.get_block(true)->instances.empty());
    auto const& second = first.get_block(true)->conditionals.front();
    // R2 stands after the innermost .endif, so it belongs to the a>1 branch and not to the a>2
    // branch with R3.
    EXPECT_EQ(instance_names(*second.get_block(true)), (std::vector<std::string>{"r2"}));
    auto const& third = second.get_block(true)->conditionals.front();
    EXPECT_EQ(instance_names(*third.get_block(true)), (std::vector<std::string>{"r3"}));
    EXPECT_EQ(third.get_block(true)->get_map_name(), "root()cond0(true)cond0(true)cond0(true)");
}

// Duplicates are judged per block. Two dm models in the true branch clash, while dm and R1 in the
// false branch reuse those names freely, although both branches belong to the same subcircuit.
TEST(Bodies, BranchItemsAndTheirDuplicates) {
    auto const r = convert_native("title\n"
                                  ".subckt s a\n"
                                  ".if (1)\n"
                                  ".model dm d is=1\n"
                                  ".model dm d is=2\n"
                                  ".param k=3\n"
                                  "R1 a 0 1\n"
                                  ".else\n"
                                  ".model dm d is=4\n"
                                  "R1 a 0 2\n"
                                  ".endif\n"
                                  ".ends\n"
                                  ".end\n");
    EXPECT_EQ(r.lines(), (std::vector<std::string>{
                             "HCO-3.2 dm | t.vlt[4:1-4:17] | t.vlt[5:1-5:17]",
                         }))
        << "the same names in the other branch are no duplicates";
    EXPECT_EQ(ast2hco_testing::database(r).status.state, 2);
    auto const& cond = ast2hco_testing::database(r).get_subcircuit("s").body.conditionals.front();
    block const& yes = *cond.get_block(true);
    EXPECT_EQ(held(yes.parameters, "k"), "number 3");
    auto const& dm = dynamic_cast<granite::circuit::hierarchy::model_actual const&>(
        ast2hco_testing::database(r).get_model(yes, "dm"));
    EXPECT_EQ(held(dm.parameters, "is"), "number 1");
    // The branch is part of the model's key, which is what keeps this dm apart from the one in the
    // false branch.
    EXPECT_EQ(dm.key, "sub(s)cond0(true)mod(dm)");
    EXPECT_EQ(instance_names(*cond.get_block(false)), (std::vector<std::string>{"r1"}));
}

// The true branch is empty in the source and then gets only an option node, which leaves it
// without a block. The false branch holds R1 and does get one.
TEST(Bodies, BranchWithoutHandledStatementsHasNoBlock) {
    auto tree = ast2hco_testing::parse_native("title\n.if (1)\n.else\nR1 a 0 1\n.endif\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* yes = ast2hco_testing::find_node(*tree, evConditionalTrue);
    yes->add_child(evOption, "reltol")->add_child(evDoubleValue, "1e-4");
    auto const r = ast2hco_testing::convert_tree(*tree);
    auto const& cond = r.database->get_root_subcircuit().body.conditionals.front();
    // A written branch can thus be null as well, not just a missing .else.
    EXPECT_EQ(cond.get_block(true), nullptr);
    ASSERT_NE(cond.get_block(false), nullptr);
}

TEST(Bodies, BranchFunctionsExpandsAndNodeValues) {
    auto tree = ast2hco_testing::parse_native("title\n.if (1)\n.expand master=a\n.endif\n.end\n");
    ASSERT_NE(tree, nullptr);
    node* yes = ast2hco_testing::find_node(*tree, evConditionalTrue);
    node* f = yes->add_child(evFunction, "f");
    // The argument and the expression are separate children of the function node; the expression's
    // text becomes the stored body.
    f->add_child(evFunctionArg, "x");
    f->add_child(evFunctionExpression, "x*x");
    yes->add_child(evNodeset, "")->add_named_value("n1", evIntegerValue, "1");
    yes->add_child(evInitialCondition, "")
        ->add_child(evInitialConditionVoltage, "")
        ->add_named_value("n2", evIntegerValue, "2");
    yes->add_child(evGlobalNet, "")->add_child(evStringValue, "vcc");
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), std::vector<std::string>{});
    block const& b = *r.database->get_root_subcircuit().body.conditionals.front().get_block(true);
    ASSERT_EQ(b.expands.size(), 1u);
    EXPECT_EQ(b.expands[0].master, "a");
    EXPECT_EQ(b.parameters.get_function("f").body, "x*x");
    // Nodesets are kept in two steps, first by analysis name and then by language id. This one
    // names no analysis and is found under the entry for all analyses.
    EXPECT_EQ(
        held(b.node_sets.at("granite::all_analyses").at(granite::language::evIdVoltaic3), "n1"),
        "number 1");
    // Initial conditions are grouped by kind; the voltage child node added above decides the
    // group.
    EXPECT_EQ(b.init_conditions.at(granite::circuit::initial_conditions::evVoltage).size(), 1u);
    EXPECT_EQ(b.global_nets, (std::unordered_set<std::string>{"vcc"}));
}

} // namespace
