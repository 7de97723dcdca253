// The JFET's small-signal outputs: phasors of the present frequency point from the
// conductances and capacitances of the operating point, and their table with the noise
// entries. The impact ionisation transconductances take no part in these currents.
#include "jfet_tables.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using fo = jfet::output_funcs;
using cplx = std::complex<double>;

namespace {

// Phasor of node a less that of node b, so swapping the arguments turns the sign. The arguments
// are the jfet's own terminal numbers, which d.node() translates for the lookup in the solution.
cplx across(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return complex_node(r, d.node(a)) - complex_node(r, d.node(b));
}

// The admittances g + jωc of the two gate junctions.
cplx y_gs(jfet const& t, results const& r) {
    return {fo::get_ggso(t, r), r.omega * fo::get_cgs(t, r)};
}
// ggd is taken as the evaluation left it: in normal saturation with impact ionisation it already
// contains the term -(h·g_ds + i_d·dh), although gmi_gd itself is not read here.
cplx y_gd(jfet const& t, results const& r) {
    return {fo::get_ggdo(t, r), r.omega * fo::get_cgd(t, r)};
}

} // namespace

// The capacitive part of the gate-source current alone. With cgs = 2 pF and ω = 1e9 rad/s the
// susceptance is 2 mS, so a junction phasor of 0.1 V gives j·0.2 mA.
cplx fo::get_complex_icgs(dev const& d, results const& r) {
    return cplx(0.0, r.omega * get_cgs(d, r)) * across(d, r, jfet::csG, jfet::csSi);
}
cplx fo::get_complex_icgd(dev const& d, results const& r) {
    return cplx(0.0, r.omega * get_cgd(d, r)) * across(d, r, jfet::csG, jfet::csDi);
}
// Current into the drain: the linearised channel current from inner drain to inner source, less
// what the gate-drain junction feeds into the inner drain. No polarity factor appears because the
// sign enters both voltages and currents and cancels, as in update_dmu. The cast is unchecked, so
// d must be a jfet.
cplx fo::get_complex_id(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return get_gm(d, r) * across(d, r, jfet::csG, jfet::csSi) +
           get_gds(d, r) * across(d, r, jfet::csDi, jfet::csSi) -
           y_gd(t, r) * across(d, r, jfet::csG, jfet::csDi);
}
// Sum of the two junction currents leaving the gate. The y_gd term is the one get_complex_id
// subtracts, so both must use the same admittance or the terminal currents no longer add up to
// zero.
cplx fo::get_complex_ig(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    return y_gs(t, r) * across(d, r, jfet::csG, jfet::csSi) +
           y_gd(t, r) * across(d, r, jfet::csG, jfet::csDi);
}
// Negated because terminal currents count as positive into the device. In id + ig + is the gm and
// gds terms cancel against id and the y_gs term against ig.
cplx fo::get_complex_is(dev const& d, results const& r) {
    jfet const& t = static_cast<jfet const&>(d);
    cplx const vgs = across(d, r, jfet::csG, jfet::csSi);
    return -(get_gm(d, r) * vgs + get_gds(d, r) * across(d, r, jfet::csDi, jfet::csSi) +
             y_gs(t, r) * vgs);
}
// A current, despite the name: the conductive and capacitive parts of the gate-source branch
// together, the same term that enters ig and is.
cplx fo::get_complex_cgso(dev const& d, results const& r) {
    return y_gs(static_cast<jfet const&>(d), r) * across(d, r, jfet::csG, jfet::csSi);
}
// Plain products of the phasors, without conjugation.
cplx fo::get_complex_power(dev const& d, results const& r) {
    // Taken at the outer drain and source, so the loss in rd and rs is included. As the three
    // currents sum to zero, a shift common to all three node phasors leaves the result unchanged.
    return complex_node(r, d.node(jfet::csD)) * get_complex_id(d, r) +
           complex_node(r, d.node(jfet::csG)) * get_complex_ig(d, r) +
           complex_node(r, d.node(jfet::csS)) * get_complex_is(d, r);
}

// Measured at the outer source, so it includes any drop across rs, which get_complex_vpgs leaves
// out.
cplx fo::get_complex_vgs(dev const& d, results const& r) {
    return across(d, r, jfet::csG, jfet::csS);
}
cplx fo::get_complex_vds(dev const& d, results const& r) {
    return across(d, r, jfet::csD, jfet::csS);
}
cplx fo::get_complex_vgd(dev const& d, results const& r) {
    return across(d, r, jfet::csG, jfet::csD);
}
cplx fo::get_complex_vdg(dev const& d, results const& r) {
    return -across(d, r, jfet::csG, jfet::csD);
}
cplx fo::get_complex_vsd(dev const& d, results const& r) {
    return -across(d, r, jfet::csD, jfet::csS);
}
cplx fo::get_complex_vsg(dev const& d, results const& r) {
    return -across(d, r, jfet::csG, jfet::csS);
}
cplx fo::get_complex_vpdg(dev const& d, results const& r) {
    return across(d, r, jfet::csDi, jfet::csG);
}
cplx fo::get_complex_vpds(dev const& d, results const& r) {
    return across(d, r, jfet::csDi, jfet::csSi);
}
// The inner control voltage that gm and y_gs are multiplied by in the current functions above.
cplx fo::get_complex_vpgs(dev const& d, results const& r) {
    return across(d, r, jfet::csG, jfet::csSi);
}

