// What evaluating an expression gives, as a comparable value: the kind and the value, or the
// fact that evaluation was refused (invalid_expression). Two not-a-number reals compare equal.
#pragma once

#include "granite/params/expression.h"

#include <cmath>
#include <complex>
#include <ostream>
#include <string>

namespace granite_test {

// A flat record that tests can compare and print. Fields that a kind does not use keep their
// defaults, so equality can compare all of them without looking at the kind again.
struct outcome {
    enum class kind { error, real, complex, text, other } what = kind::other;
    std::complex<double> number;
    std::string text;

    static outcome of(granite::expression_value const& v) {
        outcome o;
        if (v.is_real()) {
            o.what = kind::real;
            // A real sets the real part and leaves the imaginary part at 0.
            o.number = v.get_double();
        } else if (v.is_complex()) {
            o.what = kind::complex;
            o.number = v.get_complex();
        } else if (v.is_text()) {
            o.what = kind::text;
            o.text = v.get_string();
        }
        return o;
    }

    // Evaluates sub-expression n, catching the expression's own refusal.
    static outcome eval(granite::expression const& e, std::uint64_t n = 0) {
        try {
            return of(*e.eval(n));
        } catch (granite::invalid_expression const&) {
            // Only the expression's refusal becomes an outcome; other exceptions pass through to
            // the caller.
            outcome o;
            o.what = kind::error;
            return o;
        }
    }

    friend bool operator==(outcome const& a, outcome const& b) {
        if (a.what != b.what) {
            return false;
        }
        // NaN is unequal to itself, hence the second test, while 0.0 and -0.0 count as equal. Real
        // and imaginary parts are compared apart, so a NaN in one part matches only a NaN in the
        // same part.
        auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        return same(a.number.real(), b.number.real()) && same(a.number.imag(), b.number.imag()) &&
               a.text == b.text;
    }

    friend std::ostream& operator<<(std::ostream& os, outcome const& o) {
        switch (o.what) {
        case kind::error:
            return os << "error";
        case kind::real:
            return os << "real " << o.number.real();
        case kind::complex:
            return os << "complex " << o.number;
        case kind::text:
            return os << "text " << o.text;
        case kind::other:
            return os << "other";
        }
        return os;
    }
};

} // namespace granite_test
