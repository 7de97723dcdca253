/*
 * Keeps one solution vector with its tolerances, for reuse when a later request is no stricter.
 */
#include "voltaic/analyses/op_solution.h"

#include <algorithm>

namespace voltaic::solver {

op_solution::~op_solution() = default;

// A stored reltol of 1e-4 serves a request for 1e-3 but not for 1e-5.
bool op_solution::is_accurate(double vabs, double iabs, double kcl, double rel) const {
    return values != nullptr && vabs >= vabstol && iabs >= iabstol && kcl >= kcltol &&
           rel >= reltol;
}

void op_solution::save(double const* solution, double vabs, double iabs, double kcl, double rel,
                       std::uint64_t circuit_version) {
    // Allocated on the first save only, so size must not grow afterwards.
    if (values == nullptr)
        values.reset(new double[size == 0 ? 1 : size]);
    std::copy(solution, solution + size, values.get());
    vabstol = vabs;
    iabstol = iabs;
    kcltol = kcl;
    reltol = rel;
    version = circuit_version;
}

void op_solution::restore(double* solution) const {
    if (values != nullptr)
        std::copy(values.get(), values.get() + size, solution);
}

} // namespace voltaic::solver
