// The JFET's real-valued outputs: its terminal currents (capacitor currents included), power,
// voltages, operating-point quantities and operating region, with their table.
#include "jfet_tables.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

#include <algorithm>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using fo = jfet::output_funcs;

namespace {

// Type codes for readers that return std::int32_t and std::string. The code is passed by hand
// beside the reader and not derived from it, so a change of a reader's return type needs a
// matching change in the table.
constexpr std::uint32_t csInt = 3;
constexpr std::uint32_t csText = 5;

// Plain node difference a less b, without the polarity: for a P device the sign is that of the
// circuit, and get_region applies the polarity itself.
double volts(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return real_node(r, d.node(a)) - real_node(r, d.node(b));
}

// A template because the readers return double, std::int32_t or std::string. The init argument
// ends up in out_with_init and op_name in label, which stays empty unless the caller gives one.
template <typename Reader>
void add(gd::output_parameter_table_easy_init& builder, char const* name, Reader reader,
         std::uint32_t type, char const* unit, char const* description, bool init,
         char const* op_name = "") {
    // The name goes in first; the remaining fields are then filled on the pending entry through a
    // reference, so the builder must not move on before they are set.
    builder(name);
    gd::output_parameter& entry = builder.pending();
    entry.reader = reader;
    entry.value_type = type;
    entry.unit = unit;
    entry.description = description;
    entry.label = op_name;
    entry.out_with_init = init;
}

} // namespace

// The capacitor currents g->s' and g->d' (0 while the solution has no history, so in DC).
double fo::get_icgs(dev const& d, results const& r) {
    // Capacitance of the stored operating point times the slope of the inner junction voltage,
    // positive out of the gate. With cgs = 2 pF and a slope of 1 V/ns the current is 2 mA.
    jfet const& t = static_cast<jfet const&>(d);
    return t.cgs * r.dvdt(d.node(jfet::csG), d.node(jfet::csSi));
}
double fo::get_icgd(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return t.cgd * r.dvdt(d.node(jfet::csG), d.node(jfet::csDi));
}
// Current into the drain. cdrain and igd already carry the polarity, so none is applied here. With
// cdrain = 10 mA, igd = 1 mA and a gate-drain capacitor current of 2 mA, the result is 10 - 1 - 2
// = 7 mA.
double fo::get_id(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return t.cdrain - t.igd - get_icgd(d, r);
}
// With the currents of that example, igs = 3 mA and no gate-source capacitor current, the gate
// takes 3 + 1 + 0 + 2 = 6 mA.
double fo::get_ig(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return t.igs + t.igd + get_icgs(d, r) + get_icgd(d, r);
}
// In the same example -(10 + 3 + 0) = -13 mA, so 7 + 6 - 13 = 0. A term added to one terminal
// current needs its counterpart in another to keep this balance, on which the power relies.
double fo::get_is(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return -(t.cdrain + t.igs + get_icgs(d, r));
}
// Uses the outer drain and source, so the loss in rd and rs is included. The capacitor currents
// are in too: during a transient the value also covers the energy moving into or out of the gate
// capacitances.
double fo::get_power(dev const& d, results const& r) {
    return get_ig(d, r) * real_node(r, d.node(jfet::csG)) +
           get_id(d, r) * real_node(r, d.node(jfet::csD)) +
           get_is(d, r) * real_node(r, d.node(jfet::csS));
}
// Static gate-source current plus that of its capacitor, in amps. The capacitance itself is
// returned by get_cgs.
double fo::get_cgso(dev const& d, results const& r) {
    return static_cast<jfet const&>(d).igs + get_icgs(d, r);
}
double fo::get_cgdo(dev const& d, results const& r) {
    return static_cast<jfet const&>(d).igd + get_icgd(d, r);
}

