// The real readers of the BSIM3 outputs and the real output table: terminal voltages, the
// stored operating point with its signs and multiplicity, the intrinsic voltages, gate stress,
// operating region and transit frequency, and the terminal currents and power of a DC or
// transient point.
#include "bsim3_output_funcs.h"

#include <voltaic/circuit/results.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>

namespace voltaic::plugin::device {

namespace gd = granite::circuit::device_info;
using fo = bsim3::output_funcs;
using results = voltaic::solver::results;
using dev = voltaic::devices::device;

namespace {

// The position counts within the device's own node list; d.node() turns it into the circuit node
// that the results know.
double volts(dev const& d, results const& r, std::uint64_t position) {
    return real_node(r, d.node(position));
}
// The order of the arguments carries the sign: the result is the voltage at a minus the voltage at
// b.
double between(dev const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return volts(d, r, a) - volts(d, r, b);
}
// The time derivative of the voltage from a to b, in the same sense as between(). The terminal
// current readers multiply it by capacitances.
double rate(dev const& d, results const& r, std::uint64_t a, std::uint64_t b) {
    return r.dvdt(d.node(a), d.node(b));
}

// D and S are the external terminals; Di and Si are the internal channel ends behind the series
// resistances. Without a voltage drop across those resistances each pair has equal voltages.
constexpr std::uint64_t D = bsim3::csD;
constexpr std::uint64_t G = bsim3::csG;
constexpr std::uint64_t S = bsim3::csS;
constexpr std::uint64_t B = bsim3::csB;
constexpr std::uint64_t Di = bsim3::csDi;
constexpr std::uint64_t Si = bsim3::csSi;

// The model keeps its voltages in the n-channel sense. Multiplying by this sign moves a value
// between that sense and the circuit's, in either direction.
double polarity(bsim3 const& b) {
    return b.n_type() ? 1.0 : -1.0;
}
// The orientation of the present solution: +1 when V(d) >= V(s).
double orientation(dev const& d, results const& r) {
    // Looks at the external terminals and ignores the channel type, so a p-channel device in
    // normal operation gives -1. Callers multiply by polarity(), and the product is then +1 for
    // normal and -1 for reversed operation.
    return between(d, r, D, S) >= 0.0 ? 1.0 : -1.0;
}
// The channel current flows forward in the n-channel sense.
bool forward_channel(bsim3 const& b, dev const& d, results const& r) {
    // Unlike orientation(), this compares the internal nodes and includes the channel type. The
    // comparison is strict, so zero voltage counts as not forward; Di and Si are then equal and
    // the choice does not alter a voltage.
    return polarity(b) * between(d, r, Di, Si) > 0.0;
}

// The largest finite single-precision number, held in a double. get_region() compares vdsmax with
// it exactly to recognise a limit that was not given.
constexpr double csUnsetLimit = 3.4028234663852886e38;

} // namespace

// ---- terminal voltages --------------------------------------------------------------------------

double fo::get_vgs(dev const& d, results const& r) {
    // The terminal voltages are reported as the circuit sees them. A p-channel device that is
    // switched on therefore shows negative vgs and vds.
    return between(d, r, G, S);
}
double fo::get_vds(dev const& d, results const& r) {
    return between(d, r, D, S);
}
double fo::get_vbs(dev const& d, results const& r) {
    return between(d, r, B, S);
}
double fo::get_vdg(dev const& d, results const& r) {
    return between(d, r, D, G);
}
double fo::get_vgd(dev const& d, results const& r) {
    return between(d, r, G, D);
}
double fo::get_vsd(dev const& d, results const& r) {
    return between(d, r, S, D);
}
double fo::get_vdb(dev const& d, results const& r) {
    return between(d, r, D, B);
}
double fo::get_vbd(dev const& d, results const& r) {
    return between(d, r, B, D);
}
double fo::get_vsg(dev const& d, results const& r) {
    return between(d, r, S, G);
}
double fo::get_vgb(dev const& d, results const& r) {
    return between(d, r, G, B);
}
double fo::get_vbg(dev const& d, results const& r) {
    return between(d, r, B, G);
}
double fo::get_vsb(dev const& d, results const& r) {
    return between(d, r, S, B);
}
double fo::get_vpdg(dev const& d, results const& r) {
    // Differs from vdg by the drop across the drain series resistance.
    return between(d, r, Di, G);
}
double fo::get_vpds(dev const& d, results const& r) {
    // The voltage across the channel alone, without the drops on either series resistance;
    // forward_channel() decides by this same difference.
    return between(d, r, Di, Si);
}
double fo::get_vpdb(dev const& d, results const& r) {
    return between(d, r, Di, B);
}
double fo::get_vpgs(dev const& d, results const& r) {
    // Gate minus internal source, the sense of vgs and not that of the letters in the name.
    return between(d, r, G, Si);
}
double fo::get_vpsb(dev const& d, results const& r) {
    return between(d, r, Si, B);
}

// ---- the stored operating point -----------------------------------------------------------------

double fo::get_vth(dev const& d, results const& /*r*/) {
    // The model compares von with voltages in the n-channel sense, so the sign is restored for
    // output: a stored 0.7 becomes -0.7 for a p-channel device.
    return polarity(of(d)) * of(d).von;
}
double fo::get_vgst(dev const& d, results const& /*r*/) {
    return polarity(of(d)) * of(d).vgst;
}
double fo::get_vdsat(dev const& d, results const& /*r*/) {
    return polarity(of(d)) * of(d).vdsat;
}
double fo::get_gm(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The product of the two signs is +1 in normal operation of either channel type: for a
    // p-channel device with V(d) below V(s) it is -1 times -1. With drain and source exchanged the
    // transconductance is reported as negative.
    return polarity(b) * orientation(d, r) * b.real_values[evM] * b.gm;
}
double fo::get_gmbs(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // Same sign rule as get_gm(), so the ratio of the two does not depend on orientation or
    // multiplicity.
    return polarity(b) * orientation(d, r) * b.real_values[evM] * b.gmbs;
}
double fo::get_gds(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    double const m = b.real_values[evM];
    // The signs select which stored sum is read and do not enter the value. Since orientation()
    // returns +1 at equal voltages, an n-channel device takes gdsRevSum there and a p-channel
    // device gdsFwdSum.
    return polarity(b) * orientation(d, r) >= 0.0 ? m * b.gdsRevSum : m * b.gdsFwdSum;
}
double fo::get_gsd(dev const& d, results const& r) {
    // There is one conductance between drain and source, so both names read the same value and
    // stay equal through a reversal.
    return get_gds(d, r);
}
double fo::get_ids(dev const& d, results const& /*r*/) {
    // The channel current goes out with its stored sign, without the polarity factor that the
    // diode currents below get.
    return of(d).real_values[evM] * of(d).ids;
}
double fo::get_isub(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).isub;
}
double fo::get_dibd(dev const& d, results const& /*r*/) {
    // The member cbd is the diode current of one unit in the n-channel sense, hence both the sign
    // and m. The capacitance reported as cbd is the member cbbd.
    return polarity(of(d)) * of(d).real_values[evM] * of(d).cbd;
}
double fo::get_dibs(dev const& d, results const& /*r*/) {
    return polarity(of(d)) * of(d).real_values[evM] * of(d).cbs;
}
double fo::get_dgbd(dev const& d, results const& /*r*/) {
    // A conductance is the same in both voltage senses, so m is applied here but no polarity.
    return of(d).real_values[evM] * of(d).gbd;
}
double fo::get_dgbs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).gbs;
}
double fo::get_dcbd(dev const& d, results const& /*r*/) {
    // The junction capacitance of one unit times m; get_cbdbo() subtracts this same product from
    // cbd.
    return of(d).real_values[evM] * of(d).capbd;
}
double fo::get_dcbs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).capbs;
}
double fo::get_cbd(dev const& d, results const& /*r*/) {
    // The stored value covers the m units and contains the junction capacitance, as get_cbdbo()
    // relies on. Multiplying by m here would count the multiplicity twice.
    return of(d).cbbd;
}
double fo::get_cbs(dev const& d, results const& /*r*/) {
    return of(d).cbbs;
}
double fo::get_cbg(dev const& d, results const& /*r*/) {
    return of(d).cbbg;
}
double fo::get_cdb(dev const& d, results const& /*r*/) {
    // Used as it stands, like the other drain capacitances; get_id() applies them without m too.
    return of(d).cddb;
}
double fo::get_cdg(dev const& d, results const& /*r*/) {
    return of(d).cddg;
}
double fo::get_cds(dev const& d, results const& /*r*/) {
    return of(d).cdds;
}
double fo::get_cgb(dev const& d, results const& /*r*/) {
    // Holds the fixed overlap part as well, which get_cgbv() takes off again.
    return of(d).cggb;
}
double fo::get_csb(dev const& d, results const& /*r*/) {
    // The source row is kept per unit and without its junction, in contrast to the gate, drain and
    // bulk rows. The same sum and factor appear in get_is(), and the two must stay in step.
    return of(d).real_values[evM] * (of(d).capbs + of(d).cssb);
}
double fo::get_csd(dev const& d, results const& /*r*/) {
    // Per unit like the rest of the source row, so m is applied at the reader.
    return of(d).real_values[evM] * of(d).cssd;
}
double fo::get_csg(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).cssg;
}
double fo::get_cbdbo(dev const& d, results const& /*r*/) {
    // Subtracts a whole-device junction capacitance from a whole-device total. With cbbd at 5 fF,
    // capbd at 1 fF and m = 2, 3 fF remain.
    return of(d).cbbd - of(d).real_values[evM] * of(d).capbd;
}
double fo::get_cbsbo(dev const& d, results const& /*r*/) {
    return of(d).cbbs - of(d).real_values[evM] * of(d).capbs;
}
double fo::get_cgso(dev const& d, results const& /*r*/) {
    // The overlap capacitance comes from the parameter set, which holds it for one unit.
    return of(d).real_values[evM] * of(d).set()->cgso;
}
double fo::get_cgdo(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).set()->cgdo;
}
double fo::get_cgbo(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).set()->cgbo;
}
double fo::get_cgbv(dev const& d, results const& /*r*/) {
    // Both operands have to be whole-device values, so the overlap is scaled by m before it is
    // subtracted.
    return of(d).cggb - of(d).real_values[evM] * of(d).set()->cgbo;
}
// At exactly zero drain-source voltage the whole gate-source capacitance is reported on the
// drain side.
double fo::get_cgs(dev const& d, results const& r) {
    // The test is an exact comparison with zero, so the slightest voltage between drain and source
    // brings the stored value back.
    return between(d, r, D, S) == 0.0 ? 0.0 : of(d).cggs;
}
double fo::get_cgd(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The sum of cgs and cgd is the same on both sides of the special case: cggs of 2 fF and cggd
    // of 1 fF read as 2 and 1 normally, and as 0 and 3 at zero voltage.
    return between(d, r, D, S) == 0.0 ? b.cggd + b.cggs : b.cggd;
}
double fo::get_cgsv(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // Follows the special case of get_cgs(). There the overlap is not subtracted from the zero; it
    // is accounted for in get_cgdv().
    return between(d, r, D, S) == 0.0 ? 0.0 : b.cggs - b.real_values[evM] * b.set()->cgso;
}
double fo::get_cgdv(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    double const m = b.real_values[evM];
    // The drain side without its overlap, which is the complete answer unless the drain-source
    // voltage is exactly zero.
    double v = b.cggd - m * b.set()->cgdo;
    if (between(d, r, D, S) == 0.0) {
        // At zero voltage the source side's voltage-dependent part is added, its own overlap
        // removed first. The sum of cgsv and cgdv therefore does not change at that point.
        v += b.cggs - m * b.set()->cgso;
    }
    return v;
}
double fo::get_qg(dev const& d, results const& /*r*/) {
    return of(d).qgate;
}
double fo::get_qb(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).qb;
}
double fo::get_qd(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).qd;
}
// The source charge of the whole device, as the bulk and drain charges are.
double fo::get_qs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).qs;
}
double fo::get_qbd(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).qbd;
}
double fo::get_qbs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).qbs;
}
double fo::get_betaeff(dev const& d, results const& /*r*/) {
    // Taken as stored, with no multiplicity applied.
    return of(d).betaeff;
}
double fo::get_gdeff(dev const& d, results const& /*r*/) {
    // The series conductance already stands for the whole device; the noise evaluation divides it
    // by m for that reason.
    return of(d).drainConductance;
}
double fo::get_gseff(dev const& d, results const& /*r*/) {
    return of(d).sourceConductance;
}
double fo::get_l(dev const& d, results const& /*r*/) {
    // Parallel units share one length, so m is not applied; the width, areas and perimeters add up
    // and are multiplied by it.
    return of(d).real_values[evL];
}
double fo::get_w(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).real_values[evW];
}
double fo::get_ad(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).real_values[evAd];
}
double fo::get_as(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).real_values[evAs];
}
double fo::get_pd(dev const& d, results const& /*r*/) {
    // The drain perimeter is stored under evAsd, and the source perimeter under evAss.
    return of(d).real_values[evM] * of(d).real_values[evAsd];
}
double fo::get_ps(dev const& d, results const& /*r*/) {
    return of(d).real_values[evM] * of(d).real_values[evAss];
}
double fo::get_rds(dev const& d, results const& /*r*/) {
    // The drain resistance is stored under evRdd. The output name rds must not be read as drain to
    // source; its counterpart is rss.
    return of(d).real_values[evRdd];
}
double fo::get_rss(dev const& d, results const& /*r*/) {
    return of(d).real_values[evRss];
}
double fo::get_icvds(dev const& d, results const& /*r*/) {
    return of(d).real_values[evIcvds];
}
double fo::get_icvgs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evIcvgs];
}
double fo::get_icvbs(dev const& d, results const& /*r*/) {
    return of(d).real_values[evIcvbs];
}
double fo::get_leff(dev const& d, results const& /*r*/) {
    // The parameter set holds metres and the output is in microns, so 1.8e-7 reads as 0.18. The
    // drawn length in real_values needs no such factor.
    return 1e6 * of(d).set()->leff;
}
double fo::get_weff(dev const& d, results const& /*r*/) {
    // Multiplied by m like the drawn width, so that w and weff can be compared directly.
    return 1e6 * of(d).real_values[evM] * of(d).set()->weff;
}
double fo::get_leffcv(dev const& d, results const& /*r*/) {
    return 1e6 * of(d).set()->leffCV;
}
double fo::get_weffcv(dev const& d, results const& /*r*/) {
    return 1e6 * of(d).real_values[evM] * of(d).set()->weffCV;
}
double fo::get_vtm(dev const& d, results const& /*r*/) {
    return of(d).set()->vtm;
}
double fo::get_phit(dev const& d, results const& /*r*/) {
    return of(d).set()->phit;
}
double fo::get_phi(dev const& d, results const& /*r*/) {
    return of(d).set()->phi;
}
double fo::get_phib(dev const& d, results const& /*r*/) {
    return of(d).set()->PhiB;
}
double fo::get_phibsw(dev const& d, results const& /*r*/) {
    return of(d).set()->PhiBSW;
}
double fo::get_phibswg(dev const& d, results const& /*r*/) {
    return of(d).set()->PhiBSWG;
}
double fo::get_phib_min(dev const& d, results const& /*r*/) {
    bsim3_shared_param const& p = *of(d).set();
    // The minimum over the bottom, sidewall and gate-sidewall potentials, the same three values
    // that phib, phibsw and phibswg report.
    return std::min(std::min(p.PhiB, p.PhiBSW), p.PhiBSWG);
}
double fo::get_tk(dev const& d, results const& /*r*/) {
    // The stored temperature is in degrees Celsius: 27 becomes 300.15.
    return of(d).real_values[evTemp] + 273.15;
}
double fo::get_garea(dev const& d, results const& /*r*/) {
    bsim3 const& b = of(d);
    // Width and length are in microns, so their product needs 1e-12 to become square metres. A
    // width of 10, a length of 0.5 and m = 2 give 1e-11.
    return 1e-12 * b.real_values[evW] * b.real_values[evL] * b.real_values[evM];
}
std::string fo::get_model_name(dev const& d, results const& /*r*/) {
    return d.model_name();
}

