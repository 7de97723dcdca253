/*
 * Tests the shared random generator, rounding to significant digits, real and complex line
 * interpolation, and the Tukey window. The random tests depend on one process-wide sequence, so
 * each begins with rseed, and several replay the same seed in a local std::mt19937 to predict the
 * exact values. The remaining tests compare with values worked out by hand or from the written
 * formula.
 */
#include "granite/util/math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace gum = granite::util::math;

// The reference 53-bit recipe, as an oracle independent of any library distribution.
double reference_uniform(std::mt19937& engine) {
    // Two engine outputs make one value, and their order matters: the first gives the upper 27
    // bits, the second the lower 26. The factor 67108864 is 2^26 and the divisor is 2^53, so the
    // result lies in [0, 1).
    double const a = static_cast<double>(engine() >> 5);
    double const b = static_cast<double>(engine() >> 6);
    return (a * 67108864.0 + b) / 9007199254740992.0;
}

TEST(random, uniform_follows_the_written_out_transformation_of_mt19937) {
    gum::rseed(12345);
    std::mt19937 oracle(12345);
    for (int i = 0; i < 100; ++i) {
        double const u = reference_uniform(oracle);
        // The expected value weights both bounds by 1 - u and u, the same blend for each draw; u =
        // 0.25 would give -2 * 0.75 + 6 * 0.25 = 0.
        EXPECT_DOUBLE_EQ(gum::runiform(-2.0, 6.0), -2.0 * (1.0 - u) + 6.0 * u);
    }
}

TEST(random, uniform_stays_in_the_half_open_interval) {
    gum::rseed(7);
    for (int i = 0; i < 10000; ++i) {
        // Doubles just above 1 are about 2.2e-16 apart, so this interval holds only a handful of
        // them. Rounding could easily land a blend of the bounds on the upper one, which must stay
        // excluded.
        double const v = gum::runiform(1.0, 1.0 + 1e-15);
        ASSERT_GE(v, 1.0);
        ASSERT_LT(v, 1.0 + 1e-15);
    }
}

TEST(random, degenerate_bounds_give_the_lower_bound_without_a_draw) {
    gum::rseed(99);
    EXPECT_EQ(gum::runiform(3.0, 3.0), 3.0) << "equal bounds, as runif(0)";
    EXPECT_EQ(gum::runiform(5.0, 1.0), 5.0) << "reversed bounds";
    EXPECT_EQ(gum::rnormal(2.0, -1.0), 2.0) << "negative deviation";
    // The oracle starts fresh from the same seed, so its first value matches only if the three
    // calls above left the engine untouched.
    std::mt19937 oracle(99);
    double const u = reference_uniform(oracle);
    EXPECT_DOUBLE_EQ(gum::runiform(0.0, 1.0), u) << "no draw was consumed above";
}

TEST(random, same_seed_repeats_the_sequence) {
    gum::rseed(2024);
    std::vector<double> first;
    for (int i = 0; i < 10; ++i) {
        first.push_back(gum::rnormal(0.0, 1.0));
    }
    gum::rseed(2024);
    for (int i = 0; i < 10; ++i) {
        // Exact equality is intended: reseeding must restore everything the normal draws depend
        // on.
        EXPECT_EQ(gum::rnormal(0.0, 1.0), first[static_cast<std::size_t>(i)]);
    }
}

TEST(random, normal_has_the_requested_mean_and_deviation) {
    gum::rseed(31415);
    constexpr int n = 40000;
    double sum = 0.0;
    double sum_sq = 0.0;
    for (int i = 0; i < n; ++i) {
        double const v = gum::rnormal(3.0, 0.5);
        sum += v;
        sum_sq += v * v;
    }
    double const mean = sum / n;
    // Standard deviation as the root of the mean square minus the squared mean.
    double const sd = std::sqrt(sum_sq / n - mean * mean);
    // Four standard errors: 0.5/sqrt(n) for the mean, about 0.5/sqrt(2n) for the deviation.
    EXPECT_NEAR(mean, 3.0, 4 * 0.5 / std::sqrt(n));
    // With n = 40000 the allowed errors are 0.01 for the mean and about 0.0071 here.
    EXPECT_NEAR(sd, 0.5, 4 * 0.5 / std::sqrt(2.0 * n));
}

TEST(random, concurrent_callers_share_one_sequence) {
    constexpr int threads = 4;
    constexpr int draws = 2000;
    gum::rseed(5);
    std::vector<std::vector<double>> got(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&got, t] {
            for (int i = 0; i < draws; ++i) {
                // Each thread appends to its own inner vector, and the outer one never changes
                // size while they run, so the generator is the only state the threads contend for.
                got[static_cast<std::size_t>(t)].push_back(gum::runiform(0.0, 1.0));
            }
        });
    }
    for (auto& th : pool) {
        // The results may be read only after every thread has been joined.
        th.join();
    }
    std::vector<double> all;
    for (auto const& g : got) {
        all.insert(all.end(), g.begin(), g.end());
    }
    std::mt19937 oracle(5);
    std::vector<double> expected;
    // Each uniform uses two engine outputs. If another thread could draw between them, the pairs
    // would be split differently and the values would not match these.
    for (int i = 0; i < threads * draws; ++i) {
        expected.push_back(reference_uniform(oracle));
    }
    // The threads interleave in no fixed order, so only the sorted sets can be compared. Bounds of
    // 0 and 1 leave u unchanged, which permits exact equality.
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected) << "every value of the sequence is drawn exactly once";
}

