// Transmission lines (lossless, lossy, multi-conductor) and n-ports: pins, pin roles, entries,
// masters and the multi-conductor pin-count check.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using voltaic3_testing::parse_statements;

// The expected field is read by check_errors only, as the full message text. Rows for check_trees
// leave it empty and pass the tree as the second half of the pair, because that text is put
// together at run time and needs a std::string.
struct tree_case {
    char const* input;
    char const* expected;
    char const* why;
};

// Expected text of pins given by position. The two leading blanks make each pin a direct child of
// the instance, so the result can be appended straight after the evInstance line.
std::string pins(std::initializer_list<char const*> nets) {
    std::string out;
    for (char const* net : nets)
        out += std::string("  evPin\n    evStringValue \"") + net + "\"\n";
    return out;
}
// Expected text of pins that carry a role: the role is a named value between the pin and its net,
// which puts the net one level deeper than in pins(). The list order is the order expected in the
// tree.
std::string roles(std::initializer_list<std::pair<char const*, char const*>> named) {
    std::string out;
    for (auto const& [role, net] : named)
        out += std::string("  evPin\n    evNamedValue \"") + role + "\"\n      evStringValue \"" +
               net + "\"\n";
    return out;
}
// Covers a parameter with exactly one value. An entry with a further child, such as f with a
// nested nl, has to be spelled out in its row.
std::string entry(char const* name, char const* type, char const* value) {
    return std::string("  evNamedValue \"") + name + "\"\n    " + type + " \"" + value + "\"\n";
}
// The master of a built-in device, expected after all pins and parameters, thus the last part of a
// row.
std::string device(char const* name) {
    return std::string("  evInstanceMaster \"") + name + "\"\n  evInstanceMasterType \"device\"\n";
}

// Compares the whole tree, and turns every message into a failure, so a row fails on a mere
// warning even if the parse succeeds and the tree is right.
void check_trees(std::initializer_list<std::pair<tree_case, std::string>> cases) {
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// A rejected statement must leave no partial node and fire exactly one message, compared in full
// with its location. The size is asserted because the next line indexes the list; when it fails,
// the helper returns and the remaining rows are not run.
void check_errors(std::initializer_list<tree_case> cases) {
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.tree(), "");
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], c.expected);
    }
}

// Entries follow the source order, also where one parameter gives several: ic=1 2 3 4 becomes
// icv1=1, ici1=2, icv2=3, ici2=4 at the place of ic, before z0. Parameters may come before z0, and
// an unknown name such as q is kept as an ordinary entry.
TEST(TransmissionLine, LosslessTrees) {
    check_trees({
        {{"t1 a b c d z0=50 td=1n\n", "", "z0 first, then the parameters after it"},
         "evInstance \"t1\"\n" + pins({"a", "b", "c", "d"}) + entry("z0", "evIntegerValue", "50") +
             entry("td", "evDoubleValue", "1n") + device("tline")},
        {{"t2 (a b c d) td=1 zo=75 f=1g nl=0.5 rel=1 abs=2 m=3 mi=4 q=r\n", "",
          "zo spelling; f with nl nests nl"},
         "evInstance \"t2\"\n" + pins({"a", "b", "c", "d"}) + entry("td", "evIntegerValue", "1") +
             entry("z0", "evIntegerValue", "75") +
             "  evNamedValue \"f\"\n    evDoubleValue \"1g\"\n    evNamedValue \"nl\"\n      "
             "evDoubleValue \"0.5\"\n" +
             entry("rel", "evIntegerValue", "1") + entry("abs", "evIntegerValue", "2") +
             entry("m", "evIntegerValue", "3") + entry("mi", "evIntegerValue", "4") +
             entry("q", "evStringButMightBeExpressionValue", "r") + device("tline")},
        {{"t3 a b c d f=1 ic=1 2 3 4 z0=50\n", "", "f alone has one child; ic gives four entries"},
         "evInstance \"t3\"\n" + pins({"a", "b", "c", "d"}) + entry("f", "evIntegerValue", "1") +
             entry("icv1", "evIntegerValue", "1") + entry("ici1", "evIntegerValue", "2") +
             entry("icv2", "evIntegerValue", "3") + entry("ici2", "evIntegerValue", "4") +
             entry("z0", "evIntegerValue", "50") + device("tline")},
    });
}

