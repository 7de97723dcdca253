// The linearisation of a pn junction above a current limit: beyond v_lin the exponential is
// replaced by its tangent (i_lin + g_lin·(v - v_lin)), so that a junction driven hard forward
// neither overflows nor stalls the Newton iteration. Device models keep one per junction.
#pragma once

#include "voltaic/base/export.h"

namespace voltaic::devices {

class VOLTAIC_SOLVER_API pn_junction {
public:
    // For the saturation current `is` at the thermal voltage `vt`: the tangent's conductance
    // is imelt/vt when the limit current is given, else 1/(option "rmin"); v_lin is the
    // voltage where the junction's own conductance reaches it. A saturation current of 0
    // gives an infinite v_lin (the junction never conducts) and i_lin 0.
    void preprocess(double is, double vt, double imelt, bool imelt_given);

    double v_lin = 0.0;      // V
    double i_lin = 0.0;      // A, the current at v_lin
    double g_lin = 1.0e6;    // S, the tangent's slope
    bool linearised = false; // the last evaluation used the tangent
};

} // namespace voltaic::devices
