    /* ---- Sub-scanners: one part of a statement read with rules of its own ------------------
     * The keyword that introduces the part pushes the condition; the part pops back. A line
     * feed inside a sub-scanner is skipped without an end-of-line token. */

<FILE_NAME_SC>"dsn"                           { return token::PARAM_DSN; }
<FILE_NAME_SC>{FILENAME}                      { yy_pop_state(); return text_token(token::TOK_FILE_NAME); }

<QUOTED_TEXT_SC>{FILENAME}                    { yy_pop_state(); return text_token(token::TOK_QUOTED_STRING); }

<NAME_FIELD_SC>{NAME}[\[<][0-9:]+[\]>]        { keep_name(); yy_pop_state(); return lower_token(token::NAME_FIELD_BR); }
    /* A name ending with "." gives the dot back and stays, so "q2n. npn" keeps npn a name. */
<NAME_FIELD_SC>{NSTART}{NAMECHAR}*"."         { yyless(yyleng - 1); loc_->columns(-1); return lower_token(token::NAME_FIELD); }
<NAME_FIELD_SC>{NAME}                         { yy_pop_state(); return lower_token(token::NAME_FIELD); }

<PATTERN_SC>"'"[^']+"'"                       { yy_pop_state(); return lower_token(token::TOK_REGEX); }
<PATTERN_SC>\"[^\"]+\"                        { yy_pop_state(); return lower_token(token::TOK_REGEX); }
<PATTERN_SC>[^\t\n\v\f\r ]+                   { yy_pop_state(); return lower_token(token::TOK_REGEX); }

<CHARACTER_SC>[^defilps{}]                    { yy_pop_state(); return token::TOK_CHARACTER; }

<BIT_PATTERN_SC>[01]+"&"{EOL}                 { keep_through('&', 0); return lower_token(token::TOK_BITFIELD); }
<BIT_PATTERN_SC>[01]+                         { yy_pop_state(); return lower_token(token::TOK_BITFIELD); }

<COMMENT_TEXT_SC>"'"[^']*"'"                  { yy_pop_state(); count_lines(); return text_token(token::TOK_COMMENT); }

    /* A double-quoted option string; a backslash run before a quote opens a nested part that
     * runs to the next backslash and quote, or closes the string where no such part fits. */
<OPTION_STRING_SC>\"([^\"\\]|\\[^\"\\]|\\+\"([^\\]|\\+[^\\\"])*\\+\")*\\*\"  {
                                                  yy_pop_state();
                                                  return cleaned_text_token(token::TOK_OPTIONS_PARAMETERS);
                                              }

<BUS_RANGE_SC>[+-]?[0-9]+[a-z]*               { return lower_token(token::TOK_INTEGER); }
<BUS_RANGE_SC>":"                             { return token::TOK_COLON; }
<BUS_RANGE_SC>[\]>]/{IDENT}                   { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<BUS_RANGE_SC>[\]>][.:]                       { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<BUS_RANGE_SC>[\]>]                           { yy_pop_state(); return text_token(token::TOK_RBRACKET); }

<BRACKET_LIST_SC>[\]>]/{IDENT}                { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<BRACKET_LIST_SC>[\]>]/"."{IDENT}             { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<BRACKET_LIST_SC>[\]>]                        { yy_pop_state(); return text_token(token::TOK_RBRACKET); }
<BRACKET_LIST_SC>{IDENT}                      { return text_token(token::TOK_IDENTIFIER); }

<VALUE_LIST_SC>[\]>]/{IDENT}                  { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<VALUE_LIST_SC>[\]>]/"."{IDENT}               { yy_pop_state(); return text_token(token::TOK_RBRACKET_ID); }
<VALUE_LIST_SC,RESULT_NAMES_SC,RUN_LIST_SC>[\]>]  { yy_pop_state(); return text_token(token::TOK_RBRACKET); }
<RESULT_NAMES_SC>("&"[a-z0-9\-.]+|"@"[a-z0-9\-.:]+("&"[a-z0-9\-.]+)?)  { return text_token(token::TOK_IDENTIFIER); }
<RUN_LIST_SC>[0-9]+("-"[0-9]+)?               { return text_token(token::TOK_IDENTIFIER); }
<VALUE_LIST_SC>{EXPNUM}                       { return text_token(token::TOK_EXPONENTIAL); }
<VALUE_LIST_SC>{FLOATNUM}                     { return text_token(token::TOK_FLOAT); }
<VALUE_LIST_SC>{INTNUM}                       { return text_token(token::TOK_INTEGER); }
<VALUE_LIST_SC>{IDENT}                        { return text_token(token::TOK_IDENTIFIER); }
<VALUE_LIST_SC>{IDENT}/"["                    { yy_push_state(BRACKET_LIST_SC); return text_token(token::ID_FIELD_BR); }
<VALUE_LIST_SC>{NAME}                         { return text_token(token::NAME_FIELD); }
<VALUE_LIST_SC>{NAME}[\[<][0-9:]+[\]>]        { keep_name(); return text_token(token::NAME_FIELD_BR); }
<VALUE_LIST_SC>"%"{NAME}"%"                   { return text_token(token::ARG_CALL); }

<ARGUMENT_LIST_SC,SUPPLY_LIST_SC,USER_SUPPLY_LIST_SC>"{"  { return text_token(token::TOK_LBRACE); }
<ARGUMENT_LIST_SC,SUPPLY_LIST_SC,USER_SUPPLY_LIST_SC>"}"  { yy_pop_state(); return text_token(token::TOK_RBRACE); }
<USER_SUPPLY_LIST_SC>{EXPNUM}                 { return text_token(token::TOK_EXPONENTIAL); }
<USER_SUPPLY_LIST_SC>{FLOATNUM}               { return text_token(token::TOK_FLOAT); }
<USER_SUPPLY_LIST_SC>{INTNUM}                 { return text_token(token::TOK_INTEGER); }
<USER_SUPPLY_LIST_SC>{IDENT}                  { return text_token(token::TOK_IDENTIFIER); }
<ARGUMENT_LIST_SC>{IDENT}{GAPS}"="           { keep_name(); yy_push_state(PARAMETER_VALUE_SC); return lower_token(token::PARAMETER); }
<ARGUMENT_LIST_SC>{IDENT}"["[+-]?[0-9]+[a-z]*"]"{GAPS}"="  { keep_through(']', 1); yy_push_state(PARAMETER_VALUE_SC); return lower_token(token::PARAMETER); }
<SUPPLY_LIST_SC>{IDENT}{GAPS}"="             { keep_name(); yy_push_state(PARAMETER_VALUE_SC); return text_token(token::PARAMETER); }
<SUPPLY_LIST_SC>{IDENT}"["[+-]?[0-9]+[a-z]*"]"{GAPS}"="  { keep_through(']', 1); yy_push_state(PARAMETER_VALUE_SC); return text_token(token::PARAMETER); }
