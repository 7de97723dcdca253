// Continuation over a parameter lambda: voltaic::newton::homotopy (the frame: one Newton run
// per step, then lambda moves) and voltaic::newton::src_stepping (lambda scales the
// independent sources, growing from 0.01 towards full strength).
#pragma once

// homotopy::loop: initialize_lvl2; repeat { solve_modified_ckt (one Newton run at lambda);
// save_lambda when it converged; update_lambda; stop when is_finished_lvl2 or an interrupt
// (signals 2, 15, 5901, 5902) was seen }; finalize_lvl2; the answer is whether the last run
// converged. The frame's own lambda policy is empty; subclasses supply it.
//
// Source stepping sets mode flag 5 and the source ratio lambda / lambda_max in the device
// input; the sources scale their own values (nothing else scales them again). It stops as
// soon as lambda reaches full strength, without a solve there: the class that uses the
// schedule finishes with its own full-strength solve.

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_op.h"

namespace voltaic::newton {

class VOLTAIC_SOLVER_API homotopy : public newton_op {
public:
    explicit homotopy(solver::results& r);
    ~homotopy() override;

    bool loop() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;

    virtual void initialize_lvl2();
    virtual void finalize_lvl2();
    [[nodiscard]] virtual bool is_finished_lvl2();
    virtual void save_lambda();
    virtual void update_lambda();
    // One Newton run at the present lambda; counts the step.
    virtual void solve_modified_ckt();

    // Growth factor of lambda from the last run: 0.25 after a failure; after a success 2 (at
    // most 3 iterations), 1.5 (4), 1 (5 to 9) or 0.5 (10 or more).
    [[nodiscard]] double get_stepping_ratio_iter();

    std::uint32_t step_count = 0;
    std::uint32_t step_limit = 0;
    double lambda = 0.0;
    double saved_lambda = 0.0;
};

class VOLTAIC_SOLVER_API src_stepping : public homotopy {
public:
    explicit src_stepping(solver::results& r);
    ~src_stepping() override;

    void initialize() override;
    void finalize() override;
    void form_rhs() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    void initialize_lvl2() override;
    [[nodiscard]] bool is_finished_lvl2() override;
    void update_lambda() override;

    double lambda_max = 1.0;
    double lambda_min = 0.001;
    bool squelch = false; // scale the nonlinear controlled sources as well
};

} // namespace voltaic::newton
