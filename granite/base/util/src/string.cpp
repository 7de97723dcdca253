#include "granite/util/string.h"

#include <boost/format.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace granite::util::string {

namespace {

bool is_blank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void throw_not_a_number(std::string_view copy) {
    throw std::runtime_error("string_to_double(\"" + std::string(copy) + "\")");
}

// Length of the decimal number at the start of text, 0 when there is none. Parsed by hand so
// that the result does not depend on what a library's stream extraction accepts (hexadecimal
// floats, "inf", "nan"), which would swallow suffixes such as the "f" of "1f".
std::size_t decimal_prefix(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    // An exponent counts only when digits follow it: "1e" and "1ex" read as 1 and a suffix.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
            ++j;
        }
        if (j < text.size() && is_digit(text[j])) {
            while (j < text.size() && is_digit(text[j])) {
                ++j;
            }
            i = j;
        }
    }
    return i;
}

// True when the decimal number (already known to be out of range) is too large rather than
// too small: its decimal exponent, counted from the first significant digit, is positive.
bool overflows(std::string_view number) {
    bool seen_point = false;
    bool found = false;
    long long exponent = 0;
    std::size_t i = 0;
    if (number[i] == '+' || number[i] == '-') {
        ++i;
    }
    long long integer_digits = 0;
    long long leading_fraction_zeros = 0;
    for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
        char const c = number[i];
        if (c == '.') {
            seen_point = true;
        } else if (!found && c == '0') {
            if (seen_point) {
                ++leading_fraction_zeros;
            }
        } else {
            found = true;
            if (!seen_point) {
                ++integer_digits;
            }
        }
    }
    if (i < number.size()) {
        std::string_view const digits = number.substr(i + 1);
        long long value = 0;
        bool negative = false;
        std::size_t k = 0;
        if (k < digits.size() && (digits[k] == '+' || digits[k] == '-')) {
            negative = digits[k] == '-';
            ++k;
        }
        for (; k < digits.size(); ++k) {
            if (value < 1000000000LL) {
                value = value * 10 + (digits[k] - '0');
            }
        }
        exponent = negative ? -value : value;
    }
    // Decimal exponent of the first significant digit.
    long long const position =
        integer_digits > 0 ? integer_digits - 1 : -(leading_fraction_zeros + 1);
    return found && position + exponent > 0;
}

struct scale_entry {
    std::string_view suffix;
    double factor;
};

// Longer suffixes first, so that "meg" and "mil" win over "m".
constexpr std::array<scale_entry, 11> csScales{{
    {"meg", 1e6},
    {"mil", 25.4e-6},
    {"f", 1e-15},
    {"p", 1e-12},
    {"n", 1e-9},
    {"u", 1e-6},
    {"m", 1e-3},
    {"k", 1e3},
    {"x", 1e6},
    {"g", 1e9},
    {"t", 1e12},
}};

// A number of at most 15 digits (an optional '-' first) is an integer below 2^53: its double,
// built digit by digit, is exact, hence the one from_chars gives (-0 for "-0" too). Nearly
// every value of a netlist is one ("1k", "10", "2"); false leaves the rest to from_chars.
bool small_integer(std::string_view digits, double& value) {
    bool const negative = !digits.empty() && digits.front() == '-';
    std::string_view const body = negative ? digits.substr(1) : digits;
    if (body.empty() || body.size() > 15) {
        return false;
    }
    std::uint64_t integer = 0;
    for (char const c : body) {
        if (c < '0' || c > '9') {
            return false;
        }
        integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
    }
    auto const magnitude = static_cast<double>(integer);
    value = negative ? -magnitude : magnitude;
    return true;
}

// The factor of a one-letter word as scale_of gives it, 0 for a byte that is no plain letter:
// "d" and "e" (which the general reading takes as an exponent) count as no plain letter.
constexpr std::array<double, 256> csLetterScales = [] {
    std::array<double, 256> table{};
    for (char c = 'a'; c <= 'z'; ++c) {
        double factor = 1.0;
        for (auto const& entry : csScales) {
            if (entry.suffix.size() == 1 && entry.suffix[0] == c) {
                factor = entry.factor;
            }
        }
        if (c == 'd' || c == 'e') {
            factor = 0.0;
        }
        table[static_cast<unsigned char>(c)] = factor;
        table[static_cast<unsigned char>(c - 'a' + 'A')] = factor;
    }
    return table;
}();

