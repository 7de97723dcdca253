    /* ---- Output, check, measure and assertion keywords -------------------------------------
     * In .PRINT and .PUNCH the output-variable letters stand ahead of the shared value rules, so
     * a node named like a letter (the c in v(c)) is read as that letter. */

<PRINT_SC>("all"|"allx"|"except"|"par"|"reg"|"xreg"|"wcrd"|"param"|"assert"|"top"|"topx"|"v"|"vr"|"vi"|"vm"|"vp"|"vdb"|"vgd"|"e"|"er"|"ei"|"em"|"ep"|"edb"|"egd"|"i"|"ir"|"ii"|"im"|"ip"|"idb"|"igd"|"xi"|"j"|"c"|"q"|"p"|"dv"|"d"){GAPL}{PAREN}  {
                                                keep_name();
                                                return keyword_token();
                                              }
<PRINT_SC,CHECK_ITEM_SC>"model"               { return token::PARAM_MODEL; }
<PRINT_SC>"v"                                 { return token::PARAM_V; }
<PRINT_SC>"vr"                                { return token::PARAM_VR; }
<PRINT_SC>"vi"                                { return token::PARAM_VI; }
<PRINT_SC>"vm"                                { return token::PARAM_VM; }
<PRINT_SC>"vp"                                { return token::PARAM_VP; }
<PRINT_SC>"vdb"                               { return token::PARAM_VDB; }
<PRINT_SC>"vgd"                               { return token::PARAM_VGD; }
<PRINT_SC>"e"                                 { return token::PARAM_E; }
<PRINT_SC>"er"                                { return token::PARAM_ER; }
<PRINT_SC>"ei"                                { return token::PARAM_EI; }
<PRINT_SC>"em"                                { return token::PARAM_EM; }
<PRINT_SC>"ep"                                { return token::PARAM_EP; }
<PRINT_SC>"edb"                               { return token::PARAM_EDB; }
<PRINT_SC>"egd"                               { return token::PARAM_EGD; }
<PRINT_SC>"i"                                 { return token::PARAM_I; }
<PRINT_SC>"ir"                                { return token::PARAM_IR; }
<PRINT_SC>"ii"                                { return token::PARAM_II; }
<PRINT_SC>"im"                                { return token::PARAM_IM; }
<PRINT_SC>"ip"                                { return token::PARAM_IP; }
<PRINT_SC>"idb"                               { return token::PARAM_IDB; }
<PRINT_SC>"igd"                               { return token::PARAM_IGD; }
<PRINT_SC>"xi"                                { return token::PARAM_XI; }
<PRINT_SC>"j"                                 { return token::PARAM_J; }
<PRINT_SC>"c"                                 { return token::PARAM_C; }
<PRINT_SC>"q"                                 { return token::PARAM_Q; }
<PRINT_SC>"p"                                 { return token::PARAM_P; }
<PRINT_SC>"dv"                                { return token::PARAM_DV; }
<PRINT_SC>"d"                                 { return token::PARAM_D; }
<PRINT_SC,CHECK_ITEM_SC>"inoise"              { return token::PARAM_INOISE; }
<PRINT_SC,CHECK_ITEM_SC>"onoise"              { return token::PARAM_ONOISE; }
<PRINT_SC,CHECK_ITEM_SC>"total_noise"         { return token::PARAM_TOTAL_NOISE; }
<PRINT_SC,CHECK_ITEM_SC>"gain"                { return token::PARAM_GAIN; }
<PRINT_SC,CHECK_ITEM_SC>"srcnoise"            { return token::PARAM_SRCNOISE; }
<PRINT_SC>("proj"|"vproj"){GAPL}{PAREN}      { keep_name(); return token::PARAM_PROJ; }
<PRINT_SC>"("                                 { return token::TOK_LPAREN; }
<PRINT_SC>")"                                 { return token::TOK_RPAREN; }
<PRINT_SC,CHECK_ITEM_SC>"/"                   { return token::TOK_SLASH; }
    /* A comma takes the blanks, breaks and continued comments around it. */
