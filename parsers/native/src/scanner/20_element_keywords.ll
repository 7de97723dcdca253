    /* ---- Element parameter keywords --------------------------------------------------------
     * K{GAPS}"=" is a keyword only when an equals sign follows (the form K=); only K is kept
     * (keep_name). Element keywords (element_keyword) count only once the grammar has read the
     * pins (after_pins); before that they are names. */

<RESISTOR_SC>("r"|"resist"){GAPS}"="         { keep_name(); return token::PARAM_R; }
<RESISTOR_SC>("temp"|"tc"|"tc1"|"tc2"|"m"|"mi"|"noise"|"rth"|"cth"|"heat"|"l"|"w"|"dc"|"ac"|"tr"|"intr"|"op"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<RESISTOR_SC>"bias"{GAPL}{PAREN}             { keep_name(); return token::BIAS; }

<CAPACITOR_SC>("temp"|"tc"|"tc1"|"tc2"|"m"|"mi"|"l"|"w"|"ic"|"area"|"perimeter"|"charge"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<CAPACITOR_SC>("c"|"capac"){GAPS}"="         { keep_name(); return token::PARAM_C; }

<INDUCTOR_SC>("temp"|"tc"|"tc1"|"tc2"|"m"|"mi"|"ic"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<INDUCTOR_SC>("l"|"induct"){GAPS}"="         { keep_name(); return token::PARAM_L; }

<MUTUAL_INDUCTOR_SC>("k"|"coupling"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

<LOSSLESS_LINE_SC>("z0"|"zo"){GAPS}"="       { keep_name(); return token::PARAM_Z0; }
<LOSSLESS_LINE_SC>("td"|"f"|"nl"|"ic"|"rel"|"abs"|"m"|"mi"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

<MTLINE_SC>("n"|"l"|"rlgcmodel"|"risetime"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<MTLINE_SC>"rlgcfile"{GAPS}"="               { keep_name(); yy_push_state(FILE_NAME_SC); return keyword_token(); }

<NPORT_SC,IBIS_SC>"file"{GAPS}"="            { keep_name(); yy_push_state(FILE_NAME_SC); return keyword_token(); }
<NPORT_SC>("type"|"datafmt"|"iters"|"explore"|"minpoles"|"maxpoles"|"storefit"|"punchy"|"lvlpsv"|"psvcheck"|"rmsfmin"|"rmsfmax"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<NPORT_SC>("ratorder"|"poles"){GAPS}"="      { keep_name(); return token::PARAM_RATORDER; }

<DIODE_SC>("area"|"pj"|"temp"|"noise"|"ic"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<DIODE_SC>("m"|"mi"){GAPS}"="                { keep_name(); yy_push_state(PARAMETER_VALUE_SC); return keyword_token(); }
<DIODE_SC,JFET_SC,MOSFET_SC>"off"             { return element_keyword(token::PARAM_OFF, token::TOK_IDENTIFIER); }

<BJT_SC>("area"|"ic"|"temp"|"dtemp"|"m"|"mi"|"noise"|"heat"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<BJT_SC>"off"                                 { return lower_token(token::PARAM_OFF); }

<JFET_SC>("area"|"ic"|"temp"|"m"|"mi"|"noise"|"heat"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

<MOSFET_SC>("ad"|"as"|"asd"|"ass"|"sa"|"sb"|"cgb"|"cgd"|"cgs"|"ic"|"icvbs"|"icvds"|"icvgs"|"l"|"m"|"mi"|"noise"|"rdd"|"rss"|"temp"|"w"|"nrd"|"nrs"|"pd"|"ps"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<MOSFET_SC>"esdmod"                           { return element_keyword(token::PARAM_ESDMOD, token::TOK_IDENTIFIER); }

<IBIS_SC>("model"|"buffer"|"typ"|"power"|"interpol"|"c_com_pc"|"c_com_gc"|"ramp_fwf"|"ramp_rwf"|"fwf_tune"|"rwf_tune"|"c_com_pu"|"c_com_pd"|"xv_pu"|"xv_pd"|"pc_scal"|"gc_scal"|"pu_scal"|"pd_scal"|"fwf_scal"|"rwf_scal"|"m"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

<SUBCKT_INSTANCE_SC>"m"{GAPL}"="             { keep_name(); return keyword_token(); }

<CONTROLLED_SOURCE_SC>("m"|"mi"|"delta"|"abs"|"ic"|"max"|"min"|"n1"|"n2"){GAPS}"="  {
                                                keep_name();
                                                return element_keyword(keyword_token(), token::TOK_IDENTIFIER);
                                              }
<CONTROLLED_SOURCE_SC>"transformer"           { return element_keyword(token::PARAM_TRANSFORMER, token::TOK_IDENTIFIER); }

    /* Independent sources: the source function keywords count once the pins are read. */
    /* "dc" and "ac" may be followed by blanks, continuation breaks or "="; counting what follows
     * lets "dc = 5" beat the parameter-name rule. */
<SOURCE_SC,SOURCE_FUNCTION_SC>"dc"/({BLANK}|{CBRK}|{CCMT})+  {
                                                return element_keyword(token::PARAM_DC, token::TOK_IDENTIFIER);
                                              }
<SOURCE_SC,SOURCE_FUNCTION_SC>"dc"            { return element_keyword(token::PARAM_DC, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"ac"/({BLANK}|{CBRK}|{CCMT})+  {
                                                return element_keyword(token::PARAM_AC, token::TOK_IDENTIFIER);
                                              }
<SOURCE_SC,SOURCE_FUNCTION_SC>"ac"            { return element_keyword(token::PARAM_AC, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>("tc"|"tc1"|"tc2"|"temp"|"tnom"|"port"|"num"|"r"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pulse"/"("     { return source_function(token::PARAM_PULSE_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"sin"/"("       { return source_function(token::PARAM_SIN_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"exp"/"("       { return source_function(token::PARAM_EXP_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pwl"/"("       { return source_function(token::PARAM_PWL_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"sffm"/"("      { return source_function(token::PARAM_SFFM_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pbit"/"("      { return source_function(token::PARAM_PBIT_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"ebit"/"("      { return source_function(token::PARAM_EBIT_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"am"/"("        { return source_function(token::PARAM_AM_PAR, token::ID_FIELD_PAR); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pulse"         { return source_function(token::PARAM_PULSE, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"sin"           { return source_function(token::PARAM_SIN, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"exp"           { return source_function(token::PARAM_EXP, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pwl"           { return source_function(token::PARAM_PWL, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"sffm"          { return source_function(token::PARAM_SFFM, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"pbit"          { return source_function(token::PARAM_PBIT, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"ebit"          { return source_function(token::PARAM_EBIT, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"am"            { return source_function(token::PARAM_AM, token::TOK_IDENTIFIER); }
<SOURCE_SC,SOURCE_FUNCTION_SC>"equ"("a"("t"("i"("o"("n")?)?)?)?)?  {
                                                return source_function(token::PARAM_EQUATION, token::TOK_IDENTIFIER);
                                              }
<SOURCE_FUNCTION_SC>("v1"|"v2"|"i1"|"i2"|"td"|"tr"|"tf"|"pw"|"per"|"td01"|"tr01"|"tau01"|"td10"|"tf10"|"tau10"|"bittime"|"va"|"va2"|"ia"|"ia2"|"freq"|"freq2"|"td2"|"theta"|"theta2"|"phase"|"phase2"|"td1"|"tau1"|"tau2"|"tper"|"win_beg"|"win_end"|"fc"|"mdi"|"fs"|"sa"|"fm"|"oc"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<SOURCE_FUNCTION_SC>("vo"|"v0"){GAPS}"="     { keep_name(); return token::PARAM_VO; }
<SOURCE_FUNCTION_SC>("vo2"|"v02"){GAPS}"="   { keep_name(); return token::PARAM_VO2; }
<SOURCE_FUNCTION_SC>("io"|"i0"){GAPS}"="     { keep_name(); return token::PARAM_IO; }
<SOURCE_FUNCTION_SC>("io2"|"i02"){GAPS}"="   { keep_name(); return token::PARAM_IO2; }
<SOURCE_FUNCTION_SC>"del"("a"("y")?)?{GAPS}"="  {
                                                keep_name();
                                                return token::PARAM_DELAY;
                                              }
<SOURCE_FUNCTION_SC>("per"|"period"|"periodic")  {
                                                  if (after_pins) return lower_token(token::PARAM_PERIODIC);
                                                  return lower_token(token::TOK_IDENTIFIER);
                                              }
<SOURCE_FUNCTION_SC>"punch"{GAPS}"="         { keep_name(); yy_push_state(FILE_NAME_SC); return keyword_token(); }
<SOURCE_FUNCTION_SC>("file"|"$file"){GAPS}"="  {
                                                keep_name();
                                                yy_push_state(FILE_NAME_SC); return token::PARAM_FILE;
                                              }
<SOURCE_FUNCTION_SC>"signame"{GAPS}"="       { keep_name(); yy_push_state(NAME_FIELD_SC); return keyword_token(); }
<SOURCE_FUNCTION_SC>("nonper"|"nonperiodic")  { return token::PARAM_NONPERIODIC; }
    /* "$" opens a bit pattern once the pins are read; before that it is a name. */
<SOURCE_FUNCTION_SC>"$"                       {
                                                  if (!after_pins) return text_token(token::TOK_IDENTIFIER);
                                                  yy_push_state(BIT_PATTERN_SC);
                                              }

    /* A name followed by "=" is a parameter name in the element conditions that take free
     * parameters; it stands after every keyword of those conditions. */
<RESISTOR_SC,CAPACITOR_SC,INDUCTOR_SC,MUTUAL_INDUCTOR_SC,LOSSLESS_LINE_SC,MTLINE_SC,NPORT_SC,DIODE_SC,BJT_SC,JFET_SC,MOSFET_SC,IBIS_SC,NAME_EQUALS_SC,SUBCKT_INSTANCE_SC,SOURCE_SC>{NAME}{GAPL}"="  {
                                                  keep_name();
                                                  return lower_token(token::TOK_PARAMETER_NAME);
                                              }