// ---- derived quantities -------------------------------------------------------------------------

double fo::get_vgsi(dev const& d, results const& r) {
    // The internal end that acts as source is the reference, and it is the drain-side node when
    // the channel is reversed. The polarity only takes part in the choice, so the returned voltage
    // keeps the circuit's sign.
    return forward_channel(of(d), d, r) ? between(d, r, G, Si) : between(d, r, G, Di);
}
double fo::get_vbsi(dev const& d, results const& r) {
    // Picks its reference by the same test as get_vgsi(), so both voltages refer to the same end
    // of the channel.
    return forward_channel(of(d), d, r) ? between(d, r, B, Si) : between(d, r, B, Di);
}
double fo::get_vstress(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The voltage from the acting source to bulk, the negative of what get_vbsi() returns. Added
    // to vgsi in full it gives the gate-bulk voltage.
    double const u = forward_channel(b, d, r) ? between(d, r, Si, B) : between(d, r, Di, B);
    // The exponential blends two references. At threshold, where vgst is zero, its weight is 1 and
    // the stress is the gate-bulk voltage; three vtm away the weight is about 0.05, and further
    // off the stress tends to the gate-source voltage alone.
    return std::fabs(get_vgsi(d, r) +
                     std::exp(-std::fabs(polarity(b) * b.vgst) / b.set()->vtm) * u);
}

