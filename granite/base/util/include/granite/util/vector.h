// Element-wise helpers on plain double arrays of n values. An output array may be one of the
// inputs wherever the operation reads each entry before writing it.
#pragma once

#include "granite/util/export.h"

#include <cstddef>

namespace granite::util::vector {

// out[i] = alpha a[i] + beta b[i] + gamma c[i].
GRANITE_UTIL_API void add(double* out, double const* a, double alpha, double const* b, double beta,
                          double const* c, double gamma, std::size_t n);
// dest[i] = a[i] + b[i].
GRANITE_UTIL_API void add(double* dest, double const* a, double const* b, std::size_t n);
// dest[i] += a[i].
GRANITE_UTIL_API void add(double* dest, double const* a, std::size_t n);
// dest[i] += f a[i].
GRANITE_UTIL_API void add(double* dest, double const* a, double f, std::size_t n);
// out[i] += a[i] - b[i].
GRANITE_UTIL_API void add_diff(double* out, double const* a, double const* b, std::size_t n);
// x[i] -= a[i].
GRANITE_UTIL_API void sub(double* x, double const* a, std::size_t n);
// out[i] = a[i] - b[i].
GRANITE_UTIL_API void sub(double* out, double const* a, double const* b, std::size_t n);
// x[i] = f x[i].
GRANITE_UTIL_API void scale(double* x, double f, std::size_t n);
// x[i] = |x[i]|.
GRANITE_UTIL_API void abs(double* x, std::size_t n);

// Euclidean norm; 0 for n == 0.
[[nodiscard]] GRANITE_UTIL_API double norm_2(double const* a, std::size_t n);
// Largest magnitude; NaN when any element is NaN; 0 for n == 0.
[[nodiscard]] GRANITE_UTIL_API double norm_inf(double const* x, std::size_t n);
// Position (from 0) of the largest element; the first one on ties. NaN elements are passed
// over; 0 when n == 0 or every element is NaN.
[[nodiscard]] GRANITE_UTIL_API std::size_t max(double const* x, std::size_t n);
// True when no element is infinite or NaN.
[[nodiscard]] GRANITE_UTIL_API bool is_finite(double const* x, std::size_t n);

// Linear prediction a step h0 beyond a, b lying h1 before a:
// out[i] = (1 + h0/h1) a[i] - (h0/h1) b[i], for i from 0 to n - 1.
GRANITE_UTIL_API void extrapolate(double* out, double h0, double const* a, double h1,
                                  double const* b, std::size_t n);
// Quadratic Lagrange prediction through a, b, c lying h0, h0 + h1, h0 + h1 + h2 before the new
// point: out[i] = L1 a[i] + L2 b[i] + L3 c[i] with L1 = (h0+h1)(h0+h1+h2)/(h1(h1+h2)),
// L2 = -h0(h0+h1+h2)/(h1 h2), L3 = h0(h0+h1)/(h2(h1+h2)), for i from 0 to n - 1.
GRANITE_UTIL_API void extrapolate(double* out, double h0, double const* a, double h1,
                                  double const* b, double h2, double const* c, std::size_t n);

} // namespace granite::util::vector
