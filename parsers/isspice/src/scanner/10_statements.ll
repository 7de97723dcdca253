    /* ---- The title line ------------------------------------------------------------------ */

    /* The rest of the first line, lower-cased; its line feed then ends the line. */
<TITLE_LINE>[^ \t,=\n][^\n]*/\n               { BEGIN(LINE_START); return lower_token(token::TITLE); }
    /* A title on the last line of a text that has no final line end. */
<TITLE_LINE>[^ \t,=\n][^\n]*                  { BEGIN(LINE_START); return lower_token(token::TITLE); }
    /* An empty title: the line feed is given back and ends the line. */
<TITLE_LINE>\n                                {
                                                  yyless(0);
                                                  loc_->columns(-1);
                                                  BEGIN(LINE_START);
                                                  value_->text = new std::string();
                                                  return token::TITLE;
                                              }

    /* ---- Element names: the first letter chooses the element and its condition ---------- */

<LINE_START>r{ELEMTAIL}                       { BEGIN(RESISTOR_LINE); return lower_token(token::RESISTOR); }
<LINE_START>c{ELEMTAIL}                       { BEGIN(CAPACITOR_LINE); return lower_token(token::CAPACITOR); }
<LINE_START>l{ELEMTAIL}                       { BEGIN(INDUCTOR_LINE); return lower_token(token::INDUCTOR); }
<LINE_START>k{ELEMTAIL}                       { BEGIN(COUPLING_LINE); return lower_token(token::MUTUAL_INDUCTOR); }
<LINE_START>t{ELEMTAIL}                       { BEGIN(TLINE_LINE); return lower_token(token::TLINE_LOSSLESS); }
    /* Lossy lines are read and refused by the grammar. */
<LINE_START>o{ELEMTAIL}                       { BEGIN(STATEMENT_LINE); return lower_token(token::TLINE_LOSSY); }
<LINE_START>d{ELEMTAIL}                       { BEGIN(DIODE_LINE); return lower_token(token::DIODE); }
<LINE_START>q{ELEMTAIL}                       { BEGIN(BJT_LINE); return lower_token(token::BJT); }
<LINE_START>j{ELEMTAIL}                       { BEGIN(JFET_LINE); return lower_token(token::JFET); }
<LINE_START>m{ELEMTAIL}                       { BEGIN(MOSFET_LINE); return lower_token(token::MOSFET); }
<LINE_START>b{ELEMTAIL}                       { BEGIN(NLDS_LINE); return lower_token(token::NLDS); }
<LINE_START>i{ELEMTAIL}                       { BEGIN(SOURCE_LINE); return lower_token(token::ISOURCE); }
<LINE_START>v{ELEMTAIL}                       { BEGIN(SOURCE_LINE); return lower_token(token::VSOURCE); }
<LINE_START>e{ELEMTAIL}                       { BEGIN(CONTROLLED_SOURCE_LINE); return lower_token(token::VCVS); }
<LINE_START>g{ELEMTAIL}                       { BEGIN(CONTROLLED_SOURCE_LINE); return lower_token(token::VCCS); }
<LINE_START>f{ELEMTAIL}                       { BEGIN(CONTROLLED_SOURCE_LINE); return lower_token(token::CCCS); }
<LINE_START>h{ELEMTAIL}                       { BEGIN(CONTROLLED_SOURCE_LINE); return lower_token(token::CCVS); }
<LINE_START>s{ELEMTAIL}                       { BEGIN(VSWITCH_LINE); return lower_token(token::VSWITCH); }
<LINE_START>w{ELEMTAIL}                       { BEGIN(ISWITCH_LINE); return lower_token(token::ISWITCH); }
<LINE_START>x{ELEMTAIL}                       { BEGIN(SUBCKT_INST_LINE); return lower_token(token::SUBCKT_INST); }
<LINE_START>a{ELEMTAIL}                       { BEGIN(SUBCKT_INST_LINE); return lower_token(token::CODE_MODEL_INST); }
<LINE_START>p{ELEMTAIL}                       { BEGIN(PARAMETER_LINE); return lower_token(token::PARAMETER); }

    /* ---- Dot statements: at the start of a line, after optional separators, with their
     * abbreviations; a known form followed by more name characters is another word. */

