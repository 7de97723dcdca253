    /* ---- Element keywords -----------------------------------------------------------------
     * KEY{EQS} is a keyword only where an equals sign follows it (KEY=, KEY = , or KEY at a line
     * end and "=" right after the next line's "+"); only KEY is kept. Words marked as pins words
     * count only once the grammar has read the element's pins (keyword_mode); before, they are
     * names. */

    /* R= and C=: the rest of the statement (continuation lines included, ";" comments cut off)
     * is the value, one expression. */
<RESISTOR_LINE>("r"|"resist"){EQS}           { keep_name(); start_value_capture(RESISTOR_VALUE); return token::PARAM_R; }
<RESISTOR_LINE>"temp"{EQS}                   { keep_name(); return token::PARAM_TEMP; }
<RESISTOR_LINE>"tc"{EQS}                     { keep_name(); return token::PARAM_TC; }
<RESISTOR_LINE>"tc1"{EQS}                    { keep_name(); return token::PARAM_TC1; }
<RESISTOR_LINE>"tc2"{EQS}                    { keep_name(); return token::PARAM_TC2; }
<RESISTOR_LINE>"m"{EQS}                      { keep_name(); return token::PARAM_M; }
<RESISTOR_LINE>"mi"{EQS}                     { keep_name(); return token::PARAM_MI; }
<RESISTOR_LINE>"noise"{EQS}                  { keep_name(); return token::PARAM_NOISE; }
<RESISTOR_LINE>"rth"{EQS}                    { keep_name(); return token::PARAM_RTH; }
<RESISTOR_LINE>"cth"{EQS}                    { keep_name(); return token::PARAM_CTH; }
<RESISTOR_LINE>"heat"{EQS}                   { keep_name(); return token::PARAM_HEAT; }
<RESISTOR_LINE>"l"{EQS}                      { keep_name(); return token::PARAM_L; }
<RESISTOR_LINE>"w"{EQS}                      { keep_name(); return token::PARAM_W; }
<RESISTOR_LINE>"dc"{EQS}                     { keep_name(); return token::PARAM_DC; }

<CAPACITOR_LINE>"temp"{EQS}                  { keep_name(); return token::PARAM_TEMP; }
<CAPACITOR_LINE>"tc"{EQS}                    { keep_name(); return token::PARAM_TC; }
<CAPACITOR_LINE>"tc1"{EQS}                   { keep_name(); return token::PARAM_TC1; }
<CAPACITOR_LINE>"tc2"{EQS}                   { keep_name(); return token::PARAM_TC2; }
<CAPACITOR_LINE>"m"{EQS}                     { keep_name(); return token::PARAM_M; }
<CAPACITOR_LINE>"mi"{EQS}                    { keep_name(); return token::PARAM_MI; }
<CAPACITOR_LINE>"l"{EQS}                     { keep_name(); return token::PARAM_L; }
<CAPACITOR_LINE>"w"{EQS}                     { keep_name(); return token::PARAM_W; }
<CAPACITOR_LINE>("c"|"capac"){EQS}           { keep_name(); start_value_capture(CAPACITOR_VALUE); return token::PARAM_C; }
<CAPACITOR_LINE>"ic"{EQS}                    { keep_name(); return token::PARAM_IC; }
<CAPACITOR_LINE>"area"{EQS}                  { keep_name(); return token::PARAM_AREA; }
<CAPACITOR_LINE>"perimeter"{EQS}             { keep_name(); return token::PARAM_PERIMETER; }

<INDUCTOR_LINE>"temp"{EQS}                   { keep_name(); return token::PARAM_TEMP; }
<INDUCTOR_LINE>"tc"{EQS}                     { keep_name(); return token::PARAM_TC; }
<INDUCTOR_LINE>"tc1"{EQS}                    { keep_name(); return token::PARAM_TC1; }
<INDUCTOR_LINE>"tc2"{EQS}                    { keep_name(); return token::PARAM_TC2; }
<INDUCTOR_LINE>"m"{EQS}                      { keep_name(); return token::PARAM_M; }
<INDUCTOR_LINE>"mi"{EQS}                     { keep_name(); return token::PARAM_MI; }
<INDUCTOR_LINE>("induct"|"l"){EQS}           { keep_name(); return token::PARAM_L; }
<INDUCTOR_LINE>"ic"{EQS}                     { keep_name(); return token::PARAM_IC; }

