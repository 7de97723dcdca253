// Magnitudes and unwrapped phases (degrees) of complex values given as real and imaginary
// parts.
#pragma once

#include "wavxapi/export.h"

namespace wavxapi {

// Writes n magnitudes and n phases. A point of 0 + 0j has magnitude 1e-20 and phase 0, so its
// decibel values stay finite (-400 and -200). The first phase is moved by whole turns into
// [start_bound, start_bound + 360], each later one to less than 180 from its predecessor, so a
// phase falling through -180 goes on below it. A NaN phase, and the one after it, stay as
// they are; a non-finite bound leaves the first phase where it is. The float form rounds each
// result of the double computation to float.
template <class T>
WAVX_API void magnitude_phase(int n, T start_bound, T const* re, T const* im, T* mag, T* ph);

extern template WAVX_API void magnitude_phase<double>(int, double, double const*, double const*,
                                                      double*, double*);
extern template WAVX_API void magnitude_phase<float>(int, float, float const*, float const*, float*,
                                                     float*);

} // namespace wavxapi
