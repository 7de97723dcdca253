// Subcircuit definitions and instances: the trees of small netlists and their errors.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic3_testing::parse_statements;

// The same row shape as in the source tests; the unnamed namespace keeps the two definitions apart
// when both files are linked into one program.
struct tree_case {
    std::string input;
    std::string expected;
    std::string why;
};

// With locations set, the dump adds the source range to subcircuits and instances, so the expected
// text must hold it too. The flag covers a whole table, and rows with and without ranges can't be
// mixed in one call.
void expect_trees(std::vector<tree_case> const& cases, bool locations = false) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why + ": " + c.input);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(locations), c.expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

TEST(SubcircuitStatements, Definitions) {
    // Body statements become children of the evSubcircuit in written order, each one level deeper
    // than at the top. A .param there leaves its named value directly in the definition, while
    // options are wrapped in an evNetlistContainer. The bus d[0:2] includes both ends and gives
    // three pins. For the resistor the master follows the parameters.
    expect_trees({
        {".SUBCKT amp in out vdd p1=1 p2={2*p1}\nR1 in out 1k\n.ENDS\n",
         "evSubcircuit \"amp\"\n"
         "  evPin\n    evStringValue \"in\"\n  evPin\n    evStringValue \"out\"\n  evPin\n    "
         "evStringValue \"vdd\"\n"
         "  evNamedValue \"p1\"\n    evIntegerValue \"1\"\n  evNamedValue \"p2\"\n    "
         "evExpressionValue \"2*p1\"\n"
         "  evInstance \"r1\"\n    evPin\n      evStringValue \"in\"\n    evPin\n      "
         "evStringValue \"out\"\n"
         "    evNamedValue \"r\"\n      evDoubleValue \"1k\"\n    evInstanceMaster \"resistor\"\n"
         "    evInstanceMasterType \"device\"\n",
         "pins, then parameters, then the body"},
        {".subckt empty\n.ends\n", "evSubcircuit \"empty\"\n",
         "no pins, no parameters, no body: no children"},
        {".subckt outer a\n\n.subckt inner b\n.ends inner\n* note\n.ends outer\n",
         "evSubcircuit \"outer\"\n  evPin\n    evStringValue \"a\"\n  evSubcircuit \"inner\"\n    "
         "evPin\n"
         "      evStringValue \"b\"\n",
         "a definition nests in a body; blank and comment lines add nothing"},
        {".subckt amp\n.ends other_name\n", "evSubcircuit \"amp\"\n",
         "another name after .ENDS is accepted silently"},
        {".subckt s a\n.param k=2\n.global vdd gnd\n.options reltol=1e-4\n.ends\n",
         "evSubcircuit \"s\"\n  evPin\n    evStringValue \"a\"\n  evNamedValue \"k\"\n    "
         "evIntegerValue \"2\"\n"
         "  evGlobalNet\n    evStringValue \"vdd\"\n    evStringValue \"gnd\"\n  "
         "evNetlistContainer\n"
         "    evOption \"reltol\"\n      evDoubleValue \"1e-4\"\n",
         "parameter, global and option statements in a body"},
        {".subckt b d[0:2]\n.ends\n",
         "evSubcircuit \"b\"\n  evPin\n    evStringValue \"d[0]\"\n  evPin\n    evStringValue "
         "\"d[1]\"\n  evPin\n"
         "    evStringValue \"d[2]\"\n",
         "a bus among the pins is expanded"},
    });
}

TEST(SubcircuitStatements, Locations) {
    // The end column of a range lies one past the last character. The text .ENDS amp has nine
    // characters, so the definition ends at 3:10; R1 in out 1k has twelve and ends at 2:13; the X1
    // line has fourteen and ends at 1:15.
    expect_trees(
        {{".SUBCKT amp in p1=1\nR1 in out 1k\n.ENDS amp\n\n",
          "evSubcircuit \"amp\" [t.vlt[1:1-3:10]]\n  evPin\n    evStringValue \"in\"\n  "
          "evNamedValue \"p1\"\n"
          "    evIntegerValue \"1\"\n  evInstance \"r1\" [t.vlt[2:1-2:13]]\n    evPin\n"
          "      evStringValue \"in\"\n    evPin\n      evStringValue \"out\"\n    evNamedValue "
          "\"r\"\n"
          "      evDoubleValue \"1k\"\n    evInstanceMaster \"resistor\"\n    evInstanceMasterType "
          "\"device\"\n",
          "the definition spans .SUBCKT to the end of the .ENDS line, not the blank line after it"},
         {"X1 a b amp w=1\n",
          "evInstance \"x1\" [t.vlt[1:1-1:15]]\n  evPin\n    evStringValue \"a\"\n  evPin\n"
          "    evStringValue \"b\"\n  evInstanceMaster \"amp\"\n  evNamedValue \"w\"\n    "
          "evIntegerValue \"1\"\n",
          "an instance spans its name to the end of its parameters"}},
        true);
}

