// Complex values as magnitude, decibels and a phase in degrees unwrapped along the signal.
#pragma once

#include "resdb2xxx/export.h"

namespace resdb2xxx {

// For each of the n points: magnitude and decibels (a zero value gives 1e-20 and -400 dB, phase
// 0); the phase is atan2 in degrees, shifted by whole turns so that consecutive phases differ by
// less than 180 degrees, and the first phase is placed within [min_start_phase,
// min_start_phase + 360].
template <class T>
RESDB2XXX_API void expand_complex(unsigned long long n, double min_start_phase, T const* real,
                                  T const* imag, T* mag, T* db, T* phase);

extern template RESDB2XXX_API void expand_complex<double>(unsigned long long, double, double const*,
                                                          double const*, double*, double*, double*);

} // namespace resdb2xxx
