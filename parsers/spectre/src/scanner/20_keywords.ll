    /* ---- Statement keywords ---------------------------------------------------------------
     * Most count only at the start of a line in the netlist state, with the blanks before
     * them; elsewhere the same words are names. */

<NETLIST>^[ \t]*"library"                     { return token::LIBRARY; }
<NETLIST>^[ \t]*"endlibrary"                  { return token::ENDLIBRARY; }
<NETLIST>^[ \t]*"section"                     { return token::SECTION; }
<NETLIST>^[ \t]*"endsection"                  { return token::ENDSECTION; }
<NETLIST>^[ \t]*"statistics"                  { return token::STATISTICS; }
<NETLIST>^[ \t]*"inline"                      { push(INLINE_LINE); return token::INLINE; }
<NETLIST>^[ \t]*"model"/[ \t\r\n]             { BEGIN(MODEL_LINE); return token::MODEL; }
<NETLIST>^[ \t]*"parameters"/[ \t\r\n]        { return token::PARAMETERS; }
<NETLIST,INLINE_LINE>"subckt"[ \t]+           { return token::SUBCKT; }
<NETLIST>^[ \t]*"ends"/[ \t\r\n]              { BEGIN(ENDS_LINE); return token::ENDS; }
<NETLIST>^[ \t]*"include"                     { BEGIN(INCLUDE_LINE); push(FILE_NAME); return token::INCLUDE; }
<NETLIST>^[ \t]*"pspice_include"              { BEGIN(PSPICE_INCLUDE_LINE); push(FILE_NAME); return token::PSPICE_INCLUDE; }
<NETLIST>^[ \t]*"ahdl_include"                { BEGIN(AHDL_INCLUDE_LINE); push(FILE_NAME); return token::AHDL_INCLUDE; }
    /* Statements the system does not support: the keyword stands for the whole statement. */
<NETLIST>^[ \t]*"global"[ \t]{SWALLOWED}      { count_lines(); return token::GLOBAL; }
<NETLIST>^[ \t]*"nodeset"[ \t]{SWALLOWED}     { count_lines(); return token::NODESET; }
<NETLIST>^[ \t]*"ic"[ \t]{SWALLOWED}          { count_lines(); return token::IC; }
<NETLIST>^[ \t]*"sens"[ \t]{SWALLOWED}        { count_lines(); return token::SENS; }
<NETLIST>^[ \t]*"print"[ \t]{SWALLOWED}       { count_lines(); return token::PRINT; }
<NETLIST>^[ \t]*"vcd_include"[ \t]{SWALLOWED} { count_lines(); return token::VCD_INCLUDE; }
<NETLIST>^[ \t]*"evcd_include"[ \t]{SWALLOWED} { count_lines(); return token::EVCD_INCLUDE; }
<NETLIST>^[ \t]*"ibis_include"[ \t]{SWALLOWED} { count_lines(); return token::IBIS_INCLUDE; }
<NETLIST>"save"[ \t]+                         { return token::SAVE; }
<NETLIST>^[ \t]*"simulator"[ \t]+"lang"[ \t]*"="[ \t]*"spice" { push(SPICE_LINES); return token::SIMULATOR_LANG_SPICE; }
<NETLIST>^[ \t]*"simulator"[ \t]+"lang"[ \t]*"="[ \t]*"spectre" { return token::SIMULATOR_LANG_SPECTRE; }
    /* Conditionals, at the start of a line in every state. */
^[ \t]*"if"[ \t]+                             { keep_word("if"); BEGIN(CONDITIONAL); return token::IF; }
^[ \t]*"if"[ \t]*"("                          { keep_word("if"); BEGIN(CONDITIONAL); return token::IF; }
[ \t]*"else"[ \t]+"if"                        { BEGIN(CONDITIONAL); return token::ELSEIF; }
[ \t]*"else"/[ \t{\r\n]                       { return token::ELSE; }
    /* Statistics blocks. */
^[ \t]*"process"[ \t]*"{"                     { keep_word("process"); return token::PROCESS; }
[ \t]+"process"[ \t]+                         { return token::PROCESS; }
^[ \t]*"mismatch"[ \t]*"{"                    { keep_word("mismatch"); return token::MISMATCH; }
[ \t]+"mismatch"[ \t]+                        { return token::MISMATCH; }
^[ \t]*"truncate"/[ \t]                       { return token::TRUNCATE; }
[ \t]+"truncate"[ \t]+                        { return token::TRUNCATE; }
^[ \t]*"correlate"/[ \t]                      { return token::CORRELATE; }
[ \t]+"correlate"[ \t]+                       { return token::CORRELATE; }
^[ \t]*"vary"/[ \t]                           { return token::VARY; }
[ \t]+"vary"[ \t]+                            { return token::VARY; }
    /* Function definitions. */
^[ \t]*"real"                                 { return token::REAL; }
"real"[ \t]+                                  { return token::REAL; }
[ \t]+"real"[ \t]+                            { return token::REAL; }
<NETLIST>"return"[ \t]+                       { return token::RETURN; }
[ \t]+"return"[ \t]+                          { return token::RETURN; }
    /* Include parameters. */
<AHDL_INCLUDE_LINE>"-"?"master"               { return token::MASTER; }
<INCLUDE_LINE>"section"                       { return token::SECTION; }
<FILE_NAME>"DSN"                              { return token::PARAM_DSN; }
<FILE_NAME>(\"[^\"'=\\\t\n]+\"|"'"[^\"'=\\\t\n]+"'"|[^ \t\r\n\"'=\\]+) {
                                                  pop();
                                                  return text_token(token::FILE_NAME_TOKEN);
                                              }
<INCLUDE_LINE,AHDL_INCLUDE_LINE>"{"[^{}]+"}"  { count_lines(); return joined_token(token::EXPRESSION); }
