// The level 3 evaluation: the short-channel current law and the bulk junctions (static part),
// then the junction charges with their transit time, the overlaps and the charge-conserving
// channel charge with its transcapacitances (full evaluation, at the raw voltages of the
// iterate); the status and acceptance reports and the two debugging aids. One device is
// computed; the multiplicity scales the stamped slots at the end of each part.
//
// The conductances are the chain rule's derivatives of the current. The current law's own
// derivative formulas miss three terms, all of which vanish when theta = 0 and eta = 0 (the
// results are then those formulas' to the bit): the mobility factor's dependence on the body
// bias (beta cdnorm dfgdvg (-dqbdvb)), and with eta the static feedback of vds on the
// threshold in saturation, which the saturated current feels directly (added to gds) and
// which its saturation voltage's derivatives must not carry as if it were the saturation
// voltage's own effect (taken out of gm and gmbs).
#include "voltaic/devpack_mos123/mos3.h"

#include "mos_dual.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

// Computes the currents, charges and derivatives that the stamps read. evaluate_rhs and
// evaluate_all both begin with evaluate_dc, which works on the possibly limited voltages and
// leaves behind the mode, the turn-on voltage with its slopes and the junction currents; the
// charge part then needs exactly these, so the order cannot be turned round. Inside, voltages are
// turned to n-type polarity and, for the channel, to the end acting as source, and results are
// turned back when stored. The slots hold one device's values until the multiplicity is applied as
// the last step of each part. The voltages and turn-on voltage of one evaluation are also the
// starting point for limiting the next.
void scale_slots(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

// Cuts off at zero. NaN fails the comparison as well and comes out as 0.
double positive(double v) {
    return v > 0.0 ? v : 0.0;
}

// True for NaN, infinity and magnitudes outside 1e-21 to 1e6. An exact zero is accepted, since
// many slots are legitimately zero: 1e-22 is reported, 0 is not.
bool suspicious(double v) {
    double const a = std::fabs(v);
    return std::isnan(v) || a > std::numeric_limits<double>::max() ||
           (v != 0.0 && (a > 1e6 || a < 1e-21));
}

} // namespace

// From the copies of g', b', d' and s' that the stamping keeps in the record: the node list
// lies on the heap, and reading it would cost every evaluation of a large circuit a cache miss.
void mos3::get_bias(double const* x, double& vgs_o, double& vgd_o, double& vbs_o,
                    double& vbd_o) const {
    // The sign lets a p-type device use the n-type equations: with the gate at 0 V and the source
    // at 5 V, vgs_o is -(0 - 5) = 5.
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const g = x[bias_nodes[0]];
    double const b = x[bias_nodes[1]];
    double const d = x[bias_nodes[2]];
    double const s = x[bias_nodes[3]];
    vgs_o = p * (g - s);
    vgd_o = p * (g - d);
    vbs_o = p * (b - s);
    vbd_o = p * (b - d);
}

// ---- static part -------------------------------------------------------------------------------

