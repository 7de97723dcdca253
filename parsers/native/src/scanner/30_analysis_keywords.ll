    /* ---- Analysis statement keywords -------------------------------------------------------
     * Sweep scale words hand on their text as written; the file words of initial-condition
     * files push the file-name sub-scanner. */

    /* .AC */
<AC_SC,DC_SC,NOISE_SC,OP_SC,STB_SC,XF_SC>"accuracy"  {
                                                return token::PARAM_ACCURACY;
                                              }
<AC_SC,DC_SC,STB_SC>"hyst"                    { return token::PARAM_HYST; }
<AC_SC,DC_SC,NOISE_SC,STB_SC,XF_SC>"sweep"    { return token::PARAM_SWEEP; }
<AC_SC,DC_SC,NOISE_SC,PAC_SC,PNOISE_SC,PXF_SC,STB_SC,XF_SC>{KW_DECADE}  {
                                                return text_token(token::PARAM_DECADE);
                                              }
<AC_SC,DC_SC,NOISE_SC,PAC_SC,PNOISE_SC,PXF_SC,STB_SC,XF_SC>{KW_LINEAR}  {
                                                return text_token(token::PARAM_LINEAR);
                                              }
<AC_SC,DC_SC,NOISE_SC,PAC_SC,PNOISE_SC,PXF_SC,STB_SC,XF_SC>{KW_OCTAVE}  {
                                                return text_token(token::PARAM_OCTAVE);
                                              }
<AC_SC,DC_SC,NOISE_SC,PAC_SC,PNOISE_SC,PXF_SC,STB_SC,XF_SC>{KW_POINTS}  {
                                                return text_token(token::PARAM_POINTS);
                                              }
<AC_SC,NOISE_SC,PAC_SC,PNOISE_SC,PXF_SC,STB_SC,XF_SC>"np"  {
                                                return token::PARAM_NP;
                                              }
<AC_SC,NOISE_SC,STB_SC>("start"|"fstart")     { return token::PARAM_START; }
<AC_SC,NOISE_SC,STB_SC>("stop"|"fstop")       { return token::PARAM_STOP; }
<AC_SC,NOISE_SC,STB_SC,XF_SC>"dev"            { return token::PARAM_DEV; }
<AC_SC,NOISE_SC,STB_SC,XF_SC>"param"          { return token::PARAM_PARAM; }
<AC_SC,NOISE_SC,STB_SC,XF_SC>"temp"           { return token::PARAM_TEMP; }
<AC_SC,NOISE_SC,PSS_SC,STB_SC,XF_SC>"freq"    { return token::PARAM_FREQ; }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"rdinit"  {
                                                yy_push_state(FILE_NAME_SC); return token::PARAM_RDINIT;
                                              }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"wrinit"  {
                                                yy_push_state(FILE_NAME_SC); return token::PARAM_WRINIT;
                                              }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"initerror"  {
                                                return token::PARAM_INITERROR;
                                              }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"ignore"  {
                                                return token::PARAM_IGNORE;
                                              }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"warn"  {
                                                return token::PARAM_WARN;
                                              }
<AC_SC,DC_SC,NOISE_SC,OP_SC,TRAN_SC,PSS_SC,PZ_SC,STB_SC,XF_SC,LF_SC>"error"  {
                                                return token::PARAM_ERROR;
                                              }
