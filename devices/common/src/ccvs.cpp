#include "voltaic/devpack_common/ccvs.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

ccvs::ccvs() : ccvs(3, 0, 0, 0, 0) {}

ccvs::ccvs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
           std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs)
{
}

void ccvs::init_device()
{
    gc::devices::register_device<ccvs>(csType);
    voltaic::devices::ac_evaluation::note<ccvs>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "static");
    declare_linear_controlled_parameters(csType, "Current gain", true);
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "CURRENT-CONTROLLED VOLTAGE SOURCE";
    declare_two_pins(m);
    declare_ccvs_outputs(m);
}

std::uint64_t ccvs::get_self_size() const { return sizeof(ccvs); }
std::string ccvs::get_sweep_units() const { return "gain"; }
double ccvs::get_multiplicity() { return values[evM]; }
void ccvs::set_multiplicity(double m) { values[evM] = m; }
std::int32_t ccvs::get_num_nodes() { return 2; }
bool ccvs::is_current_available() { return true; }

void ccvs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

gc::parameter_table const* ccvs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

double ccvs::get_value(std::uint64_t id) { return values.get(id); }
std::string ccvs::get_value_str(std::uint64_t id) { return strings.get(id); }
bool ccvs::is_given(std::uint64_t id) { return values.is_given(id); }
bool ccvs::is_given_str(std::uint64_t id) { return strings.is_given(id); }
void ccvs::set_value(std::uint64_t id, double value, bool given) { values.set(id, value, given); }
void ccvs::set_value(std::uint64_t id, std::string const& value, bool given) { strings.set(id, value, given); }
std::int64_t ccvs::get_dev_mem_usage() const { return static_cast<std::int64_t>(strings.capacity()); }

void ccvs::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                       gc::flattened& /*circuit*/)
{
    set_value(0, get_expanded_name(vctrl()), true);
}

voltaic::devices::all_true_return ccvs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    branch_coeff = 1.0;
    control_coeff = -values[evCoeff];
    return voltaic::devices::all_true_return(controlling_current_available(*this, circuit, vctrl()));
}

void ccvs::create_internal_nodes(gc::flattened* circuit)
{
    find_node("p", get_name(), 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
    find_node("", vctrl() + ".p", 3, circuit, true);
    set_node_type(3, gc::node::evBranch);
    mark_grounded_output(*this);
}

voltaic::devices::all_true_return ccvs::get_stamp(voltaic::solver::stamps& store, gc::flattened* circuit)
{
    if (!controlling_element_exists(*this, circuit, vctrl(), "CCVS")) {
        return voltaic::devices::all_true_return(false);
    }
    using voltaic::stamp_id::linear_static;
    std::uint64_t const b = node(2);
    linear_stamps.push_back(store.get_row_doublet(b, node(0), node(1), &branch_coeff, linear_static));
    linear_stamps.push_back(store.get_col_doublet(node(0), node(1), b, &values[evM], linear_static));
    linear_stamps.push_back(store.get_singleton(b, node(3), &control_coeff, linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

double ccvs::apply_multiplicity_linear() { return get_multiplicity(); }

void ccvs::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check)
{
    if ((flags & evOutOfEvaluation) != 0) {
        return;
    }
    add_voltage_branch(check, get_id(), node_id(0), node_id(1));
    check.referrers[vctrl()].emplace(get_name());
}

void ccvs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    warn_unstamped_nodes(*this, unused, {node(3)});
}

} // namespace voltaic::plugin::device
