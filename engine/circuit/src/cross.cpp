#include "voltaic/circuit/cross.h"

#include <cmath>

namespace voltaic::solver {

cross::cross() : derivatives{{2u, 1.0}} {}

void cross::evaluate(double const* x) {
    value = 0.001 * x[2] * x[2] - 0.004;
    derivatives[2] = 0.002 * x[2];
}

bool cross::is_violated(double const*) const {
    bool changed = (value > 0 && last_value <= 0) || (value <= 0 && last_value > 0);
    return changed && std::fabs(last_value) > tolerance;
}

double cross::best_step(double const* h) {
    double g0 = value, g1 = last_value, g2 = previous_value;
    // q(-h1) = g2, q(0) = g1, q(h0) = g0, solved for q(t) = 0 in a scaled form whose roots are
    // twice those of q.
    double a = (g0 - g1) / h[0] + (g2 - g1) / h[1];
    double b = (g0 - g1) * h[1] / h[0] - (g2 - g1) * h[0] / h[1];
    double disc = std::sqrt(b * b - 4 * g1 * (h[0] + h[1]) * a);
    double r1 = (disc - b) / a;
    double r2 = -(b + disc) / a;
    double pick;
    if (r2 > 0)
        pick = r1 > 0 ? std::fmin(r1, r2) : r2;
    else
        pick = r1 > 0 ? r1 : r2;
    step_estimate = pick;
    return pick / 2;
}

void cross::save_stamp(double, std::uint32_t*, double*) {}

} // namespace voltaic::solver
