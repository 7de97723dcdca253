// The small-signal readers of the BSIM3 outputs and the complex output table: terminal voltage
// and current phasors, quasi-static or, with the AC non-quasi-static model, from the device's
// own admittance; the complex power; and the noise entries of the table.
#include "bsim3_output_funcs.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

#include <boost/any.hpp>

#include <array>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
using fo = bsim3::output_funcs;
using results = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

namespace {

// Turns the node phasors of a small-signal solution into terminal voltages, currents and power,
// and registers the readers that do so in the output table. Voltage readers subtract two node
// phasors; current readers multiply such differences by the conductances and capacitances kept in
// the device, the capacitive part times j omega. The id, ig, ib and is readers then choose between
// this quasi-static sum and the same sum plus the current of the frequency admittance. Nothing
// here evaluates the model, so the device must already hold the slots and admittance values for
// the operating point and frequency being read.
constexpr std::uint64_t D = bsim3::csD;
constexpr std::uint64_t G = bsim3::csG;
constexpr std::uint64_t S = bsim3::csS;
constexpr std::uint64_t B = bsim3::csB;
constexpr std::uint64_t Di = bsim3::csDi;
constexpr std::uint64_t Si = bsim3::csSi;

// The position counts within the device's own node list; d.node translates it before the result is
// looked up.
cplx phasor(dev const& d, results const& r, std::uint64_t position) {
    return complex_node(r, d.node(position));
}
// The result is a minus b, so swapping the arguments negates a voltage and, in the current
// readers, reverses the direction of a branch.
cplx between(dev const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return phasor(d, r, a) - phasor(d, r, b);
}

bool acnqs(bsim3 const& b) {
    return b.acnqs_active();
}

// The entries of the device's AC non-quasi-static admittance: row and column positions and
// the value's place, real (0-21) or imaginary (22-37).
struct admittance_entry {
    std::uint64_t row, column;
    // Index into acnqs_values, which bsim3::compute_acnqs_values fills by the same numbering; the
    // two must change together.
    std::size_t value;
};
// Holds each of the 38 places once, grouped by row rather than in order of place. Place 13, for
// example, is row Di, column D, and place 24 is the imaginary part of row G, column Di. The D and
// S rows have real entries only, because they hold just the series conductances.
constexpr std::array<admittance_entry, 38> csAdmittance = {{
    {G, G, 0},    {G, B, 1},    {G, Di, 2},   {G, Si, 3},  {D, D, 4},    {D, Di, 5},   {B, G, 8},
    {B, B, 9},    {B, Di, 10},  {B, Si, 11},  {S, S, 6},   {S, Si, 7},   {Di, G, 12},  {Di, D, 13},
    {Di, B, 14},  {Di, Di, 15}, {Di, Si, 16}, {Si, G, 17}, {Si, S, 18},  {Si, B, 19},  {Si, Di, 20},
    {Si, Si, 21}, {G, G, 22},   {G, B, 23},   {G, Di, 24}, {G, Si, 25},  {B, G, 26},   {B, B, 27},
    {B, Di, 28},  {B, Si, 29},  {Di, G, 30},  {Di, B, 31}, {Di, Di, 32}, {Di, Si, 33}, {Si, G, 34},
    {Si, B, 35},  {Si, Di, 36}, {Si, Si, 37},
}};

// The current the device's frequency entries (what the non-quasi-static admittance adds to
// the quasi-static one) drive out of the terminal: the rows of its pin and its internal node.
cplx admittance_current(bsim3 const& b, dev const& d, results const& r, std::uint64_t pin,
                        std::uint64_t internal) {
    // Without a full set of 38 values the extra current is zero, so the non-quasi-static readers
    // return the quasi-static result instead of reading past the end of the vector.
    if (b.acnqs_values.size() < csAdmittance.size()) {
        return {};
    }
    cplx sum;
    for (admittance_entry const& e : csAdmittance) {
        // Gate and bulk have no separate internal node, so their callers pass one position twice;
        // because the test looks at the row once, a matching entry is still added a single time.
        if (e.row != pin && e.row != internal) {
            continue;
        }
        double const v = b.acnqs_values[e.value];
        // The imaginary values already contain omega and the multiplicity and are used as they
        // stand: place 25 with v = 2e-6 becomes 2e-6 j.
        cplx const y = e.value < 22 ? cplx(v, 0.0) : cplx(0.0, v);
        // The column phasor is a node phasor, not a difference, so the result is independent of
        // the reference node only as long as the entries of a row sum to zero.
        sum += y * phasor(d, r, e.column);
    }
    return sum;
}

} // namespace

