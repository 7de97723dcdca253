// The second bipolar family's small-signal outputs: phasors of the present frequency point,
// from the conductances and capacitances of the operating point, and their table with the noise
// entries.
#include "bjt1_tables.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/table_builders.h>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using fo = bjt1::output_funcs;
using cplx = std::complex<double>;

namespace {

// Computes the transistor's phasor voltages and terminal currents at one frequency and publishes
// them as named outputs. The readers take node phasors from the results and combine them with the
// conductances and capacitances stored in the device, so those must belong to the same operating
// point. One function works out the four currents together; the current and power readers draw on
// it, while the voltage readers are plain differences. The table builder at the end binds each
// reader to a name. The cast to bjt1 is unchecked, so the readers must be given devices of this
// type.
bjt1 const& as_bjt1(vd::device const& d) {
    return static_cast<bjt1 const&>(d);
}

// Goes from a position in the device to the circuit node and then to its phasor. If an inner node
// was merged with its pin, both positions give the same phasor.
cplx phasor(vd::device const& d, results const& r, std::uint64_t position) {
    return complex_node(r, d.node(position));
}

// First position minus second; the sign of every voltage output follows from the order of the
// arguments.
cplx across(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return phasor(d, r, a) - phasor(d, r, b);
}

} // namespace

// Sums the branch currents at each terminal, counted positive into the device. The branches mirror
// the entries of get_stamp, so a change to one must be carried over to the other. Example at omega
// 0 with gm 0.04, gpi 0.0004, vpbe 1 mV and the rest zero: ic is 40 uA, ib 0.4 uA and ie -40.4 uA.
fo::complex_terminal fo::complex_currents(dev const& d, results const& r) {
    bjt1 const& t = as_bjt1(d);
    // At omega 0 this is zero, so the capacitor terms vanish and the conductances alone remain.
    cplx const jw(0.0, r.omega);
    cplx const vpbe = across(d, r, bjt1::csBi, bjt1::csEi);
    cplx const vpce = across(d, r, bjt1::csCi, bjt1::csEi);
    // Collector minus base, the reverse of the usual vbc, which is why gmu and capbc enter with
    // plus in ic and minus in ib.
    cplx const vpcb = across(d, r, bjt1::csCi, bjt1::csBi);
    cplx const vpcs = across(d, r, bjt1::csCi, bjt1::csS);
    cplx const vpbs = across(d, r, bjt1::csBi, bjt1::csS);
    // The capacitor currents, each from the first node named to the second.
    cplx const icbc = jw * t.capbc * vpcb;
    // Taken from the outer base, as in the capbx stamp; with a base resistance the result differs
    // from using the inner one.
    cplx const icbx = jw * t.capbx * across(d, r, bjt1::csCi, bjt1::csB);
    cplx const icbe = jw * t.capbe * vpbe;
    // The minus turns vpcb into the base-collector voltage that controls this base-emitter charge.
    // The current is therefore part of ib and, through the closing sum, of ie, but not of ic.
    cplx const igeqcb = jw * t.geqcb * (-vpcb);
    complex_terminal c{};
    c.ic = t.gm * vpbe + t.go * vpce + t.gmu * vpcb + icbx + icbc;
    c.ib = t.gpi * vpbe - t.gmu * vpcb + icbe + igeqcb - icbc - icbx;
    // The substrate branch is added to the terminal it is attached to and taken off is with the
    // same size, so it cancels in the sum for ie.
    if (t.lateral()) {
        cplx const iccs = jw * t.capcs * vpbs;
        c.ib += t.gsub * vpbs + iccs;
        c.is = -t.gsub * vpbs - iccs;
    } else {
        cplx const iccs = jw * t.capcs * vpcs;
        c.ic += t.gsub * vpcs + iccs;
        c.is = -t.gsub * vpcs - iccs;
    }
    // The four currents must add up to zero, so the emitter gets what is left. This has to stay
    // after the substrate branch, which still changes ic or ib.
    c.ie = -(c.ic + c.ib + c.is);
    return c;
}

// Each current reader evaluates the whole set and picks one member. Nothing is cached, so asking
// for all four repeats the work four times.
cplx fo::get_complex_ib(dev const& d, results const& r) {
    return complex_currents(d, r).ib;
}
cplx fo::get_complex_ic(dev const& d, results const& r) {
    return complex_currents(d, r).ic;
}
cplx fo::get_complex_ie(dev const& d, results const& r) {
    return complex_currents(d, r).ie;
}
cplx fo::get_complex_is(dev const& d, results const& r) {
    return complex_currents(d, r).is;
}

