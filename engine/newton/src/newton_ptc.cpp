#include "voltaic/newton/newton_ptc.h"

#include "voltaic/base/device_input.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/newton_circuit.h"

#include "granite/util/vector.h"
#include "osprey/options.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace voltaic::newton {

namespace {
// Factor by which an update beyond the limit raises the conductance before the solve again.
constexpr double csOverflowRaise = 3.0;
// After such a raise a falling residual lowers the conductance no further than this share of
// the raised value; the floor itself falls by csFloorDecay every iteration.
constexpr double csFloorShare = 0.5;
constexpr double csFloorDecay = 0.7;
// Largest update without the "check_dcmax" limit (the transient Newton's bound as well).
constexpr double csUpdateLimit = 1e9;
// While the residual falls, the conductance falls at least by this factor per iteration.
constexpr double csFallingShrink = 0.5;
} // namespace

newton_ptc::newton_ptc(solver::results& r) : newton_op(r) {
    name = "Gmin stepping";
}

newton_ptc::~newton_ptc() = default;

void newton_ptc::init(solver::newton_circuit* c, solver::linsys* l) {
    newton_op::init(c, l);
    parallel_gmin_matrix = c->gmin_matrix;
    damping_matrix = c->damping_matrix;
}

void newton_ptc::initialize() {
    newton::initialize();
    auto const& o = osprey::options::instance();
    auto const* check = o.find("check_dcmax");
    auto const* volts = o.find("voltmax");
    max_update_limit = check != nullptr && volts != nullptr && check->get_value_as<bool>()
                           ? 10.0 * volts->get_value_as<double>()
                           : csUpdateLimit;
    overflow_floor = 0.0;
}

void newton_ptc::get_next_gmin() {
    previous_residual_norm = residual_norm;
    residual_norm = granite::util::vector::norm_2(rhs + 1, unknowns());
    if (solutions == 0)
        previous_residual_norm = reference_residual_norm = residual_norm;
    if (residual_norm < vntol) {
        step_gmin = step_gmin_min;
    } else if (residual_norm > reference_residual_norm) {
        step_gmin = step_gmin_max;
        // The next ratio is taken against the reference.
        residual_norm = reference_residual_norm;
    } else {
        // The plain ratio keeps the conductance proportional to the residual: when the
        // residual falls slowly (a chain of high-gain stages settles a few stages per
        // iteration while the conductance far above the devices' own cuts off their gain),
        // it stays high for hundreds of iterations. A falling residual therefore at least
        // halves it; a growing one still raises it by the ratio. Halving brings it back to
        // where an update overflowed within a few iterations: the floor left by the last
        // overflow slows that descent.
        double const ratio = residual_norm / previous_residual_norm;
        if (ratio < 1.0) {
            step_gmin = std::clamp(step_gmin * std::min(ratio, csFallingShrink), step_gmin_min,
                                   step_gmin_max);
            step_gmin = std::max(step_gmin, overflow_floor);
        } else {
            step_gmin = std::clamp(step_gmin * ratio, step_gmin_min, step_gmin_max);
        }
    }
    overflow_floor *= csFloorDecay;
    circuit->get_device_input().further[0] = step_gmin;
}

void newton_ptc::form_jac() {
    get_next_gmin();
    load_jac();
}

void newton_ptc::load_jac() {
    newton::form_jac();
    if (parallel_gmin_matrix != nullptr)
        parallel_gmin_matrix->load(step_gmin);
    if (damping_matrix != nullptr) {
        damping_matrix->set(step_gmin);
        damping_matrix->load();
    }
}

bool newton_ptc::update_bounded() const {
    std::size_t const n = unknowns();
    for (std::size_t i = 1; i <= n; ++i)
        if (!(std::fabs(dx[i]) <= max_update_limit))
            return false;
    return true;
}

// A conductance that has fallen below the devices' own lets the linearised gain of a long
// chain of stages multiply along it: the update then runs to 1e170 or overflows, and the
// sanity test would end the run. Such an update is not applied: the conductance goes up and
// the same iteration's Jacobian is solved again, until the update is within the limit or
// the conductance is at its largest. Half the conductance reached is the floor of the next
// descent.
void newton_ptc::solve_linsys() {
    newton_op::solve_linsys();
    while ((status.flags & newton_status::solve_usable) != 0 && step_gmin < step_gmin_max &&
           !update_bounded()) {
        step_gmin = std::min(step_gmin_max, step_gmin * csOverflowRaise);
        circuit->get_device_input().further[0] = step_gmin;
        load_jac();
        newton_op::solve_linsys();
        overflow_floor = csFloorShare * step_gmin;
    }
}

std::uint64_t newton_ptc::get_self_size() const {
    return sizeof(newton_ptc);
}

} // namespace voltaic::newton
