    /* ---- Title line and the start of an included file ------------------------------------ */

<TITLE_SC>^{BLANK}*".rerun"[^\n]*\n         { keep_through('.', 6); return token::DOT_RERUN; }
<TITLE_SC>^{BLANK}*".modify"[^\n]*\n        { keep_through('.', 7); return token::DOT_MODIFY; }
<TITLE_SC>[^\t\n ,=][^\n]*/\n                 { BEGIN(STATEMENT_SC); return lower_token(token::TITLE); }
    /* A title on the last line of a text that has no final line end. */
<TITLE_SC>[^\t\n ,=][^\n]*                    { BEGIN(STATEMENT_SC); return lower_token(token::TITLE); }
    /* An empty title: the line feed is given back and ends the line. */
<TITLE_SC>\n                                  {
                                                  yyless(0);
                                                  loc_->columns(-1);
                                                  BEGIN(STATEMENT_SC);
                                                  value_->text = new std::string();
                                                  return token::TITLE;
                                              }

    /* Empty, blank and comment lines at the start of an included file; the first character of
     * the first statement is given back. */
<FILE_START_SC>(({BLANK}*|\r*"*"[^\n]*)\n)*.  {
                                                  int const lines = count_line_feeds();
                                                  yyless(yyleng - 1);
                                                  yy_set_bol(1);
                                                  loc_->end = loc_->begin;
                                                  if (lines > 0) loc_->lines(lines);
                                                  loc_->step();
                                                  BEGIN(STATEMENT_SC);
                                              }

    /* ---- Dot keywords: at line start, after optional blanks, with their abbreviations ------ */

<STATEMENT_SC>^{BLANK}*".ac"                  { BEGIN(AC_SC); return token::DOT_AC; }
<STATEMENT_SC>^{BLANK}*".age"                 { BEGIN(AGE_SC); return token::DOT_AGE; }
<STATEMENT_SC>^{BLANK}*".age_model"           { BEGIN(PLAIN_SC); return token::DOT_AGE_MODEL; }
<STATEMENT_SC>^{BLANK}*".age_measure"         { BEGIN(AGE_MEASURE_SC); return token::DOT_AGE_MEASURE; }
<STATEMENT_SC>^{BLANK}*".assert"              { BEGIN(ASSERT_SC); return token::DOT_ASSERT; }
<STATEMENT_SC>^{BLANK}*".assertgroup"         { BEGIN(PLAIN_SC); return token::DOT_ASSERTGROUP; }
<STATEMENT_SC>^{BLANK}*".assertions"          { BEGIN(ASSERTIONS_SC); return token::DOT_ASSERTIONS; }
<STATEMENT_SC>^{BLANK}*".hdl"                 { BEGIN(HDL_SC); return token::DOT_HDL; }
<STATEMENT_SC>^{BLANK}*".char"                { BEGIN(CHAR_SC); return token::DOT_CHAR; }
<STATEMENT_SC>^{BLANK}*".ch"("e"("c"("k")?)?)?  { BEGIN(CHECK_SC); return token::DOT_CHECK; }
<STATEMENT_SC>^{BLANK}*".dc"                  { BEGIN(DC_SC); return token::DOT_DC; }
<STATEMENT_SC>^{BLANK}*".de"("f"("a"("u"("l"("t")?)?)?)?)?  { BEGIN(DEFAULT_SC); return token::DOT_DEFAULT; }
<STATEMENT_SC>^{BLANK}*".di"("s"("t"("o"("r"("t"("i"("o"("n")?)?)?)?)?)?)?)?  { BEGIN(DISTO_SC); return token::DOT_DISTO; }
<STATEMENT_SC>^{BLANK}*".end"                 { BEGIN(PLAIN_SC); return token::DOT_END; }
<STATEMENT_SC>^{BLANK}*".echo"                { BEGIN(ECHO_SC); return token::DOT_ECHO; }
<STATEMENT_SC>^{BLANK}*".ends"                { BEGIN(PLAIN_SC); return token::DOT_ENDS; }
<STATEMENT_SC>^{BLANK}*".for"("c"("e")?)?     { BEGIN(FORCE_SC); return token::DOT_FORCE; }
<STATEMENT_SC>^{BLANK}*".fou"("r"("i"("e"("r")?)?)?)?  { BEGIN(FOUR_SC); return token::DOT_FOUR; }
<STATEMENT_SC>^{BLANK}*".glo"("b"("a"("l"("s")?)?)?)?  { BEGIN(PLAIN_SC); return token::DOT_GLOBAL; }
<STATEMENT_SC>^{BLANK}*".ic"                  { BEGIN(IC_SC); return token::DOT_IC; }
<STATEMENT_SC>^{BLANK}*".if"                  { BEGIN(CONDITION_SC); return token::DOT_IF; }
<STATEMENT_SC>^{BLANK}*".elseif"              { BEGIN(CONDITION_SC); return token::DOT_ELSEIF; }
<STATEMENT_SC>^{BLANK}*".else"                { BEGIN(PLAIN_SC); return token::DOT_ELSE; }
<STATEMENT_SC>^{BLANK}*".endif"               { BEGIN(PLAIN_SC); return token::DOT_ENDIF; }
<STATEMENT_SC>^{BLANK}*".expand"              { BEGIN(EXPAND_SC); return token::DOT_EXPAND; }
<STATEMENT_SC>^{BLANK}*".li"("b"("r"("a"("r"("y")?)?)?)?)?  {
                                                  BEGIN(INCLUDE_SC);
                                                  yy_push_state(FILE_NAME_SC);
                                                  return token::DOT_INCLUDE;
                                              }
    /* An include starts a statement in every statement condition, even after an "&" line. */
