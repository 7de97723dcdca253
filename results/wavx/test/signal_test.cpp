// Thinning, resampling and summing of sampled signals.
#include "wavxapi/signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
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

// The chord test as the thinning computed it with three divisions and a root for every point,
// the reference the cheaper test must agree with bit for bit.
double formula_distance2(double xl, double yl, double xp, double yp, double xn, double yn) {
    double const lo = std::min({yp, yl, yn});
    double const range = std::max({yp, yl, yn}) - lo;
    double const scale = 1.0 / range;
    double const vl = (yl - lo) * scale;
    double const vp = (yp - lo) * scale;
    double const vn = (yn - lo) * scale;
    double const u = (xp - xl) / (xn - xl);
    double const ln2 = (vn - vl) * (vn - vl) + 1.0;
    double const lp2 = (vp - vl) * (vp - vl) + u * u;
    double const pn2 = (1.0 - u) * (1.0 - u) + (vn - vp) * (vn - vp);
    double const along = (ln2 + lp2 - pn2) / (2.0 * std::sqrt(ln2));
    return std::fabs(lp2 - along * along);
}

bool deviates_by_the_formula(double tolerance, double xl, double yl, double xp, double yp,
                             double xn, double yn) {
    if (std::max({yp, yl, yn}) - std::min({yp, yl, yn}) == 0.0) {
        return false;
    }
    return formula_distance2(xl, yl, xp, yp, xn, yn) > tolerance * tolerance;
}

struct triple {
    double xl, yl, xp, yp, xn, yn;
};

void expect_same_decision(double tolerance, triple const& t, std::size_t& differing) {
    bool const want = deviates_by_the_formula(tolerance, t.xl, t.yl, t.xp, t.yp, t.xn, t.yn);
    bool const got =
        granite::output::deviates_from_chord(tolerance, t.xl, t.yl, t.xp, t.yp, t.xn, t.yn);
    if (want != got && ++differing <= 5) {
        ADD_FAILURE() << std::hexfloat << "tolerance " << tolerance << " l (" << t.xl << ", "
                      << t.yl << ") p (" << t.xp << ", " << t.yp << ") n (" << t.xn << ", " << t.yn
                      << "): the formula says " << want;
    }
}

// Would catch: a cheap test in front of the formula that decides a point the formula decides
// otherwise. Points are set at their own distance: tolerances whose squares lie within a few
// thousand units of the last place of the distance the formula computes (where a screen too
// narrow for its rounding errs), on chords of every scale, tiny and huge times and values,
// sign changes, exactly straight points and points on the chord's ends.
TEST(wavx_signal, the_chord_test_decides_as_the_formula_near_the_tolerance) {
    std::mt19937_64 random(20270101);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> power(-60, 60);
    std::size_t differing = 0;
    std::size_t cases = 0;
    for (int k = 0; k < 200000; ++k) {
        double const t0 = (unit(random) - 0.5) * std::ldexp(1.0, power(random));
        double const dt = std::ldexp(0.5 + unit(random), power(random) - 10);
        double const v_scale = std::ldexp(1.0, power(random));
        triple t{};
        t.xl = t0;
        t.xn = t0 + dt;
        double const where = k % 7 == 0 ? 0.0 : (k % 7 == 1 ? 1.0 : unit(random));
        t.xp = t0 + where * dt;
        t.yl = (unit(random) - 0.5) * v_scale;
        t.yn = k % 5 == 0 ? -t.yl : (unit(random) - 0.5) * v_scale;
        // Off the chord by a share of the values' scale from about 1e-18 up to 1.
        double const off = (unit(random) - 0.5) * std::ldexp(v_scale, -(k % 60));
        t.yp = t.yl + where * (t.yn - t.yl) + (k % 11 == 0 ? 0.0 : off);
        double const d2 = formula_distance2(t.xl, t.yl, t.xp, t.yp, t.xn, t.yn);
        if (!std::isfinite(d2)) {
            continue;
        }
        for (double units :
             {-4096.0, -600.0, -300.0, -16.0, -1.0, 0.0, 1.0, 16.0, 300.0, 600.0, 4096.0}) {
            double const limit = d2 + units * 0x1p-53 * std::max(1.0, d2);
            if (limit < 0.0) {
                continue;
            }
            double const tolerance = std::sqrt(limit);
            for (double tol :
                 {tolerance, std::nextafter(tolerance, 0.0), std::nextafter(tolerance, 1e300)}) {
                expect_same_decision(tol, t, differing);
                ++cases;
            }
        }
        for (double tol : {0.0, 5e-8, 1e-3, 0.05, 1.0, 0x1p-20, 0x1p50}) {
            expect_same_decision(tol, t, differing);
            ++cases;
        }
    }
    EXPECT_EQ(differing, 0u) << "of " << cases;
}

