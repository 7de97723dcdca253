// Independent sources, their waveforms and bit patterns: the trees of small netlists.
#include "support/parse_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using voltaic3_testing::parse_statements;

// One row of a tree table: the netlist text, the exact dump expected for it, and the reason for
// the row, which appears in the trace of a failure. The expected text is compared whole, so its
// indentation and its last newline count.
struct tree_case {
    std::string input;
    std::string expected;
    std::string why;
};

// The head every source statement starts with: element, pins, master and master type.
std::string head(std::string const& name, std::string const& p, std::string const& n,
                 std::string const& master) {
    // Pins sit one level in, at two spaces, and their values two levels in. The name has to be
    // passed as the tree holds it, so V1 in a netlist is v1 here. The master type is device for
    // each source, also when the master is port. Whatever a row appends follows the master, since
    // sources list their parameters behind it.
    return "evInstance \"" + name + "\"\n  evPin\n    evStringValue \"" + p +
           "\"\n  evPin\n    evStringValue \"" + n + "\"\n  evInstanceMaster \"" + master +
           "\"\n  evInstanceMasterType \"device\"\n";
}

// The checks are EXPECT and not ASSERT, so a row with a wrong tree is reported and the rows after
// it still run.
void expect_trees(std::vector<tree_case> const& cases) {
    for (auto const& c : cases) {
        // The checks below fail on the same lines for each row, so the trace is what tells which
        // row went wrong.
        SCOPED_TRACE(c.why + ": " + c.input);
        auto const r = parse_statements(c.input);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.tree(), c.expected);
        // A message fails the row even if the parse succeeded with the right tree. An input that
        // gives a message therefore can't stand in these tables; SyntaxErrors below checks
        // messages.
        for (auto const& m : r.messages)
            ADD_FAILURE() << m;
    }
}