// ---- voltages
// ------------------------------------------------------------------------------------

cplx fo::get_complex_vgs(dev const& d, results const& r) {
    // Taken between the external pins, so the drops across the series conductances are included.
    return between(d, r, G, S);
}
cplx fo::get_complex_vds(dev const& d, results const& r) {
    return between(d, r, D, S);
}
cplx fo::get_complex_vbs(dev const& d, results const& r) {
    return between(d, r, B, S);
}
cplx fo::get_complex_vdg(dev const& d, results const& r) {
    return between(d, r, D, G);
}
cplx fo::get_complex_vgd(dev const& d, results const& r) {
    return between(d, r, G, D);
}
cplx fo::get_complex_vsd(dev const& d, results const& r) {
    return between(d, r, S, D);
}
cplx fo::get_complex_vdb(dev const& d, results const& r) {
    return between(d, r, D, B);
}
cplx fo::get_complex_vbd(dev const& d, results const& r) {
    return between(d, r, B, D);
}
cplx fo::get_complex_vsg(dev const& d, results const& r) {
    return between(d, r, S, G);
}
cplx fo::get_complex_vgb(dev const& d, results const& r) {
    return between(d, r, G, B);
}
cplx fo::get_complex_vbg(dev const& d, results const& r) {
    return between(d, r, B, G);
}
cplx fo::get_complex_vsb(dev const& d, results const& r) {
    return between(d, r, S, B);
}
// Measured at the internal nodes, which leaves out the drops across the series conductances. The
// order of the nodes differs among these readers: here it is Di minus G, but get_complex_vpgs is G
// minus Si.
cplx fo::get_complex_vpdg(dev const& d, results const& r) {
    return between(d, r, Di, G);
}
cplx fo::get_complex_vpds(dev const& d, results const& r) {
    return between(d, r, Di, Si);
}
cplx fo::get_complex_vpdb(dev const& d, results const& r) {
    return between(d, r, Di, B);
}
cplx fo::get_complex_vpgs(dev const& d, results const& r) {
    return between(d, r, G, Si);
}
cplx fo::get_complex_vpsb(dev const& d, results const& r) {
    return between(d, r, Si, B);
}

// ---- quasi-static currents
// -------------------------------------------------------------------------

cplx fo::get_complex_drain_current(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    cplx const jw(0.0, r.omega);
    // The conductive branches are written from Di to Si, G and B, and the capacitive ones follow
    // the terms of the drain charge. bsim3::update_dmu pairs the same slots with the same
    // differences, so a slot must not be moved to another pair of nodes in one place alone.
    return b.gdds * between(d, r, Di, Si) + b.gdgd * between(d, r, G, Di) +
           b.gdbd * between(d, r, B, Di) +
           jw * (b.cddg * between(d, r, Di, G) + b.cddb * between(d, r, Di, B) +
                 b.cdds * between(d, r, Di, Si));
}
cplx fo::get_complex_gate_current(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    cplx const jw(0.0, r.omega);
    // The gate has no conductive branch: its current is pure displacement current and vanishes at
    // omega = 0.
    return jw * (b.cggb * between(d, r, G, B) + b.cggd * between(d, r, G, Di) +
                 b.cggs * between(d, r, G, Si));
}
cplx fo::get_complex_bulk_current(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    cplx const jw(0.0, r.omega);
    // gs_BG is the gate's influence on the substrate current, which is why a G to B difference
    // appears in the conductive part of the bulk current.
    return b.gs_BG * between(d, r, G, B) + b.gbbd * between(d, r, B, Di) +
           b.gbbs * between(d, r, B, Si) +
           jw * (b.cbbg * between(d, r, B, G) + b.cbbd * between(d, r, B, Di) +
                 b.cbbs * between(d, r, B, Si));
}
cplx fo::get_complex_source_current(dev const& d, results const& r) {
    // No source slots are used: Kirchhoff's current law gives the source from the other three.
    // With 2 mA into the drain, nothing into the gate and 1 uA into the bulk, the result is -2.001
    // mA.
    return -(get_complex_drain_current(d, r) + get_complex_gate_current(d, r) +
             get_complex_bulk_current(d, r));
}