void mos3::evaluate_dc(double* x, vd::device_input const& input) {
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    // The thermal voltage, about 0.0259 V at 27 C.
    double const vtm = (inst_values[evTemp] + csKelvinOffset) * csBoltzmannVolts;
    // Taken before anything is overwritten: `von` and the `_last` voltages still belong to the
    // previous evaluation here, and the limiting needs that starting point.
    mos_previous const last{vgs_last, vgd_last, vbs_last, vbd_last, von, vtm, vcrit_s, vcrit_d};
    mos_bias const v = mos_read_bias(x, bias_nodes[0], bias_nodes[1], bias_nodes[2], bias_nodes[3],
                                     p, (input.mode_flags & vd::device_input::evLimiting) != 0,
                                     (input.mode_flags & vd::device_input::evNewFetLimiting) != 0,
                                     last, vgs_ref, vgd_ref);

    double const nvt = n_ * vtm;
    double gbs = 0.0;
    double cbs = 0.0;
    double gbd = 0.0;
    double cbd = 0.0;
    mos_junction(bs_junction, v.vbs, is_s, nvt, gbs, cbs);
    mos_junction(bd_junction, v.vbd, is_d, nvt, gbd, cbd);

    // With negative vds the two ends change roles, so the equations below see vdsm at or above
    // zero. For vgs = 1 and vds = -2, vgd is 3, so vgsx = 3 and vdsm = 2. Exactly 0 V counts as
    // normal.
    mode = v.vds >= 0.0 ? 1.0 : -1.0;
    bool const normal = mode > 0.0;
    double const vgsx = normal ? v.vgs : v.vgd;
    double const vbsx = normal ? v.vbs : v.vbd;
    double const vdsm = v.vds * mode;

    double const l = leff;
    double const w = weff;
    double const oneoverxl = 1.0 / l;
    double const beta = tkp * w / l;
    // The static feedback of the drain on the threshold. It goes with the inverse cube of the
    // length, so half the length makes it eight times as strong.
    double const etaf = eta_ * 8.15e-22 / (cox_ * l * l * l);
    double const phi = tphi;
    double phibs = 0.0, sqphbs = 0.0, dsqdvb = 0.0, dphdvb = -1.0;
    if (vbsx <= 0.0) {
        phibs = phi - vbsx;
        sqphbs = std::sqrt(phibs);
        dsqdvb = -0.5 / sqphbs;
    } else {
        // In forward bias sqrt(phi - vbsx) would reach zero and then have no real value. This form
        // stays positive and meets the other branch at 0 V in both value and slope. With phi = 0.6
        // and vbsx = 0.6 the root is 0.7746 / 1.5 = 0.516 instead of 0.
        double const sqphi = std::sqrt(phi);
        sqphbs = sqphi / (1.0 + vbsx / (2.0 * phi));
        phibs = sqphbs * sqphbs;
        dsqdvb = -phibs / (2.0 * phi * sqphi);
        dphdvb = 2.0 * sqphbs * dsqdvb;
    }
    double fshort = 1.0;
    double dfsdvb = 0.0;
    // Both quantities are divisors below: xj_ directly and xd_ through wps. If either is zero the
    // factor stays 1 with no slope, and gammas is simply gamma_.
    if (xj_ != 0.0 && xd_ != 0.0) {
        double const wps = xd_ * sqphbs;
        double const wponxj = wps / xj_;
        double const arga =
            ld_ / xj_ + 0.0631353 + 0.8013292 * wponxj - 0.01110777 * wponxj * wponxj;
        double const argc = wponxj / (1.0 + wponxj);
        double const argb = std::sqrt(1.0 - argc * argc);
        double const dwpdvb = xd_ * dsqdvb;
        fshort = 1.0 - (xj_ / l) * (arga * argb - ld_ / xj_);
        dfsdvb = -(xj_ / l) * (arga * (-argc * argc * (1.0 - argc) * dwpdvb / (wps * argb)) +
                               argb * (dwpdvb / xj_) * (0.8013292 - 0.02221554 * wponxj));
    }
    double const gammas = gamma_ * fshort;
    double const qbonco = gammas * sqphbs + narrow_ * phibs / w;
    // tvbi carries the polarity sign and p removes it. The drain term lowers the threshold and the
    // body charge raises it.
    double const vth = p * tvbi - etaf * vdsm + qbonco;
    // The narrow-channel term follows phibs, whose slope is -1 below 0 V body bias.
    double const dqbdvb = gammas * dsqdvb + gamma_ * dfsdvb * sqphbs + narrow_ * dphdvb / w;

    double von_x = vth;
    double xn = 0.0, dxndvb = 0.0, dvodvb = 0.0, dvodvd = 0.0;
    mos_channel c;
    double vdsat_x = 0.0;
    // The turn-on voltage's slopes by vds and vbs at the effective source, for the charges.
    double von_dvds_x = -etaf;
    double von_dvbs_x = dqbdvb;
    if (nfs_ != 0.0) {
        // xn sets how slowly the current falls below turn-on, and lifts the turn-on voltage by vtm
        // * xn above the threshold. With nfs_ at zero the two voltages are the same.
        xn = 1.0 + 1.6021918000000002e-15 * nfs_ * l * w / (l * w * cox_) + qbonco / (2.0 * phibs);
        von_x = vth + vtm * xn;
        dxndvb = dqbdvb / (2.0 * phibs) - qbonco * dsqdvb / (phibs * sqphbs);
        dvodvb = dqbdvb + vtm * dxndvb;
        dvodvd = -etaf;
        von_dvbs_x = dvodvb;
    }
    // Only a device without nfs_ switches off abruptly; the current and saturation voltage then
    // stay at their starting values. With nfs_ set, weak inversion takes the other branch and is
    // reduced by an exponential at its end.
    if (nfs_ == 0.0 && vgsx <= vth) {
        region = evCutoff;
    } else {
        // Below the turn-on voltage the equations are evaluated as if the gate stood at it. If
        // von_x is 0.05 V above vth, vov stays at 0.05 however low the gate goes, and the
        // exponential further down supplies the decay.
        double const vgsxe = std::max(vgsx, von_x);
        double const vov = vgsxe - vth;
        double const fbodys = 0.5 * gammas / (2.0 * sqphbs);
        double const fbody = narrow_ / w + fbodys;
        double const onfbdy = 1.0 / (1.0 + fbody);
        double const dfbdvb = -fbodys * dsqdvb / sqphbs + fbodys * dfsdvb / fshort;
        // vov is not negative here, so with theta_ at or above zero the divisor is at least 1 and
        // the mobility can only be reduced.
        double const onfg = 1.0 + theta_ * vov;
        double const fgate = 1.0 / onfg;
        double const dfgdvg = -theta_ * fgate * fgate;
        vdsat_x = vov * onfbdy;
        double dvsdvg = 0.0, dvsdvb = 0.0, onvdsc = 0.0;
        if (vmax_ <= 0.0) {
            dvsdvg = onfbdy;
            dvsdvb = -onfbdy * dqbdvb - vdsat_x * onfbdy * dfbdvb;
        } else {
            // vdsc is the drain voltage at which the velocity limit matters. The combined
            // saturation voltage is lower than either of its two parts: with arga = 3 and vdsc = 4
            // the root is 5 and the result 3 + 4 - 5 = 2.
            double const vdsc = vmax_ * l / (tuo * 1e-4 * fgate);
            onvdsc = 1.0 / vdsc;
            double const arga = vdsat_x;
            double const argb = std::sqrt(arga * arga + vdsc * vdsc);
            vdsat_x = arga + vdsc - argb;
            double const dvsdga = (1.0 - arga / argb) * onfbdy;
            dvsdvg = dvsdga - (1.0 - vdsc / argb) * vdsc * dfgdvg * onfg;
            dvsdvb = -dvsdvg * dqbdvb - arga * dvsdga * dfbdvb;
        }
        // The drain acts on the saturation voltage only by lowering the threshold, hence etaf
        // times the gate slope.
        double const dvsdvd = etaf * dvsdvg;
        region = evLinear;
        double const vdsx = std::min(vdsm, vdsat_x);
        // At zero drain voltage the current and its gate and body slopes vanish, leaving only the
        // channel conductance. Handling it here also keeps a zero current away from the divisions
        // by c.cd in the saturation part.
        if (vdsx == 0.0) {
            c.gds = vov * beta * fgate;
            if (nfs_ != 0.0 && vgsx < von_x) {
                c.gds *= expfun((vgsx - von_x) / (xn * vtm));
            }
        } else {
            // The drain voltage is already capped at saturation. With vov = 1, fbody = 0 and vdsx
            // = 0.5 this gives (1 - 0.25) * 0.5 = 0.375.
            double const cdnorm = (vov - 0.5 * (1.0 + fbody) * vdsx) * vdsx;
            double const cd1 = beta * fgate * cdnorm;
            c.gm = dfgdvg * beta * cdnorm + beta * fgate * vdsx;
            c.gds =
                beta * fgate * (vov - (1.0 + fbody - etaf) * vdsx) + beta * cdnorm * etaf * dfgdvg;
            c.gmbs = beta * fgate * vdsx * (-dqbdvb - 0.5 * dfbdvb * vdsx) +
                     beta * cdnorm * dfgdvg * (-dqbdvb);
            double fdrain = 0.0, dfddvg = 0.0, dfddvd = 0.0, dfddvb = 0.0;
            if (vmax_ != 0.0) {
                // Velocity saturation: at vdsx equal to vdsc the current is halved. The three
                // slopes follow by the product rule, so they must be updated from cd1 before c.cd
                // takes the reduced value.
                fdrain = 1.0 / (1.0 + vdsx * onvdsc);
                double const f2 = onvdsc * onfg * vdsx * fdrain * fdrain;
                dfddvg = -dfgdvg * f2;
                dfddvd = -etaf * dfgdvg * f2 - fdrain * fdrain * onvdsc;
                dfddvb = dfgdvg * dqbdvb * f2;
                c.gm = dfddvg * cd1 + c.gm * fdrain;
                c.gds = dfddvd * cd1 + c.gds * fdrain;
                c.gmbs = dfddvb * cd1 + c.gmbs * fdrain;
                c.cd = cd1 * fdrain;
            } else {
                c.cd = cd1;
            }
            // The gate slope before any weak-inversion decay. It is refreshed wherever the
            // saturation part changes c.gm, because the exponential step needs the slope at the
            // turn-on voltage.
            double gm0 = c.gm;
            // Channel shortening applies beyond saturation. With vmax_ set but alpha_ zero there
            // is no shortening to work out, and the next branch handles the device. The strict
            // comparison also keeps vdsm - vdsat_x from being a zero divisor.
            if (vdsat_x < vdsm && !(vmax_ != 0.0 && alpha_ == 0.0)) {
                // The saturated current feels vds directly through the threshold (eta): at a
                // fixed saturation voltage its drain derivative is etaf times the gate one,
                // and so is the peak field's.
                double const direct = etaf * c.gm;
                double delxl = 0.0, dldvd = 0.0, ddldvg = 0.0, ddldvb = 0.0, ddldvd = 0.0;
                double field_direct = 0.0;
                if (vmax_ == 0.0) {
                    delxl = std::sqrt(kappa_ * alpha_ * (vdsm - vdsat_x));
                    dldvd = 0.5 * delxl / (vdsm - vdsat_x);
                    ddldvd = -dldvd;
                } else {
                    // The floor keeps the peak field emax finite when the conductance at the
                    // saturation point almost vanishes.
                    double const gdsat = std::max(1e-12, c.cd * (1.0 - fdrain) * onvdsc);
                    double const emax = c.cd * oneoverxl / gdsat;
                    double const gdoncd = gdsat / c.cd;
                    double const gdonfd = gdsat / (1.0 - fdrain);
                    double const gdonfg = gdsat * onfg;
                    double const dgdvg = gdoncd * c.gm - gdonfd * dfddvg + gdonfg * dfgdvg;
                    double const dgdvd = gdoncd * c.gds - gdonfd * dfddvd + gdonfg * etaf * dfgdvg;
                    double const dgdvb =
                        gdoncd * c.gmbs - gdonfd * dfddvb - gdonfg * dfgdvg * dqbdvb;
                    double const emoncd = emax / c.cd;
                    double const emongd = emax / gdsat;
                    double const demdvg = emoncd * c.gm - emongd * dgdvg;
                    double const demdvd = emoncd * c.gds - emongd * dgdvd;
                    double const demdvb = emoncd * c.gmbs - emongd * dgdvb;
                    double const arga = 0.5 * emax * alpha_;
                    double const argc = kappa_ * alpha_;
                    // Solves the quadratic for the length lost at the drain end. It starts from
                    // zero at vdsm = vdsat_x and grows with the excess: arga = 3 and a product of
                    // 16 give 5 - 3 = 2.
                    double const argb = std::sqrt(arga * arga + argc * (vdsm - vdsat_x));
                    delxl = argb - arga;
                    dldvd = argc / (2.0 * argb);
                    double const dldem = 0.5 * (arga / argb - 1.0) * alpha_;
                    ddldvg = dldem * demdvg;
                    ddldvd = dldem * (demdvd - etaf * demdvg) - dldvd;
                    ddldvb = dldem * demdvb;
                    field_direct = dldem * etaf * demdvg;
                }
                // Keeps the remaining channel from reaching zero length. The replacement meets the
                // plain value at half the length and approaches l from below: a computed delxl
                // equal to l becomes 0.75 l, so xlfact is 4 rather than infinite. The slopes are
                // multiplied by the replacement's own derivative, 0.25 in that case.
                if (delxl > 0.5 * l) {
                    delxl = l - l * l / (4.0 * delxl);
                    double const arg = 4.0 * (l - delxl) * (l - delxl) / (l * l);
                    ddldvg *= arg;
                    ddldvd *= arg;
                    ddldvb *= arg;
                    dldvd *= arg;
                    field_direct *= arg;
                }
                region = evSaturation;
                double const xlfact = 1.0 / (1.0 - delxl * oneoverxl);
                c.cd *= xlfact;
                double const diddl = c.cd / (l - delxl);
                // gdsat2 is the slope of the current by the saturation voltage. Since vdsat_x
                // itself moves with gate, body and drain, the slope is shared among the three
                // through dvsdvg, dvsdvb and dvsdvd. c.gds is assigned last because gdsat2 was
                // formed from its old value.
                double const gdsat2 = ddldvd * diddl + (c.gds - direct) * xlfact;
                c.gm = ddldvg * diddl + c.gm * xlfact + gdsat2 * dvsdvg;
                c.gmbs = ddldvb * diddl + c.gmbs * xlfact + gdsat2 * dvsdvb;
                c.gds = gdsat2 * dvsdvd + diddl * dldvd + diddl * field_direct + direct * xlfact;
                gm0 = c.gm;
            } else if (vdsat_x < vdsm) {
                // Saturated without modulation: the current still follows its saturation
                // voltage, not vds.
                double const direct = etaf * c.gm;
                double const by_vdsat = c.gds - direct;
                c.gm += by_vdsat * dvsdvg;
                c.gmbs += by_vdsat * dvsdvb;
                c.gds = direct + by_vdsat * dvsdvd;
                gm0 = c.gm;
            }
            if (vgsx < von_x) {
                // Below the turn-on voltage the current at von decays exponentially.
                double const rxn = (1.0 / xn) / vtm;
                // One step of xn * vtm below the turn-on voltage leaves about 37 percent of the
                // current, and the factor is 1 at von_x itself, so the current is continuous
                // there.
                double const expg = expfun((vgsx - von_x) * rxn);
                c.cd *= expg;
                double const gmw = c.cd * rxn;
                // The turn-on voltage holds vov (and with it the saturation voltage) fixed:
                // the gate acts through the exponential alone.
                c.gm = gmw;
                // von_x moves with the drain and the body. Such a move changes the current at
                // turn-on by gm0 and shifts the exponential the opposite way by gmw, and t is the
                // net of the two.
                double const t = gm0 * expg - gmw;
                c.gds = dvodvd * t + c.gds * expg;
                c.gmbs = dxndvb * (1.0 / xn) * gmw * (von_x - vgsx) + dvodvb * t + c.gmbs * expg;
            }
        }
    }
    // The clamping is done on the channel's own values, before they are turned into slots, because
    // mode and polarity may still change signs in the stamped ones.
    c.cd = positive(c.cd);
    c.gm = positive(c.gm);
    c.gds = positive(c.gds);
    c.gmbs = positive(c.gmbs);
    // Kept for three users: compute_channel_charge takes the turn-on voltage and its slopes, the
    // next evaluate_dc limits against von, and vt is the same voltage in the device's own
    // polarity.
    von = von_x;
    von_dvds = von_dvds_x;
    von_dvbs = von_dvbs_x;
    vdsat = vdsat_x;
    vt = p * von;
    vgst = vgsx - von;

    bool const limited = mos_store_static({dgbd, dgbs, gds, gsd, gm, gmbs, ids, dibs, dibd}, c,
                                          mode, v, p, gbs, cbs, gbd, cbd);
    mos_mark_limited(state_flags, limited);
    // The voltages actually used are remembered, after any limiting, so the next evaluation limits
    // its step from the point these currents belong to.
    vgs_last = v.vgs;
    vgd_last = v.vgd;
    vbs_last = v.vbs;
    vbd_last = v.vbd;
    vgb_last = v.vgs - v.vbs;

    // The slots were rewritten by this evaluation, so the factor is applied once and does not
    // build up from one iteration to the next.
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_static_values, m);
        scale_slots(lists().rhs_values, m);
    }
}

