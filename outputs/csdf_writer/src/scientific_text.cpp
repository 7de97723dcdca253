#include "voltaic/plugin/output/scientific_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// The decimal exponents of the exact integer path: 10^(15-e) = 5^k 2^k with 5^k in 64 bits.
constexpr int csIntegerLow = -12;
constexpr int csIntegerHigh = 15;

// 10^(e+1) for e from csIntegerLow to csIntegerHigh, as doubles: the first guess of the decimal
// exponent, checked on the exact integer after.
constexpr double csTens[] = {1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2,
                             1e-1,  1e0,   1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                             1e9,   1e10,  1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
static_assert(std::size(csTens) == csIntegerHigh - csIntegerLow + 1);

constexpr auto csFives = [] {
    struct table {
        std::uint64_t p[28];
    } t{};
    t.p[0] = 1;
    for (int k = 1; k < 28; ++k) {
        t.p[k] = t.p[k - 1] * 5;
    }
    return t;
}();

// m 2^q 10^k: its integer part and whether it rounds up (to nearest, ties to even).
struct rounded {
    std::uint64_t whole = 0;
    bool up = false;
    bool valid = false; // k outside 0 to 27
};

rounded scale_exactly(std::uint64_t m, int q, int k)
{
    __extension__ using u128 = unsigned __int128;
    rounded r;
    if (k < 0 || k > 27) {
        return r;
    }
    u128 const product = static_cast<u128>(m) * csFives.p[k];
    int const shift = -(q + k);
    r.valid = true;
    if (shift <= 0) {
        r.whole = static_cast<std::uint64_t>(product << -shift); // an integer below 2^54
        return r;
    }
    if (shift >= 117) {
        return r; // below 1: whole 0
    }
    r.whole = static_cast<std::uint64_t>(product >> shift);
    u128 const rest = product & ((static_cast<u128>(1) << shift) - 1);
    u128 const half = static_cast<u128>(1) << (shift - 1);
    r.up = rest > half || (rest == half && (r.whole & 1) != 0);
    return r;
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
    std::uint64_t const bits = std::bit_cast<std::uint64_t>(a);
    int const field = static_cast<int>(bits >> 52);
    if (field == 0) {
        return exact(); // subnormal
    }
    // 10^e <= a < 10^(e+2): floor(binary exponent * log10 2), by the integer form of log10 2.
    int e = ((field - 1023) * 78913) >> 18;
    std::uint64_t n = 0;
    if (e >= csIntegerLow && e <= csIntegerHigh) {
        // a = m 2^q and 10^k = 5^k 2^k: for 0 <= k <= 27, a 10^k = (m 5^k) 2^(q+k) with m 5^k
        // below 2^117, exact in 128 bits, so the integer part and the rounding are exact.
        std::uint64_t const m = (bits & ((1ULL << 52) - 1)) | (1ULL << 52);
        int const q = field - 1075;
        if (a >= csTens[e - csIntegerLow]) { // csTens[e - csIntegerLow] is 10^(e+1)
            ++e; // a near 10^(e+1) is checked again on the exact integer below
        }
        for (;;) {
            rounded const r = scale_exactly(m, q, 15 - e);
            if (!r.valid) {
                return exact();
            }
            if (r.whole < 1'000'000'000'000'000ULL) {
                --e;
            } else if (r.whole >= 10'000'000'000'000'000ULL) {
                ++e;
            } else {
                n = r.whole + (r.up ? 1 : 0);
                break;
            }
        }
    } else {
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
        // y + 2^63 has a unit in its last place of 1: the sum rounds y to the nearest integer
        // and its 64-bit significand holds 2^63 + that integer (no conversion, so no change of
        // the x87 rounding mode).
        constexpr long double shift = 9223372036854775808.0L;
        long double const shifted = y + shift;
        if (std::fabs(y - (shifted - shift)) > 0.5L - margin) {
            return exact(); // near a rounding tie
        }
        std::uint64_t significand = 0;
        std::memcpy(&significand, &shifted, sizeof significand);
        n = significand - (1ULL << 63);
    }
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