TEST(round, keeps_n_significant_digits) {
    // In the last row, 20 digits of 1e-300 would need a scale of about 1e319, beyond the largest
    // double of about 1.8e308.
    struct {
        double x;
        std::uint64_t n;
        double expected;
        char const* why;
    } const cases[] = {
        {0.0, 6, 0.0, "zero stays zero"},
        {123456.789, 6, 123457.0, "rounds the seventh digit up"},
        {123456789.0, 6, 123457000.0, "large value, exact result"},
        {-1.23456789, 3, -1.23, "negative value"},
        {0.000123456789, 2, 0.00012, "small value"},
        {2.5, 1, 3.0, "half rounds up"},
        {-2.5, 1, -2.0, "half rounds toward +infinity for negatives (floor(x+0.5))"},
        {1e-300, 20, 1e-300, "scale would overflow: value unchanged"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_DOUBLE_EQ(gum::round(c.x, c.n), c.expected);
    }
    EXPECT_TRUE(std::isinf(gum::round(INFINITY, 6)));
    EXPECT_TRUE(std::isnan(gum::round(NAN, 6)));
}

TEST(interpolation, lines_extend_and_degenerate_to_the_first_point) {
    // The points (0, 1) and (2, 5) give y = 1 + 2x, hence 3 at x = 1 and 9 at x = 4; get_x_at_y
    // inverts the same line.
    EXPECT_DOUBLE_EQ(gum::interp1(0.0, 1.0, 2.0, 5.0, 1.0), 3.0);
    EXPECT_DOUBLE_EQ(gum::interp1(0.0, 1.0, 2.0, 5.0, 4.0), 9.0) << "no clamping";
    EXPECT_DOUBLE_EQ(gum::interp1(1.0, 7.0, 1.0, 9.0, 3.0), 7.0) << "x1 == x2";
    EXPECT_DOUBLE_EQ(gum::get_x_at_y(0.0, 1.0, 2.0, 5.0, 3.0), 1.0);
    EXPECT_DOUBLE_EQ(gum::get_x_at_y(0.0, 1.0, 2.0, 5.0, -1.0), -1.0) << "extends below";
    EXPECT_DOUBLE_EQ(gum::get_x_at_y(4.0, 2.0, 8.0, 2.0, 3.0), 4.0) << "y1 == y2";
}

TEST(interpolation, complex_magnitude_and_unwrapped_phase) {
    using std::numbers::pi;
    // The two phases are only 20 degrees apart across 180, but 340 apart by plain subtraction.
    auto const y0 = std::polar(1.0, 170.0 * pi / 180.0);
    auto const y1 = std::polar(3.0, -170.0 * pi / 180.0);
    // Unwrapped, the phase crosses 180 degrees; the plain difference passes through 0.
    auto const mid = gum::cinterp1_ma(0.0, y0, 2.0, y1, 1.0);
    EXPECT_NEAR(std::abs(mid), 2.0, 1e-12);
    // The outer abs is needed because rounding may put the phase at either +pi or -pi, which are
    // the same direction.
    EXPECT_NEAR(std::abs(std::arg(mid)), pi, 1e-12);
    auto const mid_limit = gum::cinterp1_ma_limit(0.0, y0, 2.0, y1, 1.0);
    EXPECT_NEAR(std::abs(mid_limit), 2.0, 1e-12);
    EXPECT_NEAR(std::arg(mid_limit), 0.0, 1e-12);

    EXPECT_EQ(gum::cinterp1_ma(1.0, y0, 1.0, y1, 5.0), y0) << "x0 == x1";
    EXPECT_EQ(gum::cinterp1_ma_limit(1.0, y0, 1.0, y1, 5.0), y0) << "x0 == x1";

    // Extrapolating a falling magnitude past zero: clipped in the limited form only.
    auto const a = std::complex<double>(2.0, 0.0);
    // The magnitude falls by 1 per unit of x, so at x = 3 it would be 2 - 3 = -1.
    auto const b = std::complex<double>(1.0, 0.0);
    EXPECT_EQ(gum::cinterp1_ma_limit(0.0, a, 1.0, b, 3.0), std::complex<double>(0.0, 0.0));
    EXPECT_NEAR(gum::cinterp1_ma(0.0, a, 1.0, b, 3.0).real(), -1.0, 1e-12);
}

TEST(window_tukey, tapers_between_ones_and_hann) {
    using std::numbers::pi;
    // The filler of -1 is no valid window value, so an element left unwritten shows up.
    std::vector<double> w(11, -1.0);
    gum::window_tukey(w.data(), w.size(), 0.0);
    for (double v : w) {
        EXPECT_EQ(v, 1.0) << "ratio 0: rectangular";
    }
    gum::window_tukey(w.data(), w.size(), 1.5);
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_NEAR(w[k], 0.5 * (1.0 - std::cos(2.0 * pi * static_cast<double>(k) / 10.0)), 1e-12)
            << "ratio above 1: Hann, k=" << k;
    }
    gum::window_tukey(w.data(), w.size(), 0.5);
    // A ratio of 0.5 over 10 intervals tapers 2.5 of them at each end. For k = 1 this gives 0.5 *
    // (1 - cos(pi / 2.5)), about 0.3455.
    double const expected[] = {0.0, 0.3454915028125263, 0.9045084971874737, 1,  1, 1, 1,
                               1,   0.9045084971874737, 0.3454915028125263, 0.0};
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_NEAR(w[k], expected[k], 1e-12) << "ratio 0.5, k=" << k;
    }
    // A single point has no interval to taper over, since size - 1 is 0, and must come out as 1.
    double single = -1.0;
    gum::window_tukey(&single, 1, 0.5);
    EXPECT_EQ(single, 1.0);
}

} // namespace
