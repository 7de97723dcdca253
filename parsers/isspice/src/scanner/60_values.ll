    /* ---- Values and names, shared by the statement conditions -----------------------------
     * Numbers keep their scale letters and units as written (10k, 3.3v); the kind is decided
     * by the longest match and then by this order. */

{EXPNUM}                                      { return text_token(token::TOK_EXPONENTIAL); }
{FLOATNUM}                                    { return text_token(token::TOK_FLOAT); }
{INTNUM}                                      { return text_token(token::TOK_INTEGER); }
{IDENT}                                       { return text_token(token::TOK_IDENTIFIER); }
{IDENT}/"("                                   { return text_token(token::ID_FIELD_PAR); }
{NAME}                                        { return text_token(token::NAME_FIELD); }
{NAME}{BUS}                                   { keep_name(); return text_token(token::NAME_FIELD_BR); }
{NAME}/"("                                    { return text_token(token::NAME_FIELD_PAR); }
"%"{NAME}"%"                                  { return text_token(token::ARG_CALL); }

    /* A brace expression is collected by BRACE_EXPRESSION and returned at its closing brace. */
"{"                                           { start_brace_expression(); }
<BRACE_EXPRESSION>{SEP}*{EOL}({EOL})*{SEP}*"+"  {
                                                  append_to_expression();
                                                  loc_->lines(count_line_feeds());
                                                  loc_->columns(1);
                                              }
<BRACE_EXPRESSION>[^{}]                       { append_to_expression(); if (yytext[0] == '\n') loc_->lines(1); }
<BRACE_EXPRESSION>\r\n                        { append_to_expression(); loc_->lines(1); }
<BRACE_EXPRESSION>{SEP}+                      { append_to_expression(); }
<BRACE_EXPRESSION>"{"                         { ++brace_depth_; append_to_expression(); }
<BRACE_EXPRESSION>"}"                         { if (int const kind = close_brace()) return kind; }

    /* Expressions between apostrophes; they may span lines. */
"'"[^']+"'"                                   {
                                                  count_lines();
                                                  return expression_token(std::string(yytext, static_cast<std::size_t>(yyleng)));
                                              }
