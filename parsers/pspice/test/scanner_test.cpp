// Token dumps of the PSpice scanner for tables of lines: line structure, the title, values and
// names, statement and element keywords with the pins rule, sub-scanners, brace expressions and
// the end of the input.
#include "support/pspice_support.h"

#include <granite/dialect_testing/scan_table.h>

#include "pspice_scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using pspice_testing::scan_options;
using pspice_testing::tokens;

using dialect_testing::scan_case;

// Without options the input is read like an included file: no title line is expected, and the
// words that count only after the pins remain plain names.
void check_table(std::initializer_list<scan_case> cases, scan_options options = {}) {
    // The same options apply to all rows of one table, so another scanner state needs another
    // call. Capturing by reference suffices as long as the lambda is used within this call.
    dialect_testing::check_scan_table(
        cases, [&](std::string const& input) { return tokens(input, options); });
}

constexpr char const* csEnd = "; end-of-line";

TEST(pspice_scanner, device_lines_and_keywords_that_need_an_equals_sign) {
    // A line feed and the end of input each add an end-of-line, so a row ending in a line feed
    // expects two and the others one. To make TC or TEMP a keyword the scanner looks ahead for the
    // equals sign: blanks before it are allowed on the same line, and so is a line break with its
    // +, but not a blank after that +.
    check_table({
        {"R1 a b 10k TC=1,2\n",
         "RESISTOR r1; identifier a; identifier b; floating point number 10k; PARAM_TC; integer "
         "number 1; integer number 2; end-of-line; end-of-line",
         "separators vanish; the line end and the end of input each give an end-of-line"},
        {"R1 a b 1 temp\n",
         "RESISTOR r1; identifier a; identifier b; integer number 1; identifier temp; "
         "end-of-line; end-of-line",
         "temp without = is a name"},
        {"R1 a b 1 temp = 27",
         "RESISTOR r1; identifier a; identifier b; integer number 1; PARAM_TEMP; integer number "
         "27; end-of-line",
         "temp = 27 is the keyword; a last line without line feed still ends with end-of-line"},
        {"R1 a b 1 TC\n+=1",
         "RESISTOR r1; identifier a; identifier b; integer number 1; PARAM_TC; integer number 1; "
         "end-of-line",
         "= right after the + of the next line"},
        {"R1 a b 1 TC\n+ =1",
         "RESISTOR r1; identifier a; identifier b; integer number 1; identifier TC; integer "
         "number 1; end-of-line",
         "a blank between + and = leaves TC a name"},
        {"R1 temp b 1k",
         "RESISTOR r1; identifier temp; identifier b; floating point number 1k; end-of-line",
         "a node may be named temp"},
        {"  C1 a b 1p IC=2",
         "CAPACITOR c1; identifier a; identifier b; floating point number 1p; PARAM_IC; integer "
         "number 2; end-of-line",
         "separators before the element name"},
        {"K1 L1 L2 COUPLING=0.99",
         "MUTUAL_INDUCTOR k1; identifier L1; identifier L2; PARAM_COUPLING; floating point number "
         "0.99; end-of-line",
         "coupling keyword"},
    });
}

// Where the nodes of an element end is not visible in the characters, so the scanner has to be
// told. Until then a word such as DC may be a node and must stay a name.
TEST(pspice_scanner, pins_words_are_keywords_only_after_the_pins) {
    check_table({
        {"V1 1 0 DC 5",
         "VSOURCE v1; integer number 1; integer number 0; identifier dc; integer number 5; "
         "end-of-line",
         "before pins_complete DC is a name, lower-cased"},
        {"V1 in 0 PULSE(0 5)",
         "VSOURCE v1; identifier in; integer number 0; ID_FIELD_PAR pulse; (; integer number 0; "
         "integer number 5; ); end-of-line",
         "a waveform word before ( is a call name while the pins are open"},
    });
    scan_options after;
    // From here on the scanner is told that the pins are complete. The first row repeats the text
    // of the table above, where DC came out as an identifier; here it is PARAM_DC.
    after.after_pins = true;
    check_table(
        {
            {"V1 1 0 DC 5",
             "VSOURCE v1; integer number 1; integer number 0; PARAM_DC; integer number 5; "
             "end-of-line",
             "after pins_complete DC is the keyword"},
            {"V1 in 0 PULSE(0 5 1n) TD=2",
             "VSOURCE v1; identifier in; integer number 0; PARAM_PULSE_PAR; (; integer number 0; "
             "integer number 5; floating point number 1n; ); PARAM_TD; integer number 2; "
             "end-of-line",
             "PULSE before ( starts the waveform, whose keywords then count"},
            {"I1 a b PWL REPEAT FOR 2 (0,0) ENDREPEAT",
             "ISOURCE i1; identifier a; identifier b; PARAM_PWL; PARAM_REPEAT; PARAM_FOR; integer "
             "number 2; (; integer number 0; integer number 0; ); PARAM_ENDREPEAT; end-of-line",
             "the repeat words of a piecewise-linear waveform"},
        },
        after);
}