// ---- charges -----------------------------------------------------------------------------------

void mos3::evaluate_all(double* x, vd::device_input const& input) {
    // Must come first: mode, von with its slopes and the junction slots dgbs, dibs, dgbd and dibd
    // are all read below.
    evaluate_dc(x, input);
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const m = get_multiplicity();
    // The charges at the iterate as read, not as limited.
    double v_gs = 0.0, v_gd = 0.0, v_bs = 0.0, v_bd = 0.0;
    get_bias(x, v_gs, v_gd, v_bs, v_bd);
    double const v_bg = v_bd - v_gd;
    double const v_gb = -v_bg;
    double const cgs_ov = cgso_ * weff;
    double const cgd_ov = cgdo_ * weff;
    double const cgb_ov = cgbo_ * leff;
    double const cox_total = weff * leff * cox_;

    // The junctions: the depletion charge below the forward corner, its quadratic
    // continuation above, and the transit-time charge of the junction current.
    bool const same_grading = mj_ == mjsw_ && pb_ == pbsw_;
    auto junction = [&](double vj, double cz, double czsw, double f2, double f3, double f4,
                        double g_static, double i_static, double& q, double& cap) {
        // A junction without depletion capacitance stores nothing here, the transit-time charge
        // included.
        if (cz == 0.0 && czsw == 0.0) {
            q = 0.0;
            cap = 0.0;
            return;
        }
        if (vj < tdepcap) {
            // Needs tdepcap to lie below both potentials; otherwise arg or argsw could reach zero
            // and the root or logarithm would fail.
            double const arg = 1.0 - vj / tbulkpot;
            double const argsw = 1.0 - vj / tbulkpot_sw;
            // A grading of 0.5 is the default for the bottom area, and a square root is cheaper
            // than the logarithm and exponential. When bottom and sidewall agree the second power
            // is not computed at all.
            double const sarg = mj_ == 0.5 ? 1.0 / std::sqrt(arg) : expfun(-mj_ * std::log(arg));
            double sargsw = 0.0;
            if (same_grading) {
                sargsw = sarg;
            } else {
                sargsw = mjsw_ == 0.5 ? 1.0 / std::sqrt(argsw) : expfun(-mjsw_ * std::log(argsw));
            }
            q = p * (cz * tbulkpot * mos_depletion_integral(arg, mj_, sarg) +
                     czsw * tbulkpot_sw * mos_depletion_integral(argsw, mjsw_, sargsw));
            cap = cz * sarg + czsw * sargsw;
        } else {
            // The capacitance grows linearly from the corner on and the charge is its integral.
            // With f2 = 1, f3 = 2 and vj = 0.5 the capacitance is 2 and the charge added to f4 is
            // 0.75.
            cap = f2 + f3 * vj;
            q = p * (f4 + vj * (f2 + 0.5 * f3 * vj));
        }
        // evaluate_dc has already multiplied the static slots by m, and the end of this method
        // multiplies the charges by m again. Without the division a device with m = 4 would get 16
        // times the transit-time charge instead of 4.
        cap += tt_ * g_static / m;
        q += tt_ * i_static / m;
    };
    junction(v_bs, czbs, czbssw, f2s, f3s, f4s, dgbs, dibs, qbs, dcbs);
    junction(v_bd, czbd, czbdsw, f2d, f3d, f4d, dgbd, dibd, qbd, dcbd);

    double q1 = 0.0, qg_c = 0.0, qb_c = 0.0;
    double a1 = 0.0, a2 = 0.0, a3 = 0.0, b1 = 0.0, b2 = 0.0, b3 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
    if (cox_total != 0.0) {
        // The higher of the two body voltages belongs to the end acting as source. Subtracting
        // v_bg from it gives the gate voltage against that same end.
        double const vbx = v_bs > v_bd ? v_bs : v_bd;
        compute_channel_charge(vbx - v_bg, std::fabs(v_bs - v_bd), vbx, cox_total, q1, qg_c, qb_c,
                               a1, a2, a3, b1, b2, b3, c1, c2, c3);
    }
    bool const normal = mode > 0.0;
    // q1 is the charge at the end acting as drain. When the roles are swapped, the real drain
    // holds the remaining charge, and all four add up to zero: q1 = -1, qg_c = 4 and qb_c = -1
    // leave -2.
    if (!normal) {
        q1 = -(q1 + qg_c + qb_c);
    }
    qg = p * (qg_c + cgs_ov * v_gs + cgd_ov * v_gd + cgb_ov * v_gb);
    qd_node = p * (q1 - cgd_ov * v_gd);
    qb_channel = p * (qb_c - cgb_ov * v_gb);

    // The off-diagonal capacitances are minus the derivative of a charge by the other node's
    // voltage. The third derivative of each charge is by the source, so b1 + b2 + b3 is minus the
    // gate charge's derivative by the bulk.
    cgb = cgb_ov + b1 + b2 + b3;
    cbg = cgb_ov - c2;
    if (normal) {
        cgs = cgs_ov - b3;
        cgd = cgd_ov - b1;
        cdg = cgd_ov - a2;
        csg = cgs_ov + b2 + c2 + a2;
        cbsi = -c3;
        cbdi = -c1;
        cds = -a3;
        csd = b1 + c1 + a1;
        cdbi = a1 + a2 + a3;
        csbi = -(c3 + b3 + a3 + (b2 + c2 + a2) + (b1 + c1 + a1));
    } else {
        // The same relations with the drain and source columns exchanged, and the drain and source
        // rows as well. A change to the normal branch needs its mirror image here, or the charge
        // is no longer conserved in reverse operation.
        cgs = cgs_ov - b1;
        cgd = cgd_ov - b3;
        cdg = cgd_ov + b2 + c2 + a2;
        csg = cgs_ov - a2;
        csd = -a3;
        cbsi = -c1;
        cbdi = -c3;
        cds = b1 + c1 + a1;
        cdbi = -(c3 + b3 + a3 + (b2 + c2 + a2) + (b1 + c1 + a1));
        csbi = a1 + a2 + a3;
    }
    // The overlap parts alone, for one device: they are not among the slots scaled below.
    cgd_fixed = cgd_ov;
    cgs_fixed = cgs_ov;

    if (m != 1.0) {
        scale_slots(lists().nl_dynamic_values, m);
        scale_slots(lists().charge_values, m);
    }
}

