// The syntax-error reports the dialect grammars pass on: the word the user wrote, by the kind of
// token the scanner made of it, and the expected tokens by their keywords.
#include "granite/dialect_support/dialect_driver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using granite_parser_implementation::dialect_driver;

// Would catch: a grammar token name (PARAM_L, RESISTOR) reaching the user, the word lost, a
// line end or the file's end given a word, and a control byte of the netlist reaching the
// terminal.
TEST(syntax_error_text, names_the_word_and_the_keywords) {
    struct row {
        char const* message;
        char const* word;
        char const* expected;
    };
    row const rows[] = {
        {"syntax error, unexpected PARAM_L", "l", "syntax error, unexpected \"l\""},
        {"syntax error, unexpected PARAM_DECADE", "DEC", "syntax error, unexpected \"DEC\""},
        {"syntax error, unexpected integer number", "4",
         "syntax error, unexpected integer number \"4\""},
        {"syntax error, unexpected RESISTOR", "R5", "syntax error, unexpected resistor \"R5\""},
        {"syntax error, unexpected .ENDIF", ".endif", "syntax error, unexpected \".endif\""},
        {"syntax error, unexpected end-of-line", "\n", "syntax error, unexpected end-of-line"},
        {"syntax error, unexpected end-of-file", ".END", "syntax error, unexpected end-of-file"},
        {"syntax error, unexpected identifier, expecting PARAM_DECADE or PARAM_LINEAR or "
         "PARAM_OCTAVE or PARAM_POINTS",
         "lgo",
         "syntax error, unexpected identifier \"lgo\", expecting decade or linear or octave or "
         "points"},
        {"syntax error, unexpected end-of-line, expecting identifier or PARAM_PWL_PAR", "\r\n",
         "syntax error, unexpected end-of-line, expecting identifier or pwl("},
        {"syntax error, unexpected identifier, expecting end-of-line or .ENDS", "x",
         "syntax error, unexpected identifier \"x\", expecting end-of-line or .ENDS"},
        {"syntax error, unexpected character", "\x1b",
         "syntax error, unexpected character \"\\x1B\""},
        {"syntax error", "x", "syntax error"},
    };
    for (row const& r : rows) {
        SCOPED_TRACE(r.message);
        EXPECT_EQ(dialect_driver::name_the_word(r.message, r.word), r.expected);
    }
}

} // namespace
