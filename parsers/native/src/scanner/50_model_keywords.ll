    /* ---- Model, hardware-description and other statement keywords -------------------------
     * The model type after ".MODEL name" chooses the condition of the model's parameters; a
     * parenthesised parameter list after the type counts as trailing context, so that "d(" is
     * the diode type and not a function call. */

<MODEL_SC>"r"{GAPL}{PAREN}                   { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_R; }
<MODEL_SC>"r"                                 { BEGIN(MODEL_PARAMS_SC); return token::PARAM_R; }
<MODEL_SC>"c"{GAPL}{PAREN}                   { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_C; }
<MODEL_SC>"c"                                 { BEGIN(MODEL_PARAMS_SC); return token::PARAM_C; }
<MODEL_SC>"l"{GAPL}{PAREN}                   { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_L; }
<MODEL_SC>"l"                                 { BEGIN(MODEL_PARAMS_SC); return token::PARAM_L; }
<MODEL_SC>"ltra"{GAPL}{PAREN}                { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_LTRA; }
<MODEL_SC>"ltra"                              { BEGIN(MODEL_PARAMS_SC); return token::PARAM_LTRA; }
<MODEL_SC>"w"{GAPL}{PAREN}                   { keep_name(); BEGIN(MODEL_W_SC); return token::PARAM_W; }
<MODEL_SC>"w"                                 { BEGIN(MODEL_W_SC); return token::PARAM_W; }
<MODEL_SC>"d"{GAPL}{PAREN}                   { keep_name(); BEGIN(MODEL_DIODE_SC); return token::PARAM_D; }
<MODEL_SC>"d"                                 { BEGIN(MODEL_DIODE_SC); return token::PARAM_D; }
<MODEL_SC>"npn"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_BJT_SC); return token::PARAM_NPN; }
<MODEL_SC>"npn"                               { BEGIN(MODEL_BJT_SC); return token::PARAM_NPN; }
<MODEL_SC>"pnp"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_BJT_SC); return token::PARAM_PNP; }
<MODEL_SC>"pnp"                               { BEGIN(MODEL_BJT_SC); return token::PARAM_PNP; }
<MODEL_SC>"njf"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_NJF; }
<MODEL_SC>"njf"                               { BEGIN(MODEL_PARAMS_SC); return token::PARAM_NJF; }
<MODEL_SC>"pjf"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_PARAMS_SC); return token::PARAM_PJF; }
<MODEL_SC>"pjf"                               { BEGIN(MODEL_PARAMS_SC); return token::PARAM_PJF; }
<MODEL_SC>"nmh"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_MOS_SC); return token::PARAM_NMH; }
<MODEL_SC>"nmh"                               { BEGIN(MODEL_MOS_SC); return token::PARAM_NMH; }
<MODEL_SC>"pmh"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_MOS_SC); return token::PARAM_PMH; }
<MODEL_SC>"pmh"                               { BEGIN(MODEL_MOS_SC); return token::PARAM_PMH; }
<MODEL_SC>"nmos"{GAPL}{PAREN}                { keep_name(); BEGIN(MODEL_MOS_SC); return token::PARAM_NMOS; }
<MODEL_SC>"nmos"                              { BEGIN(MODEL_MOS_SC); return token::PARAM_NMOS; }
<MODEL_SC>"pmos"{GAPL}{PAREN}                { keep_name(); BEGIN(MODEL_MOS_SC); return token::PARAM_PMOS; }
<MODEL_SC>"pmos"                              { BEGIN(MODEL_MOS_SC); return token::PARAM_PMOS; }
<MODEL_SC>"va"{GAPL}{PAREN}                  { keep_name(); BEGIN(MODEL_VA_SC); return token::PARAM_VA; }
<MODEL_SC>"va"                                { BEGIN(MODEL_VA_SC); return token::PARAM_VA; }
<MODEL_SC>"pwl"{GAPL}{PAREN}                 { keep_name(); BEGIN(MODEL_PWL_SC); return token::PARAM_PWL_PAR; }
<MODEL_SC>{NAME}{GAPL}"="                    { keep_name(); BEGIN(MODEL_OTHER_SC); return lower_token(token::TOK_PARAMETER_NAME); }

