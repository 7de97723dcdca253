// The arithmetic of the expression language's operations with fixed special results, shared
// by evaluation and by constant folding so that both give the same number.
#pragma once

#include "granite/params/export.h"

#include <complex>

namespace granite {
class expression_value;
}

namespace granite::expression_impl::value_math {

// The divisor that replaces an exact zero: 1/0 is 5e15.
GRANITE_PARAMS_API inline constexpr double zero_divisor = 2e-16;
// Degrees per radian, for phases.
GRANITE_PARAMS_API inline constexpr double degrees_per_radian = 57.29577951308232;
// 1 / ln 10.
GRANITE_PARAMS_API inline constexpr double log10_of_e = 0.43429448190325176;

// a / b with a zero divisor replaced by zero_divisor.
[[nodiscard]] inline double divide(double a, double b) {
    return a / (b == 0.0 ? zero_divisor : b);
}
// ((ac + bd) + (bc - ad)i) / (c^2 + d^2), with a zero divisor replaced by zero_divisor + 0i.
[[nodiscard]] GRANITE_PARAMS_API std::complex<double> divide(std::complex<double> const& a,
                                                             std::complex<double> const& b);
// (ac - bd) + (ad + bc)i, written out (no special handling of infinities).
[[nodiscard]] GRANITE_PARAMS_API std::complex<double> multiply(std::complex<double> const& a,
                                                               std::complex<double> const& b);

// a to the power b for reals: b = 0 gives 1; a = 0 gives 0 (also for b < 0); a > 0 the
// correctly rounded power; a < 0 gives |a|^b for even b, -(|a|^b) for odd b, NaN otherwise.
[[nodiscard]] GRANITE_PARAMS_API double real_power(double a, double b);

// e to the x by the framework's fast exponential.
[[nodiscard]] GRANITE_PARAMS_API double exp(double x);
// ln x for x > 0, else 0.
[[nodiscard]] GRANITE_PARAMS_API double log(double x);
// log10 x for x > 0, else 0.
[[nodiscard]] GRANITE_PARAMS_API double log10(double x);
// -1, 0 or 1 (0 also for NaN).
[[nodiscard]] inline double sign(double x) {
    if (x < 0.0) {
        return -1.0;
    }
    return x > 0.0 ? 1.0 : 0.0;
}
// x limited to the range of p and q (in either order); ties go to the bounds.
[[nodiscard]] GRANITE_PARAMS_API double limit(double x, double p, double q);
// A uniform draw in [a, b); bounds out of order (or equal, or NaN) give a.
[[nodiscard]] GRANITE_PARAMS_API double runif(double a, double b);
// A normal draw of mean a and deviation b; a negative (or NaN) deviation gives a.
[[nodiscard]] GRANITE_PARAMS_API double rnorm(double a, double b);
// 20 log10 |x|.
[[nodiscard]] GRANITE_PARAMS_API double magnitude_db(double x);

// Truth of a cell: a real or complex when not zero, a text when not empty; others false.
[[nodiscard]] GRANITE_PARAMS_API bool truth(granite::expression_value const& v);

} // namespace granite::expression_impl::value_math
