/*
 * Models a switch whose state follows the branch current of another element, named by the string
 * parameter vctrl. The name drives the setup order: extra_setup() replaces it with the expanded
 * name, create_internal_nodes() uses that to bind slot 2 to the element's branch node, and
 * get_stamp() verifies that the element exists and has a current before stamping. From then on
 * control() reads the controlling current straight from the solution vector. The resistance and
 * event behaviour sits in the switch_element base and shared helpers, to which this class supplies
 * defaults, names and the control.
 */
#include "voltaic/devpack_common/iswitch.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/results.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/circuit/flattened/topology/graph.h>
#include <granite/circuit/flattened/topology/topo_cccs_load.h>

#include <stdexcept>
#include <vector>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

// Two nonlinear static stamps and one right-hand side, none linear or dynamic. The column doublet
// for the control gain is one of the static ones, so a stamp added in get_stamp() has to be
// counted here.
iswitch::iswitch() : iswitch(0, 2, 0, 1, 0) {}

iswitch::iswitch(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                 std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : switch_element(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

std::uint64_t iswitch::get_self_size() const {
    return sizeof(iswitch);
}

// Uses the capacity of the string, not its length, since that is what it has reserved.
std::int64_t iswitch::get_dev_mem_usage() const {
    return 560 + static_cast<std::int64_t>(vctrl_.capacity());
}

void iswitch::allocate_nodes() {
    // p, n, the controlling branch node.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    // Index 0 is a placeholder until the nodes are bound; slot 2 must exist because control() and
    // the outputs read it.
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* iswitch::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

gc::parameter_table const* iswitch::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

// The on resistance has to agree with the 0.001 passed to declare_switch_model() in init_device().
switch_values iswitch::default_values() const {
    switch_values v;
    v.on = 0.001;
    return v;
}

// A branch current is an unknown in its own right, so one entry is enough and no difference of
// nodes is taken.
double iswitch::control(double const* x) const {
    return x[node(2)];
}

std::string iswitch::get_value_str(std::uint64_t id) {
    if (id != 0) {
        throw std::out_of_range("iswitch string parameter id");
    }
    return vctrl_;
}

bool iswitch::is_given_str(std::uint64_t id) {
    return given_str_.test(id);
}

// The id is checked before anything is stored, so a bad one leaves the name unchanged. Passing
// given as false stores the name but does not clear a mark set earlier.
void iswitch::set_value(std::uint64_t id, std::string const& value, bool given) {
    if (id != 0) {
        throw std::out_of_range("bitset::set");
    }
    vctrl_ = value;
    if (given) {
        given_str_.set(0);
    }
}

// Must run before the name is looked up: inside a subcircuit the written name alone would not
// match the flattened element. The result is marked as given.
void iswitch::extra_setup(gc::expansion::device const& /*expanded*/, granite::status& /*status*/,
                          gc::flattened& /*circuit*/) {
    set_value(0, get_expanded_name(vctrl_), true);
}

// Binds slot 2 to the node that the controlling element knows as "p", then marks it as a branch,
// because its unknown is a current and not a voltage.
void iswitch::create_internal_nodes(gc::flattened* circuit) {
    find_node("p", vctrl_, 2, circuit, false);
    set_node_type(2, gc::node::evBranch);
}

// Both failures report an error and return before any stamp is requested, so a bad control leaves
// nothing half built.
vd::all_true_return iswitch::get_stamp(voltaic::solver::stamps& store, gc::flattened* circuit) {
    gc::id const& element = circuit->get_names().lookup_id(gc::id::evDevice, vctrl_);
    gc::device* found = nullptr;
    // The empty id is ruled out first; an unknown name and a device absent from the graph both end
    // in the same error below.
    if (!element.empty() && circuit->get_topology_graph().has_device(element)) {
        found = circuit->get_topology_graph().find_device(element).get_device();
    }
    if (found == nullptr) {
        voltaic::glError.do_named_packet("CCS-4", vctrl_, std::string("ISWITCH"), get_name());
        return vd::all_true_return(false);
    }
    // A control without a branch current would leave its node without an equation.
    auto* source = dynamic_cast<vd::device*>(found);
    if (source == nullptr || !source->is_current_available()) {
        voltaic::glError.do_named_packet("DEVICE-33", vctrl_, get_name());
        return vd::all_true_return(false);
    }
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const b = node(2);
    // The doublet sits in column b at rows p and n, which is how the controlling current acts on
    // the switch current. It holds the address of control_gain_, so a new gain needs no new stamp.
    stamp_switch(
        store, store.get_col_doublet(p, n, b, &control_gain_, voltaic::stamp_id::nonlinear_static));
    fix_stamps();
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

// The switch reads the controlling branch but writes no equation for it, so that node is expected
// here and is left out of the warnings. The size test covers a switch whose slots are not yet
// allocated.
void iswitch::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    std::uint64_t const control_index = node_indices.size() > 2 ? node_indices[2] : 0;
    for (auto const& [index, name] : unused) {
        if (index != control_index) {
            voltaic::glWarning.do_named_packet("DEVICE-36", name, get_name());
        }
    }
}

// Returns true as soon as one finding is recorded, which lets check_topology() skip the other pin.
// An empty net, or one the graph does not know, gives false.
bool iswitch::loads_control(gc::topology::graph const& graph, std::uint64_t slot,
                            std::uint64_t other, gc::topology::check& check) const {
    gc::id const net = node_id(slot);
    if (net.empty() || !graph.has_net(net)) {
        return false;
    }
    std::vector<gc::topology::graph::connection> on_net;
    graph.get_connections(net, on_net);
    for (auto const& c : on_net) {
        auto const* source = dynamic_cast<vd::device const*>(c.device);
        if (source == nullptr || source->get_type_name() != "vsource" ||
            source->get_name() != vctrl_) {
            continue;
        }
        if (source->node_id(0) != net && source->node_id(1) != net && is_ground(node_id(other))) {
            check.results.add_result(gc::topology::check_results::cccs_load,
                                     gc::topology::topo_cccs_load(get_id(), source->get_id()));
            return true;
        }
    }
    return false;
}

void iswitch::check_topology(gc::topology::graph const& graph, gc::topology::check& check) {
    // One finding at most; the switch's own p-n path stays in the maps either way.
    if (!loads_control(graph, 0, 1, check)) {
        static_cast<void>(loads_control(graph, 1, 0, check));
    }
    gc::id const p = node_id(0);
    gc::id const n = node_id(1);
    // With both pins on one net the links would join that net to itself and add no path.
    if (p == n) {
        return;
    }
    // Links are entered in both directions, so a walk through the maps can start from either net.
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
    check.net_links[p].insert(n);
    check.net_links[n].insert(p);
}

// Not multiplied by the switch's m, because the current belongs to the controlling element.
double iswitch::output_funcs::get_control_current(vd::device const& d,
                                                  voltaic::solver::results const& r) {
    return real_node(r, d.node(2));
}

std::complex<double>
iswitch::output_funcs::get_complex_control_current(vd::device const& d,
                                                   voltaic::solver::results const& r) {
    return complex_node(r, d.node(2));
}

bool iswitch_model_preprocessor::operator()(gc::model& card) const {
    // The shared check receives these by position, so the order must be kept.
    static char const* const names[5] = {"ISWITCH", "IT", "IOFF", "ION", "IH"};
    return check_switch_model(card, names, true);
}

void iswitch::init_device() {
    gc::devices::register_device<iswitch>(csType);
    for (char const* group : {"nonlinear", "static", "event_source", "accept_timepoint",
                              "non-analytical", "eval_uic", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    static char const* const model[7] = {"ron", "roff", "ion", "ioff", "it", "ih", "td"};
    declare_switch_model(csType, model, 0.001, true);
    // Both parameters have id 0 without clashing: vctrl is a string and m a real, and the two
    // kinds are numbered separately. The string accessors above accept id 0 alone.
    gc::devices::add_instance_parameters(csType)("vctrl", 0)
        .def(std::string())
        .description("Controlling vsource")("m", 0)
        .def(1.0)
        .range_lower('[', 1.0)
        .description("Multiplicity factor")
        .alias("mi", "m")
        .finish();
    using out = iswitch::output_funcs;
    declare_switch_manifest(csType, "CURRENT-CONTROLLED SWITCH", {},
                            {"ci", "control current", "amps", &out::get_control_current,
                             &out::get_complex_control_current});
    gc::devices::register_model_preprocessor<iswitch_model_preprocessor>(csType);
}

} // namespace voltaic::plugin::device
