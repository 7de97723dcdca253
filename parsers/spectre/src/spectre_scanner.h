// The scanner of the Spectre dialect: cuts one netlist text into the grammar's tokens.
//
//   spectre_scanner scanner(&stream, nullptr);
//   scanner.start_with_title();        // a main netlist; start_with_file() for an include
//   scanner.set_debug(trace);
//   while (int kind = scanner.lex(&value, &location)) ...   // 0 at the end of the input
//
// Names and keywords are case-sensitive. Most statement keywords count only at the start of a
// line; a line end returns the scanner to the netlist state. A token that hands on text stores
// a new string in value->text, which the caller then owns; every other token leaves it null.
// Internal failures (a token longer than the input buffer, memory exhaustion, a read error)
// throw scanner_failure.
#pragma once

#include "spectre_parser.hh"

#include <granite/dialect_support/scanner_failure.h>

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#if !defined(yyFlexLexerOnce)
#undef yyFlexLexer
#define yyFlexLexer spectre_FlexLexer
#include <FlexLexer.h>
#endif

// The scanner's allocation functions (flex's yyalloc, yyrealloc and yyfree, defined with its
// rules): the dialect scanners' shared ones.
void* spectre_alloc(std::size_t size);
void* spectre_realloc(void* block, std::size_t size);
void spectre_free(void* block);

namespace granite_parser_implementation {

class spectre_scanner : public spectre_FlexLexer {
public:
    // Either stream may be null (standard input, standard output); nothing is ever written.
    spectre_scanner(std::istream* in, std::ostream* out);
    spectre_scanner(spectre_scanner const&) = delete;
    spectre_scanner& operator=(spectre_scanner const&) = delete;
    ~spectre_scanner() override;

    // The first line is the netlist's title.
    void start_with_title();
    // An included file: no title line.
    void start_with_file();

    // The next token's kind, 0 at the end of the input; *loc is moved to span the token. Every
    // input ends with "end-of-line", then 0.
    int lex(spectre_parser::semantic_type* value, spectre_parser::location_type* loc);

    // Throws scanner_failure instead of ending the process (token_too_long for a token that
    // does not fit the input buffer).
    void LexerError(char const* message) override;

    // Bytes of the input buffer, which one token (with what a rule looks at after it) must fit.
    [[nodiscard]] static std::uint64_t buffer_size();

private:
    int text_token(int kind);
    // The token's text with its line joins removed (quoted strings, braced expressions).
    int joined_token(int kind);
    // The first length characters stay the token, the rest is scanned again.
    void keep(int length);
    // Keeps the leading name of the match and `extra` characters after it (what a name rule
    // looked at after that goes back).
    void keep_name(int extra = 0);
    // Keeps the match without its leading blanks' tail: the word and the blanks before it.
    void keep_word(char const* word);
    // Moves the end of the location over the line feeds of the match.
    void count_lines();
    // Start states pushed and popped with a depth of their own: a pop with nothing pushed stays
    // in the netlist state (the grammar then reports the stray token).
    void push(int state);
    void pop();

    void hold_input_buffer();
    struct free_buffer {
        void operator()(char* buffer) const noexcept;
    };
    std::unique_ptr<char, free_buffer> input_buffer_;

    spectre_parser::semantic_type* value_ = nullptr;
    spectre_parser::location_type* loc_ = nullptr;
    std::uint64_t depth_ = 0;
    // Toggled at each end of input: the first gives "end-of-line", the next the end.
    bool final_eol_sent_ = false;
};

} // namespace granite_parser_implementation
