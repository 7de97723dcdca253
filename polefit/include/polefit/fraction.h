// polefit::fraction: a ratio of two polynomials in s with real coefficients, lowest power
// first. An empty denominator marks a plain polynomial. Sums do not cancel common factors, so
// adding k first-order terms gives a denominator of degree k.
#pragma once

#include "polefit/export.h"

#include <vector>

namespace polefit {

class POLEFIT_API fraction {
public:
    using poly = std::vector<double>;

    fraction() = default;
    // c / 1.
    explicit fraction(double c);
    // r / (s - p).
    fraction(double p, double r);
    // Poles a +- j b with the real residue c.
    fraction(double a, double b, double c);
    // Poles a +- j b with the residues c +- j d.
    fraction(double a, double b, double c, double d);
    // Denominator first, numerator second.
    fraction(poly& den, poly& num);
    ~fraction();

    [[nodiscard]] poly& get_numerator() { return numerator; }
    [[nodiscard]] poly& get_denominator() { return denominator; }

    // Drops trailing zero coefficients, keeping at least one.
    static void poly_check(poly& p);
    static poly poly_add(poly a, poly b);
    static poly poly_mul(poly a, poly b);
    // num / den + p.
    static void fraction_poly_add(poly den, poly num, poly p, poly& den_out, poly& num_out);
    // num1 / den1 + num2 / den2.
    static void fraction_add(poly den1, poly num1, poly den2, poly num2, poly& den_out,
                             poly& num_out);
    // This fraction becomes the sum.
    fraction& operator+(fraction& other);

    void print();
    void print_nume();
    void print_deno();
    static void print_poly(poly& p);

    poly numerator;
    poly denominator;
};

} // namespace polefit
