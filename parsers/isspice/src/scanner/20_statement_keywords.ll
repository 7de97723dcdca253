    /* ---- Keywords of the control, analysis and output statements -------------------------- */

    /* .OPTIONS: a name written with "=" is an option with a value; a name alone is a flag (an
     * identifier). */
<OPTIONS_LINE>{NAME}{EQS}                     { keep_name(); return lower_token(token::TOK_OPTIONS_PARAMETER); }

<TRAN_LINE>"uic"                              { return token::PARAM_UIC; }

<DC_LINE>{KW_LINEAR}                          { return text_token(token::PARAM_LINEAR); }

<AC_LINE>{KW_DECADE}                          { return text_token(token::PARAM_DECADE); }
<AC_LINE>{KW_LINEAR}                          { return text_token(token::PARAM_LINEAR); }
<AC_LINE>{KW_OCTAVE}                          { return text_token(token::PARAM_OCTAVE); }

<NODESET_LINE>"v"{TGROUP}                     { keep(1); return token::PARAM_V; }

    /* .PRINT and *#SAVE, *#ALIAS, *#VIEW, .PROBE: the output-variable words, each a keyword
     * alone or before a parenthesised group; a comma run is one ","; square brackets are
     * parentheses. The words each line knows differ: P only on .PRINT and *#SAVE lines, PHASE
     * not on *#VIEW lines, and *#VIEW knows V, I, VDB and IDB only before a group. */
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"v"{TGROUP}      { keep(1); return token::PARAM_V; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"i"{TGROUP}      { keep(1); return token::PARAM_I; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"idb"{TGROUP}    { keep(3); return token::PARAM_IDB; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"vdb"{TGROUP}    { keep(3); return token::PARAM_VDB; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"phase"{TGROUP}            { keep(5); return token::PARAM_PHASE; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>([ \t=]|{CONT})*","({SEP}|{CONT})*  { count_lines(); return token::TOK_COMMA; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"("              { return token::TOK_LPAREN; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>")"              { return token::TOK_RPAREN; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"["              { return token::TOK_LPAREN; }
<PRINT_LINE,ALIAS_LINE,VIEW_LINE,PROBE_LINE>"]"              { return token::TOK_RPAREN; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"v"                        { return token::PARAM_V; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"i"                        { return token::PARAM_I; }
<PRINT_LINE>"p"                                              { return token::PARAM_P; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"idb"                      { return token::PARAM_IDB; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"vdb"                      { return token::PARAM_VDB; }
<PRINT_LINE,ALIAS_LINE,PROBE_LINE>"phase"                    { return token::PARAM_PHASE; }
    /* *#ALIAS name: the name before a blank; *#VIEW name=: the name before "=", then the
     * expression. */
<ALIAS_LINE>{NAME}[ \t,=]*[ \t][ \t,=]*       { keep_name(); return lower_token(token::TOK_OUTPUT_ALIAS); }
<VIEW_LINE>{NAME}{SEP}*"="                    { keep_name(); BEGIN(VIEW_EXPRESSION); return lower_token(token::TOK_OUTPUT_VIEW); }
<VIEW_EXPRESSION>[^\r\n;=]+                    { return expression_token(std::string(yytext, static_cast<std::size_t>(yyleng))); }
<VIEW_EXPRESSION>{EOL}                        { loc_->lines(1); BEGIN(LINE_START); return token::TOK_EOL; }
<VIEW_EXPRESSION>";"[^\n]*                     {}
<VIEW_EXPRESSION>{SEP}+                       { loc_->step(); }
<VIEW_EXPRESSION>\r                           {}

<EXTERNAL_LINE>"input"                        { return token::PARAM_INPUT; }
<EXTERNAL_LINE>"output"                       { return token::PARAM_OUTPUT; }
<EXTERNAL_LINE>"bidirectional"                { return token::PARAM_BIDIRECTIONAL; }


<IC_LINE>"v"{TGROUP}                          { keep(1); return token::PARAM_V; }

<INCLUDE_LINE>"section"                       { return token::PARAM_SECTION; }
<INCLUDE_LINE>"noprint"                       { return token::PARAM_NOPRINT; }

    /* ---- Subcircuit headers and instances ------------------------------------------------
     * On X and A lines parentheses and square brackets are both port vectors ("[" and "]"
     * without text), but for the index of a bus name right before; "~" marks an inverted port
     * and "%id" a differential one. */
<SUBCKT_INST_LINE>{NAME}{BUS}                 {
                                                  bus_index_follows_ = std::memchr(yytext, '[', static_cast<std::size_t>(yyleng)) != nullptr;
                                                  keep_name();
                                                  return text_token(token::NAME_FIELD_BR);
                                              }
<SUBCKT_INST_LINE>[\[(]                       {
                                                  if (bus_index_follows_) {
                                                      bus_index_follows_ = false;
                                                      yy_push_state(BUS_INDEX);
                                                      return text_token(token::TOK_LBRACKET);
                                                  }
                                                  return token::TOK_LBRACKET;
                                              }
<SUBCKT_INST_LINE>[\])]                       { return token::TOK_RBRACKET; }
<SUBCKT_INST_LINE>"~"                         { return text_token(token::INVERTED_NODE); }
<SUBCKT_INST_LINE>"%"{SEP}*"id"               { return token::DIFF_PORT; }

<SUBCKT_INST_LINE,SUBCKT_HEADER>{NAME}{EQF}   { keep_name(); return lower_token(token::TOK_PARAMETER_NAME); }
<SUBCKT_INST_LINE,SUBCKT_HEADER>"params"({SEP}|{CONT})*":"  { count_lines(); return token::PARAM_PARAMS; }
<SUBCKT_HEADER>"optional"({SEP}|{CONT})*":"   { count_lines(); return token::PARAM_OPTIONAL; }
<SUBCKT_HEADER>"text"({SEP}|{CONT})*":"       { count_lines(); return token::PARAM_TEXT; }
