/*
 * Models the source with a branch unknown, the current of one instance. preprocess sets the
 * coefficients of the branch row, v(0) - v(1) - gain * (v(2) - v(3)) = 0, and get_stamp then hands
 * their addresses to the matrix. The multiplicity enters only in the branch column, so it scales
 * the current in the rows of nodes 0 and 1 and leaves the voltage equation alone.
 */
#include "voltaic/devpack_common/vcvs.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

vcvs::vcvs() : vcvs(csLinearStamps, 0, 0, 0, 0) {}

vcvs::vcvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
           std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : controlled_source(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {
    values[evM] = 1.0;
}

void vcvs::init_device() {
    gc::devices::register_device<vcvs>(csType);
    voltaic::devices::ac_evaluation::note<vcvs>(csType);
    declare_kind("VOLTAGE-CONTROLLED VOLTAGE SOURCE", "Voltage gain");
}

voltaic::devices::all_true_return vcvs::preprocess(double /*temperature*/,
                                                   gc::flattened* /*circuit*/) {
    branch_coeff = 1.0;
    // The control term moves to the left side of the row, hence the minus: a gain of 10 stores
    // -10.
    control_coeff = -values[evCoeff];
    return voltaic::devices::all_true_return(error_checking());
}

bool vcvs::error_checking() {
    // With the output pair tied to the control pair in the same order the row shrinks to (1 -
    // gain) * v = 0, so preprocess fails. A swapped pair is not caught by this test.
    if (node_id(0) == node_id(2) && node_id(1) == node_id(3)) {
        voltaic::glError.do_named_packet("VCS-4", get_name());
        return false;
    }
    return true;
}

voltaic::devices::all_true_return vcvs::get_stamp(voltaic::solver::stamps& store,
                                                  gc::flattened* /*circuit*/) {
    using voltaic::stamp_id::linear_static;
    std::uint64_t const b = node(csBranchSlot);
    linear_stamps.push_back(
        store.get_row_doublet(b, node(0), node(1), &branch_coeff, linear_static));
    linear_stamps.push_back(
        store.get_row_doublet(b, node(2), node(3), &control_coeff, linear_static));
    linear_stamps.push_back(
        store.get_col_doublet(node(0), node(1), b, &values[evM], linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

} // namespace voltaic::plugin::device
