/* Lexical rules of the expression language. The longest match wins; on equal length the
   earlier rule wins, which is what makes v( a node function rather than a function call and,
   inside node functions, 2 a node name rather than a number. */

%top{
/* A large buffer so that a whole expression normally sits in one piece; read in 8 KiB steps. */
#define YY_BUF_SIZE 8388608
#define YY_READ_BUF_SIZE 8192
}

%{
#include "expression_scanner.h"

#include <cstdlib>
#include <iostream>

using token = granite_expression_impl::expression_parser::token;

#undef YY_DECL
#define YY_DECL                                                                                \
    int granite_expression_impl::expression_scanner::lex(                                      \
        granite_expression_impl::expression_parser::value_type* yylval,                        \
        granite_expression_impl::location* yylloc)

/* Skipped characters go nowhere: the scanner must never write to standard output. */
#define ECHO do { } while (false)

#define YY_USER_ACTION yylloc->columns(static_cast<int>(yyleng));

#define TEXT_TOKEN(t) do { yylval->text = new std::string(yytext, yyleng); return (t); } while (false)
%}

%option c++
%option prefix="expression_"
%option noyywrap
%option stack
%option debug
%option 8bit
%option nounput
%option never-interactive

%s S_NATIVE
%s S_CARET_POWER
%s S_NODE

DIGIT       [0-9]
MANTISSA    ({DIGIT}+|{DIGIT}+"."{DIGIT}*|"."{DIGIT}+)
EXPONENT    ([eEdD][+-]?{DIGIT}+)
SUFFIX      ([A-Za-z_][A-Za-z]*)
NODECHARS   [!$+\-.0-9:<>A-Za-z\[\]_]
NODEPREFIX  (a|age|bi|g|i|m|ms|nq|nv|o|p|w|xi)
VARPIECE    ([A-Za-z0-9_$.]|":"{2,}|":"[imopw]":")

%%

%{
    yylloc->step();
%}

<S_NODE>{NODECHARS}+            { TEXT_TOKEN(token::TOK_NODE); }
<S_NODE>")"                     { yy_pop_state(); return token::TOK_RPAREN; }
<S_NATIVE>"**"                  { return token::TOK_POWER; }
<S_CARET_POWER>"^"              { return token::TOK_POWER; }

"&&"                            { return token::TOK_AND; }
"&"                             { return token::TOK_BITAND; }
"||"                            { return token::TOK_OR; }
"|"                             { return token::TOK_BITOR; }
"!"                             { return token::TOK_NOT; }
"~"                             { return token::TOK_TILDE; }
"^"                             { return token::TOK_CARET; }
">="                            { return token::TOK_GE; }
">"                             { return token::TOK_GT; }
"<="                            { return token::TOK_LE; }
"<"                             { return token::TOK_LT; }
"=="                            { return token::TOK_EQ; }
"!="                            { return token::TOK_NE; }
"+"                             { return token::TOK_PLUS; }
"-"                             { return token::TOK_MINUS; }
"*"                             { return token::TOK_STAR; }
"/"                             { return token::TOK_SLASH; }
"%"                             { return token::TOK_PERCENT; }
"?"                             { return token::TOK_QUESTION; }
":"                             { return token::TOK_COLON; }

{DIGIT}*'[hH][0-9a-fA-F]+       { TEXT_TOKEN(token::TOK_HEX); }
{DIGIT}*'[dD]{DIGIT}+           { TEXT_TOKEN(token::TOK_DEC); }
{DIGIT}*'[oO][0-7]+             { TEXT_TOKEN(token::TOK_OCT); }
{DIGIT}*'[bB][01]+              { TEXT_TOKEN(token::TOK_BIN); }
{MANTISSA}{EXPONENT}?{SUFFIX}?  { TEXT_TOKEN(token::TOK_DOUBLE); }

"("                             { return token::TOK_LPAREN; }
")"                             { return token::TOK_RPAREN; }
"{"                             { return token::TOK_LBRACE; }
"}"                             { return token::TOK_RBRACE; }
","                             { return token::TOK_COMMA; }

[vV]([dD][bB]|[iImMpPrR])?/"("         { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FVOLT); }
[iI]([dD][bB]|[iImMpPrR])?/"("         { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FCURR); }
[xX][iI]([dD][bB]|[iImMpPrR])?/"("     { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FHCURR); }
[qQ]/"("                               { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FCHARGE); }
[mM][eE][aA][sS]/"("                   { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FMEAS); }
[cC][oO][nN][sS][tT]/"("               { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FCONST); }
[pP][aA][rR][aA][mM]/"("               { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FPARAM); }
[aA][nN][aA][lL][yY][sS][iI][sS]/"("   { yy_push_state(S_NODE); TEXT_TOKEN(token::TOK_FANALYSIS); }
[A-Za-z][A-Za-z0-9_]*/"("              { TEXT_TOKEN(token::TOK_FUNCTION); }

[A-Za-z_]{VARPIECE}*            { TEXT_TOKEN(token::TOK_VARIABLE); }
{NODEPREFIX}":"[!$.0-9:A-Za-z_]+ { TEXT_TOKEN(token::TOK_NODEVAR); }

%%

namespace granite_expression_impl {

expression_scanner::expression_scanner(std::istream* in, std::ostream* out)
    : expression_FlexLexer(in, out)
{
}

void expression_scanner::restart(std::istream& in)
{
    yyrestart(in);
    yy_start_stack_ptr = 0;
}

void expression_scanner::start_with_voltaic3() { BEGIN(S_NATIVE); }
void expression_scanner::start_with_voltaic4() { BEGIN(S_NATIVE); }
void expression_scanner::start_with_pspice() { BEGIN(S_NATIVE); }
void expression_scanner::start_with_spectre() { BEGIN(S_NATIVE); }
void expression_scanner::start_with_isspice() { BEGIN(S_CARET_POWER); }

void expression_scanner::LexerError(char const* msg)
{
    throw scanner_error(msg);
}

} // namespace granite_expression_impl

/* The generic entry of the scanner class is not used: tokens come from lex(). */
int expression_FlexLexer::yylex()
{
    std::cerr << "in ExampleFlexLexer::yylex() !" << std::endl;
    return 0;
}
