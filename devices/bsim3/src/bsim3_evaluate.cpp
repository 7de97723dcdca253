// The BSIM3 evaluation: Newton limiting, the bulk junctions, the channel current (mobility,
// saturation voltage, Early voltages) and the substrate current with their conductances; the
// junction, intrinsic (capMod 0 to 3) and overlap charges with their capacitances; the status
// reports and the partial update. One device is computed; the multiplicity scales the stamped
// slots at the end of each part.
//
// The model equations are written once, on values that carry their derivatives with respect to
// the mode frame's Vgs, Vds and Vbs (bsim3_dual.h); the threshold block enters with the partial
// derivatives it computes.
#include "voltaic/devpack_bsim3/bsim3.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include "bsim3_dual.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_output.h>

#include <granite/circuit/flattened/model.h>
#include <granite/util/math.h>

#include <osprey/options.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using bsim3_detail::dual;
using granite::util::math::expfun;

namespace {

// Computes the currents and charges of one transistor, with their derivatives, and stores them as
// members. evaluate_dc_model comes first: it limits the voltages, picks the mode and runs
// compute_vth, whose results evaluate_charges reads, so the charges must follow at the same
// voltages. evaluate_all runs both, evaluate_rhs runs both but puts the derivative slots back, and
// update_dmu extrapolates from the stored values. For small signal, evaluate_charges leaves a
// record that compute_acnqs_values turns into frequency-dependent entries. Voltages pass through
// three frames: node, n-type, and mode, in which Vds is never negative.
constexpr double csMaxExp = 5.834617425e14;
// The two limits are e to the power 34 and -34; replacing an exponential by them where its
// argument reaches 34 in size keeps the function continuous.
constexpr double csMinExp = 1.713908431e-15;
constexpr double csOverThreshold = 0.029411764705882353; // 1 / 34
// Boltzmann's constant over the electron charge, in volts per kelvin: at 27 degrees Celsius,
// 300.15 times this gives about 0.02586 V.
constexpr double csKt = 8.617087e-5;

// Multiplies the members behind the pointers in place. Callers must have assigned these members
// afresh since the last scaling, or the multiplicity would be applied twice.
void scale_slots(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

// A junction's current and conductance at v (n-frame), with the linear continuation above vj.
void junction_current(double area, double perimeter, double v, double nvtm, double js, double jssw,
                      double ijth, double vj, double isev, double gmin, double& g, double& i) {
    // Perimeter is scaled from micrometres and area from square micrometres. A junction with
    // neither still gets a saturation current of 1e-14, so it keeps a diode characteristic.
    double const is =
        area <= 0.0 && perimeter <= 0.0 ? 1e-14 : perimeter * jssw * 1e-6 + area * js * 1e-12;
    // With no saturation current left, only gmin connects the two nodes, which keeps the
    // conductance from becoming zero when gmin is set.
    if (is <= 0.0) {
        g = gmin;
        i = gmin * v;
    } else if (v == 0.0) {
        // The exponential formula gives the same result at v = 0; the shortcut skips the table
        // lookup.
        i = 0.0;
        g = is / nvtm + gmin;
    } else if (ijth == 0.0 || v < vj) {
        // An ijth of zero turns the linear continuation off, so the exponential then applies at
        // any voltage, bounded only by expfun.
        double const e = expfun(v / nvtm);
        g = is * e / nvtm + gmin;
        i = is * (e - 1.0) + gmin * v;
    } else {
        // Tangent to the exponential at vj. Current and slope join without a step provided isev
        // equals is * exp(vj / nvtm), so vj, isev and nvtm must come from the same temperature and
        // saturation current.
        g = isev / nvtm + gmin;
        i = isev - is + (isev / nvtm) * (v - vj) + gmin * v;
    }
}

// A junction's charge and capacitance at v: bottom, sidewall and gate-edge sidewall.
void junction_charge(double cb, double csw, double cswg, double v, double pb, double pbsw,
                     double pbswg, double mj, double mjsw, double mjswg, double& q, double& cap) {
    if (v == 0.0) {
        q = 0.0;
        cap = cb + csw + cswg;
    } else if (v < 0.0) {
        // Charge and capacitance start from zero because the three parts below add to them.
        q = 0.0;
        cap = 0.0;
        auto part = [&](double c, double phi, double m) {
            if (c > 0.0) {
                // Reverse bias makes arg greater than 1, so root and logarithm are defined. With c
                // = 1, phi = 1, m = 0.5 and v = -3, arg is 4 and sarg 0.5, giving a charge of -2
                // and a capacitance of 0.5. The grading exponent m must not be 1, because of the
                // division by 1 - m.
                double const arg = 1.0 - v / phi;
                double const sarg = m == 0.5 ? 1.0 / std::sqrt(arg) : std::exp(-m * std::log(arg));
                q += phi * c * (1.0 - arg * sarg) / (1.0 - m);
                cap += c * sarg;
            }
        };
        part(cb, pb, mj);
        part(csw, pbsw, mjsw);
        part(cswg, pbswg, mjswg);
    } else {
        // Forward bias uses a straight line for the capacitance, since the reverse formula would
        // blow up as v nears the built-in potential. The charge is its integral, hence the factor
        // 0.5 on t1, and both join the reverse branch at v = 0.
        double const t0 = cb + csw + cswg;
        double const t1 = v * (cb * mj / pb + csw * mjsw / pbsw + cswg * mjswg / pbswg);
        q = v * (t0 + 0.5 * t1);
        cap = t0 + t1;
    }
}

// The derivatives of a mode-frame charge with respect to the device's node voltages
// (gate, d', s', bulk).
struct node_derivatives {
    double g, dp, sp, b;
};
node_derivatives by_nodes(dual const& q, bool forward) {
    // Raising the four nodes together changes no charge, so the derivative by the mode frame's
    // source is minus the sum of the others. In reverse mode that source is d'. With g = 3, d = 1,
    // b = 0.5, forward gives d' = 1 and s' = -4.5, and reverse swaps the two.
    double const sum = q.g + q.d + q.b;
    return forward ? node_derivatives{q.g, q.d, -sum, q.b} : node_derivatives{q.g, -sum, q.d, q.b};
}

// Serialises the diagnostic blocks of devices checked in parallel.
std::mutex gDebugLock;

} // namespace

// ---- DC model ---------------------------------------------------------------------------------

void bsim3::evaluate_dc_model(double const* values, double& vbs, double& vbd, double& vgs,
                              double& vgd, double& vds, double& vbg,
                              vd::device_input const& input) {
    bsim3_shared_param const& p = *set();
    double const s = n_type() ? 1.0 : -1.0;
    // A p-type device is mirrored into the n-type frame so that one set of equations serves both.
    // The voltages are references: callers get them back mirrored and limited, which is the form
    // evaluate_charges expects.
    if (!n_type()) {
        vbs = -vbs;
        vbd = -vbd;
        vgs = -vgs;
        vgd = -vgd;
        vds = -vds;
        vbg = -vbg;
    }
    bool limited = false;
    if ((input.mode_flags & vd::device_input::evLimiting) != 0) {
        double const vt = (real_values[evTemp] + 273.15) * csKt;
        // The gate voltages are limited against the last accepted ones, each on its own; vds is
        // then rebuilt from them so that the three still describe one set of node voltages.
        limit_fet(vgs, vgs_last, von, vt, limited);
        limit_fet(vgd, vgd_last, von, vt, limited);
        vds = vgs - vgd;
        if (vds >= 0.0) {
            // Only the junction at the lower-voltage end of the channel is limited, and only above
            // vcrit. The other bulk voltage follows from it and vds, as does vbg, so the set stays
            // consistent.
            if (vbs > vcrit) {
                limit_pnj(vbs, vbs_last, vt, vcrit, limited);
            }
            vbd = vbs - vds;
        } else {
            if (vbd > vcrit) {
                limit_pnj(vbd, vbd_last, vt, vcrit, limited);
            }
            vbs = vbd + vds;
        }
        vbg = vbs - vgs;
    }
    // In reverse mode the drain plays the source: vgs = 1, vgd = 3, vds = -2 becomes Vgs = 3, Vds
    // = 2. Equality counts as forward, so mode is never 0.
    bool const forward = vds >= 0.0;
    mode = forward ? 1 : -1;
    double const Vds = forward ? vds : -vds;
    double const Vgs = forward ? vgs : vgd;
    double const Vbs = forward ? vbs : vbd;
    vgs_last = vgs;
    vgd_last = vgd;
    vbs_last = vbs;
    vbd_last = vbd;
    // Unlike its neighbours, which stay in the n-type frame, this one holds the mode frame's Vds.
    // evaluate_all and evaluate_rhs hand it on to evaluate_charges, which needs it in that form.
    vds_last = Vds;
    vbg_last = vbg;

    // Junctions.
    double const gmin = input.device_gmin;
    double const Nvtm = nj * p.vtm;
    junction_current(real_values[evAs], real_values[evAss], vbs, Nvtm, p.jctTempSatCurDensity,
                     p.jctSidewallTempSatCurDensity, ijth, vjsm, IsEvjsm, gmin, gbs, cbs);
    junction_current(real_values[evAd], real_values[evAsd], vbd, Nvtm, p.jctTempSatCurDensity,
                     p.jctSidewallTempSatCurDensity, ijth, vjdm, IsEvjdm, gmin, gbd, cbd);

    // Fills the threshold members (Vth, Vbseff, Vgsteff, Abulk and others with their derivatives)
    // that the rest of this method and evaluate_charges read.
    compute_vth(Vds, Vgs, Vbs);

    // The threshold block's results with their derivatives in the mode frame.
    double const dVbs = dVbseff_dVb;
    dual const vds_d{Vds, 0.0, 1.0, 0.0};
    // The block's bulk derivatives are taken by Vbseff, so they are multiplied by dVbseff_dVb to
    // become derivatives by Vbs.
    dual const vbseff_d{Vbseff, 0.0, 0.0, dVbs};
    dual const sqrtPhis_d{sqrtPhis, 0.0, 0.0, dsqrtPhis_dVb * dVbs};
    dual const vth_d{Vth, 0.0, dVth_dVd, dVth_dVb * dVbs};
    dual const vgsteff_d{Vgsteff, dVgsteff_dVg, dVgsteff_dVd, dVgsteff_dVb * dVbs};
    // Abulk depends on the gate and drain only through Vgsteff, so its derivative by Vgsteff is
    // chained with those of Vgsteff.
    dual const abulk_d{Abulk, dAbulk_dVg * dVgsteff_dVg, dAbulk_dVg * dVgsteff_dVd,
                       (dAbulk_dVb + dAbulk_dVg * dVgsteff_dVb) * dVbs};

    // Effective width and series resistance.
    dual T9 = sqrtPhis_d - p.sqrtPhi;
    dual Weff = p.weff - 2.0 * (p.dwg * vgsteff_d + p.dwb * T9);
    // Below 2e-8 the width bends towards 1e-8 instead of falling through zero. At exactly 2e-8 the
    // fraction is 1 and its slope matches, so there is no kink; a raw width of 0 becomes 1.33e-8.
    if (Weff.v < 2e-8) {
        Weff = 2e-8 * (4e-8 - Weff) / (6e-8 - 2.0 * Weff);
    }
    dual T0 = p.prwg * vgsteff_d + p.prwb * T9;
    // The same kind of fold keeps the resistance factor positive: at T0 = -0.9 both forms give
    // 0.1, and at T0 = -2 the second gives about 0.052 where the first would give -1.
    dual rds = T0.v >= -0.9 ? p.rds0 * (1.0 + T0) : p.rds0 * (0.8 + T0) / (17.0 + 20.0 * T0);
    Rds = rds.v;

    // Mobility.
    dual T5;
    if (mobMod == 1.0) {
        dual const T3 = (vgsteff_d + 2.0 * vth_d) / tox;
        T5 = T3 * (p.ua + p.uc * vbseff_d + p.ub * T3);
    } else if (mobMod == 2.0) {
        dual const T3 = vgsteff_d / tox;
        T5 = T3 * (p.ua + p.uc * vbseff_d + p.ub * T3);
    } else {
        dual const T3 = (vgsteff_d + 2.0 * vth_d) / tox;
        T5 = T3 * (p.ua + p.ub * T3) * (1.0 + p.uc * vbseff_d);
    }
    // The mobility denominator is folded likewise. Both forms give 0.2 at T5 = -0.8, and the
    // second tends to 0.1, so the division that follows never meets zero.
    dual const denomi = T5.v >= -0.8 ? 1.0 + T5 : (0.6 + T5) / (7.0 + 10.0 * T5);
    dual const ueff_d = p.u0temp / denomi;
    ueff = ueff_d.v;

    // Saturation voltage.
    dual const EsatL = 2.0 * p.vsattemp / ueff_d * p.leff;
    dual const WVCoxRds = cox * p.vsattemp * Weff * rds;
    dual Lambda;
    if (p.a1 == 0.0) {
        Lambda = p.a2;
    } else if (p.a1 > 0.0) {
        // Smoothly caps Lambda at 1 as the gate drive grows: once a1 * Vgsteff passes 1 - a2, T1
        // turns negative, T1 + T2 tends to zero and Lambda to a2 + t0 = 1.
        double const t0 = 1.0 - p.a2;
        dual const T1 = t0 - p.a1 * vgsteff_d - 0.0001;
        dual const T2 = sqrt(T1 * T1 + 0.0004 * t0);
        Lambda = p.a2 + t0 - 0.5 * (T1 + T2);
    } else {
        // For a negative a1 the smoothing works at the other end and keeps Lambda above zero,
        // since it is divided by below.
        dual const T1 = p.a2 + p.a1 * vgsteff_d - 0.0001;
        dual const T2 = sqrt(T1 * T1 + 0.0004 * p.a2);
        Lambda = 0.5 * (T1 + T2);
    }
    dual const Vgst2Vtm = vgsteff_d + 2.0 * p.vtm;
    AbovVgst2Vtm = Abulk / Vgst2Vtm.v;
    dual vdsat_d;
    // This case needs its own formula: with no series resistance and Lambda = 1, A0 in the other
    // branch is zero and would be divided by.
    if (rds.v == 0.0 && Lambda.v == 1.0) {
        vdsat_d = EsatL * Vgst2Vtm / (abulk_d * EsatL + Vgst2Vtm);
    } else {
        dual const A0 = 2.0 * abulk_d * (abulk_d * WVCoxRds - 1.0 + 1.0 / Lambda);
        dual const A1 =
            Vgst2Vtm * (2.0 / Lambda - 1.0) + abulk_d * EsatL + 3.0 * abulk_d * WVCoxRds * Vgst2Vtm;
        dual const A2 = Vgst2Vtm * (EsatL + 2.0 * Vgst2Vtm * WVCoxRds);
        // The smaller root of (A0 / 2) V^2 - A1 V + A2 = 0. As A0 goes to zero it tends to A2 /
        // A1, which is the closed form of the branch above.
        vdsat_d = (A1 - sqrt(A1 * A1 - 2.0 * A0 * A2)) / A0;
    }
    vdsat = vdsat_d.v;

    // Effective Vds.
    dual const T1 = vdsat_d - vds_d - p.delta;
    dual const T2 = sqrt(T1 * T1 + 4.0 * p.delta * vdsat_d);
    dual vdseff_d = vdsat_d - 0.5 * (T1 + T2);
    // At Vds = 0 the formula is zero in exact arithmetic; rounding residue is cleared from the
    // value and from the gate and bulk derivatives. The drain derivative stays, because it gives
    // the channel its conductance at zero bias.
    if (Vds == 0.0) {
        vdseff_d.v = 0.0;
        vdseff_d.g = 0.0;
        vdseff_d.b = 0.0;
    }
    // Keeps diffVds from going negative through rounding; only the value is clamped, the
    // derivatives are left.
    if (vdseff_d.v > Vds) {
        vdseff_d.v = Vds;
    }
    Vdseff = vdseff_d.v;
    dual const diffVds = vds_d - vdseff_d;
    dual const Vasat = (EsatL + vdsat_d +
                        2.0 * WVCoxRds * vgsteff_d * (1.0 - 0.5 * abulk_d * vdsat_d / Vgst2Vtm)) /
                       (2.0 / Lambda - 1.0 + WVCoxRds * abulk_d);

    // Early voltages.
    dual VACLM = csMaxExp;
    if (p.pclm > 0.0 && diffVds.v > 1e-10) {
        VACLM = p.leff * (abulk_d + vgsteff_d / EsatL) / (p.pclm * abulk_d * p.litl) * diffVds;
    }
    dual VADIBL = csMaxExp;
    if (p.thetaRout > 0.0) {
        VADIBL = (Vgst2Vtm - Vgst2Vtm * abulk_d * vdsat_d / (Vgst2Vtm + abulk_d * vdsat_d)) /
                 p.thetaRout;
        dual const T7 = p.pdiblcb * vbseff_d;
        if (T7.v >= -0.9) {
            VADIBL = VADIBL / (1.0 + T7);
        } else {
            // The reciprocal of the folded factor used elsewhere, because here the factor divides:
            // at T7 = -0.9 both branches multiply VADIBL by 10.
            VADIBL = VADIBL * (17.0 + 20.0 * T7) / (0.8 + T7);
        }
    }
    dual const pvag_t = p.pvag * vgsteff_d / EsatL;
    dual const pvag_f = pvag_t.v > -0.9 ? 1.0 + pvag_t : (0.8 + pvag_t) / (17.0 + 20.0 * pvag_t);
    // The two Early voltages combine like parallel resistors, so the smaller one dominates. With
    // VACLM = 10 and VADIBL left at its huge default, the combination is 10.
    dual const Va = Vasat + pvag_f * VACLM * VADIBL / (VACLM + VADIBL);
    dual VASCBE = csMaxExp;
    if (p.pscbe2 > 0.0) {
        // Keeps the exponent below 34. At the threshold the exponential equals csMaxExp, so the
        // two branches meet, and a zero diffVds never reaches the division.
        if (diffVds.v > p.pscbe1 * p.litl * csOverThreshold) {
            VASCBE = p.leff * exp(p.pscbe1 * p.litl / diffVds) / p.pscbe2;
        } else {
            VASCBE = csMaxExp * p.leff / p.pscbe2;
        }
    }

    // Drain current.
    dual const beta = ueff_d * cox * Weff / p.leff;
    betaeff = beta.v;
    dual const fgche1 = vgsteff_d * (1.0 - 0.5 * vdseff_d * abulk_d / Vgst2Vtm);
    dual const fgche2 = 1.0 + vdseff_d / EsatL;
    dual const gche = beta * fgche1 / fgche2;
    // Brings in the series resistance without an extra iteration: with gche = 1e-3 and rds = 1000
    // the current is half of what it would be without resistance.
    dual const Idl = gche * vdseff_d / (1.0 + gche * rds);
    dual const Idsa = Idl * (1.0 + diffVds / Va);
    dual const Ids = Idsa * (1.0 + diffVds / VASCBE);
    // The derivatives travelled along with the value, so transconductance, output conductance and
    // bulk transconductance are read off here; a change to an equation above needs no separate
    // derivative formula.
    double const Gm = Ids.g;
    double const Gds = Ids.d;
    double const Gmb = Ids.b;
    gds = Gds;

    // Substrate current.
    dual Isub = 0.0;
    double const alpha = p.alpha0 + p.alpha1 * p.leff;
    // Needs positive alpha and beta0 and esdmod at 0; otherwise the substrate current and its
    // derivatives stay zero.
    if (alpha > 0.0 && p.beta0 > 0.0 && int_values[evEsdmod] == 0) {
        double const t2 = alpha / p.leff;
        dual T1s;
        // Below the threshold exp(-beta0 / diffVds) is replaced by its value at an exponent of
        // -34, which joins continuously and avoids dividing by a zero diffVds.
        if (diffVds.v > p.beta0 * csOverThreshold) {
            T1s = t2 * diffVds * exp(-p.beta0 / diffVds);
        } else {
            T1s = t2 * csMinExp * diffVds;
        }
        Isub = T1s * Idsa;
    }
    double const Gbg = Isub.g;
    double const Gbd = Isub.d;
    double const Gbb = Isub.b;

    // The device frame.
    double const md = static_cast<double>(mode);
    // In reverse mode the channel current flows the other way through the device's drain, so
    // current and transconductances change sign.
    gm = md * Gm;
    gmbs = md * Gmb;
    ids = md * Ids.v;
    isub = Isub.v;
    gs_BG = -Gbg;
    // The substrate current leaves through whichever junction is at the high end of the channel:
    // the drain's in forward mode, the source's in reverse. Its derivatives go to the same side
    // and the other side's are cleared, or values of an earlier mode would remain.
    if (forward) {
        gdsRevSum = Gds;
        gdsFwdSum = Gds + Gm + Gmb;
        cbd -= Isub.v;
        gbdpb = Gbb;
        gbdpg = Gbg;
        gbdpsp = -(Gbd + Gbg + Gbb);
        gbspb = gbspg = gbspdp = 0.0;
        gbbdp = -Gbd;
        gbbsp = Gbd + Gbg + Gbb;
    } else {
        gdsFwdSum = Gds;
        gdsRevSum = Gds + Gm + Gmb;
        cbs -= Isub.v;
        gbspb = Gbb;
        gbspg = Gbg;
        gbspdp = -(Gbd + Gbg + Gbb);
        gbdpb = gbdpg = gbdpsp = 0.0;
        gbbdp = Gbd + Gbg + Gbb;
        gbbsp = -Gbd;
    }
    // Only the currents are mirrored back for a p-type device. Conductances keep their sign,
    // because voltage and current both change theirs.
    if (!n_type()) {
        ids = -ids;
        cbs = -cbs;
        cbd = -cbd;
    }

    iD = ids - cbd;
    iB = cbd + cbs;
    // Restates the derivatives for the node differences in which iD and iB are loaded. In forward
    // mode vgs = vgd + vds and vbs = vbd + vds, so at fixed vgd and vbd a change of vds moves all
    // three control voltages: gdds is Gds + Gm + Gmb plus the three substrate derivatives.
    gdds = gdsFwdSum - gbdpsp;
    gdgd = gm + gbdpg;
    gdbd = gmbs - gbd + gbdpb;
    gbbs = gbs - gbbsp;
    gbbd = gbd - gbbdp;
    if (limited) {
        // The first flag describes this evaluation and is cleared by the next one without
        // limiting; the second stays until update_status has reported it.
        status |= evLimitedNow | evLimitedSince;
        double const Vg = values[bias_nodes[0]];
        double const Vb = values[bias_nodes[1]];
        double const Vd = values[bias_nodes[2]];
        double const Vs = values[bias_nodes[3]];
        // The distance between the actual node voltage and the limited one, in the device's own
        // polarity.
        double const dvgs = (Vg - Vs) - s * vgs;
        double const dvgd = (Vg - Vd) - s * vgd;
        double const dvbs = (Vb - Vs) - s * vbs;
        double const dvbd = (Vb - Vd) - s * vbd;
        // The currents were computed at the limited voltages. Extending them along the
        // conductances gives the linear model's value at the actual node voltages, which is the
        // point the stored values are meant to describe.
        iB += gbbs * dvbs + gbbd * dvbd + gs_BG * (dvgs - dvbs);
        iD += gdgd * dvgd + gdbd * dvbd + gdds * (dvgs - dvgd);
    } else {
        status &= ~static_cast<std::uint32_t>(evLimitedNow);
    }
    // Comes last because the correction above works on the conductances of a single device.
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_static_values, m);
        scale_slots(lists().rhs_values, m);
    }
}

