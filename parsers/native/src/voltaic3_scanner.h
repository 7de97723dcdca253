// The scanner of the native netlist dialect: cuts one netlist text into the grammar's tokens.
//
//   voltaic3_scanner scanner(&stream, nullptr);
//   scanner.start_with_title();        // a main netlist; start_with_file() for an include
//   scanner.set_debug(trace);
//   while (int kind = scanner.lex(&value, &location)) ...   // 0 at the end of the input
//
// A token that hands on text stores a new string in value->text, which the caller then owns;
// every other token leaves value->text null. The grammar sets after_pins once it has read the
// pins of an element whose keywords count only after its pins. Internal failures (a token longer
// than the input buffer, a failing stream, memory exhaustion) throw scanner_failure.
#pragma once

#include "voltaic3_parser.hh"

#include <granite/dialect_support/scanner_failure.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#if !defined(yyFlexLexerOnce)
#undef yyFlexLexer
#define yyFlexLexer voltaic3_FlexLexer
#include <FlexLexer.h>
#endif

// The scanner's allocation functions (flex's yyalloc, yyrealloc and yyfree, defined with its
// rules): the dialect scanners' shared ones.
void* voltaic3_alloc(std::size_t size);
void* voltaic3_realloc(void* block, std::size_t size);
void voltaic3_free(void* block);

namespace granite_parser_implementation {

class voltaic3_scanner : public voltaic3_FlexLexer {
public:
    // Either stream may be null (standard input, standard output); nothing is ever written.
    voltaic3_scanner(std::istream* in, std::ostream* out);
    voltaic3_scanner(voltaic3_scanner const&) = delete;
    voltaic3_scanner& operator=(voltaic3_scanner const&) = delete;
    ~voltaic3_scanner() override;

    // The first line is the netlist's title.
    void start_with_title();
    // An included file: no title line.
    void start_with_file();

    // The next token's kind, 0 at the end of the input; *loc is moved to span the token.
    int lex(voltaic3_parser::semantic_type* value, voltaic3_parser::location_type* loc);

    // Throws scanner_failure instead of ending the process (token_too_long for a token that
    // does not fit the input buffer).
    void LexerError(char const* message) override;

    // Bytes of the input buffer, which one token must fit in.
    [[nodiscard]] static std::uint64_t buffer_size();

    // Element keywords (source functions, "off", controlled-source parameters) count only
    // while this is set; before, they are read as names.
    bool after_pins = false;

private:
    // The token of the matched keyword by the naming rule (k gives PARAM_K).
    [[nodiscard]] int keyword_token() const;
    int text_token(int kind);
    int lower_token(int kind);
    int element_keyword(int keyword, int otherwise);
    int source_function(int keyword, int otherwise);
    int expression_token();
    int cleaned_text_token(int kind);
    [[nodiscard]] int count_line_feeds() const;
    void count_lines();
    void continuation_line();
    // Rules match what follows a token (an "=" after a keyword, a subscript after a name) as
    // part of their text and give it back here, so the scanner needs no variable-length
    // trailing context: the first length characters stay the token, the rest is scanned again.
    void keep(int length);
    // Keeps the leading name (or keyword) of the match.
    void keep_name();
    // Keeps the match up to the first mark, and extra characters more.
    void keep_through(char mark, int extra);
    // Keeps comment lines up to the line feeds before a "+" continuation.
    void keep_before_continuation();

    // The input buffer of the first call, held at its size (flex no longer owns it).
    void hold_input_buffer();
    struct free_buffer {
        void operator()(char* buffer) const noexcept;
    };
    std::unique_ptr<char, free_buffer> input_buffer_;

    voltaic3_parser::semantic_type* value_ = nullptr;
    voltaic3_parser::location_type* loc_ = nullptr;
};

} // namespace granite_parser_implementation
