// Polynomial fractions and the polynomial ratio of a fitted element.
#include "polefit/fraction.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

namespace {

using polefit::fraction;
using poly = fraction::poly;

TEST(Fraction, SumsAndTrimming) {
    {
        SCOPED_TRACE("2 + 3/(s + 1) = (2s + 5)/(s + 1)");
        fraction a(2.0), b(-1.0, 3.0);
        // The operator adds b into a itself, so the value of the expression is dropped and the
        // checks read a.
        a + b;
        // Coefficients run from the constant term upwards: {5, 2} is 5 + 2s.
        EXPECT_EQ(a.get_denominator(), (poly{1, 1}));
        EXPECT_EQ(a.get_numerator(), (poly{5, 2}));
    }
    {
        SCOPED_TRACE("r1/(s - p1) + r2/(s - p2)");
        double const p1 = -2, p2 = -7, r1 = 3, r2 = 5;
        fraction a(p1, r1), b(p2, r2);
        a + b;
        // With these numbers the sum is (31 + 8s) / (14 + 9s + s^2). Small whole numbers are exact
        // in a double, so plain equality works.
        EXPECT_EQ(a.get_denominator(), (poly{p1 * p2, -(p1 + p2), 1}));
        EXPECT_EQ(a.get_numerator(), (poly{-p1 * r2 - p2 * r1, r1 + r2}));
    }
    {
        SCOPED_TRACE("cancelling sums are shortened, a full cancellation leaves [0]");
        EXPECT_EQ(fraction::poly_add({1, 2, 3}, {1, 2, -3}), (poly{2, 4}));
        EXPECT_EQ(fraction::poly_add({1, 2}, {-1, -2}), (poly{0}));
        EXPECT_EQ(fraction::poly_mul({1, 2, 3}, {1, 1}).size(), 4u);
        // Only zeros at the high end are trimmed; the zero constant term has to stay, or s would
        // turn into 1.
        poly p{0, 1, 0, 0};
        fraction::poly_check(p);
        EXPECT_EQ(p, (poly{0, 1}));
    }
    {
        SCOPED_TRACE("pair constructor keeps a zero constant coefficient");
        // Pole -1 + 2j, residue 0.5 + 0.25j and their conjugates: the numerator is 2 * 0.5 s - 2
        // (-0.5 + 0.5) = s, the denominator s^2 + 2s + 5.
        fraction f(-1.0, 2.0, 0.5, 0.25);
        EXPECT_EQ(f.get_numerator(), (poly{0, 1}));
        EXPECT_EQ(f.get_denominator(), (poly{5, 2, 1}));
    }
    {
        SCOPED_TRACE("plain polynomials (empty denominators)");
        poly den, num{1, 2};
        fraction a(den, num);
        poly den2, num2{3};
        fraction b(den2, num2);
        a + b;
        EXPECT_TRUE(a.get_denominator().empty());
        EXPECT_EQ(a.get_numerator(), (poly{4, 2}));
        fraction c(-1.0, 1.0);
        a + c; // (4 + 2s) + 1/(s + 1)
        EXPECT_EQ(a.get_denominator(), (poly{1, 1}));
        EXPECT_EQ(a.get_numerator(), (poly{5, 6, 2}));
    }
}

TEST(Fraction, Printing) {
    std::ostringstream captured;
    auto* old = std::cout.rdbuf(captured.rdbuf());
    poly p{3, 1, 2.5};
    fraction::print_poly(p);
    poly zero{0};
    fraction::print_poly(zero);
    // The old buffer is put back before the check and before captured is destroyed; otherwise
    // std::cout would keep a dangling pointer.
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(), " 3 + s + 2.5s^2\n 0\n");
}

} // namespace