// Parameters keep their written order and repeats are not merged: tc=1,2 tc2=3 tc1=4 gives tc1,
// tc2, tc2, tc1 with the values 1, 2, 3, 4. Code that reads the tree has to settle repeats itself.
// On a voltage source, port= and num= both come out as num and turn the master from vsource into
// port.
TEST(SourceStatements, Trees) {
    std::string const vab = head("v1", "a", "b", "vsource");
    // The value node shows how a value was written: 5 is an evIntegerValue, 2m an evDoubleValue
    // that keeps its suffix as text instead of being scaled, {x} an evExpressionValue without its
    // braces, and a bare y an evStringButMightBeExpressionValue. The first two words after the
    // name are taken as pins whatever they spell, which is why dc can name a net.
    expect_trees({
        {"V1 a b 1 2 3 dc=5\n",
         vab + "  evNamedValue \"dc\"\n    evIntegerValue \"1\"\n  evNamedValue \"acmag\"\n    "
               "evIntegerValue \"2\"\n"
               "  evNamedValue \"acphase\"\n    evIntegerValue \"3\"\n  evNamedValue \"dc\"\n    "
               "evIntegerValue \"5\"\n",
         "positional values name dc, acmag, acphase; a keyword dc comes later as a second dc"},
        {"V1 a b port=1\n",
         head("v1", "a", "b", "port") + "  evNamedValue \"num\"\n    evIntegerValue \"1\"\n",
         "a port number makes a voltage source a port, named num"},
        {"V1 a b num=1\n",
         head("v1", "a", "b", "port") + "  evNamedValue \"num\"\n    evIntegerValue \"1\"\n",
         "num makes a voltage source a port"},
        {"I1 a b num=2\n",
         head("i1", "a", "b", "isource") + "  evNamedValue \"num\"\n    evIntegerValue \"2\"\n",
         "a current source with num stays isource"},
        {"V1 a b ac 1 90\n",
         vab + "  evNamedValue \"acmag\"\n    evIntegerValue \"1\"\n  evNamedValue \"acphase\"\n   "
               " evIntegerValue \"90\"\n",
         "ac with two values gives acmag and acphase directly in the instance"},
        {"V1 a b ac=1\n", vab + "  evNamedValue \"acmag\"\n    evIntegerValue \"1\"\n",
         "ac with one value: acmag only"},
        {"V1 a b tc=1\n", vab + "  evNamedValue \"tc1\"\n    evIntegerValue \"1\"\n",
         "tc with one value is tc1"},
        {"V1 a b tc=1,2 tc2=3 tc1=4\n",
         vab + "  evNamedValue \"tc1\"\n    evIntegerValue \"1\"\n  evNamedValue \"tc2\"\n    "
               "evIntegerValue \"2\"\n"
               "  evNamedValue \"tc2\"\n    evIntegerValue \"3\"\n  evNamedValue \"tc1\"\n    "
               "evIntegerValue \"4\"\n",
         "tc with two values is tc1 and tc2, flat"},
        {"V1 a b temp=30 tnom=27 r=5\n",
         vab + "  evNamedValue \"temp\"\n    evIntegerValue \"30\"\n  evNamedValue \"tnom\"\n    "
               "evIntegerValue \"27\"\n"
               "  evNamedValue \"r\"\n    evIntegerValue \"5\"\n",
         "temp, tnom and r keep their names"},
        {"V1 a b foo=bar\n",
         vab + "  evNamedValue \"foo\"\n    evStringButMightBeExpressionValue \"bar\"\n",
         "another word with = and a plain word may be an expression"},
        {"V1 dc 0 dc 1\n",
         head("v1", "dc", "0", "vsource") + "  evNamedValue \"dc\"\n    evIntegerValue \"1\"\n",
         "dc among the pins is a net name; after them a keyword"},
        {"I1 (a b) 2m\n",
         head("i1", "a", "b", "isource") + "  evNamedValue \"dc\"\n    evDoubleValue \"2m\"\n",
         "pins in parentheses"},
        {"V1 a b 1 {x} y sin 0 1 tc=3\n",
         vab + "  evNamedValue \"dc\"\n    evIntegerValue \"1\"\n  evNamedValue \"acmag\"\n    "
               "evExpressionValue \"x\"\n"
               "  evNamedValue \"acphase\"\n    evStringButMightBeExpressionValue \"y\"\n  "
               "evSpecialFunction \"sin\"\n"
               "    evNamedValue \"vo\"\n      evIntegerValue \"0\"\n    evNamedValue \"va\"\n     "
               " evIntegerValue \"1\"\n"
               "  evNamedValue \"tc1\"\n    evIntegerValue \"3\"\n",
         "positional values, then the waveform and the parameters in written order"},
        {"V1 a b equation {2*x}\n",
         vab + "  evSpecialFunction \"equation\"\n    evNamedValue \"equation\"\n      "
               "evExpressionValue \"2*x\"\n",
         "an equation is a time dependency"},
    });
}

