#include "voltaic/devpack_common/nonlinear_ccvs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using ncs = nonlinear_control_source;


nonlinear_ccvs::nonlinear_ccvs() : voltage_output_form<ccvs>(2) {}

void nonlinear_ccvs::init_device()
{
    gc::devices::register_device<nonlinear_ccvs>(csType);
    register_nonlinear_kind(csType, ccvs::csType,
                            {"nonlinear", "static", "accept_timepoint", "source", "stick_slip", "event_source"},
                            "NONLINEAR CURRENT-CONTROLLED VOLTAGE SOURCE", "Gain", false, false);
    using lo = output_funcs;
    declare_nonlinear_outputs(gc::device_info::manifest::lookup(csType),
                              {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power,
                               &lo::get_complex_current, &lo::get_complex_reverse_current,
                               &lo::get_complex_voltage, &lo::get_complex_power},
                              true, false);
}

std::uint64_t nonlinear_ccvs::get_self_size() const { return sizeof(nonlinear_ccvs) + sizeof(ncs); }

void nonlinear_ccvs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

gc::parameter_table const* nonlinear_ccvs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

vd::all_true_return nonlinear_ccvs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    branch_coeff = 1.0;
    return vd::all_true_return(check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_ccvs::create_internal_nodes(gc::flattened* circuit)
{
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    mark_grounded_output(*this);
    static_cast<void>(bind_controls(*this, *this, circuit, csFirstControl, "nonlinear_ccvs"));
}

vd::all_true_return nonlinear_ccvs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    stamp_voltage_output(*this, *this, store, &branch_coeff, &values[evM], &output_voltage, csFirstControl);
    fix_stamps();
    if (has(poly_control)) {
        device::flags = (device::flags | 0x10U) & ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    }
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

} // namespace voltaic::plugin::device
