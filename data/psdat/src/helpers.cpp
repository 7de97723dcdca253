/*
 * Compares texts without regard to case and turns decimal or hexadecimal text into 64-bit numbers.
 * Both number functions share parse(), which differs between them only by the base and the 0x
 * prefix. Bad input raises no error: parsing stops at the first character that is no digit, and
 * text without digits gives 0.
 */
#include "psdatapi/helpers.h"

#include <cctype>
#include <limits>

namespace psdatapi {

// "ab" and "AB" count as equal, and a text sorts before a longer one that it begins: "ab" before
// "abc".
bool str_iless::operator()(std::string const& a, std::string const& b) const {
    std::size_t const n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto const ca = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(a[i])));
        auto const cb = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(b[i])));
        if (ca != cb) {
            return ca < cb;
        }
    }
    return a.size() < b.size();
}

namespace {

int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') {
        v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        v = c - 'A' + 10;
    }
    // Filters by base: 'f' is 15, a digit in base 16 but -1 in base 10. The -1 of an unknown
    // character passes through unchanged.
    return v < base ? v : -1;
}

// Reads a number as formatted stream input does: white space, an optional sign, digits;
// saturates at the largest value.
std::uint64_t parse(std::string const& text, int base) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The prefix is skipped only when a hex digit follows. "0x1F" gives 31, while "0xg" is read as
    // the digit 0 and stops at the x.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' &&
        (text[i + 1] == 'x' || text[i + 1] == 'X') && i + 2 < text.size() &&
        digit_value(text[i + 2], 16) >= 0) {
        i += 2;
    }
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        int const d = digit_value(text[i], base);
        if (d < 0) {
            break;
        }
        any = true;
        auto const b = static_cast<std::uint64_t>(base);
        // Tests before multiplying, since the product itself could wrap. In base 10,
        // 18446744073709551615 still passes, while a last digit of 6 saturates, even after a minus
        // sign.
        if (value > (top - static_cast<std::uint64_t>(d)) / b) {
            return top;
        }
        value = value * b + static_cast<std::uint64_t>(d);
    }
    if (!any) {
        return 0;
    }
    // Negative input wraps round as unsigned arithmetic does: "-1" becomes the largest value.
    return negative ? static_cast<std::uint64_t>(0) - value : value;
}

} // namespace

std::uint64_t str2size_t(std::string const& text) {
    return parse(text, 10);
}

std::uint64_t hexstr2size_t(std::string const& text) {
    return parse(text, 16);
}

} // namespace psdatapi
