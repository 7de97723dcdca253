// The diode kind: what it tells the device registry, its parameter access, and its part in the
// circuit's set-up (nodes, topology, stamps, initial condition, fixed bias, set-up warnings).
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

#include <algorithm>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using namespace voltaic::stamp_id;

namespace {

// This is the largest finite single-precision number, held as a double. As a default for areamax,
// tempmin (negated), tempmax, vfmax, vrmax and ikf it sets a bound that ordinary values do not
// reach, so a card that omits them is in practice unlimited.
constexpr double csLargestFloat = 3.4028234663852886e38;

// In this chain ("name", id) opens a parameter, and the .def, .range_lower and .unit calls after
// it belong to that parameter, although the layout puts the next name at the end of the previous
// one's last line. For example, .def(3.0)("kf", ...) gives 3.0 to pt, and kf gets the 0.0 that
// follows. A new parameter must therefore go in between complete groups.
void declare_model_table() {
    // Parameters without a range_lower, such as pt, tnom, vfmax and the temperature coefficients,
    // declare no lower limit. The -300 of t_abs lies below absolute zero (-273.15 C), so it cannot
    // be mistaken for a real temperature. Aliases add spellings and not slots: bvtc, tbv1 and
    // bvtc1 share one id.
    gc::devices::add_model_parameters(diode::csType)("level", diode::evModLevel)
        .def(1.0)
        .range_lower('[', 0.0)("rs", diode::evModRs)
        .def(0.0)
        .range_lower('[', 0.0)("tt", diode::evModTt)
        .def(0.0)
        .range_lower('[', 0.0)("cjo", diode::evModCjo)
        .def(0.0)
        .range_lower('[', 0.0)("is", diode::evModIs)
        .def(1e-14)
        .range_lower('[', 0.0)("n", diode::evModN)
        .def(1.0)
        .range_lower('[', 0.0)("phi", diode::evModPhi)
        .def(1.0)
        .range_lower('[', 0.0)("eg", diode::evModEg)
        .def(1.11)
        .range_lower('[', 0.0)("m", diode::evModM)
        .def(0.5)
        .range_lower('[', 0.0)("pt", diode::evModPt)
        .def(3.0)("kf", diode::evModKf)
        .def(0.0)
        .range_lower('[', 0.0)("af", diode::evModAf)
        .def(1.0)
        .range_lower('[', 0.0)("fc", diode::evModFc)
        .def(0.5)
        .range_lower('[', 0.0)("bv", diode::evModBv)
        .def(0.0)
        .range_lower('[', 0.0)("ibv", diode::evModIbv)
        .def(0.001)
        .range_lower('[', 0.0)("bvtc1", diode::evModBvtc1)
        .def(0.0)("bvtc2", diode::evModBvtc2)
        .def(0.0)("rstc1", diode::evModRstc1)
        .def(0.0)("rstc2", diode::evModRstc2)
        .def(0.0)("tnom", diode::evModTnom)
        .def(27.0)("noise", diode::evModNoise)
        .def(1.0)
        .range_lower('[', 0.0)("areamin", diode::evModAreamin)
        .def(0.0)
        .range_lower('[', 0.0)("areamax", diode::evModAreamax)
        .def(csLargestFloat)
        .range_lower('[', 0.0)("tempmin", diode::evModTempmin)
        .def(-csLargestFloat)("tempmax", diode::evModTempmax)
        .def(csLargestFloat)("vfmax", diode::evModVfmax)
        .def(csLargestFloat)("vrmax", diode::evModVrmax)
        .def(csLargestFloat)
        .range_lower('[', 0.0)("ibvl", diode::evModIbvl)
        .def(0.0)
        .range_lower('[', 0.0)("ikf", diode::evModIkf)
        .def(csLargestFloat)("isr", diode::evModIsr)
        .def(0.0)
        .range_lower('[', 0.0)("nbv", diode::evModNbv)
        .def(1.0)
        .range_lower('[', 0.0)("nbvl", diode::evModNbvl)
        .def(1.0)
        .range_lower('[', 0.0)("nr", diode::evModNr)
        .def(2.0)
        .range_lower('[', 0.0)("tikf", diode::evModTikf)
        .def(0.0)("t_abs", diode::evModTAbs)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")("t_rel_global", diode::evModTRelGlobal)
        .def(0.0)
        .unit("C")("imelt", diode::evModImelt)
        .def(1.0)
        .range_lower('[', 0.0)("rmin", diode::evModRmin)
        .def(1e-6)
        .range_lower('[', 0.0)
        .alias("t_measured", "tnom")
        .alias("cj0", "cjo")
        .alias("vj", "phi")
        .alias("xti", "pt")
        .alias("bvtc", "bvtc1")
        .alias("rstc", "rstc1")
        .alias("tbv1", "bvtc1")
        .alias("tbv2", "bvtc2")
        .alias("trs1", "rstc1")
        .alias("trs2", "rstc2")
        .alias("minr", "rmin")
        .finish();
}

// The bracket sets whether the bound itself is allowed: '(' makes area strictly positive, while
// '[' accepts m = 1. The ids of noise and off come from et_int, which counts from zero again, so
// evArea and evNoise are both 0 and only their enum type tells them apart.
void declare_instance_table() {
    // "noise" takes any integer here: a value other than 0 or 1 is reset to 1 with a warning
    // by the instance check instead of failing the netlist.
    gc::devices::add_instance_parameters(diode::csType)("area", diode::evArea)
        .def(1.0)
        .range_lower('(', 0.0)("ic", diode::evIc)
        .def(0.0)
        .unit("volt")("temp", diode::evTemp)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")("trise", diode::evTrise)
        .def(0.0)
        .range_lower('[', -300.0)
        .unit("C")("m", diode::evM)
        .def(1.0)
        .range_lower('[', 1.0)
        .description("Multiplicity factor")("noise", diode::evNoise)
        .def(1)("off", diode::evOff)
        .def(0)
        .range(0, 1)
        .alias("mi", "m")
        .finish();
}

// One output variable; `in_default` puts it into the device's default output.
template <typename Reader>
void add_typed_output(gd::output_parameter_table_easy_init& builder, std::string const& name,
                      Reader reader, std::uint32_t value_type, std::string const& unit,
                      std::string const& description, bool in_default,
                      std::string const& label = {}) {
    // The name opens the entry that pending() returns next, so this call has to come before the
    // fields are filled.
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
    // The code must agree with what the reader returns: csReal for double, csInt for std::int32_t,
    // csText for std::string and csComplex for std::complex<double>. The template accepts a reader
    // of any type, so a mismatch is not caught here.
    entry.value_type = value_type;
    entry.unit = unit;
    entry.description = description;
    entry.label = label;
    entry.out_with_init = in_default;
}

// The pin currents "p" and "n" (the negative of "p", left out of "all outputs") and the power.
template <typename Reader>
void add_pins_and_power(gd::output_parameter_table& table, Reader p, Reader n, Reader power,
                        std::uint32_t value_type) {
    using builder = gd::output_parameter_table_easy_init;
    builder pins(table, builder::evPinCurrent);
    add_typed_output(pins, "p", p, value_type, "amps", "total current", false);
    add_typed_output(pins, "n", n, value_type, "amps", "total reverse current", false);
    // pending() is still the entry of n, the last one opened, so p keeps its own setting. Adding
    // another pin between n and this line would move the flag to that pin.
    pins.pending().out_with_all = false;
    pins.finish_parameter();
    // The power builder is not called with a name; its single entry is filled through pending()
    // directly.
    builder total(table, builder::evPower);
    total.pending().reader = power;
    total.pending().value_type = value_type;
    total.pending().unit = "watts";
    total.pending().description = "power dissipated";
    total.finish_parameter();
}

// The real and complex tables are filled side by side from matching readers. Region, model name,
// resistance, capacitance, charge and temperature appear in the real table alone, and the noise
// outputs in the complex one alone. A new output needs a reader in output_funcs or noise and an
// entry here.
void declare_outputs(gd::manifest& m) {
    using fo = diode::output_funcs;
    using fn = diode::noise;
    using builder = gd::output_parameter_table_easy_init;
    // These two codes tag the std::int32_t and std::string readers; the codes for double and
    // complex come from the library's own constants.
    constexpr std::uint32_t csInt = 3;
    constexpr std::uint32_t csText = 5;
    constexpr std::uint32_t csReal = gd::output_parameter::csReal;
    constexpr std::uint32_t csComplex = gd::output_parameter::csComplex;
    std::string const power = "power dissipated";
    add_pins_and_power(m.real_outputs, &fo::get_current, &fo::get_reverse_current, &fo::get_power,
                       csReal);
    {
        builder vars(m.real_outputs, builder::evVariable);
        // The same reader serves this variable and the pin current "p", so the two outputs agree.
        add_typed_output(vars, "id", &fo::get_current, csReal, "amps", "total current", true);
        add_typed_output(vars, "vd", &fo::get_voltage, csReal, "volts",
                         "voltage across diode (outside RS)", true);
        add_typed_output(vars, "req", &fo::get_req, csReal, "ohms", "equivalent resistance", true);
        add_typed_output(vars, "cap", &fo::get_cap, csReal, "farads", "capacitance across diode",
                         true);
        // As a variable "p" means power, while as a pin current "p" means the current into the
        // anode. The builder's kind keeps the two apart.
        add_typed_output(vars, "p", &fo::get_power, csReal, "watts", power, true, "power");
        add_typed_output(vars, "region", &fo::get_region, csInt, "region",
                         "diode operating region code", true);
        add_typed_output(vars, "region_str", &fo::get_region_str, csText, "region",
                         "diode operating region string", true);
        add_typed_output(vars, "model", &fo::get_model_name, csText, "", "diode model name", true);
        add_typed_output(vars, "idc", &fo::get_dc_current, csReal, "amps",
                         "DC (quasi-static) current", false);
        add_typed_output(vars, "icap", &fo::get_cap_current, csReal, "amps",
                         "current through diode capacitor", false);
        add_typed_output(vars, "gd", &fo::get_conductance, csReal, "mhos", "equivalent conductance",
                         false);
        add_typed_output(vars, "qd", &fo::get_charge, csReal, "coulombs",
                         "charge on diode capacitor", false);
        add_typed_output(vars, "vpd", &fo::get_internal_voltage, csReal, "volts",
                         "voltage across internal diode (inside RS)", false);
        add_typed_output(vars, "t", &fo::get_temperature, csReal, "Celsius", "temperature", false);
        add_typed_output(vars, "tk", &fo::get_tk, csReal, "Kelvin", "Kelvin temperature", false);
        add_typed_output(vars, "vt", &fo::get_vt, csReal, "volts", "thermal voltage", false);
        vars.finish_parameter();
    }
    add_pins_and_power(m.complex_outputs, &fo::get_complex_current,
                       &fo::get_complex_reverse_current, &fo::get_complex_power, csComplex);
    {
        // No complex variable is in the default output, unlike the first eight of the real table.
        builder vars(m.complex_outputs, builder::evVariable);
        add_typed_output(vars, "id", &fo::get_complex_current, csComplex, "amps", "total current",
                         false);
        add_typed_output(vars, "vd", &fo::get_complex_voltage, csComplex, "volts",
                         "voltage across diode (outside RS)", false);
        add_typed_output(vars, "p", &fo::get_complex_power, csComplex, "watts", power, false);
        add_typed_output(vars, "idc", &fo::get_complex_dc_current, csComplex, "amps",
                         "DC (quasi-static) current", false);
        add_typed_output(vars, "icap", &fo::get_complex_cap_current, csComplex, "amps",
                         "current through diode capacitor", false);
        add_typed_output(vars, "vpd", &fo::get_complex_internal_voltage, csComplex, "volts",
                         "voltage across internal diode (inside RS)", false);
        vars.finish_parameter();
    }
    // The noise readers return plain double although they are entered in the complex table. The
    // current group has no total; the voltage group below adds one.
    builder currents(m.complex_outputs, builder::evNoiseCurrent);
    add_noise_output(currents, "th", &fn::get_th_i, "amp^2/hz", "thermal noise");
    add_noise_output(currents, "sh", &fn::get_sh_i, "amp^2/hz", "shot noise");
    add_noise_output(currents, "fn", &fn::get_fn_i, "amp^2/hz", "flicker noise", true);
    currents.finish_parameter();
    builder voltages(m.complex_outputs, builder::evNoiseVoltage);
    add_noise_output(voltages, "th", &fn::get_th_v, "volt^2/hz", "thermal noise");
    add_noise_output(voltages, "sh", &fn::get_sh_v, "volt^2/hz", "shot noise");
    add_noise_output(voltages, "fn", &fn::get_fn_v, "volt^2/hz", "flicker noise", true);
    add_noise_output(voltages, "total", &fn::get_total, "volt^2/hz", "total noise");
    voltages.finish_parameter();
}

// The pins are declared in the order of the node slots, p for csAnode and n for csCathode. The
// internal anode is not a pin and does not appear here.
void declare_pins(gd::manifest& m) {
    gd::pin_table_easy_init pins(m.pins);
    pins("p");
    pins.pending().terminal = "ANODE";
    pins("n");
    pins.pending().terminal = "CATHODE";
    pins.finish_pin();
    // A current asked of the diode without a pin name is the one at the anode.
    m.default_current_pin = "p";
}

} // namespace

