// Junction and gate-voltage limiting between Newton iterations, and the scalar Newton loop
// device models run on their own equations. Classic SPICE limiting (pnjlim, fetlim forms).
#include "voltaic/devices/device.h"

#include <cmath>

namespace voltaic::devices {

// A change of at most two v_t passes untouched, and so does a NaN difference, which the negated
// test catches. limited is raised but not cleared here, so the caller has to reset it.
void device::limit_pnj(double& v_new, double v_old, double v_t, double v_crit, bool& limited) {
    double const d = v_new - v_old;
    if (!(std::fabs(d) > 2.0 * v_t)) {
        return;
    }
    limited = true;
    if (!(v_new > v_crit)) {
        return;
    }
    if (v_old > 0.0) {
        // Above zero bias the step shrinks to its logarithm: v_old 0.6, v_new 0.85 and v_t 0.025
        // give arg 11 and a result near 0.66.
        double const arg = 1.0 + d / v_t;
        v_new = arg > 0.0 ? v_old + v_t * std::log(arg) : v_old - 2.0 * v_t;
    } else {
        v_new = v_new > 0.0 ? v_t * std::log(v_new / v_t) : v_old + d / 2.0;
    }
}

void device::limit_fet(double& v_new, double v_old, double /*v_threshold*/, double v_t,
                       bool& limited) {
    double const d = v_new - v_old;
    if (!(std::fabs(d) >= 2.0 * v_t)) {
        return;
    }
    double const s = d > 0.0 ? 1.0 : (d < 0.0 ? -1.0 : 0.0);
    // Rises and falls are damped alike: a step of 2 becomes 0.4 ln 6, about 0.72.
    v_new = v_old + s * 0.4 * std::log(1.0 + 2.5 * std::fabs(d));
    limited = true;
}

bool device::loop_newton(double* x, double abs_tol_x, double abs_tol_f, double rel_tol,
                         std::uint32_t max_iterations) {
    for (std::uint32_t i = 0; i < max_iterations; ++i) {
        double const f = f_newton(*x);
        double const d = df_newton();
        double const step = -f / d;
        // Tested before the step is applied, so on success x stays the point f_newton last saw.
        if (std::fabs(step) < abs_tol_x + rel_tol * std::fabs(*x) &&
            std::fabs(f) < abs_tol_f + rel_tol * std::fabs(f)) {
            return true;
        }
        *x += step;
    }
    return false;
}

} // namespace voltaic::devices
