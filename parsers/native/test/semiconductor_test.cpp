// Diode, bipolar, JFET and MOSFET statements: pins, master, unit, positional values and the
// parameter keywords of each device.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using voltaic3_testing::parse_statements;

// One row of a test table. For error cases `expected` holds the complete message; for tree cases
// it stays empty, because those trees are joined from std::string pieces and travel as the second
// half of a pair. `why` labels a failing case.
struct tree_case {
    char const* input;
    char const* expected;
    char const* why;
};

// Each pin is a node indented by two spaces with its net name as a child indented by four. Every
// fragment ends in a newline, so fragments can be joined with + in the order the nodes are
// expected. The nets are lower case even where the input is not, as with "D1 A B DMOD".
std::string const pins2 = "  evPin\n    evStringValue \"a\"\n  evPin\n    evStringValue \"b\"\n";
std::string const pins3 = "  evPin\n    evStringValue \"c\"\n  evPin\n    evStringValue \"b\"\n  "
                          "evPin\n    evStringValue \"e\"\n";
// Shared by the MOSFET and the four-pin JFET cases, so inputs that use it must name their nets d,
// g, s and b in that order.
std::string const pins4 = "  evPin\n    evStringValue \"d\"\n  evPin\n    evStringValue \"g\"\n"
                          "  evPin\n    evStringValue \"s\"\n  evPin\n    evStringValue \"b\"\n";
// Expected directly after the master of a diode, bipolar transistor or MOSFET. The JFET trees
// leave it out.
std::string const unit = "  evNamedValue \"granite::unit\"\n    evStringValue \"um\"\n";

// Builds the two sibling nodes of the master. An integer model name such as 12 is expected as the
// quoted name "12", in the same form as an identifier.
std::string model(char const* name) {
    return std::string("  evInstanceMaster \"") + name + "\"\n  evInstanceMasterType \"model\"\n";
}
// Builds a named value with its typed child: entry("area", "evIntegerValue", "2") gives an
// evNamedValue "area" line and, two spaces deeper, evIntegerValue "2". Values without a name are
// written out in the tests, since they sit directly at the two-space level.
std::string entry(char const* name, char const* type, char const* value) {
    return std::string("  evNamedValue \"") + name + "\"\n    " + type + " \"" + value + "\"\n";
}

// Compares the whole printed tree, so a missing, extra or reordered node fails the case. The
// expectations don't stop the loop, and later cases still run.
void check_trees(std::initializer_list<std::pair<tree_case, std::string>> cases) {
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        // A successful parse must produce no messages; printing each one shows the parser's own
        // reason beside the tree difference.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// Expects a failed parse with exactly one message, compared in full, including its source range
// and any list of expected tokens.
void check_errors(std::initializer_list<tree_case> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        // The assertion guards the index below: with no messages it returns from this helper
        // before messages[0] is read. The remaining cases of the table are then not run.
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], c.expected);
    }
}

// Values keep their source order and are not merged: "2 area=3" gives area 2 and then area 3. The
// unknown keyword foo is kept, with its value marked as a possible expression.
TEST(DiodeStatement, Trees) {
    check_trees({
        {{"D1 A B DMOD\n", "", "a diode with its model and unit"},
         "evInstance \"d1\"\n" + pins2 + model("dmod") + unit},
        {{"d1 a b dm 2 area=3 off\n", "", "positional area first, then area=, off holds 1"},
         "evInstance \"d1\"\n" + pins2 + model("dm") + unit + entry("area", "evIntegerValue", "2") +
             entry("area", "evIntegerValue", "3") + entry("off", "evIntegerValue", "1")},
        {{"d1 (a b) 12 pj=1 temp=27 m=2 mi=1 noise=0 ic=0.5 foo=bar\n", "",
          "integer model name and every keyword"},
         "evInstance \"d1\"\n" + pins2 + model("12") + unit + entry("pj", "evIntegerValue", "1") +
             entry("temp", "evIntegerValue", "27") + entry("m", "evIntegerValue", "2") +
             entry("mi", "evIntegerValue", "1") + entry("noise", "evIntegerValue", "0") +
             entry("ic", "evDoubleValue", "0.5") +
             entry("foo", "evStringButMightBeExpressionValue", "bar")},
        {{"d1 a b pmod m=1 m=2\n", "",
          "a model starting with p stays a model; repeated keywords stay"},
         "evInstance \"d1\"\n" + pins2 + model("pmod") + unit + entry("m", "evIntegerValue", "1") +
             entry("m", "evIntegerValue", "2")},
    });
}

