// Token dumps of the native scanner for tables of lines: line structure, values and names,
// sub-scanners, statement keywords and element names, and the keywords of each condition.
#include "support/token_dump.h"
#include "voltaic3_scanner.h"

#include <granite/dialect_testing/scan_table.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using voltaic3_testing::scan_options;
using voltaic3_testing::tokens;

using dialect_testing::scan_case;

// Runs one table with the same options for each row: an input is scanned through tokens() and the
// dump is compared with the expected text. Left out, the options mean an input without a title
// line, scanned as before the pins, and a dump without locations. A case that needs other options
// goes in a table of its own or in a separate EXPECT_EQ.
void check_table(std::initializer_list<scan_case> cases, scan_options options = {}) {
    dialect_testing::check_scan_table(
        cases, [&](std::string const& input) { return tokens(input, options); });
}

// Inputs that must scan alike: a continuation must not change the tokens of a statement.
void check_same(std::initializer_list<scan_case> cases) {
    // Here the expected member of a case is not a dump but a second input. Both inputs are scanned
    // with default options and the two dumps are compared, so a row is written as two spellings of
    // one statement.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        // Locations have to stay off in this comparison: the continued form spreads over more
        // lines than the one-line form, so its positions differ even when its tokens agree.
        EXPECT_EQ(tokens(c.input), tokens(c.expected));
    }
}

// No end-of-line and no TITLE is made up for an input without characters. This differs from an
// input of one line feed, which on the title line gives an empty TITLE and an end-of-line.
TEST(ScannerLines, EmptyInputEndsAtOnce) {
    EXPECT_EQ(tokens(""), "");
    // With {true} the first line is to be read as a title. The empty input has no first line, so
    // the dump stays empty in this mode too.
    EXPECT_EQ(tokens("", scan_options{true}), "");
}

// A title takes the whole line up to the line feed as one token, lower-cased, whatever the words
// would mean elsewhere. That is why R1 a b 1k gives one TITLE and why a carriage return stays in
// the text. Only the first line is treated so: in the row with .end the second line is already
// scanned as a statement. The words .rerun and .modify are the exceptions, giving their own token
// before the title.
TEST(ScannerLines, TitleLine) {
    scan_options const title{true};
    // The last row has no line feed, and its dump ends with the TITLE: the scanner adds no
    // end-of-line at the end of the input, so a reader of the tokens must accept a last line
    // without one.
    check_table(
        {
            {"   My Circuit\n", "TITLE my circuit; end-of-line",
             "leading blanks skipped, lower-cased"},
            {" ,= Title\n", "TITLE title; end-of-line",
             "commas and equals signs are blanks before the title"},
            {"Title\r\n", "TITLE title\r; end-of-line", "a CR LF title keeps its carriage return"},
            {"\n.end\n", "TITLE ; end-of-line; .END; end-of-line",
             "an empty first line is an empty title"},
            {"R1 a b 1k\n", "TITLE r1 a b 1k; end-of-line",
             "the first line is the title whatever it holds"},
            {".rerun Second Run\n", ".RERUN; TITLE second run; end-of-line",
             "the rest of a first-line .rerun is a title"},
            {"  .MODIFY x\n", ".MODIFY; TITLE x; end-of-line", ".modify on the first line"},
            {"last line", "TITLE last line", "a title without a final line end"},
        },
        title);
}

// With default options the scanner begins at the start of a statement. Comment, empty and blank
// lines ahead of the first statement give no token at all, not even a line end, whereas the same
// lines after a statement can give a second end-of-line, as the LineEnds cases show.
TEST(ScannerLines, IncludedFileStartsWithoutTitle) {
    check_table({
        {"R1 a b 1k\n",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; end-of-line",
         "the first line of an included file is a statement"},
        {"* header\n\n  \nR1 a b\n", "RESISTOR r1; identifier a; identifier b; end-of-line",
         "comment, empty and blank lines before the first statement are skipped"},
        {".inc x\n", ".INCLUDE; file name x; end-of-line",
         "a dot keyword on the first line is at line start"},
    });
}

// A statement may be carried on by a + at the start of the next line or by an & at the end of the
// current one. In both forms the line feed and the mark vanish from the token stream. The scanner
// has to look past comment, empty and blank-only lines before it knows whether a + follows, since
// only then can it decide that the statement has not ended.
TEST(ScannerLines, ContinuationsScanLikeOneLine) {
    // In the row with "* note &" the statement is already continued by the first &, the comment
    // line is dropped, and the & that ends the comment carries the statement on to 1k. The result
    // is the same four tokens and line end as for R1 a b 1k.
    check_same({
        {"R1 a b 1k\n+ tc=0\n", "R1 a b 1k tc=0\n", "a + line continues the statement"},
        {"R1 a b 1k &\ntc=0\n", "R1 a b 1k tc=0\n", "& at the end of a line continues it"},
        {"R1 a b\n* c\n+ 1k\n", "R1 a b 1k\n", "comment lines before the + line are skipped"},
        {"R1 a b\n* c\n* d\n+ 1k\n", "R1 a b 1k\n", "several comment lines before the + line"},
        {"R1 a b\n\n+ 1k\n", "R1 a b 1k\n", "an empty line before the + line is skipped"},
        {"R1 a b\n   \n+ 1k\n", "R1 a b 1k\n", "a blank-only line before the + line is skipped"},
        {"R1 a b &\n* note &\n1k\n", "R1 a b 1k\n",
         "a comment line ended by & inside an &-continued statement"},
        {"R1 a b 1k\r\n+ tc=0\r\n", "R1 a b 1k tc=0\n", "CR LF lines scan like LF lines"},
        {"R1 a b\r\n* c\r\n+ 1k\r\n", "R1 a b 1k\n", "CR LF comment lines before the + line"},
    });
}

// The number of end-of-line tokens depends on what follows a statement. A * comment line is taken
// in with the line end before it, so there is still one. A run of empty lines, a blank-only line
// or a line holding only a ; comment adds one more. The run collapses: three line feeds after R1 a
// give two tokens, not three.
TEST(ScannerLines, LineEnds) {
    // Whether a * starts a comment depends on its place. After a line feed, with or without blanks
    // before it, it makes the whole line a comment. After a name on the same line it is handed on
    // as a character.
    check_table({
        {"R1 a\n\n\nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; end-of-line; RESISTOR r2; identifier b; "
         "end-of-line",
         "empty lines after a statement give exactly two line ends"},
        {"R1 a\n  \nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; end-of-line; RESISTOR r2; identifier b; "
         "end-of-line",
         "a blank-only line after a statement gives two line ends"},
        {"R1 a\n; c\nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; end-of-line; RESISTOR r2; identifier b; "
         "end-of-line",
         "a ; comment line after a statement gives two line ends"},
        {"R1 a\n* c\nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; RESISTOR r2; identifier b; end-of-line",
         "a * comment line after a statement gives one line end"},
        {"R1 a 1k^M\nR2 b\n",
         "RESISTOR r1; identifier a; floating point number 1k; end-of-line; RESISTOR r2; "
         "identifier b; end-of-line",
         "^M written as two characters is part of the line end"},
        {"R1 a 1k;comment\nR2 b\n",
         "RESISTOR r1; identifier a; floating point number 1k; end-of-line; RESISTOR r2; "
         "identifier b; end-of-line",
         "a value ends at ; and the comment is skipped"},
        {"R1 a\n*\nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; RESISTOR r2; identifier b; end-of-line",
         "a * alone on its line is a comment line"},
        {"R1 a\n   * c\nR2 b\n",
         "RESISTOR r1; identifier a; end-of-line; RESISTOR r2; identifier b; end-of-line",
         "a comment line may start with blanks"},
        {"R1 a * b\n", "RESISTOR r1; identifier a; character *; identifier b; end-of-line",
         "a * inside a line is a character"},
    });
}

