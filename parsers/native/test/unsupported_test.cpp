// Statements the simulator does not carry out: unknown dot statements, .CHAR, .REPLACE, .END.
#include "support/parse_support.h"
#include "support/statement_table.h"

#include <gtest/gtest.h>

namespace {

using voltaic3_testing::check_rows;

// Covers a refused word, an accepted statement that only leaves a placeholder, and the argument
// shapes of .REPLACE. A refused word and an unsupported statement both report PARSER-4, so the
// flag and the expected tree tell them apart.
TEST(UnsupportedStatements, Forms) {
    // Each row gives the netlist text, the expected tree, the expected message, a flag and a
    // description. The flag is false for the unknown words and true for .CHAR and .REPLACE, which
    // keep a node despite their message. In the .REPLACE trees a bare word becomes a named value
    // of 1, as in subckt{1}, while a word after ttype or stype nests below it, as in
    // ttype{vamod{1}}. In the last row except(...) is expected inside all, though it is written
    // after the closing parenthesis of all.
    check_rows({
        {".probe v(out)\n.temp 27\n", "NamedValue:granite::temp{IntegerValue:27}",
         "PARSER-4 Unsupported control statement: .probe", false,
         "an unknown dot word is refused, the next line is read"},
        {".FOO\n", "", "PARSER-4 Unsupported control statement: .foo", false,
         "the word is reported lower-cased"},
        {".char inlinecomment $\n", "NetlistContainer",
         "PARSER-4 .CHAR statement is not supported.", true, ".CHAR leaves an empty node"},
        {".REPLACE SUBCKT a VAMOD b ORDER x1\n",
         "IgnoreNode:replace{NamedValue:subckt{IntegerValue:1} StringValue:a "
         "NamedValue:vamod{IntegerValue:1} "
         "StringValue:b NamedValue:order{IntegerValue:1} StringValue:x1}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "two types, two names and a pin map"},
        {".replace subckt A vamod B ttype vamod sname s1 x1 x2\n",
         "IgnoreNode:replace{NamedValue:subckt{IntegerValue:1} StringValue:a "
         "NamedValue:vamod{IntegerValue:1} "
         "StringValue:b NamedValue:ttype{NamedValue:vamod{IntegerValue:1}} "
         "NamedValue:sname{StringValue:s1} "
         "StringValue:x1 StringValue:x2}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "parameters after the names"},
        {".replace subckt a vamod pinmap name x1\n",
         "IgnoreNode:replace{NamedValue:subckt{IntegerValue:1} StringValue:a "
         "NamedValue:vamod{IntegerValue:1} "
         "NamedValue:pinmap{NamedValue:name{IntegerValue:1}} StringValue:x1}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "one name, a second type"},
        {".replace subckt a tname b x1\n",
         "IgnoreNode:replace{NamedValue:subckt{IntegerValue:1} StringValue:a "
         "NamedValue:tname{StringValue:b} "
         "StringValue:x1}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "a type, a name, parameters"},
        {".replace vamod stype subckt all( reg( x.* ) )\n",
         "IgnoreNode:replace{NamedValue:vamod{IntegerValue:1} "
         "NamedValue:stype{NamedValue:subckt{IntegerValue:1}} "
         "NamedValue:all{NamedValue:reg{StringValue:x.*}}}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "a type and parameters, a pattern"},
        {".replace tname t sname s all( wcrd( x* ) ) except( xreg( x1.* ) )\n",
         "IgnoreNode:replace{NamedValue:tname{StringValue:t} NamedValue:sname{StringValue:s} "
         "NamedValue:all{NamedValue:wcrd{StringValue:x*} "
         "NamedValue:except{NamedValue:xreg{StringValue:x1.*}}}}",
         "PARSER-4 .REPLACE statement is not supported at this time.", true,
         "parameters only, all but some"},
    });
}

TEST(UnsupportedStatements, NeighbouringLinesStay) {
    // Only the refused line is skipped; the statements around it stay.
    auto r = voltaic3_testing::parse_netlist("title\n.temp 1\n.probe x\n.temp 2\n.end\n");
    // One refused line is enough to make the whole parse report failure, even though the tree is
    // filled.
    EXPECT_FALSE(r.ok);
    // The tree is read after a failed parse, so a root must come back in that case too. The two
    // temperatures stay in source order with nothing between them for .probe.
    EXPECT_EQ(voltaic3_testing::one_line_children(*r.root),
              "Title:title NamedValue:granite::temp{IntegerValue:1} "
              "NamedValue:granite::temp{IntegerValue:2}");
}

TEST(UnsupportedStatements, EndWithoutFinalLineBreak) {
    // The input stops right after .end, so the statement has to be recognised at the end of the
    // text without a newline to close it.
    auto r = voltaic3_testing::parse_netlist("title\n.temp 1\n.end");
    EXPECT_TRUE(r.ok);
    // The .end line adds no node of its own, which leaves the title and the one temperature.
    EXPECT_EQ(voltaic3_testing::one_line_children(*r.root),
              "Title:title NamedValue:granite::temp{IntegerValue:1}");
}

} // namespace

TEST(UnsupportedStatements, CheckIsReadAndDropped) {
    // Both rows expect a node without children: the output lists, the limits, the (0 5) window and
    // warnall must be accepted by the grammar but leave no trace in the tree.
    check_rows({
        {".CHECK tr v(out) error(min 0 max 5)\n", "IgnoreNode:check",
         "PARSER-4 .CHECK statement is not supported.", true,
         "an output list and limits, then a bare node"},
        {".check dc (0 5) v(a) v(b) warn(max 1) warnall\n", "IgnoreNode:check",
         "PARSER-4 .CHECK statement is not supported.", true,
         "a start/stop window and a warning flag"},
    });
}