// Classifies the present solution in the n-channel sense, so one set of comparisons serves both
// channel types. The tests run in a fixed order: breakdown, cutoff, subthreshold, then linear or
// saturation, and the first match decides.
std::int32_t fo::get_region(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    bsim3_shared_param const& p = *b.set();
    double const P = polarity(b);
    double A = P * get_vgsi(d, r);
    double Bv = P * between(d, r, G, D);
    double C = P * between(d, r, Di, Si);
    // A reversed channel is treated as a forward one with its ends exchanged. From here on C is
    // not negative, which the comparisons with Lds and vdsat depend on.
    if (C < 0.0) {
        std::swap(A, Bv);
        C = -C;
    }
    // The bulk and drain limits carry a sign and are converted like the voltages they are compared
    // with; the gate limits are used for magnitudes.
    double const Lbs = P * p.vbsmax;
    double const Lbd = P * p.vbdmax;
    double const Lgs = p.vgsmax;
    double const Lgb = std::fabs(p.vgbmax);
    double const Lds = P * p.vdsmax;
    // The gate-drain voltage may reach the larger of vgsmax and Lds: 5 and 10 allow 10. An unset
    // drain limit has to be left out first, as its huge value would win the maximum and disable
    // the gate-drain test.
    double const Lgd = Lds == csUnsetLimit ? p.vgsmax : std::max(p.vgsmax, Lds);
    // The bulk limits are lower bounds, passed when the bulk voltage falls below them, while the
    // others are upper bounds. Since this comes first, a device beyond a limit reports breakdown
    // whatever its gate voltage.
    if (Lbs > P * between(d, r, B, S) || Lbd > P * between(d, r, B, D) || std::fabs(A) > Lgs ||
        std::fabs(Bv) > Lgd || std::fabs(between(d, r, G, B)) > Lgb || C > Lds) {
        return 4;
    }
    // Cutoff starts ten vtm below threshold. With vtm at 0.0259 and von at 0.5 that is a gate
    // voltage under 0.241.
    if (A - b.von < -10.0 * p.vtm) {
        return 0;
    }
    // What is left between the cutoff margin and threshold is subthreshold; a gate voltage equal
    // to von already counts as on.
    if (A < b.von) {
        return 3;
    }
    // A channel voltage exactly at vdsat is reported as saturation.
    return b.vdsat <= C ? 2 : 1;
}