// ---- charges ----------------------------------------------------------------------------------

void bsim3::evaluate_charges(double vbs, double vbd, double vgs, double vgd, double vbg, double Vds,
                             bool derivatives) {
    bsim3_shared_param const& p = *set();
    // Takes the mode and threshold members left by evaluate_dc_model; calling this with voltages
    // from another evaluation would mix two bias points.
    bool const forward = mode >= 0;

    // Junctions.
    auto junction = [&](double area, double perimeter, double v, double& q, double& cap) {
        double const cb = p.unitAreaJctCap * area * 1e-12;
        double const per = perimeter * 1e-6;
        double csw = 0.0;
        double cswg = 0.0;
        // The first weff of the perimeter runs along the gate and has its own capacitance per
        // length. A perimeter of 10 um with weff = 2 um gives 8 um ordinary and 2 um gate-edge
        // sidewall; a perimeter shorter than weff counts wholly as gate edge.
        if (p.weff <= per) {
            csw = p.unitLengthSidewallJctCap * (per - p.weff);
            cswg = p.unitLengthGateSidewallJctCap * p.weff;
        } else {
            cswg = p.unitLengthGateSidewallJctCap * per;
        }
        junction_charge(cb, csw, cswg, v, p.PhiB, p.PhiBSW, p.PhiBSWG, mj, mjsw, mjswg, q, cap);
    };
    double cap_s = 0.0;
    double cap_d = 0.0;
    junction(real_values[evAs], real_values[evAss], vbs, qbs, cap_s);
    junction(real_values[evAd], real_values[evAsd], vbd, qbd, cap_d);

    // Intrinsic charges in the mode frame, with derivatives by Vgs, Vds, Vbs.
    double const dVbs = dVbseff_dVb;
    dual const vds_d{Vds, 0.0, 1.0, 0.0};
    dual const vgs_eff{Vgs_eff, dVgs_eff_dVg, 0.0, 0.0};
    dual const vbseff_d{Vbseff, 0.0, 0.0, dVbs};
    dual const vth_d{Vth, 0.0, dVth_dVd, dVth_dVb * dVbs};
    dual const vgst_d = vgs_eff - vth_d;
    dual const n_d{n, 0.0, dn_dVd, dn_dVb * dVbs};
    dual const phis_d{Phis, 0.0, 0.0, dPhis_dVb * dVbs};
    dual const sqrtPhis_d{sqrtPhis, 0.0, 0.0, dsqrtPhis_dVb * dVbs};
    dual const abulk0_d{Abulk0, 0.0, 0.0, dAbulk0_dVb * dVbs};

    dual qg_i = 0.0;
    dual qb_i = 0.0;
    dual qd_i = 0.0;
    dual qs_i = 0.0;
    qinv = 0.0;
    // With a negative xpart or another capMod the intrinsic charges and qinv stay zero; junction
    // and overlap charges are still computed.
    bool const intrinsic =
        xpart >= 0.0 && (capMod == 0.0 || capMod == 1.0 || capMod == 2.0 || capMod == 3.0);
    if (intrinsic) {
        double const CoxWL = cox * p.weffCV * p.leffCV;
        // The source charge by the partition: 0/100, 40/60, and -1 for 50/50 (the caller's).
        auto partition = [&](dual const& G, dual const& Vdx, dual const& AbulkCV, dual const& Cx,
                             dual& qsrc) {
            dual const T0 = AbulkCV * Vdx;
            dual const T1 = 12.0 * (G - 0.5 * T0 + 1e-20);
            // At saturation T0 equals G and T1 is 6 G, so the bracket is 0.5 + 0.25 - 1/12 = 2/3:
            // the source holds the whole channel charge. The formula for xpart below 0.5 gives 0.4
            // there, which is 60 percent of it.
            if (xpart > 0.5) {
                qsrc = -Cx * (0.5 * G + 0.25 * T0 - T0 * T0 / (2.0 * T1));
                return true;
            }
            if (xpart < 0.5) {
                dual const t = T1 / 12.0;
                qsrc =
                    -(0.5 * Cx / (t * t)) * (G * (2.0 * T0 * T0 / 3.0 + G * (G - 4.0 * T0 / 3.0)) -
                                             2.0 * T0 * T0 * T0 / 15.0);
                return true;
            }
            // The equal split is reported back with qsrc untouched, and the caller must assign it,
            // since it is simply half of a sum the caller already has.
            return false;
        };
        if (capMod == 0.0) {
            double const Vfb = p.vfbcv;
            dual const VthCV = Vfb + p.phi + p.k1ox * sqrtPhis_d;
            dual const VgstCV = vgs_eff - VthCV;
            dual const Arg1 = vgs_eff - vbseff_d - Vfb;
            // Goes through the regions by rising gate voltage: accumulation with a linear charge,
            // then depletion with a square root, then inversion. In the first two the bulk mirrors
            // the gate and the drain holds nothing.
            if (Arg1.v <= 0.0) {
                qg_i = CoxWL * Arg1;
                qb_i = -qg_i;
                qd_i = 0.0;
            } else if (VgstCV.v <= 0.0) {
                double const T1 = 0.5 * p.k1ox;
                dual const T2 = sqrt(T1 * T1 + Arg1);
                qg_i = CoxWL * p.k1ox * (T2 - T1);
                qb_i = -qg_i;
                qd_i = 0.0;
            } else {
                dual const AbulkCV = abulk0_d * p.abulkCVfactor;
                dual const Vdsat = VgstCV / AbulkCV;
                if (Vds >= Vdsat.v) {
                    qg_i = CoxWL * (vgs_eff - Vfb - p.phi - Vdsat / 3.0);
                    // The channel charge in saturation, two thirds of the full one. The drain gets
                    // 0, 40 or 50 percent of it depending on xpart.
                    dual const T2 = -(2.0 / 3.0) * CoxWL * VgstCV;
                    qb_i = -(qg_i + T2);
                    qd_i = xpart > 0.5 ? dual(0.0) : (xpart < 0.5 ? 0.4 * T2 : 0.5 * T2);
                } else {
                    dual const Alphaz = VgstCV / Vdsat;
                    // Positive in this branch, because Vds is below Vdsat, so the divisions by T1
                    // are defined.
                    dual const T1 = 2.0 * Vdsat - vds_d;
                    dual const T2 = vds_d / (3.0 * T1);
                    dual const T3 = T2 * vds_d;
                    dual const T4 = 0.25 * CoxWL * Alphaz;
                    qg_i = CoxWL * (vgs_eff - Vfb - p.phi - 0.5 * (vds_d - T3));
                    if (xpart > 0.5) {
                        qd_i = T4 * (2.0 * vds_d - T1 - 3.0 * T3);
                        qb_i = -(qg_i + qd_i + T4 * (T3 - T1 - 2.0 * vds_d));
                    } else if (xpart < 0.5) {
                        dual const T6 =
                            8.0 * Vdsat * Vdsat - 6.0 * Vdsat * vds_d + 1.2 * vds_d * vds_d;
                        qd_i = T4 * (vds_d - T1 - (T2 / T1) * T6);
                        qb_i = -(qg_i - 2.0 * T4 * (T1 + T3));
                    } else {
                        qd_i = -T4 * (T1 + T3);
                        qb_i = -(qg_i + 2.0 * qd_i);
                    }
                }
            }
            // The source takes what is left, so the four intrinsic charges add up to zero.
            qs_i = -(qg_i + qb_i + qd_i);
            qinv = -(qg_i.v + qb_i.v);
        } else {
            // Under forward body bias the surface potential supplies the bulk voltage for the
            // charges instead of Vbseff itself.
            dual const VbseffCV = Vbseff < 0.0 ? vbseff_d : p.phi - phis_d;
            dual const T0n = p.vtm * (n_d * p.noff);
            dual const nvt = (vgst_d - p.voffcv) / T0n;
            dual VgsteffCV;
            // A smooth switch from nearly zero to the full gate drive; at nvt = 0 it gives 0.693
            // T0n. Beyond 34 either way the exponential would overflow or vanish in rounding, so
            // the limiting forms take over.
            if (nvt.v > 34.0) {
                VgsteffCV = vgst_d - p.voffcv;
            } else if (nvt.v < -34.0) {
                VgsteffCV = T0n * 1.7763568394002489e-15;
            } else {
                VgsteffCV = T0n * log(1.0 + exp(nvt));
            }
            dual const Vfb = version < 3.2 ? vth_d - p.phi - p.k1ox * sqrtPhis_d : dual(p.vfbzb);
            dual const AbulkCV = abulk0_d * p.abulkCVfactor;
            // The 0.02 / 0.08 smoothing of the effective Vds of the charges (0 at Vds = 0).
            auto vdseff_cv = [&](dual const& VdsatCV) {
                dual const V4 = VdsatCV - vds_d - 0.02;
                dual const T0 = sqrt(V4 * V4 + 0.08 * VdsatCV);
                dual v = VdsatCV - 0.5 * (V4 + T0);
                if (Vds == 0.0) {
                    // Clears rounding residue at Vds = 0 but keeps the drain derivative, as for
                    // Vdseff in the DC part.
                    v = dual(0.0, 0.0, v.d, 0.0);
                }
                return v;
            };
            auto flat_band = [&](double vfb) {
                dual const V3 = vfb - vgs_eff + VbseffCV - 0.02;
                // The result follows the smaller of vfb and vgs_eff - VbseffCV. The sign in front
                // of 0.08 is chosen by the sign of vfb so that the added term is never negative
                // and the root stays real.
                dual const T0 =
                    vfb <= 0.0 ? sqrt(V3 * V3 - 0.08 * vfb) : sqrt(V3 * V3 + 0.08 * vfb);
                return vfb - 0.5 * (V3 + T0);
            };
            auto depletion = [&](dual const& Vfbeff, double Cx) {
                double const T0 = 0.5 * p.k1ox;
                dual const T3 = vgs_eff - Vfbeff - VbseffCV - VgsteffCV;
                dual T1 = 0.0;
                // Without body effect there is no depletion charge, and the test avoids dividing
                // by zero. The linear and the square-root form meet at T3 = 0 with equal value and
                // slope.
                if (p.k1ox != 0.0) {
                    T1 = T3.v < 0.0 ? T0 + T3 / p.k1ox : sqrt(T0 * T0 + T3);
                }
                return Cx * p.k1ox * (T1 - T0);
            };
            if (capMod == 1.0) {
                dual const Arg1 = vgs_eff - VbseffCV - Vfb - VgsteffCV;
                dual q0;
                if (Arg1.v <= 0.0) {
                    q0 = CoxWL * Arg1;
                } else {
                    double const T0 = 0.5 * p.k1ox;
                    dual const T1 = sqrt(T0 * T0 + Arg1);
                    q0 = CoxWL * p.k1ox * (T1 - T0);
                }
                qg_i = q0;
                qb_i = -q0;
                dual const VdsatCV = VgsteffCV / AbulkCV;
                if (VdsatCV.v < Vds) {
                    qg_i += CoxWL * (VgsteffCV - VdsatCV / 3.0);
                    qb_i += (CoxWL / 3.0) * (VdsatCV - VgsteffCV);
                    // The source's part of the channel charge as a fraction of CoxWL * VgsteffCV.
                    // The whole is 2/3, so the drain is left with 0, about 0.267 or 1/3.
                    double const share = xpart > 0.5 ? 2.0 / 3.0 : (xpart < 0.5 ? 0.4 : 1.0 / 3.0);
                    qs_i = -share * CoxWL * VgsteffCV;
                } else {
                    dual const T0 = AbulkCV * vds_d;
                    dual const T1 = 12.0 * (VgsteffCV - 0.5 * T0 + 1e-20);
                    dual const T2 = vds_d / T1;
                    dual const T3 = T0 * T2;
                    qg_i += CoxWL * (VgsteffCV - 0.5 * vds_d + T3);
                    qb_i += CoxWL * (1.0 - AbulkCV) * (0.5 * vds_d - T3);
                    if (!partition(VgsteffCV, vds_d, AbulkCV, CoxWL, qs_i)) {
                        qs_i = -0.5 * (qg_i + qb_i);
                    }
                }
                qd_i = -(qg_i + qb_i + qs_i);
                qinv = -(qg_i.v + qb_i.v);
            } else if (capMod == 2.0) {
                // The smoothing functions receive the flat-band value without its derivatives,
                // while Qac0 below subtracts the full Vfb.
                double const vfb = Vfb.v;
                dual const Vfbeff = flat_band(vfb);
                dual const Qac0 = CoxWL * (Vfbeff - Vfb);
                dual const Qsub0 = depletion(Vfbeff, CoxWL);
                dual const VdsatCV = VgsteffCV / AbulkCV;
                dual const VdseffCV = vdseff_cv(VdsatCV);
                dual const T0 = AbulkCV * VdseffCV;
                dual const T1 = 12.0 * (VgsteffCV - 0.5 * T0 + 1e-20);
                dual const T2 = VdseffCV / T1;
                dual const T3 = T0 * T2;
                qinv = -(CoxWL * (VgsteffCV - 0.5 * T0 + AbulkCV * T3)).v;
                qg_i = CoxWL * (VgsteffCV - 0.5 * VdseffCV + T3);
                qb_i = CoxWL * (1.0 - AbulkCV) * (0.5 * VdseffCV - T3);
                if (!partition(VgsteffCV, VdseffCV, AbulkCV, CoxWL, qs_i)) {
                    qs_i = -0.5 * (qg_i + qb_i);
                }
                // Added to the gate and taken from the bulk in equal amounts, so qg_i + qb_i, and
                // with it the channel charge, does not change.
                qg_i += Qac0 + Qsub0;
                qb_i -= Qac0 + Qsub0;
                qd_i = -(qg_i + qb_i + qs_i);
            } else {
                double const vfbzb = p.vfbzb;
                dual const Vfbeff = flat_band(vfbzb);
                double const Tox = 1e8 * tox;
                dual const tmp = p.acde * (vgs_eff - VbseffCV - vfbzb) / Tox;
                dual Tcen;
                // Bounds the exponent to 34 either way before the thickness is formed.
                if (tmp.v > -34.0 && tmp.v < 34.0) {
                    Tcen = p.ldeb * exp(tmp);
                } else if (tmp.v <= -34.0) {
                    Tcen = p.ldeb * csMinExp;
                } else {
                    Tcen = p.ldeb * csMaxExp;
                }
                double const LINK = 1e-3 * tox;
                dual const V3 = p.ldeb - Tcen - LINK;
                dual const V4 = sqrt(V3 * V3 + 4.0 * LINK * p.ldeb);
                // Smoothly holds the thickness at or below ldeb, with LINK setting the width of
                // the transition.
                Tcen = p.ldeb - 0.5 * (V3 + V4);
                auto coxwl_cen = [&](dual const& tcen) {
                    dual const Ccen = 1.03594e-10 / tcen;
                    // Oxide and charge layer act as two capacitors in series: if Ccen equals cox,
                    // the effective capacitance is half of CoxWL.
                    dual const Coxeff = cox * Ccen / (cox + Ccen);
                    return CoxWL * Coxeff / cox;
                };
                // This capacitance uses the thickness for accumulation and depletion. Qac0 and
                // Qsub0 must be formed before CoxWLcen is overwritten with the inversion value
                // further down.
                dual CoxWLcen = coxwl_cen(Tcen);
                dual const Qac0 = CoxWLcen * (Vfbeff - vfbzb);
                double const T0q = 0.5 * p.k1ox;
                dual const T3q = vgs_eff - Vfbeff - VbseffCV - VgsteffCV;
                dual T1q = 0.0;
                if (p.k1ox != 0.0) {
                    T1q = T3q.v < 0.0 ? T0q + T3q / p.k1ox : sqrt(T0q * T0q + T3q);
                }
                dual const Qsub0 = CoxWLcen * p.k1ox * (T1q - T0q);
                double Denomi = 0.0;
                double T0p = 0.0;
                // A separate denominator for a k1ox of zero or less, where the other expression
                // could become zero and be divided by.
                if (p.k1ox <= 0.0) {
                    Denomi = 0.25 * p.moin * p.vtm;
                    T0p = 0.5 * p.sqrtPhi;
                } else {
                    Denomi = p.moin * p.vtm * p.k1ox * p.k1ox;
                    T0p = p.k1ox * p.sqrtPhi;
                }
                dual const T1p = 2.0 * T0p + VgsteffCV;
                dual const DeltaPhi = p.vtm * log(1.0 + T1p * VgsteffCV / Denomi);
                dual const T3c = 4.0 * (vth_d - vfbzb - p.phi);
                double const Tox2 = 2.0 * Tox;
                // The 1e-20 keeps the argument of the logarithm below above zero when the gate
                // drive has all but vanished.
                dual const T0c =
                    T3c.v >= 0.0 ? (VgsteffCV + T3c) / Tox2 : (VgsteffCV + 1e-20) / Tox2;
                dual const tmpc = exp(0.7 * log(T0c));
                Tcen = 1.9e-9 / (1.0 + tmpc);
                CoxWLcen = coxwl_cen(Tcen);
                // DeltaPhi reduces the gate drive, and the reduced value takes the place of
                // VgsteffCV in the saturation voltage, the charges and the partition.
                dual const G = VgsteffCV - DeltaPhi;
                dual const VdsatCV = G / AbulkCV;
                dual const VdseffCV = vdseff_cv(VdsatCV);
                dual const T0 = AbulkCV * VdseffCV;
                dual const T2 = 12.0 * (G - 0.5 * T0 + 1e-20);
                dual const T3 = T0 / T2;
                dual const qgi = CoxWLcen * (G - T0 * (0.5 - T3));
                qinv = -qgi.v;
                dual const qbi = CoxWLcen * (1.0 - AbulkCV) * (0.5 * VdseffCV - T0 * VdseffCV / T2);
                if (!partition(G, VdseffCV, AbulkCV, CoxWLcen, qs_i)) {
                    qs_i = -0.5 * qgi;
                }
                // qgi is the whole channel charge; the bulk part is moved from the gate to the
                // bulk, so that qg_i + qb_i equals qgi again and the other two charges balance it.
                qg_i = qgi + Qac0 + Qsub0 - qbi;
                qb_i = qbi - (Qac0 + Qsub0);
                qd_i = -(qg_i + qb_i + qs_i);
            }
        }
    }

    // Overlaps (n-frame vgs, vgd; vgb = -vbg): the charge and its capacitance.
    auto overlap = [&](double cgxo, double cgxl, double v, double& c) {
        if (capMod == 0.0) {
            c = cgxo;
            return cgxo * v;
        }
        if (capMod == 1.0) {
            if (v < 0.0) {
                double const T1 = std::sqrt(1.0 - 4.0 * v / p.ckappa);
                c = cgxo + p.weffCV * cgxl / T1;
                return cgxo * v - 0.5 * p.weffCV * cgxl * p.ckappa * (T1 - 1.0);
            }
            c = cgxo + p.weffCV * cgxl;
            return c * v;
        }
        double const T0 = v + 0.02;
        double const T1 = std::sqrt(T0 * T0 + 0.08);
        double const T2 = 0.5 * (T0 - T1);
        double const T3 = p.weffCV * cgxl;
        double const T4 = std::sqrt(1.0 - 4.0 * T2 / p.ckappa);
        // The exact derivative of the charge returned on the next line; a change to one requires
        // the same change to the other, or charge and capacitance would disagree.
        c = cgxo + T3 - T3 * (1.0 - 1.0 / T4) * (0.5 - 0.5 * T0 / T1);
        return (cgxo + T3) * v - T3 * (T2 + 0.5 * p.ckappa * (T4 - 1.0));
    };
    // The overlaps belong to the physical drain and source, so they use vgd and vgs as they are,
    // whatever the mode.
    double const qgdo = overlap(p.cgdo, p.cgdl, vgd, cgdo_bias);
    double const qgso = overlap(p.cgso, p.cgsl, vgs, cgso_bias);
    double const qgb = p.cgbo * (-vbg);

    // Device-frame charges: drain and source exchange in reverse mode.
    dual const& Qd_i = forward ? qd_i : qs_i;
    dual const& Qs_i = forward ? qs_i : qd_i;
    // evaluate_rhs passes false, and the capacitances and the non-quasi-static record are then
    // left unwritten.
    if (derivatives) {
        capbs = cap_s;
        capbd = cap_d;
        node_derivatives const g = by_nodes(qg_i, forward);
        node_derivatives const b = by_nodes(qb_i, forward);
        node_derivatives const d = by_nodes(Qd_i, forward);
        node_derivatives const sr = by_nodes(Qs_i, forward);
        // The capacitances are written for node differences: the gate charge changes by cggs (g -
        // s) + cggd (g - d) + cggb (g - b). The bulk one uses that the four node derivatives sum
        // to zero.
        cggs = cgso_bias - g.sp;
        cggd = cgdo_bias - g.dp;
        cggb = p.cgbo + g.g + g.dp + g.sp;
        cbbs = -b.sp;
        cbbd = -b.dp;
        cbbg = p.cgbo - b.g;
        cdds = -d.sp;
        cddg = cgdo_bias - d.g;
        cddb = d.g + d.dp + d.sp;
        cssd = -sr.dp;
        cssg = cgso_bias - sr.g;
        cssb = sr.g + sr.dp + sr.sp;
        if (!nqs_data.empty()) {
            // The record of the small-signal non-quasi-static model (mode frame).
            double const cqgb = -(qg_i.g + qb_i.g);
            double const cqdb = -(qg_i.d + qb_i.d);
            double const cqsb = (qg_i.g + qg_i.d + qg_i.b) + (qb_i.g + qb_i.d + qb_i.b);
            double const qcheq = -(qg_i.v + qb_i.v);
            // The relaxation rate times 1e-9, from a drift part that grows with the channel charge
            // and a diffusion part that does not. The factor cancels in the time stored next: a
            // rate of 1e9 per second gives 1e-9 s.
            double const gtau =
                (std::abs(p.tconst * qcheq) + 16.0 * p.u0temp * p.vtm / (p.leffCV * p.leffCV)) *
                1e-9;
            nqs_data[0] = 1e-9 / gtau;
            nqs_data[1] = cqsb;
            nqs_data[2] = cqgb;
            nqs_data[3] = cqdb;
            nqs_data[4] = -(cqgb + cqdb + cqsb);
            nqs_data[5] = gtau;
            nqs_data[6] = qd_i.g;                       // cdgb
            nqs_data[7] = -(qd_i.g + qd_i.d + qd_i.b);  // cdsb
            nqs_data[8] = qg_i.d;                       // cgdb
            nqs_data[9] = qb_i.d;                       // cbdb
            nqs_data[10] = qb_i.g;                      // cbgb
            nqs_data[11] = -(qg_i.g + qg_i.d + qg_i.b); // cgsb
            nqs_data[12] = -(qb_i.g + qb_i.d + qb_i.b); // cbsb
            nqs_data[13] = qg_i.g;                      // cggb
            nqs_data[14] = qd_i.d;                      // cddb
        }
    }
    double const sg = n_type() ? 1.0 : -1.0;
    // An overlap charge counted at the gate is taken off at its other terminal, so the terminal
    // charges still sum to zero.
    qgate = sg * (qg_i.v + qgdo + qgso + qgb);
    qb = sg * (qb_i.v - qgb);
    qd = sg * (Qd_i.v - qgdo);
    qs = sg * (Qs_i.v - qgso);
    // The junction charges must be turned to the device's polarity before they enter the two
    // totals below.
    qbs *= sg;
    qbd *= sg;
    qdTot = qd - qbd;
    qbTot = qb + qbs + qbd;
    if (derivatives) {
        // The junction capacitances join the intrinsic ones here, matching the junction charges in
        // qbTot and qdTot.
        cbbd += capbd;
        cbbs += capbs;
        cddb += capbd;
    }
}

