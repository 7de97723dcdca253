    /* ---- The title, the pass-through lines and the line structure ------------------------ */

<TITLE_LINE>[^\n]*                            {
                                                  BEGIN(NETLIST);
                                                  std::size_t length = static_cast<std::size_t>(yyleng);
                                                  if (length > 0 && yytext[length - 1] == '\r') --length;
                                                  value_->text = make_token_text(yytext, length);
                                                  return token::TITLE;
                                              }
<TITLE_LINE>\n                                {
                                                  // An empty first line: an empty title, then the line end.
                                                  keep(0);
                                                  BEGIN(NETLIST);
                                                  value_->text = make_token_text("", 0);
                                                  return token::TITLE;
                                              }

    /* The line that ends the block; the line end follows as a token. */
<SPICE_LINES>^[ \t]*"simulator"[ \t]+"lang"[ \t]*"="[ \t]*"spectre"\r?/\n {
                                                  pop();
                                                  return token::SIMULATOR_LANG_SPECTRE;
                                              }
<SPICE_LINES>[^\n]*\n                         { count_lines(); return text_token(token::SIMULATOR_LANG_SPICE_LINE); }
<SPICE_LINES>[^\n]+                           { return text_token(token::SIMULATOR_LANG_SPICE_LINE); }

    /* Comment lines after a line end, up to their last line end (which ends the statement
     * unless a continuation follows); the next token starts where they started. */
\n({COMMENT}\n)*{COMMENT}                     { count_lines(); }
    /* A continuation line, also after comment lines. */
\n({STARLINE}\n)*[ \t\r]*"+"                  { count_lines(); loc_->step(); }
    /* A comment from the start of a line. */
^[ \t\r]*"*"[^\n]*                            { loc_->step(); }
    /* Blank lines: each a line end, the last line end given back for the statement state. */
\n([ \t\r]*\n)+                               {
                                                  keep(yyleng - 1);
                                                  count_lines();
                                                  return token::TOK_EOL;
                                              }
    /* A backslash at the end of a line continues it. */
"\\"[ \t]*\r?\n                               { count_lines(); }
"//"[^\n]*                                    { }
    /* A ";" after blanks, or before more text on its line, starts a comment. */
[ \t]+";"[^\n]*                               { loc_->step(); }
";"[ \t\r]*[^ \t\r\n][^\n]*                   { loc_->step(); }
";"[ \t\r]*                                   { return token::TOK_SEMICOLON; }
    /* A single line end ends the statement: back to the netlist state, pushed states stay. */
\n                                            {
                                                  loc_->lines(1);
                                                  BEGIN(NETLIST);
                                                  // Between lines an interrupt ends the parse.
                                                  osprey::exception::throw_if_stop_requested();
                                                  return token::TOK_EOL;
                                              }
{BLANK}+                                      { loc_->step(); }
