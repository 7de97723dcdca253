    /* ---- Catch-all rules: every byte is matched, the grammar rejects what does not fit ---- */

("$"|"{"|"}"|"./"|"../"|"/"|"~"|"~/")         { return text_token(token::FILENAME_PIECE); }
{HIGH}                                        { loc_->step(); }
<*>.                                          { return text_token(token::TOK_CHARACTER); }
    /* A line feed where no rule takes it (in a sub-scanner): skipped. */
<*>\n                                         { loc_->lines(1); loc_->step(); }

    /* The end of the input ends the line first: every input ends with "end-of-line" and then
     * the end. A brace expression still open is dropped. */
<<EOF>>                                       {
                                                  if (!held_line_ends_.empty()) return release_line_end();
                                                  // A value taken to the end of the statement ends with the input.
                                                  if (YY_START == RESISTOR_VALUE || YY_START == CAPACITOR_VALUE || YY_START == NLDS_VALUE)
                                                      return finish_value();
                                                  expression_.clear();
                                                  final_eol_sent_ = !final_eol_sent_;
                                                  if (final_eol_sent_) return token::TOK_EOL;
                                                  return token::TOK_END;
                                              }

%%

void* yyalloc(yy_size_t size) { return granite_parser_implementation::scanner_alloc(size); }

void yyfree(void* block) { granite_parser_implementation::scanner_free(block); }

void* yyrealloc(void* block, yy_size_t size) { return granite_parser_implementation::scanner_realloc(block, size); }