// A location is written begin-end as line.column, with the end exclusive. R1 a therefore gives r1
// @1.1-1.3 and a @1.4-1.5, and the line end runs from 1.5 to column 1 of the next line. Skipped
// text either moves the start of the next token along (a step) or, without a step, becomes part of
// that token's range.
TEST(ScannerLines, Locations) {
    scan_options loc;
    loc.locations = true;
    // The two & rows show the difference a step makes. In "R1 a &" followed by "b", nothing steps
    // after the continuation, so b covers 1.5-2.2. With a blank before b, that blank is skipped
    // with a step and b covers 2.2-2.3. In the .param row the two-line expression ends at 2.1 and
    // later columns on that line count on from there, so c, one blank further, is at 2.2.
    check_table(
        {
            {"R1 a\n", "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; end-of-line @1.5-2.1",
             "columns from 1, the end one past the last character"},
            {"\n* c\n\nR1 a\n", "RESISTOR r1 @4.1-4.3; identifier a @4.4-4.5; end-of-line @4.5-5.1",
             "an included file that starts with comment and empty lines keeps its line numbers"},
            {"R1 a &\nb\n",
             "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.5-2.2; end-of-line "
             "@2.2-3.1",
             "the token after an & continuation starts where the skipped text started"},
            {"R1 a &\n b\n",
             "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @2.2-2.3; end-of-line "
             "@2.3-3.1",
             "blanks are skipped with a step"},
            {"R1 a\n* c\n* d\nR2\n",
             "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; end-of-line @1.5-4.1; RESISTOR r2 "
             "@4.1-4.3; end-of-line @4.3-5.1",
             "a line end followed by comment lines covers them"},
            {".param {a\n+ b} c\n",
             ".PARAM @1.1-1.7; expression {a b} @1.8-2.1; identifier c @2.2-2.3; end-of-line "
             "@2.3-3.1",
             "an expression over two lines advances the line"},
        },
        loc);
}

// The longest match decides most of these cases. 1x2 could begin as a number, but the identifier
// rule takes three characters and wins. A scale letter makes a number floating point (10k), while
// a bare unit does not (10v stays an integer). The = sign and blanks between values give no token.
// The .PARAM statement is used because few words are keywords in it, so the general rules show
// through.
TEST(ScannerValues, NumbersAndNames) {
    // Each dump entry is the token's name, followed by its text where it has one. Thus ". ." is
    // the token for a dot with the text of a dot, and "{a b}" is what is left of an expression
    // once the line feed and + are removed. Without a + the line feed is kept in the text.
    // Identifiers keep their case here, unlike element and model names.
    check_table({
        {".param 10 10k 1meg 1.5 .5 5. 1.5v -.5\n",
         ".PARAM; integer number 10; floating point number 10k; floating point number 1meg; "
         "floating point number 1.5; "
         "floating point number .5; floating point number 5.; floating point number 1.5v; floating "
         "point number -.5; end-of-line",
         "integers and floating point numbers"},
        {".param 1e3 1.5e-3v 1d3\n",
         ".PARAM; exponential number 1e3; exponential number 1.5e-3v; exponential number 1d3; "
         "end-of-line",
         "exponential numbers, also with d and a unit"},
        {".param 10v 1a 1e 1x2\n",
         ".PARAM; integer number 10v; integer number 1a; integer number 1e; identifier 1x2; "
         "end-of-line",
         "a and v are no scale letters; 1e has no exponent; 1x2 is longer as an identifier"},
        {".param a.b a/b a-b a+b a'b a$b A\n",
         ".PARAM; identifier a.b; identifier a/b; identifier a-b; identifier a+b; identifier a'b; "
         "identifier a$b; identifier A; end-of-line",
         "identifiers, handed on as written"},
        {".param a:b a@b\n", ".PARAM; NAME_FIELD a:b; NAME_FIELD a@b; end-of-line",
         ": and @ make names"},
        {".param a( b\n", ".PARAM; ID_FIELD_PAR a; (; identifier b; end-of-line",
         "a call form gives the parenthesis back"},
        {".param x)y\n", ".PARAM; identifier x; )<identifier>; identifier y; end-of-line",
         ") followed by an identifier"},
        {".param %mod%\n", ".PARAM; ARG_CALL %mod%; end-of-line",
         "a model alias keeps its percent signs"},
        {".param {x+1} { y\n",
         ".PARAM; expression {x+1}; FILENAME_PIECE {; identifier y; end-of-line",
         "a braced expression; a lone brace is a file-name piece"},
        {".param 'a b' \"c\" #d#\n",
         ".PARAM; expression 'a b'; expression \"c\"; expression #d#; end-of-line",
         "quoted expressions keep their delimiters"},
        {".param {a\n+ b}\n", ".PARAM; expression {a b}; end-of-line",
         "a line feed followed by + is removed"},
        {".param {a\nb}\n", ".PARAM; expression {a\nb}; end-of-line",
         "a line feed without + stays in the text"},
        {".param 'a\tb' {c\rd}\n", ".PARAM; expression 'ab'; expression {cd}; end-of-line",
         "tabs and carriage returns in an expression on one line go"},
        {".param ? | ~/ ../\n",
         ".PARAM; character ?; character |; FILENAME_PIECE ~/; FILENAME_PIECE ../; end-of-line",
         "other characters and file-name pieces"},
        {".param v(\n", ".PARAM; ID_FIELD_PAR v; (; end-of-line",
         "v( where no keyword of the condition matches"},
        {".param a.b(\n", ".PARAM; ID_FIELD_PAR a.b; (; end-of-line", "a dotted call form"},
        {".param .pwl(a)\n", ".PARAM; . .; PARAM_PWL_PAR; (; identifier a; ); end-of-line",
         "a dot before a function call hands on its text"},
        {".param a . b\n", ".PARAM; identifier a; CH_TERMDOT; identifier b; end-of-line",
         "a dot followed by a blank"},
    });
}

// A numeric subscript after a name changes the name's token to NAME_FIELD_BR, and the brackets and
// numbers are then read by a sub-scanner of their own. Square and angle brackets share their
// tokens, and only the text tells them apart: "[ <" is the opening token with the text <.
TEST(ScannerValues, BusesAndBrackets) {
    // The closing bracket has two tokens. When a name follows without a blank, as in a[0:3]x, it
    // is ]<identifier>, so the grammar can tell a joined suffix from a new word. In a[2].b the dot
    // belongs to the bracket's text and b follows as an identifier.
    check_table({
        {".param a[1]\n", ".PARAM; NAME_FIELD_BR a; [ [; integer number 1; ] ]; end-of-line",
         "a subscript makes NAME_FIELD_BR and the range sub-scanner"},
        {".param a[0:3]x\n",
         ".PARAM; NAME_FIELD_BR a; [ [; integer number 0; :; integer number 3; ]<identifier> ]; "
         "identifier x; end-of-line",
         "a bus range with a trailing identifier"},
        {".param a<3:0>\n",
         ".PARAM; NAME_FIELD_BR a; [ <; integer number 3; :; integer number 0; ] >; end-of-line",
         "angle brackets work like square brackets"},
        {".param a[2].b\n",
         ".PARAM; NAME_FIELD_BR a; [ [; integer number 2; ]<identifier> ].; identifier b; "
         "end-of-line",
         "a bracket followed by a dot takes the dot"},
        {".param a[x] b\n",
         ".PARAM; ID_FIELD_BR a; [ [; identifier x; ] ]; identifier b; end-of-line",
         "a non-numeric subscript reads a bracketed list"},
    });
}

