// Numeric routines on sampled signals: a signal of n points is an array of ascending times x
// and an array of values y, both double or both float. None allocates: they read and write the
// caller's arrays and return the number of points written.
//
//   thinning   granite::output::filter_signal_deviation (in place)
//   resampling marl::interpolate_signal onto start, start + step, ... up to stop; the caller
//              gives room for marl::resample_room(start, stop, step) points
//   summing    wavxapi::sum_array of two signals on different time grids (room n1 + n2)
//
// Two times count as equal when they differ by less than 1e-14.
#pragma once

#include "wavxapi/export.h"

#include <cstdint>

namespace granite::output {

// Thins (x, y) in place and returns the number of points kept, which stand in input order at
// the front of both arrays. The first and last points always stay; a point stays when it, or
// any point dropped since the last kept one, lies farther than tolerance from the chord between
// the last kept point and the point after it, measured with times scaled to 0..1 over the chord
// and values scaled to 0..1 over the range of the three points concerned (so the tolerance is a
// fraction of the local value range). Fewer than three points are left as they are.
template <class T>
WAVX_API std::uint32_t filter_signal_deviation(double tolerance, std::uint32_t n, T* x, T* y);

extern template WAVX_API std::uint32_t filter_signal_deviation<double>(double, std::uint32_t,
                                                                       double*, double*);
// The same thinning read from (x, y) and written to (x_out, y_out), with the same points kept;
// an output array may be its input array (y_out == y: y is thinned in place while x, shared
// by other signals, stays as it is).
WAVX_API std::uint32_t filter_signal_deviation(double tolerance, std::uint32_t n, double const* x,
                                               double const* y, double* x_out, double* y_out);
// The same into other arrays, except that when every point stays (the return is n) the outputs
// are left unwritten: the thinned signal is then (x, y) itself.
WAVX_API std::uint32_t filter_signal_deviation_or_keep(double tolerance, std::uint32_t n,
                                                       double const* x, double const* y,
                                                       double* x_out, double* y_out);
extern template WAVX_API std::uint32_t filter_signal_deviation<float>(double, std::uint32_t, float*,
                                                                      float*);

// Whether (xp, yp) lies farther than tolerance from the chord from (xl, yl) to (xn, yn) as the
// thinning of doubles measures it: the test it takes for each point.
WAVX_API bool deviates_from_chord(double tolerance, double xl, double yl, double xp, double yp,
                                  double xn, double yn);

} // namespace granite::output

namespace marl {

// Fixed to int: a caller may pass any number, and one that is neither kind writes nothing.
enum et_interp_type : int { interp_linear = 0, interp_lagrange = 1 };

// The largest number of points a resampling writes: ceil((stop - start) / step) + 1. It is 0
// (and the resampling writes nothing) when step is not a positive finite number, when the
// bounds are not finite, or when the count would exceed 2^28 points.
WAVX_API std::int64_t resample_room(double start, double stop, double step);

// Resamples (x, y) onto the even grid from start by step up to stop into (xo, yo), linearly
// between neighbours or by sliding three-point Lagrange interpolation, and returns the points
// written (at most resample_room). Another kind, n < 1 or an unusable grid write nothing.
template <class T>
WAVX_API int interpolate_signal(et_interp_type kind, int n, T const* x, T const* y, double start,
                                double stop, double step, T* xo, T* yo);
// The Lagrange resampling of interpolate_signal.
template <class T>
WAVX_API int apply_lagrange_interpolation(int n, T const* x, T const* y, double start, double stop,
                                          double step, T* xo, T* yo);

extern template WAVX_API int interpolate_signal<double>(et_interp_type, int, double const*,
                                                        double const*, double, double, double,
                                                        double*, double*);
extern template WAVX_API int interpolate_signal<float>(et_interp_type, int, float const*,
                                                       float const*, double, double, double, float*,
                                                       float*);
extern template WAVX_API int apply_lagrange_interpolation<double>(int, double const*, double const*,
                                                                  double, double, double, double*,
                                                                  double*);
extern template WAVX_API int apply_lagrange_interpolation<float>(int, float const*, float const*,
                                                                 double, double, double, float*,
                                                                 float*);

} // namespace marl

namespace wavxapi {

// The sum of two signals on their merged time grid (equal times once), from the earlier start
// up to where either signal's last point was used; a signal that has not started counts as 0,
// and between its points a signal is linear. Returns the points written (0 when either signal
// is empty); (xo, yo) need room for n1 + n2 points.
template <class T>
WAVX_API int sum_array(T* xo, T* yo, int n1, T const* x1, T const* y1, int n2, T const* x2,
                       T const* y2);

extern template WAVX_API int sum_array<double>(double*, double*, int, double const*, double const*,
                                               int, double const*, double const*);
extern template WAVX_API int sum_array<float>(float*, float*, int, float const*, float const*, int,
                                              float const*, float const*);

} // namespace wavxapi