// The charge-conserving channel charge: the gate charge faces the bulk alone in accumulation
// and depletion; above the turn-on voltage the inversion charge with the bulk-charge factor
// kb, shared by the drain and source ends below saturation and at the source in it. The
// charges are formed with their derivatives carried along (the turn-on voltage moving with
// the drain and bulk voltages as the static part found), so the transcapacitances are theirs.
void mos3::compute_channel_charge(double vgx, double vdx, double vbx, double c, double& q1,
                                  double& qg_c, double& qb_c, double& a1, double& a2, double& a3,
                                  double& b1, double& b2, double& b3, double& c1, double& c2,
                                  double& c3) const {
    using D = mos_dual;
    // Each voltage is seeded with slope 1 by itself, measured from the effective source, so every
    // expression built from them carries its derivatives by gate, drain and bulk.
    D const vg(vgx, 1.0, 0.0, 0.0);
    D const vd(vdx, 0.0, 1.0, 0.0);
    D const vb(vbx, 0.0, 0.0, 1.0);
    // By the effective source's voltages: vds and vbs move the turn-on voltage.
    D const von_x(von, 0.0, von_dvds, von_dvbs);
    double const g2 = 0.5 * gamma_;
    // For a forward-biased body the potential is held at tphi and no longer depends on vb.
    D const psi = vbx < 1e-8 ? tphi - vb : D(tphi);
    D const sq = sqrt(psi);
    D const u = 1.0 / (0.8364 * psi + 1.744);
    D kb = 1.0 + g2 * (1.0 - u) / sq;
    // Assigning the plain 1.0 drops the derivatives too, so the factor is a true constant once it
    // is clamped.
    if (kb <= 1.0) {
        kb = 1.0;
    }
    D const vgon = vg - von_x;
    D const dvds = kb * vd;
    // The floor keeps r, which divides by this value, finite as the gate approaches the turn-on
    // voltage.
    D const vdsq = max(vgon - 0.5 * dvds, D(1e-8));
    D const vgbf = vg - vb - vfb;
    D const vdsat_q = max(vgon / kb, D(0.0));
    D q_1 = 0.0;
    D q_g = 0.0;
    D q_b = 0.0;
    // For an argument at or below zero the result is a constant 0, because the derivative of a
    // square root grows without bound there.
    auto root = [](D const& r) { return r > 0.0 ? sqrt(r) : D(0.0); };
    if (vgbf < 0.0) {
        q_g = c * vgbf;
        q_b = -q_g;
    } else if (vg < von_x) {
        // Begins at zero where accumulation ends: with gamma_ = 1 and vgbf = 2 the root is 3 and
        // the charge is c * 0.5 * (3 - 1) = c. The inversion branch uses the same expression at
        // von_x, so the gate charge is also continuous at turn-on.
        D const s = root(gamma_ * gamma_ + 4.0 * vgbf);
        q_g = c * g2 * (s - gamma_);
        q_b = -q_g;
    } else {
        D const s0 = root(gamma_ * gamma_ + 4.0 * (von_x - vb - vfb));
        D const qb0 = g2 * (s0 - gamma_);
        if (vd < vdsat_q) {
            // The defaults are the limits at the edge of saturation, where dvds equals vgon, vdsq
            // is half of it, r is 2 and k12 is 1/6. There q_1 becomes 0.75 - 0.5 - 0.25 = 0 times
            // vgon, which matches the saturated branch. At vd = 0 the drain end holds half the
            // channel charge, -0.5 * c * vgon.
            D r = 2.0;
            D k12 = 0.16666666666666666;
            if (vdsq > 1e-8) {
                r = dvds / vdsq;
                k12 = r * 0.08333333333333333;
            }
            q_g = c * (vgon - 0.5 * vd + k12 * vd + qb0);
            q_b = c * (0.5 * (vd - dvds) - qb0 - k12 * (vd - dvds));
            q_1 = c * (0.75 * dvds - 0.5 * vgon - 0.125 * dvds * r);
        } else {
            D const k3 = (1.0 / kb) / 3.0;
            D const vg3 = k3 * vgon;
            q_g = c * (vgon - vg3 + qb0);
            q_b = c * ((1.0 - kb) * vg3 - qb0);
        }
    }
    auto split = [](D const& q, double& by_d, double& by_g, double& by_s) {
        by_d = q.dd;
        by_g = q.dg;
        // Raising all four terminals together changes no charge, so the derivative by the source
        // is minus the sum of the other three.
        by_s = -(q.dg + q.dd + q.db);
    };
    q1 = q_1.v;
    qg_c = q_g.v;
    qb_c = q_b.v;
    split(q_1, a1, a2, a3);
    split(q_g, b1, b2, b3);
    split(q_b, c1, c2, c3);
}

