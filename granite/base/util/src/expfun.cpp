/*
 * Computes a clipped exponential; a NaN fails both comparisons and goes on to osprey_math_fastexp.
 */
#include "granite/util/math.h"

#include <osprey/math/fastexp.h>

namespace granite::util::math {

double expfun(double x) {
    if (x >= 256.0) {
        return osprey_math_fastexp(256.0);
    }
    if (x < -256.0) {
        return 0.0;
    }
    return osprey_math_fastexp(x);
}

} // namespace granite::util::math