// The usual netlist value ("1k", "10", "-2p"): an optional '-', 1 to 15 digits and at most one
// plain letter. Its value is the general reading's, by the same operations (the exact integer,
// times the letter's factor when there is one), without the scans for "d", blanks, a fraction
// and an exponent; false leaves every other text to the general reading.
bool plain_value(std::string_view text, double& value) {
    std::size_t const size = text.size();
    if (size == 0 || size > 17) {
        return false;
    }
    bool const negative = text[0] == '-';
    std::size_t i = negative ? 1 : 0;
    std::size_t const first = i;
    std::uint64_t integer = 0;
    while (i < size && is_digit(text[i])) {
        integer = integer * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    std::size_t const digits = i - first;
    if (digits == 0 || digits > 15) {
        return false;
    }
    auto const magnitude = static_cast<double>(integer);
    double const number = negative ? -magnitude : magnitude;
    if (i == size) {
        value = number;
        return true;
    }
    double const factor = csLetterScales[static_cast<unsigned char>(text[i])];
    if (i + 1 != size || factor == 0.0) {
        return false;
    }
    value = number * factor;
    return true;
}

// The word's first byte lower-cased once stands for the first test of every suffix; the
// other bytes are lower-cased as each suffix that shares the first asks for them.
double scale_of(std::string_view word) {
    if (word.empty()) {
        return 1.0;
    }
    int const first = std::tolower(static_cast<unsigned char>(word[0]));
    for (auto const& entry : csScales) {
        if (word.size() < entry.suffix.size() || first != entry.suffix[0]) {
            continue;
        }
        std::size_t i = 1;
        while (i < entry.suffix.size() &&
               std::tolower(static_cast<unsigned char>(word[i])) == entry.suffix[i]) {
            ++i;
        }
        if (i == entry.suffix.size()) {
            return entry.factor;
        }
    }
    return 1.0;
}

// True when the text begins with a digit, or with "-", "." or "-." and a digit: then from_chars
// reads exactly the characters decimal_prefix counts (both take digits, a point, digits and an
// exponent with digits; a first digit rules out the infinity and NaN spellings, and the general
// format reads no hexadecimal).
bool starts_plainly(std::string_view text) {
    std::size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
    }
    return i < text.size() && is_digit(text[i]);
}

// The decimal number at the start read in one pass by from_chars: its length, 0 when the number
// is out of range (left to the general reading, which tells overflow from underflow).
std::size_t plain_prefix(std::string_view text, double& value) {
    auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? static_cast<std::size_t>(end - text.data()) : 0;
}

// The value of a decimal number that decimal_prefix delimited; copy is the text for the error.
double decimal_value(std::string_view number, std::string_view copy) {
    // from_chars rejects a leading '+', and is independent of the global locale.
    std::string_view digits = number;
    if (digits.front() == '+') {
        digits.remove_prefix(1);
    }
    double value = 0.0;
    if (!small_integer(digits, value)) {
        auto const [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc::result_out_of_range) {
            if (overflows(number)) {
                throw_not_a_number(copy);
            }
            value = number.front() == '-' ? -0.0 : 0.0;
        } else if (error != std::errc() || end != digits.data() + digits.size()) {
            throw_not_a_number(copy);
        }
    }
    return value;
}

} // namespace

double scale_to_double(std::string const& word) {
    return scale_of(word);
}

