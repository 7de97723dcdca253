// Thinning, resampling and summing of sampled signals.
#include "wavxapi/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

template <class T> std::vector<T> thin(double tolerance, std::vector<T> x, std::vector<T>& y) {
    std::uint32_t const kept = granite::output::filter_signal_deviation<T>(
        tolerance, static_cast<std::uint32_t>(x.size()), x.data(), y.data());
    x.resize(kept);
    y.resize(kept);
    return x;
}

TEST(wavx_signal, thinning_keeps_what_deviates_from_the_chord) {
    struct row {
        double tolerance;
        std::vector<double> x;
        std::vector<double> y;
        std::vector<double> kept_x;
        char const* why;
    } const rows[] = {
        {0.3,
         {0, 1, 2, 3, 4},
         {0, 0, 1, 0, 0},
         {0, 1, 2, 3, 4},
         "a peak against a tight tolerance"},
        {0.5,
         {0, 1, 2, 3, 4},
         {0, 0, 1, 0, 0},
         {0, 2, 4},
         "a looser tolerance keeps the peak only"},
        {0.01, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {0, 4}, "a straight line"},
        {0.01, {0, 1, 2, 3}, {5, 5, 5, 5}, {0, 3}, "a constant"},
        {0.01, {0, 1}, {0, 7}, {0, 1}, "two points are left alone"},
        {0.01, {0}, {3}, {0}, "one point"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> y = r.y;
        EXPECT_EQ(thin(r.tolerance, r.x, y), r.kept_x);
    }
}

TEST(wavx_signal, thinning_works_in_single_precision_too) {
    std::vector<float> y = {0, 0, 1, 0, 0};
    EXPECT_EQ(thin<float>(0.5, {0, 1, 2, 3, 4}, y), (std::vector<float>{0, 2, 4}));
    EXPECT_EQ(y, (std::vector<float>{0, 1, 0}));
}

// The largest distance of the input points from the kept points joined linearly.
double reconstruction_error(std::vector<double> const& x, std::vector<double> const& y,
                            std::vector<double> const& kx, std::vector<double> const& ky) {
    double worst = 0.0;
    std::size_t s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        while (s + 2 < kx.size() && kx[s + 1] < x[i]) {
            ++s;
        }
        double const f = (x[i] - kx[s]) / (kx[s + 1] - kx[s]);
        worst = std::max(worst, std::fabs(ky[s] + f * (ky[s + 1] - ky[s]) - y[i]));
    }
    return worst;
}

// Measuring only the next point against a chord from a fixed start drops every point of a
// smooth curve (the chord always runs close to its next point): an RC charge then collapsed to
// its two end points, 0.48 of the swing away from the middle of the curve.
TEST(wavx_signal, thinning_an_rc_charge_stays_within_tolerance_everywhere) {
    std::size_t const n = 50000;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = 5.0 * static_cast<double>(i) / static_cast<double>(n - 1);
        y[i] = 1.0 - std::exp(-x[i]);
    }
    std::vector<double> ky = y;
    std::vector<double> const kx = thin(1e-4, x, ky);
    double const swing = y.back() - y.front();
    EXPECT_GT(kx.size(), 10u);
    EXPECT_LT(kx.size(), n / 5); // still thinned
    EXPECT_LE(reconstruction_error(x, y, kx, ky), 1e-4 * swing);
}

// Every dropped point is measured against each new chord: done naively, a straight stretch of
// a million points costs 5e11 distance tests (this test would not finish).
TEST(wavx_signal, thinning_a_long_straight_stretch_keeps_its_ends) {
    std::size_t const n = 1000000;
    std::vector<double> x(n);
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = 1e-9 * static_cast<double>(i);
        y[i] = 3.0 - 2.0 * static_cast<double>(i) / static_cast<double>(n);
    }
    std::vector<double> ky = y;
    EXPECT_EQ(thin(1e-6, x, ky), (std::vector<double>{x.front(), x.back()}));
}