// Would catch: a cheap test that takes values it cannot bound: zeros, signed zeros, subnormal
// and huge values and steps, infinities, values that are not numbers, chords of no duration,
// times out of order, at the tolerances the program uses and at extreme ones.
TEST(wavx_signal, the_chord_test_decides_as_the_formula_on_extreme_values) {
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const tiny = std::numeric_limits<double>::denorm_min();
    double const least = std::numeric_limits<double>::min();
    double const most = std::numeric_limits<double>::max();
    std::vector<double> const pool = {
        0.0,     -0.0,  1.0,      -1.0,  0.5,       2.0,    1e-9,     3e-9,
        tiny,    -tiny, 4 * tiny, least, least / 3, 1e-200, 0x1p-201, 0x1p200,
        0x1p201, 1e300, most,     -most, inf,       -inf,   nan,      1.0 + 0x1p-52};
    std::vector<double> const tolerances = {0.0,    5e-8,   1e-3,  0.05, 1.0, 1e-20, 0x1p-20,
                                            0x1p50, 0x1p51, 1e300, inf,  nan, tiny,  -5e-8};
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
    std::size_t differing = 0;
    for (int k = 0; k < 300000; ++k) {
        triple t{pool[pick(random)], pool[pick(random)], pool[pick(random)],
                 pool[pick(random)], pool[pick(random)], pool[pick(random)]};
        if (k % 3 == 0) {
            // Times in order, so that the cheap test is taken more often.
            double x[3] = {t.xl, t.xp, t.xn};
            std::sort(x, x + 3, [](double a, double b) { return a < b; });
            t.xl = x[0];
            t.xp = x[1];
            t.xn = x[2];
        }
        for (double tol : tolerances) {
            expect_same_decision(tol, t, differing);
        }
    }
    EXPECT_EQ(differing, 0u);
}

