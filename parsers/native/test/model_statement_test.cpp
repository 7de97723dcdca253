// .MODEL and .PARAMSET statements: the model node with its kind, polarity, level and parameters,
// the multi-conductor line and module forms, and parameter sets.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::parse_statements;

// The expected field is a complete tree in the Trees test and a complete message in the Errors
// test; why names the row when a check fails.
struct tree_case {
    char const* input;
    char const* expected;
    char const* why;
};

// Kind, polarity and level become nodes of their own (evModelMaster, evModelType, evModelLevel),
// while other parameters are named values. A word without a value is a flag holding 1, except in a
// module model, where it stays a bare string.
TEST(ModelStatement, Trees) {
    // Parameters appear in source order, and a level keeps its place among them, as in the d2 row.
    // The polarity of a built-in kind follows the master, but that of a free type name comes after
    // all parameters: x1 has type=-1, then a=2, then evModelType "p", and the type entry itself
    // stays. In the q3 row (3) has no name and so becomes a second value of nf, whereas (vaf=4)
    // opens a new parameter.
    tree_case const cases[] = {
        {".model d1 d (is=1e-14 n=1.05)\n",
         "evModel \"d1\"\n  evModelMaster \"diode\"\n  evNamedValue \"is\"\n    evDoubleValue "
         "\"1e-14\"\n"
         "  evNamedValue \"n\"\n    evDoubleValue \"1.05\"\n",
         "a diode kind has no polarity; parentheses add no node"},
        {".MODEL Q1 NPN(BF=100 LATERAL)\n",
         "evModel \"q1\"\n  evModelMaster \"bjt\"\n  evModelType \"n\"\n  evNamedValue \"bf\"\n    "
         "evIntegerValue \"100\"\n"
         "  evNamedValue \"lateral\"\n    evIntegerValue \"1\"\n",
         "bipolar polarity and the lateral flag; names lower-cased"},
        {".model q2 pnp level=2\n",
         "evModel \"q2\"\n  evModelMaster \"bjt\"\n  evModelType \"p\"\n  evModelLevel \"2\"\n",
         "pnp polarity and level"},
        {".model m1 nmh level=54 version=4.5 esdmod chargem linlins linstps stplins stpstps "
         "scalepn\n",
         "evModel \"m1\"\n  evModelMaster \"mosfet\"\n  evModelType \"n\"\n  evModelLevel \"54\"\n"
         "  evNamedValue \"version\"\n    evDoubleValue \"4.5\"\n"
         "  evNamedValue \"esdmod\"\n    evIntegerValue \"1\"\n  evNamedValue \"chargem\"\n    "
         "evIntegerValue \"1\"\n"
         "  evNamedValue \"linlins\"\n    evIntegerValue \"1\"\n  evNamedValue \"linstps\"\n    "
         "evIntegerValue \"1\"\n"
         "  evNamedValue \"stplins\"\n    evIntegerValue \"1\"\n  evNamedValue \"stpstps\"\n    "
         "evIntegerValue \"1\"\n"
         "  evNamedValue \"scalepn\"\n    evIntegerValue \"1\"\n",
         "nmh is an n-type mosfet like nmos; every mos flag holds 1"},
        {".model m2 pmos\n", "evModel \"m2\"\n  evModelMaster \"mosfet\"\n  evModelType \"p\"\n",
         "pmos without parameters"},
        {".model m3 pmh\n", "evModel \"m3\"\n  evModelMaster \"mosfet\"\n  evModelType \"p\"\n",
         "pmh is a p-type mosfet"},
        {".model j1 njf\n.model j2 pjf\n",
         "evModel \"j1\"\n  evModelMaster \"jfet\"\n  evModelType \"n\"\n"
         "evModel \"j2\"\n  evModelMaster \"jfet\"\n  evModelType \"p\"\n",
         "jfet polarities"},
        {".model r1 r level=2 7 tc1=1\n",
         "evModel \"r1\"\n  evModelMaster \"resistor\"\n  evModelLevel \"2\"\n  evNamedValue "
         "\"tc1\"\n    evIntegerValue \"1\"\n",
         "a general level with several values keeps the first value's text only"},
        {".model c1 c (a=1) (b=2 3)\n",
         "evModel \"c1\"\n  evModelMaster \"capacitor\"\n  evNamedValue \"a\"\n    evIntegerValue "
         "\"1\"\n"
         "  evNamedValue \"b\"\n    evIntegerValue \"2\"\n    evIntegerValue \"3\"\n",
         "parentheses around single parameters are ignored; a value list stays under one name"},
        {".model q3 npn bf=100 (is=1 nf=2 (3)) (vaf=4)\n",
         "evModel \"q3\"\n  evModelMaster \"bjt\"\n  evModelType \"n\"\n  evNamedValue \"bf\"\n    "
         "evIntegerValue \"100\"\n"
         "  evNamedValue \"is\"\n    evIntegerValue \"1\"\n  evNamedValue \"nf\"\n    "
         "evIntegerValue \"2\"\n"
         "    evIntegerValue \"3\"\n  evNamedValue \"vaf\"\n    evIntegerValue \"4\"\n",
         "a parenthesis right after a value opens the next parameter or holds a further value"},
        {".model d2 d is=1 (level=2) (n=1)\n.model m4 nmos u0=1 (level=3)\n.model l2 w n=1 "
         "(lumps=2)\n",
         "evModel \"d2\"\n  evModelMaster \"diode\"\n  evNamedValue \"is\"\n    evIntegerValue "
         "\"1\"\n"
         "  evModelLevel \"2\"\n  evNamedValue \"n\"\n    evIntegerValue \"1\"\n"
         "evModel \"m4\"\n  evModelMaster \"mosfet\"\n  evModelType \"n\"\n  evNamedValue \"u0\"\n"
         "    evIntegerValue \"1\"\n  evModelLevel \"3\"\n"
         "evModel \"l2\"\n  evNamedValue \"w\"\n    evNamedValue \"n\"\n      evIntegerValue "
         "\"1\"\n"
         "    evNamedValue \"lumps\"\n      evIntegerValue \"2\"\n",
         "a parameter opened by a parenthesis in every kind of list"},
        {".model i1 l\n.model t1 ltra r=0.1\n",
         "evModel \"i1\"\n  evModelMaster \"inductor\"\nevModel \"t1\"\n  evModelMaster "
         "\"transmission_line_lossy\"\n"
         "  evNamedValue \"r\"\n    evDoubleValue \"0.1\"\n",
         "inductor and lossy line kinds"},
        {".model l1 w modeltype=rlgc n=2 lumps=10\n",
         "evModel \"l1\"\n  evNamedValue \"w\"\n    evNamedValue \"modeltype\"\n      "
         "evStringValue \"rlgc\"\n"
         "    evNamedValue \"n\"\n      evIntegerValue \"2\"\n    evNamedValue \"lumps\"\n      "
         "evIntegerValue \"10\"\n",
         "a line model has no master; its parameters sit under the one named value w"},
        {".model va1 va MyMod (a=1 Flag)\n",
         "evParamset \"va1\"\n  evInstanceMaster \"mymod\"\n  evInstanceMasterType \"hdl\"\n"
         "  evNamedValue \"a\"\n    evIntegerValue \"1\"\n  evStringValue \"Flag\"\n",
         "a module model becomes a parameter set; a bare identifier keeps its case"},
        {".model x1 foo type=-1 a=2\n",
         "evModel \"x1\"\n  evModelMaster \"foo\"\n  evNamedValue \"type\"\n    evIntegerValue "
         "\"-1\"\n"
         "  evNamedValue \"a\"\n    evIntegerValue \"2\"\n  evModelType \"p\"\n",
         "a free type name takes its polarity from type=-1"},
        {".model x2 bar type=n\n",
         "evModel \"x2\"\n  evModelMaster \"bar\"\n  evNamedValue \"type\"\n    "
         "evStringButMightBeExpressionValue \"n\"\n"
         "  evModelType \"n\"\n",
         "a free type name takes its polarity from type=n"},
        {".paramset ps1 res r=5 tc=x\n",
         "evParamset \"ps1\"\n  evInstanceMaster \"res\"\n  evNamedValue \"r\"\n    evIntegerValue "
         "\"5\"\n"
         "  evNamedValue \"tc\"\n    evStringButMightBeExpressionValue \"x\"\n",
         "a parameter set names its master; an identifier value may be an expression"},
    };
    // All rows run even if one fails, since only non-fatal checks are used, and any message counts
    // as a failure although the parse succeeded.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), c.expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// End columns are one past the last character: ".model d1 d is=1" has 16 characters and ends at
// 17, ".paramset p1 m a=1" has 18 and ends at 19. Only the statement nodes print a location, not
// the nodes below them.
TEST(ModelStatement, LocationRunsToTheParameterList) {
    auto r = parse_statements(".model d1 d is=1\n.paramset p1 m a=1\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(
        r.tree(true),
        "evModel \"d1\" [t.vlt[1:1-1:17]]\n  evModelMaster \"diode\"\n  evNamedValue \"is\"\n"
        "    evIntegerValue \"1\"\n"
        "evParamset \"p1\" [t.vlt[2:1-2:19]]\n  evInstanceMaster \"m\"\n  evNamedValue \"a\"\n"
        "    evIntegerValue \"1\"\n");
}

// In the first row the second number is the faulty token, in column 24; the same form is accepted
// for a resistor model in the Trees test, so the limit to one level value belongs to the mosfet
// list. The other two rows stop where the missing word should stand, right after the last
// character of the line.
TEST(ModelStatement, Errors) {
    tree_case const cases[] = {
        {".model m2 nmos level=2 3\n",
         "granite/parser/error PARSER-2 t.vlt[1:24-1:24] | integer number \"3\"",
         "the level keyword takes one value"},
        {".paramset p1\n", "granite/parser/error PARSER-2 t.vlt[1:13-2:1] | end-of-line",
         "a parameter set needs a master"},
        {".model\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-file",
         "a model needs a name"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        // One fault gives one message, without follow-up errors. The assert also protects the
        // index below.
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], c.expected);
    }
}

// The second value of level makes the middle statement faulty. Parsing goes on with the next
// statement, so the overall result is false while the models before and after are kept, and the
// faulty one leaves no partial node behind.
TEST(ModelStatement, StatementsAroundAFaultyModelStay) {
    auto r = parse_statements(".model a d\n.model b nmos level=1 2\n.model c d\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(
        r.tree(),
        "evModel \"a\"\n  evModelMaster \"diode\"\nevModel \"c\"\n  evModelMaster \"diode\"\n");
}

} // namespace
