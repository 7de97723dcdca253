// The operating point a solver circuit keeps for reuse: the solution, the four tolerances it
// was computed with (voltage absolute, current absolute, KCL absolute, relative) and the
// circuit's value version at the time, so that a point of a circuit whose values changed
// since (a parameter, the temperature, a swept value) is never taken for a solution.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <memory>

namespace voltaic::solver {

class VOLTAIC_SOLVER_API op_solution {
public:
    op_solution() = default;
    op_solution(op_solution const&) = delete;
    op_solution& operator=(op_solution const&) = delete;
    virtual ~op_solution();

    // Values saved, and every given tolerance at least the saved one (NaN: false).
    [[nodiscard]] bool is_accurate(double vabs, double iabs, double kcl, double rel) const;
    // Copies `size` values and keeps the tolerances and the version.
    void save(double const* solution, double vabs, double iabs, double kcl, double rel,
              std::uint64_t circuit_version = 0);
    // Copies the saved values into the solution; nothing when none are saved.
    void restore(double* solution) const;
    // Forgets the saved values (the next save allocates again).
    void drop() { values.reset(); }
    [[nodiscard]] bool has_values() const { return values != nullptr; }

    std::unique_ptr<double[]> values;
    std::uint64_t size = 0;
    double vabstol = 0.0;
    double iabstol = 0.0;
    double kcltol = 0.0;
    double reltol = 0.0;
    std::uint64_t version = 0;
};

} // namespace voltaic::solver