// As z0 may follow other parameters, its absence is noticed only at the end of the line, in column
// 16 after the 15 characters of the statement. The range of a repeated z0, 1:17-1:18, includes its
// last column, unlike the locations printed in trees.
TEST(TransmissionLine, LosslessErrors) {
    check_errors({
        {"t1 a b c d td=1\n", "granite/parser/error PARSER-2 t.vlt[1:16-2:1] | end-of-line",
         "z0 is required"},
        {"t1 a b c d z0=1 z0=2\n", "granite/parser/error PARSER-2 t.vlt[1:17-1:18] | \"z0\"",
         "z0 only once"},
    });
}

// The last word is the model and the words before it are pins, with or without parentheses. The
// master type is "model" here, where the lossless and multi-conductor lines have "device".
TEST(TransmissionLine, LossyTrees) {
    check_trees({
        {{"o1 a b c d PLINE\n", "", "the model word starting with p stays a model"},
         "evInstance \"o1\"\n" + pins({"a", "b", "c", "d"}) +
             "  evInstanceMaster \"pline\"\n  evInstanceMasterType \"model\"\n"},
        {{"o2 (a b c d) 5\n", "", "an integer model name"},
         "evInstance \"o2\"\n" + pins({"a", "b", "c", "d"}) +
             "  evInstanceMaster \"5\"\n  evInstanceMasterType \"model\"\n"},
    });
}

// With n conductors the roles run i1 to in, ir, o1 to on, or, which makes 2n+2 pins: six for n=2,
// two for n=0. They are handed out from the left until the pins run out, so four pins with n=2 get
// i1, i2, ir and o1. In w5 the last n=1 decides the roles, i1, ir and o1 for three pins, yet both
// n entries stay in the tree.
TEST(TransmissionLine, MultiConductorTrees) {
    check_trees({
        {{"w1 a b r c d s n=2 l=0.1\n", "", "n=2 and six pins take the six roles"},
         "evInstance \"w1\"\n" +
             roles({{"i1", "a"}, {"i2", "b"}, {"ir", "r"}, {"o1", "c"}, {"o2", "d"}, {"or", "s"}}) +
             entry("n", "evIntegerValue", "2") + entry("l", "evDoubleValue", "0.1") +
             device("mtline")},
        {{"w2 a b r c n=2\n", "", "a short pin list ends the naming without a message"},
         "evInstance \"w2\"\n" + roles({{"i1", "a"}, {"i2", "b"}, {"ir", "r"}, {"o1", "c"}}) +
             entry("n", "evIntegerValue", "2") + device("mtline")},
        {{"w3 x y n=0\n", "", "no conductors: reference pins only"},
         "evInstance \"w3\"\n" + roles({{"ir", "x"}, {"or", "y"}}) +
             entry("n", "evIntegerValue", "0") + device("mtline")},
        {{"w4 a b c d e f g risetime=1n\n", "", "without n the pins stay as written"},
         "evInstance \"w4\"\n" + pins({"a", "b", "c", "d", "e", "f", "g"}) +
             entry("risetime", "evDoubleValue", "1n") + device("mtline")},
        {{"w5 a b c n=5 n=1\n", "", "the last n counts"},
         "evInstance \"w5\"\n" + roles({{"i1", "a"}, {"ir", "b"}, {"o1", "c"}}) +
             entry("n", "evIntegerValue", "5") + entry("n", "evIntegerValue", "1") +
             device("mtline")},
        {{"w7 .i1(a) b c d e n=1\n", "", "a first pin written by name keeps every pin as written"},
         "evInstance \"w7\"\n  evPin\n    evNamedValue \"i1\"\n      evStringValue \"a\"\n" +
             pins({"b", "c", "d", "e"}) + entry("n", "evIntegerValue", "1") + device("mtline")},
        {{"w6 a b rlgcmodel=Rm\n", "", "a model name is lower-cased"},
         "evInstance \"w6\"\n" + pins({"a", "b"}) + entry("rlgcmodel", "evStringValue", "rm") +
             device("mtline")},
    });
}

