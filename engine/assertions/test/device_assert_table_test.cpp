// The device table's shortcut for a scaled square of two tiny solution entries: wherever it
// applies, the zero it takes has the bits of d * (d * factor), d = a - b, as the arithmetic
// itself gives them; it never applies to NaNs, infinities, entries of 2^-560 or more, or
// factors beyond 2^40.
#include "voltaic/assertions/device_assert_table.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace vo = voltaic::output;

namespace {

std::uint64_t bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

// The arithmetic the table runs on a row of that shape.
double scaled_square(double a, double b, double factor) {
    double const d = a - b;
    return d * (d * factor);
}

TEST(device_assert_table, tiny_entries_square_to_the_arithmetic_s_zero) {
    double const least = std::numeric_limits<double>::denorm_min();
    double const below = std::nextafter(0x1p-560, 0.0); // the largest entry it takes
    double const entries[] = {0.0,    -0.0,    least,  -least,  0x1p-1022, -0x1p-1022,
                              1e-300, -1e-300, 1e-200, -1e-200, below,     -below};
    double const factors[] = {0.0, -0.0, least, -least, 1e-3,   -1e-3,
                              1.0, -1.0, 1e3,   -1e3,   0x1p40, -0x1p40};
    int checked = 0;
    for (double const a : entries) {
        for (double const b : entries) {
            for (double const f : factors) {
                SCOPED_TRACE(testing::Message() << a << " " << b << " " << f);
                ASSERT_TRUE(vo::device_assert_table::squares_to_zero(a, b, f));
                EXPECT_EQ(bits(scaled_square(a, b, f)), bits(std::copysign(0.0, f)));
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 12 * 12 * 12);
    // Entries and factors drawn across the whole range it takes, of either sign.
    std::mt19937_64 draw(79);
    std::uniform_real_distribution<double> entry_exponent(-1074.0, -560.0);
    std::uniform_real_distribution<double> factor_exponent(-1074.0, 40.0);
    std::bernoulli_distribution negative(0.5);
    auto signed_power = [&](double exponent) {
        double const x = std::exp2(exponent);
        return negative(draw) ? -x : x;
    };
    for (int k = 0; k < 100000; ++k) {
        double const a = signed_power(entry_exponent(draw));
        double const b = signed_power(entry_exponent(draw));
        double const f = signed_power(factor_exponent(draw));
        ASSERT_TRUE(vo::device_assert_table::squares_to_zero(a, b, f)) << a << " " << b << " " << f;
        ASSERT_EQ(bits(scaled_square(a, b, f)), bits(std::copysign(0.0, f)))
            << a << " " << b << " " << f;
    }
}

TEST(device_assert_table, other_entries_and_factors_take_the_arithmetic) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const small = 1e-300;
    for (double const x : {0x1p-560, -0x1p-560, 1e-100, 1.0, inf, -inf, nan}) {
        SCOPED_TRACE(x);
        EXPECT_FALSE(vo::device_assert_table::squares_to_zero(x, small, 1e-3));
        EXPECT_FALSE(vo::device_assert_table::squares_to_zero(small, x, 1e-3));
    }
    for (double const f :
         {std::nextafter(0x1p40, inf), -std::nextafter(0x1p40, inf), 1e300, inf, -inf, nan}) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(vo::device_assert_table::squares_to_zero(small, -small, f));
    }
    // Where it stops, the arithmetic can leave zero: 2^-500 squared times 2^40 is 2^-960.
    EXPECT_FALSE(vo::device_assert_table::squares_to_zero(0x1p-500, 0.0, 0x1p40));
    EXPECT_EQ(scaled_square(0x1p-500, 0.0, 0x1p40), 0x1p-960);
}

} // namespace
