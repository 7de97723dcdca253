// The second bipolar family's real-valued outputs: its terminal currents (capacitor currents
// included), power, operating-point quantities and operating region, with their table.
#include "bjt1_tables.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/model.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using fo = bjt1::output_funcs;

namespace {

// The value_type codes for readers that do not return double: csInt goes with get_region, which
// returns std::int32_t, and csText with the readers that return std::string. Code and return type
// have to agree for each entry of the table.
constexpr std::uint32_t csInt = 3;
constexpr std::uint32_t csText = 5;
constexpr double csTwoPi = 6.283185307179586;

// The cast is unchecked, so a reader may only be called on a device that really is a bjt1; any
// other type would be undefined behaviour.
bjt1 const& as_bjt1(vd::device const& d) {
    return static_cast<bjt1 const&>(d);
}

// The voltage of node a over node b, straight from the results. Neither polarity nor multiplicity
// enters, so a conducting p-type device shows a negative vbe.
double volts(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return real_node(r, d.node(a)) - real_node(r, d.node(b));
}

// Zero maps to zero instead of infinity. For gx this is the true answer, since static_model stores
// gx = 0 when there is no base resistance; for go or gpi a reading of 0 ohms means no conductance.
double inverse(double v) {
    return v == 0.0 ? 0.0 : 1.0 / v;
}

// The reader's type is a template parameter because the readers return double, std::int32_t or
// std::string. The name is given to the builder first, so that pending() then refers to the entry
// of that name.
template <typename Reader>
void add(gd::output_parameter_table_easy_init& builder, char const* name, Reader reader,
         std::uint32_t type, char const* unit, char const* description, bool init,
         char const* op_name = "") {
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

// Combines the static currents stored by the last evaluation with capacitor currents made here
// from the stored capacitances and the node slopes. All currents count as positive into the
// device. cc, cb and isub already carry the polarity and the multiplicity. The capacitances carry
// only the multiplicity: the polarity would enter both the charge and the voltage, and so cancels.
fo::terminal fo::currents(dev const& d, results const& r) {
    bjt1 const& t = as_bjt1(d);
    auto dvdt = [&](std::uint64_t a, std::uint64_t b) { return r.dvdt(d.node(a), d.node(b)); };
    // The capacitor currents, each flowing from the first node named to the second; the
    // substrate junction sits at b' (lateral) or c' (vertical).
    double const icbc = t.capbc * dvdt(bjt1::csCi, bjt1::csBi);
    // This one ends on the external base, as vbx is taken from b to c'; its current therefore does
    // not pass through the base resistance.
    double const icbx = t.capbx * dvdt(bjt1::csCi, bjt1::csB);
    double const icbe = t.capbe * dvdt(bjt1::csBi, bjt1::csEi);
    // The base-emitter charge also depends on vbc through the transit time, and geqcb is that
    // derivative. Its current is driven by the b'-c' slope but belongs to the b'-e' charge, so it
    // is added to ib and never to ic.
    double const igeqcb = t.geqcb * dvdt(bjt1::csBi, bjt1::csCi);
    terminal c{};
    // A lateral device has its substrate junction at b', so isub and iccs are exchanged between
    // base and substrate and leave ic alone.
    if (t.lateral()) {
        double const iccs = t.capcs * dvdt(bjt1::csBi, bjt1::csS);
        c.ic = t.cc + icbc + icbx;
        c.ib = t.cb - t.isub - icbc + icbe + iccs - icbx + igeqcb;
        c.is = t.isub - iccs;
    } else {
        // In a vertical device the junction sits at c', so the same two terms move to the
        // collector. The stored isub also has the opposite sense here, because junction_voltages
        // measures vsub from s to c' instead of from b' to s; hence the changed signs in c.is.
        double const iccs = t.capcs * dvdt(bjt1::csCi, bjt1::csS);
        c.ic = t.isub + t.cc + icbc + iccs + icbx;
        c.ib = t.cb + icbe + igeqcb - icbc - icbx;
        c.is = -t.isub - iccs;
    }
    // Kirchhoff's law gives the emitter current, so the four always balance up to rounding. In
    // both branches the substrate, icbc and icbx terms cancel in the sum, leaving -(cc + cb + icbe
    // + igeqcb). With cc = 1 mA, cb = 10 uA and no slopes, ie is -1.01 mA.
    c.ie = -(c.ic + c.ib + c.is);
    return c;
}

double fo::get_ib(dev const& d, results const& r) {
    return currents(d, r).ib;
}
double fo::get_ic(dev const& d, results const& r) {
    return currents(d, r).ic;
}
double fo::get_ie(dev const& d, results const& r) {
    return currents(d, r).ie;
}
double fo::get_is(dev const& d, results const& r) {
    return currents(d, r).is;
}

// The sum of current times voltage over the terminals with the emitter as reference, which is why
// ie does not appear. The last term is subtracted because its voltage is taken from e to s. With 1
// mA at vce = 5 V and 10 uA at vbe = 0.7 V it gives 5.007 mW. In a transient the power flowing
// into the capacitances is included.
double fo::get_power(dev const& d, results const& r) {
    terminal const c = currents(d, r);
    return c.ic * volts(d, r, bjt1::csC, bjt1::csE) + c.ib * volts(d, r, bjt1::csB, bjt1::csE) -
           c.is * volts(d, r, bjt1::csE, bjt1::csS);
}

double fo::get_vbe(dev const& d, results const& r) {
    return volts(d, r, bjt1::csB, bjt1::csE);
}
double fo::get_vbc(dev const& d, results const& r) {
    return volts(d, r, bjt1::csB, bjt1::csC);
}
double fo::get_vce(dev const& d, results const& r) {
    return volts(d, r, bjt1::csC, bjt1::csE);
}

// Uses the static currents without the capacitor parts, unlike ic and ib. Polarity and
// multiplicity cancel in the quotient; a base current of exactly zero yields 0.
double fo::get_betadc(dev const& d, results const& /*r*/) {
    bjt1 const& t = as_bjt1(d);
    return t.cb == 0.0 ? 0.0 : t.cc / t.cb;
}

// static_model has already subtracted go from this value, so gm goes with a change of vbe and go
// with a change of vce, which is how update_dmu applies them.
double fo::get_gm(dev const& d, results const& /*r*/) {
    return as_bjt1(d).gm;
}
// gpi is held at gmin or above before it is scaled by the multiplicity, so a reverse-biased
// junction reads as a large finite resistance as long as gmin is not zero.
double fo::get_rbe(dev const& d, results const& /*r*/) {
    return inverse(as_bjt1(d).gpi);
}
double fo::get_ro(dev const& d, results const& /*r*/) {
    return inverse(as_bjt1(d).go);
}
// Diffusion and depletion capacitance together. Of the evaluation passes only evaluate_all writes
// the capacitances; a DC or right-hand-side pass leaves them as they were.
double fo::get_cbe(dev const& d, results const& /*r*/) {
    return as_bjt1(d).capbe;
}
double fo::get_cbc(dev const& d, results const& /*r*/) {
    return as_bjt1(d).capbc;
}

double fo::get_betaac(dev const& d, results const& /*r*/) {
    bjt1 const& t = as_bjt1(d);
    return t.gpi == 0.0 ? 0.0 : t.gm / t.gpi;
}

// gm / (2 pi (cbc + cbe)); the capacitance capbx is left out of the sum. For gm = 0.04 mhos and 1
// pF in total this is about 6.37 GHz. Without any capacitance the result is 0 instead of a
// division by zero.
double fo::get_ft(dev const& d, results const& /*r*/) {
    bjt1 const& t = as_bjt1(d);
    double const c = t.capbc + t.capbe;
    return c == 0.0 ? 0.0 : t.gm / (csTwoPi * c);
}

double fo::get_rx(dev const& d, results const& /*r*/) {
    return inverse(as_bjt1(d).gx);
}
// The part of the collector junction capacitance that charges assigns to the external base, the
// share 1 - xcjc.
double fo::get_cbx(dev const& d, results const& /*r*/) {
    return as_bjt1(d).capbx;
}
// Lies between c' and the substrate in a vertical device, but between b' and the substrate in a
// lateral one.
double fo::get_ccs(dev const& d, results const& /*r*/) {
    return as_bjt1(d).capcs;
}
// This and the following vp readers measure at the internal nodes, behind the series resistances;
// the substrate has no internal node here, so csS is used directly.
double fo::get_vpcb(dev const& d, results const& r) {
    return volts(d, r, bjt1::csCi, bjt1::csBi);
}
double fo::get_vpce(dev const& d, results const& r) {
    return volts(d, r, bjt1::csCi, bjt1::csEi);
}
double fo::get_vpcs(dev const& d, results const& r) {
    return volts(d, r, bjt1::csCi, bjt1::csS);
}
double fo::get_vpbe(dev const& d, results const& r) {
    return volts(d, r, bjt1::csBi, bjt1::csEi);
}
double fo::get_vpbs(dev const& d, results const& r) {
    return volts(d, r, bjt1::csBi, bjt1::csS);
}
double fo::get_vpes(dev const& d, results const& r) {
    return volts(d, r, bjt1::csEi, bjt1::csS);
}

// The tests run in order and the first match wins, so breakdown hides any other region. Voltages
// are those of the outer terminals, turned by sg so that one set of thresholds serves both
// polarities.
std::int32_t fo::get_region(dev const& d, results const& r) {
    bjt1 const& t = as_bjt1(d);
    double const sg = t.n_type() ? 1.0 : -1.0;
    double const vbe_p = sg * volts(d, r, bjt1::csB, bjt1::csE);
    double const vbc_p = sg * volts(d, r, bjt1::csB, bjt1::csC);
    double const vcs_p = sg * volts(d, r, bjt1::csC, bjt1::csS);
    // The limits are taken by magnitude, so the sign they were given with does not matter. The
    // base-emitter test is strict while the other two include the limit itself.
    if (vbe_p < -std::fabs(t.vebmax_) || vbc_p <= -std::fabs(t.vcbmax_) ||
        vcs_p <= -std::fabs(t.vscmax_)) {
        return 4;
    }
    // A junction counts as on around 0.2 V, with the boundary split: vbe_p of exactly 0.2 is on,
    // vbc_p of exactly 0.2 is off. So 0.2 and 0.2 is forward active.
    if (vbe_p < 0.2 && vbc_p > 0.2) {
        return 2;
    }
    if (vbe_p >= 0.2 && vbc_p <= 0.2) {
        return 1;
    }
    // Only two cases get this far, both junctions off or both on, so the terminal currents are
    // worked out just when they can matter.
    terminal const c = currents(d, r);
    // The sum in device polarity, so that a p-type device saturates too.
    if (vbe_p >= 0.2 && vbc_p > 0.2 && sg * (c.ic + c.ib + c.is) >= 1e-5) {
        return 3;
    }
    // Code 0 covers both junctions off, and also both on while the sum, which equals -ie in device
    // polarity, stays below 10 uA. That sum is for all parallel devices and includes capacitor
    // currents.
    return 0;
}

// The strings mirror the codes of get_region; a code added there needs a case here, or it prints
// as UNKNOWN.
std::string fo::get_region_str(dev const& d, results const& r) {
    switch (get_region(d, r)) {
    case 0:
        return "CUTOFF";
    case 1:
        return "FORWARD-ACTIVE";
    case 2:
        return "REVERSE-ACTIVE";
    case 3:
        return "SATURATION";
    case 4:
        return "BREAKDOWN";
    default:
        return "UNKNOWN";
    }
}

std::string fo::get_model_name(dev const& d, results const& /*r*/) {
    return d.model_name();
}
// gre and grc hold the value of all parallel devices, which is why the noise evaluation divides
// them by the multiplicity.
double fo::get_gre(dev const& d, results const& /*r*/) {
    return as_bjt1(d).gre;
}
double fo::get_grc(dev const& d, results const& /*r*/) {
    return as_bjt1(d).grc;
}
double fo::get_gpi(dev const& d, results const& /*r*/) {
    return as_bjt1(d).gpi;
}
double fo::get_gu(dev const& d, results const& /*r*/) {
    return as_bjt1(d).gmu;
}
double fo::get_go(dev const& d, results const& /*r*/) {
    return as_bjt1(d).go;
}
// The stored charges carry polarity and multiplicity, so a p-type device shows them with the
// opposite sign. Unlike the capacitances they are also refreshed by evaluate_rhs.
double fo::get_qbe(dev const& d, results const& /*r*/) {
    return as_bjt1(d).qbe;
}
double fo::get_qbc(dev const& d, results const& /*r*/) {
    return as_bjt1(d).qbc;
}
double fo::get_qcs(dev const& d, results const& /*r*/) {
    return as_bjt1(d).qcs;
}
double fo::get_qbx(dev const& d, results const& /*r*/) {
    return as_bjt1(d).qbx;
}
double fo::get_gxo(dev const& d, results const& /*r*/) {
    return as_bjt1(d).gx;
}
// The voltage of the substrate node itself, not the member vsub, which is the voltage across the
// substrate junction.
double fo::get_vsub(dev const& d, results const& r) {
    return real_node(r, d.node(bjt1::csS));
}

// The magnitude is taken because cc is negative in a conducting p-type device: 1 mA of either sign
// gives -3. Zero current returns 0, the same reading as 1 A, to keep the logarithm finite. The
// static current is used, not the terminal current of get_ic.
double fo::get_logic(dev const& d, results const& /*r*/) {
    double const c = as_bjt1(d).cc;
    return c == 0.0 ? 0.0 : std::log10(std::fabs(c));
}

double fo::get_logib(dev const& d, results const& /*r*/) {
    double const c = as_bjt1(d).cb;
    return c == 0.0 ? 0.0 : std::log10(std::fabs(c));
}

double fo::get_vcb(dev const& d, results const& r) {
    return volts(d, r, bjt1::csC, bjt1::csB);
}
double fo::get_vec(dev const& d, results const& r) {
    return volts(d, r, bjt1::csE, bjt1::csC);
}
double fo::get_vcs(dev const& d, results const& r) {
    return volts(d, r, bjt1::csC, bjt1::csS);
}
double fo::get_vsc(dev const& d, results const& r) {
    return volts(d, r, bjt1::csS, bjt1::csC);
}
double fo::get_veb(dev const& d, results const& r) {
    return volts(d, r, bjt1::csE, bjt1::csB);
}
double fo::get_vbs(dev const& d, results const& r) {
    return volts(d, r, bjt1::csB, bjt1::csS);
}
double fo::get_vsb(dev const& d, results const& r) {
    return volts(d, r, bjt1::csS, bjt1::csB);
}
double fo::get_ves(dev const& d, results const& r) {
    return volts(d, r, bjt1::csE, bjt1::csS);
}
double fo::get_vse(dev const& d, results const& r) {
    return volts(d, r, bjt1::csS, bjt1::csE);
}
double fo::get_temperature(dev const& d, results const& /*r*/) {
    return as_bjt1(d).tk - csKelvinOffset;
}
double fo::get_tk(dev const& d, results const& /*r*/) {
    return as_bjt1(d).tk;
}
// Computed afresh from the device temperature; about 25.85 mV at 300 K.
double fo::get_vt(dev const& d, results const& /*r*/) {
    return csBoltzmannOverQ * as_bjt1(d).tk;
}

namespace {

// Terminal currents are those of all parallel devices, so the densities must divide by the
// multiplicity as well as the area. With area 2, multiplicity 3 and 6 mA, the density is 1 mA per
// unit of area.
double scaled_area(bjt1 const& t) {
    return t.area() * t.multiplicity();
}

} // namespace

double fo::get_jc(dev const& d, results const& r) {
    return currents(d, r).ic / scaled_area(as_bjt1(d));
}
double fo::get_jb(dev const& d, results const& r) {
    return currents(d, r).ib / scaled_area(as_bjt1(d));
}
double fo::get_je(dev const& d, results const& r) {
    return currents(d, r).ie / scaled_area(as_bjt1(d));
}
double fo::get_js(dev const& d, results const& r) {
    return currents(d, r).is / scaled_area(as_bjt1(d));
}
// The output named area is therefore the total over the parallel devices, not the area of one.
double fo::get_area(dev const& d, results const& /*r*/) {
    return scaled_area(as_bjt1(d));
}

// Fills the table in three groups, pin currents, power and named variables, each with its own
// builder that is finished before the next one is created.
void declare_bjt1_real_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    constexpr std::uint32_t csReal = gd::output_parameter::csReal;
    {
        builder pins(table, builder::evPinCurrent);
        add(pins, "c", &fo::get_ic, csReal, "amps", "total collector current", false);
        add(pins, "b", &fo::get_ib, csReal, "amps", "total base current", false);
        add(pins, "e", &fo::get_ie, csReal, "amps", "total emitter current", false);
        add(pins, "s", &fo::get_is, csReal, "amps", "substrate current", false);
        pins.finish_parameter();
    }
    {
        // The power entry has no name, so its fields are set directly instead of through add. It
        // shares its reader with the variable p below.
        builder power(table, builder::evPower);
        power.pending().reader = &fo::get_power;
        power.pending().value_type = csReal;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    // The last argument of each add sets out_with_init. finish_parameter is called once, after the
    // last variable, so new entries belong above that call.
    builder v(table, builder::evVariable);
    add(v, "ib", &fo::get_ib, csReal, "amps", "total base current", true);
    add(v, "ic", &fo::get_ic, csReal, "amps", "total collector current", true);
    add(v, "ie", &fo::get_ie, csReal, "amps", "total emitter current", false);
    add(v, "is", &fo::get_is, csReal, "amps", "substrate current", false);
    add(v, "vbe", &fo::get_vbe, csReal, "volts", "base-emitter voltage", true);
    add(v, "vbc", &fo::get_vbc, csReal, "volts", "base-collector voltage", true);
    add(v, "vce", &fo::get_vce, csReal, "volts", "collector-emitter voltage", true);
    add(v, "betadc", &fo::get_betadc, csReal, "gain", "dc (quasi-static) current gain", true);
    add(v, "gm", &fo::get_gm, csReal, "mhos", "forward transconductance", true);
    add(v, "rbe", &fo::get_rbe, csReal, "ohms", "equivalent base to emitter resistance", true);
    add(v, "ro", &fo::get_ro, csReal, "ohms", "equivalent collector to emitter resistance", true);
    add(v, "cbe", &fo::get_cbe, csReal, "farads",
        "capacitance across internal base and internal emitter", true);
    add(v, "cbc", &fo::get_cbc, csReal, "farads",
        "capacitance across internal base and internal collector", true);
    add(v, "betaac", &fo::get_betaac, csReal, "gain", "ac current gain", true);
    add(v, "ft", &fo::get_ft, csReal, "hertz", "gain-bandwidth product", true);
    add(v, "rx", &fo::get_rx, csReal, "ohms", "internal base resistance", true);
    add(v, "cbx", &fo::get_cbx, csReal, "farads",
        "capacitance across internal base and external collector", true);
    add(v, "ccs", &fo::get_ccs, csReal, "farads",
        "capacitance across internal collector and substrate", true);
    // The only entry that passes an op_name, so its label is power while it is looked up as p.
    add(v, "p", &fo::get_power, csReal, "watts", "power dissipated", true, "power");
    add(v, "vpcb", &fo::get_vpcb, csReal, "volts",
        "voltage across internal collector and internal base", false);
    add(v, "vpce", &fo::get_vpce, csReal, "volts",
        "voltage across internal collector and internal emitter", false);
    add(v, "vpcs", &fo::get_vpcs, csReal, "volts",
        "voltage across internal collector and substrate", false);
    add(v, "vpbe", &fo::get_vpbe, csReal, "volts",
        "voltage across internal base and internal emitter", false);
    add(v, "vpbs", &fo::get_vpbs, csReal, "volts", "voltage across internal base and substrate",
        false);
    add(v, "vpes", &fo::get_vpes, csReal, "volts", "voltage across internal emitter and substrate",
        false);
    // The region is offered as a number and as text from the same classification, each with the
    // type code that fits its reader.
    add(v, "region", &fo::get_region, csInt, "region", "operating region code", true);
    add(v, "region_str", &fo::get_region_str, csText, "region", "operating region string", true);
    add(v, "model", &fo::get_model_name, csText, "", "model name", true);
    add(v, "gre", &fo::get_gre, csReal, "mhos", "emitter conductance", false);
    add(v, "grc", &fo::get_grc, csReal, "mhos", "collector conductance", false);
    add(v, "gpi", &fo::get_gpi, csReal, "mhos", "base-emitter conductance", false);
    add(v, "gu", &fo::get_gu, csReal, "mhos", "collector-base conductance", false);
    add(v, "go", &fo::get_go, csReal, "mhos", "output conductance", false);
    add(v, "qbe", &fo::get_qbe, csReal, "coulombs", "base charge due to VBE", false);
    add(v, "qbc", &fo::get_qbc, csReal, "coulombs", "base charge due to VBC", false);
    add(v, "qcs", &fo::get_qcs, csReal, "coulombs", "collector charge due to VCS", false);
    add(v, "qbx", &fo::get_qbx, csReal, "coulombs",
        "base charge due to voltage across base and internal base", false);
    add(v, "gxo", &fo::get_gxo, csReal, "mhos", "internal base conductance", false);
    add(v, "vsub", &fo::get_vsub, csReal, "volts", "substrate voltage", false);
    add(v, "logic", &fo::get_logic, csReal, "log10(amps)", "log10 of collector current", false);
    add(v, "logib", &fo::get_logib, csReal, "log10(amps)", "log10 of base current", false);
    add(v, "vcb", &fo::get_vcb, csReal, "volts", "collector-base voltage", false);
    add(v, "vec", &fo::get_vec, csReal, "volts", "emitter-collector voltage", false);
    add(v, "vcs", &fo::get_vcs, csReal, "volts", "collector-substrate voltage", false);
    add(v, "vsc", &fo::get_vsc, csReal, "volts", "substrate-collector voltage", false);
    add(v, "veb", &fo::get_veb, csReal, "volts", "emitter-base voltage", false);
    add(v, "vbs", &fo::get_vbs, csReal, "volts", "base-substrate voltage", false);
    add(v, "vsb", &fo::get_vsb, csReal, "volts", "substrate-base voltage", false);
    add(v, "ves", &fo::get_ves, csReal, "volts", "emitter-substrate voltage", false);
    add(v, "vse", &fo::get_vse, csReal, "volts", "substrate-emitter voltage", false);
    add(v, "t", &fo::get_temperature, csReal, "Celsius", "temperature", false);
    add(v, "tk", &fo::get_tk, csReal, "Kelvin", "Kelvin temperature", false);
    add(v, "vt", &fo::get_vt, csReal, "volts", "thermal voltage", false);
    add(v, "jc", &fo::get_jc, csReal, "A/Area", "collector current density", false);
    add(v, "jb", &fo::get_jb, csReal, "A/Area", "base current density", false);
    add(v, "je", &fo::get_je, csReal, "A/Area", "emitter current density", false);
    add(v, "js", &fo::get_js, csReal, "A/Area", "substrate current density", false);
    add(v, "area", &fo::get_area, csReal, "Area", "area", false);
    v.finish_parameter();
}

} // namespace voltaic::plugin::device