<COUPLING_LINE>"k"{EQS}                      { keep_name(); return token::PARAM_K; }
<COUPLING_LINE>"coupling"{EQS}               { keep_name(); return token::PARAM_COUPLING; }

<TLINE_LINE>("z0"|"zo"){EQS}                 { keep_name(); return token::PARAM_Z0; }
<TLINE_LINE>"td"{EQS}                        { keep_name(); return token::PARAM_TD; }
<TLINE_LINE>"f"{EQS}                         { keep_name(); return token::PARAM_F; }
<TLINE_LINE>"nl"{EQS}                        { keep_name(); return token::PARAM_NL; }
<TLINE_LINE>"ic"{EQS}                        { keep_name(); return token::PARAM_IC; }
<TLINE_LINE>"len"{EQS}                       { keep_name(); return token::PARAM_LEN; }
<TLINE_LINE>"r"{EQS}                         { keep_name(); return token::PARAM_R; }
<TLINE_LINE>"l"{EQS}                         { keep_name(); return token::PARAM_L; }
<TLINE_LINE>"g"{EQS}                         { keep_name(); return token::PARAM_G; }
<TLINE_LINE>"c"{EQS}                         { keep_name(); return token::PARAM_C; }
<TLINE_LINE>"rel"{EQS}                       { keep_name(); return token::PARAM_REL; }
<TLINE_LINE>"abs"{EQS}                       { keep_name(); return token::PARAM_ABS; }

<DIODE_LINE>"area"{EQS}                      { keep_name(); return token::PARAM_AREA; }
<DIODE_LINE>"pj"{EQS}                        { keep_name(); return token::PARAM_PJ; }
<DIODE_LINE>"temp"{EQS}                      { keep_name(); return token::PARAM_TEMP; }
<DIODE_LINE>"m"{EQS}                         { keep_name(); return token::PARAM_M; }
<DIODE_LINE>"mi"{EQS}                        { keep_name(); return token::PARAM_MI; }
<DIODE_LINE>"noise"{EQS}                     { keep_name(); return token::PARAM_NOISE; }
<DIODE_LINE>"off"                            { return pins_word(token::PARAM_OFF, token::TOK_IDENTIFIER); }
<DIODE_LINE>"ic"{EQS}                        { keep_name(); return token::PARAM_IC; }

<BJT_LINE>"area"{EQS}                        { keep_name(); return token::PARAM_AREA; }
<BJT_LINE>"off"                              { return lower_token(token::PARAM_OFF); }
<BJT_LINE>"ic"{EQS}                          { keep_name(); return token::PARAM_IC; }
<BJT_LINE>"temp"{EQS}                        { keep_name(); return token::PARAM_TEMP; }
<BJT_LINE>"m"{EQS}                           { keep_name(); return token::PARAM_M; }
<BJT_LINE>"mi"{EQS}                          { keep_name(); return token::PARAM_MI; }
<BJT_LINE>"noise"{EQS}                       { keep_name(); return token::PARAM_NOISE; }
<BJT_LINE>"heat"{EQS}                        { keep_name(); return token::PARAM_HEAT; }

<JFET_LINE>"area"{EQS}                       { keep_name(); return token::PARAM_AREA; }
<JFET_LINE>"off"                             { return pins_word(token::PARAM_OFF, token::TOK_IDENTIFIER); }
<JFET_LINE>"ic"{EQS}                         { keep_name(); return token::PARAM_IC; }
<JFET_LINE>"temp"{EQS}                       { keep_name(); return token::PARAM_TEMP; }
<JFET_LINE>"m"{EQS}                          { keep_name(); return token::PARAM_M; }
<JFET_LINE>"mi"{EQS}                         { keep_name(); return token::PARAM_MI; }
<JFET_LINE>"noise"{EQS}                      { keep_name(); return token::PARAM_NOISE; }
<JFET_LINE>"heat"{EQS}                       { keep_name(); return token::PARAM_HEAT; }

