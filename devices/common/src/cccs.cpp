#include "voltaic/devpack_common/cccs.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/circuit/flattened/topology/topo_cccs_load.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;

cccs::cccs() : cccs(1, 0, 0, 0, 0) {}

cccs::cccs(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic, std::uint64_t n_rhs,
           std::uint64_t n_charge_rhs)
    : voltaic::devices::device(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs)
{
}

void cccs::init_device()
{
    gc::devices::register_device<cccs>(csType);
    voltaic::devices::ac_evaluation::note<cccs>(csType);
    gc::devices::add_device_to_group(csType, "linear");
    gc::devices::add_device_to_group(csType, "static");
    declare_linear_controlled_parameters(csType, "Current gain", true);
    gc::device_info::manifest& m = gc::device_info::manifest::lookup(csType);
    m.display_name = "CURRENT-CONTROLLED CURRENT SOURCE";
    declare_two_pins(m);
    declare_cccs_outputs(m);
}

std::uint64_t cccs::get_self_size() const { return sizeof(cccs); }
std::string cccs::get_sweep_units() const { return "gain"; }
double cccs::get_multiplicity() { return values[evM]; }
void cccs::set_multiplicity(double m) { values[evM] = m; }
std::int32_t cccs::get_num_nodes() { return 2; }

void cccs::allocate_nodes()
{
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* cccs::get_parameter_table()
{
    return &gc::devices::get_instance_parameter_table(csType);
}

double cccs::get_value(std::uint64_t id) { return values.get(id); }
std::string cccs::get_value_str(std::uint64_t id) { return strings.get(id); }
bool cccs::is_given(std::uint64_t id) { return values.is_given(id); }
bool cccs::is_given_str(std::uint64_t id) { return strings.is_given(id); }
void cccs::set_value(std::uint64_t id, double value, bool given) { values.set(id, value, given); }
void cccs::set_value(std::uint64_t id, std::string const& value, bool given) { strings.set(id, value, given); }
std::int64_t cccs::get_dev_mem_usage() const { return static_cast<std::int64_t>(strings.capacity()); }

void cccs::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                       gc::flattened& /*circuit*/)
{
    set_value(0, get_expanded_name(vctrl()), true);
}

voltaic::devices::all_true_return cccs::preprocess(double /*temperature*/, gc::flattened* circuit)
{
    effective_gain = values[evCoeff];
    return voltaic::devices::all_true_return(controlling_current_available(*this, circuit, vctrl()));
}

void cccs::create_internal_nodes(gc::flattened* circuit)
{
    find_node("", vctrl() + ".p", 2, circuit, true);
    set_node_type(2, gc::node::evBranch);
}

voltaic::devices::all_true_return cccs::get_stamp(voltaic::solver::stamps& store, gc::flattened* circuit)
{
    if (!controlling_element_exists(*this, circuit, vctrl(), "CCCS")) {
        return voltaic::devices::all_true_return(false);
    }
    linear_stamps.push_back(
        store.get_col_doublet(node(0), node(1), node(2), &effective_gain, voltaic::stamp_id::linear_static));
    fix_stamps();
    apply_multiplicity_linear();
    return voltaic::devices::all_true_return(true);
}

namespace {

// Whether a controlling source with first pin a and second pin b on the net of pin `own`
// makes a load of its own controlling source for gain g: `forward` is the sense of the
// first scan (pin p), the second scan (pin n) mirrors the signs.
bool load_candidate(bool a_on, bool b_on, double g, bool forward)
{
    if (a_on && !b_on) {
        return forward ? g <= 0.0 : g >= 0.0;
    }
    if (!a_on && b_on) {
        return forward ? g >= 0.0 : g <= 0.0;
    }
    if (a_on && b_on) {
        return g == 0.0;
    }
    return true;
}

} // namespace

void cccs::check_topology(gc::topology::graph const& graph, gc::topology::check& check)
{
    // Scans the net of pin `own` for the controlling source; a candidate is a finding when
    // the other pin is ground.
    auto scan = [&](std::uint64_t own, std::uint64_t other, bool forward) {
        gc::id const own_id = node_id(own);
        gc::topology::net net = graph.find_net(own_id);
        for (auto const& [pin, handle] : net.get_devices(true)) {
            auto const* element = dynamic_cast<voltaic::devices::device const*>(handle->get_device());
            if (element == nullptr || element->get_type_name() != "vsource" || element->get_name() != vctrl()) {
                continue;
            }
            bool const a_on = element->node_id(0) == own_id;
            bool const b_on = element->node_id(1) == own_id;
            if (load_candidate(a_on, b_on, values[evCoeff], forward) && is_ground(node_id(other))) {
                check.results.add_result(gc::topology::check_results::cccs_load,
                                         gc::topology::topo_cccs_load(get_id(), element->get_id()));
                return true;
            }
        }
        return false;
    };
    if (scan(0, 1, true)) {
        return;
    }
    scan(1, 0, false);
    check.referrers[vctrl()].emplace(get_name());
}

void cccs::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused)
{
    warn_unstamped_nodes(*this, unused, {node(2)});
}

} // namespace voltaic::plugin::device