// vce·ic + vbe·ib - ves·is with the phasors as they are (no conjugate).
cplx fo::get_complex_power(dev const& d, results const& r) {
    // One evaluation serves all three products. With the emitter as reference, the sum of voltage
    // times current over four terminals shrinks to three terms, and the minus turns ves into vse.
    // Example: vc 3, vb 1, ve 0.5, vs 0 with ic 2, ib 1, is -1 gives 5 + 0.5 + 0.5 = 6, the same
    // as the sum over all terminals.
    complex_terminal const c = complex_currents(d, r);
    return get_complex_vce(d, r) * c.ic + get_complex_vbe(d, r) * c.ib -
           get_complex_ves(d, r) * c.is;
}

// Measured between the outer pins, so it includes the drops across the base and emitter
// resistances; get_complex_vpbe gives the junction alone.
cplx fo::get_complex_vbe(dev const& d, results const& r) {
    return across(d, r, bjt1::csB, bjt1::csE);
}
cplx fo::get_complex_vbc(dev const& d, results const& r) {
    return across(d, r, bjt1::csB, bjt1::csC);
}
cplx fo::get_complex_vce(dev const& d, results const& r) {
    return across(d, r, bjt1::csC, bjt1::csE);
}
cplx fo::get_complex_vpcb(dev const& d, results const& r) {
    return across(d, r, bjt1::csCi, bjt1::csBi);
}
cplx fo::get_complex_vpce(dev const& d, results const& r) {
    return across(d, r, bjt1::csCi, bjt1::csEi);
}
cplx fo::get_complex_vpcs(dev const& d, results const& r) {
    return across(d, r, bjt1::csCi, bjt1::csS);
}
cplx fo::get_complex_vpbe(dev const& d, results const& r) {
    return across(d, r, bjt1::csBi, bjt1::csEi);
}
cplx fo::get_complex_vpbs(dev const& d, results const& r) {
    return across(d, r, bjt1::csBi, bjt1::csS);
}
cplx fo::get_complex_vpes(dev const& d, results const& r) {
    return across(d, r, bjt1::csEi, bjt1::csS);
}
// A single node phasor, not a difference, so it is relative to the circuit's reference.
cplx fo::get_complex_vsub(dev const& d, results const& r) {
    return phasor(d, r, bjt1::csS);
}
// Derived by negating the opposite reader, so the two orientations cannot drift apart. The other
// reversed voltages follow the same pattern.
cplx fo::get_complex_vcb(dev const& d, results const& r) {
    return -get_complex_vbc(d, r);
}
cplx fo::get_complex_vec(dev const& d, results const& r) {
    return -get_complex_vce(d, r);
}
cplx fo::get_complex_vcs(dev const& d, results const& r) {
    return across(d, r, bjt1::csC, bjt1::csS);
}
cplx fo::get_complex_vsc(dev const& d, results const& r) {
    return -get_complex_vcs(d, r);
}
cplx fo::get_complex_veb(dev const& d, results const& r) {
    return -get_complex_vbe(d, r);
}
cplx fo::get_complex_vbs(dev const& d, results const& r) {
    return across(d, r, bjt1::csB, bjt1::csS);
}
cplx fo::get_complex_vsb(dev const& d, results const& r) {
    return -get_complex_vbs(d, r);
}
cplx fo::get_complex_ves(dev const& d, results const& r) {
    return across(d, r, bjt1::csE, bjt1::csS);
}
cplx fo::get_complex_vse(dev const& d, results const& r) {
    return -get_complex_ves(d, r);
}

