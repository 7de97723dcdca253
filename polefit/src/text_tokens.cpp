/*
 * Cuts text lines into pieces, strips the white space at their ends and compares words without
 * regard to case; the functions share no state and can be called in any order.
 */
#include "text_tokens.h"

#include <cctype>

namespace polefit::text {

std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && separators.find(text[i]) != std::string_view::npos)
            ++i;
        std::size_t const start = i;
        while (i < text.size() && separators.find(text[i]) == std::string_view::npos)
            ++i;
        // Trailing separators bring i to the end with nothing collected, so no empty piece is
        // added.
        if (i > start)
            out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

std::string trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    std::size_t const first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    std::size_t const last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    // The casts matter because std::tolower is undefined for negative char values other than EOF.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

} // namespace polefit::text
