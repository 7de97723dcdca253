/*
 * Drives a voltage between node slots 0 and 1 from the values of its controls, always through a
 * branch unknown in slot 2. Preprocessing resets the values that get_stamp then hands to the
 * matrix by address, and the controls are bound when the nodes are created, before stamping. For
 * equation controls, evaluate_discrete additionally reports whether the output has jumped.
 */
#include "voltaic/devpack_common/nonlinear_vcvs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <osprey/options.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using ncs = nonlinear_control_source;

nonlinear_vcvs::nonlinear_vcvs() : voltage_output_form(2) {}

void nonlinear_vcvs::init_device() {
    gc::devices::register_device<nonlinear_vcvs>(csType);
    declare_kind({.description = "NONLINEAR VOLTAGE-CONTROLLED VOLTAGE SOURCE",
                  .gain_description = "Voltage gain",
                  .voltage_first = true});
}

vd::all_true_return nonlinear_vcvs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    branch_coeff = 1.0;
    output_voltage = 0.0;
    nonlinear_value = 0.0;
    gmin_factor = 1.0;
    return vd::all_true_return(
        check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_vcvs::create_internal_nodes(gc::flattened* circuit) {
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    static_cast<void>(bind_controls(*this, *this, circuit, csFirstControl, nullptr));
    mark_grounded_output(*this);
}

vd::all_true_return nonlinear_vcvs::get_stamp(voltaic::solver::stamps& store,
                                              gc::flattened* /*circuit*/) {
    stamp_voltage_output(*this, *this, store, &branch_coeff, &values[evM], &output_voltage,
                         csFirstControl);
    // Optional path between the output nodes, stamped as parallel_gmin with the factor 1.0 set in
    // preprocess.
    if (osprey::options::instance().get_option_as<bool>("vcvs_gmin")) {
        static_cast<void>(store.get_quartet(node(0), node(1), node(0), node(1), &gmin_factor,
                                            voltaic::stamp_id::parallel_gmin));
    }
    fix_control_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

void nonlinear_vcvs::evaluate_discrete(double* x, vd::device_input const& input,
                                       id_flag_map& flags_by_id) {
    if (!has(equation_control)) {
        return;
    }
    // The controls are refreshed from x first, so the evaluation below works on this solution.
    copy_controls(*this, *this, x, csFirstControl);
    double const d = ncs::evaluate_discrete(input);
    // Sets the flag only when both conditions hold, and otherwise overwrites it with false. With a
    // stored output of 1.0, a new value of 1.3 counts as a jump and 1.1 does not, because the
    // difference must exceed 0.2. at() throws if this device has no entry in the map, so the
    // caller must have added one.
    flags_by_id.at(get_id()) = has(branch_changed) && std::fabs(output_voltage - d) > 0.2;
}

} // namespace voltaic::plugin::device
