// The Mextram transistor's small-signal outputs: the terminal phasors of the present
// frequency point from the conductances and capacitances of the last operating-point
// evaluation (m devices in node terms), and the noise entries: each source's density and its
// contribution to the output noise.
#include "voltaic/devpack_mextram/mextram.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

#include <complex>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using cplx = std::complex<double>;
using M = mextram;

namespace {

// Reads one stored derivative of the last evaluation. The static_cast does no run-time check, so
// these readers may only be given a device that really is an M.
double cell(vd::device const& d, M::et_cell c) {
    return static_cast<M const&>(d).cell(c);
}
// Voltage phasor from node a to node b. Swapping a and b flips the sign, so the argument order has
// to match the direction in which the matching derivative was taken.
cplx across(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return complex_node(r, d.node(a)) - complex_node(r, d.node(b));
}
// The const_cast is there because is_selfheating cannot be called through a const reference, while
// the reader signature hands over a const device.
bool heating(vd::device const& d) {
    return const_cast<vd::device&>(d).is_selfheating();
}
// The csDT node is read only when self-heating is on; otherwise the temperature phasor is zero.
cplx thermal(vd::device const& d, results const& r) {
    return heating(d) ? complex_node(r, d.node(M::csDT)) : cplx(0.0, 0.0);
}

// Collector current, counted positive into the device. It is a linear sum: each branch adds
// (conductance + j*omega*capacitance) times the phasor across that branch. A branch shared with
// another terminal appears there with the opposite sign, for example XIBR, XQX and cbco in
// get_complex_ib and ISF and QTS in get_complex_is, so a change to one of these terms must be made
// in both functions.
cplx get_complex_ic(vd::device const& d, results const& r) {
    // At omega = 0 the charge terms vanish and only the conductances remain. With omega = 1e9, a
    // cbco of 2e-15 and 0.5 V across it, the cbco term is j*1e-6 A in size.
    cplx const j(0.0, r.omega);
    cplx i = cell(d, M::cell_dIC1C2_dVb2c1) * across(d, r, M::csB2, M::csC1) +
             cell(d, M::cell_dIC1C2_dVb2c2) * across(d, r, M::csB2, M::csC2) -
             (cell(d, M::cell_dXIBR_dVbc3) + j * cell(d, M::cell_dXQX_dVbc3)) *
                 across(d, r, M::csB, M::csC3) -
             (cell(d, M::cell_dIBR_dVb1c4) + j * cell(d, M::cell_dQX_dVb1c4)) *
                 across(d, r, M::csB1, M::csC4) -
             (cell(d, M::cell_dISF_dVsc1) + j * cell(d, M::cell_dQTS_dVsc1)) *
                 across(d, r, M::csS, M::csC1) -
             j * cell(d, M::cell_cbco) * across(d, r, M::csB, M::csC);
    // With self-heating, every current and charge that depends on temperature adds its dVT
    // derivative times the temperature phasor. The signs must repeat those of the voltage terms
    // above; cbco has no such part.
    if (heating(d)) {
        i += (cell(d, M::cell_dIC1C2_dVT) - cell(d, M::cell_dIBR_dVT) - cell(d, M::cell_dXIBR_dVT) -
              cell(d, M::cell_dISF_dVT) -
              j * (cell(d, M::cell_dXQX_dVT) + cell(d, M::cell_dQX_dVT) +
                   cell(d, M::cell_dQTS_dVT))) *
             thermal(d, r);
    }
    return i;
}
// Base current: the base resistance branch, the branches from csB to csC3, and the two constant
// capacitances to collector and emitter. The XISUB part comes back negated in get_complex_is
// rather than in get_complex_ic.
cplx get_complex_ib(vd::device const& d, results const& r) {
    cplx const j(0.0, r.omega);
    cplx i = cell(d, M::cell_dRB_dVb1b) * across(d, r, M::csB1, M::csB) +
             (cell(d, M::cell_dXISUB_dVbc3) + cell(d, M::cell_dXIBR_dVbc3) +
              j * cell(d, M::cell_dXQX_dVbc3)) *
                 across(d, r, M::csB, M::csC3) +
             j * cell(d, M::cell_cbco) * across(d, r, M::csB, M::csC) +
             j * cell(d, M::cell_cbeo) * across(d, r, M::csB, M::csE);
    if (heating(d)) {
        i += (cell(d, M::cell_dXIBR_dVT) + cell(d, M::cell_dRB_dVT) + cell(d, M::cell_dXISUB_dVT) +
              j * cell(d, M::cell_dXQX_dVT)) *
             thermal(d, r);
    }
    return i;
}
// Emitter current. The cbeo term is the one in get_complex_ib with its sign reversed, so that the
// capacitor takes from one terminal what it gives to the other.
cplx get_complex_ie(vd::device const& d, results const& r) {
    cplx const j(0.0, r.omega);
    cplx i = cell(d, M::cell_dRE_dVe1e) * across(d, r, M::csE1, M::csE) -
             j * cell(d, M::cell_cbeo) * across(d, r, M::csB, M::csE);
    if (heating(d)) {
        i += cell(d, M::cell_dRE_dVT) * thermal(d, r);
    }
    return i;
}
// Substrate current. ISF and QTS enter here with a plus and in get_complex_ic with a minus; ISUB
// and XISUB are subtracted because their controlling voltages are taken from the base side.
cplx get_complex_is(vd::device const& d, results const& r) {
    cplx const j(0.0, r.omega);
    cplx i = (cell(d, M::cell_dISF_dVsc1) + j * cell(d, M::cell_dQTS_dVsc1)) *
                 across(d, r, M::csS, M::csC1) -
             cell(d, M::cell_dISUB_dVb1c4) * across(d, r, M::csB1, M::csC4) -
             cell(d, M::cell_dXISUB_dVbc3) * across(d, r, M::csB, M::csC3);
    if (heating(d)) {
        i += (cell(d, M::cell_dISF_dVT) - cell(d, M::cell_dISUB_dVT) - cell(d, M::cell_dXISUB_dVT) +
              j * cell(d, M::cell_dQTS_dVT)) *
             thermal(d, r);
    }
    return i;
}
// All voltages are referred to the emitter, so the emitter current would multiply zero and has no
// term. Each call works out the three currents anew.
cplx get_complex_power(vd::device const& d, results const& r) {
    return get_complex_ic(d, r) * across(d, r, M::csC, M::csE) +
           get_complex_ib(d, r) * across(d, r, M::csB, M::csE) +
           get_complex_is(d, r) * across(d, r, M::csS, M::csE);
}
cplx get_complex_vbe(vd::device const& d, results const& r) {
    return across(d, r, M::csB, M::csE);
}
cplx get_complex_vbc(vd::device const& d, results const& r) {
    return across(d, r, M::csB, M::csC);
}
cplx get_complex_vce(vd::device const& d, results const& r) {
    return across(d, r, M::csC, M::csE);
}
cplx get_complex_vsc(vd::device const& d, results const& r) {
    return across(d, r, M::csS, M::csC);
}
// Same magnitude as get_complex_vsc with the opposite sign.
cplx get_complex_vcs(vd::device const& d, results const& r) {
    return across(d, r, M::csC, M::csS);
}

// The flag and slot are template arguments because the table stores plain function pointers, which
// cannot carry captured state. The results argument is unused but needed to fit the reader
// signature.
template <bool Flicker, std::uint64_t Slot> double density(vd::device const& d, results const&) {
    return M::noise_density(d, Flicker, Slot);
}
template <bool Flicker, std::uint64_t Slot>
double contribution(vd::device const& d, results const&) {
    return M::noise_contribution(d, Flicker, Slot);
}
double total(vd::device const& d, results const&) {
    return M::noise_total(d);
}

// One noise source as it appears in both noise tables: source reads its density, contribution its
// share of the output noise.
struct noise_row {
    char const* name;
    real_output source;
    real_output contribution;
    char const* description;
    bool flicker;
};

// Builds a row whose two readers share one slot, so density and contribution cannot refer to
// different sources. S must be one of the nw slots, since the readers pass false for flicker.
template <std::uint64_t S> noise_row white(char const* name, char const* description) {
    return {name, &density<false, S>, &contribution<false, S>, description, false};
}
// Counterpart for the nf slots, with the flag set to true in both the readers and the row.
template <std::uint64_t S> noise_row flicker(char const* name) {
    return {name, &density<true, S>, &contribution<true, S>, "flicker noise", true};
}

} // namespace

