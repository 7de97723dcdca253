/* Scanner of the native netlist dialect: definitions.
 *
 * The scanner is assembled from the fragments listed in parsers/native/CMakeLists.txt, in rule
 * order: title and statement starts, element keywords, analysis keywords, output keywords,
 * model and other statement keywords, values, line structure and punctuation, sub-scanners and
 * the catch-all rules. A keyword of a condition beats a value rule of the same length because it
 * comes first; longest match (trailing context counted) decides everything else.
 *
 * Trailing context of variable length would put flex into its slow matching mode (a saved DFA
 * state per byte and a search back for the end of the head, several times the cost a byte) for
 * every rule. A rule that must look past its token (K followed by a gap and "=", a name followed
 * by a subscript) therefore matches what follows as part of its text and gives it back in the
 * action (keep_name, keep_through): the match length, and so the choice of rule, is the same.
 * Only trailing context of fixed length ("pulse"/"(") or after a head of fixed length is left.
 *
 * Condition groups: the sub-scanner conditions (and the two start conditions) are exclusive, so
 * only their own rules and the rules marked <*> are active there; every other condition is a
 * statement condition and inclusive, so the unprefixed rules (values, line ends, names) are the
 * rules shared by all statement conditions.
 */
%top{
// Generated from the native-dialect scanner fragments; do not edit.
// One token (with what follows it that a rule looks at) must fit this buffer; the scanner keeps
// it at this size (see hold_input_buffer), so a runaway token ends the parse with a message.
#define YY_BUF_SIZE 8388608
// A token that spans a refill is scanned again from its start, so large reads keep very long
// tokens (quoted expressions of megabytes) from taking quadratic time.
#define YY_READ_BUF_SIZE 1048576
}

%{
#include "voltaic3_scanner.h"

#include <granite/dialect_support/scanner_memory.h>
#include <granite/dialect_support/text.h>
#include <osprey/exception/signal_stack.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

using token = granite_parser_implementation::voltaic3_parser::token;

#undef YY_DECL
#define YY_DECL                                                                                    \
    int granite_parser_implementation::voltaic3_scanner::lex(                                      \
        granite_parser_implementation::voltaic3_parser::semantic_type* yylval,                     \
        granite_parser_implementation::voltaic3_parser::location_type* yylloc)

// Every matched text (without its trailing context) moves the end of the token's location.
#define YY_USER_ACTION loc_->columns(yyleng);

%}

%option c++
%option prefix="voltaic3_"
%option yyclass="granite_parser_implementation::voltaic3_scanner"
%option case-insensitive
%option stack
%option 8bit
%option noyywrap
%option nounput
%option noyymore
%option nodefault
%option debug
%option warn
%option batch
/* Full transition tables over equivalence classes: one table look-up a byte, where the default
 * compressed tables follow chains of default states (about 1.5 MB of tables for some 8000
 * states, against 0.5 MB; a third of the scanner's instructions). The layout tuning
 * (OSPREY_LAYOUT_TUNING) places the rows of the states common netlists pass through first
 * (tools/state_order.cpp), so that a run maps a few pages of the table rather than nearly all
 * of it. */
%option full
%option ecs
%option never-interactive
/* The scanner's own allocation functions (after the rules): the input buffer is mapped on its
 * own instead of taken from malloc. */
%option noyyalloc noyyrealloc noyyfree

/* Sub-scanner conditions and the two start conditions: exclusive. */
%x TITLE_SC FILE_START_SC
%x FILE_NAME_SC QUOTED_TEXT_SC NAME_FIELD_SC PATTERN_SC CHARACTER_SC BIT_PATTERN_SC
%x COMMENT_TEXT_SC OPTION_STRING_SC BUS_RANGE_SC BRACKET_LIST_SC VALUE_LIST_SC RESULT_NAMES_SC
%x RUN_LIST_SC ARGUMENT_LIST_SC SUPPLY_LIST_SC USER_SUPPLY_LIST_SC