// Certain keywords hand the next item to a sub-scanner with its own rules, which returns to the
// statement's condition when the item is complete. In the .lib row the file name ends at the
// blank, and section is then a keyword again. What ends an item matters: after the backslash in
// the unquoted path, the rest is scanned by the ordinary rules as a character and an identifier.
TEST(ScannerSubScanners, FileNamesTextsAndPatterns) {
    // The two model names ending in npn show the return. After a.b the name is complete and npn is
    // read as the keyword PARAM_NPN. After "q2n." the name sub-scanner stays in force, so the same
    // word comes out as NAME_FIELD. Case also depends on the item: patterns and model names are
    // lower-cased, while the quoted message keeps its capitals.
    check_table({
        {".include 'my lib.lib'\n", ".INCLUDE; file name 'my lib.lib'; end-of-line",
         "quotes kept, blanks inside allowed"},
        {".include c:\\lib\\x.lib\n",
         ".INCLUDE; file name c:; character \\; identifier lib\\x.lib; end-of-line",
         "a backslash ends an unquoted file name"},
        {".include\nfoo.lib\n", ".INCLUDE; file name foo.lib; end-of-line",
         "the file name may follow on the next line"},
        {".lib models.lib section tt\n",
         ".INCLUDE; file name models.lib; PARAM_SECTION; identifier tt; end-of-line",
         "a library include with its section"},
        {".age file dsn x.db\n", ".AGE; PARAM_FILE; PARAM_DSN; file name x.db; end-of-line",
         "dsn before a file name"},
        {".model q2n. npn\n", ".MODEL; NAME_FIELD q2n; CH_TERMDOT; NAME_FIELD npn; end-of-line",
         "a model name ending with a dot keeps the name sub-scanner"},
        {".model a.b npn\n", ".MODEL; NAME_FIELD a.b; PARAM_NPN; end-of-line",
         "a dotted model name"},
        {".model M[2] r\n",
         ".MODEL; NAME_FIELD_BR m; [ [; integer number 2; ] ]; PARAM_R; end-of-line",
         "a subscripted model name is lower-cased"},
        {".assert sub='A.*' x\n",
         ".ASSERT; PARAM_SUB; regular expression ='a.*'; identifier x; end-of-line",
         "a pattern is lower-cased; the = after the keyword comes with it"},
        {".assert sub 'A.*' x\n",
         ".ASSERT; identifier sub; expression 'A.*'; identifier x; end-of-line",
         "sub without = is a name"},
        {".assert trigger_message='Out of range'\n",
         ".ASSERT; PARAM_TRIGGER_MESSAGE; quoted string 'Out of range'; end-of-line",
         "a message keeps its case"},
        {".check tran comment 'a\nb' x\n",
         ".CHECK; PARAM_TR; PARAM_COMMENT; comment 'a\nb'; identifier x; end-of-line",
         "a comment may span lines"},
        {".char inlinecomment #\n", ".CHAR; PARAM_INLINECOMMENT; character; end-of-line",
         "one comment character"},
        {".hdl options=\"-a \\\"b c\\\" d\" x\n",
         ".HDL; PARAM_OPTIONS; options parameters \"-a \\\"b c\\\" d\"; identifier x; end-of-line",
         "an option string with a nested quoted part"},
    });
}

// A keyword with a bracketed or braced value enters a list condition in which characters have
// other meanings than in a statement. In result names & and @ are part of the identifier, and run
// numbers come as identifiers, so 1-3 and 5 have the same kind. The closing bracket leaves the
// list: in the .ac row, dec after ] is read as a sweep keyword.
TEST(ScannerSubScanners, Lists) {
    // In argument lists a name before = becomes PARAMETER and the = itself gives no token, so {a=1
    // b=x} is two pairs of name and value. Argument names are lower-cased (A[2] gives a[2]) but
    // supply names are not (Vdd stays). A value such as 2*x is handed on whole as an expression.
    check_table({
        {".ac points=[1 2 3] dec\n",
         ".AC; PARAM_POINTS; [ [; integer number 1; integer number 2; integer number 3; ] ]; "
         "PARAM_DECADE dec; end-of-line",
         "a value list returns to the statement condition after ]"},
        {".measure tran m1 args={a=1 b=x}\n",
         ".MEASURE; identifier tran; identifier m1; PARAM_ARGS; { {; PARAMETER a; integer number "
         "1; PARAMETER b; identifier x; } }; end-of-line",
         "an argument list reads assignments"},
        {".measure m args={A[2]=2*x}\n",
         ".MEASURE; identifier m; PARAM_ARGS; { {; PARAMETER a[2]; expression 2*x; } }; "
         "end-of-line",
         "a subscripted argument and a value without blanks"},
        {".expand supplies_high={Vdd=1}\n",
         ".EXPAND; PARAM_SUPPLIES_HIGH; { {; PARAMETER Vdd; integer number 1; } }; end-of-line",
         "supply names keep their case"},
        {".expand user_supplies_low={0 1.2}\n",
         ".EXPAND; PARAM_USER_SUPPLIES_LOW; { {; integer number 0; floating point number 1.2; } }; "
         "end-of-line",
         "supply values"},
        {".tran 1n results_sim [&a-1 @x:y&z] rdinit f\n",
         ".TRAN; floating point number 1n; PARAM_RESULTS_SIM; [ [; identifier &a-1; identifier "
         "@x:y&z; ] ]; PARAM_RDINIT; file name f; end-of-line",
         "result names"},
        {".mc runs [1-3 5]\n",
         ".MONTECARLO; PARAM_RUNS; [ [; identifier 1-3; identifier 5; ] ]; end-of-line",
         "run numbers"},
    });
}

// The $ that opens a bit pattern is dropped from its text, so $0101 gives bitfield 0101. An & that
// touches the digits keeps the pattern open across the line feed and 1100 becomes a second
// bitfield. With a blank before the &, the pattern has already ended, the & is an ordinary
// continuation, and the same digits come out as an integer.
TEST(ScannerSubScanners, BitPatterns) {
    scan_options pins;
    // Without this option pbit( would not be a keyword and the pattern rules would not be entered,
    // as the check after the table shows.
    pins.after_pins = true;
    check_table(
        {
            {"V1 a b pbit(0 1) $0101&\n1100 x\n",
             "VSOURCE v1; identifier a; identifier b; PARAM_PBIT_PAR; (; integer number 0; integer "
             "number 1; ); bitfield 0101; "
             "bitfield 1100; identifier x; end-of-line",
             "a bit pattern continues after & and then pops"},
            {"V1 a b pbit(0 1) $0101 &\n1100\n",
             "VSOURCE v1; identifier a; identifier b; PARAM_PBIT_PAR; (; integer number 0; integer "
             "number 1; ); bitfield 0101; "
             "integer number 1100; end-of-line",
             "with a blank before &, the pattern already ended"},
        },
        pins);
    // The same kind of line without the option: pbit is read as the name of a call form, and since
    // no bit pattern was announced, $ and 01 come out as two separate tokens.
    EXPECT_EQ(tokens("V1 a b pbit(0) $01\n"),
              "VSOURCE v1; identifier a; identifier b; ID_FIELD_PAR pbit; (; integer number 0; ); "
              "FILENAME_PIECE $; integer number 01; end-of-line")
        << "before the pins a source function is a name";
}

TEST(ScannerStatements, DotKeywordsAndAbbreviations) {
    // Many rows put several statements in one input, which also checks that each line end brings
    // the scanner back from the condition its keyword entered. An unknown keyword does not stop
    // the scan: it gives its own token, lower-cased, and the words after it are read on. The
    // double blank in "expression  x" is the separator plus the blank that the condition text
    // keeps.
    check_table({
        {".TRAN\n.Tran\n.tr\n.transient\n.trans\n",
         ".TRAN; end-of-line; .TRAN; end-of-line; .TRAN; end-of-line; .TRAN; end-of-line; .TRAN; "
         "end-of-line",
         "every abbreviation from .tr, any case"},
        {".tranx\n", "unsupported control statement .tranx; end-of-line",
         "longer than the keyword"},
        {".te\n.temp\n.tempera\n.temperature\n",
         ".TEMP; end-of-line; .TEMP; end-of-line; .TEMP; end-of-line; .TEMP; end-of-line",
         ".TEMP abbreviations"},
        {".in\n.inc x\n.ic\n.if x\n",
         ".INITIAL; end-of-line; .INCLUDE; file name x; end-of-line; .IC; end-of-line; .IF; "
         "expression  x; end-of-line",
         "keywords that share a prefix"},
        {".mod m\n.modify\n.mon\n.montecarlo\n",
         ".MODEL; NAME_FIELD m; end-of-line; .MODIFY; TITLE ; end-of-line; .MONITOR; end-of-line; "
         ".MONTECARLO; end-of-line",
         "model, modify, monitor and Monte Carlo"},
        {".sec\n.se\n.section s\n",
         "unsupported control statement .sec; end-of-line; .SENS; end-of-line; .SECTION; "
         "identifier s; end-of-line",
         "sections and sensitivity"},
        {"  .OPT x\n", ".OPTIONS; identifier x; end-of-line", "after blanks at line start"},
        {".di\n.fou\n.glo\n.op\n.operatingpoint\n.tf\n.pu\n.su\n.mc_var\n.de\n.ch\n.wi\n",
         ".DISTO; end-of-line; .FOUR; end-of-line; .GLOBAL; end-of-line; .OP; end-of-line; .OP; "
         "end-of-line; .TF; end-of-line; "
         ".PUNCH; end-of-line; .SUBCKT; end-of-line; .MONTECARLO_VAR; end-of-line; .DEFAULT; "
         "end-of-line; .CHECK; end-of-line; "
         ".WIDTH; end-of-line",
         "keywords whose token is not their own name"},
        {".end\n.ends\n.endif\n.endsection\n.else\n.elseif x\n",
         ".END; end-of-line; .ENDS; end-of-line; .ENDIF; end-of-line; .ENDSECTION; end-of-line; "
         ".ELSE; end-of-line; .ELSEIF; expression  x; end-of-line",
         "the end keywords"},
        {".Foo bar\n", "unsupported control statement .foo; identifier bar; end-of-line",
         "an unknown dot statement"},
    });
}