TEST(pspice_scanner, numbers_names_and_buses) {
    // Letters after a number decide its kind: 10x is floating point because x scales, while 5v and
    // 1e stay integers with the letter kept in the text. Name characters after the digit can also
    // make a name, as in 1a.b. A name touching a bracket gets its own token, NAME_FIELD_BR before
    // a numeric range and ID_FIELD_BR before an index like x; angle brackets give the same bracket
    // tokens as square ones.
    check_table({
        {"R1 a b 1e", "RESISTOR r1; identifier a; identifier b; integer number 1e; end-of-line",
         "1e is an integer"},
        {"R1 a b 5v", "RESISTOR r1; identifier a; identifier b; integer number 5v; end-of-line",
         "5v is an integer"},
        {"R1 a b 10x",
         "RESISTOR r1; identifier a; identifier b; floating point number 10x; end-of-line",
         "x is a scale letter"},
        {"R1 a b .e5",
         "RESISTOR r1; identifier a; identifier b; exponential number .e5; end-of-line",
         ".e5 is exponential"},
        {"R1 a b 1d3",
         "RESISTOR r1; identifier a; identifier b; exponential number 1d3; end-of-line",
         "d is an exponent"},
        {"R1 1a.b $g 1",
         "RESISTOR r1; identifier 1a.b; NAME_FIELD $g; integer number 1; end-of-line",
         "identifier and general name"},
        {"X1 abc[1:0]",
         "SUBCKT_INST x1; NAME_FIELD_BR abc; [ [; integer number 1; :; integer number 0; ] ]; "
         "end-of-line",
         "a bus range"},
        {"X1 abc[x]", "SUBCKT_INST x1; ID_FIELD_BR abc; [ [; identifier x; ] ]; end-of-line",
         "a bracket index"},
        {"X1 net<3:0>",
         "SUBCKT_INST x1; NAME_FIELD_BR net; [ <; integer number 3; :; integer number 0; ] >; "
         "end-of-line",
         "angle brackets"},
    });
}

// The statement word selects how the rest of its line is scanned: a file name after .LIB,
// parameter names after .MODEL, commas kept as tokens after .PROBE.
TEST(pspice_scanner, statements_and_their_abbreviations) {
    // An abbreviation must be long enough and be a beginning of the full word: .te and .tempera
    // are .TEMP, while .t is too short and .trans1 has a character that .TRANSIENT lacks. An
    // unsupported statement still yields the tokens of its line. The .MODEL rows expect no
    // parenthesis tokens; the opening one shows only in the kind of the word before it,
    // ID_FIELD_PAR for foo.
    check_table({
        {".tran 1n 10u", ".TRAN; floating point number 1n; floating point number 10u; end-of-line",
         "the usual form"},
        {".TRANSIENT 1n 10u",
         ".TRAN; floating point number 1n; floating point number 10u; end-of-line",
         "the full word"},
        {".trans1 2", "unsupported control statement; integer number 2; end-of-line",
         "more name characters make another word"},
        {".te 27", ".TEMP; integer number 27; end-of-line", "the shortest .TEMP"},
        {".tempera 27", ".TEMP; integer number 27; end-of-line", "an abbreviation"},
        {".t", "unsupported control statement; end-of-line", "too short"},
        {".optimize 1", "unsupported control statement; integer number 1; end-of-line",
         "unknown statement"},
        {".lib models.lib", ".INCLUDE; file name models.lib; end-of-line",
         ".LIB reads as .INCLUDE"},
        {".include \"my file.lib\"", ".INCLUDE; file name \"my file.lib\"; end-of-line",
         "quotes kept in the token"},
        {".lib ../m/x.lib", ".INCLUDE; file name ../m/x.lib; end-of-line", "a relative path"},
        {".options reltol=1e-3 noecho",
         ".OPTIONS; .options parameter reltol; exponential number 1e-3; identifier noecho; "
         "end-of-line",
         "an option with a value, a flag"},
        {".probe v(out) vdb([node1])",
         ".PROBE; PARAM_V; (; identifier out; ); PARAM_VDB; (; (; identifier node1; ); ); "
         "end-of-line",
         "square brackets read as parentheses"},
        {".probe V(a,b)", ".PROBE; PARAM_V; (; identifier a; \",\"; identifier b; ); end-of-line",
         "commas are tokens on output lines (the name keeps its quotes, as it holds a comma)"},
        {".probe/csdf", ".PROBE; end-of-line", "one token with the slash"},
        {".model d1 d(is=1e-14 n=1)",
         ".MODEL; NAME_FIELD d1; PARAM_D; parameter name is; exponential number 1e-14; parameter "
         "name n; integer number 1; end-of-line",
         "the model's parentheses are skipped"},
        {".model x1 foo(a=1)",
         ".MODEL; NAME_FIELD x1; ID_FIELD_PAR foo; parameter name a; integer number 1; end-of-line",
         "an unknown type before (, a generic parameter list in parentheses"},
        {".model t1 w(modeltype=rlgc)",
         ".MODEL; NAME_FIELD t1; PARAM_W; PARAM_MODELTYPE; PARAM_RLGC; end-of-line",
         "the parameters of a W line model in parentheses"},
        {".subckt amp in out params: g=10",
         ".SUBCKT; identifier amp; identifier in; identifier out; PARAM_PARAMS; parameter name g; "
         "integer number 10; end-of-line",
         "a subcircuit header"},
    });
}