// Evaluates get_region() afresh on each call, so the text and the number agree for the same
// results.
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
    // get_region() returns 0 to 4, so this answers for a code that has been added there but not
    // here.
    default:
        return "UNKNOWN";
    }
}

double fo::get_ft(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The total gate capacitance seen from the three other nodes. These are whole-device values,
    // which is why gm is multiplied by m below: the multiplicity has to be on both sides of the
    // ratio.
    double const cg = b.cggb + b.cggd + b.cggs;
    // Without gate capacitance the quotient has no finite value, so zero is reported.
    if (cg == 0.0) {
        return 0.0;
    }
    // The divisor contains 2π, so the result is in hertz: a gm of 1e-3 and 1e-14 farads give about
    // 1.59e10. It carries the sign of get_gm() and is negative for a reversed device.
    return polarity(b) * orientation(d, r) * b.real_values[evM] * b.gm / (6.283185307179586 * cg);
}

// ---- terminal currents
// ----------------------------------------------------------------------------

double fo::get_id(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The static drain current plus one displacement term for each of the other nodes, with the
    // rate taken from the internal drain to that node. When the voltages stand still, iD is what
    // remains.
    return b.iD + b.cddb * rate(d, r, Di, B) + b.cddg * rate(d, r, Di, G) +
           b.cdds * rate(d, r, Di, Si);
}
double fo::get_ig(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // There is no static term, as the gate is treated as a pure capacitance.
    return b.cggb * rate(d, r, G, B) + b.cggd * rate(d, r, G, Di) + b.cggs * rate(d, r, G, Si);
}
double fo::get_ib(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The bulk row already contains the junction capacitances, so the displacement current of the
    // diodes needs no term of its own.
    return b.iB + b.cbbd * rate(d, r, B, Di) + b.cbbg * rate(d, r, B, G) +
           b.cbbs * rate(d, r, B, Si);
}
double fo::get_is(dev const& d, results const& r) {
    bsim3 const& b = of(d);
    // The static part closes the balance of the terminals: the gate contributes none, so it is
    // minus the sum of iD and iB. Those two are whole-device currents and stay outside the factor
    // m, which belongs to the source capacitances kept per unit.
    return -b.iD - b.iB +
           b.real_values[evM] * ((b.capbs + b.cssb) * rate(d, r, Si, B) +
                                 b.cssd * rate(d, r, Si, Di) + b.cssg * rate(d, r, Si, G));
}
double fo::get_power(dev const& d, results const& r) {
    // Uses external node voltages, so the loss in the series resistances is included. In a
    // transient the displacement currents take part too, and the value then also contains power
    // going into or out of the capacitances and can be negative.
    return volts(d, r, D) * get_id(d, r) + volts(d, r, G) * get_ig(d, r) +
           volts(d, r, S) * get_is(d, r) + volts(d, r, B) * get_ib(d, r);
}

