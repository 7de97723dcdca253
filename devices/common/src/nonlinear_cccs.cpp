/*
 * Delivers an output current computed by a control function from its controlling quantities.
 * preprocess clears the stored current and checks the controlling sources, create_internal_nodes
 * binds the controls from first_control() on, and get_stamp passes the address of output_current
 * to the stamping helper. deliver and follow then update that same member.
 */
#include "voltaic/devpack_common/nonlinear_cccs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

void nonlinear_cccs::init_device() {
    gc::devices::register_device<nonlinear_cccs>(csType);
    declare_kind(
        {.description = "NONLINEAR CURRENT-CONTROLLED CURRENT SOURCE", .with_vctrl = true});
}

// Clearing both outputs keeps a value from an earlier run from serving as a starting point.
vd::all_true_return nonlinear_cccs::preprocess(double /*temperature*/, gc::flattened* circuit) {
    output_current = 0.0;
    instance_output_ = 0.0;
    return vd::all_true_return(
        check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_cccs::create_internal_nodes(gc::flattened* circuit) {
    static_cast<void>(bind_controls(*this, *this, circuit, first_control(), "CCCS"));
}

vd::all_true_return nonlinear_cccs::get_stamp(voltaic::solver::stamps& store,
                                              gc::flattened* /*circuit*/) {
    stamp_current_output(*this, *this, store, &output_current, first_control());
    fix_control_stamps();
    return vd::all_true_return(true);
}

bool nonlinear_cccs::deliver(double output, double const* /*x*/) {
    output_current = output;
    return true;
}

void nonlinear_cccs::follow(double delta) {
    // output_current stands for all m instances together, so a change in one instance is
    // multiplied: 1e-3 amps with m = 3 adds 3e-3.
    output_current += get_multiplicity() * delta;
}

void nonlinear_cccs::check_topology(gc::topology::graph const& /*graph*/,
                                    gc::topology::check& check) {
    // A device taken out of evaluation adds nothing to the topology check.
    if ((device::flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_control_topology(*this, *this, check, first_control());
}

void nonlinear_cccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    warn_unstamped_outputs(*this, unused, 2);
}

} // namespace voltaic::plugin::device