// ---- evaluations ------------------------------------------------------------------------------

void bsim3::evaluate_dc(double* x, vd::device_input const& input) {
    double vbs = x[bias_nodes[1]] - x[bias_nodes[3]];
    double vbd = x[bias_nodes[1]] - x[bias_nodes[2]];
    double vgs = x[bias_nodes[0]] - x[bias_nodes[3]];
    double vgd = x[bias_nodes[0]] - x[bias_nodes[2]];
    double vds = x[bias_nodes[2]] - x[bias_nodes[3]];
    double vbg = x[bias_nodes[1]] - x[bias_nodes[0]];
    if ((input.mode_flags & vd::device_input::evInitMatrix) != 0) {
        double const init = osprey::options::instance().get_option_as<double>("init_vgs");
        // The start values replace the node voltages. The six must agree with one another: with
        // vbs = 0, vbd is -vds and vbg is -vgs.
        vgs = init;
        vds = init;
        vgd = 0.0;
        vbs = 0.0;
        vbd = -init;
        vbg = -init;
    }
    evaluate_dc_model(x, vbs, vbd, vgs, vgd, vds, vbg, input);
}

void bsim3::evaluate_all(double* x, vd::device_input const& input) {
    double vbs = x[bias_nodes[1]] - x[bias_nodes[3]];
    double vbd = x[bias_nodes[1]] - x[bias_nodes[2]];
    double vgs = x[bias_nodes[0]] - x[bias_nodes[3]];
    double vgd = x[bias_nodes[0]] - x[bias_nodes[2]];
    double vds = x[bias_nodes[2]] - x[bias_nodes[3]];
    double vbg = x[bias_nodes[1]] - x[bias_nodes[0]];
    evaluate_dc_model(x, vbs, vbd, vgs, vgd, vds, vbg, input);
    // The voltages come back from the DC part mirrored and limited, so charges and currents belong
    // to the same bias point.
    evaluate_charges(vbs, vbd, vgs, vgd, vbg, vds_last, true);
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_dynamic_values, m);
        scale_slots(lists().charge_values, m);
    }
}

