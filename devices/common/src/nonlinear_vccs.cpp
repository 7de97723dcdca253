#include "voltaic/devpack_common/nonlinear_vccs.h"
#include "voltaic/devpack_common/nonlinear_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <osprey/options.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;
using ncs = nonlinear_control_source;

nonlinear_vccs::nonlinear_vccs() : nonlinear_form<vccs>(0, 1, evCurrentOutput) {}

void nonlinear_vccs::init_device()
{
    gc::devices::register_device<nonlinear_vccs>(csType);
    register_nonlinear_kind(csType, vccs::csType,
                            {"nonlinear", "static", "source", "accept_timepoint", "stick_slip", "event_source"},
                            "NONLINEAR VOLTAGE-CONTROLLED CURRENT SOURCE", "Gain", false, true);
    using lo = output_funcs;
    declare_nonlinear_outputs(gc::device_info::manifest::lookup(csType),
                              {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power,
                               &lo::get_complex_current, &lo::get_complex_reverse_current,
                               &lo::get_complex_voltage, &lo::get_complex_power},
                              false, false);
}

std::uint64_t nonlinear_vccs::get_self_size() const { return sizeof(nonlinear_vccs) + sizeof(ncs); }
void nonlinear_vccs::get_nodes(vd::nodes& /*marks*/) {}

void nonlinear_vccs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 2, nullptr);
    node_indices.insert(node_indices.end(), 2, 0);
}

gc::parameter_table const* nonlinear_vccs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

bool nonlinear_vccs::is_current_available()
{
    branch_flags |= evBranchRequested;
    control_node_offset = 3;
    return true;
}

vd::all_true_return nonlinear_vccs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    current = 0.0;
    instance_output_ = 0.0;
    unit_entry = 1.0;
    cmin_entry_ = cmin;
    return vd::all_true_return(check_control_source(circuit, control_sources, global_controls(*this)));
}

void nonlinear_vccs::create_internal_nodes(gc::flattened* circuit)
{
    if (has_branch()) {
        find_node("p", get_name(), 2, circuit, false);
        set_node_type(2, gc::node::evBranch);
    }
    static_cast<void>(bind_controls(*this, *this, circuit, control_node_offset, nullptr));
}

vd::all_true_return nonlinear_vccs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    using namespace voltaic::stamp_id;
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    bool const laplace = has(laplace_control);
    if (has_branch()) {
        // The branch row is one instance's equation and is never scaled: its entries stay out
        // of the device's lists; m reaches the output rows through the linear column.
        std::uint64_t const b = node(2);
        static_cast<void>(store.get_rhs_pair(b, 0, &branch_rhs, nonlinear_static));
        static_cast<void>(store.get_singleton(b, b, &branch_coefficient, nonlinear_static));
        for (std::uint64_t i = 0; i < control_count; ++i) {
            std::uint64_t const ci = node(control_node_offset + i);
            static_cast<void>(store.get_singleton(b, ci, derivative_slot(i), nonlinear_static));
            if (laplace && has_ac_derivatives()) {
                static_cast<void>(store.get_singleton(b, ci, ac_derivative_slot(i), freq_dynamic));
            }
        }
        linear_stamps.push_back(store.get_col_doublet(p, n, b, &unit_entry, linear_static));
    } else {
        own_lists().nl_static_stamps.reserve(control_count);
        own_lists().rhs_pairs.push_back(store.get_rhs_pair(p, n, &current, nonlinear_static));
        for (std::uint64_t i = 0; i < control_count; ++i) {
            std::uint64_t const ci = node(control_node_offset + i);
            own_lists().nl_static_stamps.push_back(store.get_col_doublet(p, n, ci, derivative_slot(i), nonlinear_static));
            if (laplace && has_ac_derivatives()) {
                own_lists().freq_stamps.push_back(store.get_col_doublet(p, n, ci, ac_derivative_slot(i), freq_dynamic));
            }
        }
    }
    if (has(table_control)) {
        cmin_entry_ = cmin;
        linear_stamps.push_back(store.get_quartet(p, n, p, n, &cmin_entry_, linear_dynamic));
    }
    fix_stamps();
    if (has(poly_control)) {
        device::flags = (device::flags | 0x10U) & ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    } else if (has_branch()) {
        device::flags |= evAlwaysEvaluate;
    }
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

void nonlinear_vccs::evaluate(double const* x, vd::device_input const& input)
{
    std::vector<double> const w = read_controls(*this, x, control_node_offset, control_count);
    if (check_bypass(w, input)) {
        return;
    }
    double const output = ncs::evaluate_dc(instance_output_, hold_flag(*this, input), input);
    instance_output_ = output;
    if (has_branch()) {
        branch_rhs = output - x[node(2)];
        return;
    }
    current = output;
    apply_multiplicity_all();
}

void nonlinear_vccs::evaluate_dc(double* x, vd::device_input const& input) { evaluate(x, input); }

void nonlinear_vccs::evaluate_rhs(double* x, vd::device_input const& input)
{
    copy_controls(*this, *this, x, control_node_offset);
    double const output = ncs::evaluate_rhs(instance_output_, input);
    instance_output_ = output;
    if (has_branch()) {
        branch_rhs = output - x[node(2)];
        return;
    }
    current = output;
    apply_multiplicity_rhs();
}

void nonlinear_vccs::update_dmu(double* dx)
{
    double const delta = dmu_delta(*this, *this, dx, control_node_offset);
    instance_output_ += delta;
    if (!has_branch()) {
        current += get_multiplicity() * delta;
    }
}

void nonlinear_vccs::check_event(double* x, vd::device_input const& input)
{
    copy_controls(*this, *this, x, control_node_offset);
    ncs::check_event(input);
}

vd::check_step_return nonlinear_vccs::check_step(double /*a*/, double b, vd::device_input const& /*input*/)
{
    return proposed_step(b);
}

void nonlinear_vccs::check_topology(gc::topology::graph const& graph, gc::topology::check& check)
{
    if ((device::flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_control_topology(*this, *this, check, control_node_offset);
    double const value = osprey::options::instance().get_option_as<double>("vccs_cmin");
    if (!(value > 0.0) || !has(table_control) || !has_any(pspice_dialect | isspice_dialect)) {
        return;
    }
    // No capacitance of our own when a capacitor joins the output pins already.
    gc::id const n = node_id(1);
    gc::topology::net net = graph.find_net(node_id(0));
    for (auto const& [pin, handle] : net.get_devices(true)) {
        if (handle->get_device() == nullptr || handle->get_device()->get_type_name() != "capacitor") {
            continue;
        }
        for (auto const& [other_pin, other_net] : handle->get_nets(true)) {
            if (other_net->get_id() == n) {
                cmin = 0.0;
                return;
            }
        }
    }
    cmin = value;
}

void nonlinear_vccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    if (control_count != 0) {
        warn_unstamped_outputs(*this, unused, 2);
    }
}

void nonlinear_vccs::get_additional_device_parameters(parameter_map& parameters)
{
    add_control_net_names(*this, *this, parameters);
}

std::complex<double> nonlinear_vccs::get_ac_current(voltaic::solver::results const& r) const
{
    return values[evM] * ac_control_current(*this, *this, r, control_node_offset);
}

} // namespace voltaic::plugin::device