diode::diode() : vd::device(1, 1, 1, 1, 1) {}

// The plug-in entry runs this at load, ahead of the variant's own init_device. An exception thrown
// by a registry call passes through to that entry, which prints it and returns 0.
void diode::init_device() {
    gc::devices::register_device<diode>(csType);
    // Plain instance value arrays: what set-up stores reads back unchanged. The PSpice variant
    // is a kind of its own and keeps the full walk.
    voltaic::devices::declare_values_read_back_as_set(typeid(diode), &diode::value_slots_of);
    voltaic::devices::ac_evaluation::note<diode>(csType);
    // Three of these names, check_pnjunc, accept_dcpoint and accept_timepoint, are also operations
    // the class overrides, so keep the list in step with the overrides when either changes.
    for (char const* group : {"nonlinear", "dynamic", "noisy", "nodeset", "check_pnjunc",
                              "accept_dcpoint", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // Model selection compares the instance's area with the card's areamin and areamax. With the
    // defaults of 0 and the largest float, a card that gives neither fits any ordinary area.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIODE";
    declare_pins(m);
    declare_outputs(m);
    gc::devices::register_model_preprocessor<diode_model_preprocessor>(csType);
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t diode::get_self_size() const {
    // sizeof is fixed to this class at compile time, so a derived kind has to override the method,
    // as diode_pspice does.
    return sizeof(diode);
}
std::string diode::get_sweep_units() const {
    return "area";
}
double diode::get_multiplicity() {
    // The multiplicity has no separate copy: this is the same slot that set_value(evM, ...)
    // writes.
    return inst_values[evM];
}
void diode::set_multiplicity(double m) {
    // Just the slot changes. The given mark of m stays as it was, and a series conductance already
    // scaled in gs is not scaled again.
    inst_values[evM] = m;
}
std::int32_t diode::get_num_nodes() {
    // Two counts the outer pins; the internal anode is the third slot that allocate_nodes
    // reserves.
    return 2;
}

void diode::allocate_nodes() {
    // The slots are appended, so this expects empty lists and a single call; otherwise csAnode,
    // csCathode and csInternal would not index the new entries. The internal slot stays null until
    // create_internal_nodes fills it.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* diode::get_parameter_table() {
    // Asked once per device set-up; the registry's tables never move or go while the
    // process runs, so the lookup by name is done once.
    static gc::parameter_table const* const table =
        &gc::devices::get_instance_parameter_table(csType);
    // csType is bound to the diode's name here, and diode_pspice does not override the method, so
    // the variant reads the diode's table too.
    return table;
}

voltaic::devices::value_slots diode::value_slots_of(voltaic::devices::device& d) {
    // The cast is unchecked, so d has to be a diode. The returned pointers lead into the device's
    // own arrays and are valid while it lives. Values written through them bypass set_value and
    // leave the given marks unset.
    auto& self = static_cast<diode&>(d);
    return {self.inst_values.data(), evRealCount, self.inst_int_values.data(), evIntCount};
}

gc::parameter_table const* diode::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double diode::get_value(std::uint64_t id) {
    // An id beyond the array throws std::out_of_range, here and in the accessors below, instead of
    // reading a neighbouring member.
    return inst_values.at(id);
}
std::int32_t diode::get_value_int(std::uint64_t id) {
    return inst_int_values.at(id);
}
bool diode::is_given(std::uint64_t id) {
    return given_values.test(id);
}
bool diode::is_given_int(std::uint64_t id) {
    return given_int_values.test(id);
}

void diode::set_value(std::uint64_t id, double value, bool given) {
    // A given mark is set here but not cleared: after set_value(evArea, 2.0, true) and
    // set_value(evArea, 1.0, false), the area is 1.0 and still counts as given. The mark is set
    // first, so a bad id with given set throws before anything changes.
    if (given) {
        given_values.set(id);
    }
    inst_values.at(id) = value;
}

void diode::set_value(std::uint64_t id, std::int32_t value, bool given) {
    // The type of the value picks the overload, and with it the array: for id 0, the integer 1
    // goes to noise while 1.0 goes to area.
    if (given) {
        given_int_values.set(id);
    }
    inst_int_values.at(id) = value;
}

void diode::set_function_ptr(vd::function* f) {
    if (f == nullptr) {
        return;
    }
    // The diode takes ownership, so f must come from new, must not be owned elsewhere and must not
    // be passed twice. A null f has returned above and leaves the present function in place.
    function_holder.reset(f);
    if (f->type == vd::function::evPwl) {
        // From here on pwl() is true, and the static values come from the table instead of the
        // exponential characteristic.
        status |= evPwlCharacteristic;
    }
}

std::int64_t diode::get_dev_mem_usage() const {
    std::int64_t bytes = vd::device::get_dev_mem_usage();
    // The base class cannot know about the attached function, so its object and the memory it
    // holds are added here.
    if (function_holder != nullptr) {
        bytes += static_cast<std::int64_t>(function_holder->get_self_size() +
                                           function_holder->get_func_mem_size());
    }
    return bytes;
}

std::string_view diode::name_for_messages() const {
    return get_name();
}

// ---- set-up ----------------------------------------------------------------------------------

void diode::get_fixed_bias(std::map<gc::id, double>& bias, std::int32_t& count) {
    // bias lists the nodes with a known fixed voltage. Both outer pins must be in it; otherwise
    // the voltage across the diode is not settled in advance and the diode stays an ordinary
    // device.
    if (inactive()) {
        return;
    }
    auto const anode = bias.find(node_id(csAnode));
    if (anode == bias.end()) {
        return;
    }
    auto const cathode = bias.find(node_id(csCathode));
    if (cathode == bias.end()) {
        return;
    }
    // Clearing the voltage first means that, once both ends are found, a value other than zero
    // remains only under option 1.
    fixed_bias_v = 0.0;
    double const v = anode->second - cathode->second;
    std::int32_t const option =
        osprey::options::instance().get_option_as<std::int32_t>("fixed_biased_dev");
    // Written as a negated test, so a NaN is turned away together with zero and forward bias. An
    // anode at 0 V and a cathode at 5 V give v = -5 and pass.
    if (!(v < 0.0)) {
        return;
    }
    // Option 1 marks and counts the diode here; its current is solved later, in
    // create_internal_nodes. Option 2 takes it out of evaluation at once, uncounted, and get_stamp
    // then adds nothing for it, not even a constant current. Other values leave the diode
    // ordinary.
    if (option == 1) {
        status |= evFixedBiased;
        fixed_bias_v = v;
        ++count;
    } else if (option == 2) {
        flags |= evOutOfEvaluation;
    }
}

void diode::create_internal_nodes(gc::flattened* circuit) {
    // The fixed-bias current is computed here, and a split that does not converge drops the mark.
    // This must precede the next test, which reads the same bit: a diode that lost the mark may
    // need its internal node after all.
    if ((status & evFixedBiased) != 0 && !evaluate_fixed_biased(fixed_bias_v)) {
        status &= ~static_cast<std::uint32_t>(evFixedBiased);
    }
    if (inactive() || (status & (evRsIgnored | evFixedBiased)) != 0) {
        // Pointing the internal slot at the anode avoids an extra matrix unknown and lets the
        // remaining code use csInternal without a special case. has_internal_node() then reports
        // false. evRsIgnored must be settled by preprocessing before this runs.
        pin_nodes.at(csInternal) = pin_nodes.at(csAnode);
        std::uint64_t const anode = node_indices.at(csAnode);
        static_cast<void>(node_indices.at(csInternal)); // out_of_range beyond the list, as before
        node_indices.set(csInternal, anode);
        return;
    }
    find_node("p", get_name(), csInternal, circuit, false);
    // The slot can still be null after the search, and then there is no node to mark as internal.
    if (pin_nodes.at(csInternal) != nullptr) {
        set_node_type(csInternal, gc::node::evInternal);
    }
}

void diode::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    if (inactive()) {
        return;
    }
    gc::id const p = node_id(csAnode);
    gc::id const n = node_id(csCathode);
    // With both pins on one node the diode connects nothing, and a link from a node to itself
    // would say nothing about the topology.
    if (p == n) {
        return;
    }
    // Each link is entered from both ends, so a walk can cross the diode in either direction. The
    // outer pins are used, so the series resistance and the junction count as one connection.
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
    check.net_links[p].insert(n);
    check.net_links[n].insert(p);
}

vd::all_true_return diode::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    if (inactive()) {
        return vd::all_true_return(true);
    }
    std::uint64_t const p = node(csAnode);
    std::uint64_t const n = node(csCathode);
    std::uint64_t const i = node(csInternal);
    // These copies are taken once and must be renewed if the node slots change later. The indices
    // have to fit into 32 bits.
    node_i_ = static_cast<std::uint32_t>(i);
    node_n_ = static_cast<std::uint32_t>(n);
    if ((status & evFixedBiased) != 0) {
        // The source pair sits across the outer pins and refers to fixed_source_ itself, so a
        // value changed during source stepping reaches the right-hand side without a new stamp.
        // The flag goes up after it, because an inactive diode returns at the top of this method
        // without any stamp.
        static_cast<void>(store.get_rhs_pair(p, n, &fixed_source_, source));
        flags |= evOutOfEvaluation;
        return vd::all_true_return(true);
    }
    // The store may return null instead of a stamp; dropping those here keeps the lists free of
    // null entries.
    auto keep = [](auto& list, voltaic::solver::stamp* s) {
        if (s != nullptr) {
            list.push_back(s);
        }
    };
    // With the resistance ignored, i and p are the same node, and a conductance from a node to
    // itself would add and cancel the same amount.
    if ((status & evRsIgnored) == 0) {
        keep(linear_stamps, store.get_quartet(p, i, p, i, &gs, linear_static));
    }
    // The gmin entry lies across the outer pins and not across the junction. Its value is the
    // constant 1.0 in unity_entry, and the stamp goes into none of the diode's own lists.
    static_cast<void>(store.get_quartet(p, n, p, n, &unity_entry, parallel_gmin));
    // The junction's four slots, gjunc, cjunc, ijunc and qjunc, all lie between i and n. The
    // stamps are given the addresses of these members, so the evaluations must keep writing the
    // results there.
    keep(own_lists().nl_static_stamps, store.get_quartet(i, n, i, n, &gjunc, nonlinear_static));
    keep(own_lists().nl_dynamic_stamps, store.get_quartet(i, n, i, n, &cjunc, nonlinear_dynamic));
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(i, n, &ijunc, nonlinear_static)) {
        own_lists().rhs_pairs.push_back(r);
    }
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(i, n, &qjunc, nonlinear_dynamic)) {
        own_lists().charge_rhs_pairs.push_back(r);
    }
    // The order matters: check_dmu needs the stamps to exist, and the multiplicity is applied to
    // the finished linear slot. With gs_one_ = 0.1 S and m = 3, gs ends at 0.3 S, while the
    // junction slots are scaled after each evaluation.
    fix_stamps();
    check_dmu();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