<PRINT_SC>({BLANKNC}|{CBRK}|{CCMT})*","({BLANKNC}|{CBRK}|{CCMT})*  {
                                                count_lines(); return token::TOK_COMMA;
                                              }
<PRINT_SC>{NAME}{GAPL}"="                    { keep_name(); return lower_token(token::TOK_OUTPUT_ALIAS); }

    /* .CHECK */
<CHECK_SC,MONITOR_SC>"ac"                     { yy_push_state(CHECK_ITEM_SC); return token::PARAM_AC; }
<CHECK_SC,MONITOR_SC>"dc"                     { yy_push_state(CHECK_ITEM_SC); return token::PARAM_DC; }
<CHECK_SC,MONITOR_SC>{KW_TRAN}                { yy_push_state(CHECK_ITEM_SC); return token::PARAM_TR; }
<CHECK_SC>"op"                                { yy_push_state(CHECK_ITEM_SC); return token::PARAM_OP; }
<CHECK_SC,MONITOR_SC>"pss"                    { yy_push_state(CHECK_ITEM_SC); return token::PARAM_PSS; }
<CHECK_SC>"to"/[^()]+")"                      { yy_push_state(CHECK_ITEM_SC); return token::PARAM_TO; }
<CHECK_SC>")"                                 { yy_push_state(CHECK_ITEM_SC); return token::TOK_RPAREN; }
<CHECK_SC>"ac"/[^(]"("                        { return token::PARAM_AC; }
<CHECK_SC>"dc"/[^(]"("                        { return token::PARAM_DC; }
<CHECK_SC>{KW_TRAN}/[^(]"("                   { return token::PARAM_TR; }
<CHECK_SC>"op"/[^(]"("                        { return token::PARAM_OP; }
<CHECK_SC>"pss"/[^(]"("                       { return token::PARAM_PSS; }
<CHECK_SC>"min"                               { return token::PARAM_MIN; }
<CHECK_SC>"max"                               { return token::PARAM_MAX; }
<CHECK_SC>"warnall"                           { return token::PARAM_WARNALL; }
<CHECK_SC>"warneach"                          { return token::PARAM_WARNEACH; }
<CHECK_SC>"warnonce"                          { return token::PARAM_WARNONCE; }

    /* .MONITOR and .MSELECT */
<MSELECT_SC>"models"                          { yy_push_state(CHECK_ITEM_SC); return token::PARAM_MODELS; }

    /* Check items */
<CHECK_ITEM_SC>"warn"{GAPL}{PAREN}           { keep_name(); yy_pop_state(); return keyword_token(); }
<CHECK_ITEM_SC>"warnall"                      { yy_pop_state(); return token::PARAM_WARNALL; }
<CHECK_ITEM_SC>"warneach"                     { yy_pop_state(); return token::PARAM_WARNEACH; }
<CHECK_ITEM_SC>"warnonce"                     { yy_pop_state(); return token::PARAM_WARNONCE; }
<CHECK_ITEM_SC>("error"|"terminate"){GAPL}{PAREN}  {
                                                keep_name();
                                                yy_pop_state(); return token::PARAM_ERROR;
                                              }
<CHECK_ITEM_SC>"at"[ \t]*"="                  { yy_pop_state(); return token::PARAM_AT; }
<CHECK_ITEM_SC>"val"[ \t]*"="                 { yy_pop_state(); return token::PARAM_VAL; }
<CHECK_ITEM_SC>"from"[ \t]*"="                { yy_pop_state(); return token::PARAM_FROM; }
<CHECK_ITEM_SC>"to"[ \t]*"="                  { yy_pop_state(); return token::PARAM_TO; }
<CHECK_ITEM_SC>"td"[ \t]*"="                  { yy_pop_state(); return token::PARAM_TD; }
<CHECK_ITEM_SC>"cross"[ \t]*"="               { yy_pop_state(); return token::PARAM_CROSS; }
<CHECK_ITEM_SC>"rise"[ \t]*"="                { yy_pop_state(); return token::PARAM_RISE; }
<CHECK_ITEM_SC>"fall"[ \t]*"="                { yy_pop_state(); return token::PARAM_FALL; }
<CHECK_ITEM_SC>"when"                         { return token::PARAM_WHEN; }
<CHECK_ITEM_SC>"comment"/[ \t]*"'"            { yy_pop_state(); yy_push_state(COMMENT_TEXT_SC); return token::PARAM_COMMENT; }
<CHECK_ITEM_SC>"binary"                       { yy_pop_state(); return token::PARAM_BINARY; }
<CHECK_ITEM_SC>("par"|"top"|"topx"|"all"|"allx"|"except"){GAPL}{PAREN}  {
                                                keep_name();
                                                return keyword_token();
                                              }
<CHECK_ITEM_SC>("reg"|"xreg"|"wcrd"){GAPL}{PAREN}  {
                                                keep_name();
                                                yy_push_state(PATTERN_SC); return keyword_token();
                                              }
<CHECK_ITEM_SC>("v"|"vr"|"vi"|"vm"|"vp"|"vdb"|"vgd"|"e"|"er"|"ei"|"em"|"ep"|"edb"|"egd"|"i"|"ir"|"ii"|"im"|"ip"|"idb"|"igd"|"xi"|"j"|"c"|"q"|"p"|"param"|"dv"|"d"){GAPL}{PAREN}  {
                                                keep_name();
                                                yy_push_state(OUTPUT_VARIABLE_SC); return keyword_token();
                                              }
<CHECK_ITEM_SC,OUTPUT_VARIABLE_SC>","         { return token::TOK_COMMA; }
<CHECK_ITEM_SC>"nfact"                        { return token::PARAM_NFACT; }
<CHECK_ITEM_SC>"nfig"                         { return token::PARAM_NFIG; }
<CHECK_ITEM_SC>"hd2"                          { return token::PARAM_HD2; }
<CHECK_ITEM_SC>"hd3"                          { return token::PARAM_HD3; }
<CHECK_ITEM_SC>"sim2"                         { return token::PARAM_SIM2; }
<CHECK_ITEM_SC>"dim2"                         { return token::PARAM_DIM2; }
<CHECK_ITEM_SC>"dim3"                         { return token::PARAM_DIM3; }
<OUTPUT_VARIABLE_SC>")"                       { yy_pop_state(); return token::TOK_RPAREN; }

    /* .MEASURE, .ASSERT, .ASSERTIONS and .AGE_MEASURE */
<MEASURE_SC,ASSERT_SC>"analysis"{GAPS}"="    { keep_name(); yy_push_state(VALUE_LIST_SC); return keyword_token(); }
<MEASURE_SC>("args"|"trigger_on"|"trigger_off"|"trigger_recurrence"){GAPS}"="  {
                                                keep_name();
                                                yy_push_state(ARGUMENT_LIST_SC); return keyword_token();
                                              }
<ASSERT_SC,AGE_MEASURE_SC>"sub"{GAPS}"="     { keep_name(); yy_push_state(PATTERN_SC); return keyword_token(); }
<ASSERT_SC>("trigger_message"|"integrate_message"){GAPS}"="  {
                                                keep_name();
                                                yy_push_state(QUOTED_TEXT_SC); return keyword_token();
                                              }
<ASSERTIONS_SC>("enable"|"disable"){GAPS}"=" { keep_name(); yy_push_state(VALUE_LIST_SC); return keyword_token(); }
<AGE_MEASURE_SC>"target"{GAPS}"="            { keep_name(); yy_push_state(VALUE_LIST_SC); return keyword_token(); }
