    /* ---- Sub-scanners: one part of a statement read with rules of its own ------------------
     * The word that introduces the part pushes the condition; the part pops back to the
     * condition below it. */

<FILE_NAME>"dsn"                              { return token::PARAM_DSN; }
<FILE_NAME>{FILENAME}                         { yy_pop_state(); return text_token(token::TOK_FILE_NAME); }

<MODEL_NAME>{NAME}{BUS}                       { keep_name(); yy_pop_state(); return lower_token(token::NAME_FIELD_BR); }
    /* A name ending with "." gives the dot back and stays, so "q2n. npn" keeps npn the type. */
<MODEL_NAME>{NSTART}{NCHAR}*"."               { keep(yyleng - 1); return lower_token(token::NAME_FIELD); }
<MODEL_NAME>{NAME}                            { yy_pop_state(); return lower_token(token::NAME_FIELD); }

<BIT_PATTERN>[01]+[01]*"&"{EOL}               {
                                                  int length = 0;
                                                  while (yytext[length] == '0' || yytext[length] == '1') ++length;
                                                  keep(length);
                                                  return lower_token(token::TOK_BITFIELD);
                                              }
<BIT_PATTERN>[01]+                            { yy_pop_state(); return lower_token(token::TOK_BITFIELD); }

<BUS_INDEX>[+-]?[0-9]+[a-z]*                  { return lower_token(token::TOK_INTEGER); }
<BUS_INDEX>":"                                { return token::TOK_COLON; }
<BUS_INDEX>[\]>]                              { yy_pop_state(); return text_token(token::TOK_RBRACKET); }

