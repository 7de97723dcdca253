// .OPTIONS, .PARAM, .GLOBAL, .ECHO, .DEFAULT, .TEMP, .WARN and .WIDTH.
#include "support/parse_support.h"

#include <granite/dialect_testing/tree_dump.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::parse_netlist;
using voltaic3_testing::parse_statements;

// Checks the control statements in two ways: single statements against a one-line summary of their
// trees, and whole netlists to see where a statement is allowed. The table rows run through
// check_statements, which lets warnings pass, because .WARN and .DEFAULT parse but report that
// they are not supported. The exact warning texts, the locations and the rules on placement have
// tests of their own.
struct statement_case {
    char const* statement;
    char const* summary;
    char const* why;
};

// Each statement alone in an included file; warnings are checked separately.
void check_statements(std::initializer_list<statement_case> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        SCOPED_TRACE(c.statement);
        // The rows are written without a line feed, which ends a statement, so it is added here.
        auto const r = parse_statements(std::string(c.statement) + "\n");
        EXPECT_TRUE(r.ok);
        // A message without the warning prefix fails the row, even if the parse itself succeeded.
        for (auto const& m : r.messages)
            if (m.find("granite/parser/warn") == std::string::npos)
                ADD_FAILURE() << "unexpected message: " << m;
        EXPECT_EQ(dialect_testing::summary_of_children(*r.root), c.summary);
    }
}

TEST(ControlStatements, Forms) {
    // Options gather under one evNetlistContainer, which is there even when the list is empty. A
    // lone word such as NoPrint is a flag with the value 1, and braces or parentheses around a
    // value are dropped: {1+2} gives expr:1+2 and (5) gives int:5. In .DEFAULT an equals sign may
    // be followed by several values, so "w=1u 2u l=3" puts both doubles under w before l begins.
    check_statements({
        {".options", "evNetlistContainer:", "nothing after .OPTIONS: an empty collector"},
        {".options reltol=1e-4 abstol = 1p Method=gear NoPrint",
         "evNetlistContainer:{evOption:reltol{double:1e-4} evOption:abstol{double:1p} "
         "evOption:method{str:gear} evOption:noprint{int:1}}",
         "values, a plain word as a string, a flag option"},
        {".options method={gear}", "evNetlistContainer:{evOption:method{expr:gear}}",
         "an expression value stays an expression"},
        {".options gmin 1p itl1 (5)",
         "evNetlistContainer:{evOption:gmin{double:1p} evOption:itl1{int:5}}",
         "an identifier followed by a value"},
        {".options path=./models", "evNetlistContainer:{evOption:path{str:./models}}",
         "a path piece followed by a name"},
        {".options path=~/lib/x", "evNetlistContainer:{evOption:path{str:~/lib/x}}",
         "a home directory piece"},
        {".param Gain 2", "gain=int:2", "the parameter name is lower-cased"},
        {".param VALUE {1+2}", "value=expr:1+2", "the word value names the parameter"},
        {".param x=y", "x=maybe:y", "a plain word value may be an expression"},
        {".temp 85", "granite::temp=int:85", ".TEMP"},
        {".temp {tnom+10}", "granite::temp=expr:tnom+10", "an expression temperature"},
        {".warn overflow 3 limit 10", "evIgnoreNode:warn{overflow=int:3 limit=int:10}",
         ".WARN pairs"},
        {".width in=80 out=132", "evIgnoreNode:width", ".WIDTH widths are dropped"},
        {".width", "evIgnoreNode:width", "a bare .WIDTH"},
        {".echo on Hello World", "evIgnoreNode:echo", ".ECHO and its text leave no trace"},
        {".echo off", "evIgnoreNode:echo", ".ECHO off"},
        {".default r 1", "evIgnoreNode:default{r=int:1 int:1}", "a .DEFAULT type and value"},
        {".default m level 2 w=1u 2u l=3",
         "evIgnoreNode:default{m={level=int:2} w={double:1u double:2u} l=int:3}",
         "a type with a level and parameter pairs with value lists"},
        {".default npn level 3 1", "evIgnoreNode:default{npn={level=int:3} int:1}",
         "a level then the value"},
    });
}