// The first letter of a name at the start of a statement picks the element's token, and the whole
// name is handed on lower-cased, with a directly attached index in < > or ( ). The letter is
// looked at only in the statement start condition, so the cases also show when the scanner is in
// that condition.
TEST(ScannerStatements, ElementNames) {
    // Two rows show what happens while the scanner is still, or again, at a statement start. U1
    // matches no element, comes out as an identifier with its case kept, and leaves the condition
    // unchanged, so a is then taken for an element of kind a. After "P1 5" the statement start is
    // entered again, so tc is read as an element starting with t.
    check_table({
        {"R1<3> a\n", "RESISTOR r1<3>; identifier a; end-of-line",
         "an angle-bracket subscript is part of the name"},
        {"X1(2,3) a\n", "SUBCKT_INST x1(2,3); identifier a; end-of-line",
         "a parenthesised index is part of the name"},
        {"P1 5 tc=1\n",
         "PARAMETER p1; integer number 5; TLINE_LOSSLESS tc; integer number 1; end-of-line",
         "after a parameter element's value a new statement starts"},
        {"U1 a b\n", "identifier U1; HDL_INST a; identifier b; end-of-line",
         "no element kind starts with u, so the statement start condition reads the next word"},
        {"C1 a\nL1 a\nK1 a\nO1 a\nW1 a\nS1 a\nD1 a\nQ1 a\nJ1 a\nM1 a\nB1 a\nA1 a\nN1 a\nI1 a\nE1 "
         "a\nG1 a\nF1 a\nH1 a\n",
         "CAPACITOR c1; identifier a; end-of-line; INDUCTOR l1; identifier a; end-of-line; "
         "MUTUAL_INDUCTOR k1; identifier a; end-of-line; "
         "TLINE_LOSSY o1; identifier a; end-of-line; MTLINE w1; identifier a; end-of-line; NPORT "
         "s1; identifier a; end-of-line; "
         "DIODE d1; identifier a; end-of-line; BJT q1; identifier a; end-of-line; JFET j1; "
         "identifier a; end-of-line; "
         "MOSFET m1; identifier a; end-of-line; IBIS b1; identifier a; end-of-line; HDL_INST a1; "
         "identifier a; end-of-line; "
         "NDEVICE n1; identifier a; end-of-line; ISOURCE i1; identifier a; end-of-line; VCVS e1; "
         "identifier a; end-of-line; "
         "VCCS g1; identifier a; end-of-line; CCCS f1; identifier a; end-of-line; CCVS h1; "
         "identifier a; end-of-line",
         "every element letter"},
        {"R1 a b &\n.include x\n",
         "RESISTOR r1; identifier a; identifier b; .INCLUDE; file name x; end-of-line",
         "an include starts a statement even after an & line"},
    });
}

// Node and parameter names may be spelled like keywords, so most words here count as keywords only
// when an = follows. The rule looks ahead over blanks, commas and continuations to find it. If
// there is none, the word is an identifier, as in "R1 temp 0 1k". A word before = that is no
// keyword of the element becomes a parameter name instead, and the = gives no token.
TEST(ScannerElementKeywords, KeywordsNeedAnEqualsSign) {
    // Two gaps are in play. The keyword's strict gap accepts = right after a continuation +, which
    // gives PARAM_TEMP. One blank between + and = makes it fail, and the looser gap of the
    // parameter name rule matches, giving "parameter name temp". Code that reads these tokens must
    // expect both. The words without an =, such as off, depend on the element: a bipolar one is a
    // keyword at once, a diode's is not.
    check_table({
        {"R1 temp 0 1k\n",
         "RESISTOR r1; identifier temp; integer number 0; floating point number 1k; end-of-line",
         "a node named temp"},
        {"R1 a b 1k temp=27\n",
         "RESISTOR r1; identifier a; identifier b; floating point number 1k; PARAM_TEMP; integer "
         "number 27; end-of-line",
         "temp="},
        {"R1 a b temp = 27\n",
         "RESISTOR r1; identifier a; identifier b; PARAM_TEMP; integer number 27; end-of-line",
         "blanks around ="},
        {"R1 a b temp,=27\n",
         "RESISTOR r1; identifier a; identifier b; PARAM_TEMP; integer number 27; end-of-line",
         "a comma before ="},
        {"R1 a b temp\n+=27\n",
         "RESISTOR r1; identifier a; identifier b; PARAM_TEMP; integer number 27; end-of-line",
         "= on the continuation line"},
        {"R1 a b temp\n+ =27\n",
         "RESISTOR r1; identifier a; identifier b; parameter name temp; integer number 27; "
         "end-of-line",
         "a blank after the continuation: the strict gap fails, the name rule takes it"},
        {"R1 a b r=1k resist=2 resistance=3\n",
         "RESISTOR r1; identifier a; identifier b; PARAM_R; floating point number 1k; PARAM_R; "
         "integer number 2; "
         "parameter name resistance; integer number 3; end-of-line",
         "r and resist; other names are parameter names"},
        {"R1 a b bias (dc=1)\n",
         "RESISTOR r1; identifier a; identifier b; BIAS; (; PARAM_DC; integer number 1; ); "
         "end-of-line",
         "bias before a parenthesised group"},
        {"C1 a b capac=1p Area=2\n",
         "CAPACITOR c1; identifier a; identifier b; PARAM_C; floating point number 1p; PARAM_AREA; "
         "integer number 2; end-of-line",
         "capacitor keywords"},
        {"L1 a b induct=1u ic=0\n",
         "INDUCTOR l1; identifier a; identifier b; PARAM_L; floating point number 1u; PARAM_IC; "
         "integer number 0; end-of-line",
         "inductor keywords"},
        {"K1 l1 l2 k=0.9 coupling=1\n",
         "MUTUAL_INDUCTOR k1; identifier l1; identifier l2; PARAM_K; floating point number 0.9; "
         "PARAM_COUPLING; integer number 1; end-of-line",
         "mutual inductor keywords"},
        {"T1 a b c d zo=50 td=1n\n",
         "TLINE_LOSSLESS t1; identifier a; identifier b; identifier c; identifier d; PARAM_Z0; "
         "integer number 50; PARAM_TD; floating point number 1n; end-of-line",
         "zo is z0"},
        {"S1 a b file=x.s2p poles=8\n",
         "NPORT s1; identifier a; identifier b; PARAM_FILE; file name x.s2p; PARAM_RATORDER; "
         "integer number 8; end-of-line",
         "file= pushes the file-name sub-scanner; poles is ratorder"},
        {"X1 a b sub m=2 w=1u\n",
         "SUBCKT_INST x1; identifier a; identifier b; identifier sub; PARAM_M; integer number 2; "
         "parameter name w; floating point number 1u; end-of-line",
         "m of an instance; w is a free parameter"},
        {"D1 a b dmod m=2*x\n",
         "DIODE d1; identifier a; identifier b; identifier dmod; PARAM_M; expression 2*x; "
         "end-of-line",
         "a diode's m is read as one value"},
        {"Q1 c b e off\n",
         "BJT q1; identifier c; identifier b; identifier e; PARAM_OFF off; end-of-line",
         "a bipolar off is always a keyword"},
        {"D1 a off\n", "DIODE d1; identifier a; identifier off; end-of-line",
         "a diode's off before the pins is a name"},
        {"E1 a b m=2 transformer\n",
         "VCVS e1; identifier a; identifier b; identifier m; integer number 2; identifier "
         "transformer; end-of-line",
         "controlled-source keywords before the pins are names"},
    });
}

