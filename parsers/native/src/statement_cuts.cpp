#include "statement_cuts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

namespace granite_parser_implementation {

namespace {

// What the scanner skips as blanks before a statement's first character.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '=' || c == '\xFF';
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_word_character(char c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '_';
}

// Dot statements of one line (and its "+" continuations) that leave neither the scanner nor the
// grammar with anything pending; ".subckt" and ".ends" open and close a block, ".end" ends the
// netlist. Any other dot statement keeps the file whole.
enum class et_dot { evPlain, evOpen, evClose, evEnd, evUnknown };

et_dot dot_kind(std::string const& word) {
    static std::array<char const*, 14> const csPlain = {
        "model",   "tran", "op",    "options", "option", "param", "ic",
        "nodeset", "temp", "punch", "print",   "global", "ac",    "dc"};
    if (word == "subckt")
        return et_dot::evOpen;
    if (word == "ends")
        return et_dot::evClose;
    if (word == "end")
        return et_dot::evEnd;
    for (char const* plain : csPlain) {
        if (word == plain)
            return et_dot::evPlain;
    }
    return et_dot::evUnknown;
}

// The characters a statement line is looked at for: its end (a line feed, or the NUL after the
// text), what counts over lines (brackets, braces, quotes), what may reach past the line's end
// (brackets, a ";" comment, an escape), and what the cut refuses anywhere ("&" continuations,
// carriage returns, a NUL within the text). One table lookup a character for the rest.
enum et_mark : unsigned char {
    evNone,
    evOpenParenthesis,
    evCloseParenthesis,
    evOpenBrace,
    evCloseBrace,
    evQuote,
    evApostrophe,
    evReaching,
    evRefused,
    evLineEnd
};

constexpr std::array<unsigned char, 256> make_marks() {
    std::array<unsigned char, 256> marks{};
    marks[static_cast<unsigned char>('(')] = evOpenParenthesis;
    marks[static_cast<unsigned char>(')')] = evCloseParenthesis;
    marks[static_cast<unsigned char>('{')] = evOpenBrace;
    marks[static_cast<unsigned char>('}')] = evCloseBrace;
    marks[static_cast<unsigned char>('"')] = evQuote;
    marks[static_cast<unsigned char>('\'')] = evApostrophe;
    for (char const c : {'[', '<', ';', '^', '\\'})
        marks[static_cast<unsigned char>(c)] = evReaching;
    for (char const c : {'&', '\r'})
        marks[static_cast<unsigned char>(c)] = evRefused;
    marks[static_cast<unsigned char>('\n')] = evLineEnd;
    marks[0] = evLineEnd; // checked below: the text's end or a refused NUL
    return marks;
}

constexpr std::array<unsigned char, 256> csMarks = make_marks();

} // namespace

std::vector<statement_cut> statement_cuts(std::string const& text, std::size_t parts) {
    std::vector<statement_cut> none;
    if (parts < 2)
        return none;
    std::size_t const title_end = text.find('\n');
    if (title_end == std::string_view::npos || !is_word_character(text[0]) || text[0] == '_' ||
        std::string_view(text).substr(0, title_end).find_first_of(std::string_view("\r\0", 2)) !=
            std::string_view::npos)
        return none;

    // The cut closest after each equal share of the bytes.
    std::vector<statement_cut> cuts;
    std::size_t target = text.size() / parts;
    int depth = 0;               // open subcircuit blocks
    long parentheses = 0;        // open "(" over the lines so far
    long braces = 0;             // open "{"
    bool quoted = false;         // after an odd count of '"'
    bool apostrophes = false;    // after an odd count of "'"
    bool previous_plain = false; // the last line was a plain element statement
    bool ended = false;
    int line = 2;
    char const* const data = text.data(); // NUL at data[text.size()]
    std::size_t const size = text.size();
    std::size_t begin = title_end + 1;
    for (; begin < size && !ended; ++line) {
        std::size_t first = begin;
        while (is_blank(data[first]))
            ++first;
        char const lead = data[first];
        bool plain = false;
        std::size_t end = first;
        if (lead == '\n' || lead == '\0' || lead == '*' || lead == ';') {
            // empty, blank or comment line: nothing counts, nothing is cut beside it
            auto const* feed =
                static_cast<char const*>(std::memchr(data + first, '\n', size - first));
            end = feed != nullptr ? static_cast<std::size_t>(feed - data) : size;
            if (std::memchr(data + begin, '\r', end - begin) != nullptr ||
                std::memchr(data + begin, '\0', end - begin) != nullptr)
                return none;
        } else {
            // Nothing opened on an earlier line is still open before this one.
            bool const balanced = parentheses == 0 && braces == 0 && !quoted && !apostrophes;
            bool reaching = false;
            for (;; ++end) {
                unsigned char mark = evNone;
                while ((mark = csMarks[static_cast<unsigned char>(data[end])]) == evNone)
                    ++end;
                if (mark == evLineEnd) {
                    if (data[end] == '\0' && end != size)
                        return none;
                    break;
                }
                switch (mark) {
                case evOpenParenthesis:
                    ++parentheses;
                    break;
                case evCloseParenthesis:
                    --parentheses;
                    break;
                case evOpenBrace:
                    ++braces;
                    reaching = true;
                    break;
                case evCloseBrace:
                    --braces;
                    reaching = true;
                    break;
                case evQuote:
                    quoted = !quoted;
                    reaching = true;
                    break;
                case evApostrophe:
                    apostrophes = !apostrophes;
                    reaching = true;
                    break;
                case evReaching:
                    reaching = true;
                    break;
                default:
                    return none;
                }
            }
            if (lead == '.') {
                std::string word;
                for (std::size_t i = first + 1; i < end && is_word_character(data[i]); ++i)
                    word += static_cast<char>(data[i] | 0x20);
                switch (dot_kind(word)) {
                case et_dot::evOpen:
                    ++depth;
                    break;
                case et_dot::evClose:
                    if (--depth < 0)
                        return none;
                    break;
                case et_dot::evEnd:
                    ended = true;
                    break;
                case et_dot::evPlain:
                    break;
                case et_dot::evUnknown:
                    return none;
                }
            } else if (is_letter(lead)) {
                char const kind = static_cast<char>(lead | 0x20);
                // Current-controlled sources set the control count later polynomials read.
                if (kind == 'f' || kind == 'h')
                    return none;
                plain = !reaching;
                bool const settled = depth == 0 && balanced && previous_plain && plain;
                if (settled && begin >= target && cuts.size() + 1 < parts) {
                    cuts.push_back({begin, line});
                    target = size / parts * (cuts.size() + 1);
                }
            } else if (lead != '+') {
                return none;
            }
        }
        previous_plain = plain;
        begin = end + 1;
    }
    if (!ended || depth != 0)
        return none;
    return cuts;
}

} // namespace granite_parser_implementation
