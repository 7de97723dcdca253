/*
 * Registers a linear current-controlled voltage source and builds its matrix entries. init_device
 * declares the kind, preprocess turns the coeff parameter into the row coefficients, and get_stamp
 * passes their addresses to the stamp store. The last two return false when the controlling
 * element cannot be used.
 */
#include "voltaic/devpack_common/ccvs.h"

#include <voltaic/circuit/stamps.h>
#include <voltaic/devices/ac_evaluation.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

void ccvs::init_device() {
    gc::devices::register_device<ccvs>(csType);
    voltaic::devices::ac_evaluation::note<ccvs>(csType);
    declare_kind("CURRENT-CONTROLLED VOLTAGE SOURCE", "Current gain");
}

voltaic::devices::all_true_return ccvs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    branch_coeff = 1.0;
    // Negated because the control term stands on the same side of the branch equation as the pin
    // voltages: a coeff of 50 gives v(0) - v(1) - 50*i = 0, so 0.1 A yields 5 V.
    control_coeff = -values[evCoeff];
    return voltaic::devices::all_true_return(
        controlling_current_available(*this, circuit, vctrl()));
}

voltaic::devices::all_true_return ccvs::get_stamp(voltaic::solver::stamps& store,
                                                  gc::flattened* circuit) {
    if (!controlling_element_exists(*this, circuit, vctrl(), "CCVS")) {
        return voltaic::devices::all_true_return(false);
    }
    using voltaic::stamp_id::linear_static;
    std::uint64_t const b = node(csBranchSlot);
    linear_stamps.push_back(
        store.get_row_doublet(b, node(0), node(1), &branch_coeff, linear_static));
    // Multiplicity enters only through the pin currents, so the branch variable stays the current
    // of one instance.
    linear_stamps.push_back(
        store.get_col_doublet(node(0), node(1), b, &values[evM], linear_static));
    linear_stamps.push_back(
        store.get_singleton(b, node(csControlSlot), &control_coeff, linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

} // namespace voltaic::plugin::device