// Words like dc and pulse may be node names or source keywords, and the option after_pins chooses
// between the readings.
TEST(ScannerElementKeywords, SourceKeywordsAfterThePins) {
    // The second dc stands behind two node names and is still an identifier. The scanner does not
    // count pins itself: it is the option, not the position in the line, that turns these keywords
    // on.
    EXPECT_EQ(tokens("V1 dc 0 dc 5\n"), "VSOURCE v1; identifier dc; integer number 0; identifier "
                                        "dc; integer number 5; end-of-line");
    scan_options pins;
    pins.after_pins = true;
    // A source function has two tokens, one for the form with a parenthesis (PARAM_PULSE_PAR, with
    // the parenthesis as its own token) and one without. The = also decides: per alone is
    // PARAM_PERIODIC and carries its text, while per=2 gives PARAM_PER.
    check_table(
        {
            {"V1 a 0 dc 5 ac=1\n",
             "VSOURCE v1; identifier a; integer number 0; PARAM_DC; integer number 5; PARAM_AC; "
             "integer number 1; end-of-line",
             "dc and ac once the pins are read, also before ="},
            {"V1 a 0 pulse(0 1 1n)\n",
             "VSOURCE v1; identifier a; integer number 0; PARAM_PULSE_PAR; (; integer number 0; "
             "integer number 1; floating point number 1n; ); end-of-line",
             "pulse( "},
            {"V1 a 0 pulse 0 1\n",
             "VSOURCE v1; identifier a; integer number 0; PARAM_PULSE; integer number 0; integer "
             "number 1; end-of-line",
             "pulse without parenthesis"},
            {"V1 a 0 sin(0 1) pulse(0) td=1 per per=2 nonper\n",
             "VSOURCE v1; identifier a; integer number 0; PARAM_SIN_PAR; (; integer number 0; "
             "integer number 1; ); PARAM_PULSE_PAR; (; "
             "integer number 0; ); PARAM_TD; integer number 1; PARAM_PERIODIC per; PARAM_PER; "
             "integer number 2; PARAM_NONPERIODIC; end-of-line",
             "two source functions in one line and the function parameters"},
            {"V1 a 0 equat {x} delay=1\n",
             "VSOURCE v1; identifier a; integer number 0; PARAM_EQUATION; expression {x}; "
             "PARAM_DELAY; integer number 1; end-of-line",
             "abbreviations of equation and delay"},
            {"E1 a b m=2 transformer\n",
             "VCVS e1; identifier a; identifier b; PARAM_M; integer number 2; PARAM_TRANSFORMER; "
             "end-of-line",
             "controlled-source keywords after the pins"},
            {"D1 a b off\n", "DIODE d1; identifier a; identifier b; PARAM_OFF; end-of-line",
             "a diode's off after the pins"},
        },
        pins);
}

// Each analysis statement has its own condition and so its own keywords. The word fstart is an
// identifier in .PSS but PARAM_FSTART in .PAC, and v(out) is one identifier in .FOUR but a
// keyword, a parenthesis and a name in .NOISE. Before adding a word to a rule shared by several
// conditions, check how each of them reads it now.
TEST(ScannerAnalysisKeywords, Statements) {
    // Sweep scale words carry their text as written, so DEC and decade both give PARAM_DECADE with
    // different texts, and a reader must not compare them by case or length. In .DC, start needs
    // an = to be a keyword, which leaves "start 0" free to name something.
    check_table({
        {".ac dec 10 1 1meg\n",
         ".AC; PARAM_DECADE dec; integer number 10; integer number 1; floating point number 1meg; "
         "end-of-line",
         "a sweep scale word hands on its text"},
        {".ac decade 10 1 1g\n.ac DEC 1\n",
         ".AC; PARAM_DECADE decade; integer number 10; integer number 1; floating point number 1g; "
         "end-of-line; "
         ".AC; PARAM_DECADE DEC; integer number 1; end-of-line",
         "the text as written"},
        {".dc start=0 stop=1 step=0.1 var=x\n",
         ".DC; PARAM_START; integer number 0; PARAM_STOP; integer number 1; PARAM_STEP; floating "
         "point number 0.1; PARAM_VAR; identifier x; end-of-line",
         "sweep settings with ="},
        {".dc start 0\n", ".DC; identifier start; integer number 0; end-of-line",
         "start is a keyword of .DC only before ="},
        {".tran 1n 10n rdinit 'ic.txt'\n",
         ".TRAN; floating point number 1n; floating point number 10n; PARAM_RDINIT; file name "
         "'ic.txt'; end-of-line",
         "an initial-condition file"},
        {".four 1k v(out)\n", ".FOUR; identifier 1k; identifier v(out); end-of-line",
         ".FOUR reads identifiers"},
        {".noise v(out) vin dec 10 1 1g\n",
         ".NOISE; PARAM_V; (; identifier out; ); identifier vin; PARAM_DECADE dec; integer number "
         "10; integer number 1; "
         "floating point number 1g; end-of-line",
         "v( in .NOISE"},
        {".pz vol cur pol zeros pzmethod\n",
         ".PZ; PARAM_VOL; PARAM_CUR; PARAM_POLES; PARAM_ZEROS; PARAM_METHOD; end-of-line",
         ".PZ keywords"},
        {".pss auto=osc fstart\n",
         ".PSS; PARAM_AUTO; NAME_FIELD osc; identifier fstart; end-of-line", "auto= reads a name"},
        {".pac fstart oct\n", ".PAC; PARAM_FSTART; PARAM_OCTAVE oct; end-of-line",
         "fstart of .PAC"},
        {".op accuracy Ignore\n", ".OP; PARAM_ACCURACY; PARAM_IGNORE; end-of-line",
         "keywords in any case"},
    });
}

// A comma is a token of its own in the .PRINT rows, with its surrounding blanks taken in, so all
// three spellings give the same dump. Elsewhere, for example before the = of an element keyword, a
// comma counts as a blank. Output words such as vdb are keywords only as whole words before a
// group, so vdbx( falls back to an ordinary call form.
TEST(ScannerOutputKeywords, PrintAndCheck) {
    // In v(c) the node comes out as PARAM_C, not as an identifier, because single letters stay
    // keywords inside the parentheses. Anything that reads a node name here must take such tokens
    // too. In "ac(1k)" the call form matches one character more than the keyword and wins, while a
    // blank before the parenthesis leaves ac as PARAM_AC.
    check_table({
        {".print tran v(a), v(b)\n",
         ".PRINT; identifier tran; PARAM_V; (; identifier a; ); \",\"; PARAM_V; (; identifier b; "
         "); end-of-line",
         "a comma with a blank"},
        {".print tran v(a),v(b)\n",
         ".PRINT; identifier tran; PARAM_V; (; identifier a; ); \",\"; PARAM_V; (; identifier b; "
         "); end-of-line",
         "a comma alone"},
        {".print tran v(a) , v(b)\n",
         ".PRINT; identifier tran; PARAM_V; (; identifier a; ); \",\"; PARAM_V; (; identifier b; "
         "); end-of-line",
         "blanks on both sides"},
        {".print tran v(a) v(b)\n",
         ".PRINT; identifier tran; PARAM_V; (; identifier a; ); PARAM_V; (; identifier b; ); "
         "end-of-line",
         "no comma"},
        {".print ac vdb(out) vdbx(out)\n",
         ".PRINT; identifier ac; PARAM_VDB; (; identifier out; ); ID_FIELD_PAR vdbx; (; identifier "
         "out; ); end-of-line",
         "vdb( and a longer word"},
        {".print v(c) out=v(d)\n",
         ".PRINT; PARAM_V; (; PARAM_C; ); output alias out; PARAM_V; (; PARAM_D; ); end-of-line",
         "a node named like a letter; an output alias"},
        {".check tran (0 to 10n) v(out)\n",
         ".CHECK; PARAM_TR; (; integer number 0; PARAM_TO; floating point number 10n; ); PARAM_V; "
         "(; identifier out; ); end-of-line",
         "a window and a check item"},
        {".monitor tran v(out) at=5n comment\n",
         ".MONITOR; PARAM_TR; PARAM_V; (; identifier out; ); PARAM_AT; floating point number 5n; "
         "identifier comment; end-of-line",
         "at= ends the item"},
        {".check ac (1k)\n.check ac(1k)\n",
         ".CHECK; PARAM_AC; (; floating point number 1k; ); end-of-line; .CHECK; ID_FIELD_PAR ac; "
         "(; floating point number 1k; ); end-of-line",
         "a blank before ( and none"},
        {".check tran comment 'text'\n",
         ".CHECK; PARAM_TR; PARAM_COMMENT; comment 'text'; end-of-line", "a comment"},
        {".assertions enable=[a b]\n",
         ".ASSERTIONS; PARAM_ENABLE; [ [; identifier a; identifier b; ] ]; end-of-line", "enable="},
    });
    scan_options loc;
    loc.locations = true;
    // Unlike the element keywords, which give back the gap and the =, this rule keeps them. The
    // word at starts in column 15, the = stands in column 18, and the token covers 1.15-1.19. The
    // value then starts at 1.20.
    EXPECT_EQ(tokens(".monitor tran at = 5\n", loc),
              ".MONITOR @1.1-1.9; PARAM_TR @1.10-1.14; PARAM_AT @1.15-1.19; integer number 5 "
              "@1.20-1.21; end-of-line @1.21-2.1")
        << "one PARAM_AT token covers at =";
}

