// A crossing condition: a scalar function of the solution that the coupled Newton iteration of
// a transient analysis watches for a change of sign against the last accepted time point, and
// the step that lands on the crossing. The class carries one built-in condition,
// g(x) = 0.001 x[2]^2 - 0.004 (zero where |x[2]| = 2).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <map>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API cross {
public:
    cross();
    virtual ~cross() = default;

    // Evaluates the condition and its derivative at the solution x.
    void evaluate(double const* x);
    // The value changed sides of zero against the last accepted value, and that value was
    // farther from zero than the tolerance.
    [[nodiscard]] bool is_violated(double const* x) const;
    // h[0]: last accepted point to the evaluated one; h[1]: the accepted step before. The
    // distance from the last accepted point to the zero of the quadratic through the three
    // values (not a number for a negative discriminant, not positive when no root is).
    double best_step(double const* h);
    // Nothing: the built-in condition needs no matrix entries.
    void save_stamp(double g, std::uint32_t* index, double* slot);

    double value = 0.0;          // at the latest evaluated point
    double last_value = 0.0;     // at the last accepted point (moved along by the owner)
    double previous_value = 0.0; // at the accepted point before
    double step_estimate = 0.0;  // twice best_step's result (the scaled root)
    std::map<std::uint32_t, double> derivatives; // solution index -> d(value)/dx
    double tolerance = 1e-6;
    std::int32_t derivative_count = 1;
};

} // namespace voltaic::solver
