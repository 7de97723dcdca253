// Controlled sources (g, e, f, h) and their limited forms: the trees of small netlists.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic3_testing::parse_statements;

// Compares the dump of a parsed netlist with an expected dump put together from small text pieces.
// The helpers pins, named, master, smooth and equation each return whole lines ending in a line
// break, and a row joins them in the order the tree must have, so the order and indentation of the
// children count as much as their values. expect_trees parses each row on its own, compares the
// whole string and turns messages into failures. Rows for faulty input stay apart, because there
// only the failed result and the first message matter.
struct tree_case {
    std::string input;
    std::string expected;
    std::string why;
};

// The instance line has no indent because instances are the top level of the dump; each net adds a
// pin one level down with its text one level further. The name has to be given as the tree holds
// it, in lower case: the input G1 is expected as g1. An empty net list leaves just the instance
// line.
std::string pins(std::string const& name, std::vector<std::string> const& nets) {
    std::string result = "evInstance \"" + name + "\"\n";
    for (auto const& net : nets)
        result += "  evPin\n    evStringValue \"" + net + "\"\n";
    return result;
}

// The entry sits at the given depth and its value one level deeper, at two blanks a level. Depth 1
// is a child of the instance and depth 2 a child of a special function, so named("p0",
// "evIntegerValue", "1", 2) puts four blanks before evNamedValue and six before evIntegerValue.
// Values are compared as quoted text, numbers included.
std::string named(std::string const& name, std::string const& type, std::string const& value,
                  int depth = 1) {
    // The cast matches the count type of the string constructor. A negative depth would turn into
    // a huge count and throw; the calls here use 1 and 2.
    std::string const indent(static_cast<std::size_t>(depth) * 2, ' ');
    return indent + "evNamedValue \"" + name + "\"\n" + indent + "  " + type + " \"" + value +
           "\"\n";
}

// The name and the type are two siblings under the instance, not parent and child. The type is
// fixed to device, so this piece can't describe an instance that refers to a model.
std::string master(std::string const& name) {
    return "  evInstanceMaster \"" + name + "\"\n  evInstanceMasterType \"device\"\n";
}

// The limits and delta are doubles here even when the netlist gives integers: max=1 appears as
// evDoubleValue "1" in this node and again as evIntegerValue "1" among the ordinary parameters.
// The coefficient type is an argument because a numeric gain becomes a double while {gain} stays
// an expression.
std::string smooth(std::vector<std::string> const& controls, std::string const& coeff_type,
                   std::string const& coeff, std::string const& max, std::string const& min,
                   std::string const& delta, std::string const& abs) {
    std::string result =
        "  evSpecialFunction \"pwl_smooth\"\n" + named("dimension", "evIntegerValue", "1", 2);
    // One control is a source name and gets ctrl1; any other count takes the pair branch, which
    // reads the first two entries, so the list must hold at least two.
    if (controls.size() == 1)
        result += named("ctrl1", "evStringValue", controls[0], 2);
    else
        result += named("ctrl1p", "evStringValue", controls[0], 2) +
                  named("ctrl1n", "evStringValue", controls[1], 2);
    return result + named("coeff", coeff_type, coeff, 2) + named("max", "evDoubleValue", max, 2) +
           named("min", "evDoubleValue", min, 2) + named("delta", "evDoubleValue", delta, 2) +
           named("abs", "evStringValue", abs, 2);
}

// The expression is one text without blanks, the way the tree stores it, for example
// limit(2*v(c,d),1,-1).
std::string equation(std::string const& expression) {
    return "  evSpecialFunction \"equation\"\n" +
           named("equation", "evExpressionValue", expression, 2);
}

void expect_trees(std::vector<tree_case> const& cases) {
    for (auto const& c : cases) {
        // The trace lives until the end of the loop pass, so each failure names its row; the
        // checks below don't stop the loop, and later rows still run.
        SCOPED_TRACE(c.why + ": " + c.input);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), c.expected);
        // A warning leaves ok true, so messages are checked separately: a row passes only when its
        // parse is silent.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