void diode::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    // The junction charge hangs on the internal anode, so that node joins when the anode is asked
    // for. The cathode needs nothing, as the junction meets it directly. Without an internal node
    // the index inserted is the anode's own.
    if (position == csAnode) {
        cap.nodes.insert(node_indices.at(csInternal));
    }
}

void diode::get_initial_conditions(voltaic::solver::initial_values& values) {
    // The default ic of 0 is not a condition; one the netlist gives as 0 is.
    if (!given_values.test(evIc)) {
        return;
    }
    std::uint64_t const p = node(csAnode);
    std::uint64_t const n = node(csCathode);
    double const ic = inst_values[evIc];
    // The key puts the larger index first, and the sign follows. With p = 2, n = 5 and ic = 0.6,
    // the key is {5, 2, -1} and oriented is -0.6, the voltage of node 5 over node 2. Conditions
    // from devices connected either way round can thus be compared.
    double const oriented = p >= n ? ic : -ic;
    voltaic::solver::node_pair const key{std::max(p, n), std::min(p, n), p >= n ? 1.0 : -1.0};
    auto const found = values.voltages.find(key);
    // A repeated condition is reported only if its value differs, by exact comparison. The warning
    // does not end the method, and the new value is still handed over below.
    if (found != values.voltages.end() && values.warn_repeated && found->second.value != oriented) {
        voltaic::glWarning.do_named_packet("DEVICE-35", std::string("ic"), ic, std::string("diode"),
                                           name_for_messages());
    }
    // The netlist's dialect selects the mode of the call. Each call takes the pins in their own
    // order with ic as given; oriented serves only the comparison above.
    granite::language::et_id const dialect = get_language();
    if (dialect == granite::language::evIdPspice) {
        values.set_ic_voltage(p, n, ic, std::string(get_name()),
                              voltaic::solver::initial_values::pspice);
    } else if (dialect == granite::language::evIdIsspice) {
        values.set_ic_voltage(p, n, ic, std::string(get_name()),
                              voltaic::solver::initial_values::isspice);
    } else {
        values.set_ic_voltage(p, n, ic, std::string(), voltaic::solver::initial_values::native);
    }
    // The same constant source as in get_stamp, entered here among the initial-value entries so
    // that solve sees the current too. The status bit is tested instead of inactive(), which is
    // also true for a diode taken out by option 2, and that one has no source.
    if ((status & evFixedBiased) != 0) {
        static_cast<void>(values.entries.get_rhs_pair(p, n, &fixed_source_, source));
    }
}

