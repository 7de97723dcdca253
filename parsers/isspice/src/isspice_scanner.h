// The scanner of the IsSpice dialect: cuts one netlist text into the grammar's tokens.
//
//   isspice_scanner scanner(&stream, nullptr);
//   scanner.start_with_title();        // a main netlist; start_with_file() for an include
//   scanner.set_debug(trace);
//   while (int kind = scanner.lex(&value, &location)) ...   // 0 at the end of the input
//
// The first word of a line chooses the statement's start condition, whose keywords count for
// the rest of the line (continuation lines included). A token that hands on text stores a new
// string in value->text, which the caller then owns; every other token leaves it null. The
// grammar sets keyword_mode once it has read the leading part of an element whose keywords
// count only after its pins, and clears it at the end of the element. Internal failures (a
// token longer than the input buffer, memory exhaustion) throw scanner_failure.
#pragma once

#include "isspice_parser.hh"

#include <granite/dialect_support/scanner_failure.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#if !defined(yyFlexLexerOnce)
#undef yyFlexLexer
#define yyFlexLexer isspice_FlexLexer
#include <FlexLexer.h>
#endif

// The scanner's allocation functions (flex's yyalloc, yyrealloc and yyfree, defined with its
// rules): the dialect scanners' shared ones.
void* isspice_alloc(std::size_t size);
void* isspice_realloc(void* block, std::size_t size);
void isspice_free(void* block);

namespace granite_parser_implementation {

class isspice_scanner : public isspice_FlexLexer {
public:
    // Either stream may be null (standard input, standard output); nothing is ever written.
    isspice_scanner(std::istream* in, std::ostream* out);
    isspice_scanner(isspice_scanner const&) = delete;
    isspice_scanner& operator=(isspice_scanner const&) = delete;
    ~isspice_scanner() override;

    // The first line is the netlist's title.
    void start_with_title();
    // An included file: no title line.
    void start_with_file();

    // The next token's kind, 0 at the end of the input; *loc is moved to span the token. Every
    // input ends with "end-of-line", then 0.
    int lex(isspice_parser::semantic_type* value, isspice_parser::location_type* loc);

    // Throws scanner_failure instead of ending the process (token_too_long for a token that
    // does not fit the input buffer).
    void LexerError(char const* message) override;

    // Bytes of the input buffer, which one token (with what a rule looks at after it) must fit.
    [[nodiscard]] static std::uint64_t buffer_size();

    // Element keywords (DC, AC, the waveforms, OFF, ...) count only while this is set; before,
    // the same words are names.
    bool keyword_mode = false;

private:
    int text_token(int kind);
    int lower_token(int kind);
    // The keyword while the pins are complete, else the word as a name (lower-cased).
    int pins_word(int keyword, int otherwise);
    // As pins_word, and a waveform keyword starts the waveform's condition.
    int waveform_word(int keyword, int otherwise);
    int expression_token(std::string text);
    // A comment directive matched with its whole line: keeps the "*", the "#" and the word.
    void keep_directive(int word_length);
    // The rest of the statement as one value (R=, C=, and V= or I= of a B element): collected
    // over its continuation lines in the condition given, then cleaned and handed on as one
    // expression when the statement ends; the scanner is then at the start of a line.
    void start_value_capture(int condition);
    void append_value_text();
    int finish_value();
    [[nodiscard]] int count_line_feeds() const;
    void count_lines();
    // Rules match what follows a keyword (an "=", a parenthesised group) as part of their text
    // and give it back here, so the scanner needs no variable-length trailing context: the
    // first length characters stay the token, the rest is scanned again.
    void keep(int length);
    // Keeps the leading name (or keyword) of the match.
    void keep_name();
    // The length of the code-model word that begins the match (letters and "_").
    [[nodiscard]] int code_model_word_length() const;

    // A line break followed by a comment line: whether the statement goes on ("+" after the
    // comment lines) is known only at the next line that is not a comment, so the line ends
    // wait (as the end-of-line tokens they become otherwise) until then. One line at a time,
    // so that a block of comment lines is read in linear time.
    void hold_comment_line_ends();
    // The matched text goes on with the held line ends undecided: another comment line after a
    // break, a continuation or a carriage return.
    [[nodiscard]] bool keeps_held_line_ends() const;
    // Gives the first held line end to the parser (with its location).
    int release_line_end();

    // The brace expression being collected, and its open inner braces: each scanner its own,
    // so that parses on several threads do not meet.
    void start_brace_expression();
    void append_to_expression();
    int close_brace();

    // The input buffer of the first call, held at its size (flex no longer owns it).
    void hold_input_buffer();
    struct free_buffer {
        void operator()(char* buffer) const noexcept;
    };
    std::unique_ptr<char, free_buffer> input_buffer_;

    isspice_parser::semantic_type* value_ = nullptr;
    isspice_parser::location_type* loc_ = nullptr;
    std::deque<isspice_parser::location_type> held_line_ends_;
    bool releasing_ = false;
    std::string expression_;
    std::string value_text_;
    int brace_depth_ = 0;
    // A bus name on an X or A line was just read: its "[" opens the index, not a port vector.
    bool bus_index_follows_ = false;
    // Toggled at each end of input: the first gives "end-of-line", the next the end.
    bool final_eol_sent_ = false;
};

} // namespace granite_parser_implementation
