#include "voltaic/newton/newton_ptc.h"

#include "voltaic/base/device_input.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/newton_circuit.h"

#include "granite/util/vector.h"

#include <algorithm>

namespace voltaic::newton {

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
        step_gmin = std::clamp(step_gmin * residual_norm / previous_residual_norm, step_gmin_min,
                               step_gmin_max);
    }
    circuit->get_device_input().further[0] = step_gmin;
}

void newton_ptc::form_jac() {
    get_next_gmin();
    newton::form_jac();
    if (parallel_gmin_matrix != nullptr)
        parallel_gmin_matrix->load(step_gmin);
    if (damping_matrix != nullptr) {
        damping_matrix->set(step_gmin);
        damping_matrix->load();
    }
}

std::uint64_t newton_ptc::get_self_size() const {
    return sizeof(newton_ptc);
}

} // namespace voltaic::newton
