// The Mextram transistor's real-valued outputs: its terminal currents (with the currents of
// the extrinsic charges), power, branch voltages and currents, the small-signal quantities
// of the last evaluation, the derived gain and output conductance, the operating region and
// the temperatures. The cells hold the values of the m devices in parallel in node terms, so
// the getters read them as they are; per-device values are scaled by m here.
#include "voltaic/devpack_mextram/mextram.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/model.h>

#include <cmath>
#include <string>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using M = mextram;

namespace {

// Marks a derived value that could not be computed. It is recognised by exact comparison, so it
// must not pass through arithmetic before that test.
constexpr double csSentinel = 1.654321e38;

// The cast is unchecked: the getters may only be called with a mextram device.
M const& as_m(vd::device const& d) {
    return static_cast<M const&>(d);
}
double cell(vd::device const& d, M::et_cell c) {
    return as_m(d).cell(c);
}
// V(a) - V(b) as solved, with no sign change for the polarity; get_region applies its own.
double volts(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return real_node(r, d.node(a)) - real_node(r, d.node(b));
}
double ddt(vd::device const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return r.dvdt(d.node(a), d.node(b));
}
// The getters hold a const device, so the cast is needed to reach is_selfheating.
bool heating(vd::device const& d) {
    return const_cast<vd::device&>(d).is_selfheating();
}
// Without self-heating the rate is 0 and the csDT node is not looked up, so the temperature terms
// of the total currents drop out.
double dt_rate(vd::device const& d, results const& r) {
    return heating(d) ? r.dvdt(d.node(M::csDT), 0) : 0.0;
}

// The static terminal currents.
double ic_static(vd::device const& d) {
    // Sums the branch currents at the collector side. XIBR, ISF and XISUB each appear in two of
    // the four static terminal currents with opposite signs, so they cancel in the sum over the
    // terminals; a sign changed here must be changed in its partner as well.
    return cell(d, M::cell_I_IC1C2) - cell(d, M::cell_I_IBR) - cell(d, M::cell_I_XIBR) -
           cell(d, M::cell_I_ISF);
}
double ib_static(vd::device const& d) {
    return cell(d, M::cell_I_XIBR) + cell(d, M::cell_I_RB) + cell(d, M::cell_I_XISUB);
}
// The current through the emitter resistance already contains everything that flows into the inner
// emitter node.
double ie_static(vd::device const& d) {
    return cell(d, M::cell_I_RE);
}
double is_static(vd::device const& d) {
    return cell(d, M::cell_I_ISF) - cell(d, M::cell_I_ISUB) - cell(d, M::cell_I_XISUB);
}

// Adds the displacement currents that the static sum leaves out. They are subtracted because a
// charge that grows with its base-collector or substrate-collector voltage draws current out of
// the collector. Charges that depend on temperature add a term of dQ/dT times the heating rate.
double get_ic_total(vd::device const& d, results const& r) {
    return ic_static(d) - cell(d, M::cell_cbco) * ddt(d, r, M::csB, M::csC) -
           cell(d, M::cell_dXQX_dVbc3) * ddt(d, r, M::csB, M::csC3) -
           cell(d, M::cell_dQX_dVb1c4) * ddt(d, r, M::csB1, M::csC4) -
           cell(d, M::cell_dQTS_dVsc1) * ddt(d, r, M::csS, M::csC1) -
           (cell(d, M::cell_dXQX_dVT) + cell(d, M::cell_dQX_dVT) + cell(d, M::cell_dQTS_dVT)) *
               dt_rate(d, r);
}
// The charge QX between B1 and C4 is absent here on purpose: its current reaches the base terminal
// through the base resistance and is already part of I_RB. Only charges tied directly to the outer
// base node need adding.
double get_ib_total(vd::device const& d, results const& r) {
    return ib_static(d) + cell(d, M::cell_cbco) * ddt(d, r, M::csB, M::csC) +
           cell(d, M::cell_cbeo) * ddt(d, r, M::csB, M::csE) +
           cell(d, M::cell_dXQX_dVbc3) * ddt(d, r, M::csB, M::csC3) +
           cell(d, M::cell_dXQX_dVT) * dt_rate(d, r);
}
// Only the overlap capacitance between the outer base and emitter nodes bypasses the emitter
// resistance, so it is the one term to add.
double get_ie_total(vd::device const& d, results const& r) {
    return ie_static(d) - cell(d, M::cell_cbeo) * ddt(d, r, M::csB, M::csE);
}
// The terms in QTS are the ones get_ic_total subtracts, with the sign reversed, so the substrate
// charge moves current between these two terminals only.
double get_is_total(vd::device const& d, results const& r) {
    return is_static(d) + cell(d, M::cell_dQTS_dVsc1) * ddt(d, r, M::csS, M::csC1) +
           cell(d, M::cell_dQTS_dVT) * dt_rate(d, r);
}
double get_ic(vd::device const& d, results const&) {
    return ic_static(d);
}
double get_ib(vd::device const& d, results const&) {
    return ib_static(d);
}
double get_ie(vd::device const& d, results const&) {
    return ie_static(d);
}
double get_is(vd::device const& d, results const&) {
    return is_static(d);
}
// power() is the figure of one device, unlike the cells, and so needs the factor m.
double get_p(vd::device const& d, results const&) {
    return as_m(d).multiplicity() * as_m(d).power();
}
// Both currents hold m devices, so m cancels: 1 mA over 10 uA gives 100. A base current of
// practically nothing returns 0 instead of a huge or infinite ratio.
double get_betadc(vd::device const& d, results const&) {
    double const ib = ib_static(d);
    return std::fabs(ib) > 3e-39 ? ic_static(d) / ib : 0.0;
}

// The derived small-signal quantities of one device, from its cells (which hold m devices).
struct derived {
    // Conductances, capacitances, one ratio (betaac) and one frequency (ft). A field that
    // small_signal did not reach holds csSentinel.
    double gm, gpi, go, betaac, cbe, cbc, gmu, ft;
};
// Linearises the inner transistor and eliminates the inner collector node C2, then follows a unit
// of collector current through the resistances to get the transit time. Each getter that needs one
// field runs the whole calculation again; nothing is cached.
derived small_signal(vd::device const& d) {
    M const& t = as_m(d);
    double const m = t.multiplicity();
    // Brings a cell back to one device. With m = 0 each cell reads as 0, which avoids the division
    // by zero.
    auto c = [&](M::et_cell k) { return m != 0.0 ? t.cell(k) / m : 0.0; };
    // The avalanche cells carry the opposite sign to the published current (see the -1 of the
    // "iavl" row), so their derivatives are negated here.
    double const H = -c(M::cell_dIAVL_dVb2e1), I = -c(M::cell_dIAVL_dVb2c1),
                 J = -c(M::cell_dIAVL_dVb2c2);
    double const gx = c(M::cell_dIN_dVb2e1), gy = c(M::cell_dIN_dVb2c2), gz = c(M::cell_dIN_dVb2c1);
    double const gpix = c(M::cell_dIBF_dVb2e1), gpiy = c(M::cell_dIBF_dVb2c2),
                 gpiz = c(M::cell_dIBF_dVb2c1), sgpi = c(M::cell_dSIB1_dVb1e1);
    double const gmin = t.gmin_value();
    double grcvy = c(M::cell_dIC1C2_dVb2c2);
    double grcvz = c(M::cell_dIC1C2_dVb2c1);
    // A zero epilayer conductance is replaced by gmin, because den and e8 depend on grcvy. The
    // "grcvy" and "grcvz" outputs make the same replacement.
    grcvy = grcvy == 0.0 ? gmin : grcvy;
    grcvz = grcvz == 0.0 ? gmin : grcvz;
    double const dw = c(M::cell_dIB1B2_dVb1e1); // dIB1B2/dVb1b2
    // With no base conductance rbv is 0, and e4, e5 and e6 below vanish with it.
    double const rbv = dw != 0.0 ? 1.0 / dw : 0.0;
    // The cell for Vb2e1 is taken with Vb1e1 held, so raising Vb2e1 also lowers Vb1b2. Adding dw
    // removes that part and leaves the derivative at constant Vb1b2.
    double const grbvx = c(M::cell_dIB1B2_dVb2e1) + dw, grbvy = c(M::cell_dIB1B2_dVb2c2),
                 grbvz = c(M::cell_dIB1B2_dVb2c1);
    double const cbex = c(M::cell_dQBE_dVb2e1), cbey = c(M::cell_dQBE_dVb2c2),
                 cbez = c(M::cell_dQBE_dVb2c1), cbcx = c(M::cell_dQBC_dVb2e1),
                 cbcy = c(M::cell_dQBC_dVb2c2), cbcz = c(M::cell_dQBC_dVb2c1),
                 scbe = c(M::cell_dSQTE_dVb1e1), cbcex = c(M::cell_dQX_dVb1c4),
                 xcbcex = c(M::cell_dXQX_dVbc3), gmuex = c(M::cell_dIBR_dVb1c4),
                 xgmuex = c(M::cell_dXIBR_dVbc3);
    // The overlap capacitances and the resistances below are already values of one device, so they
    // do not go through c().
    double const CBEO = t.cbeo_one(), CBCO = t.cbco_one();
    double const RE = t.element(M::esRE).v, RBC = t.element(M::esRBC).v,
                 RCC = t.element(M::esRCC).v, RCBLX = t.element(M::esRCBLX).v,
                 RCBLI = t.element(M::esRCBLI).v;
    // Each field starts as the sentinel, so an early return leaves the values found so far and
    // marks the rest.
    derived r{csSentinel, csSentinel, csSentinel, csSentinel,
              csSentinel, csSentinel, csSentinel, csSentinel};
    // Current balance at C2: the epilayer current must equal the transfer current plus the
    // avalanche current. Solving it for the change of Vb2c2 divides by den, so when den vanishes
    // none of the fields can be computed.
    double const den = grcvy - J - gy;
    if (std::fabs(den) < 3e-39) {
        return r;
    }
    // The change of collector current when Vb2e1 and Vb2c1 move together, that is with C1 and E1
    // held. If the avalanche terms, gy and gz are all 0 this reduces to gx: a gx of 40 mS gives a
    // gm of 40 mS.
    r.gm = ((-J - gy) * grcvz + (I + gz + H + gx) * grcvy) / den;
    // ey and au give the change of Vb2c2 per volt of Vb2e1 and of Vb2c1. Every later use of them
    // is the chain rule through the eliminated node.
    double const ey = (H + gx) / den;
    double const au = (I + gz - grcvz) / den;
    // ey + au appears because both junction voltages move by the same amount while C1 and E1 are
    // held.
    r.gpi = gpiz + sgpi - (H + I) + gpix + (ey + au) * (gpiy - J);
    // The test is relative to gm, which keeps the ratio below about 3.3e38 in size. Otherwise
    // betaac stays at the sentinel.
    r.betaac = std::fabs(r.gpi) > 3e-39 * std::fabs(r.gm) ? r.gm / r.gpi : csSentinel;
    // Minus the change of collector current per volt of Vb2c1 at constant Vb2e1, since a rising
    // collector lowers Vb2c1. It equals -e2 below.
    r.go = (grcvz * (J + gy) - (I + gz) * grcvy) / den;
    r.cbe = scbe + CBEO + cbex + cbcx + ey * (cbcy + cbey);
    // Derivatives with respect to Vb2c1 at constant Vb2e1: the direct part plus the part that
    // arrives through Vb2c2. The extrinsic and overlap parts are added afterwards.
    double const cbcintr = (cbcy + cbey) * au + cbcz;
    double const gmuintr = (gpiy - J) * au + gpiz - I;
    r.gmu = gmuintr + xgmuex + gmuex;
    r.cbc = cbcintr + CBCO + cbcex + xcbcex;
    // The emitter and extrinsic resistances the transit time sees.
    double const R3 = RCC + RCBLX + RCBLI;
    // From here the currents are written as changes per volt of Vb2c1, Vb2c2 and Vb2e1; e2 is the
    // collector current for Vb2c1 with C2 eliminated.
    double const e2 = grcvy * au + grcvz;
    // e4, e5 and e6 are the change of the drop Vb1b2 per volt of Vb2c1, Vb2c2 and Vb2e1. They
    // follow from equating the current through the variable base resistance to the inner base
    // current less the avalanche current.
    double const e4 = rbv * (gpiz - I - grbvz);
    double const e5 = rbv * (gpiy - J - grbvy);
    double const e6 = rbv * (gpix - H - grbvx);
    // ap and aq collect the emitter current per volt of Vb2c2 and of Vb2e1. The sidewall
    // conductance acts on Vb1e1, so it sees Vb2e1 plus the drop Vb1b2, hence the e5 and e6 + 1
    // factors; gx is added to aq in E0.
    double const ap = gy + e5 * sgpi + gpiy;
    double const aq = (e6 + 1.0) * sgpi + gpix;
    // Holds the outer collector-emitter voltage constant and includes the drops over R3 and RE.
    // Then Vb2c1 changes by E0 times the change of Vb2e1. With all these resistances at 0, u and
    // E0 are both 1 and the two voltages move together.
    double const u = 1.0 - e2 * R3 - (gz + sgpi * e4 + gpiz + au * ap) * RE;
    double D = 0.0;
    double E = 0.0;
    // When u vanishes the ratio E0 is unbounded: Vb2e1 stays put (D = 0) and Vb2c1 alone carries
    // the current, which gives E = 1 / e2.
    if (std::fabs(u) < 3e-39) {
        if (std::fabs(e2) < 3e-39 || std::fabs(grcvy) < 3e-39) {
            return r;
        }
        E = 1.0 / e2;
    } else {
        double const E0 = (R3 * grcvy * ey + 1.0 + (gx + aq + ap * ey) * RE) / u;
        // The collector current per volt of Vb2e1 under that condition. Its reciprocal D is the
        // change of Vb2e1 per ampere, and E is the change of Vb2c1 per ampere.
        double const e2p = e2 * E0 + grcvy * ey;
        // On this exit only ft is left at the sentinel; the conductances and capacitances are
        // already set.
        if (std::fabs(e2p) < 3e-39 || std::fabs(grcvy) < 3e-39 || 1.0 / e2p == csSentinel) {
            return r;
        }
        D = 1.0 / e2p;
        E = E0 * D;
    }
    // The change of Vb2c2 per ampere, from the epilayer relation 1 = grcvy * e8 + grcvz * E. This
    // division is why grcvy was tested above.
    double const e8 = (1.0 - grcvz * E) / grcvy;
    // The change of Vb1b2 per ampere, from the three voltage changes just found.
    double const e6p = e5 * e8 + e6 * D + e4 * E;
    // The change of Vb1c4 per ampere: Vb1b2 plus Vb2c1, less the drop the collector current makes
    // over RCBLI.
    double const rex = E - RCBLI + e6p;
    double const xrex =
        E - (RCBLX + RCBLI) +
        ((sgpi * e4 + gpiz - I) * E + (aq - H) * D + (e5 * sgpi + gpiy - J) * e8) * RBC;
    // The intrinsic part of the transit time: each capacitance times the change of its voltage per
    // ampere. D + e6p is the change of Vb1e1, the voltage across the sidewall capacitance.
    double const taut =
        (cbcz + cbez) * E + (cbex + cbcx) * D + (cbcy + cbey) * e8 + (D + e6p) * scbe;
    double const tau = cbcex * rex + xcbcex * xrex + taut + (xrex - RCC) * (CBCO + CBEO);
    // ft = 1 / (2 pi tau), the constant being 1 / (2 pi): a tau of 10 ps gives about 15.9 GHz. A
    // tau that is negative or practically 0 returns a fixed very large frequency instead.
    r.ft = tau < 3e-39 ? 1.7e36 : 0.15915494309189535 / tau;
    return r;
}

// The variable base and epilayer resistances of the m devices.
double rbv_total(vd::device const& d) {
    // The cell already sums m devices, so its reciprocal is the parallel resistance and must not
    // be divided by m again. No conductance reads as 0 Ohm.
    double const g = cell(d, M::cell_dIB1B2_dVb1e1);
    return g != 0.0 ? 1.0 / g : 0.0;
}
// Averages the resistances seen through the two voltages. The current rises with Vb2c2 and falls
// with Vb2c1, hence the minus sign: derivatives of 0.01 and -0.01 Mho give 50 + 50 = 100 Ohm.
double rcv_total(vd::device const& d) {
    double const y = cell(d, M::cell_dIC1C2_dVb2c2);
    double const z = cell(d, M::cell_dIC1C2_dVb2c1);
    return (y != 0.0 ? 0.5 / y : 0.0) - (z != 0.0 ? 0.5 / z : 0.0);
}

// A per-device quantity times m; the sentinel stays as it is.
double times_m(vd::device const& d, double v) {
    // For values that grow with the number of parallel devices. betaac and ft are the same for one
    // device or many and are returned without it.
    return v == csSentinel ? v : as_m(d).multiplicity() * v;
}

// Codes: 0 cutoff, 1 forward active, 2 reverse active, 3 saturation, 4 breakdown. The sign s turns
// the voltages of a p-type device into those of an n-type one, so a p-type Vbe of -0.8 V is tested
// as 0.8 V. The junction tests use the inner nodes; the substrate test uses the terminals.
std::int32_t get_region(vd::device const& d, results const& r) {
    double const s = as_m(d).n_type() ? 1.0 : -1.0;
    double const vbe = s * volts(d, r, M::csB2, M::csE1);
    double const vbc = s * volts(d, r, M::csB2, M::csC2);
    double const vcs = s * volts(d, r, M::csC, M::csS);
    granite::circuit::model const* card = d.model_card();
    // The absolute value makes the sign of the model parameter irrelevant. Without a model card
    // the limit is 1e30 V, which no real bias reaches.
    auto limit = [&](std::uint64_t id) {
        return card != nullptr ? std::fabs(card->get_double_parameter(id)) : 1e30;
    };
    // Tested first, so breakdown takes precedence over the region that the junction signs alone
    // would give.
    if (vbe < -limit(M::evMod_vebmax) || vbc <= -limit(M::evMod_vcbmax) ||
        vcs <= -limit(M::evMod_vscmax)) {
        return 4;
    }
    if (vbe < 0.0) {
        return vbc > 0.0 ? 2 : 0;
    }
    // For example, an n-type device with Vbe = 0.8 V and Vbc = -2 V ends here. A Vbc of exactly 0
    // still counts as forward active.
    if (vbe >= 0.0 && vbc <= 0.0) {
        return 1;
    }
    if (vbe >= 0.0 && vbc > 0.0) {
        return 3;
    }
    // Reached only when a voltage is NaN, because every comparison above is then false; it reads
    // as cutoff.
    return 0;
}
// The names must follow the codes of get_region, which returns 0 to 4.
std::string get_region_str(vd::device const& d, results const& r) {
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
std::string get_model(vd::device const& d, results const&) {
    return d.model_name();
}

// The divisor of the current densities. The terminal currents hold m devices as well, so m
// cancels: 12 mA with m = 2 and area 3 gives 2 mA per unit area.
double scaled_area(vd::device const& d) {
    return as_m(d).multiplicity() * as_m(d).area();
}

using reader = double (*)(vd::device const&, results const&);

// A template because the readers return a double, an integer or a string. Nothing here checks that
// type matches the return type of f, so the caller must pair them. b(name) comes first: the lines
// after it fill the entry it leaves pending.
template <typename Reader>
void add(gd::output_parameter_table_easy_init& b, char const* name, Reader f, std::uint32_t type,
         char const* unit, char const* description, bool init, char const* second = "") {
    b(name);
    gd::output_parameter& e = b.pending();
    e.reader = f;
    e.value_type = type;
    e.unit = unit;
    e.description = description;
    e.label = second;
    e.out_with_init = init;
}

} // namespace

// Fills the table through three builders in turn: terminal currents, power and named variables.
// Each builder needs its finish_parameter after its last entry.
void declare_mextram_real_outputs(gd::output_parameter_table& table) {
    using builder = gd::output_parameter_table_easy_init;
    constexpr std::uint32_t csReal = gd::output_parameter::csReal;
    constexpr std::uint32_t csInt = 3;
    constexpr std::uint32_t csText = 5;
    {
        // The pins read the totals with displacement currents, while the variables "ic" to "is"
        // below read the static sums.
        builder pins(table, builder::evPinCurrent);
        add(pins, "c", &get_ic_total, csReal, "A", "total collector current", false);
        add(pins, "b", &get_ib_total, csReal, "A", "total base current", false);
        add(pins, "e", &get_ie_total, csReal, "A", "total emitter current", false);
        add(pins, "s", &get_is_total, csReal, "A", "substrate current", false);
        pins.finish_parameter();
    }
    {
        // This entry is filled by hand because it has no name. The same getter serves the variable
        // "p", labelled "power".
        builder power(table, builder::evPower);
        power.pending().reader = static_cast<reader>(&get_p);
        power.pending().value_type = csReal;
        power.pending().unit = "watts";
        power.pending().description = "power dissipated";
        power.finish_parameter();
    }
    builder v(table, builder::evVariable);
    add(v, "ic", &get_ic, csReal, "A", "total collector current", true);
    add(v, "ib", &get_ib, csReal, "A", "total base current", true);
    add(v, "ie", &get_ie, csReal, "A", "total emitter current", true);
    add(v, "is", &get_is, csReal, "A", "total substrate current", true);
    add(v, "betadc", &get_betadc, csReal, "A/A", "", true);
    // Node voltage differences: no polarity factor.
    struct pair_row {
        char const* name;
        std::uint64_t a, b;
        bool init;
    };
    // The row order is the index used by the getters. The table is static so that the captureless
    // lambdas below can refer to it.
    static constexpr pair_row csPairs[] = {
        {"vbe", M::csB, M::csE, true},      {"vbc", M::csB, M::csC, true},
        {"vbs", M::csB, M::csS, true},      {"vce", M::csC, M::csE, true},
        {"vse", M::csS, M::csE, false},     {"vsc", M::csS, M::csC, false},
        {"vcs", M::csC, M::csS, false},     {"vb2e1", M::csB2, M::csE1, false},
        {"vb2c2", M::csB2, M::csC2, false}, {"vb2c1", M::csB2, M::csC1, false},
        {"vb1c1", M::csB1, M::csC1, false}, {"vc4c1", M::csC4, M::csC1, false},
        {"vc3c4", M::csC3, M::csC4, false}, {"ve1e", M::csE1, M::csE, false},
        {"vsc1", M::csS, M::csC1, false},   {"vsc3", M::csS, M::csC3, false},
        {"vsc4", M::csS, M::csC4, false}};
    // Each pair needs a getter of its own: one per row, made from the row's index.
    using getter = double (*)(vd::device const&, results const&);
    // A reader is a plain function pointer and cannot capture k, so the macro writes the row
    // number into each lambda.
    static constexpr getter csPairGetters[] = {
#define MEXTRAM_PAIR(k)                                                                            \
    [](vd::device const& d, results const& r) { return volts(d, r, csPairs[k].a, csPairs[k].b); }
        MEXTRAM_PAIR(0),  MEXTRAM_PAIR(1),  MEXTRAM_PAIR(2),  MEXTRAM_PAIR(3),  MEXTRAM_PAIR(4),
        MEXTRAM_PAIR(5),  MEXTRAM_PAIR(6),  MEXTRAM_PAIR(7),  MEXTRAM_PAIR(8),  MEXTRAM_PAIR(9),
        MEXTRAM_PAIR(10), MEXTRAM_PAIR(11), MEXTRAM_PAIR(12), MEXTRAM_PAIR(13), MEXTRAM_PAIR(14),
        MEXTRAM_PAIR(15), MEXTRAM_PAIR(16)
#undef MEXTRAM_PAIR
    };
    // Catches a row added without its getter, or the reverse. It compares only the counts, so a
    // repeated or skipped number in the macro list would pass.
    static_assert(std::size(csPairs) == std::size(csPairGetters));
    for (std::size_t k = 0; k < std::size(csPairs); ++k) {
        add(v, csPairs[k].name, csPairGetters[k], csReal, "V", "", csPairs[k].init);
    }
    // Currents and small-signal values that are one cell each.
    struct cell_row {
        char const* name;
        M::et_cell cell;
        // Multiplies the cell when it is read; only "iavl" uses -1.
        double sign;
        char const* unit;
    };
    // The values already cover all m devices, so no factor m is applied. "cts" and "ccs" read the
    // same cell under two names.
    static constexpr cell_row csCells[] = {
        {"in", M::cell_I_IN, 1.0, "A"},
        {"ic1c2", M::cell_I_IC1C2, 1.0, "A"},
        {"ib1b2", M::cell_I_IB1B2, 1.0, "A"},
        {"sib1", M::cell_I_SIB1, 1.0, "A"},
        {"ibr", M::cell_I_IBR, 1.0, "A"},
        {"xibr", M::cell_I_XIBR, 1.0, "A"},
        {"iavl", M::cell_I_IAVL, -1.0, "A"},
        {"isub", M::cell_I_ISUB, 1.0, "A"},
        {"xisub", M::cell_I_XISUB, 1.0, "A"},
        {"isf", M::cell_I_ISF, 1.0, "A"},
        {"ire", M::cell_I_RE, 1.0, "A"},
        {"irbc", M::cell_I_RB, 1.0, "A"},
        {"ircblx", M::cell_I_RCBLX, 1.0, "A"},
        {"ircbli", M::cell_I_RCBLI, 1.0, "A"},
        {"ircc", M::cell_I_RC, 1.0, "A"},
        {"gx", M::cell_dIN_dVb2e1, 1.0, "Mho"},
        {"gy", M::cell_dIN_dVb2c2, 1.0, "Mho"},
        {"gz", M::cell_dIN_dVb2c1, 1.0, "Mho"},
        {"sgpi", M::cell_dSIB1_dVb1e1, 1.0, "Mho"},
        {"gpix", M::cell_dIBF_dVb2e1, 1.0, "Mho"},
        {"gpiy", M::cell_dIBF_dVb2c2, 1.0, "Mho"},
        {"gpiz", M::cell_dIBF_dVb2c1, 1.0, "Mho"},
        {"gmux", M::cell_dIAVL_dVb2e1, 1.0, "Mho"},
        {"gmuy", M::cell_dIAVL_dVb2c2, 1.0, "Mho"},
        {"gmuz", M::cell_dIAVL_dVb2c1, 1.0, "Mho"},
        {"gmuex", M::cell_dIBR_dVb1c4, 1.0, "Mho"},
        {"xgmuex", M::cell_dXIBR_dVbc3, 1.0, "Mho"},
        {"gs", M::cell_dISUB_dVb1c4, 1.0, "Mho"},
        {"xgs", M::cell_dXISUB_dVbc3, 1.0, "Mho"},
        {"gsf", M::cell_dISF_dVsc1, 1.0, "Mho"},
        {"scbe", M::cell_dSQTE_dVb1e1, 1.0, "F"},
        {"cbex", M::cell_dQBE_dVb2e1, 1.0, "F"},
        {"cbey", M::cell_dQBE_dVb2c2, 1.0, "F"},
        {"cbez", M::cell_dQBE_dVb2c1, 1.0, "F"},
        {"cbcx", M::cell_dQBC_dVb2e1, 1.0, "F"},
        {"cbcy", M::cell_dQBC_dVb2c2, 1.0, "F"},
        {"cbcz", M::cell_dQBC_dVb2c1, 1.0, "F"},
        {"cbcex", M::cell_dQX_dVb1c4, 1.0, "F"},
        {"xcbcex", M::cell_dXQX_dVbc3, 1.0, "F"},
        {"cb1b2", M::cell_dQB1B2_dVb1b2, 1.0, "F"},
        {"cb1b2x", M::cell_dQB1B2_dVb2e1, 1.0, "F"},
        {"cb1b2y", M::cell_dQB1B2_dVb2c2, 1.0, "F"},
        {"cb1b2z", M::cell_dQB1B2_dVb2c1, 1.0, "F"},
        {"cts", M::cell_dQTS_dVsc1, 1.0, "F"},
        {"ccs", M::cell_dQTS_dVsc1, 1.0, "F"},
        {"cbeo", M::cell_cbeo, 1.0, "F"},
        {"cbco", M::cell_cbco, 1.0, "F"},
    };
    // Numbered by row like the pair getters: a new row at the end also needs the next number here.
    static constexpr getter csCellGetters[] = {
#define MEXTRAM_CELL_GETTER(k)                                                                     \
    [](vd::device const& d, results const&) { return csCells[k].sign * cell(d, csCells[k].cell); }
        MEXTRAM_CELL_GETTER(0),  MEXTRAM_CELL_GETTER(1),  MEXTRAM_CELL_GETTER(2),
        MEXTRAM_CELL_GETTER(3),  MEXTRAM_CELL_GETTER(4),  MEXTRAM_CELL_GETTER(5),
        MEXTRAM_CELL_GETTER(6),  MEXTRAM_CELL_GETTER(7),  MEXTRAM_CELL_GETTER(8),
        MEXTRAM_CELL_GETTER(9),  MEXTRAM_CELL_GETTER(10), MEXTRAM_CELL_GETTER(11),
        MEXTRAM_CELL_GETTER(12), MEXTRAM_CELL_GETTER(13), MEXTRAM_CELL_GETTER(14),
        MEXTRAM_CELL_GETTER(15), MEXTRAM_CELL_GETTER(16), MEXTRAM_CELL_GETTER(17),
        MEXTRAM_CELL_GETTER(18), MEXTRAM_CELL_GETTER(19), MEXTRAM_CELL_GETTER(20),
        MEXTRAM_CELL_GETTER(21), MEXTRAM_CELL_GETTER(22), MEXTRAM_CELL_GETTER(23),
        MEXTRAM_CELL_GETTER(24), MEXTRAM_CELL_GETTER(25), MEXTRAM_CELL_GETTER(26),
        MEXTRAM_CELL_GETTER(27), MEXTRAM_CELL_GETTER(28), MEXTRAM_CELL_GETTER(29),
        MEXTRAM_CELL_GETTER(30), MEXTRAM_CELL_GETTER(31), MEXTRAM_CELL_GETTER(32),
        MEXTRAM_CELL_GETTER(33), MEXTRAM_CELL_GETTER(34), MEXTRAM_CELL_GETTER(35),
        MEXTRAM_CELL_GETTER(36), MEXTRAM_CELL_GETTER(37), MEXTRAM_CELL_GETTER(38),
        MEXTRAM_CELL_GETTER(39), MEXTRAM_CELL_GETTER(40), MEXTRAM_CELL_GETTER(41),
        MEXTRAM_CELL_GETTER(42), MEXTRAM_CELL_GETTER(43), MEXTRAM_CELL_GETTER(44),
        MEXTRAM_CELL_GETTER(45), MEXTRAM_CELL_GETTER(46)
#undef MEXTRAM_CELL_GETTER
    };
    static_assert(std::size(csCells) == std::size(csCellGetters));
    for (std::size_t k = 0; k < std::size(csCells); ++k) {
        std::string const name = csCells[k].name;
        // The flag is chosen by name, so renaming one of these four rows silently loses it.
        bool const init = name == "cbeo" || name == "cbco" || name == "ccs" || name == "isub";
        add(v, csCells[k].name, csCellGetters[k], csReal, csCells[k].unit, "", init);
    }
    // Element resistances are those of one device and m of them lie in parallel: 100 Ohm with m =
    // 4 reads 25 Ohm.
    add(v, "re", static_cast<getter>([](vd::device const& d, results const&) {
            return as_m(d).element(M::esRE).v / as_m(d).multiplicity();
        }),
        csReal, "Ohm", "", true);
    add(v, "rbc", static_cast<getter>([](vd::device const& d, results const&) {
            return as_m(d).element(M::esRBC).v / as_m(d).multiplicity();
        }),
        csReal, "Ohm", "", true);
    add(v, "rcc", static_cast<getter>([](vd::device const& d, results const&) {
            return as_m(d).element(M::esRCC).v / as_m(d).multiplicity();
        }),
        csReal, "Ohm", "", true);
    struct derived_row {
        char const* name;
        getter f;
        char const* unit;
        bool init;
    };
    // Lambdas without captures convert to function pointers, so this table can be local. "xiwepi"
    // and "vb2c2star" are a length and a voltage, which do not grow with parallel devices and so
    // take no factor m.
    derived_row const derived_rows[] = {
        {"gm", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).gm); },
         "Mho", true},
        {"betaac", [](vd::device const& d, results const&) { return small_signal(d).betaac; },
         "A/A", true},
        {"go", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).go); },
         "Mho", true},
        {"gmu", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).gmu); },
         "Mho", true},
        {"gpi", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).gpi); },
         "Mho", false},
        {"rbe",
         [](vd::device const& d, results const&) {
             double const g = small_signal(d).gpi;
             // The conductances of parallel devices add: a gpi of 1 mMho with m = 2 gives 500 Ohm.
             // A zero gpi reads as 0.
             return g != 0.0 ? 1.0 / (as_m(d).multiplicity() * g) : 0.0;
         },
         "Ohm", true},
        {"cbe", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).cbe); },
         "F", true},
        {"cbc", [](vd::device const& d, results const&) { return times_m(d, small_signal(d).cbc); },
         "F", true},
        {"ft", [](vd::device const& d, results const&) { return small_signal(d).ft; }, "Hz", true},
        {"xiwepi",
         [](vd::device const& d, results const&) { return as_m(d).operating_point().xiwepi; }, "m",
         false},
        {"vb2c2star",
         [](vd::device const& d, results const&) { return as_m(d).operating_point().vb2c2star; },
         "V", false},
        {"grcvy",
         [](vd::device const& d, results const&) {
             double const g = cell(d, M::cell_dIC1C2_dVb2c2);
             // The cell holds m devices, so the fallback is m * gmin, matching the gmin per device
             // used in small_signal.
             return g != 0.0 ? g : as_m(d).multiplicity() * as_m(d).gmin_value();
         },
         "Mho", false},
        {"grcvz",
         [](vd::device const& d, results const&) {
             double const g = cell(d, M::cell_dIC1C2_dVb2c1);
             return g != 0.0 ? g : as_m(d).multiplicity() * as_m(d).gmin_value();
         },
         "Mho", false},
        {"grbvx",
         [](vd::device const& d, results const&) {
             // The same sum as grbvx in small_signal, left undivided because the output covers all
             // m devices.
             return cell(d, M::cell_dIB1B2_dVb2e1) + cell(d, M::cell_dIB1B2_dVb1e1);
         },
         "Mho", false},
        {"grbvy",
         [](vd::device const& d, results const&) { return cell(d, M::cell_dIB1B2_dVb2c2); }, "Mho",
         false},
        {"grbvz",
         [](vd::device const& d, results const&) { return cell(d, M::cell_dIB1B2_dVb2c1); }, "Mho",
         false},
        {"rbv", [](vd::device const& d, results const&) { return rbv_total(d); }, "Ohm", true},
        {"rcv", [](vd::device const& d, results const&) { return rcv_total(d); }, "Ohm", true},
        {"rcblx",
         [](vd::device const& d, results const&) {
             return as_m(d).element(M::esRCBLX).v / as_m(d).multiplicity();
         },
         "Ohm", false},
        {"rcbli",
         [](vd::device const& d, results const&) {
             return as_m(d).element(M::esRCBLI).v / as_m(d).multiplicity();
         },
         "Ohm", false},
        {"rb",
         [](vd::device const& d, results const&) {
             // The two parts are scaled differently: the fixed resistance is divided by m here,
             // while rbv_total already covers m devices.
             return as_m(d).element(M::esRBC).v / as_m(d).multiplicity() + rbv_total(d);
         },
         "Ohm", true},
        {"rc",
         [](vd::device const& d, results const&) {
             // Counts RCC and the variable epilayer part only; RCBLX and RCBLI have outputs of
             // their own.
             return as_m(d).element(M::esRCC).v / as_m(d).multiplicity() + rcv_total(d);
         },
         "Ohm", true},
    };
    for (derived_row const& r : derived_rows) {
        add(v, r.name, r.f, csReal, r.unit, "", r.init);
    }
    // The single currents and charges of one device, times m.
    struct op_row {
        char const* name;
        // A pointer to member, so one getter body serves every row.
        double M::op_values::*field;
        char const* unit;
    };
    static constexpr op_row csOp[] = {
        {"ib1", &M::op_values::ib1, "A"},   {"ib2", &M::op_values::ib2, "A"},
        {"ib3", &M::op_values::ib3, "A"},   {"iex", &M::op_values::iex, "A"},
        {"xiex", &M::op_values::xiex, "A"}, {"iqs", &M::op_values::iqs, "A"},
        {"qe", &M::op_values::qe, "C"},     {"qte", &M::op_values::qte, "C"},
        {"sqte", &M::op_values::sqte, "C"}, {"qbe", &M::op_values::qbe, "C"},
        {"qbc", &M::op_values::qbc, "C"},   {"qtc", &M::op_values::qtc, "C"},
        {"qepi", &M::op_values::qepi, "C"}, {"qb1b2", &M::op_values::qb1b2, "C"},
        {"qtex", &M::op_values::qtex, "C"}, {"xqtex", &M::op_values::xqtex, "C"},
        {"qex", &M::op_values::qex, "C"},   {"xqex", &M::op_values::xqex, "C"},
        {"qts", &M::op_values::qts, "C"}};
    // The operating point holds one device, unlike the cells, so each value is multiplied by m.
    static constexpr getter csOpGetters[] = {
#define MEXTRAM_OP(k)                                                                              \
    [](vd::device const& d, results const&) {                                                      \
        return as_m(d).multiplicity() * (as_m(d).operating_point().*csOp[k].field);                \
    }
        MEXTRAM_OP(0),  MEXTRAM_OP(1),  MEXTRAM_OP(2),  MEXTRAM_OP(3),  MEXTRAM_OP(4),
        MEXTRAM_OP(5),  MEXTRAM_OP(6),  MEXTRAM_OP(7),  MEXTRAM_OP(8),  MEXTRAM_OP(9),
        MEXTRAM_OP(10), MEXTRAM_OP(11), MEXTRAM_OP(12), MEXTRAM_OP(13), MEXTRAM_OP(14),
        MEXTRAM_OP(15), MEXTRAM_OP(16), MEXTRAM_OP(17), MEXTRAM_OP(18)
#undef MEXTRAM_OP
    };
    static_assert(std::size(csOp) == std::size(csOpGetters));
    for (std::size_t k = 0; k < std::size(csOp); ++k) {
        add(v, csOp[k].name, csOpGetters[k], csReal, csOp[k].unit, "", false);
    }
    // The value type must match the reader: csInt for the std::int32_t of get_region, csText for
    // the two string getters below.
    add(v, "region", &get_region, csInt, "region", "operating region code", true);
    add(v, "region_str", &get_region_str, csText, "region", "operating region string", true);
    add(v, "model", &get_model, csText, "", "model name", true);
    add(v, "p", &get_p, csReal, "W", "", true, "power");
    add(v, "t", static_cast<getter>([](vd::device const& d, results const&) {
            return as_m(d).temperature_kelvin() - 273.15;
        }),
        csReal, "Celsius", "", true, "temp");
    add(v, "tk", static_cast<getter>([](vd::device const& d, results const&) {
            return as_m(d).temperature_kelvin();
        }),
        csReal, "Kelvin", "", false);
    // Reads the temperature node only with self-heating on; otherwise the rise is 0.
    add(v, "dt", static_cast<getter>([](vd::device const& d, results const& r) {
            return heating(d) ? real_node(r, d.node(M::csDT)) : 0.0;
        }),
        csReal, "Celsius", "", false);
    // The thermal voltage at the device temperature: at 300 K it is about 0.02585 V.
    add(v, "vt", static_cast<getter>([](vd::device const& d, results const&) {
            return 8.617086918058125e-5 * as_m(d).temperature_kelvin();
        }),
        csReal, "V", "", false);
    // The four densities divide the total currents, displacement part included, so in a transient
    // they follow the pin currents rather than "ic" to "is".
    add(v, "jc", static_cast<getter>([](vd::device const& d, results const& r) {
            return get_ic_total(d, r) / scaled_area(d);
        }),
        csReal, "A/Area", "collector current density", false);
    add(v, "jb", static_cast<getter>([](vd::device const& d, results const& r) {
            return get_ib_total(d, r) / scaled_area(d);
        }),
        csReal, "A/Area", "base current density", false);
    add(v, "je", static_cast<getter>([](vd::device const& d, results const& r) {
            return get_ie_total(d, r) / scaled_area(d);
        }),
        csReal, "A/Area", "emitter current density", false);
    add(v, "js", static_cast<getter>([](vd::device const& d, results const& r) {
            return get_is_total(d, r) / scaled_area(d);
        }),
        csReal, "A/Area", "substrate current density", false);
    add(v, "area",
        static_cast<getter>([](vd::device const& d, results const&) { return scaled_area(d); }),
        csReal, "Area", "area", false);
    // Completes the entry still pending from the last add, so new variables belong above this
    // line.
    v.finish_parameter();
}

} // namespace voltaic::plugin::device
