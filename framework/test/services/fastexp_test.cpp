#include "osprey/math/fastexp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// The bound documented in the header.
constexpr double csBound = 1e-15;

// Relative error against the extended-precision exponential (about 1e-19 accurate itself).
double relative_error(double x) {
    long double exact = std::exp(static_cast<long double>(x));
    long double got = osprey_math_fastexp(x);
    return static_cast<double>(std::fabs(got - exact) / exact);
}

} // namespace

TEST(fastexp, relative_error_stays_within_the_documented_bound) {
    double worst = 0, worst_x = 0;
    auto check = [&](double x) {
        double e = relative_error(x);
        if (e > worst) {
            worst = e;
            worst_x = x;
        }
    };
    // A dense grid over the table range.
    constexpr int n = 2000000;
    for (int i = 1; i < n; ++i)
        check(-256.0 + 512.0 * i / n);
    // Random points (fixed seed), including small magnitudes.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> wide(-255.999, 255.999), narrow(-1e-3, 1e-3);
    for (int i = 0; i < 200000; ++i) {
        check(wide(rng));
        check(narrow(rng));
    }
    // Where the reduced argument is largest: halfway between table points.
    double const step = std::log(2.0) / 256;
    for (int k = -94000; k <= 94000; k += 7)
        check((k + 0.5) * step);
    // Next to the ends of the table range.
    check(std::nextafter(256.0, 0.0));
    check(std::nextafter(-256.0, 0.0));
    EXPECT_LT(worst, csBound) << "worst at x = " << worst_x;
}

TEST(fastexp, library_exp_outside_the_table_range_and_special_values) {
    for (double x : {256.0, -256.0, 300.0, -700.0, 709.0, -745.0, 1000.0}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(osprey_math_fastexp(x), std::exp(x));
    }
    EXPECT_EQ(osprey_math_fastexp(0.0), 1.0);
    EXPECT_EQ(osprey_math_fastexp(std::numeric_limits<double>::infinity()),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(osprey_math_fastexp(-std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_TRUE(std::isnan(osprey_math_fastexp(std::numeric_limits<double>::quiet_NaN())));
}

TEST(fastexp, deterministic_and_monotone_near_table_points) {
    double const step = std::log(2.0) / 256;
    double prev = 0;
    for (int k = -1000; k <= 1000; ++k) {
        double x = k * step;
        double a = osprey_math_fastexp(x);
        EXPECT_EQ(a, osprey_math_fastexp(x)) << "same input, same bits";
        EXPECT_GT(a, prev) << "increasing at x = " << x;
        prev = a;
    }
}
