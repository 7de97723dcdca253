/*
 * Adjusts a transient time step during the Newton iteration so that it ends where a cross
 * condition is met. Before each device evaluation the violated crosses are searched for the
 * earliest estimated step, which shortens results.steps[0] and restarts the solution from a new
 * prediction. From then on the step is an additional unknown: each linear solve also yields a step
 * correction, and the convergence tests also demand a small cross value and a small correction.
 * The methods share active_cross, an index into the circuit's crosses that is -1 when none is
 * being solved. init must run first, because it sizes the charge vectors used by the step
 * derivative.
 */
#include "voltaic/newton/newton_coupled.h"

#include "voltaic/circuit/cross.h"
#include "voltaic/circuit/results.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"

#include <cmath>
#include <iostream>

namespace voltaic::newton {

newton_coupled::newton_coupled(solver::results& r) : newton_turbo(r) {}

newton_coupled::~newton_coupled() = default;

void newton_coupled::free_mem() {
    // Assigning {} would only empty them and keep their storage.
    std::vector<double>().swap(charge_difference);
    std::vector<double>().swap(charge_difference_2);
}

void newton_coupled::init(solver::newton_circuit* c, solver::linsys* l) {
    newton_tran::init(c, l);
    free_mem();
    // compute_dfdh writes vector_length() entries into these vectors, so equation_count must not
    // be smaller than that.
    charge_difference.assign(c->equation_count, 0.0);
    charge_difference_2.assign(c->equation_count, 0.0);
}

void newton_coupled::initialize() {
    // The shift must run from oldest to newest; copying value into last_value first would lose the
    // entry meant for previous_value.
    for (solver::cross* c : circuit->crosses) {
        c->previous_value = c->last_value;
        c->last_value = c->value;
    }
    active_cross = -1;
    newton_tran::initialize();
}

void newton_coupled::evaluate_nl_dev() {
    // The check comes before the devices are evaluated because it may change both the step and the
    // solution they are evaluated with.
    if (!circuit->crosses.empty())
        check_cross_conditions();
    newton_tran::evaluate_nl_dev();
}

void newton_coupled::check_cross_conditions() {
    double* x = solution();
    for (solver::cross* c : circuit->crosses)
        c->evaluate(x);
    // Starting from the present step means only a shorter estimate can win. With a step of 1 ns
    // and estimates of 0.6 and 0.4 ns, the second cross is chosen. The cross already active is
    // skipped, but another one with an earlier crossing can replace it.
    double h = results.steps[0];
    bool chosen = false;
    for (std::size_t j = 0; j < circuit->crosses.size(); ++j) {
        if (static_cast<std::int32_t>(j) == active_cross)
            continue;
        solver::cross* c = circuit->crosses[j];
        if (!c->is_violated(x))
            continue;
        // A crossing outside the step (no positive estimate) leaves the step alone.
        double const e = c->best_step(results.steps);
        if (e > 0.0 && e < h) {
            active_cross = static_cast<std::int32_t>(j);
            h = e;
            chosen = true;
        }
    }
    if (chosen)
        results.steps[0] = h;
    if (active_cross < 0)
        return;
    // The prediction is renewed whenever a cross is active, because solve_the_cross_condition may
    // have moved the step since the last evaluation. The solution itself is overwritten only for a
    // newly chosen cross, so iterations already made on the same cross are kept.
    results.extrapolate(input.ordi == 2 ? 2U : 1U);
    if (chosen) {
        std::copy(results.prediction + 1, results.prediction + vector_length(), x + 1);
        // The values computed at the top belong to the old solution, and the coming solve uses
        // this cross's value and derivatives.
        circuit->crosses[static_cast<std::size_t>(active_cross)]->evaluate(x);
    }
}

// Differentiates the discretized charge current with respect to the newest step h. First order
// uses (q0-q1)/h, whose derivative is -(q0-q1)/h². Second order adds (q0-q2)/(h+h1), plus a term
// in q1, q2 and h1 that does not depend on h and drops out. With h = h1 = 2, q0-q1 = 2 and q0-q2 =
// 8, the result is -0.5 - 0.5 = -1. With fewer than three charge levels the first-order form is
// used even when ordi is 2.
void newton_coupled::compute_dfdh() {
    std::uint64_t const m = vector_length();
    double const h = results.steps[0];
    double const* q0 = results.charges[0];
    double const* q1 = results.charges[1];
    for (std::uint64_t i = 0; i < m; ++i)
        charge_difference[i] = q0[i] - q1[i];
    if (input.ordi == 2 && results.levels >= 3) {
        double const* q2 = results.charges[2];
        double const h_total = h + results.steps[1];
        for (std::uint64_t i = 0; i < m; ++i) {
            charge_difference_2[i] = q0[i] - q2[i];
            charge_difference[i] =
                -charge_difference[i] / (h * h) - charge_difference_2[i] / (h_total * h_total);
        }
        return;
    }
    for (std::uint64_t i = 0; i < m; ++i)
        charge_difference[i] = -charge_difference[i] / (h * h);
}

void newton_coupled::solve_linsys() {
    newton::solve_linsys();
    if (active_cross >= 0)
        solve_the_cross_condition();
}

// Requires an active cross. The system is extended by one column, the derivative with respect to
// the step, and one row, the derivatives of the cross condition. The returned correction is added
// to the step and kept in step_update for check_update. The steps are printed in nanoseconds.
void newton_coupled::solve_the_cross_condition() {
    solver::cross const& c = *circuit->crosses[static_cast<std::size_t>(active_cross)];
    std::cout << "cross" << active_cross << ": f = " << c.value << std::endl;
    compute_dfdh();
    double const h = results.steps[0];
    double const dh =
        linsys->solve_plus_one(dx.data(), charge_difference.data(), c.derivatives, c.value);
    step_update = dh;
    std::cout << " h = " << h * 1e9 << ", dh = " << dh * 1e9 << std::endl;
    results.steps[0] = h + dh;
}

// Can only withdraw a pass of the base test, never grant one: currents that balance do not count
// as converged while the cross value is beyond its tolerance.
void newton_coupled::check_kcl() {
    newton::check_kcl();
    if (active_cross < 0 || (status.flags & newton_status::kcl_ok) == 0)
        return;
    solver::cross const& c = *circuit->crosses[static_cast<std::size_t>(active_cross)];
    if (std::fabs(c.value) > c.tolerance)
        status.flags &= ~newton_status::kcl_ok;
}

void newton_coupled::check_update() {
    newton_tran::check_update();
    if (active_cross < 0 || (status.flags & newton_status::solution_sane) == 0)
        return;
    // Small solution updates are not enough while the step is still moving, because the next
    // evaluation would use a different step.
    if (std::fabs(step_update) > step_tolerance)
        status.flags &= ~newton_status::update_ok;
}

} // namespace voltaic::newton
