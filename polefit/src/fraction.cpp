/*
 * Represents a rational function of s as two coefficient lists, lowest power first, and adds and
 * prints such functions. The constructors build pole and residue terms, and operator+ gathers them
 * over a common denominator. An empty denominator marks a plain polynomial.
 */
#include "polefit/fraction.h"

#include <iostream>

namespace polefit {

fraction::fraction(double c) : numerator{c}, denominator{1.0} {}

// The term r / (s - p) for a real pole p.
fraction::fraction(double p, double r) : numerator{r}, denominator{-p, 1.0} {}

fraction::fraction(double a, double b, double c)
    : numerator{-2.0 * a * c, 2.0 * c}, denominator{a * a + b * b, -2.0 * a, 1.0} {}

// The sum of the conjugate terms with poles a ± ib and residues c ± id. For a = -1, b = 2, c = 3,
// d = 1 it is (2 + 6s) / (5 + 2s + s^2).
fraction::fraction(double a, double b, double c, double d)
    : numerator{-2.0 * a * c - 2.0 * b * d, 2.0 * c}, denominator{a * a + b * b, -2.0 * a, 1.0} {}

fraction::fraction(poly& den, poly& num) : numerator(num), denominator(den) {}

fraction::~fraction() = default;

// Drops exact zeros at the high end so the size tells the degree, but keeps one coefficient for
// the zero polynomial.
void fraction::poly_check(poly& p) {
    while (p.size() > 1 && p.back() == 0.0)
        p.pop_back();
}

// The arguments are copies, so the longer one can serve as the result.
fraction::poly fraction::poly_add(poly a, poly b) {
    poly& longer = a.size() >= b.size() ? a : b;
    poly const& shorter = a.size() >= b.size() ? b : a;
    for (std::size_t k = 0; k < shorter.size(); ++k)
        longer[k] += shorter[k];
    poly out = std::move(longer);
    poly_check(out);
    return out;
}

fraction::poly fraction::poly_mul(poly a, poly b) {
    if (a.empty() || b.empty())
        return poly{};
    poly out(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    poly_check(out);
    return out;
}

void fraction::fraction_poly_add(poly den, poly num, poly p, poly& den_out, poly& num_out) {
    num_out = poly_add(poly_mul(den, std::move(p)), std::move(num));
    den_out = std::move(den);
}

void fraction::fraction_add(poly den1, poly num1, poly den2, poly num2, poly& den_out,
                            poly& num_out) {
    // den1 and den2 are copied here because the next line still needs them.
    num_out = poly_add(poly_mul(den1, std::move(num2)), poly_mul(den2, std::move(num1)));
    den_out = poly_mul(std::move(den1), std::move(den2));
}

// Changes the left operand and returns it. Common factors are not cancelled: 1/(1 + s) added to
// itself gives (2 + 2s) / (1 + 2s + s^2).
fraction& fraction::operator+(fraction& other) {
    poly den, num;
    if (!denominator.empty() && !other.denominator.empty()) {
        fraction_add(denominator, numerator, other.denominator, other.numerator, den, num);
    } else if (!denominator.empty()) {
        fraction_poly_add(denominator, numerator, other.numerator, den, num);
    } else if (!other.denominator.empty()) {
        fraction_poly_add(other.denominator, other.numerator, numerator, den, num);
    } else {
        num = poly_add(numerator, other.numerator);
    }
    numerator = std::move(num);
    denominator = std::move(den);
    return *this;
}

// A coefficient of 1 is left out before s, so {5, 2, 1} prints as 5 + 2s + s^2.
void fraction::print_poly(poly& p) {
    std::cout << " " << (p.empty() ? 0.0 : p[0]);
    for (std::size_t k = 1; k < p.size(); ++k) {
        std::cout << " + ";
        if (p[k] != 1.0)
            std::cout << p[k];
        std::cout << "s";
        if (k >= 2)
            std::cout << "^" << k;
    }
    std::cout << "\n";
}

void fraction::print_nume() {
    print_poly(numerator);
}

void fraction::print_deno() {
    print_poly(denominator);
}

void fraction::print() {
    print_nume();
    std::cout << "------------------------\n";
    print_deno();
}

} // namespace polefit
