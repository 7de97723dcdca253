#include "voltaic/csdf_writer/scientific_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

#include <emmintrin.h>

namespace voltaic::plugin::output {

namespace {

// Magnitudes beyond the exact integer path (below 1e-12, from 1e16) scale |v| by a power of
// ten in the x87 extended format: 10^0 to 10^27 are exact there (5^27 < 2^64) and each product
// or quotient rounds once, by at most 2^-64 of itself.
static_assert(std::numeric_limits<long double>::digits >= 64,
              "the scaled value needs a 64-bit significand");

constexpr int csExactPowers = 28;

constexpr long double pow10(int k) {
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
long double scaled(double a, int k) {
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

// The sixteen decimal digits of n < 10^16 at p, the first at the lowest address: four groups
// of four digits in 16-bit lanes of one SSE2 register, each split into two pairs and each pair
// into two digits by multiplications that are exact here: (x * 5243) >> 19 is x / 100 below
// 43699, (y * 103) >> 10 is y / 10 below 179, and neither product leaves its lane.
[[gnu::always_inline]] inline void sixteen(char* p, std::uint64_t n) {
    std::uint64_t const high = n / 100'000'000;
    auto const h = static_cast<std::uint32_t>(high);
    auto const l = static_cast<std::uint32_t>(n - high * 100'000'000);
    std::uint64_t const groups = h / 10'000 | std::uint64_t{h % 10'000} << 16 |
                                 std::uint64_t{l / 10'000} << 32 | std::uint64_t{l % 10'000} << 48;
    __m128i const x = _mm_cvtsi64_si128(static_cast<long long>(groups));
    __m128i const hundreds = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(5243)), 3);
    __m128i const rest = _mm_sub_epi16(x, _mm_mullo_epi16(hundreds, _mm_set1_epi16(100)));
    __m128i const pairs = _mm_unpacklo_epi16(hundreds, rest);
    __m128i const tens = _mm_srli_epi16(_mm_mullo_epi16(pairs, _mm_set1_epi16(103)), 10);
    __m128i const units = _mm_sub_epi16(pairs, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
    __m128i const digits =
        _mm_add_epi8(_mm_or_si128(tens, _mm_slli_epi16(units, 8)), _mm_set1_epi8('0'));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), digits);
}

constexpr std::uint64_t csE15 = 1'000'000'000'000'000ULL;
constexpr std::uint64_t csE16 = 10'000'000'000'000'000ULL;

// The decimal exponents of the exact integer path: 10^(15-e) = 5^k 2^k with 5^k in 64 bits.
constexpr int csIntegerLow = -12;
constexpr int csIntegerHigh = 15;