// Pins down the exact warnings, and that the supported statements and .WIDTH and .ECHO stay
// silent.
TEST(ControlStatements, UnsupportedStatementsWarn) {
    auto const warn = parse_statements(".warn overflow 3\n");
    EXPECT_TRUE(warn.ok) << "a warning does not fail the parse";
    ASSERT_EQ(warn.messages.size(), 1u);
    // The warning's location runs to 2:1 and so takes in the line feed, while the node in the tree
    // ends at its last pair.
    EXPECT_EQ(warn.messages[0],
              "granite/parser/warn PARSER-4 t.vlt[1:1-2:1] | .WARN statement is not supported.");

    auto const defaults = parse_statements(".default r 1\n");
    EXPECT_TRUE(defaults.ok);
    ASSERT_EQ(defaults.messages.size(), 1u);
    EXPECT_EQ(defaults.messages[0],
              "granite/parser/warn PARSER-4 t.vlt[1:1-2:1] | .DEFAULT statement is not supported.");

    for (char const* silent :
         {".width in=80\n", ".echo on x\n", ".options a=1\n", ".param a 1\n", ".temp 27\n"}) {
        SCOPED_TRACE(silent);
        EXPECT_TRUE(parse_statements(silent).messages.empty());
    }
}

// End columns lie one past the last character: ".options a=1 b" has 14 characters and ends at 15.
TEST(ControlStatements, Locations) {
    auto const r =
        parse_statements(".options a=1 b\n.param x 2\n.temp 85\n.warn w 1 v 2\n.options\n");
    ASSERT_TRUE(r.ok);
    auto const& c = r.root->get_children();
    // The children are indexed up to 4 below, so a smaller list must stop the test here.
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0]->get_parser_info()->format_info(), "t.vlt[1:1-1:15]")
        << "to the end of the option list";
    EXPECT_EQ(c[1]->get_parser_info()->format_info(), "t.vlt[2:1-2:11]")
        << "to the end of the value";
    EXPECT_EQ(c[2]->get_parser_info()->format_info(), "t.vlt[3:1-3:9]");
    EXPECT_EQ(c[3]->get_parser_info()->format_info(), "t.vlt[4:1-4:14]")
        << "to the end of the last pair";
    // With no options to span, the location falls back to the keyword: eight characters, end
    // column 9.
    EXPECT_EQ(c[4]->get_parser_info()->format_info(), "t.vlt[5:1-5:9]")
        << "an empty .OPTIONS has a location";
}

// The first line is the title, so .global stands at the top level of the main netlist, where it is
// refused; inside a subcircuit it is accepted.
TEST(ControlStatements, GlobalOutsideASubcircuitIsASyntaxError) {
    auto const r = parse_netlist("t\n.global vdd gnd\nR1 a b 1\n.end\n");
    EXPECT_FALSE(r.ok);
    ASSERT_EQ(r.messages.size(), 1u);
    // rfind with position 0 tests for a prefix, which leaves the number of the error code open.
    EXPECT_EQ(r.messages[0].rfind("granite/parser/error PARSER-", 0), 0u);
    EXPECT_NE(r.messages[0].find("\".global\""), std::string::npos) << "the word as written";
    // The resistor after the bad line shows that recovery resumes at the next statement and does
    // not skip it.
    EXPECT_EQ(dialect_testing::summary_of_children(*r.root),
              "evTitle:t evInstance:r1{pin:a pin:b r=int:1 master:resistor type:device}")
        << "the line is dropped and the next one read";
}

TEST(ControlStatements, WhereStatementsMayStand) {
    // The block after the first .end is a rerun, closed by an .end of its own; a modify block is
    // closed by .endm.
    auto const rerun = parse_netlist("t\n.end\n.rerun\n.param a 1\n.temp 27\n.default r 1\n.end\n");
    EXPECT_TRUE(rerun.ok) << ".PARAM, .TEMP and .DEFAULT in a rerun block";
    auto const modify = parse_netlist("t\n.end\n.modify\n.param a 1\n.default r 1\n.endm\n");
    EXPECT_TRUE(modify.ok) << ".PARAM and .DEFAULT in a modify block";
    // What a block takes depends on its kind: .temp passes in the rerun block above but is refused
    // in a modify block, and .options and .warn are refused in a rerun.
    for (char const* refused :
         {"t\n.end\n.rerun\n.options a=1\n.end\n", "t\n.end\n.modify\n.temp 1\n.endm\n",
          "t\n.end\n.rerun\n.warn a 1\n.end\n"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(parse_netlist(refused).ok);
    }
}

} // namespace

// The counterpart of the refused top-level .global: in a subcircuit body the nets are kept in
// source order.
TEST(ControlStatements, GlobalInASubcircuitBodyListsItsNets) {
    auto const r =
        parse_netlist("t\n.subckt buf in out\n.global vdd gnd\nR1 in out 1\n.ends\n.end\n");
    // The message list may be empty even after a failure, so its first entry is read only if there
    // is one.
    ASSERT_TRUE(r.ok) << (r.messages.empty() ? "" : r.messages[0]);
    // The two leading spaces belong to the check: they place evGlobalNet one level down, as a
    // child of the subcircuit.
    EXPECT_NE(
        r.tree().find("  evGlobalNet\n    evStringValue \"vdd\"\n    evStringValue \"gnd\"\n"),
        std::string::npos)
        << r.tree();
}
