/*
 * Finds the voltage v_lin at which the slope of is * (exp(v / vt) - 1) reaches the conductance
 * g_lin, and the current i_lin there.
 */
#include "voltaic/devices/pn_junction.h"

#include <granite/util/math.h>
#include <osprey/options.h>

#include <cmath>
#include <limits>

namespace voltaic::devices {

void pn_junction::preprocess(double is, double vt, double imelt, bool imelt_given) {
    linearised = false;
    // With imelt given, v_lin becomes vt * ln(imelt / is): for imelt 1, is 1e-14 and vt 0.025 it
    // is about 0.806.
    g_lin =
        imelt_given ? imelt / vt : 1.0 / osprey::options::instance().get_option_as<double>("rmin");
    // Written negated so that NaN is caught along with zero and negative values; the logarithm
    // below needs a positive is. An infinite v_lin is a limit no finite voltage reaches.
    if (!(is > 0.0)) {
        v_lin = std::numeric_limits<double>::infinity();
        i_lin = 0.0;
        return;
    }
    v_lin = vt * std::log(g_lin * vt / is);
    i_lin = is * (granite::util::math::expfun(v_lin / vt) - 1.0);
}

} // namespace voltaic::devices