// The currents and charges at the unlimited voltages; the conductance and capacitance slots,
// the limiting references and the status keep what the last full evaluation left.
void bsim3::evaluate_rhs(double* x, vd::device_input const& input) {
    // The evaluation below overwrites members that must survive it, so they are copied first; the
    // restoring block relies on this order.
    std::array<double, 15> const slots = {gs_BG, gbbs, gbbd, gdds, gdgd, gdbd, cggb, cggd,
                                          cggs,  cbbd, cbbg, cbbs, cddb, cddg, cdds};
    std::array<double, 6> const last = {vgs_last, vgd_last, vbs_last, vbd_last, vds_last, vbg_last};
    std::uint32_t const kept_status = status;
    vd::device_input unlimited = input;
    // With limiting off the currents belong to the node voltages themselves and need no linear
    // correction.
    unlimited.mode_flags &= ~static_cast<std::uint32_t>(vd::device_input::evLimiting);
    double vbs = x[bias_nodes[1]] - x[bias_nodes[3]];
    double vbd = x[bias_nodes[1]] - x[bias_nodes[2]];
    double vgs = x[bias_nodes[0]] - x[bias_nodes[3]];
    double vgd = x[bias_nodes[0]] - x[bias_nodes[2]];
    double vds = x[bias_nodes[2]] - x[bias_nodes[3]];
    double vbg = x[bias_nodes[1]] - x[bias_nodes[0]];
    evaluate_dc_model(x, vbs, vbd, vgs, vgd, vds, vbg, unlimited);
    evaluate_charges(vbs, vbd, vgs, vgd, vbg, vds_last, false);
    double const m = get_multiplicity();
    if (m != 1.0) {
        // The static slots were scaled with the currents; only the charges remain.
        scale_slots(lists().charge_values, m);
    }
    // The copies already contain the multiplicity from the last full evaluation, so they go back
    // after the scaling and are not scaled again.
    gs_BG = slots[0];
    gbbs = slots[1];
    gbbd = slots[2];
    gdds = slots[3];
    gdgd = slots[4];
    gdbd = slots[5];
    cggb = slots[6];
    cggd = slots[7];
    cggs = slots[8];
    cbbd = slots[9];
    cbbg = slots[10];
    cbbs = slots[11];
    cddb = slots[12];
    cddg = slots[13];
    cdds = slots[14];
    vgs_last = last[0];
    vgd_last = last[1];
    vbs_last = last[2];
    vbd_last = last[3];
    vds_last = last[4];
    vbg_last = last[5];
    status = kept_status;
}

