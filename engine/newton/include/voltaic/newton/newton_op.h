// voltaic::newton::newton_op: the Newton solver of a DC operating point.
#pragma once

// Differences from the base solver:
// - relaxed start (when relaxed_start is set before loop, and the circuit has gmin stamps and
//   nonlinear entries): 1000 gmin in parallel with the nonlinear device outputs, node relative
//   tolerance 0.01 and no KCL test; each convergence in that mode tightens one stage (gmin,
//   then the normal set-up; with "parallel_gmin" the second stage keeps parallel gmin at gmin)
//   and the run goes on, all stages within the one iteration limit;
// - the KCL test fails by definition in the first two iterations of a nonlinear circuit, so
//   no nonlinear point converges before its third iteration;
// - a failed rounding check reorders the matrix and the iteration goes on;
// - a converged point is synchronised with the mixed-signal co-simulation clients;
// - the Norton currents of the initial conditions join the right-hand side;
// - a Jacobian of the very loads whose factors the matrix still holds (a linear circuit's
//   next iteration or sweep point) is neither loaded nor factored again.

#include "voltaic/base/export.h"
#include "voltaic/newton/newton.h"

#include <memory>
#include <string>

namespace voltaic::matrix {
class asmp;
}

namespace voltaic::newton {

namespace detail {
class jacobian_repeat;
} // namespace detail

class VOLTAIC_SOLVER_API newton_op : public newton {
public:
    explicit newton_op(solver::results& r);
    ~newton_op() override;

    void init(solver::newton_circuit* c, solver::linsys* l) override;
    void initialize() override;
    void finalize() override;
    void form_rhs() override;
    void form_jac() override;
    void check_kcl() override;
    void solve_linsys() override;
    void synch_ams() override;
    [[nodiscard]] bool is_converged() override;
    [[nodiscard]] std::uint64_t get_self_size() const override;
    [[nodiscard]] std::uint64_t get_newton_size() const override;
    // The present continuation settings for the statistics lines; empty here.
    [[nodiscard]] virtual std::string current_settings();

    matrix::asmp* reorder_matrix_target = nullptr; // not owned
    std::int32_t ams_sync_count = 0;
    bool relaxed_start = false;
    // Set by a matrix-testing run: a converged loop hands its matrix to the test dump.
    bool matrix_test_dump = false;
    std::string name = "Newton";

protected:
    void jacobian_factored() override;

private:
    std::unique_ptr<detail::jacobian_repeat> repeat;
};

} // namespace voltaic::newton
