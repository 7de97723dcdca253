// IBIS buffer statements: pins named by the buffer kind, the parameter keywords, the
// integer-only settings and the discovered master.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using voltaic3_testing::parse_statements;

// Checks the tree, the location and the errors of buffer lines that start with b. The expected
// trees are assembled from small text builders: a pin is written with role() when the buffer kind
// gives it a function and with plain() when it stays positional, parameters follow through entry()
// in written order, and the master closes the instance. The node type passed to entry() matters,
// as the tests tell integers, doubles and strings apart.
std::string entry(char const* name, char const* type, char const* value) {
    return std::string("  evNamedValue \"") + name + "\"\n    " + type + " \"" + value + "\"\n";
}
// The function name wraps the net in a named value, one level deeper than in plain().
std::string role(char const* function, char const* net) {
    return std::string("  evPin\n    evNamedValue \"") + function + "\"\n      evStringValue \"" +
           net + "\"\n";
}
std::string plain(char const* net) {
    return std::string("  evPin\n    evStringValue \"") + net + "\"\n";
}
// Closes each expected instance. The type is "discover", not the "device" that a resistor gets.
std::string const master =
    "  evInstanceMaster \"ibis_buffer\"\n  evInstanceMasterType \"discover\"\n";

TEST(IbisBuffer, Trees) {
    // The pins come before the buffer keyword, so their functions are settled only after the
    // parameters are known. In b2 the kinds are input, then series: x and y become in and out, as
    // series asks, though both entries remain. In b3 there is no kind, so a and b stay plain. A
    // number with a suffix such as 1p is a double, 2 is an integer, and the unlisted name q gets
    // the type that may still be an expression.
    std::pair<std::pair<char const*, char const*>, std::string> const cases[] = {
        {{"b1 vc gc pad din file=\"My.ibs\" model=IN1 buffer=input typ=Typ\n",
          "input buffer pins by function"},
         "evInstance \"b1\"\n" + role("pwr_c", "vc") + role("gnd_c", "gc") +
             role("pkg_pin", "pad") + role("in", "din") + entry("file", "evStringValue", "My.ibs") +
             entry("model", "evStringValue", "in1") + entry("buffer", "evStringValue", "input") +
             entry("typ", "evStringValue", "typ") + master},
        {{"b2 x y file=\"a.ibs\" buffer=input buffer=series\n",
          "the last buffer decides; both entries stay"},
         "evInstance \"b2\"\n" + role("in", "x") + role("out", "y") +
             entry("file", "evStringValue", "a.ibs") + entry("buffer", "evStringValue", "input") +
             entry("buffer", "evStringValue", "series") + master},
        {{"b3 a b file=\"x.ibs\" interpol=1 ramp_fwf=2 ramp_rwf=0 c_com_pc=1p c_com_gc=2 "
          "fwf_tune=3 rwf_tune=4 "
          "c_com_pu=5 c_com_pd=6 m=2 power=on xv_pu=N1 xv_pd=n2 q=r\n",
          "no buffer kind: pins stay positional; the other keywords"},
         "evInstance \"b3\"\n" + plain("a") + plain("b") + entry("file", "evStringValue", "x.ibs") +
             entry("interpol", "evIntegerValue", "1") + entry("ramp_fwf", "evIntegerValue", "2") +
             entry("ramp_rwf", "evIntegerValue", "0") + entry("c_com_pc", "evDoubleValue", "1p") +
             entry("c_com_gc", "evIntegerValue", "2") + entry("fwf_tune", "evIntegerValue", "3") +
             entry("rwf_tune", "evIntegerValue", "4") + entry("c_com_pu", "evIntegerValue", "5") +
             entry("c_com_pd", "evIntegerValue", "6") + entry("m", "evIntegerValue", "2") +
             entry("power", "evStringValue", "on") + entry("xv_pu", "evStringValue", "n1") +
             entry("xv_pd", "evStringValue", "n2") +
             entry("q", "evStringButMightBeExpressionValue", "r") + master},
        {{"b4 a file=\"x\" pc_scal=1 gc_scal=2 pu_scal=3 pd_scal=4 fwf_scal=5 rwf_scal=6\n",
          "the scaling keywords"},
         "evInstance \"b4\"\n" + plain("a") + entry("file", "evStringValue", "x") +
             entry("pc_scal", "evIntegerValue", "1") + entry("gc_scal", "evIntegerValue", "2") +
             entry("pu_scal", "evIntegerValue", "3") + entry("pd_scal", "evIntegerValue", "4") +
             entry("fwf_scal", "evIntegerValue", "5") + entry("rwf_scal", "evIntegerValue", "6") +
             master},
    };
    for (auto const& [c, expected] : cases) {
        SCOPED_TRACE(c.second);
        auto r = parse_statements(c.first);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), expected);
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

TEST(IbisBuffer, LocationRunsToTheParameterList) {
    auto r = parse_statements("b1 a file=\"x\"\n");
    EXPECT_TRUE(r.ok);
    std::string const tree = r.tree(true);
    // Only the first line is compared, which carries the instance's own range: the text has 13
    // characters, so it ends at column 14.
    EXPECT_EQ(tree.substr(0, tree.find('\n')), "evInstance \"b1\" [t.vlt[1:1-1:14]]");
}

TEST(IbisBuffer, Errors) {
    // The faulty value starts at column 26, behind 25 characters of correct input. interpol and
    // ramp_fwf accept integers only, so 1.5 and x both fail. The last line has pins but no
    // parameter, and its newline at column 7 is the unexpected token.
    std::pair<char const*, char const*> const cases[] = {
        {"b1 a b file=\"x\" interpol=1.5\n", "granite/parser/error PARSER-3 t.vlt[1:26-1:28] | "
                                             "floating point number \"1.5\" | integer number"},
        {"b1 a b file=\"x\" ramp_fwf=x\n",
         "granite/parser/error PARSER-3 t.vlt[1:26-1:26] | identifier \"x\" | integer number"},
        {"b1 a b\n", "granite/parser/error PARSER-2 t.vlt[1:7-2:1] | end-of-line"},
    };
    for (auto const& [input, expected] : cases) {
        SCOPED_TRACE(input);
        auto r = parse_statements(input);
        EXPECT_FALSE(r.ok);
        // Nothing of the faulty line remains, not even the pins read before the error.
        EXPECT_EQ(r.tree(), "");
        ASSERT_EQ(r.messages.size(), 1U);
        EXPECT_EQ(r.messages[0], expected);
    }
}

} // namespace