bool bsim3::acnqs_active() const {
    // A positive instance value switches the model on; at 0 or below the model card decides.
    return int_values[evAcnqsmod] > 0 ||
           (int_values[evAcnqsmod] <= 0 && card(bsim3_mid("acnqsmod")) > 0.0);
}

// ---- small signal -----------------------------------------------------------------------------

// With the AC non-quasi-static model the channel answers with its relaxation time: the channel
// transconductances and charge derivatives are weighted by 1 / (1 + j omega taunet) = T2 - j T3.
// The small-signal matrix keeps the device's ordinary (quasi-static) entries; the frequency
// entries add the difference.
void bsim3::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    // Needs the 15-value record of evaluate_charges and room for 38 results; otherwise the
    // previous values stay as they are.
    if (!acnqs_active() || nqs_data.size() < 15 || acnqs_values.size() < 38) {
        return;
    }
    compute_acnqs_values(input.frequency);
}

void bsim3::compute_acnqs_values(double frequency) {
    bsim3_shared_param const& p = *set();
    double const m = get_multiplicity();
    double const w = 6.283185307179586 * frequency;
    double const T0 = w * nqs_data[0];
    // With T0 = omega taunet, 1 / (1 + j T0) splits into T2 - j T3. At T0 = 1 both are 0.5; at low
    // frequency T2 tends to 1 and T3 to 0, and the result to the quasi-static one.
    double const T2 = 1.0 / (1.0 + T0 * T0);
    double const T3 = T0 * T2;
    double q_cdgb = nqs_data[6];
    double q_cdsb = nqs_data[7];
    double q_cgdb = nqs_data[8];
    double q_cbdb = nqs_data[9];
    double const q_cbgb = nqs_data[10];
    double q_cgsb = nqs_data[11];
    double q_cbsb = nqs_data[12];
    double const q_cggb = nqs_data[13];
    double q_cddb = nqs_data[14];
    if (mode < 0) {
        // Drain and source exchange: the internal drain carries the source charge (its
        // derivatives from the record's values before the exchange).
        double const sdg = -(q_cggb + q_cbgb + q_cdgb);
        double const sds = -(q_cgsb + q_cbsb + q_cdsb);
        double const sdd = -(q_cgdb + q_cbdb + q_cddb);
        std::swap(q_cgdb, q_cgsb);
        std::swap(q_cbdb, q_cbsb);
        q_cdgb = sdg;
        q_cddb = sds;
        q_cdsb = sdd;
    }
    // The derivatives of the channel charge by node; the bulk's follows because the four sum to
    // zero.
    double const Cqg = -(q_cggb + q_cbgb);
    double const Cqd = -(q_cgdb + q_cbdb);
    double const Cqs = -(q_cgsb + q_cbsb);
    double const Cqb = -(Cqg + Cqd + Cqs);
    double const Cdb = -(q_cdgb + q_cddb + q_cdsb);
    double const Cbb = -(q_cbgb + q_cbdb + q_cbsb);
    double const gd = drainConductance;
    double const gs = sourceConductance;
    double const mw = m * w;
    double* v = acnqs_values.data();
    std::fill(v, v + 38, 0.0);
    // Gate row, real part: j omega c (T2 - j T3) has the real part omega c T3, and the channel's
    // share of the gate charge is minus the channel charge.
    v[0] = -mw * T3 * Cqg;
    v[1] = -mw * T3 * Cqb;
    v[2] = -mw * T3 * Cqd;
    v[3] = -mw * T3 * Cqs;
    v[4] = gd;
    v[5] = -gd;
    v[6] = gs;
    v[7] = -gs;
    // The bulk row has no T2 or T3, because the junctions, the substrate current and the bulk
    // charge respond without delay. gs_BG is used without m, unlike the conductances beside it.
    v[8] = gs_BG;
    v[9] = m * (gbd + gbs - gbbdp - gbbsp) - gs_BG;
    v[10] = m * (gbbdp - gbd);
    v[11] = m * (gbbsp - gbs);
    // The drain row: every channel conductance g enters as g (T2 - j T3), every derivative c
    // of the drain charge as j omega c (T2 - j T3).
    v[12] = m * (gbdpg + T2 * gm) + mw * T3 * q_cdgb;
    v[13] = -gd;
    v[14] = m * (gbdpb - gbd + T2 * gmbs) + mw * T3 * Cdb;
    v[15] = gd + m * (gbd - gbdpb - gbdpg - gbdpsp + T2 * gdsRevSum) + mw * T3 * q_cddb;
    v[16] = m * (gbdpsp - T2 * gdsFwdSum) + mw * T3 * q_cdsb;
    // Overlap and bulk-charge terms enter at full size; just the channel part is weighted by T2.
    v[22] = mw * (p.cgbo + cgdo_bias + cgso_bias - q_cbgb - T2 * Cqg);
    v[23] = -mw * (p.cgbo + Cbb + T2 * Cqb);
    v[24] = -mw * (cgdo_bias + q_cbdb + T2 * Cqd);
    v[25] = -mw * (cgso_bias + q_cbsb + T2 * Cqs);
    v[26] = mw * (q_cbgb - p.cgbo);
    v[27] = mw * (capbd + capbs + p.cgbo + Cbb);
    v[28] = mw * (q_cbdb - capbd);
    v[29] = mw * (q_cbsb - capbs);
    v[30] = -m * T3 * gm + mw * (T2 * q_cdgb - cgdo_bias);
    v[31] = -m * T3 * gmbs + mw * (T2 * Cdb - capbd);
    v[32] = -m * T3 * gdsRevSum + mw * (T2 * q_cddb + capbd + cgdo_bias);
    v[33] = m * T3 * gdsFwdSum + mw * T2 * q_cdsb;
    // The source row takes what the gate, bulk and drain rows give each column (the device's
    // currents sum to zero), beside its series conductance.
    struct column {
        std::size_t g, b, d, s;
    };
    for (column const& c : {column{0, 8, 12, 17}, column{1, 9, 14, 19}, column{2, 10, 15, 20},
                            column{3, 11, 16, 21}, column{22, 26, 30, 34}, column{23, 27, 31, 35},
                            column{24, 28, 32, 36}, column{25, 29, 33, 37}}) {
        // The series conductance in place 15 belongs to the branch from D to d', so it is taken
        // out before the source row is formed.
        double const drain = c.d == 15 ? v[15] - gd : v[c.d];
        v[c.s] = -(v[c.g] + v[c.b] + drain);
    }
    v[18] = -gs;
    v[21] += gs;

    // The ordinary entries stay loaded in the small-signal matrix with their quasi-static
    // values: the frequency entries carry what the non-quasi-static admittance adds to them.
    // The series conductances are the same in both and drop out.
    v[4] = v[5] = v[6] = v[7] = v[13] = v[18] = 0.0;
    v[15] -= gd;
    v[21] -= gs;
    enum : std::size_t { g = 0, b = 1, d = 2, s = 3 };
    // The place of each intrinsic entry (row, column) among the real (+0) and imaginary
    // (+ 22) values.
    static constexpr std::size_t csReal[4][4] = {
        {0, 1, 2, 3}, {8, 9, 10, 11}, {12, 14, 15, 16}, {17, 19, 20, 21}};
    static constexpr std::size_t csImag[4][4] = {
        {22, 23, 24, 25}, {26, 27, 28, 29}, {30, 31, 32, 33}, {34, 35, 36, 37}};
    // Subtracts a branch that carries value * (c1 - c2) into r1 and out of r2, hence the signs
    // opposite to those of an ordinary stamp.
    auto quartet = [&](std::size_t const(&place)[4][4], std::size_t r1, std::size_t r2,
                       std::size_t c1, std::size_t c2, double value) {
        v[place[r1][c1]] -= value;
        v[place[r2][c2]] -= value;
        v[place[r1][c2]] += value;
        v[place[r2][c1]] += value;
    };
    // The calls repeat the terms of iB, iD, qgate, qbTot and qdTot in update_dmu with the source
    // as the return row. A slot that is loaded there but absent here would be counted twice.
    quartet(csReal, b, s, g, b, gs_BG);
    quartet(csReal, b, s, b, s, gbbs);
    quartet(csReal, b, s, b, d, gbbd);
    quartet(csReal, d, s, d, s, gdds);
    quartet(csReal, d, s, g, d, gdgd);
    quartet(csReal, d, s, b, d, gdbd);
    quartet(csImag, g, s, g, s, w * cggs);
    quartet(csImag, g, s, g, d, w * cggd);
    quartet(csImag, g, s, g, b, w * cggb);
    quartet(csImag, b, s, b, s, w * cbbs);
    quartet(csImag, b, s, b, d, w * cbbd);
    quartet(csImag, b, s, b, g, w * cbbg);
    quartet(csImag, d, s, d, s, w * cdds);
    quartet(csImag, d, s, d, b, w * cddb);
    quartet(csImag, d, s, d, g, w * cddg);
}