void declare_mextram_complex_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    {
        // Each builder lives in its own block and is closed with finish_parameter before the next
        // one is created on the same table.
        builder pins(table, builder::evPinCurrent);
        add_output(pins, "c", &get_complex_ic, "A", "total collector current", false);
        add_output(pins, "b", &get_complex_ib, "A", "total base current", false);
        add_output(pins, "e", &get_complex_ie, "A", "total emitter current", false);
        add_output(pins, "s", &get_complex_is, "A", "substrate current", false);
        pins.finish_parameter();
    }
    {
        // Power is a single entry without a name, so its pending fields are filled in directly
        // instead of through add_output.
        builder power(table, builder::evPower);
        power.pending().reader = static_cast<complex_output>(&get_complex_power);
        power.pending().value_type = gd::output_parameter::csComplex;
        power.pending().unit = "W";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    {
        // The pin currents and the power are offered again here under names, using the same
        // readers, so both routes give equal values.
        builder v(table, builder::evVariable);
        add_output(v, "ib", &get_complex_ib, "A", "total base current", false);
        add_output(v, "ic", &get_complex_ic, "A", "total collector current", false);
        add_output(v, "ie", &get_complex_ie, "A", "total emitter current", false);
        add_output(v, "is", &get_complex_is, "A", "total substrate current", false);
        add_output(v, "vbe", &get_complex_vbe, "V", "", false);
        add_output(v, "vbc", &get_complex_vbc, "V", "", false);
        add_output(v, "vce", &get_complex_vce, "V", "", false);
        add_output(v, "vsc", &get_complex_vsc, "V", "", false);
        add_output(v, "vcs", &get_complex_vcs, "V", "", false);
        add_output(v, "p", &get_complex_power, "W", "power dissipated", false);
        v.finish_parameter();
    }
    char const* const th = "thermal noise";
    char const* const sh = "shot noise";
    // This list drives both noise tables, so a new source needs just one row. A source with both
    // white and flicker noise has two rows, such as ib_sh and ib_fn, kept apart by the suffix.
    noise_row const rows[] = {
        white<M::nwRcc>("rcc_th", th),       white<M::nwRcblx>("rcblx_th", th),
        white<M::nwRcbli>("rcbli_th", th),   white<M::nwRbc>("rbc_th", th),
        white<M::nwRbv>("rbv_th", th),       white<M::nwRe>("re_th", th),
        white<M::nwIc>("ic_sh", sh),         white<M::nwIavlcc>("iavlcc_sh", sh),
        white<M::nwIavlbb>("iavlbb_sh", sh), white<M::nwIavlbc>("iavlbc_sh", sh),
        white<M::nwIb>("ib_sh", sh),         white<M::nwIb3>("ib3_sh", sh),
        white<M::nwSib1>("sib1_sh", sh),     white<M::nwIex>("iex_sh", sh),
        white<M::nwXiex>("xiex_sh", sh),     white<M::nwIsub>("isub_sh", sh),
        white<M::nwXisub>("xisub_sh", sh),   flicker<M::nfIb>("ib_fn"),
        flicker<M::nfIb3>("ib3_fn"),         flicker<M::nfSib1>("sib1_fn"),
        flicker<M::nfIex>("iex_fn"),         flicker<M::nfXiex>("xiex_fn"),
    };
    {
        builder sources(table, builder::evNoiseCurrent);
        for (noise_row const& n : rows) {
            add_noise_output(sources, n.name, n.source, "amp^2/hz", n.description, n.flicker);
        }
        sources.finish_parameter();
    }
    // Same names as the density table but in volt^2/hz, as these are contributions at the output.
    builder contributions(table, builder::evNoiseVoltage);
    for (noise_row const& n : rows) {
        add_noise_output(contributions, n.name, n.contribution, "volt^2/hz", n.description,
                         n.flicker);
    }
    // The total exists only in this table and comes from noise_total, not from summing the rows
    // here.
    add_noise_output(contributions, "total", &total, "volt^2/hz", "total noise");
    contributions.finish_parameter();
}

} // namespace voltaic::plugin::device