// Fills one table through several builders, one per kind of output, and each must be finished for
// its last entry to be complete.
void declare_bjt1_complex_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    {
        // The names are those of the device's pins and have to match declare_pins.
        builder pins(table, builder::evPinCurrent);
        add_output(pins, "c", &fo::get_complex_ic, "amps", "total collector current");
        add_output(pins, "b", &fo::get_complex_ib, "amps", "total base current");
        add_output(pins, "e", &fo::get_complex_ie, "amps", "total emitter current");
        add_output(pins, "s", &fo::get_complex_is, "amps", "substrate current");
        pins.finish_parameter();
    }
    {
        // This entry has no name, so its fields are set by hand, including the complex value type.
        // The same reader appears again below as the variable p.
        builder power(table, builder::evPower);
        power.pending().reader = complex_output(&fo::get_complex_power);
        power.pending().value_type = gd::output_parameter::csComplex;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    {
        // The currents are listed a second time here under variable names: the collector current
        // is pin c above and ic in this group.
        builder v(table, builder::evVariable);
        add_output(v, "ib", &fo::get_complex_ib, "amps", "total base current");
        add_output(v, "ic", &fo::get_complex_ic, "amps", "total collector current");
        add_output(v, "ie", &fo::get_complex_ie, "amps", "total emitter current");
        add_output(v, "is", &fo::get_complex_is, "amps", "substrate current");
        add_output(v, "vbe", &fo::get_complex_vbe, "volts", "base-emitter voltage");
        add_output(v, "vbc", &fo::get_complex_vbc, "volts", "base-collector voltage");
        add_output(v, "vce", &fo::get_complex_vce, "volts", "collector-emitter voltage");
        add_output(v, "p", &fo::get_complex_power, "watts", "power dissipated");
        add_output(v, "vpcb", &fo::get_complex_vpcb, "volts",
                   "voltage across internal collector and internal base");
        add_output(v, "vpce", &fo::get_complex_vpce, "volts",
                   "voltage across internal collector and internal emitter");
        add_output(v, "vpcs", &fo::get_complex_vpcs, "volts",
                   "voltage across internal collector and substrate");
        add_output(v, "vpbe", &fo::get_complex_vpbe, "volts",
                   "voltage across internal base and internal emitter");
        add_output(v, "vpbs", &fo::get_complex_vpbs, "volts",
                   "voltage across internal base and substrate");
        add_output(v, "vpes", &fo::get_complex_vpes, "volts",
                   "voltage across internal emitter and substrate");
        add_output(v, "vsub", &fo::get_complex_vsub, "volts", "substrate voltage");
        add_output(v, "vcb", &fo::get_complex_vcb, "volts", "collector-base voltage");
        add_output(v, "vec", &fo::get_complex_vec, "volts", "emitter-collector voltage");
        add_output(v, "vcs", &fo::get_complex_vcs, "volts", "collector-substrate voltage");
        add_output(v, "vsc", &fo::get_complex_vsc, "volts", "substrate-collector voltage");
        add_output(v, "veb", &fo::get_complex_veb, "volts", "emitter-base voltage");
        add_output(v, "vbs", &fo::get_complex_vbs, "volts", "base-substrate voltage");
        add_output(v, "vsb", &fo::get_complex_vsb, "volts", "substrate-base voltage");
        add_output(v, "ves", &fo::get_complex_ves, "volts", "emitter-substrate voltage");
        add_output(v, "vse", &fo::get_complex_vse, "volts", "substrate-emitter voltage");
        v.finish_parameter();
    }
    using fn = bjt1::noise;
    // One row feeds two tables: the strength of the source itself and its share at the output.
    // Both readers are real, because noise is reported as a density without phase.
    struct noise_row {
        char const* name;
        real_output source;
        real_output contribution;
        char const* description;
        bool flicker;
    };
    noise_row const rows[] = {
        {"rc", &fn::get_rc_i, &fn::get_rc_v, "rc thermal noise", false},
        {"rb", &fn::get_rb_i, &fn::get_rb_v, "rb thermal noise", false},
        {"re", &fn::get_re_i, &fn::get_re_v, "re thermal noise", false},
        {"ib", &fn::get_ib_i, &fn::get_ib_v, "base current shot noise", false},
        {"ic", &fn::get_ic_i, &fn::get_ic_v, "collector current shot noise", false},
        {"fn", &fn::get_fn_i, &fn::get_fn_v, "flicker noise", true},
    };
    {
        builder sources(table, builder::evNoiseCurrent);
        // Both loops walk the same rows, so a new noise source needs one row to appear in both
        // groups under the same name.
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
    // Offered among the contributions alone, where the entries refer to a common output; the
    // current sources sit in different branches and get no total.
    add_noise_output(contributions, "total", &fn::get_total, "volt^2/hz", "total noise");
    contributions.finish_parameter();
}

} // namespace voltaic::plugin::device
