/*
 * Reads the digits after a radix letter, such as the h in 8'hff, as an unsigned 64-bit number,
 * without throwing on bad digits.
 */
#include "granite/params/expression_impl/literals.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace granite::expression_impl {

std::uint64_t radix_literal_value(std::string const& text, char radix_letter) {
    char const letter = static_cast<char>(std::tolower(static_cast<unsigned char>(radix_letter)));
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Case-insensitive: 8'HFF is 255 as 8'hff is.
        if (std::tolower(static_cast<unsigned char>(text[i])) == letter) {
            start = i + 1;
            break;
        }
    }
    if (letter == 'b') {
        std::uint64_t value = 0;
        // A character other than 1 still shifts in a 0, so 8'b1x1 reads as 5.
        for (std::size_t i = start; i < text.size(); ++i) {
            value = 2 * value + (text[i] == '1' ? 1 : 0);
        }
        return value;
    }
    int const base = letter == 'h' ? 16 : (letter == 'o' ? 8 : 10);
    std::uint64_t value = 0;
    char const* first = text.data() + start;
    char const* last = text.data() + text.size();
    auto const result = std::from_chars(first, last, value, base);
    if (result.ec == std::errc::result_out_of_range) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // from_chars stops at the first character that is no digit of the base, so 8'hfg gives 15;
    // with no digit at all the result is 0.
    return result.ec == std::errc() ? value : 0;
}

} // namespace granite::expression_impl
