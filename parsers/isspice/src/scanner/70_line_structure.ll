    /* ---- Line structure -------------------------------------------------------------------
     * A statement goes on over empty lines and over comment lines before a "+" line; a comment
     * line starts with "*" after optional separators, ";" comments to the end of the line. Only
     * the line-end rule returns to LINE_START: lines of separators or ";" comments between a
     * statement and its "+" line give an end-of-line but keep the statement's condition. */

    /* A line break before a comment directive: the line ends there, and the directive is read
     * at the start of its own line (the whole comment is matched, as the comment rule below
     * matches it, so that this rule wins by coming first). */
({SEP}|{HIGH})*{EOL}({EOL})*{SEP}*"*"[ \t]*"#"("save"|"alias"|"view")({SEP}[^\r\n]*)?  {
                                                  int length = 0;
                                                  while (yytext[length] != '\n') ++length;
                                                  keep(length + 1);
                                                  loc_->lines(1);
                                                  BEGIN(LINE_START);
                                                  // Line ends held over comment lines before it go first, without a
                                                  // new match (which would lose the start of the line).
                                                  if (!held_line_ends_.empty()) {
                                                      held_line_ends_.push_back(*loc_);
                                                      return release_line_end();
                                                  }
                                                  return token::TOK_EOL;
                                              }
    /* A line break and the comment line after it: its line ends wait until a later line tells
     * whether the statement goes on (hold_comment_line_ends). */
<*>({SEP}|{HIGH})*{EOL}({EOL})*{SEP}*"*"[^\r\n]*  {
                                                  if (YY_START == RESISTOR_VALUE || YY_START == CAPACITOR_VALUE || YY_START == NLDS_VALUE) {
                                                      // The line break ends the value; the comment line is read again as a line of its own.
                                                      keep(0);
                                                      return finish_value();
                                                  }
                                                  if (YY_START == BRACE_EXPRESSION) {
                                                      // Kept in the expression; the comment piece is dropped when it is cleaned.
                                                      append_to_expression();
                                                      loc_->lines(count_line_feeds());
                                                  } else if (YY_START == TITLE_LINE) {
                                                      // An empty title: the line ends follow it.
                                                      position const start = loc_->begin;
                                                      hold_comment_line_ends();
                                                      loc_->begin = loc_->end = start;
                                                      BEGIN(LINE_START);
                                                      value_->text = new std::string();
                                                      return token::TITLE;
                                                  } else {
                                                      hold_comment_line_ends();
                                                  }
                                              }
    /* A comment line at the start of a line. */
^{HIGH}*{SEP}*"*"[^\r\n]+                     { loc_->step(); }
^{HIGH}*"*"/\n                                { loc_->step(); }
    /* A line break before a line of separators only, or before a ";" comment line: the final
     * line feed is given back. */
{EOL}{SEP}*\n                                 { keep(yyleng - 1); loc_->lines(1); return token::TOK_EOL; }
{HIGH}*{EOL}{SEP}*(\n|";"[^\r\n]*\n)          { keep(yyleng - 1); loc_->lines(1); return token::TOK_EOL; }

    /* ---- Brackets and dots, in every condition -------------------------------------------- */

<*>"("                                        { return token::TOK_LPAREN; }
<*>")"                                        { return token::TOK_RPAREN; }
<*>[\[<]                                      { yy_push_state(BUS_INDEX); return text_token(token::TOK_LBRACKET); }
<*>"."/{SEP}                                  { return token::CH_TERMDOT; }
<*>"."                                        { return token::TOK_DOT; }

    /* A ";" comment. */
{SEP}*";"[^\r\n]*                             { loc_->step(); }
    /* The end of a statement. */
{EOL}                                         { loc_->lines(1); BEGIN(LINE_START); return token::TOK_EOL; }
    /* A continuation line (over empty lines): the statement goes on, and so do the line ends
     * held over comment lines before it. */
<*>{SEP}*{EOL}({EOL})*{SEP}*"+"               {
                                                  held_line_ends_.clear();
                                                  loc_->lines(count_line_feeds());
                                                  loc_->columns(1);
                                                  loc_->step();
                                              }
    /* Separators. */
<*>{SEP}+                                     { loc_->step(); }
    /* A carriage return: skipped, the next token still begins before it. */
<*>\r                                         {}
