// voltaic::newton::newton_coupled: a transient Newton solver that lands a time point on a
// crossing condition of the circuit. When a condition is violated inside the step, the step
// is shortened to the condition's estimated crossing and then becomes one more unknown: every
// iteration solves the Jacobian bordered by the derivative of the integration currents with
// respect to the step and by the condition's gradient, so that the converged point has f = 0.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_turbo.h"

#include <vector>

namespace voltaic::newton {

class VOLTAIC_SOLVER_API newton_coupled : public newton_turbo {
public:
    explicit newton_coupled(solver::results& r);
    ~newton_coupled() override;

    void init(solver::newton_circuit* c, solver::linsys* l) override;
    void initialize() override;
    void evaluate_nl_dev() override;
    void check_kcl() override;
    // Its KCL check takes the reference from rhs_abs as it stands, not newton_tran's renewal.
    [[nodiscard]] bool renews_kcl_after_rhs() override { return false; }
    void check_update() override;
    void solve_linsys() override;

    // Evaluates every condition; the violated one with the smallest best step (the earlier on
    // equal steps) becomes active and the step shrinks to it.
    void check_cross_conditions();
    // dF/dh into charge_difference.
    void compute_dfdh();
    void solve_the_cross_condition();
    void free_mem();

    std::int32_t active_cross = -1;
    std::vector<double> charge_difference;
    std::vector<double> charge_difference_2;
    double step_update = 0.0;
    // A step correction within this (in seconds) counts as converged.
    double step_tolerance = 1e-15;
};

} // namespace voltaic::newton
