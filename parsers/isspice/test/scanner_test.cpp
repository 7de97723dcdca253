// Token dumps of the IsSpice scanner: values captured to the end of a statement, B elements,
// comment directives, statement words and the output variables.
#include "support/isspice_support.h"

#include <granite/dialect_testing/scan_table.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using isspice_testing::scan_options;
using isspice_testing::tokens;

using dialect_testing::scan_case;

// Turns short IsSpice texts into token lists and compares them with expected strings in which
// tokens are joined by "; ". A row holds the input, the expected tokens and a note on the point it
// makes; check_table passes the rows to the shared checker along with a function that scans one
// input. One set of scan options serves a whole table, and both tests use the defaults. Tokens are
// not trees, so a row may scan here and still be refused as a statement: .TEMP 27 gives tokens
// below but is a syntax error in the statement tests.
void check_table(std::initializer_list<scan_case> cases, scan_options options = {}) {
    // The lambda holds options by reference, so it is valid only until check_table returns; the
    // checker must not keep it for later.
    dialect_testing::check_scan_table(
        cases, [&](std::string const& input) { return tokens(input, options); });
}

// The end of the input gives an end-of-line token of its own, which is why inputs that finish with
// a newline expect two at the end. The R= and V= rows differ in who consumes the line end: after
// R=V(3)*2 an end-of-line follows the expression, but after V=v(2)*2 the next token is already
// RESISTOR r1. Grammar rules for the two must therefore end differently.
TEST(isspice_scanner, values_to_the_end_of_the_statement) {
    // Letter case depends on the token: element names come out in lower case (O1 gives o1), while
    // plain identifiers such as N1 and TRAN keep theirs. N1 starts no statement, so the scanner
    // still looks for an element letter and reads the following "a" as a code-model instance. A
    // blank also matters: P(R1) gives ID_FIELD_PAR and P (R1) gives PARAM_P.
    check_table({
        {"R1 1 2 R=V(3)*2 ; gain\nC1",
         "RESISTOR r1; integer number 1; integer number 2; PARAM_R; expression v(3)*2; "
         "end-of-line; CAPACITOR c1; end-of-line",
         "R= gives one expression, then the line end"},
        {"B1 1 0 V=v(2)*2 ; note\nR1",
         "NLDS b1; integer number 1; integer number 0; NLDS_VOL; expression v(2)*2; "
         "RESISTOR r1; end-of-line",
         "V= takes the line end with it"},
        {"R1 1 2 10\n*#SAVE V(1)\n",
         "RESISTOR r1; integer number 1; integer number 2; integer number 10; end-of-line; "
         "*#SAVE; PARAM_V; (; integer number 1; ); end-of-line; end-of-line",
         "a directive after a statement ends its line"},
        {"R1 1 2 10\r\n*#SAVE V(1)\r\n",
         "RESISTOR r1; integer number 1; integer number 2; integer number 10; end-of-line; "
         "*#SAVE; PARAM_V; (; integer number 1; ); end-of-line; end-of-line",
         "the same with CR LF"},
        {".TEMP 27\n",
         "unsupported control statement; integer number 27; end-of-line; "
         "end-of-line",
         "no temperature statement"},
        {".OPE\n.OPT\n.PROB\n",
         ".OP; end-of-line; .OPTIONS; end-of-line; unsupported control statement; end-of-line; "
         "end-of-line",
         "abbreviations"},
        {"O1 a b\nN1 a b\nA1 a\n",
         "TLINE_LOSSY o1; identifier a; identifier b; end-of-line; identifier N1; "
         "CODE_MODEL_INST a; identifier b; end-of-line; CODE_MODEL_INST a1; identifier a; "
         "end-of-line; end-of-line",
         "lossy lines and code-model instances; after a word that starts no statement, the "
         "element letters still count"},
        {"*#ALIAS VO V(3)\n",
         "*#ALIAS; output alias vo; PARAM_V; (; integer number 3; ); end-of-line; end-of-line",
         "an alias name"},
        {"*#VIEW TRAN OUT = V(1)*2 ; c\n",
         "*#VIEW; identifier TRAN; output view out; expression v(1)*2; end-of-line; end-of-line",
         "a view name and its expression"},
        {".PRINT TRAN P(R1) P (R1) V [1]\n",
         ".PRINT; identifier TRAN; ID_FIELD_PAR P; (; identifier R1; ); PARAM_P; (; "
         "identifier R1; ); PARAM_V; (; integer number 1; ); end-of-line; end-of-line",
         "P only apart from its group; brackets are parentheses"},
        {".PRINT TRAN V(1) , V(2)\n",
         ".PRINT; identifier TRAN; PARAM_V; (; integer number 1; ); \",\"; PARAM_V; (; integer "
         "number 2; ); end-of-line; end-of-line",
         "a comma run is one comma"},
    });
}