TEST(pspice_scanner, title_line) {
    scan_options title;
    title.title = true;
    // An empty first line still gives a TITLE token with no text, but an empty input gives none.
    // The parser's trees in frame_test.cpp differ in the same way: a Title node for a single line
    // feed, the body alone for no text.
    check_table(
        {
            {"My Title\nR1 a b 1\n",
             "TITLE my title; end-of-line; RESISTOR r1; identifier a; identifier b; integer number "
             "1; end-of-line; end-of-line",
             "lower-cased, then the first statement"},
            {"\n.end\n", "TITLE ; end-of-line; .END; end-of-line; end-of-line",
             "an empty first line is an empty title"},
            {"", "end-of-line", "an empty input: end-of-line, then the end"},
        },
        title);
    // Without the title option an empty input gives the same single end-of-line as with it.
    check_table({{"", "end-of-line", "an empty included file"}});
}

// Whether a line break ends a statement depends on what follows the comment and empty lines after
// it, so the scanner must look past them for a + line.
TEST(pspice_scanner, comment_and_continuation_lines) {
    // When a + line follows, the break and the lines starting with * disappear: R1 a b, a note and
    // + 1k scan as one line. Without it the break and the comment's own line end both remain,
    // giving two tokens in a row. A line starting with ; differs, as its end-of-line is given even
    // before a + line, and 1k follows after it.
    check_table({
        {"R1 a b\n* note\nR2 c d",
         "RESISTOR r1; identifier a; identifier b; end-of-line; end-of-line; RESISTOR r2; "
         "identifier c; identifier d; end-of-line",
         "a comment line after a statement: one line end for the break and one for its own"},
        {"R1 a b\n* note\n+ 1k",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; end-of-line",
         "comment lines before a + line continue the statement"},
        {"R1 a b\n* one\n\n* two\n+ 1k",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; end-of-line",
         "comment and empty lines before the + line"},
        {"R1 a b\n\n+ 1k",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; end-of-line",
         "an empty line before the + line"},
        {"R1 a b\n; note\n+ 1k",
         "RESISTOR r1; identifier a; identifier b; end-of-line; floating point number 1k; "
         "end-of-line",
         "a ; comment line gives an end-of-line but keeps the statement's condition"},
        {"R1 a b 1k ; note\n",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; end-of-line; "
         "end-of-line",
         "a ; comment at the end of a line"},
        {"* first\nR1 a b", "end-of-line; RESISTOR r1; identifier a; identifier b; end-of-line",
         "a comment line at the start of an included file is skipped, its line end stays"},
    });
}

TEST(pspice_scanner, expressions) {
    // The outer braces are dropped, quotes are kept, and blanks and line continuations inside are
    // removed. Inner braces must turn into parentheses rather than vanish, because they group:
    // with A=2 and B=3, a*(b+1) is 8 but a*b+1 would be 7. An expression left open gives no token
    // at all, only the end-of-line.
    check_table({
        {"R1 a b {x +\n+ 2}",
         "RESISTOR r1; identifier a; identifier b; expression x+2; end-of-line",
         "a brace expression continued over lines"},
        {"R1 a b 'A*B'", "RESISTOR r1; identifier a; identifier b; expression 'a*b'; end-of-line",
         "a quoted expression"},
        {"R1 a b {A*{B+1}}",
         "RESISTOR r1; identifier a; identifier b; expression a*(b+1); end-of-line",
         "inner braces become parentheses"},
        {"R1 a b {x", "RESISTOR r1; identifier a; identifier b; end-of-line",
         "an expression still open at the end is dropped"},
    });
}

// A NUL byte is an ordinary character, not the end of the input.
TEST(pspice_scanner, nul_bytes_are_characters) {
    // The length of 9 is needed because the constructor would otherwise stop at the NUL and pass
    // on just R1 a.
    std::string const text("R1 a\0b 1k", 9);
    // The NUL is appended as a single character, since inside a plain literal it would cut the
    // expected text short. It splits a and b into two identifiers, and 1k after them shows that
    // scanning goes on to the end.
    EXPECT_EQ(tokens(text), std::string("RESISTOR r1; identifier a; character ") + '\0' +
                                "; identifier b; floating point number 1k; end-of-line");
}

} // namespace
