#include "voltaic/plugin/output/scientific_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace voltaic::plugin::output {

namespace {

// The fast path scales |v| by a power of ten in the x87 extended format: 10^0 to 10^27 are
// exact there (5^27 < 2^64) and each product or quotient rounds once, by at most 2^-64 of
// itself.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the scaled value needs a 64-bit significand");

constexpr int csExactPowers = 28;

constexpr long double pow10(int k)
{
    long double p = 1.0L;
    for (int i = 0; i < k; ++i) {
        p *= 10.0L;
    }
    return p;
}

constexpr auto csPowers = [] {
    struct table {
        long double p[csExactPowers];
    } t{};
    for (int k = 0; k < csExactPowers; ++k) {
        t.p[k] = pow10(k);
    }
    return t;
}();

// |v| * 10^k with at most two roundings; k within +-2 * 27.
long double scaled(double a, int k)
{
    long double y = a;
    int const top = csExactPowers - 1;
    if (k >= 0) {
        if (k > top) {
            y *= csPowers.p[top];
            k -= top;
        }
        return y * csPowers.p[k];
    }
    k = -k;
    if (k > top) {
        y /= csPowers.p[top];
        k -= top;
    }
    return y / csPowers.p[k];
}

char const csDigitPairs[] = "00010203040506070809"
                            "10111213141516171819"
                            "20212223242526272829"
                            "30313233343536373839"
                            "40414243444546474849"
                            "50515253545556575859"
                            "60616263646566676869"
                            "70717273747576777879"
                            "80818283848586878889"
                            "90919293949596979899";

void pair(char* p, std::uint32_t v) { std::memcpy(p, csDigitPairs + 2 * v, 2); }

void four(char* p, std::uint32_t v)
{
    pair(p, v / 100);
    pair(p + 2, v % 100);
}

} // namespace

char* write_scientific_15(char* out, double v)
{
    auto exact = [&] {
        return std::to_chars(out, out + csScientific15Size, v, std::chars_format::scientific, 15).ptr;
    };
    if (!std::isfinite(v) || v == 0.0) {
        return exact();
    }
    double const a = std::fabs(v);
    // a in [2^(binary-1), 2^binary); a subnormal's binary exponent is below the fast range.
    int const binary = static_cast<int>((std::bit_cast<std::uint64_t>(a) >> 52) & 0x7ff) - 1022;
    // 10^e <= a < 10^(e+2): floor((binary - 1) log10 2), by the integer form of log10 2.
    int e = ((binary - 1) * 78913) >> 18;
    if (e < -38 || e > 39) {
        return exact(); // the scale factor would need more than two exact powers
    }
    // The error of y is below 1e16 * 2^-63 < 1.1e-3; within the margin of a boundary (the
    // decimal exponent, a rounding tie) the exact path decides.
    constexpr long double margin = 1.0L / 128;
    constexpr long double low = 1e15L;
    constexpr long double high = 1e16L;
    long double y = scaled(a, 15 - e);
    if (y >= high - margin) {
        ++e;
        y = scaled(a, 15 - e);
    }
    if (y < low + margin || y >= high - margin) {
        return exact();
    }
    // y + 2^63 has a unit in its last place of 1: the sum rounds y to the nearest integer and
    // its 64-bit significand holds 2^63 + that integer (no conversion, so no change of the
    // x87 rounding mode).
    constexpr long double shift = 9223372036854775808.0L;
    long double const shifted = y + shift;
    if (std::fabs(y - (shifted - shift)) > 0.5L - margin) {
        return exact(); // near a rounding tie
    }
    std::uint64_t significand = 0;
    std::memcpy(&significand, &shifted, sizeof significand);
    std::uint64_t n = significand - (1ULL << 63);
    if (n == 10'000'000'000'000'000ULL) {
        n = 1'000'000'000'000'000ULL;
        ++e;
    }

    char* p = out;
    if (std::signbit(v)) {
        *p++ = '-';
    }
    // n has sixteen digits: the first, the point, then the other fifteen as 1 + 2 + 4 + 8,
    // in pairs that do not wait on each other.
    std::uint64_t const rest = n % 1'000'000'000'000'000ULL;
    p[0] = static_cast<char>('0' + n / 1'000'000'000'000'000ULL);
    p[1] = '.';
    auto const h = static_cast<std::uint32_t>(rest / 100'000'000); // seven digits
    auto const l = static_cast<std::uint32_t>(rest % 100'000'000); // eight digits
    p[2] = static_cast<char>('0' + h / 1'000'000);
    pair(p + 3, h / 10'000 % 100);
    four(p + 5, h % 10'000);
    four(p + 9, l / 10'000);
    four(p + 13, l % 10'000);
    p += 17;
    *p++ = 'e';
    int x = e;
    if (x < 0) {
        *p++ = '-';
        x = -x;
    } else {
        *p++ = '+';
    }
    if (x >= 100) {
        *p++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    pair(p, static_cast<std::uint32_t>(x));
    return p + 2;
}

} // namespace voltaic::plugin::output