// .MODEL type words and parameter lists, X and A instance lines.
TEST(isspice_scanner, model_types_and_instance_lines) {
    // The meaning of brackets depends on the statement. In a .MODEL list they vanish, so
    // xy_array=[0 1] is a name followed by two integers, and a new parameter name is what ends the
    // list. On X and A lines parentheses come out as [ and ], so (c d) stays one group. LEVEL and
    // CHARGE have tokens of their own instead of being parameter names, and pwl has one apart from
    // the other code models.
    check_table({
        {".model d1 d (is=1e-14 n=1.2)\n",
         ".MODEL; NAME_FIELD d1; PARAM_D; parameter name is; exponential number 1e-14; "
         "parameter name n; floating point number 1.2; end-of-line; end-of-line",
         "a diode model: its parentheses give nothing"},
        {".model sw1 D_AND(rise_delay=1n)\n",
         ".MODEL; NAME_FIELD sw1; PARAM_CODE_MODEL d_and; parameter name rise_delay; "
         "floating point number 1n; end-of-line; end-of-line",
         "a code model in upper case, lower-cased"},
        {".model p1 pwl xy_array=[0 1]\n",
         ".MODEL; NAME_FIELD p1; PARAM_CODE_MODEL_PWL pwl; parameter name xy_array; "
         "integer number 0; integer number 1; end-of-line; end-of-line",
         "a table model: its brackets give nothing"},
        {".model t1 s_xfer(num_coeff=[1]\n+ den_coeff=[1 1])\n",
         ".MODEL; NAME_FIELD t1; PARAM_CODE_MODEL s_xfer; parameter name num_coeff; "
         "integer number 1; parameter name den_coeff; integer number 1; integer number 1; "
         "end-of-line; end-of-line",
         "a transfer function whose list goes on over its line"},
        {".model q1 npn level=2\n",
         ".MODEL; NAME_FIELD q1; PARAM_NPN; PARAM_LEVEL; integer number 2; end-of-line; "
         "end-of-line",
         "a bipolar LEVEL="},
        {".model m1 nmos charge\n",
         ".MODEL; NAME_FIELD m1; PARAM_NMOS; PARAM_ESDMOD; end-of-line; end-of-line",
         "CHARGE is ESDMOD"},
        {".model s1 sw ron=1\n.model s2 vswitch ron=1\n",
         ".MODEL; NAME_FIELD s1; PARAM_SW; parameter name ron; integer number 1; end-of-line; "
         ".MODEL; NAME_FIELD s2; PARAM_CODE_MODEL vswitch; parameter name ron; integer number 1; "
         "end-of-line; end-of-line",
         "SW is the switch, VSWITCH a code model"},
        {"X1 a b (c d) sub params: w=1\n",
         "SUBCKT_INST x1; identifier a; identifier b; [; identifier c; identifier d; ]; "
         "identifier sub; PARAM_PARAMS; parameter name w; integer number 1; end-of-line; "
         "end-of-line",
         "parentheses of an X line are port vectors"},
        {"A1 %id (p n) ~out mod\n",
         "CODE_MODEL_INST a1; DIFF_PORT; [; identifier p; identifier n; ]; INVERTED_NODE ~; "
         "identifier out; identifier mod; end-of-line; end-of-line",
         "a differential port, an inverted one"},
        {"A1 %vd a\n",
         "CODE_MODEL_INST a1; character %; identifier vd; identifier a; end-of-line; "
         "end-of-line",
         "another % form"},
    });
}

} // namespace
