    /* ---- One value after a parameter name --------------------------------------------------
     * These stand ahead of the shared value rules: the value is read and the scanner returns to
     * the condition that pushed it. A value with blanks must be quoted or braced. */

<PARAMETER_VALUE_SC>{EXPNUM}                  { yy_pop_state(); return text_token(token::TOK_EXPONENTIAL); }
<PARAMETER_VALUE_SC>{FLOATNUM}                { yy_pop_state(); return text_token(token::TOK_FLOAT); }
<PARAMETER_VALUE_SC>{INTNUM}                  { yy_pop_state(); return text_token(token::TOK_INTEGER); }
<PARAMETER_VALUE_SC>{IDENT}                   { yy_pop_state(); return text_token(token::TOK_IDENTIFIER); }
<PARAMETER_VALUE_SC>{EXPRCHARS}               { yy_pop_state(); return text_token(token::TOK_EXPRESSION); }
<PARAMETER_VALUE_SC>{QEXPR}                   { yy_pop_state(); return expression_token(); }

    /* ---- Values, names and function-call forms shared by the statement conditions --------- */

<MODEL_PARAMS_SC,MODEL_W_SC,MODEL_BJT_SC,MODEL_MOS_SC,MODEL_VA_SC,MODEL_DIODE_SC>{NAME}{GAPL}"="  {
                                                  keep_name();
                                                  return lower_token(token::TOK_PARAMETER_NAME);
                                              }
"poly"{GAPL}{PAREN}                          { keep_name(); return token::PARAM_POLY_PAR; }
"pwl"/"("                                     { return token::PARAM_PWL_PAR; }
"user"{GAPL}{PAREN}                          { keep_name(); return token::PARAM_USER_PAR; }
"laplace"{GAPL}{PAREN}                       { keep_name(); return token::PARAM_LAPLACE_PAR; }
"value"                                       { return token::PARAM_VALUE; }
"."/{IDENT}"("                                { return text_token(token::TOK_DOT); }
{EXPNUM}                                      { return text_token(token::TOK_EXPONENTIAL); }
{FLOATNUM}                                    { return text_token(token::TOK_FLOAT); }
{INTNUM}                                      { return text_token(token::TOK_INTEGER); }
{IDENT}                                       { return text_token(token::TOK_IDENTIFIER); }
{IDENT}/[\[<]                                 { yy_push_state(BRACKET_LIST_SC); return text_token(token::ID_FIELD_BR); }
[\]>]/{IDENT}                                 { return text_token(token::TOK_RBRACKET_ID); }
[\]>]/"."{IDENT}                              { return text_token(token::TOK_RBRACKET_ID); }
{IDENT}/"("                                   { return text_token(token::ID_FIELD_PAR); }
")"/{IDENT}                                   { return token::TOK_RPAREN_ID; }
")"/"."{IDENT}                                { return token::TOK_RPAREN_ID; }
{NAME}                                        { return text_token(token::NAME_FIELD); }
{NAME}[\[<][0-9:]+[\]>]                       { keep_name(); return text_token(token::NAME_FIELD_BR); }
{NAME}/"("                                    { return text_token(token::NAME_FIELD_PAR); }
"%"{NAME}"%"                                  { return text_token(token::ARG_CALL); }
{QEXPR}                                       { return expression_token(); }