void bsim3::update_dmu(double* dx) {
    double const g = dx[bias_nodes[0]];
    double const b = dx[bias_nodes[1]];
    double const d = dx[bias_nodes[2]];
    double const s = dx[bias_nodes[3]];
    // Moves currents and charges along the stored slopes without evaluating the model: with gbbs =
    // 1e-3, a rise of b - s by 0.1 V adds 1e-4 to iB. The slopes stay as they are, so this holds
    // for small steps.
    iB += gbbs * (b - s) + gbbd * (b - d) + gs_BG * (g - b);
    iD += gdds * (d - s) + gdgd * (g - d) + gdbd * (b - d);
    qgate += cggs * (g - s) + cggd * (g - d) + cggb * (g - b);
    qbTot += cbbs * (b - s) + cbbg * (b - g) + cbbd * (b - d);
    qdTot += cdds * (d - s) + cddg * (d - g) + cddb * (d - b);
}

void bsim3::update_status(vd::device_output& out) {
    if ((status & evLimitedNow) != 0) {
        // A device limited in its last evaluation also marks the solution as not converged, since
        // its currents were extended linearly from other voltages.
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(get_id());
        out.valid = true;
    }
    if ((status & evLimitedSince) != 0) {
        out.flags |= vd::device_output::evBeenLimited;
        out.valid = true;
    }
    // Reported once: the flag is cleared here, so it covers the time since the previous call.
    status &= ~static_cast<std::uint32_t>(evLimitedSince);
}

