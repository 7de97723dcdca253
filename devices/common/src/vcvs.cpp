#include "voltaic/devpack_common/vcvs.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

vcvs::vcvs() : vcvs(3, 0, 0, 0, 0) {}

vcvs::vcvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
           std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs)
{
    values[evM] = 1.0;
}

void vcvs::init_device()
{
    gc::devices::register_device<vcvs>(csType);
    voltaic::devices::ac_evaluation::note<vcvs>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "static");
    declare_linear_controlled_parameters(csType, "Voltage gain", false);
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "VOLTAGE-CONTROLLED VOLTAGE SOURCE";
    declare_two_pins(m);
    gc::device_info::pin_table_easy_init pins(m.pins);
    pins("cp")("cn").finish_pin();
    declare_vcvs_outputs(m);
}

std::uint64_t vcvs::get_self_size() const { return sizeof(vcvs); }
std::string vcvs::get_sweep_units() const { return "gain"; }
double vcvs::get_multiplicity() { return values[evM]; }
void vcvs::set_multiplicity(double m) { values[evM] = m; }
std::int32_t vcvs::get_num_nodes() { return 2; }
bool vcvs::is_current_available() { return true; }

void vcvs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 5, nullptr);
    node_indices.insert(node_indices.end(), 5, 0);
}

gc::parameter_table const* vcvs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

double vcvs::get_value(std::uint64_t id) { return values.get(id); }
std::string vcvs::get_value_str(std::uint64_t id) { return strings.get(id); }
bool vcvs::is_given(std::uint64_t id) { return values.is_given(id); }
bool vcvs::is_given_str(std::uint64_t id) { return strings.is_given(id); }
void vcvs::set_value(std::uint64_t id, double value, bool given) { values.set(id, value, given); }
void vcvs::set_value(std::uint64_t id, std::string const& value, bool given) { strings.set(id, value, given); }

voltaic::devices::all_true_return vcvs::preprocess(double /*temperature*/, gc::flattened* /*circuit*/)
{
    branch_coeff = 1.0;
    control_coeff = -values[evCoeff];
    return voltaic::devices::all_true_return(error_checking());
}

bool vcvs::error_checking()
{
    if (node_id(0) == node_id(2) && node_id(1) == node_id(3)) {
        voltaic::glError.do_named_packet("VCS-4", get_name());
        return false;
    }
    return true;
}

void vcvs::create_internal_nodes(gc::flattened* circuit)
{
    find_node("p", get_name(), 4, circuit, false);
    set_node_type(4, gc::node::evBranch);
    mark_grounded_output(*this);
}

voltaic::devices::all_true_return vcvs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    using voltaic::stamp_id::linear_static;
    std::uint64_t const b = node(4);
    linear_stamps.push_back(store.get_row_doublet(b, node(0), node(1), &branch_coeff, linear_static));
    linear_stamps.push_back(store.get_row_doublet(b, node(2), node(3), &control_coeff, linear_static));
    linear_stamps.push_back(store.get_col_doublet(node(0), node(1), b, &values[evM], linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

double vcvs::apply_multiplicity_linear() { return get_multiplicity(); }

void vcvs::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check)
{
    if ((flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_voltage_branch(check, get_id(), node_id(0), node_id(1));
    link_controlling_pins(*this, check);
}

void vcvs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    warn_unstamped_nodes(*this, unused, {node(2), node(3)});
}

void vcvs::get_additional_device_parameters(parameter_map& parameters)
{
    add_controlling_pin_names(*this, parameters);
}

} // namespace voltaic::plugin::device