// The doubles nearest 10^(g+1) for the first guess g from csIntegerLow - 1 to csIntegerHigh, by
// their bits (the bits of positive doubles order as the values do): the guess from the binary
// exponent is one low when |v| is at least this; a near miss is caught on the exact integer.
constexpr double csTens[] = {1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3,
                             1e-2,  1e-1,  1e0,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,   1e9,   1e10,  1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
static_assert(std::size(csTens) == csIntegerHigh - csIntegerLow + 2);

constexpr auto csTenBits = [] {
    struct table {
        std::uint64_t p[std::size(csTens)];
    } t{};
    for (std::size_t i = 0; i < std::size(csTens); ++i) {
        t.p[i] = std::bit_cast<std::uint64_t>(csTens[i]);
    }
    return t;
}();

// 5^k shifted up to fill 64 bits (exact: 5^27 < 2^64), with its shift.
struct power_of_five {
    std::uint64_t f = 0;
    int z = 0;
};

constexpr auto csFives = [] {
    struct table {
        power_of_five p[28];
    } t{};
    std::uint64_t f = 1;
    for (int k = 0; k < 28; ++k) {
        int const z = std::countl_zero(f);
        t.p[k] = {f << z, z};
        f *= 5;
    }
    return t;
}();

// m 2^(q-11) 10^k: its integer part and that rounded to the nearest, ties to even, for m with
// bit 63 set and k from 0 to 27. The product m 5^k 2^z is exact in 128 bits and lies in
// [2^126, 2^128); the caller's k makes the integer part below 2^54, so it is the high word
// shifted by 8 or more and below 64, the round bit lies in the high word and everything under
// it is the rest of the high word and the low word.
struct scaled_integer {
    std::uint64_t whole = 0;
    std::uint64_t rounded = 0;
};

[[gnu::always_inline]] inline scaled_integer rounded_scale(std::uint64_t m, int q, int k) {
    __extension__ using u128 = unsigned __int128;
    power_of_five const& f = csFives.p[k];
    u128 const product = static_cast<u128>(m) * f.f;
    auto const high = static_cast<std::uint64_t>(product >> 64);
    auto const low = static_cast<std::uint64_t>(product);
    int const s = f.z - q - k - 53; // the binary point at bit 64 + s
    std::uint64_t const whole = high >> s;
    std::uint64_t const half = (high >> (s - 1)) & 1;
    // Rounds up past half, or at an exact half to the even neighbour.
    std::uint64_t const other = (high << (65 - s)) | low | (whole & 1);
    return {whole, whole + (half & (other != 0 ? 1 : 0))};
}

// The values outside the integer path: zero, subnormals, inf, nan, the x87 path's magnitudes.
[[gnu::noinline]] char* write_rare(char* out, double v);

char* exact(char* out, double v) {
    return std::to_chars(out, out + csScientific15Size, v, std::chars_format::scientific, 15).ptr;
}

// The sixteen digits of n in [10^15, 10^16) as "d.ddddddddddddddd", the exponent e (two or three
// digits) after; p is past any sign.
[[gnu::always_inline]] inline char* finish(char* p, std::uint64_t n, int e) {
    sixteen(p + 1, n);
    p[0] = static_cast<char>('0' + n / csE15);
    p[1] = '.';
    p[17] = 'e';
    p[18] = e < 0 ? '-' : '+';
    auto x = static_cast<std::uint32_t>(e < 0 ? -e : e);
    p += 19;
    if (x >= 100) {
        *p++ = static_cast<char>('0' + x / 100);
        x %= 100;
    }
    std::memcpy(p, csDigitPairs + 2 * x, 2);
    return p + 2;
}

// The exponent texts "e-12" to "e+16" of the integer path (its exponents, the carry into the
// next power of ten included), four characters each.
constexpr auto csExponents = [] {
    struct table {
        char t[4 * (csIntegerHigh + 2 - csIntegerLow)];
    } x{};
    for (int e = csIntegerLow; e <= csIntegerHigh + 1; ++e) {
        char* p = x.t + 4 * (e - csIntegerLow);
        int const a = e < 0 ? -e : e;
        p[0] = 'e';
        p[1] = e < 0 ? '-' : '+';
        p[2] = static_cast<char>('0' + a / 10);
        p[3] = static_cast<char>('0' + a % 10);
    }
    return x;
}();

// finish() for the integer path's exponents: the first digit moved in front of the point
// rather than divided out, the exponent copied from its table.
[[gnu::always_inline]] inline char* finish_integer(char* p, std::uint64_t n, int e) {
    sixteen(p + 1, n);
    p[0] = p[1];
    p[1] = '.';
    std::memcpy(p + 17, csExponents.t + 4 * (e - csIntegerLow), 4);
    return p + 21;
}

char* write_rare(char* out, double v) {
    if (v == 0.0) {
        char* p = out;
        if (std::signbit(v)) {
            *p++ = '-';
        }
        static constexpr char csZero[] = "0.000000000000000e+00";
        std::memcpy(p, csZero, sizeof csZero - 1);
        return p + sizeof csZero - 1;
    }
    if (!std::isfinite(v)) {
        return exact(out, v);
    }
    double const a = std::fabs(v);
    int const field = static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52);
    if (field == 0) {
        return exact(out, v); // subnormal
    }
    int e = ((field - 1023) * 78913) >> 18;
    if (e < -38 || e > 39) {
        return exact(out, v); // the scale factor would need more than two exact powers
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
        return exact(out, v);
    }
    // y + 2^63 has a unit in its last place of 1: the sum rounds y to the nearest integer
    // and its 64-bit significand holds 2^63 + that integer (no conversion, so no change of
    // the x87 rounding mode).
    constexpr long double shift = 9223372036854775808.0L;
    long double const shifted = y + shift;
    if (std::fabs(y - (shifted - shift)) > 0.5L - margin) {
        return exact(out, v); // near a rounding tie
    }
    std::uint64_t significand = 0;
    std::memcpy(&significand, &shifted, sizeof significand);
    std::uint64_t n = significand - (1ULL << 63);
    if (n == csE16) {
        n = csE15;
        ++e;
    }
    char* p = out;
    if (std::signbit(v)) {
        *p++ = '-';
    }
    return finish(p, n, e);
}

} // namespace

char* write_scientific_15(char* out, double v) {
    std::uint64_t const bits = std::bit_cast<std::uint64_t>(v);
    std::uint64_t const magnitude = bits & ~(1ULL << 63);
    int const field = static_cast<int>(magnitude >> 52);
    // 10^g <= |v| < 10^(g+2): floor(binary exponent * log10 2), by the integer form of log10 2.
    int e = ((field - 1023) * 78913) >> 18;
    // Zero, subnormals, inf and nan have guesses far outside, as the magnitudes beyond have.
    auto const guess = static_cast<unsigned>(e - (csIntegerLow - 1));
    if (guess >= std::size(csTens)) [[unlikely]] {
        return write_rare(out, v);
    }
    e += magnitude >= csTenBits.p[guess] ? 1 : 0;
    if (e < csIntegerLow || e > csIntegerHigh) [[unlikely]] {
        return write_rare(out, v);
    }
    // |v| = m 2^(q-11) and 10^k = 5^k 2^k: for 0 <= k <= 27 the product is exact in 128 bits,
    // so the integer part and the rounding are exact.
    std::uint64_t const m = magnitude << 11 | 1ULL << 63;
    int const q = field - 1075;
    scaled_integer r = rounded_scale(m, q, 15 - e);
    if (r.whole < csE15 || r.rounded >= csE16) [[unlikely]] {
        // The guess was one off (the table's doubles are not the powers of ten themselves), or
        // the digits rounded up to 10^16. One high shows in the integer part, not the rounded
        // value: 9.9999999999999994e-12 scaled by 10^26 rounds up to 10^15.
        if (r.whole < csE15) {
            if (--e < csIntegerLow) {
                return write_rare(out, v);
            }
            r = rounded_scale(m, q, 15 - e);
        } else if (r.rounded > csE16) {
            if (++e > csIntegerHigh) {
                return write_rare(out, v);
            }
            r = rounded_scale(m, q, 15 - e);
        }
        if (r.rounded == csE16) {
            r.rounded = csE15;
            ++e;
        }
    }
    // The sign without a branch: written always, kept only for a negative value.
    *out = '-';
    return finish_integer(out + (bits >> 63), r.rounded, e);
}

} // namespace voltaic::plugin::output