TEST(ControlledSources, LinearAndTransformerForms) {
    // In the laplace row both dimensions are 1, so den 1 2 yields d0=1 alone and the extra 2
    // leaves no trace in the tree. The two transformer rows must give identical trees, with c and
    // d as ordinary pins wherever the keyword stands.
    expect_trees({
        {"G1 a b c d 2 m=2 ic=1\n",
         pins("g1", {"a", "b", "c", "d"}) + named("coeff", "evIntegerValue", "2") +
             named("m", "evIntegerValue", "2") + named("ic", "evIntegerValue", "1") +
             master("vccs"),
         "control pins, coefficient, parameters, then the master"},
        {"E1 a b c d 1.5 mi=3\n",
         pins("e1", {"a", "b", "c", "d"}) + named("coeff", "evDoubleValue", "1.5") +
             named("mi", "evIntegerValue", "3") + master("vcvs"),
         "vcvs"},
        {"F1 a b vin 2\n",
         pins("f1", {"a", "b"}) + named("vctrl", "evStringValue", "vin") +
             named("coeff", "evIntegerValue", "2") + master("cccs"),
         "current control: vctrl then coeff, no control pins"},
        {"H1 (a b) vin {k}\n",
         pins("h1", {"a", "b"}) + named("vctrl", "evStringValue", "vin") +
             named("coeff", "evExpressionValue", "k") + master("ccvs"),
         "current-controlled heads accept pins in parentheses"},
        {"G1 a b c d 2 delta=0.1 abs=on\n",
         pins("g1", {"a", "b", "c", "d"}) + named("coeff", "evIntegerValue", "2") +
             named("delta", "evDoubleValue", "0.1") +
             named("abs", "evStringButMightBeExpressionValue", "on") + master("vccs"),
         "delta and abs without max or min stay ordinary parameters of a linear source"},
        {"E1 a b transformer c d n1=1 n2=2 m=3\n",
         pins("e1", {"a", "b", "c", "d"}) + named("n1", "evIntegerValue", "1") +
             named("n2", "evIntegerValue", "2") + named("m", "evIntegerValue", "3") +
             master("transformer"),
         "transformer with the pins after the keyword"},
        {"E1 a b c d transformer n1=1 n2=2 m=3\n",
         pins("e1", {"a", "b", "c", "d"}) + named("n1", "evIntegerValue", "1") +
             named("n2", "evIntegerValue", "2") + named("m", "evIntegerValue", "3") +
             master("transformer"),
         "transformer with the pins before the keyword: the same tree"},
        {"E1 a b laplace(1 1) c d num 1 den 1 2 m=2\n",
         pins("e1", {"a", "b"}) + "  evSpecialFunction \"laplace\"\n" +
             named("dim_num", "evIntegerValue", "1", 2) +
             named("dim_den", "evIntegerValue", "1", 2) + named("ctrlp", "evStringValue", "c", 2) +
             named("ctrln", "evStringValue", "d", 2) + named("n0", "evIntegerValue", "1", 2) +
             named("d0", "evIntegerValue", "1", 2) + named("m", "evIntegerValue", "2") +
             master("nonlinear_vcvs"),
         "a special function, the parameters, the nonlinear master"},
    });
}

// Both statements have to go through one parse, since the point is that the names read per
// dimension change between them. poly(2) after f takes v1 and v2 and leaves 1 and 2 as p0 and p1,
// so num_coeff is 2; poly(1) after g takes the pair c d and leaves one coefficient.
TEST(ControlledSources, PolyDimensionSources) {
    // f reads one source name per dimension; the g after it reads pin pairs again.
    auto const r = parse_statements("F1 a b poly(2) v1 v2 1 2\nG1 a b poly(1) c d 3\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.tree(),
              pins("f1", {"a", "b"}) + "  evSpecialFunction \"poly\"\n" +
                  named("dimension", "evIntegerValue", "2", 2) +
                  named("ctrl1", "evStringValue", "v1", 2) +
                  named("ctrl2", "evStringValue", "v2", 2) + named("p0", "evIntegerValue", "1", 2) +
                  named("p1", "evIntegerValue", "2", 2) +
                  named("num_coeff", "evIntegerValue", "2", 2) + master("nonlinear_cccs") +
                  pins("g1", {"a", "b"}) + "  evSpecialFunction \"poly\"\n" +
                  named("dimension", "evIntegerValue", "1", 2) +
                  named("ctrl1p", "evStringValue", "c", 2) +
                  named("ctrl1n", "evStringValue", "d", 2) + named("p0", "evIntegerValue", "3", 2) +
                  named("num_coeff", "evIntegerValue", "1", 2) + master("nonlinear_vccs"));
}

