/* The exponential used by expression evaluation and constant folding, so both give the same
   number. Table method for -256 < x < 256: x = (m*256 + j)*ln2/256 + r with |r| <= ln2/512,
   e^x = 2^m * 2^(j/256) * p(r), p a degree-5 Taylor polynomial; the library exp elsewhere
   (including NaN and infinities). Deterministic: no state, no rounding-mode dependence beyond
   round-to-nearest.

   Error bound: relative error below 1e-15 (about 4.5 units in the last place) against the
   exact value over -256 < x < 256; the worst case measured is about 3.2e-16 (1.4 units). */
#pragma once

#include "osprey/export.h"

#ifdef __cplusplus
extern "C" {
#endif

OSPREY_API double osprey_math_fastexp(double x);

#ifdef __cplusplus
}
#endif