<MODEL_W_SC>"modeltype"{GAPL}"="             { keep_name(); return keyword_token(); }
<MODEL_W_SC>"rlgc"                            { return token::PARAM_RLGC; }
<MODEL_BJT_SC>"level"{GAPL}"="               { keep_name(); return keyword_token(); }
<MODEL_BJT_SC>"lateral"                       { return token::PARAM_LATERAL; }
<MODEL_MOS_SC>("level"|"version"){GAPL}"="   { keep_name(); return keyword_token(); }
<MODEL_MOS_SC>"esdmod"                        { return token::PARAM_ESDMOD; }
<MODEL_MOS_SC>"charge"                        { return token::PARAM_ESDMOD; }
<MODEL_MOS_SC>"chargem"                       { return token::PARAM_CHARGEM; }
<MODEL_MOS_SC>"linlins"                       { return token::PARAM_LINLINS; }
<MODEL_MOS_SC>"linstps"                       { return token::PARAM_LINSTPS; }
<MODEL_MOS_SC>"stplins"                       { return token::PARAM_STPLINS; }
<MODEL_MOS_SC>"stpstps"                       { return token::PARAM_STPSTPS; }
<MODEL_MOS_SC>"scalepn"                       { return token::PARAM_SCALEPN; }
<MODEL_VA_SC,MODEL_OTHER_SC,DEFAULT_SC>{NAME}{GAPL}"="  {
                                                keep_name();
                                                return lower_token(token::TOK_PARAMETER_NAME);
                                              }
<MODEL_DIODE_SC>"level"                       { BEGIN(MODEL_PARAMS_SC); return token::PARAM_LEVEL; }
<MODEL_PWL_SC>"symmetry"                      { return token::PARAM_SYMMETRY; }
<MODEL_PWL_SC>"no"                            { return token::PARAM_NO; }
<MODEL_PWL_SC>"odd"                           { return token::PARAM_ODD; }
<MODEL_PWL_SC>"even"                          { return token::PARAM_EVEN; }
<MODEL_PWL_SC>"source"                        { return token::PARAM_SOURCE; }
<MODEL_PWL_SC>"cards"                         { return token::PARAM_CARDS; }
<MODEL_PWL_SC>"data"                          { return token::PARAM_DATA; }

    /* .HDL */
