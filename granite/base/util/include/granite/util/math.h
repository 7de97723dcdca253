// Numeric helpers: the process-wide random generator, the clipped fast exponential, rounding to
// significant digits, linear and complex interpolation, and the Tukey window.
//
// Random numbers come from one Mersenne-Twister (mt19937) shared by the whole process and
// guarded by a lock, so concurrent callers draw interleaved values of one sequence. Before any
// rseed the generator has the standard default seed 5489. The transformations from the engine's
// 32-bit words to uniform and normal values are written out here, so that a seed gives the same
// numbers with every standard library.
#pragma once

#include "granite/util/export.h"

#include <complex>
#include <cstddef>
#include <cstdint>

namespace granite::util::math {

// Uniform in [lower, upper). Bounds that are equal or reversed (or NaN) give lower, without a
// draw.
[[nodiscard]] GRANITE_UTIL_API double runiform(double lower, double upper);

// Normal with that mean and standard deviation (Box-Muller). A negative or NaN deviation gives
// the mean, without a draw.
[[nodiscard]] GRANITE_UTIL_API double rnormal(double mean, double deviation);

// Seeds the shared generator.
GRANITE_UTIL_API void rseed(std::uint32_t seed);

// e^x through the framework's fast exponential, clipped: e^256 for x >= 256, 0 for x < -256.
[[nodiscard]] GRANITE_UTIL_API double expfun(double x);

// x rounded to n significant digits: 0 stays 0; otherwise with e = floor(log10 |x|) and
// s = 10^(n - 1 - e) the result is floor(x s + 0.5) / s. Infinities and NaN come back unchanged,
// as does an x so small that s would overflow.
[[nodiscard]] GRANITE_UTIL_API double round(double x, std::uint64_t n);

// The straight line through (x1, y1), (x2, y2) at x, extended outside [x1, x2]; y1 when x1 == x2.
[[nodiscard]] GRANITE_UTIL_API double interp1(double x1, double y1, double x2, double y2, double x);

// The x at which the line through (x1, y1), (x2, y2) reaches y; x1 when y1 == y2.
[[nodiscard]] GRANITE_UTIL_API double get_x_at_y(double x1, double y1, double x2, double y2,
                                                 double y);

// Interpolation of complex samples linearly in magnitude and in phase, the phase of y1 being
// unwrapped to within pi of the phase of y0. Extrapolates outside [x0, x1]; y0 when x0 == x1.
[[nodiscard]] GRANITE_UTIL_API std::complex<double>
cinterp1_ma(double x0, std::complex<double> y0, double x1, std::complex<double> y1, double x);

// As cinterp1_ma, but the phases are not unwrapped (plain difference of the two arguments) and
// the interpolated magnitude is clipped at 0 from below.
[[nodiscard]] GRANITE_UTIL_API std::complex<double>
cinterp1_ma_limit(double x0, std::complex<double> y0, double x1, std::complex<double> y1, double x);

// Fills w[0..n) with the symmetric Tukey (tapered cosine) window of length n, the taper taking
// the fraction ratio of the length (position k/(n-1)). ratio <= 0 gives all ones, ratio >= 1 the
// Hann window; n == 1 gives 1.
GRANITE_UTIL_API void window_tukey(double* w, std::size_t n, double ratio);

} // namespace granite::util::math