TEST(SubcircuitStatements, Instances) {
    // The last plain word before the parameters is the master and the words before it are pins, so
    // X1 amp has none. Unlike a resistor, a subcircuit instance lists its master ahead of its
    // parameters. Braces normally give an evExpressionValue; the softer type in the first row
    // needs both a pin and a parameter name that contains model.
    expect_trees({
        {"X1 a b amp model={nch} w=1u\n",
         "evInstance \"x1\"\n  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
         "  evInstanceMaster \"amp\"\n  evNamedValue \"model\"\n    "
         "evStringButMightBeExpressionValue \"nch\"\n"
         "  evNamedValue \"w\"\n    evDoubleValue \"1u\"\n",
         "an expression under a name holding model may be a model name; w keeps its type"},
        {"X1 amp model={nch}\n",
         "evInstance \"x1\"\n  evInstanceMaster \"amp\"\n  evNamedValue \"model\"\n    "
         "evExpressionValue \"nch\"\n",
         "without pins there is no model test"},
        {"X1 a b amp m=4\n",
         "evInstance \"x1\"\n  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n"
         "  evInstanceMaster \"amp\"\n  evNamedValue \"granite::inst_multiplicity\"\n    "
         "evIntegerValue \"4\"\n",
         "m= is the multiplicity"},
        {"X1 a AMP p=1 m=2 q=3\n",
         "evInstance \"x1\"\n  evPin\n    evStringValue \"a\"\n  evInstanceMaster \"amp\"\n  "
         "evNamedValue \"p\"\n"
         "    evIntegerValue \"1\"\n  evNamedValue \"granite::inst_multiplicity\"\n    "
         "evIntegerValue \"2\"\n"
         "  evNamedValue \"q\"\n    evIntegerValue \"3\"\n",
         "the multiplicity keeps its place among the parameters; no parameter is lost; the master "
         "is lower-cased"},
    });
}

TEST(SubcircuitStatements, ErrorsInBodies) {
    // A bad line in a body is skipped and reported; the next bad line is reported again.
    auto const r = parse_statements(".subckt s a\nR1 a\nR2 a b 1\nR3\n.ends\nR4 a b 2\n");
    EXPECT_FALSE(r.ok);
    // Stops the test unless there are exactly two messages, which also guards the two index
    // accesses below.
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], "granite/parser/error PARSER-2 t.vlt[2:5-3:1] | end-of-line");
    EXPECT_EQ(r.messages[1], "granite/parser/error PARSER-2 t.vlt[4:3-5:1] | end-of-line");
    std::string const tree = r.tree();
    // The text runs from the pin straight to r2, so this also shows that the broken R1 left no
    // node between them.
    EXPECT_NE(
        tree.find("evSubcircuit \"s\"\n  evPin\n    evStringValue \"a\"\n  evInstance \"r2\""),
        std::string::npos)
        << tree;
    // The newline directly before evInstance means no indentation: r4 is at the top level, so
    // .ends still closed the definition after the errors.
    EXPECT_NE(tree.find("\nevInstance \"r4\""), std::string::npos) << tree;
}

} // namespace

// Statements of other families that may stand in subcircuit and .IF bodies.
TEST(SubcircuitStatements, BodiesTakeModelsAndOtherBodyStatements) {
    struct row {
        // The needle is a piece of the dump, not the whole tree.
        std::string input, needle, why;
    };
    // The two leading spaces in the first two needles demand that the node is nested and not at
    // the top level. The .IF row has none, so it checks that the model is there but not how deep.
    std::vector<row> const rows{
        {".subckt s a\n.model dm d is=1e-14\nD1 a 0 dm\n.ends\n", "  evModel \"dm\"",
         "a model in a subcircuit body"},
        {".subckt s a\n.width out=80\nR1 a 0 1\n.ends\n", "  evIgnoreNode \"width\"",
         ".WIDTH in a body"},
        {".if (1)\n.model dm d is=1e-14\n.endif\n", "evModel \"dm\"", "a model in an .IF body"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        auto const res = parse_statements(r.input);
        EXPECT_TRUE(res.ok);
        for (auto const& m : res.messages)
            ADD_FAILURE() << m;
        EXPECT_NE(res.tree().find(r.needle), std::string::npos) << res.tree();
    }
}

TEST(SubcircuitStatements, UnsupportedStatementInABodySkipsOnlyItsLine) {
    auto const r = parse_statements(".subckt s a\n.nosuchthing 1 2\nR1 a 0 1\n.ends\n");
    EXPECT_FALSE(r.ok);
    // Needed before messages[0] is read, which would be undefined on an empty vector.
    ASSERT_FALSE(r.messages.empty());
    EXPECT_NE(r.messages[0].find("Unsupported control statement"), std::string::npos)
        << r.messages[0];
    EXPECT_NE(r.tree().find("evSubcircuit \"s\""), std::string::npos) << r.tree();
    // The search text has no indentation, so it shows that R1 was kept, not at which level.
    EXPECT_NE(r.tree().find("evInstance \"r1\""), std::string::npos)
        << "the next line is kept: " << r.tree();
}