// ---- the real table --------------------------------------------------------------------------

namespace {

using builder = gd::output_parameter_table_easy_init;
using int_output = std::int32_t (*)(dev const&, results const&);
using text_output = std::string (*)(dev const&, results const&);

// One line of the output table in a form that can be written as a plain initialiser. The strings
// are held as bare pointers, so they have to outlive the row; the literals used below do.
struct row {
    char const* name;
    // Holds a function pointer of one of three signatures. boost::any keeps the exact type, by
    // which value_type() tells them apart.
    boost::any reader;
    char const* unit;
    char const* description;
    // Copied to out_with_init by add().
    bool with_init;
    // Becomes the entry's label; an empty string is passed on as it is.
    char const* op_name;
};

// Derives the type code from the reader so that a row cannot state one that disagrees with it.
// Anything that is neither an integer nor a text reader is taken as real, so a further signature
// needs a branch here.
std::uint32_t value_type(boost::any const& reader) {
    if (reader.type() == typeid(int_output)) {
        return 3;
    }
    if (reader.type() == typeid(text_output)) {
        return 5;
    }
    return gd::output_parameter::csReal;
}

void add(builder& b, row const& r) {
    // Naming the output comes first, so that pending() refers to this row's entry and not to the
    // previous one.
    b(r.name);
    gd::output_parameter& e = b.pending();
    e.reader = r.reader;
    // The member takes the name of the helper, but the call still finds the free function, since
    // the member is reached only through e.
    e.value_type = value_type(r.reader);
    e.unit = r.unit;
    e.description = r.description;
    e.label = r.op_name;
    e.out_with_init = r.with_init;
}

} // namespace