// Ranges are line:column pairs counted from 1. "d1 a b" has six characters, so its end-of-line
// token starts at 1:7 and reaches 2:1.
TEST(DiodeStatement, Errors) {
    check_errors({
        {"d1 a b\n",
         "granite/parser/error PARSER-3 t.vlt[1:7-2:1] | end-of-line | identifier, integer number, "
         "argument list",
         "a diode needs a model"},
        {"d1 a b dm 1 2\n", "granite/parser/error PARSER-2 t.vlt[1:13-1:13] | integer number \"2\"",
         "one positional area only"},
    });
}

// Whether a word is a pin or the model depends on what follows it. In "c b e off qm" and "c b e 4
// qm" the word before qm becomes a fourth pin. A positional 1.5 stays an unnamed value, unlike the
// diode's area, and "ic=0.1 0.2" is split into icvbe and icvce.
TEST(BjtStatement, Trees) {
    check_trees({
        {{"q1 c b e qm\n", "", "three pins and the unit"},
         "evInstance \"q1\"\n" + pins3 + model("qm") + unit},
        {{"q1 c b e off qm 1.5 ic=0.1 0.2 heat=1 off\n", "",
          "off among the pins is a net, after the model the flag"},
         "evInstance \"q1\"\n" + pins3 + "  evPin\n    evStringValue \"off\"\n" + model("qm") +
             unit + "  evDoubleValue \"1.5\"\n" + entry("icvbe", "evDoubleValue", "0.1") +
             entry("icvce", "evDoubleValue", "0.2") + entry("heat", "evIntegerValue", "1") +
             entry("off", "evIntegerValue", "1")},
        {{"q2 (c b e) 12 area=2 temp=1 dtemp=2 m=3 mi=4 noise=5 x=y\n", "",
          "parenthesised pins, integer model"},
         "evInstance \"q2\"\n" + pins3 + model("12") + unit + entry("area", "evIntegerValue", "2") +
             entry("temp", "evIntegerValue", "1") + entry("dtemp", "evIntegerValue", "2") +
             entry("m", "evIntegerValue", "3") + entry("mi", "evIntegerValue", "4") +
             entry("noise", "evIntegerValue", "5") +
             entry("x", "evStringButMightBeExpressionValue", "y")},
        {{"q3 c b e 4 qm {a*2}\n", "",
          "an integer fourth pin before the model; a bare expression value"},
         "evInstance \"q3\"\n" + pins3 + "  evPin\n    evStringValue \"4\"\n" + model("qm") + unit +
             "  evExpressionValue \"a*2\"\n"},
    });
}

// With "c b e s t qm" the first four words fill the pins and t takes the place of the model, so
// the error points at qm in column 14.
TEST(BjtStatement, Errors) {
    check_errors({
        {"q1 c b\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-line",
         "two pins are too few"},
        {"q1 c b e s t qm\n", "granite/parser/error PARSER-2 t.vlt[1:14-1:15] | identifier \"qm\"",
         "five pins are too many"},
        {"q1 c b e qm ic=1\n", "granite/parser/error PARSER-2 t.vlt[1:17-2:1] | end-of-line",
         "ic needs two values"},
    });
}

// After three pins, "jm off" makes jm the fourth pin and off the model, while "jm 2" keeps jm as
// the model and 2 as a bare value. The off flag is therefore tested after a parameter or after
// four pins.
TEST(JfetStatement, Trees) {
    std::string const j3 = "  evPin\n    evStringValue \"d\"\n  evPin\n    evStringValue \"g\"\n  "
                           "evPin\n    evStringValue \"s\"\n";
    check_trees({
        {{"j1 d g s jm\n", "", "no unit entry"}, "evInstance \"j1\"\n" + j3 + model("jm")},
        {{"j1 d g s jm 2 ic=1 2 off\n", "", "bare value, ic as two entries, off after a parameter"},
         "evInstance \"j1\"\n" + j3 + model("jm") + "  evIntegerValue \"2\"\n" +
             entry("icvds", "evIntegerValue", "1") + entry("icvgs", "evIntegerValue", "2") +
             entry("off", "evIntegerValue", "1")},
        {{"j2 d g s b jm off\n", "", "off right after the model of a four-pin jfet"},
         "evInstance \"j2\"\n" + pins4 + model("jm") + entry("off", "evIntegerValue", "1")},
        {{"j4 d g s jm off\n", "",
          "off right after the model of a three-pin jfet is read as a four-pin jfet's model"},
         "evInstance \"j4\"\n" + j3 + "  evPin\n    evStringValue \"jm\"\n" + model("off")},
        {{"j3 (d g s b) 7 area=1 temp=2 m=3 mi=4 noise=5\n", "",
          "parenthesised four pins and integer model"},
         "evInstance \"j3\"\n" + pins4 + model("7") + entry("area", "evIntegerValue", "1") +
             entry("temp", "evIntegerValue", "2") + entry("m", "evIntegerValue", "3") +
             entry("mi", "evIntegerValue", "4") + entry("noise", "evIntegerValue", "5")},
    });
}