// Does the full evaluation, matrix slots included; there is no shorter path for the right-hand
// side alone.
void mos3::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

// ---- status ------------------------------------------------------------------------------------

void mos3::update_status(vd::device_output& out) {
    mos_update_status(state_flags, get_id(), out);
}

void mos3::accept_dcpoint(double* /*x*/, vd::device_input const& /*input*/) {
    mos_accept_dcpoint(name_for_messages(), bd_junction, bs_junction);
}

void mos3::accept_timepoint(double* /*x*/, vd::device_input const& input,
                            voltaic::analysis::breakpoints& /*breakpoints*/) {
    mos_accept_timepoint(state_flags, name_for_messages(), bd_junction, bs_junction, input.time);
    // The restart record carries what this point's last evaluation left.
    mos_restart::keep(*this);
}

// Forgets the history of the iteration: the next limited evaluation starts from 0 V on all
// junctions, and neither junction is marked as linearised, neither in the flags nor in its own
// record.
void mos3::reset_state() {
    accepted_state_kept_ = false;
    state_flags &= ~static_cast<std::uint32_t>(evBdTangent | evBsTangent);
    vgs_last = 0.0;
    vgd_last = 0.0;
    vbs_last = 0.0;
    vbd_last = 0.0;
    vgb_last = 0.0;
    bd_junction.linearised = false;
    bs_junction.linearised = false;
}

