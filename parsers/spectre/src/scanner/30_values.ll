    /* ---- Punctuation and operators --------------------------------------------------------- */

[ \t]*"{"                                     { return token::TOK_LBRACE; }
"\\""n"*"{"                                   { return token::TOK_LBRACE; }
"}"                                           { return token::TOK_RBRACE; }
<VECTOR>"("                                   { push(VECTOR_EXPRESSION); return token::OP_PAR_VEC_EXPR; }
<VECTOR_EXPRESSION>"("                        { push(VECTOR_EXPRESSION); return token::TOK_LPAREN; }
"("                                           { return token::TOK_LPAREN; }
<VECTOR_EXPRESSION>")"                        { pop(); return token::TOK_RPAREN; }
")"[a-zA-Z0-9_\\]                             { keep(1); return token::TOK_RPAREN_ID; }
")."[a-zA-Z0-9_\\]                            { keep(1); return token::TOK_RPAREN_ID; }
")"                                           { return token::TOK_RPAREN; }
"["                                           { push(VECTOR); return token::TOK_LBRACKET; }
"]."[a-zA-Z0-9_\\]                            { keep(1); return token::TOK_RBRACKET_ID; }
"]"                                           { pop(); return token::TOK_RBRACKET; }
":"                                           { return token::TOK_COLON; }
"."{NAME}"("                                  { keep(1); return token::TOK_DOT; }
"."[ \t]                                      { keep(1); return token::CH_TERMDOT; }
"."                                           { return token::TOK_DOT; }
"="                                           { return token::TOK_EQUAL; }
","                                           { return token::TOK_COMMA; }
"?"                                           { return token::TOK_QUESTION; }
"/"                                           { return token::TOK_SLASH; }
"%"                                           { return token::TOK_PERCENT; }
"**"                                          { return token::TOK_POWER; }
"*"                                           { return token::TOK_STAR; }
"+"                                           { return token::TOK_PLUS; }
"-"                                           { return token::TOK_MINUS; }
"&&"                                          { return token::TOK_AND; }
"||"                                          { return token::TOK_OR; }
"&"                                           { return token::TOK_BIT_AND; }
"<<"                                          { return token::MATH_LS_KW; }
">>"                                          { return token::MATH_RS_KW; }
"<"                                           { return token::TOK_LESS; }
">"                                           { return token::TOK_GREATER; }
"<="                                          { return token::TOK_LESS_EQUAL; }
">="                                          { return token::TOK_GREATER_EQUAL; }
"=="                                          { return token::TOK_EQUAL_EQUAL; }
[ \t]*"!="                                    { return token::TOK_NOT_EQUAL; }
("~^"|"^~")                                   { return token::MATH_BIT_XNOR_KW; }
"^"                                           { return token::MATH_BIT_XOR_KW; }
("$"|"./"|"../"|"~"|"~/")                     { return text_token(token::FILENAME_PIECE); }

    /* ---- Numbers: the text as written (the driver trims it) -------------------------------- */

{EXPNUM}                                      { return text_token(token::TOK_EXPONENTIAL); }
{FLOATNUM}                                    { return text_token(token::TOK_FLOAT); }
{INTNUM}                                      { return text_token(token::TOK_INTEGER); }
<VECTOR>"-"{EXPNUM}                           { return text_token(token::TOK_NEGATIVE_EXPONENTIAL); }
<VECTOR>"-"{FLOATNUM}                         { return text_token(token::TOK_NEGATIVE_FLOAT); }
<VECTOR>"-"{INTNUM}                           { return text_token(token::TOK_NEGATIVE_INTEGER); }

    /* ---- Names ------------------------------------------------------------------------------ */

({NAME}|{MANTISSA}){MARK}                     { return text_token(token::NAME_FIELD); }
({NAME}|{MANTISSA}){MARK}[<\[][0-9:]+[>\]]    { return text_token(token::NAME_FIELD_BR); }
({NAME}|{MANTISSA}){MARK}"("                  { keep(yyleng - 1); return text_token(token::NAME_FIELD_PAR); }
    /* A name before "=" (not "=="), after blanks or backslash continuations. */
{NAME}([ \t]|"\\"\r?\n)*"="[^=]               { keep_name(); return text_token(token::ID_FIELD_EQ); }
({NAME}"!"?|"?"{WILD})"("                     { keep(yyleng - 1); return text_token(token::ID_FIELD_PAR); }
{NAME}                                        { return text_token(token::TOK_IDENTIFIER); }
    /* A global name ("!" at its end): with its "!" before blanks and continuations; before ")",
     * a line end or "=" the "!" follows on its own. */
{NAME}"!"[ \t]                                { keep(yyleng - 1); return text_token(token::TOK_IDENTIFIER); }
{NAME}"!"\r?\n([ \t]*"*"[^\n]*\n)*[ \t]*"+"   { keep_name(1); return text_token(token::TOK_IDENTIFIER); }
{NAME}"!"[)\r\n=]                             { keep_name(); return text_token(token::TOK_IDENTIFIER); }
{WILD}                                        { return text_token(token::TOK_WILDCARD); }
"?"{WILD}                                     { return text_token(token::TOK_QWILDCARD); }

    /* ---- Strings ---------------------------------------------------------------------------- */

\"[^\"]+\"                                    { count_lines(); return joined_token(token::TOK_STRING_EXPRESSION); }
"'"[^']+"'"                                   { count_lines(); return joined_token(token::TOK_STRING_EXPRESSION); }