TEST(LimitedControlledSources, Shapes) {
    // A max or min makes the source limited, and the sign of delta picks the shape. The smooth
    // shape puts its function first, then the parameters and the master; the equation shape keeps
    // coeff and puts its function after the master. Bounds that are not given stand as 1e9 and
    // -1e9, and delta as 0.25. In the equation the upper bound comes before the lower: gain 2 with
    // max=1 min=-1 delta=-1 gives limit(2*v(c,d),1,-1).
    expect_trees({
        {"G1 a b c d 2.5 max=1\n",
         pins("g1", {"a", "b"}) +
             smooth({"c", "d"}, "evDoubleValue", "2.5", "1", "-1e9", "0.25", "off") +
             named("max", "evIntegerValue", "1") + master("nonlinear_vccs"),
         "max alone: smooth with the default min and delta; no control pins, no coeff"},
        {"G1 a b c d 2 min=-1 abs=on\n",
         pins("g1", {"a", "b"}) +
             smooth({"c", "d"}, "evDoubleValue", "2", "1e9", "-1", "0.25", "on") +
             named("min", "evIntegerValue", "-1") +
             named("abs", "evStringButMightBeExpressionValue", "on") + master("nonlinear_vccs"),
         "min alone: the default max; abs on in the smooth shape"},
        {"G1 a b .pos(c) .neg(d) 3 max=2 min=-2 delta=0.1\n",
         pins("g1", {"a", "b"}) +
             smooth({"c", "d"}, "evDoubleValue", "3", "2", "-2", "0.1", "off") +
             named("max", "evIntegerValue", "2") + named("min", "evIntegerValue", "-2") +
             named("delta", "evDoubleValue", "0.1") + master("nonlinear_vccs"),
         "named control pins give their nets; max, min and delta all given"},
        {"G1 a b c d 2 max=1 min=-1 delta=-1\n",
         pins("g1", {"a", "b"}) + named("coeff", "evIntegerValue", "2") +
             named("max", "evIntegerValue", "1") + named("min", "evIntegerValue", "-1") +
             named("delta", "evIntegerValue", "-1") + master("nonlinear_vccs") +
             equation("limit(2*v(c,d),1,-1)"),
         "a negative delta: hard limiting by an equation"},
        {"E1 a b c d {gain} min=-1 abs=on delta=-1 delta=0.5\n",
         pins("e1", {"a", "b"}) + named("coeff", "evExpressionValue", "gain") +
             named("min", "evIntegerValue", "-1") +
             named("abs", "evStringButMightBeExpressionValue", "on") +
             named("delta", "evIntegerValue", "-1") + named("delta", "evDoubleValue", "0.5") +
             master("nonlinear_vcvs") + equation("abs(limit(gain*v(c,d),1e9,-1))"),
         "abs wraps the limiter; a later positive delta does not bring smoothing back; an "
         "expression gain"},
        {"E1 a b c d {gain} max=1\n",
         pins("e1", {"a", "b"}) +
             smooth({"c", "d"}, "evExpressionValue", "gain", "1", "-1e9", "0.25", "off") +
             named("max", "evIntegerValue", "1") + master("nonlinear_vcvs"),
         "an expression coefficient keeps its text and stays expression-typed"},
        {"F1 a b vin 2 max=1 abs=1\n",
         pins("f1", {"a", "b"}) +
             smooth({"vin"}, "evDoubleValue", "2", "1", "-1e9", "0.25", "off") +
             named("max", "evIntegerValue", "1") + named("abs", "evIntegerValue", "1") +
             master("nonlinear_cccs"),
         "current control: ctrl1; abs with 1 changes nothing"},
        {"H1 a b vin 2 max=1 delta=-10m\n",
         pins("h1", {"a", "b"}) + named("coeff", "evIntegerValue", "2") +
             named("max", "evIntegerValue", "1") + named("delta", "evDoubleValue", "-10m") +
             master("nonlinear_ccvs") + equation("limit(2*i(vin),1,-1e9)"),
         "current control in the equation; a delta with a scale suffix keeps its sign"},
    });
}

TEST(ControlledSources, Errors) {
    // Messages are compared in full, location included. Columns count from 1, so the parenthesis
    // in "G1 (a b)" is at 1:4, while the delta error spans the whole statement, 1:1 to 1:26.
    struct error_case {
        std::string input;
        std::string message;
        std::string why;
    };
    std::vector<error_case> const cases{
        {"G1 (a b) c d 1\n", "granite/parser/error PARSER-2 t.vlt[1:4-1:4] | \"(\"",
         "voltage-controlled heads have no parenthesised form"},
        {"E1 (a b) c d 1\n", "granite/parser/error PARSER-2 t.vlt[1:4-1:4] | \"(\"",
         "the same for e"},
        {"G1 a b c d 3 max=1 delta=x\n",
         "granite/parser/error PARSER-4 t.vlt[1:1-1:26] | DELTA of a limited controlled source is "
         "not a number: x",
         "a delta whose sign cannot be read"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        // front() on an empty vector is undefined, so this check has to leave the test before the
        // next line. Only the first message is compared; any that follow it are not looked at.
        ASSERT_FALSE(r.messages.empty());
        EXPECT_EQ(r.messages.front(), c.message);
    }
}

} // namespace