<LINE_START>^{SEP}*".end"                     { BEGIN(STATEMENT_LINE); return token::DOT_END; }
<LINE_START>^{SEP}*".ends"                    { BEGIN(STATEMENT_LINE); return token::DOT_ENDS; }
<LINE_START>^{SEP}*".external"                { BEGIN(EXTERNAL_LINE); return token::DOT_EXTERNAL; }
<LINE_START>^{SEP}*".func"                    { BEGIN(FUNC_LINE); return token::DOT_FUNC; }
<LINE_START>^{SEP}*".ic"                      { BEGIN(IC_LINE); return token::DOT_IC; }
<LINE_START>^{SEP}*".li"("b"("r"("a"("r"("y")?)?)?)?)?  {
                                                  BEGIN(INCLUDE_LINE);
                                                  yy_push_state(FILE_NAME);
                                                  return token::DOT_INCLUDE;
                                              }
    /* An include starts a statement at the start of a line in every statement condition. */
^{SEP}*".inc"("l"("u"("d"("e")?)?)?)?         {
                                                  BEGIN(INCLUDE_LINE);
                                                  yy_push_state(FILE_NAME);
                                                  return token::DOT_INCLUDE;
                                              }
<LINE_START>^{SEP}*".opt"("i"("o"("n"("s")?)?)?)?  { BEGIN(OPTIONS_LINE); return token::DOT_OPTIONS; }
<LINE_START>^{SEP}*".param"                   { BEGIN(STATEMENT_LINE); return token::DOT_PARAM; }
<LINE_START>^{SEP}*".section"                 { BEGIN(STATEMENT_LINE); return token::DOT_SECTION; }
<LINE_START>^{SEP}*".endsection"              { BEGIN(STATEMENT_LINE); return token::DOT_ENDSECTION; }
<LINE_START>^{SEP}*".su"("b"("c"("k"("t")?)?)?)?  { BEGIN(SUBCKT_HEADER); return token::DOT_SUBCKT; }
<LINE_START>^{SEP}*".mo"("d"("e"("l")?)?)?    {
                                                  BEGIN(MODEL_TYPE);
                                                  yy_push_state(MODEL_NAME);
                                                  return token::DOT_MODEL;
                                              }
<LINE_START>^{SEP}*".tr"("a"("n"("s"("i"("e"("n"("t")?)?)?)?)?)?)?  { BEGIN(TRAN_LINE); return token::DOT_TRAN; }
<LINE_START>^{SEP}*".dc"                      { BEGIN(DC_LINE); return token::DOT_DC; }
<LINE_START>^{SEP}*".ac"                      { BEGIN(AC_LINE); return token::DOT_AC; }
<LINE_START>^{SEP}*".nod"("e"("s"("e"("t")?)?)?)?  { BEGIN(NODESET_LINE); return token::DOT_NODESET; }
<LINE_START>^{SEP}*".op"("e"("r"("a"("t"("i"("n"("g"("p"("o"("i"("n"("t")?)?)?)?)?)?)?)?)?)?)?)?  { BEGIN(OP_LINE); return token::DOT_OP; }
<LINE_START>^{SEP}*".probe/csdf"              { BEGIN(PROBE_LINE); return token::DOT_PROBE; }
<LINE_START>^{SEP}*".probe"                   { BEGIN(PROBE_LINE); return token::DOT_PROBE; }
<LINE_START>^{SEP}*".print"                   { BEGIN(PRINT_LINE); return token::DOT_PRINT; }
    /* Any other dot word (.TEMP, .NOISE, .TF, .MEAS, ...): no statement takes it. */
<LINE_START>^{SEP}*"."{NAME}                  { BEGIN(STATEMENT_LINE); return token::TOK_UNSUPPORTED; }

    /* ---- Comment directives: a "*" comment line whose text begins with #SAVE, #ALIAS or
     * #VIEW is a statement. The whole line is matched, as the comment rule matches it (an equal
     * length, and this rule comes first); only the directive word is kept. */
<LINE_START>^{SEP}*"*"[ \t]*"#save"({SEP}[^\r\n]*)?    { keep_directive(5); BEGIN(PRINT_LINE); return token::STAR_SAVE; }
<LINE_START>^{SEP}*"*"[ \t]*"#alias"({SEP}[^\r\n]*)?   { keep_directive(6); BEGIN(ALIAS_LINE); return token::STAR_ALIAS; }
<LINE_START>^{SEP}*"*"[ \t]*"#view"({SEP}[^\r\n]*)?    { keep_directive(5); BEGIN(VIEW_LINE); return token::STAR_VIEW; }