// Fills the table in three sections: pin currents, power and named variables. Each has its own
// builder and ends with finish_parameter(). Some readers serve more than one section, so the drain
// current is the same whether asked for as a pin current or as id.
void declare_bsim3_real_outputs(gd::output_parameter_table& table) {
    {
        builder pins(table, builder::evPinCurrent);
        // The order matters at the end: ds has to stay the last row, because the setting after the
        // loop goes to whatever entry is pending then.
        for (row const& r : {
                 row{"d", real_output(&fo::get_id), "amps", "total drain current", false, ""},
                 row{"g", real_output(&fo::get_ig), "amps", "total gate current", false, ""},
                 row{"s", real_output(&fo::get_is), "amps", "total source current", false, ""},
                 row{"b", real_output(&fo::get_ib), "amps", "total bulk current", false, ""},
                 row{"ds", real_output(&fo::get_ids), "amps",
                     "DC (quasi-static) component of drain current", false, ""},
             }) {
            add(pins, r);
        }
        // The channel current alone is there by name, not among all pin currents.
        pins.pending().out_with_all = false;
        // Closes the section after the last change to its pending entry.
        pins.finish_parameter();
    }
    {
        // Power is a single entry without a name, so its fields are set directly and add() is not
        // used.
        builder power(table, builder::evPower);
        power.pending().reader = real_output(&fo::get_power);
        power.pending().value_type = gd::output_parameter::csReal;
        power.pending().unit = "watts";
        power.pending().description = "total device power";
        power.finish_parameter();
    }
    // The remaining outputs share this builder, which stays open until the aliases have been
    // added.
    builder vars(table, builder::evVariable);
    // Each row gives name, reader, unit, description, the with_init flag and the label. The
    // explicit conversions to real_output, int_output and text_output fix the type that boost::any
    // stores, on which value_type() depends.
    row const rows[] = {
        {"id", real_output(&fo::get_id), "amps", "total drain current", true, ""},
        {"ig", real_output(&fo::get_ig), "amps", "total gate current", false, ""},
        {"is", real_output(&fo::get_is), "amps", "total source current", false, ""},
        {"ib", real_output(&fo::get_ib), "amps", "total bulk current", true, ""},
        {"vgs", real_output(&fo::get_vgs), "volts", "gate-source voltage", true, ""},
        {"vds", real_output(&fo::get_vds), "volts", "drain-source voltage", true, ""},
        {"vbs", real_output(&fo::get_vbs), "volts", "bulk-source voltage", true, ""},
        {"vth", real_output(&fo::get_vth), "volts", "calculated threshold voltage", true, "vt"},
        {"gm", real_output(&fo::get_gm), "mhos", "drain-to-source gate transconductance", true, ""},
        {"gds", real_output(&fo::get_gds), "mhos", "drain-to-source conductance", true, ""},
        {"gsd", real_output(&fo::get_gsd), "mhos", "source-to-drain conductance", false, ""},
        {"gmbs", real_output(&fo::get_gmbs), "mhos", "drain-to-source bulk transconductance", true,
         ""},
        {"ids", real_output(&fo::get_ids), "amps", "DC (quasi-static) component of drain current",
         false, ""},
        {"cbd", real_output(&fo::get_cbd), "farads",
         "total capacitance between bulk and internal drain (dQB/dVBD + DCBD)", true, ""},
        {"dcbd", real_output(&fo::get_dcbd), "farads", "diode capacitance component of CBD", true,
         "cbd(d)"},
        {"cdb", real_output(&fo::get_cdb), "farads",
         "total capacitance between internal drain and bulk (dQD/dVDB + DCBD)", false, ""},
        {"cbs", real_output(&fo::get_cbs), "farads",
         "total capacitance between bulk and internal source (dQB/dVBS + DCBS)", true, ""},
        {"dcbs", real_output(&fo::get_dcbs), "farads", "diode capacitance component of CBS", true,
         "cbs(d)"},
        {"csb", real_output(&fo::get_csb), "farads",
         "total capacitance between internal source and bulk (dQS/dVSB + DCBS)", false, ""},
        {"dgbd", real_output(&fo::get_dgbd), "mhos", "bulk-drain diode conductance", false, ""},
        {"dgbs", real_output(&fo::get_dgbs), "mhos", "bulk-source diode conductance", false, ""},
        {"dibd", real_output(&fo::get_dibd), "amps", "bulk-drain diode current", false, ""},
        {"dibs", real_output(&fo::get_dibs), "amps", "bulk-source diode current", false, ""},
        {"cgs", real_output(&fo::get_cgs), "farads",
         "total capacitance between gate and internal source (dQG/dVGS + fixed gate-source "
         "capacitance)",
         true, ""},
        {"cgsv", real_output(&fo::get_cgsv), "farads",
         "voltage dependent component of CGS (dQG/dVGS)", true, "cgs(v)"},
        {"cgso", real_output(&fo::get_cgso), "farads", "gate-source overlap capacitance", true, ""},
        {"csg", real_output(&fo::get_csg), "farads",
         "total capacitance between internal source and gate (dQS/dVSG + fixed source-gate "
         "capacitance)",
         false, ""},
        {"cgd", real_output(&fo::get_cgd), "farads",
         "total capacitance between gate and internal drain (dQG/dVGD + fixed gate-drain "
         "capacitance)",
         true, ""},
        {"cgdv", real_output(&fo::get_cgdv), "farads",
         "voltage dependent component of CGD (dQG/dVGD)", true, "cgd(v)"},
        {"cgdo", real_output(&fo::get_cgdo), "farads", "gate-drain overlap capacitance", true, ""},
        {"cdg", real_output(&fo::get_cdg), "farads",
         "total capacitance between gate and internal drain (dQD/dVDG + fixed drain-gate "
         "capacitance)",
         false, ""},
        {"cgb", real_output(&fo::get_cgb), "farads",
         "total capacitance between gate and bulk (dQG/dVGB)", true, ""},
        {"cgbv", real_output(&fo::get_cgbv), "farads",
         "voltage dependent component of CGB (dQG/dVGB)", true, "cgb(v)"},
        {"cgbo", real_output(&fo::get_cgbo), "farads", "gate-bulk overlap capacitance", true, ""},
        {"cbg", real_output(&fo::get_cbg), "farads", "capacitance between bulk and gate (dQB/dVBG)",
         false, ""},
        {"cds", real_output(&fo::get_cds), "farads",
         "capacitance between internal drain and internal source (dQD/dVDS)", false, ""},
        {"csd", real_output(&fo::get_csd), "farads",
         "capacitance between internal source and internal drain (dQS/dVSD)", false, ""},
        {"vgst", real_output(&fo::get_vgst), "volts", "VGS - VT", true, ""},
        {"vdsat", real_output(&fo::get_vdsat), "volts", "saturation voltage", true, ""},
        {"region", int_output(&fo::get_region), "region", "operating region code", true, ""},
        {"region_str", text_output(&fo::get_region_str), "region", "operating region string", true,
         ""},
        {"model", text_output(&fo::get_model_name), "", "model name", true, ""},
        {"p", real_output(&fo::get_power), "watts", "power dissipated", true, "power"},
        {"vpdg", real_output(&fo::get_vpdg), "volts", "voltage across internal drain and gate",
         false, ""},
        {"vpds", real_output(&fo::get_vpds), "volts",
         "voltage across internal drain and internal source", false, ""},
        {"vpdb", real_output(&fo::get_vpdb), "volts", "voltage across internal drain and bulk",
         false, ""},
        {"vpgs", real_output(&fo::get_vpgs), "volts", "voltage across gate and internal source",
         false, ""},
        {"vpsb", real_output(&fo::get_vpsb), "volts", "voltage across internal source and bulk",
         false, ""},
        {"ft", real_output(&fo::get_ft), "hertz", "gain-bandwidth product", true, ""},
        {"l", real_output(&fo::get_l), "microns", "channel length", false, ""},
        {"w", real_output(&fo::get_w), "microns", "channel width", false, ""},
        {"ad", real_output(&fo::get_ad), "square microns", "drain area", false, ""},
        {"as", real_output(&fo::get_as), "square microns", "source area", false, ""},
        {"icvds", real_output(&fo::get_icvds), "volts",
         "initial condition for drain-source voltage", false, ""},
        {"icvgs", real_output(&fo::get_icvgs), "volts", "initial condition for gate-source voltage",
         false, ""},
        {"icvbs", real_output(&fo::get_icvbs), "volts", "initial condition for bulk-source voltage",
         false, ""},
        {"pd", real_output(&fo::get_pd), "microns", "drain perimeter", false, ""},
        {"ps", real_output(&fo::get_ps), "microns", "source perimeter", false, ""},
        {"rds", real_output(&fo::get_rds), "ohms", "drain series resistance", false, ""},
        {"rss", real_output(&fo::get_rss), "ohms", "source series resistance", false, ""},
        {"gdeff", real_output(&fo::get_gdeff), "mhos", "effective drain conductance", false, ""},
        {"gseff", real_output(&fo::get_gseff), "mhos", "effective source conductance", false, ""},
        {"betaeff", real_output(&fo::get_betaeff), "", "effective beta", false, ""},
        {"qb", real_output(&fo::get_qb), "coulombs", "bulk charge", false, ""},
        {"qg", real_output(&fo::get_qg), "coulombs", "gate charge", false, ""},
        {"qd", real_output(&fo::get_qd), "coulombs", "drain charge", false, ""},
        {"qs", real_output(&fo::get_qs), "coulombs", "source charge", false, ""},
        {"cbdbo", real_output(&fo::get_cbdbo), "farads", "bulk-drain capacitance", false, ""},
        {"cbsbo", real_output(&fo::get_cbsbo), "farads", "bulk-source capacitance", false, ""},
        {"qbd", real_output(&fo::get_qbd), "coulombs", "bulk charge due to drain-bulk voltage",
         false, ""},
        {"qbs", real_output(&fo::get_qbs), "coulombs", "bulk charge due to source-bulk voltage",
         false, ""},
        {"vdg", real_output(&fo::get_vdg), "volts", "drain-gate voltage", false, ""},
        {"vgd", real_output(&fo::get_vgd), "volts", "gate-drain voltage", false, ""},
        {"vsd", real_output(&fo::get_vsd), "volts", "source-drain voltage", false, ""},
        {"vdb", real_output(&fo::get_vdb), "volts", "drain-bulk voltage", false, ""},
        {"vbd", real_output(&fo::get_vbd), "volts", "bulk-drain voltage", false, ""},
        {"vsg", real_output(&fo::get_vsg), "volts", "source-gate voltage", false, ""},
        {"vgb", real_output(&fo::get_vgb), "volts", "gate-bulk voltage", false, ""},
        {"vbg", real_output(&fo::get_vbg), "volts", "bulk-gate voltage", false, ""},
        {"vsb", real_output(&fo::get_vsb), "volts", "source-bulk voltage", false, ""},
        {"leff", real_output(&fo::get_leff), "microns", "effective channel length", true, ""},
        {"weff", real_output(&fo::get_weff), "microns", "effective channel width", true, ""},
        {"leffcv", real_output(&fo::get_leffcv), "microns", "effective channel length for CV",
         false, ""},
        {"weffcv", real_output(&fo::get_weffcv), "microns", "effective channel width for CV", false,
         ""},
        {"isub", real_output(&fo::get_isub), "amps", "bulk(substate) current", false, ""},
        {"vtm", real_output(&fo::get_vtm), "volts", "K * TEMP / Q", false, ""},
        {"phit", real_output(&fo::get_phit), "volts", "2.0 * Vtm * log(obBSIM3npeak / nit)", false,
         ""},
        {"phi", real_output(&fo::get_phi), "volts", "2.0 * Vtm0 * log(obBSIM3npeak / ni)", false,
         ""},
        {"phib", real_output(&fo::get_phib), "volts",
         "temp adjusted bottom junction built-in potential", false, ""},
        {"phibsw", real_output(&fo::get_phibsw), "volts",
         "temp adjusted source-drain side junction built-in potential", false, ""},
        {"phibswg", real_output(&fo::get_phibswg), "volts",
         "temp adjusted gate-sidewall junction built-in potential", false, ""},
        {"phib_min", real_output(&fo::get_phib_min), "volts", "minimum of phib, phibsw, phibswg",
         false, ""},
        {"tk", real_output(&fo::get_tk), "kelvin", "device temperature in kelvin", false, ""},
        {"garea", real_output(&fo::get_garea), "m^2", "gate area of the whole device (w l m)",
         false, ""},
        {"vgsi", real_output(&fo::get_vgsi), "volts", "true intrisic vgs", false, ""},
        {"vbsi", real_output(&fo::get_vbsi), "volts", "true intrisic vbs", false, ""},
        {"vstress", real_output(&fo::get_vstress), "volts", "gate stress voltage", false, ""},
    };
    // Rows are added in the order written, which keeps related quantities together.
    for (row const& r : rows) {
        add(vars, r);
    }
    // Further names for rows above, so each target must be one of the names in the list. Some are
    // easy to misread: cbso and cbdo lead to diode currents and not to capacitances, and vt leads
    // to the thermal voltage vtm, although vt is also the label of vth.
    for (auto const& [alias, name] : {
             // Only this first entry spells out std::pair; the element type of the list is deduced
             // from it, and the plain braces after it convert to that type.
             std::pair{"cap_bd", "cbd"},
             {"cap_bs", "cbs"},
             {"cbso", "dibs"},
             {"cbdo", "dibd"},
             {"cbgbo", "cbg"},
             {"cdo", "ids"},
             {"cggbo", "cgb"},
             {"gbdo", "dgbd"},
             {"gbso", "dgbs"},
             {"gdso", "gds"},
             {"gmbso", "gmbs"},
             {"gmo", "gm"},
             {"mode", "region"},
             {"vt", "vtm"},
         }) {
        // The alias comes first and the existing name second; exchanging them would look for a
        // target that the rows do not define.
        vars.alias(alias, name);
    }
    // Comes after the aliases, since they are still entered through the same builder.
    vars.finish_parameter();
}

} // namespace voltaic::plugin::device
