/*
 * Produces an output voltage from a control function, by way of a branch equation of its own.
 * preprocess checks the controlling sources, create_internal_nodes sets up the branch node and the
 * controls, and get_stamp stamps the addresses of the branch coefficient and the output voltage.
 */
#include "voltaic/devpack_common/nonlinear_ccvs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

nonlinear_ccvs::nonlinear_ccvs() : voltage_output_form(2) {}

void nonlinear_ccvs::init_device() {
    gc::devices::register_device<nonlinear_ccvs>(csType);
    declare_kind({.description = "NONLINEAR CURRENT-CONTROLLED VOLTAGE SOURCE"});
}

vd::all_true_return nonlinear_ccvs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    // Set anew on each pass, before get_stamp hands its address to the store.
    branch_coeff = 1.0;
    return vd::all_true_return(
        check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_ccvs::create_internal_nodes(gc::flattened* circuit) {
    // Slot 2 holds the device's own branch node; it must be found before it can be marked as a
    // branch, and the controls start at csFirstControl.
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    mark_grounded_output(*this);
    static_cast<void>(bind_controls(*this, *this, circuit, csFirstControl, "nonlinear_ccvs"));
}

vd::all_true_return nonlinear_ccvs::get_stamp(voltaic::solver::stamps& store,
                                              gc::flattened* /*circuit*/) {
    stamp_voltage_output(*this, *this, store, &branch_coeff, &values[evM], &output_voltage,
                         csFirstControl);
    fix_control_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
