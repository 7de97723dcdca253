/*
 * Runs Newton for an operating point, optionally from a relaxed start: a raised parallel gmin, a
 * loose node tolerance and no KCL test, tightened each time the loop converges. The stage lives in
 * relaxed_start, gmin and control, which initialize sets, is_converged advances and finalize
 * clears. Jacobian loads are remembered, so an unchanged matrix keeps its factors.
 */
#include "voltaic/newton/newton_op.h"

#include "jacobian_repeat.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/sim_interface_server.h"
#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/newton_circuit.h"

#include "osprey/options.h"

#include <array>
#include <span>

namespace voltaic::newton {

newton_op::newton_op(solver::results& r)
    : newton(r), repeat(std::make_unique<detail::jacobian_repeat>()) {}

newton_op::~newton_op() = default;

void newton_op::init(solver::newton_circuit* c, solver::linsys* l) {
    newton::init(c, l);
    repeat->reset();
}

void newton_op::form_jac() {
    // Must come first: the loads compared below have to hold this iteration's values.
    circuit->load_stamps_jac();
    matrix::asmp* target = repeat_target();
    std::array<detail::jacobian_load, csBaseLoads> loads;
    std::size_t count = 0;
    if (target != nullptr) {
        count = base_loads(loads.data());
        // The matrix still holds the factors of these very loads (their finite test was made
        // when they were kept): loading and factoring them again would give them bit for bit.
        if (repeat->holds(target, std::span(loads.data(), count)))
            return;
        // Equal values then never reach a factorisation: the matrix's own copies would not pay.
        target->set_factor_reuse(false);
    }
    circuit->check_jacobian();
    load_jac_matrix();
    // Recorded after loading; jacobian_factored later reports that this matrix has been factored.
    if (target != nullptr)
        repeat->keep(target, std::span(loads.data(), count));
}

void newton_op::jacobian_factored() {
    if (matrix::asmp const* target = repeat_target())
        repeat->factored(target);
}

void newton_op::initialize() {
    newton::initialize();
    if (!relaxed_start)
        return;
    // Without both gmin and nonlinear entries there is nothing to relax, so the run starts with
    // the normal set-up.
    auto const* g = circuit->gmin_matrix;
    if (g == nullptr || g->nonzeros == 0 || gnl == nullptr || gnl->nonzeros == 0) {
        relaxed_start = false;
        return;
    }
    control |= parallel_gmin;
    saved_reltol = reltol;
    gmin = 1000.0 * circuit->get_device_input().gmin;
    set_node_reltol(0.01);
    control |= skip_kcl;
}

// Not a pure query: each converged relaxed stage moves on and returns false. With a device gmin of
// 1e-12, the stages use 1e-9, then 1e-12, then no parallel gmin; with parallel_gmin_option the
// 1e-12 stage already has normal tolerances and is the last.
bool newton_op::is_converged() {
    bool const base = newton::is_converged();
    if (!base || !relaxed_start)
        return base;
    if (circuit->get_device_input().gmin == gmin) {
        // The last stage was reached: back to the normal set-up.
        relaxed_start = false;
        restore_node_reltol();
        control &= ~(skip_kcl | parallel_gmin);
    } else {
        gmin = circuit->get_device_input().gmin;
        if (parallel_gmin_option.get()) {
            control &= ~skip_kcl;
            relaxed_start = false;
            restore_node_reltol();
        }
    }
    // Iterate on from the converged point with the tighter set-up.
    status.flags &= ~(newton_status::update_ok | newton_status::kcl_ok);
    return false;
}

void newton_op::finalize() {
    newton::finalize();
    if (matrix_test_dump && is_converged())
        dump_for_matrix_testing();
    // A run that ends inside a relaxed stage must not leave its loose tolerance or skipped KCL
    // test behind.
    if (!is_converged() && relaxed_start) {
        control &= ~skip_kcl;
        restore_node_reltol();
    }
    relaxed_start = false;
}

void newton_op::check_kcl() {
    // With nonlinear rows, kcl_ok stays cleared through iteration 2.
    if (iterations > 2 || gnl == nullptr || gnl->rows == 0) {
        newton::check_kcl();
        return;
    }
    status.flags &= ~newton_status::kcl_ok;
}

void newton_op::solve_linsys() {
    newton::solve_linsys();
    if ((status.flags & newton_status::solve_usable) != 0)
        return;
    // An unusable solve leads to a reordering, given gmin only during a relaxed start.
    circuit->reorder_matrix(reorder_matrix_target, false, relaxed_start ? gmin : 0.0, 0.0);
    status.flags |= newton_status::solve_usable;
}

void newton_op::form_rhs() {
    newton::form_rhs();
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        form_rhs_norton();
}

void newton_op::synch_ams() {
    // Relaxed stages return false here, so the co-simulator is consulted only at a finally
    // converged point.
    if (!is_converged())
        return;
    if (circuit->cosim != nullptr && circuit->cosim->is_ams()) {
        bool const stands = circuit->cosim->synch_ams_op(ams_sync_count);
        ++ams_sync_count;
        if (stands)
            status.flags |= newton_status::ams_done;
        else
            status.flags &= ~newton_status::ams_done;
        return;
    }
    status.flags |= newton_status::ams_done;
}

std::string newton_op::current_settings() {
    return {};
}

std::uint64_t newton_op::get_self_size() const {
    return sizeof(newton_op);
}

std::uint64_t newton_op::get_newton_size() const {
    return newton::get_newton_size() + name.capacity() + repeat->get_mem_usage();
}

} // namespace voltaic::newton