// The model type selects the condition for the rest of the .MODEL line, so the same word can
// differ by type: level=54 is a keyword after nmos, while ron after vswitch, a type without its
// own token, is a plain parameter name. The name before the type is read by the name sub-scanner
// and comes out as NAME_FIELD.
TEST(ScannerModelKeywords, ModelsAndOtherStatements) {
    // The word level shows how far conditions differ. For an nmos model it needs an = to be a
    // keyword. In .DEFAULT it is the other way round: "level 1" gives PARAM_LEVEL and "level=1"
    // gives a parameter name. In macro lists the token itself says whether a value follows, so a=1
    // b gives a name with value, its value, and then a plain name.
    check_table({
        {".model d1n4148 d (is=1e-14)\n",
         ".MODEL; NAME_FIELD d1n4148; PARAM_D; (; parameter name is; exponential number 1e-14; ); "
         "end-of-line",
         "a model type before its parameter list"},
        {".model m1 nmos level=54\n",
         ".MODEL; NAME_FIELD m1; PARAM_NMOS; PARAM_LEVEL; integer number 54; end-of-line",
         "level="},
        {".model m1 nmos level 54\n",
         ".MODEL; NAME_FIELD m1; PARAM_NMOS; identifier level; integer number 54; end-of-line",
         "level without ="},
        {".model q1 npnx\n", ".MODEL; NAME_FIELD q1; identifier npnx; end-of-line",
         "an unknown model type"},
        {".model mm nmos charge\n", ".MODEL; NAME_FIELD mm; PARAM_NMOS; PARAM_ESDMOD; end-of-line",
         "charge is esdmod"},
        {".model sw vswitch ron=1\n",
         ".MODEL; NAME_FIELD sw; identifier vswitch; parameter name ron; integer number 1; "
         "end-of-line",
         "parameters of another model type"},
        {".model t pwl(a=1) symmetry odd\n",
         ".MODEL; NAME_FIELD t; PARAM_PWL_PAR; (; identifier a; integer number 1; ); "
         "PARAM_SYMMETRY; PARAM_ODD; end-of-line",
         "a piecewise-linear table model"},
        {".if (a > b)\n", ".IF; expression  (a > b); end-of-line",
         "the condition keeps its leading blank"},
        {".echo on Hello World\n", ".ECHO; PARAM_ON; TITLE hello world; end-of-line",
         "the rest of an .ECHO line is a title"},
        {".options reltol=1e-4 abstol = 1p noprint\n",
         ".OPTIONS; .options parameter reltol; exponential number 1e-4; .options parameter abstol; "
         "floating point number 1p; "
         "identifier noprint; end-of-line",
         "option names"},
        {".hdl 'x.va' macros a=1 b c=d\n",
         ".HDL; expression 'x.va'; PARAM_MACROS; hdl macro name with value a; hdl macro value 1; "
         "hdl macro name b; "
         "hdl macro name with value c; hdl macro value d; end-of-line",
         "macro lists"},
        {".hdl x options a=\"b\"\n",
         ".HDL; identifier x; PARAM_OPTIONS; hdl option name a; options parameters \"b\"; "
         "end-of-line",
         "option lists"},
        {".subtol scope=x Reltol=2\n",
         ".SUBTOL; PARAM_SCOPE; identifier x; PARAM_SUBTOL_PARAM reltol; integer number 2; "
         "end-of-line",
         "sub-tolerance parameter names"},
        {".default r level 1 tc=2\n",
         ".DEFAULT; PARAM_R; PARAM_LEVEL; integer number 1; parameter name tc; integer number 2; "
         "end-of-line",
         ".DEFAULT keywords"},
        {".default m level=1\n",
         ".DEFAULT; PARAM_M; parameter name level; integer number 1; end-of-line",
         "level followed by = is a parameter name"},
        {".force node a 1.5 x+y\n",
         ".FORCE; PARAM_NODE; identifier a; floating point number 1.5; identifier x+y; end-of-line",
         ".FORCE values"},
        {".initial tr a:B 1\n", ".INITIAL; PARAM_TR; NAME_FIELD a:b; integer number 1; end-of-line",
         ".INITIAL names are lower-cased"},
        {".width in=80 out=132\n",
         ".WIDTH; PARAM_IN; integer number 80; PARAM_OUT; integer number 132; end-of-line",
         ".WIDTH"},
        {".subtab table_abs_q\n.load usecache\n",
         ".SUBTAB; PARAM_TABLE_ABS_Q; end-of-line; .LOAD; PARAM_USECACHE; end-of-line",
         ".SUBTAB and .LOAD"},
    });
}

// One line in each remaining start condition, so that every condition's rules are reached.
TEST(ScannerConditions, EveryRemainingCondition) {
    // The rows favour words that other conditions read differently, so a rule attached to the
    // wrong condition shows up. w= is a free parameter name for an N element but PARAM_W for a
    // MOSFET, and fstart gives PARAM_START in .XF but PARAM_FSTART in .PAC. A diode model takes
    // "level 3" as a keyword without an =, which an nmos model does not.
    check_table({
        {"W1 a b n=2 rlgcfile=x.rlgc\n",
         "MTLINE w1; identifier a; identifier b; PARAM_N; integer number 2; PARAM_RLGCFILE; file "
         "name x.rlgc; end-of-line",
         "multi-conductor line"},
        {"B1 a b model=m buffer=3\n",
         "IBIS b1; identifier a; identifier b; PARAM_MODEL; identifier m; PARAM_BUFFER; integer "
         "number 3; end-of-line",
         "IBIS buffer"},
        {"J1 d g s jm area=2\n",
         "JFET j1; identifier d; identifier g; identifier s; identifier jm; PARAM_AREA; integer "
         "number 2; end-of-line",
         "JFET"},
        {"M1 d g s b nm w=1u l=1u as=1p\n",
         "MOSFET m1; identifier d; identifier g; identifier s; identifier b; identifier nm; "
         "PARAM_W; floating point number 1u; "
         "PARAM_L; floating point number 1u; PARAM_AS; floating point number 1p; end-of-line",
         "MOSFET"},
        {"N1 a b ps w=1\n",
         "NDEVICE n1; identifier a; identifier b; identifier ps; parameter name w; integer number "
         "1; end-of-line",
         "n-device: names and free parameters"},
        {".subckt amp in out g=2\n",
         ".SUBCKT; identifier amp; identifier in; identifier out; parameter name g; integer number "
         "2; end-of-line",
         ".SUBCKT reads names and parameters"},
        {".age_measure target=[a] sub=x\n",
         ".AGE_MEASURE; PARAM_TARGET; [ [; identifier a; ] ]; PARAM_SUB; regular expression =x; "
         "end-of-line",
         ".AGE_MEASURE"},
        {".disto int skw2 refpwr\n", ".DISTO; PARAM_INT; PARAM_SKW2; PARAM_REFPWR; end-of-line",
         ".DISTO"},
        {".ic v(a)=1\n", ".IC; PARAM_V; (; identifier a; ); integer number 1; end-of-line", ".IC"},
        {".nodeset v(a)=1\n",
         ".NODESET; PARAM_V; (; identifier a; ); integer number 1; end-of-line", ".NODESET"},
        {".lf zmin except\n", ".LF; PARAM_ZMIN; PARAM_EXCEPT; end-of-line", ".LF"},
        {".mselect models m1\n", ".MSELECT; PARAM_MODELS; identifier m1; end-of-line", ".MSELECT"},
        {".pnoise outp a insrc\n", ".PNOISE; PARAM_OUTP; NAME_FIELD a; PARAM_INSRC; end-of-line",
         ".PNOISE"},
        {".pxf outn B fold\n", ".PXF; PARAM_OUTN; NAME_FIELD b; PARAM_FOLD; end-of-line", ".PXF"},
        {".replace tname X order\n",
         ".REPLACE; PARAM_TNAME; NAME_FIELD x; PARAM_ORDER; end-of-line", ".REPLACE"},
        {".scale r rm elements reg(x)\n",
         ".SCALE; PARAM_R; PARAM_RM; PARAM_ELEMENTS; PARAM_REG; (; identifier x; ); end-of-line",
         ".SCALE"},
        {".sens dc tr\n", ".SENS; PARAM_DC; PARAM_TR; end-of-line", ".SENS"},
        {".stb probe x\n", ".STB; PARAM_PROBE; identifier x; end-of-line", ".STB"},
        {".tf v(a) i(b)\n",
         ".TF; PARAM_V; (; identifier a; ); PARAM_I; (; identifier b; ); end-of-line", ".TF"},
        {".xf outp a fstart\n", ".XF; PARAM_OUTP; NAME_FIELD a; PARAM_START; end-of-line", ".XF"},
        {".model t w modeltype=x rlgc\n",
         ".MODEL; NAME_FIELD t; PARAM_W; PARAM_MODELTYPE; identifier x; PARAM_RLGC; end-of-line",
         "W model"},
        {".model q npn level=1 lateral\n",
         ".MODEL; NAME_FIELD q; PARAM_NPN; PARAM_LEVEL; integer number 1; PARAM_LATERAL; "
         "end-of-line",
         "bipolar model"},
        {".model d d level 3 is=1\n",
         ".MODEL; NAME_FIELD d; PARAM_D; PARAM_LEVEL; integer number 3; parameter name is; integer "
         "number 1; end-of-line",
         "a diode model's level enters the simple parameters"},
        {".model v va a=1\n",
         ".MODEL; NAME_FIELD v; PARAM_VA; parameter name a; integer number 1; end-of-line",
         "hardware-description model"},
    });
}