double fo::get_vgs(dev const& d, results const& r) {
    return volts(d, r, jfet::csG, jfet::csS);
}
double fo::get_vds(dev const& d, results const& r) {
    return volts(d, r, jfet::csD, jfet::csS);
}
double fo::get_vgd(dev const& d, results const& r) {
    return volts(d, r, jfet::csG, jfet::csD);
}
double fo::get_vdg(dev const& d, results const& r) {
    return -volts(d, r, jfet::csG, jfet::csD);
}
double fo::get_vsd(dev const& d, results const& r) {
    return -volts(d, r, jfet::csD, jfet::csS);
}
double fo::get_vsg(dev const& d, results const& r) {
    return -volts(d, r, jfet::csG, jfet::csS);
}
// From here on the drain and source are the inner nodes behind rd and rs, the ones at which the
// evaluation reads its bias.
double fo::get_vpdg(dev const& d, results const& r) {
    return volts(d, r, jfet::csDi, jfet::csG);
}
double fo::get_vpds(dev const& d, results const& r) {
    return volts(d, r, jfet::csDi, jfet::csSi);
}
double fo::get_vpgs(dev const& d, results const& r) {
    return volts(d, r, jfet::csG, jfet::csSi);
}

// Returns the slot of the last evaluation, not something recomputed from r. It stands for all m
// parallel devices; evaluate_noise divides by m to get back to one.
double fo::get_gm(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).gm;
}
double fo::get_gds(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).gds;
}
// Computed by charge_pass, which evaluate_all runs and evaluate_dc does not, so a DC iteration
// alone does not refresh it.
double fo::get_cgs(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).cgs;
}
double fo::get_cgd(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).cgd;
}
// Slope of the whole static junction current: diode, gmin, recombination if isr is set, and the
// impact ionisation part in inverse saturation.
double fo::get_ggso(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).ggs;
}
double fo::get_ggdo(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).ggd;
}
// Unlike the capacitance, the charge carries the polarity, and update_dmu advances it linearly by
// cgs times the voltage step.
double fo::get_qgs(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).qgs;
}
double fo::get_qgd(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).qgd;
}
// The initial condition as held in the instance values; the solution plays no part in it.
double fo::get_icvds(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).inst_values[jfet::evIcvds];
}
double fo::get_icvgs(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).inst_values[jfet::evIcvgs];
}
double fo::get_tk(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).temp_k;
}
double fo::get_temperature(dev const& d, results const& /*r*/) {
    return static_cast<jfet const&>(d).temp_k - csKelvinOffset;
}
// kT/q of the device's own temperature, about 25.9 mV at 300 K.
double fo::get_vt(dev const& d, results const& /*r*/) {
    return csBoltzmannOverQ * static_cast<jfet const&>(d).temp_k;
}
std::string fo::get_model_name(dev const& d, results const& /*r*/) {
    return d.model_name();
}

// From the solution (not the stored voltages), in the N sense: cut off while both gate
// voltages lie below the threshold, saturated while only one does.
std::int32_t fo::get_region(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    double const p = t.polarity();
    double const v_gs = p * volts(d, r, jfet::csG, jfet::csSi);
    double const v_gd = p * volts(d, r, jfet::csG, jfet::csDi);
    // Taking the larger and the smaller voltage makes the result the same in normal and inverse
    // mode, where drain and source swap roles.
    double const hi = std::max(v_gs, v_gd);
    double const lo = std::min(v_gs, v_gd);
    // With vto_t = -2 V, gate voltages of -3 and -8 V give 0, since even the larger lies below the
    // threshold. A voltage exactly at the threshold does not count as below it.
    if (t.vto_t > hi) {
        return 0;
    }
    // With the same threshold, 0 and -5 V give 2 because the channel is pinched off at one end,
    // while 0 and -1 V give 1.
    return t.vto_t > lo ? 2 : 1;
}

// Calls get_region afresh, so text and code agree for the same solution. The case numbers must
// follow its codes, where 1 is linear and 2 is saturation.
std::string fo::get_region_str(dev const& d, results const& r) {
    switch (get_region(d, r)) {
    case 0:
        return "CUTOFF";
    case 1:
        return "LINEAR";
    case 2:
        return "SATURATION";
    case 3:
        return "SUBTHRESHOLD";
    case 4:
        return "BREAKDOWN";
    default:
        return "UNKNOWN";
    }
}