<MOSFET_LINE>"ad"{EQS}                       { keep_name(); return token::PARAM_AD; }
<MOSFET_LINE>"as"{EQS}                       { keep_name(); return token::PARAM_AS; }
<MOSFET_LINE>"asd"{EQS}                      { keep_name(); return token::PARAM_ASD; }
<MOSFET_LINE>"ass"{EQS}                      { keep_name(); return token::PARAM_ASS; }
<MOSFET_LINE>"sa"{EQS}                       { keep_name(); return token::PARAM_SA; }
<MOSFET_LINE>"sb"{EQS}                       { keep_name(); return token::PARAM_SB; }
<MOSFET_LINE>"cgb"{EQS}                      { keep_name(); return token::PARAM_CGB; }
<MOSFET_LINE>"cgd"{EQS}                      { keep_name(); return token::PARAM_CGD; }
<MOSFET_LINE>"cgs"{EQS}                      { keep_name(); return token::PARAM_CGS; }
<MOSFET_LINE>"esdmod"                        { return pins_word(token::PARAM_ESDMOD, token::TOK_IDENTIFIER); }
<MOSFET_LINE>"ic"{EQS}                       { keep_name(); return token::PARAM_IC; }
<MOSFET_LINE>"l"{EQS}                        { keep_name(); return token::PARAM_L; }
<MOSFET_LINE>"m"{EQS}                        { keep_name(); return token::PARAM_M; }
<MOSFET_LINE>"mi"{EQS}                       { keep_name(); return token::PARAM_MI; }
<MOSFET_LINE>"noise"{EQS}                    { keep_name(); return token::PARAM_NOISE; }
<MOSFET_LINE>"off"                           { return pins_word(token::PARAM_OFF, token::TOK_IDENTIFIER); }
<MOSFET_LINE>"rdd"{EQS}                      { keep_name(); return token::PARAM_RDD; }
<MOSFET_LINE>"rss"{EQS}                      { keep_name(); return token::PARAM_RSS; }
<MOSFET_LINE>"temp"{EQS}                     { keep_name(); return token::PARAM_TEMP; }
<MOSFET_LINE>"w"{EQS}                        { keep_name(); return token::PARAM_W; }
<MOSFET_LINE>"nrd"{EQS}                      { keep_name(); return token::PARAM_NRD; }
<MOSFET_LINE>"nrs"{EQS}                      { keep_name(); return token::PARAM_NRS; }
<MOSFET_LINE>"nrg"{EQS}                      { keep_name(); return token::PARAM_NRG; }
<MOSFET_LINE>"nrb"{EQS}                      { keep_name(); return token::PARAM_NRB; }
<MOSFET_LINE>"pd"{EQS}                       { keep_name(); return token::PARAM_PD; }
<MOSFET_LINE>"ps"{EQS}                       { keep_name(); return token::PARAM_PS; }

    /* FILE reads the next word as a file name at once (the "=" is then a separator there). */

<PARAMETER_LINE>"tc"{EQS}                    { keep_name(); return token::PARAM_TC; }
<PARAMETER_LINE>"tc1"{EQS}                   { keep_name(); return token::PARAM_TC1; }
<PARAMETER_LINE>"tc2"{EQS}                   { keep_name(); return token::PARAM_TC2; }