// Rules that look past their token (an "=" after a keyword, a parenthesised group after a
// keyword, a subscript after a name, what follows a title keyword, a bit pattern or comment
// lines) match what follows and give it back. The cases check that the token keeps only its own
// text and location, that the line-start flag follows the token, and that what was given back
// is scanned again in the condition the rule left.
TEST(ScannerLookAhead, WhatFollowsIsGivenBack) {
    // Locations are on for each row because the token names alone would not show whether a rule
    // kept text it should have given back. The title and pins variants are copied from loc after
    // the flag is set, so they report locations as well.
    scan_options loc;
    loc.locations = true;
    scan_options title = loc;
    title.title = true;
    scan_options pins = loc;
    pins.after_pins = true;
    // The rows mix title, pins and plain inputs, so each carries its own options, which
    // check_table cannot express. To read a row, compare the end of a token with the start of the
    // next: in "file = x.s2p" PARAM_FILE ends at 1.12, right after the word, and the file name
    // starts at 1.15. The gap and the = in between were given back and skipped later.
    struct row {
        char const* input;
        scan_options options;
        char const* expected;
        char const* why;
    } const rows[] = {
        {"R1 a b temp\n+=27\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_TEMP "
         "@1.8-1.12; integer number 27 @2.3-2.5; end-of-line @2.5-3.1",
         "K= over a + continuation: the keyword's own columns, the value on the next line"},
        {"R1 a b temp &\n=27\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_TEMP "
         "@1.8-1.12; integer number 27 @2.2-2.4; end-of-line @2.4-3.1",
         "K= over an & continuation"},
        {"R1 a b Temp^m\n+=27\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_TEMP "
         "@1.8-1.12; integer number 27 @2.3-2.5; end-of-line @2.5-3.1",
         "a ^M line end inside the gap; the keyword in any case"},
        {"R1 a b w\n+ =1u\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; parameter name w "
         "@1.8-1.9; floating point number 1u @2.4-2.6; end-of-line @2.6-3.1",
         "the strict gap fails on a blank after +, the parameter name's loose gap takes it"},
        {"S1 a b file = x.s2p\n", loc,
         "NPORT s1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_FILE @1.8-1.12; "
         "file name x.s2p @1.15-1.20; end-of-line @1.20-2.1",
         "the gap and = are scanned again in the file-name condition the keyword pushed"},
        {"V1 a b sin (0 1 1k) del=1n\n", pins,
         "VSOURCE v1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_SIN @1.8-1.11; "
         "( @1.12-1.13; integer number 0 @1.13-1.14; integer number 1 @1.15-1.16; floating point "
         "number 1k @1.17-1.19; ) @1.19-1.20; PARAM_DELAY @1.21-1.24; floating point number 1n "
         "@1.25-1.27; end-of-line @1.27-2.1",
         "an abbreviated K= keyword (del for delay)"},
        {"R1 a b bias\n+ (dc=1)\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; BIAS @1.8-1.12; ( "
         "@2.3-2.4; PARAM_DC @2.4-2.6; integer number 1 @2.7-2.8; ) @2.8-2.9; end-of-line "
         "@2.9-3.1",
         "K(...) with the loose gap over a continuation"},
        {".print tran vdb (out) vout=v(a)\n", loc,
         ".PRINT @1.1-1.7; identifier tran @1.8-1.12; PARAM_VDB @1.13-1.16; ( @1.17-1.18; "
         "identifier out @1.18-1.21; ) @1.21-1.22; output alias vout @1.23-1.27; PARAM_V "
         "@1.28-1.29; ( @1.29-1.30; identifier a @1.30-1.31; ) @1.31-1.32; end-of-line "
         "@1.32-2.1",
         "an output letter before a group; an output alias before ="},
        {".model D1 d (is=1)\n", loc,
         ".MODEL @1.1-1.7; NAME_FIELD d1 @1.8-1.10; PARAM_D @1.11-1.12; ( @1.13-1.14; parameter "
         "name is @1.14-1.16; integer number 1 @1.17-1.18; ) @1.18-1.19; end-of-line @1.19-2.1",
         "a model type with its parameter list; the list is read in the diode's condition"},
        {".param ab[12] cd<3:4>e\n", loc,
         ".PARAM @1.1-1.7; NAME_FIELD_BR ab @1.8-1.10; [ [ @1.10-1.11; integer number 12 "
         "@1.11-1.13; ] ] @1.13-1.14; NAME_FIELD_BR cd @1.15-1.17; [ < @1.17-1.18; integer "
         "number 3 @1.18-1.19; : @1.19-1.20; integer number 4 @1.20-1.21; ]<identifier> > "
         "@1.21-1.22; identifier e @1.22-1.23; end-of-line @1.23-2.1",
         "a name before a numeric subscript; the subscript is read by the range sub-scanner"},
        {".ac points=[a:b[1] 2]\n", loc,
         ".AC @1.1-1.4; PARAM_POINTS @1.5-1.11; [ [ @1.12-1.13; NAME_FIELD_BR a:b @1.13-1.16; [ "
         "[ @1.16-1.17; integer number 1 @1.17-1.18; ] ] @1.18-1.19; integer number 2 "
         "@1.20-1.21; character ] @1.21-1.22; end-of-line @1.22-2.1",
         "a subscripted name in a value list, whose own [ and ] read the subscript (and close "
         "the list)"},
        {".model Q[2] npn\n", loc,
         ".MODEL @1.1-1.7; NAME_FIELD_BR q @1.8-1.9; [ [ @1.9-1.10; integer number 2 @1.10-1.11; "
         "] ] @1.11-1.12; PARAM_NPN @1.13-1.16; end-of-line @1.16-2.1",
         "a subscripted model name pops the name sub-scanner"},
        {".measure m args={A[2] =x}\n", loc,
         ".MEASURE @1.1-1.9; identifier m @1.10-1.11; PARAM_ARGS @1.12-1.16; { { @1.17-1.18; "
         "PARAMETER a[2] @1.18-1.22; identifier x @1.24-1.25; } } @1.25-1.26; end-of-line "
         "@1.26-2.1",
         "a subscripted assignment name keeps its subscript and gives back the gap"},
        {".rerun .rerun x\n", title,
         ".RERUN @1.1-1.7; TITLE .rerun x @1.8-1.16; end-of-line @1.16-2.1",
         "after .rerun the line is no longer at its start, so a second .rerun is title text"},
        {" .Modify it\n", title, ".MODIFY @1.1-1.9; TITLE it @1.10-1.12; end-of-line @1.12-2.1",
         ".modify after blanks on the title line"},
        {"V1 a b pbit(0 1) $0101&\n1100 x\n", pins,
         "VSOURCE v1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; PARAM_PBIT_PAR "
         "@1.8-1.12; ( @1.12-1.13; integer number 0 @1.13-1.14; integer number 1 @1.15-1.16; ) "
         "@1.16-1.17; bitfield 0101 @1.18-1.23; bitfield 1100 @1.23-2.5; identifier x @2.6-2.7; "
         "end-of-line @2.7-3.1",
         "a bit pattern gives back the & line end, which continues it"},
        {"R1 a b\n* c\n+ 1k\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; floating point "
         "number 1k @3.3-3.5; end-of-line @3.5-4.1",
         "comment lines before a + line give back the line end that the + rule joins"},
        {"R1 a b\r\n* c  \r\n\n  + 1k\r\n", loc,
         "RESISTOR r1 @1.1-1.3; identifier a @1.4-1.5; identifier b @1.6-1.7; floating point "
         "number 1k @4.3-4.5; end-of-line @4.6-5.1",
         "CR LF comment lines, an empty line and blanks before the + (the + counts as column 1)"},
    };
    // Both the reason and the input are attached to a failure, since several rows differ only in a
    // line end or a blank and the dumps alone would be hard to place.
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        SCOPED_TRACE(r.input);
        EXPECT_EQ(tokens(r.input, r.options), r.expected);
    }
}