<AC_SC>("step"|"var"|"var_type"|"type"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<AC_SC,DC_SC,NOISE_SC,STB_SC,XF_SC>"points"{GAPS}"="  {
                                                keep_name();
                                                yy_push_state(VALUE_LIST_SC); return keyword_token();
                                              }

    /* .DC */
<DC_SC>"restart_convergence"                  { return token::PARAM_RESTART_CONVERGENCE; }
<DC_SC,TRAN_SC,PSS_SC>"wrfinal"               { yy_push_state(FILE_NAME_SC); return token::PARAM_WRFINAL; }
<DC_SC>("start"|"stop"|"step"|"var"|"var_type"|"type"|"np"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

    /* .NOISE */
<NOISE_SC>"v"{GAPL}{PAREN}                   { keep_name(); return keyword_token(); }
<NOISE_SC>"outp"                              { return token::PARAM_OUTP; }
<NOISE_SC>"outn"                              { return token::PARAM_OUTN; }
<NOISE_SC,PNOISE_SC>"insrc"                   { return token::PARAM_INSRC; }
<NOISE_SC>("hyst"|"step"|"var"|"var_type"|"type"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

    /* .OP */

    /* .TRAN */
<TRAN_SC>"uic"                                { return token::PARAM_UIC; }
<TRAN_SC>"trnoise"                            { return token::PARAM_TRNOISE; }
<TRAN_SC>"save"                               { return token::PARAM_SAVE; }
<TRAN_SC>"tpunch"                             { return token::PARAM_TPUNCH; }
<TRAN_SC>"results_sim"                        { yy_push_state(RESULT_NAMES_SC); return token::PARAM_RESULTS_SIM; }
<TRAN_SC>"results_wall"                       { yy_push_state(RESULT_NAMES_SC); return token::PARAM_RESULTS_WALL; }
<TRAN_SC>"wrforce"                            { yy_push_state(FILE_NAME_SC); return token::PARAM_WRFORCE; }
<TRAN_SC,PSS_SC>"rdforce"                     { yy_push_state(FILE_NAME_SC); return token::PARAM_RDFORCE; }

    /* .PSS */
<PSS_SC>"period"                              { return token::PARAM_PERIOD; }
<PSS_SC>"tstab"                               { return token::PARAM_TSTAB; }
<PSS_SC>"tshift"                              { return token::PARAM_TSHIFT; }
<PSS_SC>"tstep"                               { return token::PARAM_TSTEP; }
<PSS_SC>"tmax"                                { return token::PARAM_TMAX; }
<PSS_SC>"tmin"                                { return token::PARAM_TMIN; }
<PSS_SC>"auto"                                { return token::PARAM_AUTO; }
<PSS_SC>"auto"{GAPL}"="                      { keep_name(); yy_push_state(NAME_FIELD_SC); return keyword_token(); }
<PSS_SC>"ncoeff"                              { return token::PARAM_NCOEFF; }
<PSS_SC>"lteratio"                            { return token::PARAM_LTERATIO; }
<PSS_SC>"steadyratio"                         { return token::PARAM_STEADYRATIO; }
<PSS_SC>"maxperiods"                          { return token::PARAM_MAXPERIODS; }
<PSS_SC>"suborderr"                           { return token::PARAM_SUBORDERR; }

    /* .PAC */
<PAC_SC,PNOISE_SC,PXF_SC>"fstart"             { return token::PARAM_FSTART; }
<PAC_SC,PNOISE_SC,PXF_SC>"fstop"              { return token::PARAM_FSTOP; }
<PAC_SC,PNOISE_SC,PXF_SC>"harmlim"            { return token::PARAM_HARMLIM; }
<PAC_SC,PXF_SC>"fold"                         { return token::PARAM_FOLD; }
<PAC_SC,PNOISE_SC,PXF_SC>"harms"              { return token::PARAM_HARMS; }

    /* .PNOISE */
<PNOISE_SC,PXF_SC,XF_SC>"outp"                { yy_push_state(NAME_FIELD_SC); return token::PARAM_OUTP; }
<PNOISE_SC,PXF_SC,XF_SC>"outn"                { yy_push_state(NAME_FIELD_SC); return token::PARAM_OUTN; }
<PNOISE_SC,DISTO_SC>"int"                     { return token::PARAM_INT; }
<PNOISE_SC>"relharmnum"                       { return token::PARAM_RELHARMNUM; }
<PNOISE_SC>"harmref"                          { return token::PARAM_HARMREF; }

    /* .PXF */

    /* .PZ */
<PZ_SC>"vol"                                  { return token::PARAM_VOL; }
<PZ_SC>"cur"                                  { return token::PARAM_CUR; }
<PZ_SC>{KW_POLES}                             { return token::PARAM_POLES; }
<PZ_SC>{KW_ZEROS}                             { return token::PARAM_ZEROS; }
<PZ_SC>"both"                                 { return token::PARAM_BOTH; }
<PZ_SC>("method"|"pzmethod")                  { return token::PARAM_METHOD; }
<PZ_SC>"pz_rom_size"                          { return token::PARAM_PZ_ROM_SIZE; }

    /* .SENS */
<SENS_SC>"dc"                                 { return token::PARAM_DC; }
<SENS_SC>"tr"                                 { return token::PARAM_TR; }

    /* .STB */
<STB_SC>("step"|"var"|"var_type"|"type"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }
<STB_SC>"probe"                               { return token::PARAM_PROBE; }

    /* .TF */
<TF_SC>("v"|"i"){GAPL}{PAREN}                { keep_name(); return keyword_token(); }

    /* .XF */
<XF_SC>"start"                                { return token::PARAM_START; }
<XF_SC>"stop"                                 { return token::PARAM_STOP; }
<XF_SC>"fstart"                               { return token::PARAM_START; }
<XF_SC>"fstop"                                { return token::PARAM_STOP; }
<XF_SC>("hyst"|"step"|"var"|"var_type"|"type"){GAPS}"="  {
                                                keep_name();
                                                return keyword_token();
                                              }

    /* .DISTO */
<DISTO_SC>"skw2"                              { return token::PARAM_SKW2; }
<DISTO_SC>"refpwr"                            { return token::PARAM_REFPWR; }
<DISTO_SC>"spw2"                              { return token::PARAM_SPW2; }

    /* .LF */
<LF_SC>"zmin"                                 { return token::PARAM_ZMIN; }
<LF_SC>"dampmax"                              { return token::PARAM_DAMPMAX; }
<LF_SC>"freqtol"                              { return token::PARAM_FREQTOL; }
<LF_SC>"romsize"                              { return token::PARAM_ROMSIZE; }
<LF_SC>"except"                               { return token::PARAM_EXCEPT; }

    /* .FOUR reads its own identifiers ahead of the shared value rules, so "1k" is an identifier
     * there and v(out) one identifier with its parentheses. */
<FOUR_SC>{IDENT}{GAPS}"="                    { keep_name(); return text_token(token::ID_FIELD_EQ); }
<FOUR_SC>{IDENT}                              { return text_token(token::TOK_IDENTIFIER); }
<FOUR_SC>{IDENT}{PAREN}                       { return text_token(token::TOK_IDENTIFIER); }
