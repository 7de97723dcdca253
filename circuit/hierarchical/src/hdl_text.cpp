/*
 * Cuts HDL text into tokens and cleans or converts single tokens. The functions keep no state and
 * return new values, so callers can combine them in any order; split and trim share one test for
 * white space.
 */
#include "hdl_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

namespace granite::circuit::hierarchy::hdl_text {

namespace {

// The cast matters because std::isspace is undefined for negative char values, which bytes above
// 127 can be.
bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

} // namespace

std::vector<std::string> split(std::string const& text, char const* kept) {
    std::vector<std::string> tokens;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) {
            tokens.push_back(std::move(current));
            current.clear();
        }
    };
    // With kept "()", the text "a (b" gives "a", "(", "b". A null character is tested first
    // because strchr would match it against the terminator of kept.
    for (char c : text) {
        if (is_space(c)) {
            flush();
        } else if (c != '\0' && std::strchr(kept, c) != nullptr) {
            flush();
            tokens.emplace_back(1, c);
        } else {
            current += c;
        }
    }
    flush();
    return tokens;
}

std::string trim(std::string const& text) {
    auto const first = std::find_if_not(text.begin(), text.end(), is_space);
    // For all-blank text last comes before first, hence the comparison below.
    auto const last = std::find_if_not(text.rbegin(), text.rend(), is_space).base();
    return first < last ? std::string(first, last) : std::string();
}

std::string unescape(std::string const& token) {
    return !token.empty() && token.front() == '\\' ? token.substr(1) : token;
}

std::optional<std::uint64_t> canonical_unsigned(std::string const& text) {
    // "0" passes, "07" does not.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace granite::circuit::hierarchy::hdl_text
