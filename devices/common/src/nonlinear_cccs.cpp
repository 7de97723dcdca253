#include "voltaic/devpack_common/nonlinear_cccs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using ncs = nonlinear_control_source;

namespace {
constexpr std::uint64_t csFirstControl = 2;
}

nonlinear_cccs::nonlinear_cccs() : nonlinear_form<cccs>(0, 1, evCurrentOutput) {}

void nonlinear_cccs::init_device()
{
    gc::devices::register_device<nonlinear_cccs>(csType);
    register_nonlinear_kind(csType, cccs::csType,
                            {"nonlinear", "static", "accept_timepoint", "source", "stick_slip", "event_source"},
                            "NONLINEAR CURRENT-CONTROLLED CURRENT SOURCE", "Gain", true, false);
    using lo = output_funcs;
    declare_nonlinear_outputs(gc::device_info::manifest::lookup(csType),
                              {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power,
                               &lo::get_complex_current, &lo::get_complex_reverse_current,
                               &lo::get_complex_voltage, &lo::get_complex_power},
                              false, false);
}

std::uint64_t nonlinear_cccs::get_self_size() const { return sizeof(nonlinear_cccs) + sizeof(ncs); }

void nonlinear_cccs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

gc::parameter_table const* nonlinear_cccs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

vd::all_true_return nonlinear_cccs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    output_current = 0.0;
    instance_output_ = 0.0;
    return vd::all_true_return(check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_cccs::create_internal_nodes(gc::flattened* circuit)
{
    static_cast<void>(bind_controls(*this, *this, circuit, csFirstControl, "CCCS"));
}

vd::all_true_return nonlinear_cccs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    using namespace voltaic::stamp_id;
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    own_lists().rhs_pairs.push_back(store.get_rhs_pair(p, n, &output_current, nonlinear_static));
    own_lists().nl_static_stamps.reserve(control_count);
    for (std::uint64_t i = 0; i < control_count; ++i) {
        std::uint64_t const ci = node(csFirstControl + i);
        own_lists().nl_static_stamps.push_back(store.get_col_doublet(p, n, ci, derivative_slot(i), nonlinear_static));
        if (has(laplace_control) && has_ac_derivatives()) {
            own_lists().freq_stamps.push_back(store.get_col_doublet(p, n, ci, ac_derivative_slot(i), freq_dynamic));
        }
    }
    fix_stamps();
    if (has(poly_control)) {
        device::flags = (device::flags | 0x10U) & ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    }
    return vd::all_true_return(true);
}

void nonlinear_cccs::evaluate_dc(double* x, vd::device_input const& input)
{
    if (check_bypass(read_controls(*this, x, csFirstControl, control_count), input)) {
        return;
    }
    instance_output_ = ncs::evaluate_dc(instance_output_, hold_flag(*this, input), input);
    output_current = instance_output_;
    apply_multiplicity_all();
}

void nonlinear_cccs::evaluate_rhs(double* x, vd::device_input const& input)
{
    copy_controls(*this, *this, x, csFirstControl);
    instance_output_ = ncs::evaluate_rhs(instance_output_, input);
    output_current = instance_output_;
    apply_multiplicity_rhs();
}

void nonlinear_cccs::update_dmu(double* dx)
{
    double const delta = dmu_delta(*this, *this, dx, csFirstControl);
    instance_output_ += delta;
    output_current += get_multiplicity() * delta;
}

void nonlinear_cccs::check_event(double* x, vd::device_input const& input)
{
    copy_controls(*this, *this, x, csFirstControl);
    ncs::check_event(input);
}

void nonlinear_cccs::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check)
{
    if ((device::flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_control_topology(*this, *this, check, csFirstControl);
}

void nonlinear_cccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    warn_unstamped_outputs(*this, unused, 2);
}

std::complex<double> nonlinear_cccs::get_ac_current(voltaic::solver::results const& r) const
{
    return values[evM] * ac_control_current(*this, *this, r, csFirstControl);
}

} // namespace voltaic::plugin::device