// The limit is 2n+2 pins: seven exceed the six of n=2, and three exceed the two of n=0. These
// checks need the complete statement, so their location covers it from 1:1 to the start of the
// next line. The last row fails in the grammar instead and points at the end of the line.
TEST(TransmissionLine, MultiConductorErrors) {
    check_errors({
        {"w1 a b r c d s t n=2\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-2:1] | Too many pins for mtline device",
         "seven pins for two conductors"},
        {"w2 a b c n=0\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-2:1] | Too many pins for mtline device",
         "three pins without conductors"},
        {"w3 a b c n=2.0\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-2:1] | Invalid conductor count \"2.0\" for "
         "mtline device",
         "a count that is not a whole number is refused"},
        {"w4 a b\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-line",
         "at least one parameter"},
    });
}

// In "w1 a b n=0" the pins end in column 6, giving 1:1-1:7 with the parameter left out. The
// lossless line runs over its parameters: 15 characters give 2:1-2:16.
TEST(TransmissionLine, MultiConductorLocationEndsAtThePins) {
    auto r = parse_statements("w1 a b n=0\nt1 a b c d z0=1\n");
    EXPECT_TRUE(r.ok);
    std::string const tree = r.tree(true);
    // Only the line of each instance is searched for, so this test does not depend on the pins and
    // entries below it.
    EXPECT_NE(tree.find("evInstance \"w1\" [t.vlt[1:1-1:7]]"), std::string::npos) << tree;
    EXPECT_NE(tree.find("evInstance \"t1\" [t.vlt[2:1-2:16]]"), std::string::npos) << tree;
}

// The pin count is an entry of its own between the pins and the parameters, counted after buses
// are expanded: x[0:2] gives x[0], x[1] and x[2], which with ref makes 4. A file name loses its
// quotes but keeps its case, while the datafmt word is lower-cased.
TEST(NPort, Trees) {
    check_trees({
        {{"s1 a b c d file=\"Data.s2p\" poles=10 datafmt=TOUCHSTONE\n", "",
          "count after the pins; poles is ratorder"},
         "evInstance \"s1\"\n" + pins({"a", "b", "c", "d"}) +
             entry("granite::nport_num_pins", "evIntegerValue", "4") +
             entry("file", "evStringValue", "Data.s2p") +
             entry("ratorder", "evIntegerValue", "10") +
             entry("datafmt", "evStringValue", "touchstone") + device("nport")},
        {{"s2 x[0:2] ref iters=3 explore=1 minpoles=2 maxpoles=9 storefit=1 punchy=0 lvlpsv=1 "
          "psvcheck=1 "
          "rmsfmax=1g rmsfmin=1 type=2 foo=bar\n",
          "", "a bus of three counts as three pins; every fitting keyword"},
         "evInstance \"s2\"\n" + pins({"x[0]", "x[1]", "x[2]", "ref"}) +
             entry("granite::nport_num_pins", "evIntegerValue", "4") +
             entry("iters", "evIntegerValue", "3") + entry("explore", "evIntegerValue", "1") +
             entry("minpoles", "evIntegerValue", "2") + entry("maxpoles", "evIntegerValue", "9") +
             entry("storefit", "evIntegerValue", "1") + entry("punchy", "evIntegerValue", "0") +
             entry("lvlpsv", "evIntegerValue", "1") + entry("psvcheck", "evIntegerValue", "1") +
             entry("rmsfmax", "evDoubleValue", "1g") + entry("rmsfmin", "evIntegerValue", "1") +
             entry("type", "evIntegerValue", "2") +
             entry("foo", "evStringButMightBeExpressionValue", "bar") + device("nport")},
    });
}

// The two words after the name are read as pins, so the missing parameter is reported at the end
// of the line, column 7.
TEST(NPort, Errors) {
    check_errors({
        {"s1 a b\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-line",
         "an n-port needs a parameter"},
    });
}

} // namespace