namespace granite_parser_implementation {

isspice_scanner::isspice_scanner(std::istream* in, std::ostream* out) : isspice_FlexLexer(in, out) {}

isspice_scanner::~isspice_scanner() = default;

void isspice_scanner::start_with_title() { BEGIN(TITLE_LINE); }

void isspice_scanner::start_with_file() { BEGIN(LINE_START); }

void isspice_scanner::LexerError(char const* message)
{
    // The token starts where the last one ended.
    throw_scanner_failure(message, loc_ != nullptr && loc_->end.line > 0 ? static_cast<std::uint64_t>(loc_->end.line) : 1);
}

std::uint64_t isspice_scanner::buffer_size() { return YY_BUF_SIZE; }

void isspice_scanner::free_buffer::operator()(char* buffer) const noexcept { yyfree(buffer); }

void isspice_scanner::hold_input_buffer()
{
    // flex enlarges a buffer it owns when a token outgrows it; a buffer it does not own it
    // refuses to enlarge ("input buffer overflow"), which LexerError reports. The scanner takes
    // the buffer flex made for the first call over, and frees it itself.
    YY_BUFFER_STATE const buffer = YY_CURRENT_BUFFER;
    input_buffer_.reset(buffer->yy_ch_buf);
    buffer->yy_is_our_buffer = 0;
}

int isspice_scanner::text_token(int kind)
{
    value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
    return kind;
}

int isspice_scanner::lower_token(int kind)
{
    value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
    lower_case_ascii(*value_->text);
    return kind;
}

int isspice_scanner::pins_word(int keyword, int otherwise)
{
    if (keyword_mode) return keyword;
    return lower_token(otherwise);
}

int isspice_scanner::waveform_word(int keyword, int otherwise)
{
    if (!keyword_mode) return lower_token(otherwise);
    BEGIN(WAVEFORM);
    return keyword;
}

int isspice_scanner::expression_token(std::string text)
{
    clean_expression(text);
    value_->text = new std::string(std::move(text));
    return token::TOK_EXPRESSION;
}

void isspice_scanner::keep_directive(int word_length)
{
    int at = 0;
    while (at < yyleng && yytext[at] != '#') ++at;
    keep(at + 1 + word_length);
}

void isspice_scanner::start_value_capture(int condition)
{
    value_text_.clear();
    BEGIN(condition);
}

void isspice_scanner::append_value_text()
{
    value_text_.append(yytext, static_cast<std::size_t>(yyleng));
    // A ";" comment ends the line's part of the value.
    std::size_t const comment = value_text_.find(';');
    if (comment != std::string::npos) value_text_.erase(comment);
}

int isspice_scanner::finish_value()
{
    bool const assigned = YY_START != NLDS_VALUE;
    std::string text;
    text.swap(value_text_);
    clean_expression(text);
    std::erase(text, '\r');
    // After R= and C= the text starts with what stood between the keyword and the value: the
    // "=" and any commas around it.
    if (assigned) {
        std::size_t first = 0;
        while (first < text.size() && (text[first] == '=' || text[first] == ',')) ++first;
        text.erase(0, first);
    }
    BEGIN(LINE_START);
    value_->text = new std::string(std::move(text));
    return token::TOK_EXPRESSION;
}

int isspice_scanner::count_line_feeds() const
{
    int n = 0;
    for (int i = 0; i < yyleng; ++i)
        if (yytext[i] == '\n') ++n;
    return n;
}

void isspice_scanner::count_lines()
{
    // The end moves down one line per line feed, to the column after the last one's text.
    int const n = count_line_feeds();
    if (n == 0) return;
    int after = 0;
    while (after < yyleng && yytext[yyleng - 1 - after] != '\n') ++after;
    loc_->lines(n);
    loc_->columns(after);
    // Between lines an interrupt ends the parse (the run ends with it).
    osprey::exception::throw_if_stop_requested();
}

int isspice_scanner::code_model_word_length() const
{
    int length = 0;
    while (length < yyleng && (std::isalpha(static_cast<unsigned char>(yytext[length])) || yytext[length] == '_'))
        ++length;
    return length;
}

void isspice_scanner::keep(int length)
{
    // The location and the line-start flag follow the kept text, as they follow the head of a
    // rule with trailing context.
    loc_->columns(length - yyleng);
    yyless(length);
    if (length > 0) yy_set_bol(yytext[length - 1] == '\n');
}

void isspice_scanner::keep_name()
{
    // Name characters, as the scanner's name pattern has them: letters, digits and
    // _ ! # $ ' + - . / \ : ? @. What follows a keyword in these rules (separators, line
    // ends, ";", "=", "(") is none of them.
    static constexpr auto csNameChar = [] {
        std::array<bool, 256> table{};
        for (unsigned char c = '0'; c <= '9'; ++c) table[c] = true;
        for (unsigned char c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
        for (unsigned char c : std::string_view("_!#$'+-./\\:?@")) table[c] = true;
        return table;
    }();
    int length = 0;
    while (length < yyleng && csNameChar[static_cast<unsigned char>(yytext[length])]) ++length;
    // Keeping nothing would scan the same text again for ever.
    keep(length > 0 ? length : 1);
}

void isspice_scanner::hold_comment_line_ends()
{
    // The tokens the line breaks become when the statement does not go on: each one a line,
    // from the break to the start of the next line (the comment's own text is not counted).
    int i = 0;
    while (i < yyleng && yytext[i] != '\r' && yytext[i] != '\n') ++i;
    position at = loc_->begin;
    at.columns(i);
    for (; i < yyleng; ++i) {
        if (yytext[i] != '\n') continue;
        location line_end(at);
        line_end.end.lines(1);
        held_line_ends_.push_back(line_end);
        at = line_end.end;
    }
    loc_->begin = loc_->end = at;
}

bool isspice_scanner::keeps_held_line_ends() const
{
    if (yyleng == 1 && yytext[0] == '\r') return true;
    // Separators (and stray high bytes), line breaks, separators, then "+" (a continuation) or
    // "*" and the comment's text (another comment line).
    int i = 0;
    bool broken = false;
    for (; i < yyleng; ++i) {
        char const c = yytext[i];
        if (c == '\n') broken = true;
        else if (c != ' ' && c != '\t' && c != ',' && c != '=' && c != '\r' && (static_cast<unsigned char>(c) & 0x80) == 0) break;
    }
    if (!broken || i == yyleng) return false;
    if (yytext[i] == '+') return i == yyleng - 1;
    if (yytext[i] != '*') return false;
    for (int j = i; j < yyleng; ++j)
        if (yytext[j] == '\n' || yytext[j] == '\r') return false;
    return true;
}

int isspice_scanner::release_line_end()
{
    *loc_ = held_line_ends_.front();
    held_line_ends_.pop_front();
    releasing_ = true;
    return token::TOK_EOL;
}

void isspice_scanner::start_brace_expression()
{
    expression_.assign(1, '{');
    brace_depth_ = 0;
    yy_push_state(BRACE_EXPRESSION);
}

void isspice_scanner::append_to_expression() { expression_.append(yytext, static_cast<std::size_t>(yyleng)); }

int isspice_scanner::close_brace()
{
    expression_ += '}';
    if (brace_depth_ > 0) {
        --brace_depth_;
        return 0;
    }
    yy_pop_state();
    std::string text;
    text.swap(expression_);
    std::erase(text, ' ');
    return expression_token(std::move(text));
}

} // namespace granite_parser_implementation
