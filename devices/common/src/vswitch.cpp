/*
 * Provides the voltage-controlled form of the switch, while the switching itself comes from
 * switch_element. This class supplies the control value as the voltage between slots 2 and 3, adds
 * the matrix entries that couple the switch current to that voltage, and names the model
 * parameters and outputs. preprocess has to run before the matrix is loaded, because it fills
 * gmin_, which one of the stamps reads by address.
 */
#include "voltaic/devpack_common/vswitch.h"

#include <voltaic/circuit/results.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace vd = voltaic::devices;

vswitch::vswitch() : vswitch(0, 2, 0, 1, 0) {}

vswitch::vswitch(std::uint64_t n_linear, std::uint64_t n_nl_static, std::uint64_t n_nl_dynamic,
                 std::uint64_t n_rhs, std::uint64_t n_charge_rhs)
    : switch_element(n_linear, n_nl_static, n_nl_dynamic, n_rhs, n_charge_rhs) {}

std::uint64_t vswitch::get_self_size() const {
    return sizeof(vswitch);
}
std::int64_t vswitch::get_dev_mem_usage() const {
    return 560;
}

void vswitch::allocate_nodes() {
    // p, n, cp, cn.
    pin_nodes.insert(pin_nodes.end(), 4, nullptr);
    node_indices.insert(node_indices.end(), 4, 0);
}

gc::parameter_table const* vswitch::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

gc::parameter_table const* vswitch::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

switch_values vswitch::default_values() const {
    return switch_values{};
}

// The difference follows the pin order cp, cn, so swapping the control pins flips its sign.
double vswitch::control(double const* x) const {
    return x[node(2)] - x[node(3)];
}

vd::all_true_return vswitch::preprocess(double temperature, gc::flattened* circuit) {
    // Read again at each preprocess, so a changed gmin option takes effect without new stamps.
    gmin_ = osprey::options::instance().get_option_as<double>("gmin");
    return switch_element::preprocess(temperature, circuit);
}

vd::all_true_return vswitch::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const p = node(0);
    std::uint64_t const n = node(1);
    std::uint64_t const cp = node(2);
    std::uint64_t const cn = node(3);
    // The rows are p and n and the columns cp and cn, which makes control_gain_ a
    // transconductance: a change of the control voltage moves the current through the switch.
    stamp_switch(store, store.get_quartet(p, n, cp, cn, &control_gain_,
                                          voltaic::stamp_id::nonlinear_static));
    // A conductance of gmin across the control pins. Nothing else here ties them to the matrix, so
    // a control node without another DC path would otherwise leave a row with no usable pivot.
    if (voltaic::solver::stamp* s =
            store.get_quartet(cp, cn, cp, cn, &gmin_, voltaic::stamp_id::linear_static)) {
        linear_stamps.push_back(s);
    }
    fix_stamps();
    flags |= evAlwaysEvaluate;
    return vd::all_true_return(true);
}

void vswitch::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // Links the switch pins to each other and the control pins to each other, but never one pair
    // to the other. This matches the stamps, where no conductance joins the two sides.
    for (auto const& [a, b] : {std::pair{0U, 1U}, std::pair{2U, 3U}}) {
        gc::id const x = node_id(a);
        gc::id const y = node_id(b);
        // Pins on the same net are skipped, so no net is linked to itself.
        if (x == y) {
            continue;
        }
        check.dc_links[x].insert(y);
        check.dc_links[y].insert(x);
        check.net_links[x].insert(y);
        check.net_links[y].insert(x);
    }
}

void vswitch::get_additional_device_parameters(parameter_map& parameters) {
    get_model_name_parm(parameters);
    get_terminal_name_parms(parameters);
    for (auto const& [key, slot] : {std::pair{"nc+", 2U}, std::pair{"nc-", 3U}}) {
        // The size test lets this run on a device whose pins are not allocated yet; such a pin is
        // reported as undefined.
        std::string const name(slot < pin_nodes.size() ? node_id(slot).get_name() : csUndefinedStr);
        parameters.emplace(key, boost::any(name));
    }
}

double vswitch::output_funcs::get_control_voltage(vd::device const& d,
                                                  voltaic::solver::results const& r) {
    return real_node(r, d.node(2)) - real_node(r, d.node(3));
}

// A constant zero; the small current that gmin carries between the control pins is not reported.
double vswitch::output_funcs::controlling_node(vd::device const&, voltaic::solver::results const&) {
    return 0.0;
}

std::complex<double>
vswitch::output_funcs::get_complex_control_voltage(vd::device const& d,
                                                   voltaic::solver::results const& r) {
    return complex_node(r, d.node(2)) - complex_node(r, d.node(3));
}

std::complex<double>
vswitch::output_funcs::complex_controlling_node(vd::device const&,
                                                voltaic::solver::results const&) {
    return {0.0, 0.0};
}

bool vswitch_model_preprocessor::operator()(gc::model& card) const {
    // This list has VOFF before VON, while the model list in init_device has von before voff. Keep
    // each order as its own helper expects it.
    static char const* const names[5] = {"VSWITCH", "VT", "VOFF", "VON", "VH"};
    return check_switch_model(card, names, false);
}

void vswitch::init_device() {
    gc::devices::register_device<vswitch>(csType);
    for (char const* group : {"nonlinear", "static", "event_source", "accept_timepoint",
                              "non-analytical", "eval_uic", "boundstep"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    static char const* const model[7] = {"ron", "roff", "von", "voff", "vt", "vh", "td"};
    declare_switch_model(csType, model, 1.0, false);
    // The bracket makes the lower bound inclusive: m = 1 is in range and m = 0.5 is not.
    gc::devices::add_instance_parameters(csType)("m", 0)
        .def(1.0)
        .range_lower('[', 1.0)
        .description("Multiplicity factor")
        .alias("mi", "m")
        .finish();
    using out = vswitch::output_funcs;
    // The control pin names are given in slot order, cp for slot 2 and cn for slot 3.
    declare_switch_manifest(csType, "VOLTAGE-CONTROLLED SWITCH", {"cp", "cn"},
                            {"cv", "control voltage", "volts", &out::get_control_voltage,
                             &out::get_complex_control_voltage, &out::controlling_node,
                             &out::complex_controlling_node});
    gc::devices::register_model_preprocessor<vswitch_model_preprocessor>(csType);
}

} // namespace voltaic::plugin::device