// ---- debugging aids ----------------------------------------------------------------------------

void mos3::debug_check_eval_state(vd::device_input const& input) {
    struct entry {
        char const* label;
        double value;
    };
    bool printed = false;
    auto check = [&](entry const& e) {
        if (suspicious(e.value)) {
            std::cout << "ob" << e.label << ": " << e.value << std::endl;
            printed = true;
        }
    };
    for (entry const& e : {entry{"MOSconductance_D", gdpr}, entry{"MOSconductance_S", gspr},
                           entry{"MOSconductance_G", ggpr}, entry{"MOSconductance_B", gbpr},
                           entry{"MOSconductance_DS", gdsr}, entry{"MOSdGBD", dgbd},
                           entry{"MOSdGBS", dgbs}, entry{"MOS_GDS", gds}, entry{"MOS_GSD", gsd},
                           entry{"MOS_GM", gm}, entry{"MOS_GMBS", gmbs}, entry{"MOS_IDS", ids},
                           entry{"MOSdIBS", dibs}, entry{"MOSdIBD", dibd}}) {
        check(e);
    }
    if (input.analysis_kind == vd::device_input::evTran &&
        input.phase == vd::device_input::evRunning) {
        // Capacitances are judged as the conductances they become in the matrix, so 1e-12 with a
        // coefficient of 1e9 is checked as 1e-3. Without coefficients the products are zero and
        // pass, while the charges are still checked as they are.
        double const ag = input.integration_coeffs != nullptr ? input.integration_coeffs[0] : 0.0;
        for (entry const& e :
             {entry{"MOSdCBS", dcbs * ag}, entry{"MOSdCBD", dcbd * ag}, entry{"MOSdQBS", qbs},
              entry{"MOSdQBD", qbd}, entry{"MOS_CGS", cgs * ag}, entry{"MOS_CGD", cgd * ag},
              entry{"MOS_CGB", cgb * ag}, entry{"MOS_CBG", cbg * ag}, entry{"MOS_CBD", cbdi * ag},
              entry{"MOS_CBS", cbsi * ag}, entry{"MOS_CDS", cds * ag}, entry{"MOS_CDG", cdg * ag},
              entry{"MOS_CDB", cdbi * ag}, entry{"MOS_CSG", csg * ag}, entry{"MOS_CSD", csd * ag},
              entry{"MOS_CSB", csbi * ag}, entry{"MOS_QBS", qb_channel}, entry{"MOS_QGS", qg},
              entry{"MOS_QDS", qd_node}}) {
            check(e);
        }
    }
    if (printed) {
        std::cout << name_for_messages() << std::endl << std::string(35, '=') << std::endl;
    }
}