// ---- non-quasi-static currents: the device's own admittance
// ---------------------------------------

cplx fo::get_complex_drain_acnqs_current(dev const& d, results const& r) {
    // The extra current is the sum of the D and Di rows. The D row holds series conductances,
    // which compute_acnqs_values sets to zero in the difference, so the Di row supplies the value.
    return get_complex_drain_current(d, r) + admittance_current(of(d), d, r, D, Di);
}
cplx fo::get_complex_gate_acnqs_current(dev const& d, results const& r) {
    return get_complex_gate_current(d, r) + admittance_current(of(d), d, r, G, G);
}
cplx fo::get_complex_bulk_acnqs_current(dev const& d, results const& r) {
    return get_complex_bulk_current(d, r) + admittance_current(of(d), d, r, B, B);
}
cplx fo::get_complex_source_acnqs_current(dev const& d, results const& r) {
    // compute_acnqs_values builds the Si row as the negative sum of the gate, bulk and Di rows, so
    // the four non-quasi-static currents still add up to zero.
    return get_complex_source_current(d, r) + admittance_current(of(d), d, r, S, Si);
}

cplx fo::get_complex_id(dev const& d, results const& r) {
    // The choice is made again at each read from the device's setting, not from whether admittance
    // values exist; the size test in admittance_current covers a device that has the model on but
    // holds no values yet.
    return acnqs(of(d)) ? get_complex_drain_acnqs_current(d, r) : get_complex_drain_current(d, r);
}
cplx fo::get_complex_ig(dev const& d, results const& r) {
    return acnqs(of(d)) ? get_complex_gate_acnqs_current(d, r) : get_complex_gate_current(d, r);
}
cplx fo::get_complex_ib(dev const& d, results const& r) {
    return acnqs(of(d)) ? get_complex_bulk_acnqs_current(d, r) : get_complex_bulk_current(d, r);
}
cplx fo::get_complex_is(dev const& d, results const& r) {
    return acnqs(of(d)) ? get_complex_source_acnqs_current(d, r) : get_complex_source_current(d, r);
}
cplx fo::get_complex_power(dev const& d, results const& r) {
    // Sums voltage times current over the four external pins. Since the source current is minus
    // the sum of the other three, adding the same offset to the four phasors leaves the power
    // unchanged.
    return phasor(d, r, D) * get_complex_drain_current(d, r) +
           phasor(d, r, G) * get_complex_gate_current(d, r) +
           phasor(d, r, S) * get_complex_source_current(d, r) +
           phasor(d, r, B) * get_complex_bulk_current(d, r);
}

// ---- the complex table
// -----------------------------------------------------------------------------

