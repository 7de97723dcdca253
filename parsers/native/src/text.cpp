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

namespace {

// The freed token texts a thread keeps. Few tokens are in flight at once (a statement's names
// and values until its rule is reduced), so a small stock meets nearly every request; texts
// that grew long are freed rather than kept. Trivially destructible: a thread variable with a
// destructor is reached through a guard of its own, which costs the loader's look-up at every
// access; the texts kept are freed by token_text_release when the thread ends.
struct token_text_stock {
    static constexpr std::size_t csSize = 8;
    static constexpr std::size_t csLongest = 64;
    std::string* items[csSize];
    std::size_t count;
    bool release_registered; // the thread's token_text_release exists
    bool released;           // ... and has run: the thread is ending, nothing more is kept
};

// Initial-exec: one load from the thread pointer where the dynamic model called the loader's
// look-up at every token (the plug-in's few bytes of thread storage are there when it loads).
[[gnu::tls_model("initial-exec")]] constinit thread_local token_text_stock glTokenTexts{};

struct token_text_release {
    token_text_release() = default;
    token_text_release(token_text_release const&) = delete;
    token_text_release& operator=(token_text_release const&) = delete;
    ~token_text_release() {
        token_text_stock& stock = glTokenTexts;
        for (std::size_t i = 0; i < stock.count; ++i)
            delete stock.items[i];
        stock.count = 0;
        stock.released = true;
    }
};

// The first text a thread keeps makes the thread's release (once, out of the token path).
[[gnu::noinline]] void register_token_text_release() {
    [[maybe_unused]] static thread_local token_text_release release;
    glTokenTexts.release_registered = true;
}

} // namespace

std::string* make_token_text(char const* text, std::size_t length) {
    token_text_stock& stock = glTokenTexts;
    if (stock.count == 0)
        return new std::string(text, length);
    std::string* const kept = stock.items[--stock.count];
    // Kept texts are empty (return_token_text clears them): an append, which copies without
    // the overlap and size checks of a replacing assign.
    kept->append(text, length);
    return kept;
}

void return_token_text(std::string* text) noexcept {
    if (text == nullptr)
        return;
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