/* Statement conditions: inclusive. */
%s STATEMENT_SC PARAMETER_VALUE_SC MODEL_PARAMS_SC
%s RESISTOR_SC CAPACITOR_SC INDUCTOR_SC MUTUAL_INDUCTOR_SC LOSSLESS_LINE_SC MTLINE_SC NPORT_SC
%s DIODE_SC BJT_SC JFET_SC MOSFET_SC IBIS_SC NAME_EQUALS_SC SOURCE_SC SOURCE_FUNCTION_SC
%s CONTROLLED_SOURCE_SC SUBCKT_INSTANCE_SC PLAIN_SC
%s AC_SC AGE_SC AGE_MEASURE_SC ASSERT_SC ASSERTIONS_SC HDL_SC CHAR_SC CHECK_SC DC_SC ECHO_SC
%s SUBTOL_SC WIDTH_SC DEFAULT_SC DISTO_SC FORCE_SC FOUR_SC IC_SC CONDITION_SC EXPAND_SC
%s INCLUDE_SC INITIAL_SC LF_SC LOAD_SC MEASURE_SC MONITOR_SC MONTECARLO_SC MSELECT_SC NODESET_SC
%s NOISE_SC OP_SC OPTIONS_SC PAC_SC PNOISE_SC PSS_SC PRINT_SC PXF_SC PZ_SC REPLACE_SC SCALE_SC
%s SENS_SC STB_SC SUBTAB_SC TF_SC TRAN_SC XF_SC MODEL_SC
%s HDL_OPTIONS_SC HDL_MACROS_SC HDL_MACRO_VALUE_SC CHECK_ITEM_SC OUTPUT_VARIABLE_SC
%s MODEL_W_SC MODEL_BJT_SC MODEL_MOS_SC MODEL_VA_SC MODEL_OTHER_SC MODEL_DIODE_SC MODEL_PWL_SC

/* Separators: space, tab, carriage return, comma, equals sign and the byte 0xFF. */
BLANK       [ \t\r,=\xFF]
BLANKNE     [ \t\r,\xFF]
BLANKNC     [ \t\r=\xFF]
/* A line end: any number of the two characters "^M", then a line feed. */
EOL         ("^m")*\n
NSTART      [a-z0-9_!]
IDCHAR      [a-z0-9_!$'+\-./\\]
NAMECHAR    [a-z0-9_!$'+\-./\\:@]
IDENT       {NSTART}{IDCHAR}*
NAME        {NSTART}{NAMECHAR}*
/* A line end followed by "+", or "&" followed by a line end. */
CBRK        ({EOL}"+"|"&"{EOL})
/* A ";" comment that ends in "&" and so continues the statement. */
CCMT        ";"[^\n]*"&"{EOL}
/* The loose gap allows blanks after a continuation break; the strict one does not. */
GAPL        ({BLANK}|{CBRK}|{CCMT})*
GAPS        ({BLANK}|{CCMT}|{CBRK}+{CCMT})*{CBRK}*
PAREN       "("[^)]+")"
/* Numbers. */
MANT        [+-]?([0-9]+|[0-9]+"."[0-9]*|"."[0-9]+)
DECFORM     [+-]?([0-9]+"."[0-9]*|"."[0-9]+)
EXPNUM      {MANT}[ed][+-]?[0-9]+[a-z]*
FLOATNUM    ({DECFORM}|[+-]?[0-9]+[fgkmnptux][a-z]*|{DECFORM}[a-z]+)
INTNUM      [+-]?[0-9]+[a-z]*
/* Expressions in double quotes, hashes, apostrophes or braces; they may span lines. */
QEXPR       (\"[^\"]+\"|"#"[^#]+"#"|"'"[^']+"'"|"{"[^{}]+"}")
/* Element names: a letter, then name characters, <digits>, [digits] or (digits[,digits]...). */
ELEMTAIL    ({NAMECHAR}|"<"[0-9]+">"|"["[0-9]+"]"|"("[0-9](","?[0-9])*")")*
/* Names after .FORCE and .INITIAL. */
FORCENAME   [a-z0-9!$'+,\-./:<>@\[\\\]_]+
EXPRCHARS   [(.0-9a-z]['()*+,\-./0-9a-z\\^_]*
/* Keywords accepted with every abbreviation from their shortest form. */
KW_DECADE   "dec"("a"("d"("e")?)?)?
KW_LINEAR   "lin"("e"("a"("r")?)?)?
KW_OCTAVE   "oct"("a"("v"("e")?)?)?
KW_POINTS   "poi"("n"("t"("s")?)?)?
KW_POLES    "pol"("e"("s")?)?
KW_ZEROS    "zer"("o"("s")?)?
KW_TRAN     "tr"("a"("n"("s"("i"("e"("n"("t")?)?)?)?)?)?)?
/* A file name: unquoted without separators, or quoted. */
FILENAME    ([^ \t\n\r\b\"'=\\]+|\"[^\"\n]+\"|"'"[^'\n]+"'")

%%

%{
    // Each call: remember where the value and the location go, hand on no text unless a rule
    // does, and start the new token where the last one ended.
    if (!input_buffer_) hold_input_buffer();
    value_ = yylval;
    loc_ = yylloc;
    yylval->text = nullptr;
    yylloc->step();
%}
