/* Scanner of the IsSpice dialect: definitions.
 *
 * The scanner is assembled from the fragments listed in parsers/isspice/CMakeLists.txt, in rule
 * order: title and statement starts, the keywords of each statement's condition, the words of
 * every statement condition, values and names, line structure and punctuation, sub-scanners
 * and the catch-all rules. Longest match decides, with what a rule looks at after its token
 * counted; between rules of equal length the one listed first wins, so a keyword of a condition
 * beats a name of the same text.
 *
 * A rule that must look past its token (TC followed by "=", V followed by a parenthesised
 * group) matches what follows as part of its text and gives it back in the action (keep,
 * keep_name): the match length, and so the choice of rule, is the same as with trailing
 * context, without flex's slow matching mode that variable-length trailing context brings.
 *
 * Condition groups: the sub-scanner conditions and the title are exclusive, so only their own
 * rules and the rules marked <*> are active there; the statement conditions are inclusive, so
 * the unprefixed rules (values, line ends, names) are shared by all of them.
 */
%top{
// Generated from the IsSpice scanner fragments; do not edit.
// One token (with what follows it that a rule looks at) must fit this buffer; the scanner keeps
// it at this size (see hold_input_buffer), so a runaway token ends the parse with a message.
#define YY_BUF_SIZE 1048576
// A token that spans a refill is scanned again from its start: large reads keep very long
// tokens from taking quadratic time.
#define YY_READ_BUF_SIZE 1048576
}

%{
#include "isspice_scanner.h"

#include <granite/dialect_support/scanner_memory.h>
#include <granite/dialect_support/text.h>
#include <osprey/exception/signal_stack.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

using token = granite_parser_implementation::isspice_parser::token;

#undef YY_DECL
#define YY_DECL                                                                                    \
    int granite_parser_implementation::isspice_scanner::lex(                                        \
        granite_parser_implementation::isspice_parser::semantic_type* yylval,                       \
        granite_parser_implementation::isspice_parser::location_type* yylloc)

// Held line ends go to the parser before any token that ends their wait; every matched text
// (with what a rule looks at) then moves the end of the token's location.
#define YY_USER_ACTION                                                                             \
    if (!held_line_ends_.empty() && !keeps_held_line_ends()) {                                    \
        yyless(0);                                                                                 \
        yy_set_bol(0);                                                                             \
        return release_line_end();                                                                 \
    }                                                                                              \
    loc_->columns(yyleng);

%}

%option c++
%option prefix="isspice_"
%option yyclass="granite_parser_implementation::isspice_scanner"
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
/* Full transition tables over equivalence classes: one table look-up a byte. */
%option full
%option ecs
%option never-interactive
/* The scanner's own allocation functions (after the rules). */
%option noyyalloc noyyrealloc noyyfree

/* The title and the sub-scanners: exclusive. */
%x TITLE_LINE FILE_NAME MODEL_NAME BIT_PATTERN BUS_INDEX BRACE_EXPRESSION
/* The rest of a statement taken as one expression: after R= of a resistor, C= of a capacitor,
 * V= or I= of a B element; and the expression of a *#VIEW directive. */
%x RESISTOR_VALUE CAPACITOR_VALUE NLDS_VALUE VIEW_EXPRESSION

/* The statement conditions: inclusive. INITIAL is the model parameter list without keywords of
 * its own. */
%s LINE_START RESISTOR_LINE CAPACITOR_LINE INDUCTOR_LINE COUPLING_LINE TLINE_LINE DIODE_LINE
%s BJT_LINE JFET_LINE MOSFET_LINE NLDS_LINE PARAMETER_LINE SOURCE_LINE WAVEFORM
%s CONTROLLED_SOURCE_LINE VSWITCH_LINE ISWITCH_LINE SUBCKT_INST_LINE
%s SUBCKT_HEADER IC_LINE FUNC_LINE INCLUDE_LINE MODEL_TYPE MODEL_TLINE MODEL_BJT MODEL_MOS
%s MODEL_GENERIC MODEL_DIODE EXTERNAL_LINE OPTIONS_LINE OP_LINE TRAN_LINE DC_LINE
%s AC_LINE NODESET_LINE PRINT_LINE ALIAS_LINE VIEW_LINE PROBE_LINE STATEMENT_LINE

/* One separator: blank, tab, comma or equals sign. */
SEP         [ \t,=]
EOL         \r?\n
HIGH        [\x80-\xff]
/* A line break (after a ";" comment of at least one character) directly followed by the "+" of
 * a continuation line. */
CONT        ({EOL}|";"[^\r\n]+{EOL})"+"
NSTART      [#$+\-0-9?a-z_]
NCHAR       [!#$'+\-./0-9:?@a-z\\_]
NAME        {NSTART}{NCHAR}*
ISTART      [0-9a-z_]
ICHAR       [!#$'+\-./0-9a-z\\_]
IDENT       {ISTART}{ICHAR}*
GROUP       "("[^)]+")"
BUS         [<\[][0-9:]+[>\]]
/* What a keyword looks at. EQS: an "=" after blanks, tabs and commas, or after continuations
 * whose last "+" is directly followed by it; EQF: any mix of those and continuations, then an
 * "="; TGROUP: a parenthesised group after separators and continuations; OGROUP: the same or
 * nothing; OSEPS: optional separators and continuations. */
EQS         ([ \t,]|"="+[ \t,])*({CONT}+"="|"="+({CONT}+"=")?)
EQF         ([ \t,]|{CONT})*"="
TGROUP      ({SEP}|{CONT})*{GROUP}
OGROUP      (({SEP}|{CONT})*{GROUP})?
OSEPS       {SEP}*{CONT}*
/* Element names: a letter, then name characters, <digits>, [digits] or (digits[,digits]...). */
ECHAR       [!$'+\-./0-9:?@a-z\\_]
ELEMTAIL    ({ECHAR}|"<"[0-9]+">"|"["[0-9]+"]"|"("[0-9](","?[0-9])*")")*
/* Numbers. */
EXPNUM      [+-]?("."[0-9]*|[0-9]+("."[0-9]*)?)[de][+-]?[0-9]+[a-z]*
FLOATNUM    ([+-]?("."[0-9]+|[0-9]+"."[0-9]*)[a-z]*|[+-]?[0-9]+[fgkmnptux][a-z]*)
INTNUM      [+-]?[0-9]+[a-z]*
/* A file name: a run without separators, quotes and backslashes, or a quoted text. */
FILENAME    ([^\b\t\n\r \"'=\\]+|\"[^\b\t\n\r\"'=\\]+\"|"'"[^\b\t\n\r\"'=\\]+"'")
/* Keywords accepted with every abbreviation from their shortest form. */
KW_DECADE   "dec"("a"("d"("e")?)?)?
KW_LINEAR   "lin"("e"("a"("r")?)?)?
KW_OCTAVE   "oct"("a"("v"("e")?)?)?

%%

%{
    // Each call: remember where the value and the location go, hand on no text unless a rule
    // does, and start the new token where the last one ended. Held line ends go first once a
    // token has ended their wait.
    if (!input_buffer_) hold_input_buffer();
    value_ = yylval;
    loc_ = yylloc;
    yylval->text = nullptr;
    yylloc->step();
    if (releasing_ && !held_line_ends_.empty()) return release_line_end();
    releasing_ = false;
%}
