// A bad statement never ends the conversion: it is reported, the database is marked failed,
// and the statements after it are still converted.
#include "ast2hco_testing/conversion.h"

#include <granite/circuit/ast2hco/ast_to_hco.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace granite::ast;
using ast2hco_testing::held;

struct fault {
    char const* statements;                     // between the title and ".param z=1"
    std::function<void(node& language)> change; // turns the parsed tree into the fixture
    std::vector<std::string> hco_errors;        // on "granite/hco/error"
    char const* why;
};

void no_change(node&) {}

TEST(StatementFaults, ReportedAndTheNextStatementConverted) {
    // The text of the exception raised when a child is asked of a node that has none. It is a
    // std::string so that a row can append it to a literal.
    std::string const missing_children =
        "granite::ast::missing_children: Attempt to reference children from AST node that does "
        "not have any children.";
    fault const rows[] = {
        {".if (a+*)\nR1 a 0 1\n.endif\n",
         no_change,
         {"EXPRESSION-10.2 (a+*) | t.vlt[2:1-4:7]"},
         "a condition that is no expression"},
        {".subckt s a\n.if (a+*)\n.endif\n.ends\n",
         no_change,
         {"EXPRESSION-10.2 (a+*) | t.vlt[3:1-4:7]"},
         "the same inside a subcircuit: the condition's own location"},
        {".scale r r abc\n",
         no_change,
         {"EXPRESSION-11.2 abc | t.vlt[2:12-2:15]"},
         "a scale factor that is no number, at its value"},
        {".scale r r 2\n",
         [](node& l) {
             // Child 1 of the language node is the .scale; its first child is the named factor,
             // whose own first child is the value. As a double with the text x2 it cannot be read
             // as a number, and the error falls back to the span of the statement, columns 1 to
             // 12.
             node* value = (*(*l.get_children().at(1))[0])[0];
             value->set_type(evDoubleValue);
             value->set_value("x2");
         },
         {"EXPRESSION-11.2 x2 | t.vlt[2:1-2:13]"},
         "a value without a location: the statement's"},
        {".age mode=age file \"f.db\" cycle_time=abc life_time=1\n",
         no_change,
         {"EXPRESSION-11.2 abc | t.vlt[2:38-2:41]"},
         "an ageing time that is no number"},
        {".expand supplies_high={vdd=1 vdd=2}\n",
         no_change,
         {"HCO-32 vdd | t.vlt[2:1-2:36]"},
         "a node named twice in a supply map"},
        {".subckt s a\n.expand supplies_low={g=0 g=1}\n.ends\n",
         no_change,
         {"HCO-32 g | t.vlt[3:1-3:31]"},
         "the same in a subcircuit: the expand's location"},
        {".mismatch_param m1 vth 0.1\n",
         [](node& l) {
             // The value is deleted before the list is cleared, and both steps are needed: the
             // list must not keep a pointer to the freed node. The conversion then misses the
             // child, and the text of the exception follows the location of the statement in the
             // error.
             node& named = *(*l.get_children().at(1))[0];
             delete named[0];
             named.clear_children();
         },
         {"HCO-31 t.vlt[2:1-2:27] | " + missing_children},
         "a value missing from its statement"},
        {".subckt s a\n.ends\n",
         [](node& l) { l.set_value("nolang"); },
         {"HCO-31 t.vlt[2:1-3:6] | granite::language::invalid_language: Invalid language "
          "requested: nolang"},
         "a language the registry does not know"},
        {".model m1 nmos vto=1\n.model m1 nmos\n",
         [](node& l) {
             // The two models are children 1 and 2. Only the second loses its children, so the
             // repeated name m1 is still reported, with the location of the first model ahead of
             // the second's.
             node* second = l.get_children().at(2);
             for (node* child : second->get_children()) {
                 delete child;
             }
             second->clear_children();
         },
         {"HCO-3.2 m1 | t.vlt[2:1-2:21] | t.vlt[3:1-3:15]"},
         "a second model without children is read as far as it goes"},
    };
    for (auto const& row : rows) {
        SCOPED_TRACE(row.why);
        auto tree = ast2hco_testing::parse_native(std::string("title\n") + row.statements +
                                                  ".param z=1\n.end\n");
        ASSERT_NE(tree, nullptr);
        row.change(*ast2hco_testing::find_node(*tree, evLanguage));
        // convert_tree starts a capture of its own, so messages sent while parsing are not in r;
        // the expected lines come from the conversion alone.
        auto const r = ast2hco_testing::convert_tree(*tree);
        // Only the error channel is compared: a warning does not fail a row, an additional error
        // does.
        EXPECT_EQ(r.lines("granite/hco/error"), row.hco_errors);
        EXPECT_EQ(r.database->status.state, 2);
        EXPECT_EQ(held(r.database->get_root_subcircuit().body.parameters, "z"), "number 1")
            << "the statement after the fault is converted";
    }
}

// The parenthesis in x( is never closed. The parser lets the pattern through, so the error comes
// from the conversion and carries the location of the whole statement.
TEST(StatementFaults, SelectorPatternThatDoesNotCompile) {
    auto const r = ast2hco_testing::convert_native(
        "title\n.scale r r 2 elements xreg({x(})\n.param z=1\n.end\n");
    auto const errors = r.lines("granite/hco/error");
    ASSERT_EQ(errors.size(), 1u);
    // rfind from position 0 tests for a prefix; the rest of the line, the reason why the pattern
    // was refused, is left open.
    EXPECT_EQ(errors[0].rfind("HCO-31 t.vlt[2:1-2:33] | ", 0), 0u) << errors[0];
    EXPECT_EQ(r.database->status.state, 2);
    EXPECT_EQ(held(r.database->get_root_subcircuit().body.parameters, "z"), "number 1");
}

// A bad scale factor alone gives state 2, as in the table above; here the database starts at 3.
// convert_tree makes a fresh database, so the test has to call ast_to_hco itself.
TEST(StatementFaults, FailedStateThreeIsNeverLowered) {
    auto tree = ast2hco_testing::parse_native("title\n.scale r r abc\n.end\n");
    ASSERT_NE(tree, nullptr);
    granite::circuit::hierarchical database;
    database.status.state = 3;
    ast2hco_testing::message_capture capture;
    granite::ast_to_hco(*tree, database);
    EXPECT_EQ(database.status.state, 3);
    EXPECT_FALSE(capture.all().empty());
}

TEST(StatementFaults, AgeingStatementWithoutALocation) {
    auto tree =
        ast2hco_testing::parse_native("title\n.age file \"f.db\"\n.age file \"g.db\"\n.end\n");
    ASSERT_NE(tree, nullptr);
    // find_node returns the first match, so the statement with f.db loses its location and the one
    // with g.db keeps it.
    ast2hco_testing::find_node(*tree, evAge)->set_parser_info(nullptr);
    auto const r = ast2hco_testing::convert_tree(*tree);
    EXPECT_EQ(r.lines(), (std::vector<std::string>{"AGE-4 ", "AGE-4 t.vlt[3:1-3:17]"}))
        << "an empty location; no mode yet, so the second statement is read too";
    EXPECT_EQ(r.database->age_setting.file, "g.db");
}

} // namespace
