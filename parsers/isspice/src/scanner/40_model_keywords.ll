    /* ---- Model statements -----------------------------------------------------------------
     * After .MODEL and the model's name (MODEL_NAME), MODEL_TYPE reads the type word, which
     * chooses the condition of the parameter list. A type word followed by a parenthesised
     * group is longer than the same word as a name. */

    /* Code models: the word is the model's kind (lower-cased); "vswitch" is one of them, the
     * built-in switch is "sw". */
<MODEL_TYPE>("d_xnor"|"d_or"|"adc_bridge"|"dac_bridge"|"d_and"|"d_nand"|"d_nor"|"d_xor"|"d_dff"|"d_jkff"|"oneshot"|"d_fdiv"|"d_inverter"|"limit"|"d_srlatch"|"d_pullup"|"d_pulldown"|"slew"|"hyst"|"d_buffer"|"s_xfer"|"vswitch"){OGROUP}  {
                                                  keep(code_model_word_length());
                                                  BEGIN(INITIAL);
                                                  return lower_token(token::PARAM_CODE_MODEL);
                                              }
    /* A transfer function's list may run over its line: an opening parenthesis is enough. */
<MODEL_TYPE>"s_xfer"/"("                      { BEGIN(INITIAL); return lower_token(token::PARAM_CODE_MODEL); }
<MODEL_TYPE>"d_osc"{OGROUP}                   { keep(5); BEGIN(INITIAL); return lower_token(token::PARAM_CODE_MODEL_D_OSC); }
<MODEL_TYPE>"square"{OGROUP}                  { keep(6); BEGIN(INITIAL); return lower_token(token::PARAM_CODE_MODEL_SQUARE); }
<MODEL_TYPE>"pwl"{OGROUP}                     { keep(3); BEGIN(INITIAL); return lower_token(token::PARAM_CODE_MODEL_PWL); }
<MODEL_TYPE>"pwl2"{OGROUP}                    { keep(4); BEGIN(INITIAL); return lower_token(token::PARAM_CODE_MODEL_PWL2); }
<MODEL_TYPE>"r"{OGROUP}                       { keep(1); BEGIN(INITIAL); return token::PARAM_R; }
<MODEL_TYPE>"res"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_R; }
<MODEL_TYPE>"cap"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_C; }
<MODEL_TYPE>"ind"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_L; }
<MODEL_TYPE>"ltra"{OGROUP}                    { keep(4); BEGIN(INITIAL); return token::PARAM_LTRA; }
<MODEL_TYPE>"w"{OGROUP}                       { keep(1); BEGIN(MODEL_TLINE); return token::PARAM_W; }
<MODEL_TYPE>"d"{OGROUP}                       { keep(1); BEGIN(MODEL_DIODE); return token::PARAM_D; }
<MODEL_TYPE>"npn"{OGROUP}                     { keep(3); BEGIN(MODEL_BJT); return token::PARAM_NPN; }
<MODEL_TYPE>"pnp"{OGROUP}                     { keep(3); BEGIN(MODEL_BJT); return token::PARAM_PNP; }
<MODEL_TYPE>"lpnp"{OGROUP}                    { keep(4); BEGIN(MODEL_BJT); return token::PARAM_LPNP; }
<MODEL_TYPE>"njf"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_NJF; }
<MODEL_TYPE>"pjf"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_PJF; }
<MODEL_TYPE>"sw"{OGROUP}                      { keep(2); BEGIN(INITIAL); return token::PARAM_SW; }
<MODEL_TYPE>"iswitch"{OGROUP}                 { keep(7); BEGIN(INITIAL); return token::PARAM_ISWITCH; }
<MODEL_TYPE>"trn"{OGROUP}                     { keep(3); BEGIN(INITIAL); return token::PARAM_TRN; }
<MODEL_TYPE>"nmh"{OGROUP}                     { keep(3); BEGIN(MODEL_MOS); return token::PARAM_NMH; }
<MODEL_TYPE>"pmh"{OGROUP}                     { keep(3); BEGIN(MODEL_MOS); return token::PARAM_PMH; }
<MODEL_TYPE>"nmos"{OGROUP}                    { keep(4); BEGIN(MODEL_MOS); return token::PARAM_NMOS; }
<MODEL_TYPE>"pmos"{OGROUP}                    { keep(4); BEGIN(MODEL_MOS); return token::PARAM_PMOS; }
<MODEL_TYPE>{NAME}{EQF}                       { keep_name(); BEGIN(MODEL_GENERIC); return lower_token(token::TOK_PARAMETER_NAME); }
<MODEL_TYPE>[(\[]                             { loc_->step(); }

    /* Model parameter lists: their parentheses group nothing (those of a W line model and of a
     * model of another type too, so that every parameter list may be written in them). */
<INITIAL,MODEL_BJT,MODEL_MOS,MODEL_DIODE,MODEL_TLINE,MODEL_GENERIC>"("  { loc_->step(); }
<INITIAL,MODEL_BJT,MODEL_MOS,MODEL_DIODE,MODEL_TLINE,MODEL_GENERIC>")"  { loc_->step(); }
    /* Square brackets too, where a list has no buses: a code model's arrays are plain values. */
<INITIAL,MODEL_BJT,MODEL_MOS,MODEL_DIODE>[\[\]]  { loc_->step(); }
<MODEL_TLINE>"modeltype"{EQF}                 { keep_name(); return token::PARAM_MODELTYPE; }
<MODEL_TLINE>"rlgc"                           { return token::PARAM_RLGC; }
<MODEL_BJT>"level"{EQF}                       { keep_name(); return token::PARAM_LEVEL; }
<MODEL_BJT>"lateral"                          { return token::PARAM_LATERAL; }
<MODEL_MOS>"level"{EQF}                       { keep_name(); return token::PARAM_LEVEL; }
<MODEL_MOS>"version"{EQF}                     { keep_name(); return token::PARAM_VERSION; }
<MODEL_MOS>"esdmod"                           { return token::PARAM_ESDMOD; }
<MODEL_MOS>"charge"                           { return token::PARAM_ESDMOD; }
<MODEL_MOS>"chargem"                          { return token::PARAM_CHARGEM; }
<MODEL_MOS>"linlins"                          { return token::PARAM_LINLINS; }
<MODEL_MOS>"linstps"                          { return token::PARAM_LINSTPS; }
<MODEL_MOS>"stplins"                          { return token::PARAM_STPLINS; }
<MODEL_MOS>"stpstps"                          { return token::PARAM_STPSTPS; }
<MODEL_MOS>"scalepn"                          { return token::PARAM_SCALEPN; }
<MODEL_DIODE>"level"                          { BEGIN(INITIAL); return token::PARAM_LEVEL; }
<INITIAL,MODEL_TLINE,MODEL_BJT,MODEL_MOS,MODEL_GENERIC,MODEL_DIODE>{NAME}{EQF}  {
                                                  keep_name();
                                                  return lower_token(token::TOK_PARAMETER_NAME);
                                              }

    /* ---- Words of every statement condition -------------------------------------------- */

"poly"{TGROUP}                                { keep(4); return token::PARAM_POLY_PAR; }
"pwl"/"("                                     { return token::PARAM_PWL_PAR; }
"laplace"                                     { return token::PARAM_LAPLACE; }
"value"                                       { return token::PARAM_VALUE; }
"table"                                       { return token::PARAM_TABLE; }
