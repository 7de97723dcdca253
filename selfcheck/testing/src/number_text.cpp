// General-notation numbers as the C library's "%.<precision>g" gives them, and that is what a
// plain stream prints. std::to_chars is defined to give the same and serves every value; the
// common case (a normal value below 10^precision, not too small, up to 17 digits) is rounded
// here in exact integer arithmetic instead, several times faster than the library's general
// path, which a check's result line pays once per value.
#include "voltaic/testing/number_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <locale>

namespace voltaic::number_text {

namespace {

// Significant digits the fast path handles; the widest text is then a sign, the digits, a
// point and a four-character exponent.
constexpr std::streamsize csMaxPrecision = 40;

__extension__ using u128 = unsigned __int128;

// Digits the integer path rounds to at most: the rounded value stays below 10^17 < 2^64.
constexpr int csIntegerDigits = 17;
// Largest power of ten it scales by: m 10^k < 2^53 10^22 < 2^128.
constexpr int csLargestScale = 22;

constexpr auto csPowers = [] {
    std::array<u128, csLargestScale + 1> p{};
    p[0] = 1;
    for (std::size_t k = 1; k < p.size(); ++k) {
        p[k] = p[k - 1] * 10;
    }
    return p;
}();

// The value m 2^-s 10^k rounded to an integer, ties to even, and whether it was exact to
// begin with; false when m 10^k does not fit or s is out of reach.
bool scaled(std::uint64_t m, int s, int k, std::uint64_t& whole, std::uint64_t& rounded) {
    if (k < 0 || k > csLargestScale || s < 1 || s > 127) {
        return false;
    }
    u128 const n = static_cast<u128>(m) * csPowers[static_cast<std::size_t>(k)];
    u128 const high = n >> s;
    if (high >> 63 != 0) {
        return false;
    }
    u128 const rest = n & ((static_cast<u128>(1) << s) - 1);
    u128 const half = static_cast<u128>(1) << (s - 1);
    whole = static_cast<std::uint64_t>(high);
    rounded = whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    return true;
}

// Writes the value's "%.<p>g" text when the integer path can tell it, else returns null.
// The value is finite, normal and positive here.
char* integer_path(char* out, double value, int p) {
    auto const bits = std::bit_cast<std::uint64_t>(value);
    int const biased = static_cast<int>(bits >> 52);
    std::uint64_t const m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    int const s = 1075 - biased; // value = m 2^-s
    int const binary = biased - 1023;
    // floor(binary log10(2)), the decimal exponent or one less; 78913 / 2^18 is log10(2) to
    // within 2^-23, exact in this range.
    int e = (binary * 78913) >> 18;
    std::uint64_t whole = 0;
    std::uint64_t rounded = 0;
    if (!scaled(m, s, p - 1 - e, whole, rounded)) {
        return nullptr;
    }
    std::uint64_t const top = static_cast<std::uint64_t>(csPowers[static_cast<std::size_t>(p)]);
    if (whole >= top) {
        ++e;
        if (!scaled(m, s, p - 1 - e, whole, rounded)) {
            return nullptr;
        }
    }
    if (rounded == top) {
        // Rounding carried into one more digit: 9.99995 at five digits is 10.000.
        rounded /= 10;
        ++e;
    }
    std::array<char, csIntegerDigits> digits{};
    for (int i = p - 1; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    }
    int n = p;
    while (n > 1 && digits[static_cast<std::size_t>(n - 1)] == '0') {
        --n;
    }
    char const* const d = digits.data();
    if (e >= -4 && e < p) {
        if (e < 0) {
            *out++ = '0';
            *out++ = '.';
            for (int i = 0; i < -e - 1; ++i) {
                *out++ = '0';
            }
            return std::copy(d, d + n, out);
        }
        int const integer = e + 1;
        if (n <= integer) {
            out = std::copy(d, d + n, out);
            for (int i = n; i < integer; ++i) {
                *out++ = '0';
            }
            return out;
        }
        out = std::copy(d, d + integer, out);
        *out++ = '.';
        return std::copy(d + integer, d + n, out);
    }
    *out++ = d[0];
    if (n > 1) {
        *out++ = '.';
        out = std::copy(d + 1, d + n, out);
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    int const a = e < 0 ? -e : e;
    if (a >= 100) {
        *out++ = static_cast<char>('0' + a / 100);
    }
    *out++ = static_cast<char>('0' + a / 10 % 10);
    *out++ = static_cast<char>('0' + a % 10);
    return out;
}

} // namespace

bool plain(std::ios_base const& os) {
    constexpr std::ios_base::fmtflags csChanging =
        std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::showpoint |
        std::ios_base::uppercase;
    return (os.flags() & csChanging) == std::ios_base::fmtflags{} && os.width() == 0 &&
           os.precision() > 0 && os.precision() <= csMaxPrecision &&
           os.getloc() == std::locale::classic();
}

char* append(char* first, char* last, double value, std::streamsize precision) {
    if (precision >= 1 && precision <= csIntegerDigits && std::isnormal(value) &&
        last - first >= static_cast<std::ptrdiff_t>(csRoom)) {
        char* out = first;
        double magnitude = value;
        if (value < 0) {
            *out++ = '-';
            magnitude = -value;
        }
        if (char* const end = integer_path(out, magnitude, static_cast<int>(precision))) {
            return end;
        }
    }
    return std::to_chars(first, last, value, std::chars_format::general,
                         static_cast<int>(precision))
        .ptr;
}

void append(std::string& out, double value, std::streamsize precision) {
    std::array<char, csRoom> buffer{};
    out.append(buffer.data(),
               append(buffer.data(), buffer.data() + buffer.size(), value, precision));
}

} // namespace voltaic::number_text
