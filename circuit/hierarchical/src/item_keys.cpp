/*
 * Text helpers for item keys: one folds a string to lower case, the other cuts a key at its
 * parentheses.
 */
#include "item_keys.h"

#include <cctype>

namespace granite::circuit::item_keys {

std::string to_lower(std::string const& text) {
    std::string lower = text;
    for (char& c : lower) {
        // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned
        // char.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// Empty pieces are kept: "a(b)" gives "a", "b" and "", and an empty key gives one empty piece.
std::vector<std::string> split_segments(std::string const& key) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    for (;;) {
        auto const cut = key.find_first_of("()", start);
        if (cut == std::string::npos) {
            pieces.push_back(key.substr(start));
            return pieces;
        }
        pieces.push_back(key.substr(start, cut - start));
        start = cut + 1;
    }
}

} // namespace granite::circuit::item_keys