// Writes the pin voltages of the given solution and the slots as they stand. The slots come from
// the latest evaluation, so they match x only if that evaluation used it, and they include the
// multiplicity. Unlike debug_check_eval_state, capacitances are shown without the integration
// coefficient.
void mos3::print_stamps(double const* x) const {
    std::ostream& out = std::cout;
    out << name_for_messages() << " stamps:" << std::endl;
    out << "VIN EXTERNAL [D,G,S,B] = " << x[node_indices.at(csD)] << " " << x[node_indices.at(csG)]
        << " " << x[node_indices.at(csS)] << " " << x[node_indices.at(csB)] << std::endl;
    struct entry {
        char const* label;
        double value;
    };
    auto print = [&](std::initializer_list<entry> entries) {
        for (entry const& e : entries) {
            out << e.label << e.value << std::endl;
        }
    };
    out << "G Stamps: " << std::endl;
    print({{"MOSconductance_D = ", gdpr},
           {"MOSconductance_S = ", gspr},
           {"MOSconductance_G = ", ggpr},
           {"MOSconductance_B = ", gbpr},
           {"MOSconductance_DS= ", gdsr},
           {"MOSdGBD          = ", dgbd},
           {"MOSdGBS          = ", dgbs},
           {"MOS_GDS          = ", gds},
           {"MOS_GSD          = ", gsd},
           {"MOS_GM           = ", gm},
           {"MOS_GMBS          = ", gmbs}});
    out << "DC rhs:" << std::endl;
    print({{"MOS_IDS = ", ids}, {"MOSdIBS = ", dibs}, {"MOSdIBD = ", dibd}});
    out << "C stamps:" << std::endl;
    print({{"MOSdCBS  = ", dcbs},
           {"MOSdCBD  = ", dcbd},
           {"MOSdQBS  = ", qbs},
           {"MOSdQBD  = ", qbd},
           {"MOS_CGS  = ", cgs},
           {"MOS_CGD  = ", cgd},
           {"MOS_CGB  = ", cgb},
           {"MOS_CBG  = ", cbg},
           {"MOS_CBD  = ", cbdi},
           {"MOS_CBS  = ", cbsi},
           {"MOS_CDS  = ", cds},
           {"MOS_CDG  = ", cdg},
           {"MOS_CDB  = ", cdbi},
           {"MOS_CSG  = ", csg},
           {"MOS_CSD  = ", csd},
           {"MOS_CSB  = ", csbi}});
    out << "Charge rhs:" << std::endl;
    print({{"MOS_QBS  = ", qb_channel}, {"MOS_QGS  = ", qg}, {"MOS_QDS  = ", qd_node}});
}

} // namespace voltaic::plugin::device