double to_double(std::string_view text) {
    if (double value = 0.0; plain_value(text, value)) {
        return value;
    }
    // The text is read in place; only a text with a "d" is copied to change it.
    std::string changed;
    std::string_view copy = text;
    if (auto const d = text.find('d'); d != std::string_view::npos) {
        changed = text;
        changed[d] = 'e';
        copy = changed;
    }

    std::size_t start = 0;
    while (start < copy.size() && is_blank(copy[start])) {
        ++start;
    }
    std::string_view const rest_of_text = copy.substr(start);
    double value = 0.0;
    std::size_t length = starts_plainly(rest_of_text) ? plain_prefix(rest_of_text, value) : 0;
    if (length == 0) {
        length = decimal_prefix(rest_of_text);
        if (length == 0) {
            throw_not_a_number(copy);
        }
        value = decimal_value(rest_of_text.substr(0, length), copy);
    }

    std::size_t i = start + length;
    if (i == copy.size()) {
        return value;
    }
    // The rest is read as one word; blanks alone are not a word.
    while (i < copy.size() && is_blank(copy[i])) {
        ++i;
    }
    std::size_t word_end = i;
    while (word_end < copy.size() && !is_blank(copy[word_end])) {
        ++word_end;
    }
    if (word_end == i) {
        throw_not_a_number(copy);
    }
    return value * scale_of(copy.substr(i, word_end - i));
}

std::int32_t to_int(std::string const& text) {
    double const value = std::trunc(to_double(text));
    // Converting NaN or an out-of-range double to int is undefined; give the documented value.
    constexpr double lowest = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr double highest = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (!(value >= lowest && value <= highest)) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

std::string to_string(double value) {
    std::array<char, 64> buffer{};
    int const n = std::snprintf(buffer.data(), buffer.size(), "%.16g", value);
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

namespace {

// value scaled by powers of 1000 into [1, 1000) with the letter of the scale (to_scaled_string).
double engineering(double value, char const*& letter) {
    static constexpr std::array<char const*, 9> up{"", "k", "M", "G", "T", "P", "E", "Z", "Y"};
    static constexpr std::array<char const*, 9> down{"", "m", "u", "n", "p", "f", "a", "z", "y"};
    static constexpr std::array<double, 9> powers{1.0, 1e3, 1e6, 1e9, 1e12, 1e15, 1e18, 1e21, 1e24};

    double const magnitude = std::fabs(value);
    double scaled = value;
    letter = "";
    if (magnitude != 0.0 && std::isfinite(magnitude)) {
        // One multiplication or division by an exact power keeps 1e-9 at exactly 1 nano.
        int steps = static_cast<int>(std::floor(std::log10(magnitude) / 3.0));
        steps = std::clamp(steps, -8, 8);
        auto scale = [&](int s) {
            return s >= 0 ? value / powers[static_cast<std::size_t>(s)]
                          : value * powers[static_cast<std::size_t>(-s)];
        };
        scaled = scale(steps);
        // log10 may land one step off near a power of 1000.
        if (std::fabs(scaled) >= 1000.0 && steps < 8) {
            scaled = scale(++steps);
        } else if (std::fabs(scaled) < 1.0 && steps > -8) {
            scaled = scale(--steps);
        }
        letter = steps >= 0 ? up[static_cast<std::size_t>(steps)]
                            : down[static_cast<std::size_t>(-steps)];
    }
    return scaled;
}

} // namespace

std::string& to_scaled_string(std::string& out, double value, std::string const& number_format,
                              std::string const& unit_format) {
    char const* letter = "";
    double const scaled = engineering(value, letter);
    out = (boost::format(number_format) % scaled).str();
    out += (boost::format(unit_format) % letter).str();
    return out;
}

std::string to_scaled_fixed(double value, int width, int precision) {
    char const* letter = "";
    double const scaled = engineering(value, letter);
    std::array<char, 64> text{};
    int const n =
        std::snprintf(text.data(), text.size(), "%*.*f%s", width, precision, scaled, letter);
    if (n < 0) {
        return {};
    }
    if (static_cast<std::size_t>(n) < text.size()) {
        return std::string(text.data(), static_cast<std::size_t>(n));
    }
    // Beyond the last scale (above 1e27) or a wide field: written again at its full length.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), "%*.*f%s", width, precision, scaled, letter);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

} // namespace granite::util::string