void declare_jfet_complex_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    {
        builder pins(table, builder::evPinCurrent);
        add_output(pins, "d", &fo::get_complex_id, "amps", "total drain current");
        add_output(pins, "g", &fo::get_complex_ig, "amps", "total gate current");
        add_output(pins, "s", &fo::get_complex_is, "amps", "total source current");
        pins.finish_parameter();
    }
    {
        // Power is one entry without a name, so its fields are set directly on pending() and the
        // reader is wrapped by complex_output here.
        builder power(table, builder::evPower);
        power.pending().reader = complex_output(&fo::get_complex_power);
        power.pending().value_type = gd::output_parameter::csComplex;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated by jfet";
        power.finish_parameter();
    }
    {
        builder v(table, builder::evVariable);
        add_output(v, "id", &fo::get_complex_id, "amps", "total drain current");
        add_output(v, "ig", &fo::get_complex_ig, "amps", "total gate current");
        add_output(v, "is", &fo::get_complex_is, "amps", "total source current");
        add_output(v, "vgs", &fo::get_complex_vgs, "volts", "gate-source voltage");
        add_output(v, "vds", &fo::get_complex_vds, "volts", "drain-source voltage");
        add_output(v, "p", &fo::get_complex_power, "watts", "power dissipated by jfet");
        add_output(v, "vpdg", &fo::get_complex_vpdg, "volts",
                   "voltage across internal drain and gate");
        add_output(v, "vpds", &fo::get_complex_vpds, "volts",
                   "voltage across internal drain and internal source");
        add_output(v, "vpgs", &fo::get_complex_vpgs, "volts",
                   "voltage across external gate and internal source");
        add_output(v, "vgd", &fo::get_complex_vgd, "volts", "gate-drain voltage");
        add_output(v, "cgso", &fo::get_complex_cgso, "amps", "gate-source current");
        add_output(v, "vdg", &fo::get_complex_vdg, "volts", "drain-gate voltage");
        add_output(v, "vsd", &fo::get_complex_vsd, "volts", "source-drain voltage");
        add_output(v, "vsg", &fo::get_complex_vsg, "volts", "source-gate voltage");
        v.finish_parameter();
    }
    using fn = jfet::noise;
    // Pairs a generator's source density with its contribution at the output, so that both noise
    // groups get the same names, order and descriptions from one list.
    struct noise_row {
        char const* name;
        real_output source;
        real_output contribution;
        char const* description;
        bool flicker;
    };
    // The "sh" row reads the evNoiseChannel slot, which holds the channel noise 8kT·gm/3: at 300 K
    // and gm = 1 mS about 1.1e-23 A²/Hz. "fn" comes from the separate flicker list, hence its
    // flag.
    noise_row const rows[] = {
        {"rd", &fn::get_rd_i, &fn::get_rd_v, "rd thermal noise", false},
        {"rs", &fn::get_rs_i, &fn::get_rs_v, "rs thermal noise", false},
        {"sh", &fn::get_sh_i, &fn::get_sh_v, "shot noise", false},
        {"fn", &fn::get_fn_i, &fn::get_fn_v, "flicker noise", true},
    };
    {
        builder sources(table, builder::evNoiseCurrent);
        for (noise_row const& n : rows) {
            add_noise_output(sources, n.name, n.source, "amp^2/hz", n.description, n.flicker);
        }
        sources.finish_parameter();
    }
    builder contributions(table, builder::evNoiseVoltage);
    for (noise_row const& n : rows) {
        add_noise_output(contributions, n.name, n.contribution, "volt^2/hz", n.description,
                         n.flicker);
    }
    // The total has no source density of its own, so it is added here and not to the rows. Its
    // reader returns the total stored in the noise record rather than summing the rows, and gives
    // 0 without a record.
    add_noise_output(contributions, "total", &fn::get_total, "volt^2/hz", "total noise");
    contributions.finish_parameter();
}

void declare_jfet_outputs(gd::manifest& m) {
    declare_jfet_real_outputs(m.real_outputs);
    declare_jfet_complex_outputs(m.complex_outputs);
}

} // namespace voltaic::plugin::device
