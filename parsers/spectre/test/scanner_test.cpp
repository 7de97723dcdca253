// The scanner's tokens: names before "=" and "(", numbers, global names, vectors, line
// structure (continuations, comments, blank lines), swallowed statements and the pass-through
// lines of a native block.
#include "support/spectre_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using spectre_testing::tokens;

// One scan: the input, the tokens joined with "; ", and the reason shown on failure. A token is
// written as its kind followed by its text, if it has one. The whole string is compared, so a
// changed kind, text, order or number of tokens fails the row.
struct scan_row {
    char const* text;
    char const* tokens;
    char const* why;
};

// Many rows show that a token depends on what surrounds it. The text -1 is one negative integer
// inside brackets but a minus and an integer outside them, and a name turns into ID_FIELD_EQ or
// ID_FIELD_PAR only when = or ( follows. A change to one scanner state can therefore break rows
// that look unrelated.
TEST(spectre_scanner, token_table) {
    // Most inputs end in two line ends: one for the final \n and one the scanner adds at the end
    // of the input. "R1 a" without a \n has only the added one. Blank lines collapse, so the three
    // \n in "a\n\n\nb" give two line ends, not three.
    scan_row const rows[] = {
        {"parameters p1=1k p2=p1*2\n",
         "parameters; ID_FIELD_EQ p1; =; floating point number 1k; ID_FIELD_EQ p2; =; wildcard "
         "p1*2; end-of-line; end-of-line",
         "a name before = is its own token; an expression without blanks is a wildcard"},
        {"X1 (vdd! gnd!)\n",
         "identifier X1; (; identifier vdd!; identifier gnd; wildcard !; ); end-of-line; "
         "end-of-line",
         "a global name keeps its ! before a blank; before ) the ! follows on its own"},
        {"v=[0 0 1n -1]\n",
         "ID_FIELD_EQ v; =; [; integer 0; integer 0; floating point number 1n; negative integer "
         "-1; ]; end-of-line; end-of-line",
         "inside brackets a minus before a number is its sign"},
        {"v=0 -1\n", "ID_FIELD_EQ v; =; integer 0; -; integer 1; end-of-line; end-of-line",
         "outside brackets the minus is an operator"},
        {"a 10 5V 10k 1.5 2.2% 1meg 12abc 1e-3 1.5D3\n",
         "identifier a; integer 10; integer 5V; floating point number 10k; floating point "
         "number 1.5; floating point number 2.2%; floating point number 1meg; floating point "
         "number 12abc; exponential number 1e-3; exponential number 1.5D3; end-of-line; "
         "end-of-line",
         "number forms"},
        {"R1 (a b)\n* comment\n+ resistor\n",
         "identifier R1; (; identifier a; identifier b; ); identifier resistor; end-of-line; "
         "end-of-line",
         "a + line continues the statement across a comment line"},
        {"R1 a \\\n b\n", "identifier R1; identifier a; identifier b; end-of-line; end-of-line",
         "a backslash continues the line"},
        {"a\n\n\nb\n",
         "identifier a; end-of-line; end-of-line; identifier b; end-of-line; end-of-line",
         "two blank lines between statements: two line ends"},
        {"ic out=0 vdd!=1.8\nR1\n", "ic; end-of-line; identifier R1; end-of-line; end-of-line",
         "an unsupported statement is one token"},
        {"model m1 diode\nparameters a=1\n",
         "model; identifier m1; identifier diode; end-of-line; parameters; ID_FIELD_EQ a; =; "
         "integer 1; end-of-line; end-of-line",
         "a line end returns to the netlist state, where parameters is a keyword again"},
        {"simulator lang=spice\nR1 a b 1\n simulator lang=spectre \nsimulator lang=spectre\nR2\n",
         "simulator lang=spice; SIMULATOR_LANG_SPICE_LINE \n; SIMULATOR_LANG_SPICE_LINE R1 a b "
         "1\n; SIMULATOR_LANG_SPICE_LINE  simulator lang=spectre \n; simulator lang=spectre; "
         "end-of-line; identifier R2; end-of-line; end-of-line",
         "native lines pass through until the exact line simulator lang=spectre"},
        {"R1 a // note\nR2 b ; note\n",
         "identifier R1; identifier a; end-of-line; identifier R2; identifier b; end-of-line; "
         "end-of-line",
         "// and ; comments"},
        {"R1 a\n", "identifier R1; identifier a; end-of-line; end-of-line", "a final line end"},
        {"R1 a", "identifier R1; identifier a; end-of-line",
         "no final line end: one line end before the end all the same"},
        {"# x\n", "char #; identifier x; end-of-line; end-of-line",
         "a # comment needs a line end before it"},
        {"a\n# x\nb\n", "identifier a; end-of-line; identifier b; end-of-line; end-of-line",
         "a # line after a line end is a comment"},
        {"x=\"a b\" y='c'\n",
         "ID_FIELD_EQ x; =; string_expression \"a b\"; ID_FIELD_EQ y; =; string_expression "
         "'c'; end-of-line; end-of-line",
         "quoted strings"},
        {"]\n", "]; end-of-line; end-of-line", "a stray ] stays in the netlist state"},
        {"include \"a.scs\" section=tt\n",
         "include; file name \"a.scs\"; ID_FIELD_EQ section; =; identifier tt; end-of-line; "
         "end-of-line",
         "an include's file name and parameters"},
        {"if (a==1) {\n", "if; (; identifier a; ==; integer 1; ); {; end-of-line; end-of-line",
         "a condition"},
        {"f(x) a.b x1.* a-b\n",
         "ID_FIELD_PAR f; (; identifier x; ); identifier a.b; wildcard x1.*; wildcard a-b; "
         "end-of-line; end-of-line",
         "a name before ( ; names with dots; wildcards"},
    };
    // The rows use EXPECT, so a failing row does not hide the ones after it.
    for (auto const& row : rows)
        EXPECT_EQ(tokens(row.text), row.tokens) << row.why;
}

// The first option makes the scanner treat the first line as a title. It then takes precedence
// over the comment rule: elsewhere a line that starts with * gives no token.
TEST(spectre_scanner, title_line) {
    EXPECT_EQ(tokens("* my title\nR1\n", {true}),
              "TITLE * my title; end-of-line; identifier R1; end-of-line; end-of-line")
        << "a comment as the first line is the title";
    // The title token is still produced, with no text, and the \n follows as a normal line end. R1
    // on the second line must not be taken for the title.
    EXPECT_EQ(tokens("\nR1\n", {true}),
              "TITLE ; end-of-line; identifier R1; end-of-line; end-of-line")
        << "an empty first line is an empty title";
}

// The third option adds positions as line.column, counted from 1, with the end column just past
// the token: R1 covers columns 1 and 2 and is shown as 1.1-1.3.
TEST(spectre_scanner, locations) {
    // In "+ r" the plus is column 1 and the blank column 2, so r starts at 2.3. The \n before the
    // plus gives no token, since the statement goes on. The real line end runs from 2.4 to 3.1,
    // and the added one is empty at 3.1.
    EXPECT_EQ(tokens("R1 (a b)\n+ r\n", {false, false, true}),
              "identifier R1 @1.1-1.3; ( @1.4-1.5; identifier a @1.5-1.6; identifier b @1.7-1.8; "
              ") @1.8-1.9; identifier r @2.3-2.4; end-of-line @2.4-3.1; end-of-line @3.1-3.1")
        << "after a continuation the column counts the +";
}

} // namespace
