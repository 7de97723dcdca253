#include "text.h"

namespace granite_parser_implementation {

void lower_case_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

std::string lower_copy(std::string text) {
    lower_case_ascii(text);
    return text;
}

std::string remove_line_joins(char const* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char const c = text[i];
        if (c == '\t' || c == '\r')
            continue;
        if (c == '\n' && i + 1 < length && text[i + 1] == '+') {
            ++i;
            continue;
        }
        out.push_back(c);
    }
    return out;
}

} // namespace granite_parser_implementation
