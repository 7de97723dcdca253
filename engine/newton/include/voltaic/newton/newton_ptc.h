// voltaic::newton::newton_ptc: Gmin stepping, one Newton run whose Jacobian gets an extra
// conductance g on the parallel-gmin pattern and on the diagonal damping matrix, g adapted
// every iteration from the ratio of successive residual norms (switched evolution
// relaxation) between step_gmin_min and step_gmin_max. The right-hand side is unchanged, so a
// converged point solves the circuit without the added conductance. While the residual
// falls, g falls at least by half per iteration; an update larger than max_update_limit (10
// "voltmax" with "check_dcmax", else 1e9, as in the transient Newton) is not applied: g is
// raised threefold and the iteration solved again, and the next descent of g stops at a floor
// of half the raised value, which shrinks by 0.7 per iteration.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_op.h"

namespace voltaic::newton {

class VOLTAIC_SOLVER_API newton_ptc : public newton_op {
public:
    explicit newton_ptc(solver::results& r);
    ~newton_ptc() override;

    void init(solver::newton_circuit* c, solver::linsys* l) override;
    // The base solver's set-up only (no relaxed start), and the update limit from the options.
    void initialize() override;
    void form_jac() override;
    // The base solve, again with a raised g while the update exceeds max_update_limit.
    void solve_linsys() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;

    // Computes step_gmin for the present iteration and stores it in the device input.
    void get_next_gmin();
    // The base Jacobian with the present step_gmin on both conductance patterns.
    void load_jac();
    // Whether the solution after the present update stays within the sanity bound.
    [[nodiscard]] bool update_bounded() const;

    matrix::ija* parallel_gmin_matrix = nullptr; // not owned
    matrix::ija* damping_matrix = nullptr;       // not owned
    double step_gmin = 1.0;
    double step_gmin_min = 1e-13;
    double step_gmin_max = 1.0;
    double residual_norm = 1.0;
    double previous_residual_norm = 1.0;
    double reference_residual_norm = 1.0;
    double max_update_limit = 1e9;
    // Lowest conductance a falling residual may set: half the value the last raise reached,
    // shrinking by 0.7 per iteration; 0 at the start of a run.
    double overflow_floor = 0.0;
};

} // namespace voltaic::newton