TEST(SourceStatements, SyntaxErrors) {
    struct error_case {
        std::string input;
        // The full line of the message: channel, message id, then the location and the unexpected
        // token, parted by a bar.
        std::string message;
        std::string why;
    };
    // Locations are line:column from 1. In the first row the text V1 a fills columns 1 to 4, so
    // the end-of-line token starts at 1:5 and ends at 2:1. In the second the fourth value stands
    // at column 14, and a token of one character starts and ends at the same column.
    std::vector<error_case> const cases{
        {"V1 a\n", "granite/parser/error PARSER-2 t.vlt[1:5-2:1] | end-of-line",
         "a source needs two pins"},
        {"V1 a b 1 2 3 4\n",
         "granite/parser/error PARSER-2 t.vlt[1:14-1:14] | integer number \"4\"",
         "at most three positional values"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        auto const r = parse_statements(c.input);
        EXPECT_FALSE(r.ok);
        // This has to be an ASSERT: front() on an empty vector is undefined, so the test must stop
        // here when no message came.
        ASSERT_FALSE(r.messages.empty());
        // The first message alone is compared, so further messages after the first error do not
        // matter to these rows.
        EXPECT_EQ(r.messages.front(), c.message);
    }
}

// Builds one named value with its value node a level deeper. The default depth of 2 fits the
// children of an evSpecialFunction, which itself sits one level inside the instance. With it,
// integer("v1", "0") gives evNamedValue "v1" at four spaces and evIntegerValue "0" at six.
std::string named(std::string const& name, std::string const& type, std::string const& value,
                  int depth = 2) {
    // Two spaces make one level of the dump. The depth must not be negative, as the cast would
    // turn it into a huge length.
    std::string const indent(static_cast<std::size_t>(depth) * 2, ' ');
    return indent + "evNamedValue \"" + name + "\"\n" + indent + "  " + type + " \"" + value +
           "\"\n";
}

// The value is passed as text because the tree holds numbers as they were written.
std::string integer(std::string const& name, std::string const& value) {
    return named(name, "evIntegerValue", value);
}
// For values with a suffix, such as 1n or 1k; a plain whole number needs integer even where the
// quantity is a time or a frequency.
std::string real(std::string const& name, std::string const& value) {
    return named(name, "evDoubleValue", value);
}

// Positional values take a waveform's names in a fixed order, and keywords follow them as written.
// For pulse the order is v1, v2, td, tr, tf, pw, per; the eighth value is dropped without a
// message, since expect_trees would fail on one. The current spellings come out under voltage
// names even on a current source: i2 gives v2, i0 gives vo, ia gives va, and in sin ia2 gives va2.
TEST(SourceWaveforms, Trees) {
    std::string const iab = head("i1", "a", "b", "isource");
    // Point values pair up as t0 v0, t1 v1 and so on, and num_points is their number halved and
    // rounded up: four values give 2, five give 3 with t2 lacking its v2. The count stands
    // directly behind the points, ahead of parameters that follow them, even inside the same
    // parentheses. Without points there is no num_points at all. The bare words per and periodic
    // both become periodic with the integer 1.
    expect_trees({
        {"I1 a b pulse 0 1 1n 1n 1n 5n 10n 3\n",
         iab + "  evSpecialFunction \"pulse\"\n" + integer("v1", "0") + integer("v2", "1") +
             real("td", "1n") + real("tr", "1n") + real("tf", "1n") + real("pw", "5n") +
             real("per", "10n"),
         "pulse names seven values and drops the eighth"},
        {"I1 a b pulse(0 1) pw=periodic per=period td=2 tr=1 tf=1 v1=4 i2=5\n",
         iab + "  evSpecialFunction \"pulse\"\n" + integer("v1", "0") + integer("v2", "1") +
             named("pw", "evExpressionValue", "periodic") +
             named("per", "evExpressionValue", "period") + integer("td", "2") + integer("tr", "1") +
             integer("tf", "1") + integer("v1", "4") + integer("v2", "5"),
         "parenthesised values, the periodic words, repeated names stay, positional first; i2 "
         "names v2"},
        {"I1 a b sin 0 1 1k\n",
         iab + "  evSpecialFunction \"sin\"\n" + integer("vo", "0") + integer("va", "1") +
             real("freq", "1k"),
         "sin with three values names vo, va, freq only"},
        {"I1 a b sin i0=1 ia=2 freq=3 td=4 theta=5 phase=6 v02=7 ia2=8 freq2=9 td2=10 theta2=11 "
         "phase2=12\n",
         iab + "  evSpecialFunction \"sin\"\n" + integer("vo", "1") + integer("va", "2") +
             integer("freq", "3") + integer("td", "4") + integer("theta", "5") +
             integer("phase", "6") + integer("vo2", "7") + integer("va2", "8") +
             integer("freq2", "9") + integer("td2", "10") + integer("theta2", "11") +
             integer("phase2", "12"),
         "sin keywords only: no positional names; i0 names vo"},
        {"I1 a b exp(0 1 2 3 4 5 6) tper=7 tau1=8\n",
         iab + "  evSpecialFunction \"exp\"\n" + integer("v1", "0") + integer("v2", "1") +
             integer("td1", "2") + integer("tau1", "3") + integer("td2", "4") +
             integer("tau2", "5") + integer("tper", "6") + integer("tper", "7") +
             integer("tau1", "8"),
         "exp positional names and keywords"},
        {"I1 a b sffm 0 1 2 3 4 5 mdi=6\n",
         iab + "  evSpecialFunction \"sffm\"\n" + integer("vo", "0") + integer("va", "1") +
             integer("fc", "2") + integer("mdi", "3") + integer("fs", "4") + integer("td", "5") +
             integer("mdi", "6"),
         "sffm positional names"},
        {"I1 a b am 1 2 3 4 5 oc=6\n",
         iab + "  evSpecialFunction \"am\"\n" + integer("sa", "1") + integer("oc", "2") +
             integer("fm", "3") + integer("fc", "4") + integer("td", "5") + integer("oc", "6"),
         "am positional names"},
        {"I1 a b pwl 0 0 1n 5\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("t0", "0") + integer("v0", "0") +
             real("t1", "1n") + integer("v1", "5") + integer("num_points", "2"),
         "pwl points and their count"},
        {"I1 a b pwl 0 1 2 3 4\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("t0", "0") + integer("v0", "1") +
             integer("t1", "2") + integer("v1", "3") + integer("t2", "4") +
             integer("num_points", "3"),
         "an odd count leaves the last point without a value and counts it"},
        {"I1 a b pwl delay=1 per 0 1\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("delay", "1") +
             integer("periodic", "1") + integer("t0", "0") + integer("v0", "1") +
             integer("num_points", "1"),
         "parameters first, then the points"},
        {"I1 a b pwl 0 1 win_beg=1 win_end=2\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("t0", "0") + integer("v0", "1") +
             integer("num_points", "1") + integer("win_beg", "1") + integer("win_end", "2"),
         "points, then parameters"},
        {"I1 a b pwl(0 1 delay=2) periodic\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("t0", "0") + integer("v0", "1") +
             integer("num_points", "1") + integer("delay", "2") + integer("periodic", "1"),
         "parameters inside the parentheses, then those after them"},
        {"I1 a b pwl 0 1 punch=\"p.out\" signame=Sig1\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + integer("t0", "0") + integer("v0", "1") +
             integer("num_points", "1") + named("punch", "evStringValue", "p.out") +
             named("signame", "evStringValue", "sig1"),
         "punch file unquoted; signal name as a name field"},
        {"I1 a b pwl file=\"w.dat\"\n",
         iab + "  evSpecialFunction \"pwl_waveform\"\n" + named("file", "evStringValue", "w.dat"),
         "parameters only: no points and no count; the file name unquoted"},
    });
}

// The pattern is held as a string, which keeps its leading zeros: 0110 read as a number would lose
// one. It comes after the parameters in the rows that have it, and the default 01 is filled in
// just when neither bits nor a file are given.
TEST(BitWaveforms, Trees) {
    std::string const vab = head("v1", "a", "b", "vsource");
    // In the second row 0, 1 and 1n to 6n fill v0, v1, td01, tr01, td10, tf10, bittime and td, and
    // 7n is left over. The $ opens the bits and the & carries them over the line end, so 0110 and
    // 1 become 01101.
    expect_trees({
        {"V1 a b pbit v0=0 v1=1\n",
         vab + "  evSpecialFunction \"pbit\"\n" + integer("v0", "0") + integer("v1", "1") +
             named("pattern", "evStringValue", "01"),
         "no pattern and no file: the pattern 01"},
        {"V1 a b pbit 0 1 1n 2n 3n 4n 5n 6n 7n $ 0110&\n1\n",
         vab + "  evSpecialFunction \"pbit\"\n" + integer("v0", "0") + integer("v1", "1") +
             real("td01", "1n") + real("tr01", "2n") + real("td10", "3n") + real("tf10", "4n") +
             real("bittime", "5n") + real("td", "6n") + named("pattern", "evStringValue", "01101"),
         "eight positional names, the ninth dropped; runs on a continued line are joined"},
        {"V1 a b pbit(0 1) nonperiodic file=\"bits.txt\"\n",
         vab + "  evSpecialFunction \"pbit\"\n" + integer("v0", "0") + integer("v1", "1") +
             integer("nonperiodic", "1") + named("file", "evStringValue", "bits.txt"),
         "the file form has no pattern; nonperiodic is a flag"},
        {"V1 a b ebit io=3 tau01=1 tau10=2 nonper $ 10\n",
         vab + "  evSpecialFunction \"ebit\"\n" + integer("v0", "3") + integer("tau01", "1") +
             integer("tau10", "2") + integer("nonperiodic", "1") +
             named("pattern", "evStringValue", "10"),
         "io names v0 in an ebit; nonper is the flag too"},
    });
}

} // namespace
