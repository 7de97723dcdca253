    /* ---- Line structure ---------------------------------------------------------------------
     * A statement ends at a line end that no continuation follows: "+" at the start of the next
     * line (after blanks, empty, blank-only or comment lines) or "&" at the end of the line. A
     * comment line starts with "*" after optional blanks; ";" comments to the end of the line. */

    /* A line end followed by comment lines: consumed without an end-of-line token. */
{EOL}({BLANK}*"*"[^\r\n]*)({EOL}{BLANK}*"*"[^\r\n]*)*  { count_lines(); }
    /* A comment line. */
^{BLANK}*"*"[^\r\n]+                          { loc_->step(); }
^"*"$                                         { loc_->step(); }
<*>^"*"{BLANK}*$                              { loc_->step(); }
    /* Empty or blank-only lines after a statement: two line ends, this one and the last line
     * feed's. */
{EOL}({BLANK}*{EOL})*/\n                      { count_lines(); return token::TOK_EOL; }
    /* An empty line or a ";" comment line after a statement. */
{EOL}{BLANK}*/\n                              { loc_->lines(1); return token::TOK_EOL; }
{EOL}{BLANK}*";"[^\n]*/\n                     { loc_->lines(1); return token::TOK_EOL; }

    /* Bracketed lists read their own opening brackets, ahead of the shared bracket rule. */
<BRACKET_LIST_SC,VALUE_LIST_SC,RESULT_NAMES_SC,RUN_LIST_SC>[\[<]  { return text_token(token::TOK_LBRACKET); }

    /* ---- Brackets and dots, in every condition -------------------------------------------- */

<*>"("                                        { return token::TOK_LPAREN; }
<*>")"/{IDENT}                                { return token::TOK_RPAREN_ID; }
<*>")"/"."{IDENT}                             { return token::TOK_RPAREN_ID; }
<*>")"                                        { return token::TOK_RPAREN; }
<*>[\[<]                                      { yy_push_state(BUS_RANGE_SC); return text_token(token::TOK_LBRACKET); }
<*>"."/{BLANK}                                { return token::CH_TERMDOT; }
<*>"."                                        { return token::TOK_DOT; }

    /* An inline comment. */
{BLANK}*";"[^\r\n]*                           { loc_->step(); }
    /* The end of a statement. */
{EOL}                                         { loc_->lines(1); BEGIN(STATEMENT_SC); return token::TOK_EOL; }
    /* A continuation line. */
<*>{BLANK}*("^m")*\n+{BLANK}*"+"              { continuation_line(); }
    /* A continuation line after lines that hold only blanks. */
({BLANK}|"^m")*\n({BLANK}|\n|"^m")*\n"+"      { continuation_line(); }
    /* "&" at the end of a line continues the statement on the next line. */
<*>{BLANK}*"&"{EOL}                           { loc_->lines(1); }
    /* Comment lines inside an "&"-continued statement, the last one ended by "&" (consumed here
     * together with its line end, as the "&" rule above would). */
<*>{BLANK}*"&"{EOL}({BLANK}*"*"[^\n]*\n)*{BLANK}*"*"[^\n]*"&"{EOL}  { count_lines(); }
    /* Comment lines between a statement line and its "+" continuation; with lines ended by
     * carriage return and line feed the carriage return is part of the comment text. */
<*>{BLANK}*\n+({BLANK}*"*"[^\n]*\n+)*{BLANK}*"*"[^\n]*\n+{BLANK}*"+"  {
                                                  keep_before_continuation();
                                                  count_lines();
                                                  loc_->step();
                                              }
    /* Separators. */
<*>{BLANK}+                                   { loc_->step(); }
