// The diode3 kind: what it tells the device registry (tables, groups, pins, outputs), its
// parameter access, and its part in the circuit's set-up (nodes, topology, stamps, initial
// condition, set-up warnings).
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/capacitance_node.h>
#include <voltaic/circuit/initial_values.h>
#include <voltaic/circuit/stamp.h>
#include <voltaic/circuit/stamps.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/id.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <granite/language/id.h>

#include <algorithm>
#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vdev = voltaic::devices;
using namespace voltaic::stamp_id;

namespace {

// How a model row's range is declared.
enum class bounds { from_zero, any, open_zero, dcap, from_minus_300 };

// One row of the card table: the name, the index of its value in model_view, the default and the
// kind of range. A null unit or description is not passed on to the table at all. spectre_value
// counts only when spectre_default is set, so a row may leave both out.
struct model_row {
    char const* name;
    diode3::et_model id;
    double value;
    bounds range;
    char const* unit = nullptr;
    char const* description = nullptr;
    bool spectre_default = false; // a second default for Spectre cards
    double spectre_value = 0.0;
};

using M = diode3::et_model;
// Short names that keep each row on one line: Z admits zero and everything above, A sets no limit.
constexpr auto Z = bounds::from_zero;
constexpr auto A = bounds::any;

// The rows in declaration order; the identifiers are the storage indices.
model_row const csModelRows[] = {
    {"level", M::evModLevel, 6.0, Z},
    {"area", M::evModArea, 1.0, bounds::open_zero},
    {"ik", M::evModIk, 0.0, Z},
    {"ikr", M::evModIkr, 0.0, Z},
    {"is", M::evModIs, 1e-14, Z},
    {"isw", M::evModIsw, 0.0, Z},
    {"n", M::evModN, 1.0, Z},
    {"rs", M::evModRs, 0.0, Z},
    {"ibv", M::evModIbv, 0.001, Z},
    {"vb", M::evModVb, 0.0, Z},
    {"l", M::evModL, 0.0, Z},
    {"lm", M::evModLm, 0.0, Z},
    {"lp", M::evModLp, 0.0, Z},
    {"w", M::evModW, 0.0, Z},
    {"wm", M::evModWm, 0.0, Z},
    {"wp", M::evModWp, 0.0, Z},
    {"xm", M::evModXm, 0.0, A},
    {"xoi", M::evModXoi, 1000.0, Z},
    {"xom", M::evModXom, 1000.0, Z},
    {"xp", M::evModXp, 0.0, A},
    {"xw", M::evModXw, 0.0, A},
    {"cj", M::evModCj, 0.0, Z},
    {"cjp", M::evModCjp, 0.0, Z},
    {"fc", M::evModFc, 0.5, Z},
    {"fcs", M::evModFcs, 0.5, Z},
    {"mjsw", M::evModMjsw, 0.33, Z},
    {"pb", M::evModPb, 0.8, Z, nullptr, nullptr, true, 1.0},
    {"php", M::evModPhp, 0.8, Z, nullptr, nullptr, true, 1.0},
    {"tt", M::evModTt, 0.0, Z},
    {"af", M::evModAf, 1.0, Z},
    {"kf", M::evModKf, 0.0, A},
    {"tnom", M::evModTnom, 27.0, A},
    {"xti", M::evModXti, 3.0, A},
    {"trs", M::evModTrs, 0.0, A},
    {"cta", M::evModCta, 0.0, A},
    {"ctp", M::evModCtp, 0.0, A},
    {"areamin", M::evModAreamin, 0.0, Z},
    {"areamax", M::evModAreamax, 1e30, Z},
    {"perimmin", M::evModPerimmin, 0.0, Z},
    {"perimmax", M::evModPerimmax, 1e30, Z},
    {"tempmin", M::evModTempmin, -1e30, A},
    {"tempmax", M::evModTempmax, 1e30, A},
    {"eg", M::evModEg, 1.11, Z},
    {"gap1", M::evModGap1, 0.000702, A},
    {"gap2", M::evModGap2, 1108.0, A},
    {"ttt1", M::evModTtt1, 0.0, A},
    {"ttt2", M::evModTtt2, 0.0, A},
    {"tlev", M::evModTlev, 0.0, A},
    {"tlevc", M::evModTlevc, 0.0, A},
    {"tm1", M::evModTm1, 0.0, A},
    {"tm2", M::evModTm2, 0.0, A},
    {"tpb", M::evModTpb, 0.0, A},
    {"tphp", M::evModTphp, 0.0, A},
    {"m", M::evModMj, 0.5, Z},
    {"shrink", M::evModShrink, 1.0, Z},
    {"pj", M::evModPj, 0.0, Z},
    {"tcv", M::evModTcv, 0.0, A},
    {"dcap", M::evModDcap, 2.0, bounds::dcap},
    {"vfmax", M::evModVfmax, 1e30, A},
    {"vrmax", M::evModVrmax, 1e30, Z},
    {"noise", M::evModNoise, 1.0, Z},
    {"t_abs", M::evModTAbs, -300.0, bounds::from_minus_300, "C"},
    {"t_rel_global", M::evModTRelGlobal, 0.0, A, "C"},
    {"etchl", M::evModEtchl, 0.0, A, nullptr, "Length reduction due to etching per side"},
    {"ns", M::evModNs, 1.0, Z, nullptr, "Sidewall emission coefficient"},
    {"ikp", M::evModIkp, 0.0, Z, nullptr, "High-level injection knee current for sidewall"},
    {"nz", M::evModNz, 1.0, Z, nullptr, "Emission coefficient for Zener diode"},
    {"isr", M::evModIsr, 0.0, Z, nullptr, "Recombination current parameter"},
    {"ibvl", M::evModIbvl, 0.0, Z, nullptr, "Low-level reverse breakdown current"},
    {"rsw", M::evModRsw, 0.0, Z, nullptr, "Sidewall series resistance (/perim)"},
    {"eglev", M::evModEglev, 0.0, Z, nullptr, "temperature selector"},
    {"tbv2", M::evModTbv2, 0.0, Z, nullptr, "Quadratic temperature coefficient for bv"},
    {"trs2", M::evModTrs2, 0.0, Z, nullptr, "Quadratic temperature coefficient for rs"},
    {"tikf", M::evModTikf, 0.0, Z, nullptr, "IKF temperature coefficient(linear)"},
    {"imelt", M::evModImelt, 1.0, Z},
    {"rmin", M::evModRmin, 1e-06, Z, nullptr, nullptr, true, 0.1},
};
// A new et_model enumerator without a row, or a row without an enumerator, stops the build here.
// The test compares counts only, so two rows sharing one identifier would pass it; each row's
// identifier has to be checked by eye.
static_assert(std::size(csModelRows) == diode3::evModelCount);

// (second name, parameter), in the order they are added.
char const* const csModelAliases[][2] = {
    {"t_measured", "tnom"}, {"ikf", "ik"},     {"js", "is"},    {"isp", "isw"},   {"jsw", "isw"},
    {"ib", "ibv"},          {"bv", "vb"},      {"var", "vb"},   {"vrb", "vb"},    {"nvb", "nz"},
    {"nbvl", "nz"},         {"cjo", "cj"},     {"cja", "cj"},   {"cjsw", "cjp"},  {"phi", "pb"},
    {"vj", "pb"},           {"pha", "pb"},     {"vjsw", "php"}, {"tref", "tnom"}, {"tvj", "tpb"},
    {"tbv1", "tcv"},        {"mj", "m"},       {"perim", "pj"}, {"etch", "xw"},   {"minr", "rmin"},
    {"imax", "imelt"},      {"jmax", "imelt"},
};
// The number is written out by hand, so adding or removing an alias has to change it too.
static_assert(std::size(csModelAliases) == 27);

// Turns the rows into the registry's table. Calling init with a name and an identifier opens a
// parameter, and the calls that follow (default, range, unit, description) apply to the one last
// opened, so nothing may open another parameter between them. finish comes last, after the
// aliases.
void declare_model_table() {
    gc::parameter_table_easy_init init = gc::devices::add_model_parameters(diode3::csType);
    for (model_row const& row : csModelRows) {
        init(row.name, row.id).def(row.value);
        // Adds a second default beside the general one, tied to the Spectre language. For pb that
        // is 1.0 beside 0.8, and for rmin 0.1 beside 1e-06.
        if (row.spectre_default) {
            init.def(granite::language::evIdSpectre, row.spectre_value);
        }
        // A square bracket includes the bound and a round one excludes it. So is = 0 lies within
        // its range, while area = 0 does not. Without a default label, a new kind of bounds left
        // out here would quietly get no range.
        switch (row.range) {
        case bounds::from_zero:
            init.range_lower('[', 0.0);
            break;
        case bounds::from_minus_300:
            init.range_lower('[', -300.0);
            break;
        case bounds::open_zero:
            init.range_lower('(', 0.0);
            break;
        // The one kind with an upper limit as well: dcap runs from 1 to 2.
        case bounds::dcap:
            init.range(1.0, 2.0);
            break;
        case bounds::any:
            break;
        }
        if (row.unit != nullptr) {
            init.unit(row.unit);
        }
        if (row.description != nullptr) {
            init.description(row.description);
        }
    }
    // Each alias refers to its parameter by name, so the rows have to be declared first. Several
    // names may lead to one parameter: bv, var and vrb all mean vb.
    for (auto const& alias : csModelAliases) {
        init.alias(alias[0], alias[1]);
    }
    init.finish();
}

// Declares what a netlist line may state for one diode. The real and the integer parameters have
// separate identifiers that both start at 0 (evArea and evNoise are both 0); the matching
// overloads of set_value and get_value keep them apart, each with its own array and its own set of
// given marks.
void declare_instance_table() {
    gc::parameter_table_easy_init init = gc::devices::add_instance_parameters(diode3::csType);
    init("area", diode3::evArea).def(1.0).range_lower('(', 0.0);
    init("ic", diode3::evIc).def(0.0).unit("volt");
    // The default of -300 C lies below absolute zero, so it can never be mistaken for a real
    // device temperature. The lower bound includes it, which keeps the default itself within the
    // range.
    init("temp", diode3::evTemp).def(-300.0).range_lower('[', -300.0).unit("C");
    init("trise", diode3::evTrise).def(0.0).range_lower('[', -300.0).unit("C");
    // The geometry parameters share a default of 0 and a lower bound that includes 0. A stated 0
    // therefore looks like the default, and only the given mark tells the two apart.
    for (auto const& [name, id] :
         {std::pair{"pj", diode3::evPj}, std::pair{"lm", diode3::evLm},
          std::pair{"lp", diode3::evLp}, std::pair{"l", diode3::evL}, std::pair{"wm", diode3::evWm},
          std::pair{"wp", diode3::evWp}, std::pair{"w", diode3::evW}}) {
        init(name, id).def(0.0).range_lower('[', 0.0);
    }
    init("noise", diode3::evNoise).def(1).range(0, 1);
    init("off", diode3::evOff).def(0).range(0, 1);
    // Unlike the card's quantities, the multiplicity starts at 1, so a value between 0 and 1 is
    // outside the range.
    init("m", diode3::evM).def(1.0).range_lower('[', 1.0).description("Multiplicity factor");
    init.alias("mi", "m").alias("isnoisy", "noise").alias("perim", "pj");
    init.finish();
}

// One output entry; `in_default` lists it with the operating-point results.
template <typename Reader>
void add_typed_output(gd::output_parameter_table_easy_init& builder, std::string const& name,
                      Reader reader, std::uint32_t value_type, std::string const& unit,
                      std::string const& description, bool in_default,
                      std::string const& label = {}) {
    // Opens the entry; pending then returns a reference to it, through which the fields are filled
    // in place. The caller finishes the builder once, after its last entry.
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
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
    // pending means the entry opened last, so this line has to stay after "n" and before
    // finish_parameter. Moved up between the two calls, it would hide "p" instead.
    pins.pending().out_with_all = false;
    pins.finish_parameter();
    // The power entry is filled without a name of its own, unlike the pins, because a device has a
    // single total.
    builder total(table, builder::evPower);
    total.pending().reader = power;
    total.pending().value_type = value_type;
    total.pending().unit = "watts";
    total.pending().description = "power dissipated";
    total.finish_parameter();
}

// Fills two tables: real values, and complex ones for small-signal results and noise. Pins, power
// and variables are declared by the same helpers for both, with readers of a matching return type.
// Each builder works on one kind of entry, and a new one is made for the next kind.
void declare_outputs(gd::manifest& m) {
    using fo = diode3::output_funcs;
    using fn = diode3::noise;
    using builder = gd::output_parameter_table_easy_init;
    // The type code has to agree with what the reader returns: csInt goes with get_region, which
    // gives a 32-bit integer, and csText with the readers that return a string.
    constexpr std::uint32_t csInt = 3;
    constexpr std::uint32_t csText = 5;
    constexpr std::uint32_t csReal = gd::output_parameter::csReal;
    constexpr std::uint32_t csComplex = gd::output_parameter::csComplex;
    std::string const power = "power dissipated";
    add_pins_and_power(m.real_outputs, &fo::get_current, &fo::get_reverse_current, &fo::get_power,
                       csReal);
    {
        builder vars(m.real_outputs, builder::evVariable);
        // The same reader as pin "p", offered again as a variable. It is the terminal current; the
        // two entries "idc" and "icap" further down give its quasi-static and capacitive parts.
        add_typed_output(vars, "id", &fo::get_current, csReal, "amps", "total current", true);
        add_typed_output(vars, "vd", &fo::get_voltage, csReal, "volts",
                         "voltage across diode (outside RS)", true);
        add_typed_output(vars, "req", &fo::get_req, csReal, "ohms", "equivalent resistance", true);
        add_typed_output(vars, "cap", &fo::get_cap, csReal, "farads", "capacitance across diode",
                         true);
        add_typed_output(vars, "p", &fo::get_power, csReal, "watts", power, true, "power");
        // Code and text of the same state. The codes are those of et_region: 0 reverse, 1 forward,
        // 2 breakdown.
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
        builder vars(m.complex_outputs, builder::evVariable);
        // Only currents, voltages and power have a complex form. Quantities such as req, cap and
        // region exist in the real table alone, and none of the entries here is listed by default.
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
    // The noise readers return plain real densities although they are entered in the complex
    // table. Currents are in amp^2/hz and voltages in volt^2/hz; a total is offered for the
    // voltages only.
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

// Declares the pins in the order of the node slots, csAnode and then csCathode. The names are the
// same as those of the pin-current outputs.
void declare_pins(gd::manifest& m) {
    gd::pin_table_easy_init pins(m.pins);
    pins("p");
    pins.pending().terminal = "ANODE";
    pins("n");
    pins.pending().terminal = "CATHODE";
    pins.finish_pin();
    // Has to be the name of a declared pin. A plain request for the diode's current thereby gets
    // the current into the anode, positive in the forward direction.
    m.default_current_pin = "p";
}

} // namespace

diode3::diode3() : vdev::device(1, 1, 1, 1, 1) {}

// Registers the kind and everything the registry knows about it under csType. The tables are
// declared before the match rule, which names parameters of both. The plug-in entry calls this
// before the variant's own init_device.
void diode3::init_device() {
    gc::devices::register_device<diode3>(csType);
    voltaic::devices::ac_evaluation::note<diode3>(csType);
    for (char const* group : {"nonlinear", "dynamic", "noisy", "check_pnjunc", "accept_dcpoint",
                              "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // Ties the instance's area to the card's limits for choosing among cards. With the defaults of
    // 0 and 1e30, a card puts no practical limit on the area.
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIODE";
    declare_pins(m);
    declare_outputs(m);
    // Not the variant's full card preprocessing: only the checks without which a card's
    // values give infinite or undefined currents and charges.
    gc::devices::register_model_preprocessor<diode3_card_guard>(csType);
}

// ---- parameter access ------------------------------------------------------------------------

std::uint64_t diode3::get_self_size() const {
    // The size is that of this class, not of the object's real type, so a derived class has to
    // override the method as diode_spectre does.
    return sizeof(diode3);
}
std::string diode3::get_sweep_units() const {
    return "area";
}
double diode3::get_multiplicity() {
    return inst_values[evM];
}
void diode3::set_multiplicity(double m) {
    // The multiplicity is held twice, here and in m_eval, which sits with the data the evaluations
    // read. Both have to change together. The series slot gs is not touched: it keeps the old
    // scale until apply_multiplicity_linear runs.
    inst_values[evM] = m;
    m_eval = m;
}
std::int32_t diode3::get_num_nodes() {
    // Counts the outer pins only; the internal anode is not one of them, although allocate_nodes
    // makes a slot for it.
    return 2;
}

void diode3::allocate_nodes() {
    // Appends the slots for anode, cathode and internal anode. Later steps index slot 2 directly,
    // so this has to run before them, and only once, since a second call would append three more.
    pin_nodes.insert(pin_nodes.end(), 3, nullptr);
    node_indices.insert(node_indices.end(), 3, 0);
}

gc::parameter_table const* diode3::get_parameter_table() {
    // csType here is diode3's constant even when the object is a diode_spectre: the variant hides
    // the name but does not override this method. Both kinds therefore read the same table. The
    // table stays with the registry, and the caller must not delete it.
    return &gc::devices::get_instance_parameter_table(csType);
}

gc::parameter_table const* diode3::get_model_table() {
    return &gc::devices::get_model_parameter_table(csType);
}

double diode3::get_value(std::uint64_t index) {
    // The result is dropped on purpose: bitset::test throws std::out_of_range for a bad index,
    // whereas the array access below would not check it. With twelve real parameters, index 11
    // (evM) passes and 12 throws.
    static_cast<void>(given.test(index));
    return inst_values[index];
}
std::int32_t diode3::get_value_int(std::uint64_t index) {
    static_cast<void>(given_int.test(index));
    return inst_int_values[index];
}
bool diode3::is_given(std::uint64_t index) {
    return given.test(index);
}
bool diode3::is_given_int(std::uint64_t index) {
    return given_int.test(index);
}

// Stores a real parameter and, when mark is true, records that it was stated. A false mark does
// not clear an earlier one: a parameter once given stays given, even when a later call overwrites
// its value.
void diode3::set_value(std::uint64_t index, double value, bool mark) {
    if (mark) {
        given.set(index);
    } else {
        // Serves as the range check when no mark is set; in the other branch, set does the same.
        static_cast<void>(given.test(index));
    }
    inst_values[index] = value;
    // Copied after each write, whichever parameter it was, so that m_eval cannot fall behind when
    // m is set by this route.
    m_eval = inst_values[evM];
}

// The same rules as for real values. m_eval needs no refresh, because m is a real parameter.
void diode3::set_value(std::uint64_t index, std::int32_t value, bool mark) {
    if (mark) {
        given_int.set(index);
    } else {
        static_cast<void>(given_int.test(index));
    }
    inst_int_values[index] = value;
}

std::string diode3::name_for_messages() const {
    std::string_view const name = get_name();
    return name.empty() ? std::string(gc::id::csBadName) : std::string(name);
}

// ---- set-up ----------------------------------------------------------------------------------

void diode3::create_internal_nodes(gc::flattened* circuit) {
    // A NaN conductance counts as a series resistance: it is not dropped silently.
    bool const series = gs_one != 0.0;
    // Decides whether the junction gets its own anode node. gs_one has to be known by now, so the
    // step that calls set_series_conductance must come first. With no series resistance gs_one is
    // 0, and the junction then sits directly on the anode.
    if (!removed() && (status & evNoSeriesNode) == 0 && series) {
        find_node("p", get_name(), csInternal, circuit, false);
        // The type can be set only on a node that exists, and the lookup may leave the slot null.
        if (pin_nodes.at(csInternal) != nullptr) {
            set_node_type(csInternal, gc::node::evInternal);
        }
        return;
    }
    // Without a resistance, the internal slot becomes another name for the anode. Pointer and
    // index both have to be copied: has_internal_node compares the pointers, while the stamps use
    // the indices.
    pin_nodes.at(csInternal) = pin_nodes.at(csAnode);
    std::uint64_t const anode = node_indices.at(csAnode);
    // Checks that the slot exists before it is written.
    static_cast<void>(node_indices.at(csInternal));
    node_indices.set(csInternal, anode);
}

void diode3::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    if (removed()) {
        return;
    }
    gc::id const p = node_id(csAnode);
    gc::id const n = node_id(csCathode);
    // With both pins on one node there is nothing to connect, and the lines below would link the
    // node to itself.
    if (p == n) {
        return;
    }
    // Each link is entered from both ends, so that a walk can start at either. The diode counts as
    // a DC path as well as a connection. Only the outer nodes take part; the internal anode hangs
    // between them and needs no entry.
    check.net_links[p].insert(n);
    check.net_links[n].insert(p);
    check.dc_links[p].insert(n);
    check.dc_links[n].insert(p);
}

// Requests the matrix and right-hand-side entries and passes the addresses of gs, gd, id, cd and
// qd as their values, so an evaluation delivers its result by writing these members. The series
// part lies between p and i, the junction between i and n. The nodes must be settled before this,
// as the indices are read here.
vdev::all_true_return diode3::get_stamp(voltaic::solver::stamps& store,
                                        gc::flattened* /*circuit*/) {
    if (removed()) {
        return vdev::all_true_return(true);
    }
    std::uint64_t const p = node(csAnode);
    std::uint64_t const n = node(csCathode);
    std::uint64_t const i = node(csInternal);
    // The evaluations read these narrow copies, which lie beside the other data they use, instead
    // of going through the slot vector. They are taken only here, so a later change of the nodes
    // needs new stamps.
    node_i = static_cast<std::uint32_t>(i);
    node_n = static_cast<std::uint32_t>(n);
    // If the internal slot is merely the anode, p and i are equal. The four entries +g, -g, -g, +g
    // then fall on one position and add up to zero.
    if ((status & evNoSeriesNode) == 0) {
        if (voltaic::solver::stamp* s = store.get_quartet(p, i, p, i, &gs, linear_static)) {
            linear_stamps.push_back(s);
        }
    }
    auto& lists = own_lists();
    // The resistive part of the junction: its conductance gd in the matrix and its current id on
    // the right-hand side. The charge part below has the same form, with cd and qd, but goes into
    // the dynamic lists.
    if (voltaic::solver::stamp* s = store.get_quartet(i, n, i, n, &gd, nonlinear_static)) {
        lists.nl_static_stamps.push_back(s);
    }
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(i, n, &id, nonlinear_static)) {
        lists.rhs_pairs.push_back(r);
    }
    if (voltaic::solver::stamp* s = store.get_quartet(i, n, i, n, &cd, nonlinear_dynamic)) {
        lists.nl_dynamic_stamps.push_back(s);
    }
    if (voltaic::solver::rhs_pair* r = store.get_rhs_pair(i, n, &qd, nonlinear_dynamic)) {
        lists.charge_rhs_pairs.push_back(r);
    }
    fix_stamps();
    // Changes just these two bits and leaves the others as they were, including evOutOfEvaluation,
    // which removed() reads.
    flags = (flags & ~static_cast<std::uint32_t>(evAlwaysEvaluate)) | evPartialCapable;
    // Has to be set before the next call, which scales gs only for a stamped diode. In the
    // opposite order the slot would keep the conductance of a single device.
    stamped_ = true;
    apply_multiplicity_linear();
    return vdev::all_true_return(true);
}

// Starts from gs_one each time, so repeated calls give the same result. With gs_one = 0.1 and m =
// 4, gs becomes 0.4 on the first call and again on the second, not 1.6. Before stamping, gs equals
// gs_one.
double diode3::apply_multiplicity_linear() {
    double const m = get_multiplicity();
    gs = stamped_ ? gs_one * m : gs_one;
    return m;
}

void diode3::set_series_conductance(double g) {
    gs_one = g;
    // A new preprocessing after stamping changes the conductance while the stamp is in use, so the
    // multiplicity is applied at once rather than left to the next scaling.
    gs = stamped_ ? g * get_multiplicity() : g;
}

void diode3::get_shorted_cap_nodes(voltaic::solver::capacitance_node& cap, std::uint64_t position) {
    // Only the anode side has a node behind it. Without an internal node the slot holds the
    // anode's own index, so no foreign node is added; for the cathode nothing is done.
    if (position == csAnode) {
        cap.nodes.insert(node_indices.at(csInternal));
    }
}

void diode3::get_initial_conditions(voltaic::solver::initial_values& values) {
    // Tests the given mark and not the value: ic = 0 stated by the user sets a condition of 0 V,
    // while the default 0 sets none.
    if (!given.test(evIc)) {
        return;
    }
    // The condition holds between the outer pins, so it includes the drop across the series
    // resistance and is not the junction voltage itself.
    values.set_ic_voltage(node(csAnode), node(csCathode), inst_values[evIc], std::string(),
                          voltaic::solver::initial_values::native);
}

void diode3::check_pnjunc(std::map<gc::id, double>& junctions) {
    auto const anode = junctions.find(node_id(csAnode));
    auto const cathode = junctions.find(node_id(csCathode));
    // The map holds voltages for some nodes only. If either end is missing, the bias is unknown
    // and no warning is given. find is used because operator[] would insert a zero for the missing
    // node.
    if (anode == junctions.end() || cathode == junctions.end()) {
        return;
    }
    // Warns about a forward-biased junction: anode at 1 V and cathode at 0 V gives a message,
    // equal voltages do not.
    if (anode->second - cathode->second > 0.0) {
        voltaic::glWarning.do_named_packet("TOPOLOGY-55", std::string("PN"), name_for_messages());
    }
}

void diode3::print_node_without_stamp(std::map<std::uint64_t, std::string> const& unused) {
    if (removed()) {
        return;
    }
    // Sends one message per entry, with the entry's text and this diode's name; the numeric key is
    // not reported.
    for (auto const& entry : unused) {
        voltaic::glWarning.do_named_packet("DEVICE-36", entry.second, name_for_messages());
    }
}

void diode3::dst_device(double* /*x*/, vdev::device_input const& /*input*/,
                        std::uint64_t /*selector*/) {}

void diode3::evaluate_charge_rhs(double* /*x*/, vdev::device_input const& /*input*/) {}

} // namespace voltaic::plugin::device
