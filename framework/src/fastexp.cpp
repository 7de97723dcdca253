#include "osprey/math/fastexp.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr int csTableBits = 8;
constexpr int csTableSize = 1 << csTableBits;

// 2^(j/256), rounded to double from extended precision once at load time.
struct exp2_table {
    std::array<double, csTableSize> v{};
    exp2_table() {
        for (int j = 0; j < csTableSize; ++j)
            v[static_cast<std::size_t>(j)] =
                static_cast<double>(std::exp2l(static_cast<long double>(j) / csTableSize));
    }
};

exp2_table const glTable;

// 256/ln2, and ln2/256 split so that n*hi is exact for every |n| < 2^24 (hi has 29 significant
// bits; |n| stays below 94600 here).
constexpr double csInvStep = 369.3299304675746271;  // 256 / ln 2
constexpr double csStepHi = 0x1.62e42ff000000p-9;   // leading bits of ln2/256
constexpr double csStepLo = -0x1.718432a1b0e26p-43; // ln2/256 - csStepHi

} // namespace

extern "C" double osprey_math_fastexp(double x) {
    if (!(x > -256.0 && x < 256.0))
        return std::exp(x);
    // Round x*256/ln2 to the nearest integer by adding 1.5*2^52, whose ulp is 1 (cheaper than a
    // rounding call and exact in the default round-to-nearest mode).
    constexpr double csShifter = 0x1.8p52;
    double t = x * csInvStep + csShifter;
    double nd = t - csShifter;
    auto n = static_cast<std::int64_t>(nd);
    // Cody-Waite reduction: r = x - n*ln2/256 with the product in two parts.
    double r = (x - nd * csStepHi) - nd * csStepLo;
    auto j = static_cast<std::size_t>(n & (csTableSize - 1));
    std::int64_t m = n >> csTableBits; // floor division, also for negative n
    // p(r) = e^r to degree 5, |r| <= ln2/512.
    double p = 1.0 + r * (1.0 + r * (1.0 / 2 + r * (1.0 / 6 + r * (1.0 / 24 + r * (1.0 / 120)))));
    // 2^m for |m| <= 370 is a normal double; build it from its exponent bits.
    double scale = std::bit_cast<double>(static_cast<std::uint64_t>(m + 1023) << 52);
    return scale * (glTable.v[j] * p);
}