void declare_bsim3_complex_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    struct row {
        char const* name;
        complex_output reader;
        char const* unit;
        char const* description;
    };
    auto add = [](builder& b, row const& r) {
        // The name goes in before pending() is taken, so that the fields set below land on the
        // entry just named.
        b(r.name);
        gd::output_parameter& e = b.pending();
        e.reader = r.reader;
        // The tag has to agree with the type of the reader stored above, which returns a complex
        // value.
        e.value_type = gd::output_parameter::csComplex;
        e.unit = r.unit;
        e.description = r.description;
    };
    {
        builder pins(table, builder::evPinCurrent);
        // Keyed by the bare pin letter; the variable table below offers the same four readers as
        // id, ig, is and ib, so both routes give the same number.
        for (row const& r : {
                 row{"d", &fo::get_complex_id, "amps", "total drain current"},
                 row{"g", &fo::get_complex_ig, "amps", "total gate current"},
                 row{"s", &fo::get_complex_is, "amps", "total source current"},
                 row{"b", &fo::get_complex_ib, "amps", "total bulk current"},
             }) {
            add(pins, r);
        }
        pins.finish_parameter();
    }
    {
        builder power(table, builder::evPower);
        // The power entry has no name, so its fields are set directly on pending(). The conversion
        // stores the reader as the same complex_output type that the rows use.
        power.pending().reader = complex_output(&fo::get_complex_power);
        power.pending().value_type = gd::output_parameter::csComplex;
        power.pending().unit = "watts";
        power.pending().description = "total device power";
        power.finish_parameter();
    }
    {
        builder vars(table, builder::evVariable);
        for (row const& r : {
                 row{"id", &fo::get_complex_id, "amps", "total drain current"},
                 row{"ig", &fo::get_complex_ig, "amps", "total gate current"},
                 row{"is", &fo::get_complex_is, "amps", "total source current"},
                 row{"ib", &fo::get_complex_ib, "amps", "total bulk current"},
                 row{"vgs", &fo::get_complex_vgs, "volts", "gate-source voltage"},
                 row{"vds", &fo::get_complex_vds, "volts", "drain-source voltage"},
                 row{"vbs", &fo::get_complex_vbs, "volts", "bulk-source voltage"},
                 row{"p", &fo::get_complex_power, "watts", "power dissipated"},
                 row{"vpdg", &fo::get_complex_vpdg, "volts",
                     "voltage across internal drain and gate"},
                 row{"vpds", &fo::get_complex_vpds, "volts",
                     "voltage across internal drain and internal source"},
                 row{"vpdb", &fo::get_complex_vpdb, "volts",
                     "voltage across internal drain and bulk"},
                 row{"vpgs", &fo::get_complex_vpgs, "volts",
                     "voltage across gate and internal source"},
                 row{"vpsb", &fo::get_complex_vpsb, "volts",
                     "voltage across internal source and bulk"},
                 row{"vdg", &fo::get_complex_vdg, "volts", "drain-gate voltage"},
                 row{"vgd", &fo::get_complex_vgd, "volts", "gate-drain voltage"},
                 row{"vsd", &fo::get_complex_vsd, "volts", "source-drain voltage"},
                 row{"vdb", &fo::get_complex_vdb, "volts", "drain-bulk voltage"},
                 row{"vbd", &fo::get_complex_vbd, "volts", "bulk-drain voltage"},
                 row{"vsg", &fo::get_complex_vsg, "volts", "source-gate voltage"},
                 row{"vgb", &fo::get_complex_vgb, "volts", "gate-bulk voltage"},
                 row{"vbg", &fo::get_complex_vbg, "volts", "bulk-gate voltage"},
                 row{"vsb", &fo::get_complex_vsb, "volts", "source-bulk voltage"},
             }) {
            add(vars, r);
        }
        vars.finish_parameter();
    }
    using fn = bsim3::noise;
    // A noise mechanism with two readers: its source as a current density and its contribution as
    // a voltage density, which is why the two tables below use different units.
    struct noise_row {
        char const* name;
        real_output source;
        real_output contribution;
        char const* description;
        bool flicker;
    };
    // One list feeds both noise tables, which keeps their names, order and flicker marks in step.
    noise_row const noise_rows[] = {
        {"rd", &fn::get_rd_i, &fn::get_rd_v, "rd thermal noise", false},
        {"rs", &fn::get_rs_i, &fn::get_rs_v, "rs thermal noise", false},
        {"id", &fn::get_id_i, &fn::get_id_v, "id thermal noise", false},
        {"sh", &fn::get_sh_i, &fn::get_sh_v, "shot noise", false},
        {"fn", &fn::get_fn_i, &fn::get_fn_v, "flicker noise", true},
    };
    {
        builder sources(table, builder::evNoiseCurrent);
        for (noise_row const& n : noise_rows) {
            add_noise_output(sources, n.name, n.source, "amp^2/hz", n.description, n.flicker);
        }
        sources.finish_parameter();
    }
    builder contributions(table, builder::evNoiseVoltage);
    for (noise_row const& n : noise_rows) {
        add_noise_output(contributions, n.name, n.contribution, "volt^2/hz", n.description,
                         n.flicker);
    }
    // The total appears among the contributions only and has no counterpart in the source table;
    // the flicker argument is left to its default.
    add_noise_output(contributions, "total", &fn::get_total, "volt^2/hz", "total noise");
    contributions.finish_parameter();
}

} // namespace voltaic::plugin::device