^{BLANK}*".inc"("l"("u"("d"("e")?)?)?)?       {
                                                  BEGIN(INCLUDE_SC);
                                                  yy_push_state(FILE_NAME_SC);
                                                  return token::DOT_INCLUDE;
                                              }
<STATEMENT_SC>^{BLANK}*".in"("i"("t"("i"("a"("l")?)?)?)?)?  { BEGIN(INITIAL_SC); return token::DOT_INITIAL; }
<STATEMENT_SC>^{BLANK}*".lf"                  { BEGIN(LF_SC); return token::DOT_LF; }
<STATEMENT_SC>^{BLANK}*".load"                { BEGIN(LOAD_SC); return token::DOT_LOAD; }
<STATEMENT_SC>^{BLANK}*".mea"("s"("u"("r"("e")?)?)?)?  { BEGIN(MEASURE_SC); return token::DOT_MEASURE; }
<STATEMENT_SC>^{BLANK}*".modify"              { BEGIN(TITLE_SC); return token::DOT_MODIFY; }
<STATEMENT_SC>^{BLANK}*".endm"                { BEGIN(TITLE_SC); return token::DOT_ENDM; }
<STATEMENT_SC>^{BLANK}*".mismatch"            { BEGIN(PLAIN_SC); return token::DOT_MISMATCH; }
<STATEMENT_SC>^{BLANK}*".mismatch_param"      { BEGIN(PLAIN_SC); return token::DOT_MISMATCH_PARAM; }
<STATEMENT_SC>^{BLANK}*".mon"("i"("t"("o"("r")?)?)?)?  { BEGIN(MONITOR_SC); return token::DOT_MONITOR; }
<STATEMENT_SC>^{BLANK}*".mc"                  { BEGIN(MONTECARLO_SC); return token::DOT_MONTECARLO; }
<STATEMENT_SC>^{BLANK}*".montecarlo"          { BEGIN(MONTECARLO_SC); return token::DOT_MONTECARLO; }
<STATEMENT_SC>^{BLANK}*".mc_var"              { BEGIN(PLAIN_SC); return token::DOT_MONTECARLO_VAR; }
<STATEMENT_SC>^{BLANK}*".montecarlo_var"      { BEGIN(PLAIN_SC); return token::DOT_MONTECARLO_VAR; }
<STATEMENT_SC>^{BLANK}*".msel"("e"("c"("t")?)?)?  { BEGIN(MSELECT_SC); return token::DOT_MSELECT; }
<STATEMENT_SC>^{BLANK}*".nod"("e"("s"("e"("t")?)?)?)?  { BEGIN(NODESET_SC); return token::DOT_NODESET; }
<STATEMENT_SC>^{BLANK}*".noi"("s"("e")?)?     { BEGIN(NOISE_SC); return token::DOT_NOISE; }
<STATEMENT_SC>^{BLANK}*".op"("e"("r"("a"("t"("i"("n"("g"("p"("o"("i"("n"("t")?)?)?)?)?)?)?)?)?)?)?)?  { BEGIN(OP_SC); return token::DOT_OP; }
<STATEMENT_SC>^{BLANK}*".opt"("i"("o"("n"("s")?)?)?)?  { BEGIN(OPTIONS_SC); return token::DOT_OPTIONS; }
<STATEMENT_SC>^{BLANK}*".pac"                 { BEGIN(PAC_SC); return token::DOT_PAC; }
<STATEMENT_SC>^{BLANK}*".param"               { BEGIN(PLAIN_SC); return token::DOT_PARAM; }
<STATEMENT_SC>^{BLANK}*".pnoise"              { BEGIN(PNOISE_SC); return token::DOT_PNOISE; }
<STATEMENT_SC>^{BLANK}*".pr"("i"("n"("t")?)?)?  { BEGIN(PRINT_SC); return token::DOT_PRINT; }
<STATEMENT_SC>^{BLANK}*".pss"                 { BEGIN(PSS_SC); return token::DOT_PSS; }
<STATEMENT_SC>^{BLANK}*".pu"("n"("c"("h")?)?)?  { BEGIN(PRINT_SC); return token::DOT_PUNCH; }
<STATEMENT_SC>^{BLANK}*".pxf"                 { BEGIN(PXF_SC); return token::DOT_PXF; }
<STATEMENT_SC>^{BLANK}*".pz"                  { BEGIN(PZ_SC); return token::DOT_PZ; }
<STATEMENT_SC>^{BLANK}*".replace"             { BEGIN(REPLACE_SC); return token::DOT_REPLACE; }
<STATEMENT_SC>^{BLANK}*".report"              { BEGIN(PLAIN_SC); return token::DOT_REPORT; }
<STATEMENT_SC>^{BLANK}*".rer"("u"("n")?)?     { BEGIN(TITLE_SC); return token::DOT_RERUN; }
<STATEMENT_SC>^{BLANK}*".sc"("a"("l"("e")?)?)?  { BEGIN(SCALE_SC); return token::DOT_SCALE; }
<STATEMENT_SC>^{BLANK}*".section"             { BEGIN(PLAIN_SC); return token::DOT_SECTION; }
<STATEMENT_SC>^{BLANK}*".endsection"          { BEGIN(PLAIN_SC); return token::DOT_ENDSECTION; }
<STATEMENT_SC>^{BLANK}*".se"("n"("s")?)?      { BEGIN(SENS_SC); return token::DOT_SENS; }
<STATEMENT_SC>^{BLANK}*".stb"                 { BEGIN(STB_SC); return token::DOT_STB; }
<STATEMENT_SC>^{BLANK}*".su"("b"("c"("k"("t")?)?)?)?  { BEGIN(NAME_EQUALS_SC); return token::DOT_SUBCKT; }
<STATEMENT_SC>^{BLANK}*".subtab"              { BEGIN(SUBTAB_SC); return token::DOT_SUBTAB; }
<STATEMENT_SC>^{BLANK}*".subtol"              { BEGIN(SUBTOL_SC); return token::DOT_SUBTOL; }
<STATEMENT_SC>^{BLANK}*".te"("m"("p"("e"("r"("a"("t"("u"("r"("e")?)?)?)?)?)?)?)?)?  { BEGIN(PLAIN_SC); return token::DOT_TEMP; }
<STATEMENT_SC>^{BLANK}*".tf"("u"("n"("c"("t"("i"("o"("n")?)?)?)?)?)?)?  { BEGIN(TF_SC); return token::DOT_TF; }
<STATEMENT_SC>^{BLANK}*".tr"("a"("n"("s"("i"("e"("n"("t")?)?)?)?)?)?)?  { BEGIN(TRAN_SC); return token::DOT_TRAN; }
<STATEMENT_SC>^{BLANK}*".warn"                { BEGIN(PLAIN_SC); return token::DOT_WARN; }
<STATEMENT_SC>^{BLANK}*".wi"("d"("t"("h")?)?)?  { BEGIN(WIDTH_SC); return token::DOT_WIDTH; }
<STATEMENT_SC>^{BLANK}*".xf"                  { BEGIN(XF_SC); return token::DOT_XF; }
<STATEMENT_SC>^{BLANK}*".mo"("d"("e"("l")?)?)?  {
                                                  BEGIN(MODEL_SC);
                                                  yy_push_state(NAME_FIELD_SC);
                                                  return token::DOT_MODEL;
                                              }
