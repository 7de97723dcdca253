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


void stamp_voltage_output(vd::device& d, nonlinear_control_source const& c, voltaic::solver::stamps& store,
                          double* branch_coeff, double* m, double* output, std::uint64_t first_control)
{
    using namespace voltaic::stamp_id;
    std::uint64_t const b = d.node(2);
    d.linear_stamps.push_back(store.get_row_doublet(b, d.node(0), d.node(1), branch_coeff, linear_static));
    d.linear_stamps.push_back(store.get_col_doublet(d.node(0), d.node(1), b, m, linear_static));
    static_cast<void>(store.get_rhs_pair(0, b, output, nonlinear_static));
    for (std::uint64_t i = 0; i < c.control_count; ++i) {
        std::uint64_t const ci = d.node(first_control + i);
        static_cast<void>(store.get_singleton(b, ci, c.derivative_slot(i), nonlinear_static));
        if (c.has(ncs::laplace_control) && c.has_ac_derivatives()) {
            static_cast<void>(store.get_singleton(b, ci, c.ac_derivative_slot(i), freq_dynamic));
        }
    }
}

double voltage_output_readers::get_current(vd::device const& d, voltaic::solver::results const& r)
{
    return real_node(r, d.node(2));
}
double voltage_output_readers::get_reverse_current(vd::device const& d, voltaic::solver::results const& r)
{
    return -get_current(d, r);
}
double voltage_output_readers::get_voltage(vd::device const& d, voltaic::solver::results const& r)
{
    return slot_difference(d, r, 0, 1);
}
double voltage_output_readers::get_power(vd::device const& d, voltaic::solver::results const& r)
{
    return get_voltage(d, r) * get_current(d, r);
}
std::complex<double> voltage_output_readers::get_complex_current(vd::device const& d,
                                                                 voltaic::solver::results const& r)
{
    return complex_node(r, d.node(2));
}
std::complex<double> voltage_output_readers::get_complex_reverse_current(vd::device const& d,
                                                                         voltaic::solver::results const& r)
{
    return -get_complex_current(d, r);
}
std::complex<double> voltage_output_readers::get_complex_voltage(vd::device const& d,
                                                                 voltaic::solver::results const& r)
{
    return complex_slot_difference(d, r, 0, 1);
}
std::complex<double> voltage_output_readers::get_complex_power(vd::device const& d,
                                                               voltaic::solver::results const& r)
{
    return get_complex_voltage(d, r) * get_complex_current(d, r);
}

nonlinear_vcvs::nonlinear_vcvs() : voltage_output_form<vcvs>(2) {}

void nonlinear_vcvs::init_device()
{
    gc::devices::register_device<nonlinear_vcvs>(csType);
    register_nonlinear_kind(csType, vcvs::csType,
                            {"nonlinear", "static", "accept_timepoint", "source", "stick_slip", "event_source"},
                            "NONLINEAR VOLTAGE-CONTROLLED VOLTAGE SOURCE", "Voltage gain", false, true);
    using lo = output_funcs;
    declare_nonlinear_outputs(gc::device_info::manifest::lookup(csType),
                              {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power,
                               &lo::get_complex_current, &lo::get_complex_reverse_current,
                               &lo::get_complex_voltage, &lo::get_complex_power},
                              true, true);
}

std::uint64_t nonlinear_vcvs::get_self_size() const { return sizeof(nonlinear_vcvs) + sizeof(ncs); }

void nonlinear_vcvs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* nonlinear_vcvs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

vd::all_true_return nonlinear_vcvs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    branch_coeff = 1.0;
    output_voltage = 0.0;
    nonlinear_value = 0.0;
    gmin_factor = 1.0;
    return vd::all_true_return(check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_vcvs::create_internal_nodes(gc::flattened* circuit)
{
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    static_cast<void>(bind_controls(*this, *this, circuit, csFirstControl, nullptr));
    mark_grounded_output(*this);
}

vd::all_true_return nonlinear_vcvs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    stamp_voltage_output(*this, *this, store, &branch_coeff, &values[evM], &output_voltage, csFirstControl);
    if (osprey::options::instance().get_option_as<bool>("vcvs_gmin")) {
        static_cast<void>(
            store.get_quartet(node(0), node(1), node(0), node(1), &gmin_factor, voltaic::stamp_id::parallel_gmin));
    }
    fix_stamps();
    if (has(poly_control)) {
        device::flags = (device::flags | 0x10U) & ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    }
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

void nonlinear_vcvs::evaluate_discrete(double* x, vd::device_input const& input, id_flag_map& flags_by_id)
{
    if (!has(equation_control)) {
        return;
    }
    copy_controls(*this, *this, x, csFirstControl);
    double const d = ncs::evaluate_discrete(input);
    flags_by_id.at(get_id()) = has(branch_changed) && std::fabs(output_voltage - d) > 0.2;
}

vd::check_step_return nonlinear_vcvs::check_step(double /*a*/, double b, vd::device_input const& /*input*/)
{
    return proposed_step(b);
}

void nonlinear_vcvs::get_additional_device_parameters(parameter_map& parameters)
{
    add_control_net_names(*this, *this, parameters);
}

} // namespace voltaic::plugin::device
