    /* ---- Keywords of the control, analysis and output statements -------------------------- */

    /* .OPTIONS and .AUTOCONVERGE: a name written with "=" is an option with a value; a name
     * alone is a flag (an identifier). */
<OPTIONS_LINE>{NAME}{EQS}                     { keep_name(); return lower_token(token::TOK_OPTIONS_PARAMETER); }

<OP_LINE>"accuracy"                           { return token::PARAM_ACCURACY; }
<OP_LINE>"rdinit"                             { yy_push_state(FILE_NAME); return token::PARAM_RDINIT; }
<OP_LINE>"wrinit"                             { yy_push_state(FILE_NAME); return token::PARAM_WRINIT; }
<OP_LINE>"initerror"                          { return token::PARAM_INITERROR; }
<OP_LINE>"ignore"                             { return token::PARAM_IGNORE; }
<OP_LINE>"warn"                               { return token::PARAM_WARN; }
<OP_LINE>"error"                              { return token::PARAM_ERROR; }

<TRAN_LINE>("uic"|"skipbp")                   { return token::PARAM_UIC; }

<DC_LINE>{KW_LINEAR}                          { return text_token(token::PARAM_LINEAR); }

<AC_LINE>{KW_DECADE}                          { return text_token(token::PARAM_DECADE); }
<AC_LINE>{KW_LINEAR}                          { return text_token(token::PARAM_LINEAR); }
<AC_LINE>{KW_OCTAVE}                          { return text_token(token::PARAM_OCTAVE); }

<NOISE_LINE>"v"{TGROUP}                       { keep(1); return token::PARAM_V; }
<NOISE_LINE>"["                               { return token::TOK_LPAREN; }
<NOISE_LINE>"]"                               { return token::TOK_RPAREN; }

    /* .PLOT, .PRINT, .SENS, .PROBE: commas are tokens, square brackets parentheses. */
<OUTPUT_LINE>"v"                              { return token::PARAM_V; }
<OUTPUT_LINE>"i"                              { return token::PARAM_I; }
<OUTPUT_LINE>"v"{TGROUP}                      { keep(1); return token::PARAM_V; }
<OUTPUT_LINE>"i"{TGROUP}                      { keep(1); return token::PARAM_I; }
<OUTPUT_LINE>([ \t=]|{CONT})*","({SEP}|{CONT})*  { count_lines(); return token::TOK_COMMA; }
<OUTPUT_LINE>"vdb"                            { return token::PARAM_VDB; }
<OUTPUT_LINE>"vdb"{TGROUP}                    { keep(3); return token::PARAM_VDB; }
<OUTPUT_LINE>"n"                              { return token::PARAM_N; }
<OUTPUT_LINE>"n"{TGROUP}                      { keep(1); return token::PARAM_N; }
<OUTPUT_LINE>"idb"                            { return token::PARAM_IDB; }
<OUTPUT_LINE>"idb"{TGROUP}                    { keep(3); return token::PARAM_IDB; }
<OUTPUT_LINE>"vp"                             { return token::PARAM_VP; }
<OUTPUT_LINE>"vp"{TGROUP}                     { keep(2); return token::PARAM_VP; }
<OUTPUT_LINE>"d"                              { return token::PARAM_D; }
<OUTPUT_LINE>"d"{TGROUP}                      { keep(1); return token::PARAM_D; }
<OUTPUT_LINE>"noise"                          { return token::PARAM_NOISE; }
<OUTPUT_LINE>"noise"{TGROUP}                  { keep(5); return token::PARAM_NOISE; }
<OUTPUT_LINE>"w"                              { return token::PARAM_W; }
<OUTPUT_LINE>"w"{TGROUP}                      { keep(1); return token::PARAM_W; }
<OUTPUT_LINE>"alias"{TGROUP}                  { keep(5); return token::PARAM_ALIAS; }
<OUTPUT_LINE>"("                              { return token::TOK_LPAREN; }
<OUTPUT_LINE>")"                              { return token::TOK_RPAREN; }
<OUTPUT_LINE>"["                              { return token::TOK_LPAREN; }
<OUTPUT_LINE>"]"                              { return token::TOK_RPAREN; }

<EXTERNAL_LINE>"input"                        { return token::PARAM_INPUT; }
<EXTERNAL_LINE>"output"                       { return token::PARAM_OUTPUT; }
<EXTERNAL_LINE>"bidirectional"                { return token::PARAM_BIDIRECTIONAL; }

<FUNC_LINE>"("                                { return token::TOK_LPAREN; }
<FUNC_LINE>")"                                { return token::TOK_RPAREN; }

<IC_LINE>"v"{TGROUP}                          { keep(1); return token::PARAM_V; }

<INCLUDE_LINE>"section"                       { return token::PARAM_SECTION; }
<INCLUDE_LINE>"noprint"                       { return token::PARAM_NOPRINT; }

    /* ---- Subcircuit headers and instances ------------------------------------------------ */

<SUBCKT_INST_LINE,SUBCKT_HEADER>{NAME}{EQF}   { keep_name(); return lower_token(token::TOK_PARAMETER_NAME); }
<SUBCKT_INST_LINE,SUBCKT_HEADER>"params"({SEP}|{CONT})*":"  { count_lines(); return token::PARAM_PARAMS; }
<SUBCKT_HEADER>"optional"({SEP}|{CONT})*":"   { count_lines(); return token::PARAM_OPTIONAL; }
<SUBCKT_HEADER>"text"({SEP}|{CONT})*":"       { count_lines(); return token::PARAM_TEXT; }