// The trace (GRANITE_TRACE_LEXER, through set_debug) names each rule taken with its text, and
// the end of the input with its start condition, on standard error; without it, nothing.
TEST(ScannerTrace, NamesEachRuleOnlyWhenAsked) {
    // The run with the trace off is as important as the other: it proves that the scanner writes
    // nothing on standard error unless asked. Stream, scanner and trace are made anew in each
    // round, because a scan uses up its input.
    for (bool const on : {true, false}) {
        SCOPED_TRACE(on ? "trace on" : "trace off");
        std::istringstream in("R1 a b 1k\n");
        granite_parser_implementation::voltaic3_scanner scanner(&in, nullptr);
        scanner.start_with_file();
        scanner.set_debug(on);
        std::ostringstream trace;
        // Standard error is pointed at a local buffer so that the trace can be examined. The old
        // buffer must be put back before this round ends: trace is destroyed with the loop body,
        // and std::cerr would be left with a pointer to a dead buffer.
        std::streambuf* const saved = std::cerr.rdbuf(trace.rdbuf());
        std::string const name = "t";
        // The location is given the address of the name, so the name is declared first and lives
        // as long as the location does.
        granite_parser_implementation::voltaic3_parser::location_type loc(&name);
        int tokens = 0;
        for (;;) {
            granite_parser_implementation::voltaic3_parser::semantic_type value;
            int const kind = scanner.lex(&value, &loc);
            // The text that comes with a token belongs to the caller and has to be deleted here.
            // This is done before the test for the end, and value is declared inside the loop, so
            // that no round sees the pointer of the round before.
            delete value.text;
            // Kind 0 is the end of the input, as usual for a Bison parser, and is not counted.
            if (kind == 0)
                break;
            ++tokens;
        }
        std::cerr.rdbuf(saved);
        // The five are R1, a, b, 1k and the line end. A title line would have given two, so this
        // also confirms that the scan began with a statement. The count is checked in both rounds,
        // which shows that tracing does not alter the tokens.
        EXPECT_EQ(tokens, 5);
        std::string const text = trace.str();
        if (!on) {
            EXPECT_EQ(text, "");
            continue;
        }
        EXPECT_NE(text.find("accepting rule at line"), std::string::npos) << text;
        // The trace shows the text as it was matched: R1 in capitals, although the token handed to
        // the parser carries the lower-cased r1.
        EXPECT_NE(text.find("(\"R1\")"), std::string::npos) << text;
        EXPECT_NE(text.find("(\"1k\")"), std::string::npos) << text;
        EXPECT_NE(text.find("EOF (start condition"), std::string::npos) << text;
    }
}

// A stream whose reading fails part-way.
class failing_buffer : public std::streambuf {
protected:
    // Fails at the first attempt to fill the buffer. The read functions of std::istream catch such
    // an exception and by default only set badbit, so the runtime_error itself does not reach the
    // code that reads from the stream.
    int_type underflow() override { throw std::runtime_error("device error"); }
};

// A failed read must not look like the end of the input, or a netlist would be cut short without a
// message. The first call to lex needs input, meets the failure, and has to report it as
// scanner_failure rather than return kind 0.
TEST(ScannerFailures, ReadErrorThrows) {
    failing_buffer buffer;
    std::istream in(&buffer);
    granite_parser_implementation::voltaic3_scanner scanner(&in, nullptr);
    scanner.start_with_file();
    granite_parser_implementation::voltaic3_parser::semantic_type value;
    granite_parser_implementation::voltaic3_parser::location_type loc;
    EXPECT_THROW((void)scanner.lex(&value, &loc), granite_parser_implementation::scanner_failure);
}

// A braced expression is one token and must be in the buffer as a whole before its rule can match.
// The text here has 9 x 1048576 = 9437184 letters, more than the 8388608 bytes of the buffer, so
// the scan has to end with an exception instead of a shortened token.
TEST(ScannerFailures, TokenLongerThanTheBufferThrows) {
    // Longer than the 8 MiB input buffer, which the scanner cannot enlarge.
    std::string const text = ".param {" + std::string(9u << 20, 'a') + "}\n";
    EXPECT_THROW((void)tokens(text), granite_parser_implementation::scanner_failure);
}

// The counterpart of the case above: 1048576 letters are well within the limit, and the text has
// to arrive complete, with both braces. Together the two cases hold the limit in place from both
// sides.
TEST(ScannerFailures, LongTokenWithinTheBufferIsRead) {
    std::string const value(1u << 20, 'a');
    EXPECT_EQ(tokens(".param {" + value + "}\n"),
              ".PARAM; expression {" + value + "}; end-of-line");
}

} // namespace

namespace {

// Every keyword that a rule turns into its token by name has a token of that name: a keyword
// written wrongly in a rule would otherwise fail only when a netlist uses it.
TEST(ScannerKeywords, EveryNamedKeywordHasItsToken) {
    using granite_parser_implementation::voltaic3_parser;
    // Holds the names of the grammar's tokens. Bison numbers the token kinds from 0 to YYNTOKENS -
    // 1 and the other grammar symbols after them, so the loop below takes in tokens alone and a
    // keyword cannot match the name of a grammar rule by accident.
    std::set<std::string> names;
    for (int k = 0; k < voltaic3_parser::symbol_kind::YYNTOKENS; ++k)
        names.insert(voltaic3_parser::symbol_name(
            static_cast<voltaic3_parser::symbol_kind::symbol_kind_type>(k)));
    // The rule sources are read as text when the test runs, so the source tree has to be present
    // at the path compiled in. If the directory is missing, the iterator below throws and the test
    // fails.
    std::filesystem::path const dir =
        std::filesystem::path(OSPREY_TEST_SOURCE_DIR) / ".." / "src" / "scanner";
    std::size_t checked = 0;
    // Only the directory itself is listed, not its subdirectories. Rule sources moved into a
    // subdirectory would drop out of the check.
    for (auto const& entry : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(entry.path());
        std::string line;
        std::string rule;
        while (std::getline(in, line)) {
            // A line that starts with < in column one is taken as the start of a rule and
            // remembered, since the action that calls keyword_token() may stand on a later line.
            // This has to come before the search for the call, so that a rule with its action on
            // the same line is matched with its own pattern and not with the one before.
            if (!line.empty() && line[0] == '<')
                rule = line;
            if (line.find("keyword_token()") == std::string::npos)
                continue;
            // The pattern is the rule text up to the blanks before its action.
            std::string const pattern = rule.substr(0, rule.find_first_of(" \t"));
            // Picks out the words in double quotes made of lower-case letters, digits, _ and $. A
            // pattern with several alternatives gives several words, and each is checked. The
            // regex and the pattern are named variables because the iterators refer to them while
            // the loop runs.
            std::regex const word("\"([a-z0-9_$]+)\"");
            for (std::sregex_iterator i(pattern.begin(), pattern.end(), word), end; i != end; ++i) {
                // Builds the token name from the word: a quoted pulse becomes PARAM_pulse and
                // then, in capitals, PARAM_PULSE, which must be in the set. A keyword whose token
                // has another name, such as zo for PARAM_Z0, would fail here if its rule used
                // keyword_token().
                std::string name = "PARAM_" + (*i)[1].str();
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return std::toupper(c); });
                // An EXPECT rather than an ASSERT, so that one run lists all the keywords without
                // a token, each with the source it comes from.
                EXPECT_TRUE(names.count(name)) << name << " in " << entry.path().filename();
                ++checked;
            }
        }
    }
    // Keeps the test from passing on nothing. If the layout of the rules or the name of the call
    // changed, no word would be found and the loop would finish without a failure. The count is of
    // words looked up, so a word that appears in several rules counts each time.
    EXPECT_GT(checked, 200u);
}

} // namespace