void diode::check_pnjunc(std::map<gc::id, double>& junctions) {
    auto const anode = junctions.find(node_id(csAnode));
    auto const cathode = junctions.find(node_id(csCathode));
    // Without a known voltage at both ends the bias cannot be judged, so the diode is passed over
    // silently.
    if (anode == junctions.end() || cathode == junctions.end()) {
        return;
    }
    // Strictly forward bias warns: 0.7 V at the anode over 0 V at the cathode does, equal voltages
    // do not.
    if (anode->second - cathode->second > 0.0) {
        voltaic::glWarning.do_named_packet("TOPOLOGY-55", std::string("PN"), name_for_messages());
    }
}

void diode::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    // A diode that is out of evaluation or replaced by its constant current adds no matrix stamps,
    // so nodes left without one are expected there and are not reported.
    if (unused.empty() || inactive() || (status & evFixedBiased) != 0) {
        return;
    }
    for (auto const& [index, node_name] : unused) {
        static_cast<void>(index);
        voltaic::glWarning.do_named_packet("DEVICE-36", node_name, name_for_messages());
    }
}

// The diode does nothing here, so x is left unchanged for every selector.
void diode::dst_device(double* /*x*/, vd::device_input const& /*input*/,
                       std::uint64_t /*selector*/) {}

} // namespace voltaic::plugin::device