// Would catch: the form that reads one pair of arrays and writes another keeping other points
// or values than thinning in place, with the values thinned in place (a shared x left as it
// is) or into arrays of their own, on signals that keep few, some and most points.
TEST(wavx_signal, thinning_into_other_arrays_keeps_what_thinning_in_place_keeps) {
    std::vector<double> x(2000);
    std::vector<double> y(2000);
    for (std::size_t k = 0; k < x.size(); ++k) {
        x[k] = 1e-6 * static_cast<double>(k);
        y[k] = 1.0 - std::exp(-x[k] / 3e-4) + (k % 97 == 0 ? 1e-3 : 0.0) +
               0.2 * std::sin(static_cast<double>(k) * 0.01);
    }
    for (double tolerance : {1e-8, 1e-5, 1e-3, 0.1}) {
        SCOPED_TRACE(tolerance);
        std::vector<double> in_x = x;
        std::vector<double> in_y = y;
        std::uint32_t const n = static_cast<std::uint32_t>(x.size());
        std::uint32_t const kept = granite::output::filter_signal_deviation<double>(
            tolerance, n, in_x.data(), in_y.data());
        ASSERT_GT(kept, 2u);
        std::vector<double> out_x(n);
        std::vector<double> out_y(n);
        EXPECT_EQ(granite::output::filter_signal_deviation(tolerance, n, x.data(), y.data(),
                                                           out_x.data(), out_y.data()),
                  kept);
        for (std::uint32_t k = 0; k < kept; ++k) {
            ASSERT_EQ(out_x[k], in_x[k]) << k;
            ASSERT_EQ(out_y[k], in_y[k]) << k;
        }
        std::fill(out_x.begin(), out_x.end(), 0.0);
        std::vector<double> own_y = y;
        std::vector<double> shared_x = x;
        EXPECT_EQ(granite::output::filter_signal_deviation(
                      tolerance, n, shared_x.data(), own_y.data(), out_x.data(), own_y.data()),
                  kept);
        EXPECT_EQ(shared_x, x) << "the input x stays as it is";
        for (std::uint32_t k = 0; k < kept; ++k) {
            ASSERT_EQ(out_x[k], in_x[k]) << k;
            ASSERT_EQ(own_y[k], in_y[k]) << k;
        }
    }
}

