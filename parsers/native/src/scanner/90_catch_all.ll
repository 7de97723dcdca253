    /* ---- Catch-all rules: every byte is matched, the grammar rejects what does not fit ---- */

("$"|"/"|"{"|"}"|"./"|"../"|"~"|"~/")         { return text_token(token::FILENAME_PIECE); }
<*>.                                          { return text_token(token::TOK_CHARACTER); }
<*>\n                                         { loc_->lines(1); }

%%

// flex's allocation functions: the shared ones of the dialect scanners (the input buffer is
// mapped on its own).
void* yyalloc(yy_size_t size) { return granite_parser_implementation::scanner_alloc(size); }

void yyfree(void* block) { granite_parser_implementation::scanner_free(block); }

void* yyrealloc(void* block, yy_size_t size) { return granite_parser_implementation::scanner_realloc(block, size); }

namespace granite_parser_implementation {

voltaic3_scanner::voltaic3_scanner(std::istream* in, std::ostream* out) : voltaic3_FlexLexer(in, out) {}

voltaic3_scanner::~voltaic3_scanner() = default;

void voltaic3_scanner::start_with_title() { BEGIN(TITLE_SC); }

void voltaic3_scanner::start_with_file() { BEGIN(FILE_START_SC); }

void voltaic3_scanner::LexerError(char const* message)
{
    // The token starts where the last one ended.
    throw_scanner_failure(message, loc_ != nullptr && loc_->end.line > 0 ? static_cast<std::uint64_t>(loc_->end.line) : 1);
}

std::uint64_t voltaic3_scanner::buffer_size() { return YY_BUF_SIZE; }

void voltaic3_scanner::free_buffer::operator()(char* buffer) const noexcept { yyfree(buffer); }

void voltaic3_scanner::hold_input_buffer()
{
    // flex enlarges a buffer it owns when a token outgrows it; a buffer it does not own it
    // refuses to enlarge ("input buffer overflow"), which LexerError reports. The scanner takes
    // the buffer flex made for the first call over, and frees it itself.
    YY_BUFFER_STATE const buffer = YY_CURRENT_BUFFER;
    input_buffer_.reset(buffer->yy_ch_buf);
    buffer->yy_is_our_buffer = 0;
}

int voltaic3_scanner::text_token(int kind)
{
    value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
    return kind;
}

int voltaic3_scanner::lower_token(int kind)
{
    value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
    lower_case_ascii(*value_->text);
    return kind;
}

int voltaic3_scanner::element_keyword(int keyword, int otherwise)
{
    if (after_pins) return keyword;
    return lower_token(otherwise);
}

int voltaic3_scanner::source_function(int keyword, int otherwise)
{
    if (!after_pins) return lower_token(otherwise);
    BEGIN(SOURCE_FUNCTION_SC);
    return keyword;
}

int voltaic3_scanner::expression_token()
{
    // An expression on one line has no line feed to count and no join to take out: its text is
    // the token's as it stands.
    char const* const begin = yytext;
    if (std::none_of(begin, begin + yyleng, [](char c) { return c == '\t' || c == '\r' || c == '\n'; })) {
        value_->text = make_token_text(yytext, static_cast<std::size_t>(yyleng));
        return token::TOK_EXPRESSION;
    }
    count_lines();
    return cleaned_text_token(token::TOK_EXPRESSION);
}

int voltaic3_scanner::cleaned_text_token(int kind)
{
    value_->text = new std::string(remove_line_joins(yytext, static_cast<std::size_t>(yyleng)));
    if (kind == token::TOK_OPTIONS_PARAMETERS) count_lines();
    return kind;
}

int voltaic3_scanner::count_line_feeds() const
{
    int n = 0;
    for (int i = 0; i < yyleng; ++i)
        if (yytext[i] == '\n') ++n;
    return n;
}

void voltaic3_scanner::count_lines()
{
    int const n = count_line_feeds();
    if (n > 0) loc_->lines(n);
    // Between lines an interrupt ends the parse (the run ends with it).
    if (n > 0) osprey::exception::throw_if_stop_requested();
}

void voltaic3_scanner::continuation_line()
{
    count_lines();
    loc_->columns(1);
    loc_->step();
}

void voltaic3_scanner::keep(int length)
{
    // The location and the line-start flag follow the kept text, as they follow the head of a
    // rule with trailing context.
    loc_->columns(length - yyleng);
    yyless(length);
    if (length > 0) yy_set_bol(yytext[length - 1] == '\n');
}

void voltaic3_scanner::keep_name()
{
    // Name characters: letters, digits and _ ! $ ' + - . / \ : @. What follows a name in these
    // rules (blanks, line ends, "&", ";", "=", "(", "[", "<") is none of them.
    static constexpr auto csNameChar = [] {
        std::array<bool, 256> table{};
        for (unsigned char c = '0'; c <= '9'; ++c) table[c] = true;
        for (unsigned char c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
        for (unsigned char c : std::string_view("_!$'+-./\\:@")) table[c] = true;
        return table;
    }();
    int length = 0;
    while (length < yyleng && csNameChar[static_cast<unsigned char>(yytext[length])]) ++length;
    keep(length);
}

void voltaic3_scanner::keep_through(char mark, int extra)
{
    keep(static_cast<int>(std::strchr(yytext, mark) - yytext) + extra);
}

void voltaic3_scanner::keep_before_continuation()
{
    // The match ends in line feeds, optional blanks and "+"; the kept text ends before those
    // line feeds (the last comment line's own text holds none).
    int length = yyleng - 1;
    while (length > 0 && yytext[length - 1] != '\n') --length;
    while (length > 0 && yytext[length - 1] == '\n') --length;
    keep(length);
}

} // namespace granite_parser_implementation

namespace granite_parser_implementation {

namespace {

// Keyword text -> token of the naming rule (the keyword k gives PARAM_K), from the grammar's
// own token names, so that the table cannot drift from the grammar.
std::unordered_map<std::string, int> make_keyword_table()
{
    std::unordered_map<std::string, int> table;
    using kind = voltaic3_parser::symbol_kind;
    for (int k = 0; k < kind::YYNTOKENS; ++k) {
        std::string const name = voltaic3_parser::symbol_name(static_cast<kind::symbol_kind_type>(k));
        if (name.rfind("PARAM_", 0) == 0) table.emplace(lower_copy(name.substr(6)), k);
    }
    return table;
}

} // namespace

int voltaic3_scanner::keyword_token() const
{
    static std::unordered_map<std::string, int> const csKeywords = make_keyword_table();
    auto const found = csKeywords.find(lower_copy(std::string(yytext, static_cast<std::size_t>(yyleng))));
    if (found == csKeywords.end())
        throw scanner_failure("no keyword token for \"" + std::string(yytext, static_cast<std::size_t>(yyleng)) + "\"");
    return found->second;
}

} // namespace granite_parser_implementation