// The message gives "heat" without a token kind in front, unlike identifier "qm" in the bipolar
// errors.
TEST(JfetStatement, Errors) {
    check_errors({
        {"j1 d g s jm heat=1\n", "granite/parser/error PARSER-2 t.vlt[1:13-1:16] | \"heat\"",
         "heat belongs to the bipolar transistor only"},
        {"j1 d g\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-line",
         "two pins are too few"},
    });
}

// One "ic=1 2 3" must give the same three names, icvds, icvgs and icvbs, that can also be written
// as separate keywords. A value with a suffix such as 1u is expected as a double with its text
// unchanged, not scaled.
TEST(MosfetStatement, Trees) {
    check_trees({
        {{"M1 D G S B NCH\n", "", "four pins, model and unit"},
         "evInstance \"m1\"\n" + pins4 + model("nch") + unit},
        {{"m1 d g s b nch l=1u w=2u ic=1 2 3 esdmod off p=q\n", "",
          "ic as three entries; flags hold 1"},
         "evInstance \"m1\"\n" + pins4 + model("nch") + unit + entry("l", "evDoubleValue", "1u") +
             entry("w", "evDoubleValue", "2u") + entry("icvds", "evIntegerValue", "1") +
             entry("icvgs", "evIntegerValue", "2") + entry("icvbs", "evIntegerValue", "3") +
             entry("esdmod", "evIntegerValue", "1") + entry("off", "evIntegerValue", "1") +
             entry("p", "evStringButMightBeExpressionValue", "q")},
        {{"m2 (d g s b) 5 ad=1 as=2 asd=3 ass=4 sa=5 sb=6 cgb=7 cgd=8 cgs=9 icvds=1 icvgs=2 "
          "icvbs=3\n",
          "", "parenthesised pins, integer model, geometry keywords"},
         "evInstance \"m2\"\n" + pins4 + model("5") + unit + entry("ad", "evIntegerValue", "1") +
             entry("as", "evIntegerValue", "2") + entry("asd", "evIntegerValue", "3") +
             entry("ass", "evIntegerValue", "4") + entry("sa", "evIntegerValue", "5") +
             entry("sb", "evIntegerValue", "6") + entry("cgb", "evIntegerValue", "7") +
             entry("cgd", "evIntegerValue", "8") + entry("cgs", "evIntegerValue", "9") +
             entry("icvds", "evIntegerValue", "1") + entry("icvgs", "evIntegerValue", "2") +
             entry("icvbs", "evIntegerValue", "3")},
        {{"m3 d g s b nch m=1 mi=2 noise=3 rdd=4 rss=5 temp=6 nrd=7 nrs=8 pd=9 ps=10\n", "",
          "the other keywords"},
         "evInstance \"m3\"\n" + pins4 + model("nch") + unit + entry("m", "evIntegerValue", "1") +
             entry("mi", "evIntegerValue", "2") + entry("noise", "evIntegerValue", "3") +
             entry("rdd", "evIntegerValue", "4") + entry("rss", "evIntegerValue", "5") +
             entry("temp", "evIntegerValue", "6") + entry("nrd", "evIntegerValue", "7") +
             entry("nrs", "evIntegerValue", "8") + entry("pd", "evIntegerValue", "9") +
             entry("ps", "evIntegerValue", "10")},
    });
}

// In "d g s nch" the word nch is taken as the fourth pin, so the parser reaches the line end at
// column 13 still wanting a model.
TEST(MosfetStatement, Errors) {
    check_errors({
        {"m1 d g s nch\n",
         "granite/parser/error PARSER-3 t.vlt[1:13-2:1] | end-of-line | identifier, integer "
         "number, argument list",
         "three pins are too few"},
        {"m1 d g s b nch 2\n",
         "granite/parser/error PARSER-2 t.vlt[1:16-1:16] | integer number \"2\"",
         "a positional value is not part of the mosfet"},
        {"m1 d g s b nch ic=1 2\n", "granite/parser/error PARSER-2 t.vlt[1:22-2:1] | end-of-line",
         "ic needs three values"},
    });
}

TEST(SemiconductorStatement, LocationsAndFaultyLines) {
    auto r = parse_statements("d1 a b dm area=1\nm1 d g s b\nq1 c b e qm\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.tree(true), "evInstance \"d1\" [t.vlt[1:1-1:17]]\n" + pins2 + model("dm") + unit +
                                entry("area", "evIntegerValue", "1") +
                                "evInstance \"q1\" [t.vlt[3:1-3:12]]\n" + pins3 + model("qm") +
                                unit);
    // The faulty line reports once, and its neighbours add no follow-up messages.
    EXPECT_EQ(r.messages.size(), 1U);
}

} // namespace