TEST(wavx_signal, linear_resampling) {
    std::vector<double> const x = {0, 1, 2, 3};
    std::vector<double> const y = {0, 10, 20, 30};
    struct row {
        std::vector<double> x;
        std::vector<double> y;
        double start, stop, step;
        std::vector<double> xo;
        std::vector<double> yo;
        char const* why;
    } const rows[] = {
        {x,
         y,
         0,
         3,
         0.5,
         {0, 0.5, 1, 1.5, 2, 2.5, 3},
         {0, 5, 10, 15, 20, 25, 30},
         "the whole span"},
        {x, y, 0, 1.2, 0.5, {0, 0.5, 1}, {0, 5, 10}, "a stop between grid points"},
        {{0, 1},
         {0, 1},
         -1,
         0.5,
         0.5,
         {-1, -0.5, 0, 0.5},
         {-1, -0.5, 0, 0.5},
         "times before the first point are extrapolated"},
        {x, y, 3, 0, 0.5, {}, {}, "start after stop"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> xo(16);
        std::vector<double> yo(16);
        int const k =
            marl::interpolate_signal(marl::interp_linear, static_cast<int>(r.x.size()), r.x.data(),
                                     r.y.data(), r.start, r.stop, r.step, xo.data(), yo.data());
        xo.resize(static_cast<std::size_t>(k));
        yo.resize(static_cast<std::size_t>(k));
        EXPECT_EQ(xo, r.xo);
        EXPECT_EQ(yo, r.yo);
    }
}

TEST(wavx_signal, lagrange_resampling_follows_the_parabola) {
    std::vector<double> const x = {0, 1, 2, 3};
    std::vector<double> const y = {0, 1, 4, 9};
    std::vector<double> xo(16);
    std::vector<double> yo(16);
    int k = marl::interpolate_signal(marl::interp_lagrange, 4, x.data(), y.data(), 0, 3, 0.5,
                                     xo.data(), yo.data());
    EXPECT_EQ(std::vector<double>(yo.begin(), yo.begin() + k),
              (std::vector<double>{0, 0.5, 1, 2.25, 4, 6.25, 9})); // 0.5 is linear
    k = marl::interpolate_signal(marl::interp_lagrange, 4, x.data(), y.data(), 0, 4, 0.5, xo.data(),
                                 yo.data());
    ASSERT_EQ(k, 9);
    EXPECT_EQ(yo[7], 12.25);
    EXPECT_EQ(yo[8], 16.0);
    std::vector<float> const xf = {0, 1, 2, 3};
    std::vector<float> const yf = {0, 1, 4, 9};
    std::vector<float> xfo(16);
    std::vector<float> yfo(16);
    k = marl::interpolate_signal(marl::interp_lagrange, 4, xf.data(), yf.data(), 0, 3, 0.5,
                                 xfo.data(), yfo.data());
    ASSERT_EQ(k, 7);
    EXPECT_FLOAT_EQ(yfo[5], 6.25f);
}

// A step of 0 or NaN once made the grid endless, and a huge grid was squeezed into an int.
TEST(wavx_signal, unusable_grids_write_nothing) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> const x = {0, 1};
    std::vector<double> const y = {0, 1};
    struct row {
        int kind;
        double start, stop, step;
        char const* why;
    } const rows[] = {
        {marl::interp_linear, 0, 1, 0, "a zero step"},
        {marl::interp_linear, 0, 1, -0.5, "a negative step"},
        {marl::interp_lagrange, 0, 1, nan, "a NaN step"},
        {marl::interp_linear, 0, nan, 0.1, "a NaN stop"},
        {marl::interp_lagrange, 0, 1, 1e-12, "more than 2^28 points"},
        {2, 0, 1, 0.5, "an unknown kind"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> xo(4, -7.0);
        std::vector<double> yo(4, -7.0);
        EXPECT_EQ(marl::interpolate_signal(static_cast<marl::et_interp_type>(r.kind), 2, x.data(),
                                           y.data(), r.start, r.stop, r.step, xo.data(), yo.data()),
                  0);
        EXPECT_EQ(xo, std::vector<double>(4, -7.0)); // nothing written
    }
    EXPECT_EQ(marl::resample_room(0, 3, 0.5), 7);
    EXPECT_EQ(marl::resample_room(0, 1, 0), 0);
}

TEST(wavx_signal, sums_on_the_merged_grid_end_with_the_shorter_signal) {
    struct row {
        std::vector<double> x1, y1, x2, y2, xo, yo;
        char const* why;
    } const rows[] = {
        {{0, 1, 2},
         {1, 1, 1},
         {0.5, 1.5, 2.5, 3.5},
         {2, 2, 2, 2},
         {0, 0.5, 1, 1.5, 2},
         {1, 3, 3, 3, 3},
         "interleaved grids; signal 2 has not started at 0"},
        {{0, 1, 2, 3},
         {1, 1, 1, 1},
         {1, 2},
         {10, 10},
         {0, 1, 2},
         {1, 11, 11},
         "equal times once; the point at 3 is beyond signal 2"},
        {{0, 1}, {1, 1}, {}, {}, {}, {}, "an empty signal gives nothing"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> xo(r.x1.size() + r.x2.size() + 1);
        std::vector<double> yo(xo.size());
        int const k = wavxapi::sum_array(xo.data(), yo.data(), static_cast<int>(r.x1.size()),
                                         r.x1.data(), r.y1.data(), static_cast<int>(r.x2.size()),
                                         r.x2.data(), r.y2.data());
        xo.resize(static_cast<std::size_t>(k));
        yo.resize(static_cast<std::size_t>(k));
        EXPECT_EQ(xo, r.xo);
        EXPECT_EQ(yo, r.yo);
    }
}

} // namespace
