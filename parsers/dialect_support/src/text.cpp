#include "granite/dialect_support/text.h"

#include <algorithm>
#include <cctype>

namespace granite_parser_implementation {

std::string lower_copy(std::string text) {
    lower_case_ascii(text);
    return text;
}

namespace text_detail {

[[gnu::tls_model("initial-exec")]] constinit thread_local token_text_stock glTokenTexts{};

} // namespace text_detail

namespace {

using text_detail::glTokenTexts;
using text_detail::token_text_stock;

struct token_text_release {
    token_text_release() = default;
    token_text_release(token_text_release const&) = delete;
    token_text_release& operator=(token_text_release const&) = delete;
    ~token_text_release() {
        token_text_stock& stock = glTokenTexts;
        for (std::size_t i = 0; i < stock.count; ++i)
            delete stock.items[i];
        stock.count = 0;
        // Both: the inline path keeps a text only while a release is still to come.
        stock.release_registered = false;
        stock.released = true;
    }
};

// The first text a thread keeps makes the thread's release (once, out of the token path).
[[gnu::noinline]] void register_token_text_release() {
    [[maybe_unused]] static thread_local token_text_release release;
    glTokenTexts.release_registered = true;
}

} // namespace

namespace text_detail {

std::string* make_new_token_text(char const* text, std::size_t length) {
    return new std::string(text, length);
}

void keep_or_free_token_text(std::string* text) noexcept {
    token_text_stock& stock = glTokenTexts;
    if (stock.count == token_text_stock::csSize || text->capacity() > token_text_stock::csLongest ||
        stock.released) {
        delete text;
        return;
    }
    if (!stock.release_registered)
        register_token_text_release();
    text->clear();
    stock.items[stock.count++] = text;
}

} // namespace text_detail

std::string remove_line_joins(char const* text, std::size_t length) {
    // Most texts (every expression of a netlist on one line) hold none of the three: one scan
    // and one copy instead of a character at a time.
    char const* const end = text + length;
    if (std::none_of(text, end, [](char c) { return c == '\t' || c == '\r' || c == '\n'; }))
        return std::string(text, length);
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

void clean_expression(std::string& text) {
    std::string joined;
    joined.reserve(text.size());
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
            ++first;
        while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
            --last;
        // A comment line inside the expression; a continuation line loses its "+".
        if (first < last && text[first] != '*') {
            if (text[first] == '+')
                ++first;
            joined.append(text, first, last - first);
        }
        start = end + 1;
    }
    std::size_t const open = joined.find('{');
    if (open != std::string::npos)
        joined.erase(open, 1);
    std::size_t const close = joined.rfind('}');
    if (close != std::string::npos)
        joined.erase(close, 1);
    text.clear();
    for (char const c : joined) {
        if (c == '\t' || c == ' ')
            continue;
        if (c == '{')
            text += '(';
        else if (c == '}')
            text += ')';
        else
            text += c;
    }
    lower_case_ascii(text);
}

} // namespace granite_parser_implementation
