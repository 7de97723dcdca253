#include "voltaic/devpack_common/vccs.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

vccs::vccs() : vccs(1, 0, 0, 0, 0) {}

vccs::vccs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
           std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs)
{
}

void vccs::init_device()
{
    gc::devices::register_device<vccs>(csType);
    voltaic::devices::ac_evaluation::note<vccs>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "static");
    declare_linear_controlled_parameters(csType, "Current gain", false);
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "VOLTAGE-CONTROLLED CURRENT SOURCE";
    declare_two_pins(m);
    gc::device_info::pin_table_easy_init pins(m.pins);
    pins("cp")("cn").finish_pin();
    declare_vccs_outputs(m);
}

std::uint64_t vccs::get_self_size() const { return sizeof(vccs); }
std::string vccs::get_sweep_units() const { return "gain"; }
double vccs::get_multiplicity() { return values[evM]; }
void vccs::set_multiplicity(double m) { values[evM] = m; }
std::int32_t vccs::get_num_nodes() { return 2; }

void vccs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 5, nullptr);
    node_indices.insert(node_indices.end(), 5, 0);
}

gc::parameter_table const* vccs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

double vccs::get_value(std::uint64_t id) { return values.get(id); }
std::string vccs::get_value_str(std::uint64_t id) { return strings.get(id); }
bool vccs::is_given(std::uint64_t id) { return values.is_given(id); }
bool vccs::is_given_str(std::uint64_t id) { return strings.is_given(id); }
void vccs::set_value(std::uint64_t id, double value, bool given) { values.set(id, value, given); }
void vccs::set_value(std::uint64_t id, std::string const& value, bool given) { strings.set(id, value, given); }

bool vccs::is_current_available()
{
    branch_flags |= evBranchRequested;
    return true;
}

voltaic::devices::all_true_return vccs::preprocess(double /*temperature*/, gc::flattened* /*circuit*/)
{
    effective_gain = values[evCoeff];
    unit_entry = 1.0;
    return voltaic::devices::all_true_return(true);
}

void vccs::create_internal_nodes(gc::flattened* circuit)
{
    if (!has_branch()) {
        return;
    }
    find_node("p", get_name(), 4, circuit, false);
    set_node_type(4, gc::node::evBranch);
}

voltaic::devices::all_true_return vccs::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/)
{
    using voltaic::stamp_id::linear_static;
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const cp = node(2);
    std::uint64_t const cn = node(3);
    if (has_branch()) {
        std::uint64_t const b = node(4);
        linear_stamps.push_back(store.get_col_doublet(p, n, b, &unit_entry, linear_static));
        linear_stamps.push_back(store.get_row_doublet(b, cn, cp, &effective_gain, linear_static));
        linear_stamps.push_back(store.get_singleton(b, b, &unit_entry, linear_static));
    } else {
        linear_stamps.push_back(store.get_quartet(p, n, cp, cn, &effective_gain, linear_static));
    }
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

void vccs::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check)
{
    if ((flags & evOutOfEvaluation) != 0) {
        return;
    }
    link_controlling_pins(*this, check);
}

void vccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    std::set<std::uint64_t> exempt{node(2), node(3)};
    if (has_branch()) {
        exempt.insert(node(4));
    }
    warn_unstamped_nodes(*this, unused, exempt);
}

void vccs::get_additional_device_parameters(parameter_map& parameters)
{
    add_controlling_pin_names(*this, parameters);
}

} // namespace voltaic::plugin::device
