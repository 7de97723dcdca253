/*
 * Checks the vector kernels on arrays of one to four elements against results worked out by hand.
 * The calls take raw pointers and a length, so each length must match its array. In the arithmetic
 * test one output buffer carries its contents from call to call, so the order of those calls
 * matters.
 */
#include "granite/util/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

namespace guv = granite::util::vector;
using values = std::vector<double>;

TEST(vector, element_wise_arithmetic) {
    values const a{1, 2, 3};
    values const b{4, 5, 6};
    values const c{7, 8, 9};
    values out(3);

    // Exact comparison works because every term is a small integer or half: 2*1 - 4 + 0.5*7 = 1.5.
    guv::add(out.data(), a.data(), 2.0, b.data(), -1.0, c.data(), 0.5, 3);
    EXPECT_EQ(out, (values{1.5, 3.0, 4.5}));
    values in_place = a;
    guv::add(in_place.data(), in_place.data(), 2.0, b.data(), 0.0, c.data(), 0.0, 3);
    EXPECT_EQ(in_place, (values{2, 4, 6})) << "the output may be an input";

    guv::add(out.data(), a.data(), b.data(), 3);
    EXPECT_EQ(out, (values{5, 7, 9}));
    // With one input the call accumulates into the output: {5, 7, 9} + {1, 2, 3}.
    guv::add(out.data(), a.data(), 3);
    EXPECT_EQ(out, (values{6, 9, 12}));
    guv::add(out.data(), a.data(), -2.0, 3);
    EXPECT_EQ(out, (values{4, 5, 6}));
    // Adds c - a, which is 6 throughout, onto the {4, 5, 6} left above.
    guv::add_diff(out.data(), c.data(), a.data(), 3);
    EXPECT_EQ(out, (values{10, 11, 12}));
    guv::sub(out.data(), a.data(), 3);
    EXPECT_EQ(out, (values{9, 9, 9}));
    guv::sub(out.data(), a.data(), b.data(), 3);
    EXPECT_EQ(out, (values{-3, -3, -3}));
    guv::scale(out.data(), -2.0, 3);
    EXPECT_EQ(out, (values{6, 6, 6}));
    values signs{-1, 0, 2};
    guv::abs(signs.data(), 3);
    EXPECT_EQ(signs, (values{1, 0, 2}));
}

TEST(vector, norms_extremes_and_finiteness) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const inf = std::numeric_limits<double>::infinity();
    values const v{3, -4, 0};
    EXPECT_DOUBLE_EQ(guv::norm_2(v.data(), 3), 5.0);
    EXPECT_DOUBLE_EQ(guv::norm_inf(v.data(), 3), 4.0);
    // The 7 after the NaN would win if the NaN were merely skipped.
    values const with_nan{1, nan, 7};
    EXPECT_TRUE(std::isnan(guv::norm_inf(with_nan.data(), 3))) << "NaN must not be dropped";
    // Returns an index and compares signed values, so 3 beats -4 although norm_inf gives 4.
    EXPECT_EQ(guv::max(v.data(), 3), 0U);
    values const ties{1, 5, 5, 2};
    EXPECT_EQ(guv::max(ties.data(), 4), 1U) << "first of equal maxima";
    values const nan_first{nan, 1, 3};
    EXPECT_EQ(guv::max(nan_first.data(), 3), 2U) << "NaN is passed over";
    EXPECT_TRUE(guv::is_finite(v.data(), 3));
    EXPECT_FALSE(guv::is_finite(with_nan.data(), 3));
    values const with_inf{1, -inf};
    EXPECT_FALSE(guv::is_finite(with_inf.data(), 2));
}

TEST(vector, extrapolation_cases) {
    values const a{2};
    values const b{1};
    values out(1);
    // The newest value continues along the last slope: 2 + (2 - 1) * 1/1 = 3.
    guv::extrapolate(out.data(), 1.0, a.data(), 1.0, b.data(), 1);
    EXPECT_DOUBLE_EQ(out[0], 3.0) << "linear, equal steps";
    guv::extrapolate(out.data(), 2.0, a.data(), 1.0, b.data(), 1);
    EXPECT_DOUBLE_EQ(out[0], 4.0) << "linear, double step";

    values const qa{3};
    values const qb{2};
    values const qc{1};
    guv::extrapolate(out.data(), 1.0, qa.data(), 1.0, qb.data(), 1.0, qc.data(), 1);
    EXPECT_DOUBLE_EQ(out[0], 4.0) << "quadratic, equal steps (3, -3, 1)";

    // Unequal steps: the quadratic through t = 0, -1, -3 of f(t) = t^2 predicts f(2) = 4.
    auto f = [](double t) { return t * t; };
    values const pa{f(0.0)};
    values const pb{f(-1.0)};
    values const pc{f(-3.0)};
    // The steps are gaps between neighbouring points; the weights 5, -5, 1 give 5*0 - 5*1 + 9 = 4.
    guv::extrapolate(out.data(), 2.0, pa.data(), 1.0, pb.data(), 2.0, pc.data(), 1);
    EXPECT_NEAR(out[0], f(2.0), 1e-12) << "quadratic is exact for a parabola";
}

} // namespace
