    /* ---- Catch-all rules: every byte is matched, the grammar rejects what does not fit ---- */

<*>.                                          { return text_token(token::TOK_CHAR); }

    /* The end of the input ends the line first: every input ends with "end-of-line" and then
     * the end. */
<<EOF>>                                       {
                                                  final_eol_sent_ = !final_eol_sent_;
                                                  if (final_eol_sent_) return token::TOK_EOL;
                                                  return token::TOK_END;
                                              }

%%

void* yyalloc(yy_size_t size) { return granite_parser_implementation::scanner_alloc(size); }

void yyfree(void* block) { granite_parser_implementation::scanner_free(block); }

void* yyrealloc(void* block, yy_size_t size) { return granite_parser_implementation::scanner_realloc(block, size); }

namespace granite_parser_implementation {

spectre_scanner::spectre_scanner(std::istream* in, std::ostream* out) : spectre_FlexLexer(in, out) {}

spectre_scanner::~spectre_scanner() = default;

void spectre_scanner::start_with_title() { BEGIN(TITLE_LINE); }

void spectre_scanner::start_with_file() { BEGIN(NETLIST); }

void spectre_scanner::LexerError(char const* message)
{
    // The token starts where the last one ended.
    throw_scanner_failure(message, loc_ != nullptr && loc_->end.line > 0 ? static_cast<std::uint64_t>(loc_->end.line) : 1);
}

std::uint64_t spectre_scanner::buffer_size() { return YY_BUF_SIZE; }

void spectre_scanner::free_buffer::operator()(char* buffer) const noexcept { yyfree(buffer); }

void spectre_scanner::hold_input_buffer()
{
    // flex enlarges a buffer it owns when a token outgrows it; a buffer it does not own it
    // refuses to enlarge ("input buffer overflow"), which LexerError reports. The scanner takes
    // the buffer flex made for the first call over, and frees it itself.
    YY_BUFFER_STATE const buffer = YY_CURRENT_BUFFER;
    input_buffer_.reset(buffer->yy_ch_buf);
    buffer->yy_is_our_buffer = 0;
}

int spectre_scanner::text_token(int kind)
{
    value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
    return kind;
}

int spectre_scanner::joined_token(int kind)
{
    value_->text = new std::string(remove_line_joins(yytext, static_cast<std::size_t>(yyleng)));
    return kind;
}

void spectre_scanner::count_lines()
{
    // The end moves down one line per line feed, to the column after the last one's text.
    int n = 0;
    for (int i = 0; i < yyleng; ++i)
        if (yytext[i] == '\n') ++n;
    if (n == 0) return;
    int after = 0;
    while (after < yyleng && yytext[yyleng - 1 - after] != '\n') ++after;
    loc_->lines(n);
    loc_->columns(after);
    // Between lines an interrupt ends the parse (the run ends with it).
    osprey::exception::throw_if_stop_requested();
}

void spectre_scanner::keep(int length)
{
    // The location and the line-start flag follow the kept text, as they follow the head of a
    // rule with trailing context.
    loc_->columns(length - yyleng);
    yyless(length);
    yy_set_bol(length > 0 && yytext[length - 1] == '\n');
}

void spectre_scanner::keep_name(int extra)
{
    auto const name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    auto const escaped = [](char c) {
        return c == ' ' || ((c >= '!' && c <= '~') && std::string_view("!=^~`\\").find(c) == std::string_view::npos);
    };
    int length = 0;
    while (length < yyleng) {
        char const c = yytext[length];
        if (name_char(c)) {
            ++length;
        } else if (c == '.' && length + 1 < yyleng && name_char(yytext[length + 1])) {
            ++length;
        } else if (c == '\\' && length + 1 < yyleng && escaped(yytext[length + 1])) {
            length += 2;
        } else {
            break;
        }
    }
    keep(length + extra);
}

void spectre_scanner::keep_word(char const* word)
{
    std::string_view const text(yytext, static_cast<std::size_t>(yyleng));
    std::size_t const at = text.find(word);
    keep(static_cast<int>(at + std::string_view(word).size()));
}

void spectre_scanner::push(int state)
{
    ++depth_;
    yy_push_state(state);
}

void spectre_scanner::pop()
{
    // flex ends the process on a pop of an empty stack.
    if (depth_ == 0) {
        BEGIN(NETLIST);
        return;
    }
    --depth_;
    yy_pop_state();
}

} // namespace granite_parser_implementation