void bsim3::reset_state() {
    // These are the four references that the limiting compares new voltages with; the next limited
    // evaluation starts from zero bias.
    vgs_last = 0.0;
    vgd_last = 0.0;
    vbs_last = 0.0;
    vbd_last = 0.0;
}

void bsim3::dst_device(double* /*x*/, vd::device_input const& /*input*/,
                       std::uint64_t /*selector*/) {}

void bsim3::debug_check_eval_state(vd::device_input const& input) {
    std::ostringstream block;
    bool reported = false;
    auto check = [&](double v, char const* label) {
        double const a = std::abs(v);
        // Reports NaN, infinity and magnitudes outside 1e-21 to 1e6. An exact zero passes, because
        // many slots are legitimately zero.
        if (std::isnan(v) || a > std::numeric_limits<double>::max() ||
            (v != 0.0 && (a > 1e6 || a < 1e-21))) {
            block << label << ": " << v << '\n';
            reported = true;
        }
    };
    check(drainConductance, "obBSIM3drainConductance");
    check(sourceConductance, "obBSIM3sourceConductance");
    check(parGmin, "obBSIM3parGmin");
    check(gs_BG, "obBSIM3gs_BG");
    check(gbbs, "obBSIM3gbbs");
    check(gbbd, "obBSIM3gbbd");
    check(gdds, "obBSIM3gdds");
    check(gdgd, "obBSIM3gdgd");
    check(gdbd, "obBSIM3gdbd");
    check(iD, "obBSIM3iD");
    check(iB, "obBSIM3iB");
    if (input.analysis_kind == vd::device_input::evTran && input.phase == 2 &&
        input.integration_coeffs != nullptr) {
        double const c0 = input.integration_coeffs[0];
        // Multiplied by the leading integration coefficient, a capacitance becomes the conductance
        // it adds in a transient step, so the same limits apply.
        check(cggs * c0, "obBSIM3cggs");
        check(cggd * c0, "obBSIM3cggd");
        check(cggb * c0, "obBSIM3cggb");
        check(cbbs * c0, "obBSIM3cbbs");
        check(cbbd * c0, "obBSIM3cbbd");
        check(cbbg * c0, "obBSIM3cbbg");
        check(cdds * c0, "obBSIM3cdds");
        check(cddb * c0, "obBSIM3cddb");
        check(cddg * c0, "obBSIM3cddg");
        check(qgate, "obBSIM3qgate");
        check(qbTot, "obBSIM3qbTot");
        check(qdTot, "obBSIM3qdTot");
    }
    if (reported) {
        block << name_for_messages() << '\n' << "===================================" << '\n';
        // The text is gathered first and the lock held only for the output, so blocks of several
        // devices do not interleave.
        std::lock_guard<std::mutex> const hold(gDebugLock);
        std::cout << block.str() << std::flush;
    }
}

} // namespace voltaic::plugin::device
