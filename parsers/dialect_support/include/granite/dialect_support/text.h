// Text helpers of the dialect scanners and grammar actions: lower-casing, the token texts a
// thread reuses, and the joins of texts continued over lines.
#pragma once

#include <cstddef>
#include <string>

namespace granite_parser_implementation {

// Every ASCII upper-case letter becomes lower case; other bytes stay. Inline: the scanner and
// the grammar lower-case a name or keyword at nearly every statement, most of a few characters,
// where the call cost as much as the loop.
inline void lower_case_ascii(std::string& text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}
[[nodiscard]] std::string lower_copy(std::string text);

// Token texts: the scanner makes one at nearly every token and the grammar's actions free it a
// few tokens later; each thread keeps a few freed ones for the next tokens, which saves an
// allocation and a free a token. make_token_text is `new std::string(text, length)`; a text
// from it may still be freed with delete.
[[nodiscard]] inline std::string* make_token_text(char const* text, std::size_t length);
// Takes the text back for a later token (or frees it); null does nothing.
inline void return_token_text(std::string* text) noexcept;

namespace text_detail {

// The freed token texts a thread keeps. Few tokens are in flight at once (a statement's names
// and values until its rule is reduced), so a small stock meets nearly every request; texts
// that grew long are freed rather than kept. Trivially destructible: a thread variable with a
// destructor is reached through a guard of its own, which costs the loader's look-up at every
// access; the texts kept are freed by a release made when the thread keeps its first text.
struct token_text_stock {
    static constexpr std::size_t csSize = 8;
    static constexpr std::size_t csLongest = 64;
    std::string* items[csSize];
    std::size_t count;
    bool release_registered; // the thread's release exists and has not run
    bool released;           // the release has run: the thread is ending, nothing more is kept
};

// Initial-exec: one load from the thread pointer where the dynamic model called the loader's
// look-up at every token (the plug-in's few bytes of thread storage are there when it loads).
// Constant-initialised, so that the scanner and the grammar read it in place, without the
// wrapper call of a thread variable defined elsewhere.
extern constinit thread_local token_text_stock glTokenTexts [[gnu::tls_model("initial-exec")]];

// The paths off the common one: an empty stock, a full one, a long text, the thread's end.
[[nodiscard]] std::string* make_new_token_text(char const* text, std::size_t length);
void keep_or_free_token_text(std::string* text) noexcept;

} // namespace text_detail

// Inline: the scanner makes a text at nearly every token, the grammar gives it back a few tokens
// later.
inline std::string* make_token_text(char const* text, std::size_t length) {
    text_detail::token_text_stock& stock = text_detail::glTokenTexts;
    if (stock.count == 0)
        return text_detail::make_new_token_text(text, length);
    std::string* const kept = stock.items[--stock.count];
    // Kept texts are empty (return_token_text clears them): an append, which copies without
    // the overlap and size checks of a replacing assign.
    kept->append(text, length);
    return kept;
}

inline void return_token_text(std::string* text) noexcept {
    if (text == nullptr)
        return;
    text_detail::token_text_stock& stock = text_detail::glTokenTexts;
    if (stock.count == text_detail::token_text_stock::csSize ||
        text->capacity() > text_detail::token_text_stock::csLongest || !stock.release_registered) {
        text_detail::keep_or_free_token_text(text);
        return;
    }
    text->clear();
    stock.items[stock.count++] = text;
}

// The text without tabs and carriage returns, and without each line feed that a "+" follows
// directly (together with that "+"): how a quoted or braced text continued over lines reads.
[[nodiscard]] std::string remove_line_joins(char const* text, std::size_t length);

// An expression as a dialect's scanner collected it (braces, continuation lines, comment lines
// between them), rewritten in place into the text the expression parser reads: pieces split at
// the line feeds and trimmed, comment pieces ("*" first) dropped, a leading "+" of a piece
// removed, the rest joined; tabs removed, the first "{" and the last "}" removed, the other
// braces made parentheses, blanks removed, lower-cased. An empty text stays empty.
void clean_expression(std::string& text);

} // namespace granite_parser_implementation