<HDL_SC>("force"|"alias"|"orig"|"type"|"name"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<HDL_SC>"options"{GAPS}"="                   { keep_name(); yy_push_state(OPTION_STRING_SC); return keyword_token(); }
<HDL_SC>"global_supplies_high"                { return token::PARAM_GLOBAL_SUPPLIES_HIGH; }
<HDL_SC>"global_supplies_low"                 { return token::PARAM_GLOBAL_SUPPLIES_LOW; }
<HDL_SC>"digital_wrapper"                     { return token::PARAM_DIGITAL_WRAPPER; }
<HDL_SC>"default_supply_high"                 { return token::PARAM_DEFAULT_SUPPLY_HIGH; }
<HDL_SC>"default_supply_low"                  { return token::PARAM_DEFAULT_SUPPLY_LOW; }
<HDL_SC>"supplies_high"                       { return token::PARAM_SUPPLIES_HIGH; }
<HDL_SC>"supplies_low"                        { return token::PARAM_SUPPLIES_LOW; }
<HDL_SC,EXPAND_SC>"inst"{GAPS}"="            { keep_name(); yy_push_state(PATTERN_SC); return keyword_token(); }
<HDL_SC>"connect_module"                      { return token::PARAM_CONNECT_MODULE; }
<HDL_SC>"search"                              { return token::PARAM_SEARCH; }
<HDL_SC>"search_map"                          { return token::PARAM_SEARCH_MAP; }
<HDL_SC>"options"                             { yy_push_state(HDL_OPTIONS_SC); return token::PARAM_OPTIONS; }
<HDL_SC>"macros"                              { yy_push_state(HDL_MACROS_SC); return token::PARAM_MACROS; }
<HDL_SC>"include_dir"                         { return token::PARAM_INCLUDE_DIR; }
<HDL_SC>"is_digital"                          { return token::PARAM_IS_DIGITAL; }
    /* Option and macro lists hold to the end of the line. */
<HDL_OPTIONS_SC>{NAME}{GAPS}"="              { keep_name(); yy_push_state(OPTION_STRING_SC); return text_token(token::TOK_HDL_OPTION_NAME); }
<HDL_MACROS_SC>{NAME}{GAPS}"="               { keep_name(); yy_push_state(HDL_MACRO_VALUE_SC); return text_token(token::TOK_HDL_MACRO_NAME_VALUE); }
<HDL_MACROS_SC>{NAME}                         { return text_token(token::TOK_HDL_MACRO_NAME); }
<HDL_MACRO_VALUE_SC>{NAME}                    { yy_pop_state(); return text_token(token::TOK_HDL_MACRO_VALUE); }

    /* .EXPAND */
<EXPAND_SC>("master"|"newmaster"|"search"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<EXPAND_SC>("supplies_high"|"supplies_low"|"user_supply_map_high"|"user_supply_map_low"){GAPS}"="  {
                                                keep_name();
                                                yy_push_state(SUPPLY_LIST_SC); return keyword_token();
                                              }
<EXPAND_SC>("user_supplies_high"|"user_supplies_low"){GAPS}"="  {
                                                keep_name();
                                                yy_push_state(USER_SUPPLY_LIST_SC); return keyword_token();
                                              }

    /* .SUBTOL */
<SUBTOL_SC>"scope"{GAPS}"="                  { keep_name(); return keyword_token(); }
<SUBTOL_SC>"name"{GAPS}"="                   { keep_name(); yy_push_state(PATTERN_SC); return keyword_token(); }
<SUBTOL_SC>{NAME}{GAPL}"="                   { keep_name(); return lower_token(token::PARAM_SUBTOL_PARAM); }

    /* .DEFAULT */
<DEFAULT_SC,SCALE_SC>"c"                      { return token::PARAM_C; }
<DEFAULT_SC,SCALE_SC>"d"                      { return token::PARAM_D; }
<DEFAULT_SC,SCALE_SC>"dm"                     { return token::PARAM_DM; }
<DEFAULT_SC,SCALE_SC>"j"                      { return token::PARAM_J; }
<DEFAULT_SC,SCALE_SC>"l"                      { return token::PARAM_L; }
<DEFAULT_SC>"ltram"                           { return token::PARAM_LTRAM; }
<DEFAULT_SC,SCALE_SC>"m"                      { return token::PARAM_M; }
<DEFAULT_SC,SCALE_SC>"nmh"                    { return token::PARAM_NMH; }
<DEFAULT_SC,SCALE_SC>"nmos"                   { return token::PARAM_NMOS; }
<DEFAULT_SC,SCALE_SC>"npn"                    { return token::PARAM_NPN; }
<DEFAULT_SC,SCALE_SC>"pjf"                    { return token::PARAM_PJF; }
<DEFAULT_SC,SCALE_SC>"pmh"                    { return token::PARAM_PMH; }
<DEFAULT_SC,SCALE_SC>"pmos"                   { return token::PARAM_PMOS; }
<DEFAULT_SC,SCALE_SC>"pnp"                    { return token::PARAM_PNP; }
<DEFAULT_SC,SCALE_SC>"q"                      { return token::PARAM_Q; }
<DEFAULT_SC,SCALE_SC>"r"                      { return token::PARAM_R; }
<DEFAULT_SC,SCALE_SC>"level"                  { return token::PARAM_LEVEL; }

    /* .SCALE */
<SCALE_SC>"rm"                                { return token::PARAM_RM; }
<SCALE_SC>"cm"                                { return token::PARAM_CM; }
<SCALE_SC>"njf"                               { return token::PARAM_NJF; }
<SCALE_SC>"models"                            { return token::PARAM_MODELS; }
<SCALE_SC>"elements"                          { return token::PARAM_ELEMENTS; }
<SCALE_SC>"all"                               { return token::PARAM_ALL; }
<SCALE_SC>"except"                            { return token::PARAM_EXCEPT; }
<SCALE_SC>("reg"|"xreg"|"wcrd"){GAPL}{PAREN} { keep_name(); return keyword_token(); }

    /* .REPLACE */
<REPLACE_SC>"ttype"                           { return token::PARAM_TTYPE; }
<REPLACE_SC>"tname"                           { yy_push_state(NAME_FIELD_SC); return token::PARAM_TNAME; }
<REPLACE_SC>"stype"                           { return token::PARAM_STYPE; }
<REPLACE_SC>"sname"                           { yy_push_state(NAME_FIELD_SC); return token::PARAM_SNAME; }
<REPLACE_SC>"pinmap"                          { return token::PARAM_PINMAP; }
<REPLACE_SC>"subckt"                          { return token::PARAM_SUBCKT; }
<REPLACE_SC>"vamod"                           { return token::PARAM_VAMOD; }
<REPLACE_SC>"order"                           { return token::PARAM_ORDER; }
<REPLACE_SC>"name"                            { return token::PARAM_NAME; }
<REPLACE_SC>("all"|"except"){GAPL}{PAREN}    { keep_name(); return keyword_token(); }
<REPLACE_SC>("reg"|"xreg"|"wcrd"){GAPL}{PAREN}  {
                                                keep_name();
                                                yy_push_state(PATTERN_SC); return keyword_token();
                                              }

    /* .OPTIONS: an option name written with "=" after it */
<OPTIONS_SC>{NAME}{GAPS}"="                  { keep_name(); return lower_token(token::TOK_OPTIONS_PARAMETER); }

    /* .IC, .NODESET, .FORCE and .INITIAL */
<IC_SC,NODESET_SC>"v"{GAPL}{PAREN}           { keep_name(); return keyword_token(); }
<FORCE_SC>"ind"                               { return token::PARAM_IND; }
<FORCE_SC,INITIAL_SC>"node"                   { return token::PARAM_NODE; }
<FORCE_SC,INITIAL_SC>"internal"               { return token::PARAM_INTERNAL; }
<FORCE_SC,INITIAL_SC>{EXPNUM}                 { return text_token(token::TOK_EXPONENTIAL); }
<FORCE_SC,INITIAL_SC>{FLOATNUM}               { return text_token(token::TOK_FLOAT); }
<FORCE_SC,INITIAL_SC>{INTNUM}                 { return text_token(token::TOK_INTEGER); }
<FORCE_SC>{IDENT}                             { return text_token(token::TOK_IDENTIFIER); }
<FORCE_SC>{FORCENAME}                         { return text_token(token::NAME_FIELD); }
<FORCE_SC>{EXPRCHARS}                         { return text_token(token::TOK_EXPRESSION); }
<INITIAL_SC>"op"                              { return token::PARAM_OP; }
<INITIAL_SC>"tr"                              { return token::PARAM_TR; }
<INITIAL_SC>"dc"                              { return token::PARAM_DC; }
<INITIAL_SC>{FORCENAME}                       { return lower_token(token::NAME_FIELD); }

    /* .IF and .ELSEIF: the rest of the line is the condition */
<CONDITION_SC>[^\n]+                          { return text_token(token::TOK_EXPRESSION); }

    /* Other statements */
<INCLUDE_SC>"section"                         { return token::PARAM_SECTION; }
<INCLUDE_SC>"noprint"                         { return token::PARAM_NOPRINT; }
<LOAD_SC>"usecache"                           { return token::PARAM_USECACHE; }
<LOAD_SC>"debug"                              { return token::PARAM_DEBUG; }
<MONTECARLO_SC>"derived_vars"                 { yy_push_state(FILE_NAME_SC); return token::PARAM_DERIVED_VARS; }
<MONTECARLO_SC>"state"                        { yy_push_state(FILE_NAME_SC); return token::PARAM_STATE; }
<MONTECARLO_SC>"runs"                         { yy_push_state(RUN_LIST_SC); return token::PARAM_RUNS; }
<AGE_SC>"file"                                { yy_push_state(FILE_NAME_SC); return token::PARAM_FILE; }
<CHAR_SC>"inlinecomment"                      { yy_push_state(CHARACTER_SC); return token::PARAM_INLINECOMMENT; }
    /* .ECHO: the rest of the line after the mode is read as a title. */
<ECHO_SC>"on"                                 { BEGIN(TITLE_SC); return token::PARAM_ON; }
<ECHO_SC>"off"                                { BEGIN(TITLE_SC); return lower_token(token::PARAM_OFF); }
<SUBTAB_SC>"table_abs"                        { return token::PARAM_TABLE_ABS; }
<SUBTAB_SC>"table_abs_q"                      { return token::PARAM_TABLE_ABS_Q; }
<SUBTAB_SC>"table_rel"                        { return token::PARAM_TABLE_REL; }
<SUBTAB_SC>"table_dc"                         { return token::PARAM_TABLE_DC; }
<SUBTAB_SC>"table_dio"                        { return token::PARAM_TABLE_DIO; }
<SUBTAB_SC>"table_vmax"                       { return token::PARAM_TABLE_VMAX; }
<SUBTAB_SC>"table_wlratio"                    { return token::PARAM_TABLE_WLRATIO; }
<WIDTH_SC>"in"                                { return token::PARAM_IN; }
<WIDTH_SC>"out"                               { return token::PARAM_OUT; }