// Fills the table in three groups: pin currents, power, then the named variables. The pin entries
// and "id", "ig" and "is" share their readers, so a change to one of these functions shows in both
// places.
void declare_jfet_real_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    constexpr std::uint32_t csReal = gd::output_parameter::csReal;
    {
        builder pins(table, builder::evPinCurrent);
        add(pins, "d", &fo::get_id, csReal, "amps", "total drain current", false);
        add(pins, "g", &fo::get_ig, csReal, "amps", "total gate current", false);
        add(pins, "s", &fo::get_is, csReal, "amps", "total source current", false);
        pins.finish_parameter();
    }
    {
        // A single entry without a name, so add(), which sets one, is bypassed and the fields are
        // filled on pending() directly.
        builder power(table, builder::evPower);
        power.pending().reader = &fo::get_power;
        power.pending().value_type = csReal;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated by jfet";
        power.finish_parameter();
    }
    builder v(table, builder::evVariable);
    add(v, "id", &fo::get_id, csReal, "amps", "total drain current", true);
    add(v, "ig", &fo::get_ig, csReal, "amps", "total gate current", false);
    add(v, "is", &fo::get_is, csReal, "amps", "total source current", false);
    add(v, "vgs", &fo::get_vgs, csReal, "volts", "gate-source voltage", true);
    add(v, "vds", &fo::get_vds, csReal, "volts", "drain-source voltage", true);
    add(v, "gm", &fo::get_gm, csReal, "mhos", "forward transconductance", true);
    add(v, "gds", &fo::get_gds, csReal, "mhos", "drain-source output conductance", true);
    add(v, "cgs", &fo::get_cgs, csReal, "farads",
        "capacitance between external gate and internal source", true);
    add(v, "cgd", &fo::get_cgd, csReal, "farads",
        "capacitance between external gate and internal drain", true);
    // The one entry here with a label of its own, "power", beside the short name "p".
    add(v, "p", &fo::get_power, csReal, "watts", "power dissipated by jfet", true, "power");
    add(v, "vpdg", &fo::get_vpdg, csReal, "volts", "voltage across internal drain and gate", false);
    add(v, "vpds", &fo::get_vpds, csReal, "volts",
        "voltage across internal drain and internal source", false);
    add(v, "vpgs", &fo::get_vpgs, csReal, "volts",
        "voltage across external gate and internal source", false);
    // Code and text are separate entries with different type codes, csInt and csText, matching the
    // return types of their readers.
    add(v, "region", &fo::get_region, csInt, "region", "operating region code", true);
    add(v, "region_str", &fo::get_region_str, csText, "region", "operating region string", true);
    add(v, "model", &fo::get_model_name, csText, "", "model name", true);
    add(v, "icvds", &fo::get_icvds, csReal, "volts", "initial condition for drain-source voltage",
        false);
    add(v, "icvgs", &fo::get_icvgs, csReal, "volts", "initial condition for gate-source voltage",
        false);
    add(v, "vgd", &fo::get_vgd, csReal, "volts", "gate-drain voltage", false);
    // "cgso" and "cgdo" are currents in amps and "ggso" and "ggdo" conductances, whereas "cgs" and
    // "cgd" above are the capacitances.
    add(v, "cgso", &fo::get_cgso, csReal, "amps", "gate-source current", false);
    add(v, "cgdo", &fo::get_cgdo, csReal, "amps", "gate-drain current", false);
    add(v, "ggso", &fo::get_ggso, csReal, "mhos", "gate-source transconductance", false);
    add(v, "ggdo", &fo::get_ggdo, csReal, "mhos", "gate-drain transconductance", false);
    add(v, "qgs", &fo::get_qgs, csReal, "coulombs",
        "gate charge resulting from gate-source voltage", false);
    add(v, "qgd", &fo::get_qgd, csReal, "coulombs", "gate charge resulting from gate-drain voltage",
        false);
    add(v, "vdg", &fo::get_vdg, csReal, "volts", "drain-gate voltage", false);
    add(v, "vsd", &fo::get_vsd, csReal, "volts", "source-drain voltage", false);
    add(v, "vsg", &fo::get_vsg, csReal, "volts", "source-gate voltage", false);
    add(v, "t", &fo::get_temperature, csReal, "Celsius", "temperature", false);
    add(v, "tk", &fo::get_tk, csReal, "Kelvin", "Kelvin temperature", false);
    add(v, "vt", &fo::get_vt, csReal, "volts", "thermal voltage", false);
    v.finish_parameter();
}

} // namespace voltaic::plugin::device