<STATEMENT_SC>^{BLANK}*".paramset"            {
                                                  BEGIN(PLAIN_SC);
                                                  yy_push_state(NAME_FIELD_SC);
                                                  return token::DOT_PARAMSET;
                                              }
<STATEMENT_SC>^{BLANK}*"."{NAME}              { BEGIN(PLAIN_SC); return lower_token(token::TOK_UNSUPPORTED); }

    /* ---- Element names: the first letter chooses the element kind ---------------------- */

<STATEMENT_SC>r{ELEMTAIL}                     { BEGIN(RESISTOR_SC); return lower_token(token::RESISTOR); }
<STATEMENT_SC>c{ELEMTAIL}                     { BEGIN(CAPACITOR_SC); return lower_token(token::CAPACITOR); }
<STATEMENT_SC>l{ELEMTAIL}                     { BEGIN(INDUCTOR_SC); return lower_token(token::INDUCTOR); }
<STATEMENT_SC>k{ELEMTAIL}                     { BEGIN(MUTUAL_INDUCTOR_SC); return lower_token(token::MUTUAL_INDUCTOR); }
<STATEMENT_SC>t{ELEMTAIL}                     { BEGIN(LOSSLESS_LINE_SC); return lower_token(token::TLINE_LOSSLESS); }
<STATEMENT_SC>o{ELEMTAIL}                     { BEGIN(PLAIN_SC); return lower_token(token::TLINE_LOSSY); }
<STATEMENT_SC>w{ELEMTAIL}                     { BEGIN(MTLINE_SC); return lower_token(token::MTLINE); }
<STATEMENT_SC>s{ELEMTAIL}                     { BEGIN(NPORT_SC); return lower_token(token::NPORT); }
<STATEMENT_SC>d{ELEMTAIL}                     { BEGIN(DIODE_SC); return lower_token(token::DIODE); }
<STATEMENT_SC>q{ELEMTAIL}                     { BEGIN(BJT_SC); return lower_token(token::BJT); }
<STATEMENT_SC>j{ELEMTAIL}                     { BEGIN(JFET_SC); return lower_token(token::JFET); }
<STATEMENT_SC>m{ELEMTAIL}                     { BEGIN(MOSFET_SC); return lower_token(token::MOSFET); }
<STATEMENT_SC>b{ELEMTAIL}                     { BEGIN(IBIS_SC); return lower_token(token::IBIS); }
<STATEMENT_SC>a{ELEMTAIL}                     { BEGIN(NAME_EQUALS_SC); return lower_token(token::HDL_INST); }
<STATEMENT_SC>n{ELEMTAIL}                     { BEGIN(NAME_EQUALS_SC); return lower_token(token::NDEVICE); }
<STATEMENT_SC>i{ELEMTAIL}                     { BEGIN(SOURCE_SC); return lower_token(token::ISOURCE); }
<STATEMENT_SC>v{ELEMTAIL}                     { BEGIN(SOURCE_SC); return lower_token(token::VSOURCE); }
<STATEMENT_SC>e{ELEMTAIL}                     { BEGIN(CONTROLLED_SOURCE_SC); return lower_token(token::VCVS); }
<STATEMENT_SC>g{ELEMTAIL}                     { BEGIN(CONTROLLED_SOURCE_SC); return lower_token(token::VCCS); }
<STATEMENT_SC>f{ELEMTAIL}                     { BEGIN(CONTROLLED_SOURCE_SC); return lower_token(token::CCCS); }
<STATEMENT_SC>h{ELEMTAIL}                     { BEGIN(CONTROLLED_SOURCE_SC); return lower_token(token::CCVS); }
<STATEMENT_SC>x{ELEMTAIL}                     { BEGIN(SUBCKT_INSTANCE_SC); return lower_token(token::SUBCKT_INST); }
    /* A parameter element reads one value and comes back to the start of a statement. */
<STATEMENT_SC>p{ELEMTAIL}                     { yy_push_state(PARAMETER_VALUE_SC); return lower_token(token::PARAMETER); }
