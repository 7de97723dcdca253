/* Scanner of the Spectre dialect: definitions.
 *
 * The scanner is assembled from the fragments listed in parsers/spectre/CMakeLists.txt, in rule
 * order: line structure, keywords, values and names, the catch-all rules. Longest match
 * decides, with what a rule looks at after its token counted; between rules of equal length
 * the one listed first wins, so keywords beat names, numbers beat names and names beat
 * wildcards.
 *
 * A rule that must look past its token (a name followed by "=" or "(") matches what follows as
 * part of its text and gives it back in the action (keep, keep_name): the match length, and so
 * the choice of rule, is the same as with trailing context, without flex's slow matching mode
 * that variable-length trailing context brings.
 *
 * The title line and the pass-through lines of a "simulator lang=spice" block are exclusive
 * states; every other state is inclusive, so the common rules (names, numbers, operators,
 * blanks, comments, continuations) count in all of them.
 */
%top{
// Generated from the Spectre scanner fragments; do not edit.
// One token (with what follows it that a rule looks at) must fit this buffer; the scanner keeps
// it at this size (see hold_input_buffer), so a runaway token ends the parse with a message.
#define YY_BUF_SIZE 1048576
// A token that spans a refill is scanned again from its start: large reads keep very long
// tokens from taking quadratic time.
#define YY_READ_BUF_SIZE 1048576
}

%{
#include "spectre_scanner.h"

#include <granite/dialect_support/scanner_memory.h>
#include <granite/dialect_support/text.h>
#include <osprey/exception/signal_stack.h>

#include <string>
#include <string_view>

using token = granite_parser_implementation::spectre_parser::token;

#undef YY_DECL
#define YY_DECL                                                                                    \
    int granite_parser_implementation::spectre_scanner::lex(                                       \
        granite_parser_implementation::spectre_parser::semantic_type* yylval,                      \
        granite_parser_implementation::spectre_parser::location_type* yylloc)

// Every matched text (with what a rule looks at) moves the end of the token's location.
#define YY_USER_ACTION loc_->columns(yyleng);

%}

%option c++
%option prefix="spectre_"
%option yyclass="granite_parser_implementation::spectre_scanner"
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

/* The title line and the pass-through lines: exclusive. */
%x TITLE_LINE SPICE_LINES
/* Statement states: inclusive. */
%s NETLIST MODEL_LINE ENDS_LINE CONDITIONAL INLINE_LINE FILE_NAME INCLUDE_LINE PSPICE_INCLUDE_LINE
%s AHDL_INCLUDE_LINE VECTOR VECTOR_EXPRESSION

EOL         \r?\n
BLANK       [ \t\r]
/* A name: letters, digits, "_", a "." before one of those, and escapes (a backslash and a
 * blank, a letter, a digit or punctuation other than ! = ^ ~ ` and the backslash). */
ESCAPE      "\\"[ a-zA-Z0-9"#$%&'()*+,\-./:;<>?@\[\]_{|}]
NCHAR       ([a-zA-Z0-9_]|{ESCAPE})
NAME        {NCHAR}({NCHAR}|"."{NCHAR})*
/* A wildcard: name characters, "!" and ".", single "*", "-" or "?" between them, one at the
 * end. */
WCHAR       ([a-zA-Z0-9_!.]|{ESCAPE})
WILD        {WCHAR}+([*?\-]{WCHAR}+)*[*?\-]?
/* Numbers. */
MANTISSA    ([0-9]+|[0-9]+"."|[0-9]+"."[0-9]+|"."[0-9]+)
DOTTED      ([0-9]+"."|[0-9]+"."[0-9]+|"."[0-9]+)
SCALE       [acfgkmnptuGKMT_%]
LETTERS     [a-zA-Z_%]*
EXPNUM      {MANTISSA}[DdEe][+-]?[0-9]+[a-zA-Z]*
FLOATNUM    ({DOTTED}{LETTERS}|[0-9]+{SCALE}{LETTERS})
INTNUM      [0-9]+([bdehijloqrsvwxyzA-FH-JL-SU-Z][a-zA-Z]*)?
/* The marker of a generated name. */
MARK        "!$".":@'"
/* A line whose first non-blank text is a comment. */
COMMENT     [ \t\r]*("*"|"#"|"//")[^\n]*
STARLINE    [ \t\r]*"*"[^\n]*
SWALLOWED   ([^\\\n]|"\\"[^\n]|"\\"\n)*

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