// The points the thinning meets on a smooth curve lie mostly far from the tolerance: the
// decisions stay those of the formula at the default tolerance and coarser ones.
TEST(wavx_signal, the_chord_test_decides_as_the_formula_along_smooth_curves) {
    std::size_t differing = 0;
    std::size_t deviating = 0;
    std::size_t const n = 20000;
    auto at = [](std::size_t j) {
        double const x = 1e-9 * static_cast<double>(j);
        return std::pair{x, 1.0 - std::exp(-x / 5e-6) + 1e-3 * std::sin(x * 1e6)};
    };
    for (double tol : {5e-8, 1e-6, 1e-3, 0.05}) {
        for (std::size_t i = 1; i + 1 < n; ++i) {
            auto const [xl, yl] = at(i - 1);
            auto const [xp, yp] = at(i);
            auto const [xn, yn] = at(i + 1);
            triple const t{xl, yl, xp, yp, xn, yn};
            expect_same_decision(tol, t, differing);
            deviating += deviates_by_the_formula(tol, xl, yl, xp, yp, xn, yn) ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(deviating, n); // both decisions occur
    EXPECT_LT(deviating, 4 * n);
}

// The thinning's rule taken literally: a point stays when it, or any point dropped since the
// last kept one, deviates from the chord from the last kept point to the point after it, by the
// formula above. The thinning answers most of the dropped points' tests from their hulls, and
// past 256 dropped points keeps the point when the hulls cannot clear the chord; the signals
// below drop fewer at a time where their values are numbers, and where a value that is not
// (or is infinite) stands among the last kept and the dropped ones the hulls never clear.
std::vector<std::uint32_t> kept_by_the_rule(double tolerance, std::vector<double> const& x,
                                            std::vector<double> const& y) {
    std::uint32_t const n = static_cast<std::uint32_t>(x.size());
    std::vector<std::uint32_t> kept;
    if (n == 0) {
        return kept;
    }
    kept.push_back(0);
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
        std::uint32_t const l = kept.back();
        bool keep = deviates_by_the_formula(tolerance, x[l], y[l], x[k], y[k], x[k + 1], y[k + 1]);
        if (!keep && k - l - 1 > 256 &&
            !std::all_of(y.begin() + l, y.begin() + k, [](double v) { return std::isfinite(v); })) {
            keep = true;
        }
        for (std::uint32_t d = l + 1; d < k && !keep; ++d) {
            keep = deviates_by_the_formula(tolerance, x[l], y[l], x[d], y[d], x[k + 1], y[k + 1]);
        }
        if (keep) {
            kept.push_back(k);
        }
    }
    if (n > 1) {
        kept.push_back(n - 1);
    }
    return kept;
}

// Would catch: points kept without being measured as the rule says, also where a run of kept
// points meets a dropped one, at the ends of the stretches of points measured ahead of time,
// on values and times those measures cannot take (not a number, infinite, tiny, times repeated,
// going back or coming back to the time before, steps below 2^-200), and reads of inputs that
// thinning in place has written over.
TEST(wavx_signal, thinning_keeps_the_points_the_rule_keeps_measured_ahead_or_not) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    auto signal = [&](int kind, std::uint32_t n, std::vector<double>& x, std::vector<double>& y) {
        x.assign(n, 0.0);
        y.assign(n, 0.0);
        double t = 0.0;
        for (std::uint32_t k = 0; k < n; ++k) {
            double step = 1e-6;
            if (kind == 4 && k % 70 == 69) {
                step = 0.0; // a repeated time
            } else if (kind == 4 && k % 90 == 89) {
                step = -1e-6;
            } else if (kind == 4 && k % 110 == 109) {
                step = 0x1p-210;
            }
            t += step;
            x[k] = t;
            if (kind == 5 && k % 80 == 41) {
                x[k] = x[k - 2]; // the chord over point k - 1 takes no time
                t = x[k];
            } else if (kind == 6) {
                x[k] = 1e58 * static_cast<double>(k);
            }
            double const smooth = 1.0 - std::exp(-t / 3e-5) + 1e-3 * std::sin(t * 3e5);
            double const zigzag = (k % 2 == 0 ? 1.0 : -1.0) * (1.0 + 1e-3 * k);
            double v = smooth;
            if (kind == 7 || (kind == 8 && k < n - n / 4)) {
                v = zigzag; // every point stays (kind 8: until a straight stretch at the end)
            } else if (kind == 8) {
                v = 0.5 + 1e-3 * static_cast<double>(k);
            } else if (kind == 1 && k % 150 >= 100) {
                v = 0.25 + 1e-3 * static_cast<double>(k % 150); // a straight stretch
            } else if (kind == 2 && k % 53 == 0) {
                v = smooth + 0.1;
            } else if (kind == 3 && k % 61 == 7) {
                v = nan;
            } else if (kind == 3 && k % 67 == 9) {
                v = inf;
            } else if (kind == 5 && k % 80 == 41) {
                v = smooth + 1e-4;
            } else if (kind == 6) {
                // Straight stretches of tiny values over huge steps: squares below the
                // normal range.
                v = 1e-215 * (k % 150 >= 100 ? 3.0 * static_cast<double>(k % 150) : smooth);
            }
            y[k] = v;
        }
    };
    std::size_t cases = 0;
    for (int kind = 0; kind < 9; ++kind) {
        for (std::uint32_t n : {3u, 64u, 65u, 66u, 67u, 128u, 129u, 130u, 131u, 2000u}) {
            for (double tolerance : {5e-8, 1e-5, 1e-3}) {
                SCOPED_TRACE(testing::Message()
                             << "kind " << kind << " n " << n << " tolerance " << tolerance);
                std::vector<double> x;
                std::vector<double> y;
                signal(kind, n, x, y);
                std::vector<std::uint32_t> const want = kept_by_the_rule(tolerance, x, y);
                auto expect_kept = [&](std::uint32_t got, std::vector<double> const& kx,
                                       std::vector<double> const& ky, char const* form) {
                    ASSERT_EQ(got, want.size()) << form;
                    for (std::uint32_t j = 0; j < got; ++j) {
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(kx[j]),
                                  std::bit_cast<std::uint64_t>(x[want[j]]))
                            << form << " point " << j;
                        ASSERT_EQ(std::bit_cast<std::uint64_t>(ky[j]),
                                  std::bit_cast<std::uint64_t>(y[want[j]]))
                            << form << " point " << j;
                    }
                };
                std::vector<double> out_x(n);
                std::vector<double> out_y(n);
                expect_kept(granite::output::filter_signal_deviation(
                                tolerance, n, x.data(), y.data(), out_x.data(), out_y.data()),
                            out_x, out_y, "into other arrays");
                std::vector<double> own_y = y;
                expect_kept(granite::output::filter_signal_deviation(
                                tolerance, n, x.data(), own_y.data(), out_x.data(), own_y.data()),
                            out_x, own_y, "values in place");
                std::vector<double> in_x = x;
                std::vector<double> in_y = y;
                expect_kept(granite::output::filter_signal_deviation<double>(
                                tolerance, n, in_x.data(), in_y.data()),
                            in_x, in_y, "in place");
                // Where every point stays the outputs stay unwritten and the signal is the
                // input; otherwise they hold the same points as above.
                std::vector<double> const unwritten(n, -7.0);
                out_x = unwritten;
                out_y = unwritten;
                std::uint32_t const got = granite::output::filter_signal_deviation_or_keep(
                    tolerance, n, x.data(), y.data(), out_x.data(), out_y.data());
                if (want.size() == n) {
                    ASSERT_EQ(got, n);
                    EXPECT_EQ(out_x, unwritten);
                    EXPECT_EQ(out_y, unwritten);
                } else {
                    expect_kept(got, out_x, out_y, "into other arrays unless all stay");
                }
                if (kind == 7) {
                    EXPECT_EQ(want.size(), n) << "the zigzag keeps every point";
                }
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 270u);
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