<CONTROLLED_SOURCE_LINE>"m"{EQS}             { keep_name(); return pins_word(token::PARAM_M, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"mi"{EQS}            { keep_name(); return pins_word(token::PARAM_MI, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"ic"{EQS}            { keep_name(); return pins_word(token::PARAM_IC, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"n1"{EQS}            { keep_name(); return pins_word(token::PARAM_N1, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"n2"{EQS}            { keep_name(); return pins_word(token::PARAM_N2, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"transformer"        { return pins_word(token::PARAM_TRANSFORMER, token::TOK_IDENTIFIER); }
<CONTROLLED_SOURCE_LINE>"error"              { return token::PARAM_ERROR; }

<RESISTOR_VALUE,CAPACITOR_VALUE,NLDS_VALUE>[^\n]+  { append_value_text(); }
<RESISTOR_VALUE,CAPACITOR_VALUE,NLDS_VALUE>\n({SEP}*\r?\n)*{SEP}*"+"  {
                                                  loc_->lines(count_line_feeds());
                                                  loc_->columns(1);
                                                  loc_->step();
                                              }
    /* The line end that ends the value: R= and C= give it back (it is the statement's
     * end-of-line); V= and I= of a B element take it. */
<RESISTOR_VALUE,CAPACITOR_VALUE>\n           { keep(0); return finish_value(); }
<NLDS_VALUE>\n                               { loc_->lines(1); return finish_value(); }

    /* B elements: V= or I= after a blank, then the expression. */
<NLDS_LINE>[ \t]+"v"[ \t]*"="                 { start_value_capture(NLDS_VALUE); return token::NLDS_VOL; }
<NLDS_LINE>[ \t]+"i"[ \t]*"="                 { start_value_capture(NLDS_VALUE); return token::NLDS_CUR; }

    /* ---- Independent sources and their waveforms ----------------------------------------- */

<SOURCE_LINE,WAVEFORM>"dc"                   { return pins_word(token::PARAM_DC, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"ac"                   { return pins_word(token::PARAM_AC, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"tc"{EQS}              { keep_name(); return token::PARAM_TC; }
<SOURCE_LINE,WAVEFORM>"tc1"{EQS}             { keep_name(); return token::PARAM_TC1; }
<SOURCE_LINE,WAVEFORM>"tc2"{EQS}             { keep_name(); return token::PARAM_TC2; }
<SOURCE_LINE,WAVEFORM>"temp"{EQS}            { keep_name(); return token::PARAM_TEMP; }
<SOURCE_LINE,WAVEFORM>"tnom"{EQS}            { keep_name(); return token::PARAM_TNOM; }
<SOURCE_LINE,WAVEFORM>"num"{EQS}             { keep_name(); return token::PARAM_NUM; }
<SOURCE_LINE,WAVEFORM>"r"{EQS}               { keep_name(); return token::PARAM_R; }
<SOURCE_LINE,WAVEFORM>"pulse"/"("            { return waveform_word(token::PARAM_PULSE_PAR, token::ID_FIELD_PAR); }
<SOURCE_LINE,WAVEFORM>"pulse"                { return waveform_word(token::PARAM_PULSE, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"sin"/"("              { return waveform_word(token::PARAM_SIN_PAR, token::ID_FIELD_PAR); }
<SOURCE_LINE,WAVEFORM>"sin"                  { return waveform_word(token::PARAM_SIN, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"exp"/"("              { return waveform_word(token::PARAM_EXP_PAR, token::ID_FIELD_PAR); }
<SOURCE_LINE,WAVEFORM>"exp"                  { return waveform_word(token::PARAM_EXP, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"pwl"/"("              { return waveform_word(token::PARAM_PWL_PAR, token::ID_FIELD_PAR); }
<SOURCE_LINE,WAVEFORM>"pwl"                  { return waveform_word(token::PARAM_PWL, token::TOK_IDENTIFIER); }
<SOURCE_LINE,WAVEFORM>"sffm"/"("             { return waveform_word(token::PARAM_SFFM_PAR, token::ID_FIELD_PAR); }
<SOURCE_LINE,WAVEFORM>"sffm"                 { return waveform_word(token::PARAM_SFFM, token::TOK_IDENTIFIER); }

<WAVEFORM>"v1"{EQS}                          { keep_name(); return token::PARAM_V1; }
<WAVEFORM>"v2"{EQS}                          { keep_name(); return token::PARAM_V2; }
<WAVEFORM>"i1"{EQS}                          { keep_name(); return token::PARAM_I1; }
<WAVEFORM>"i2"{EQS}                          { keep_name(); return token::PARAM_I2; }
<WAVEFORM>"td"{EQS}                          { keep_name(); return token::PARAM_TD; }
<WAVEFORM>"tr"{EQS}                          { keep_name(); return token::PARAM_TR; }
<WAVEFORM>"tf"{EQS}                          { keep_name(); return token::PARAM_TF; }
<WAVEFORM>"pw"{EQS}                          { keep_name(); return token::PARAM_PW; }
<WAVEFORM>"per"{EQS}                         { keep_name(); return token::PARAM_PER; }
<WAVEFORM>("v0"|"vo"){EQS}                   { keep_name(); return token::PARAM_VO; }
<WAVEFORM>("v02"|"vo2"){EQS}                 { keep_name(); return token::PARAM_VO2; }
<WAVEFORM>("i0"|"io"){EQS}                   { keep_name(); return token::PARAM_IO; }
<WAVEFORM>("i02"|"io2"){EQS}                 { keep_name(); return token::PARAM_IO2; }
<WAVEFORM>"td01"{EQS}                        { keep_name(); return token::PARAM_TD01; }
<WAVEFORM>"tr01"{EQS}                        { keep_name(); return token::PARAM_TR01; }
<WAVEFORM>"tau01"{EQS}                       { keep_name(); return token::PARAM_TAU01; }
<WAVEFORM>"td10"{EQS}                        { keep_name(); return token::PARAM_TD10; }
<WAVEFORM>"tf10"{EQS}                        { keep_name(); return token::PARAM_TF10; }
<WAVEFORM>"tau10"{EQS}                       { keep_name(); return token::PARAM_TAU10; }
<WAVEFORM>"bittime"{EQS}                     { keep_name(); return token::PARAM_BITTIME; }
<WAVEFORM>"va"{EQS}                          { keep_name(); return token::PARAM_VA; }
<WAVEFORM>"va2"{EQS}                         { keep_name(); return token::PARAM_VA2; }
<WAVEFORM>"ia"{EQS}                          { keep_name(); return token::PARAM_IA; }
<WAVEFORM>"ia2"{EQS}                         { keep_name(); return token::PARAM_IA2; }
<WAVEFORM>"freq"{EQS}                        { keep_name(); return token::PARAM_FREQ; }
<WAVEFORM>"freq2"{EQS}                       { keep_name(); return token::PARAM_FREQ2; }
<WAVEFORM>"td2"{EQS}                         { keep_name(); return token::PARAM_TD2; }
<WAVEFORM>"theta"{EQS}                       { keep_name(); return token::PARAM_THETA; }
<WAVEFORM>"theta2"{EQS}                      { keep_name(); return token::PARAM_THETA2; }
<WAVEFORM>"phase"{EQS}                       { keep_name(); return token::PARAM_PHASE; }
<WAVEFORM>"phase2"{EQS}                      { keep_name(); return token::PARAM_PHASE2; }
<WAVEFORM>"td1"{EQS}                         { keep_name(); return token::PARAM_TD1; }
<WAVEFORM>"tau1"{EQS}                        { keep_name(); return token::PARAM_TAU1; }
<WAVEFORM>"tau2"{EQS}                        { keep_name(); return token::PARAM_TAU2; }
<WAVEFORM>"tper"{EQS}                        { keep_name(); return token::PARAM_TPER; }
<WAVEFORM>"fc"{EQS}                          { keep_name(); return token::PARAM_FC; }
<WAVEFORM>"mdi"{EQS}                         { keep_name(); return token::PARAM_MDI; }
<WAVEFORM>"fs"{EQS}                          { keep_name(); return token::PARAM_FS; }
<WAVEFORM>"nonper"("i"("o"("d"("i"("c")?)?)?)?)?  { return token::PARAM_NONPERIODIC; }
<WAVEFORM>"sa"{EQS}                          { keep_name(); return token::PARAM_SA; }
<WAVEFORM>"fm"{EQS}                          { keep_name(); return token::PARAM_FM; }
<WAVEFORM>"oc"{EQS}                          { keep_name(); return token::PARAM_OC; }
<WAVEFORM>"time_scale_factor"{EQS}           { keep_name(); return token::PARAM_TIME_SCALE_FACTOR; }
<WAVEFORM>"value_scale_factor"{EQS}          { keep_name(); return token::PARAM_VALUE_SCALE_FACTOR; }
<WAVEFORM>"endrepeat"{OSEPS}                 { keep_name(); return token::PARAM_ENDREPEAT; }
<WAVEFORM>"repeat"{OSEPS}                    { keep_name(); return token::PARAM_REPEAT; }
<WAVEFORM>"for"{OSEPS}                       { keep_name(); return token::PARAM_FOR; }
<WAVEFORM>"forever"{OSEPS}                   { keep_name(); return token::PARAM_FOREVER; }
<WAVEFORM>("file"|"$file"){OSEPS}            { keep_name(); yy_push_state(FILE_NAME); return token::PARAM_FILE; }
    /* A bit pattern after "$" once the pins are complete; before, "$" is a name. */
<WAVEFORM>"$"                                {
                                                  if (!keyword_mode) return lower_token(token::TOK_IDENTIFIER);
                                                  yy_push_state(BIT_PATTERN);
                                                  loc_->step();
                                              }
