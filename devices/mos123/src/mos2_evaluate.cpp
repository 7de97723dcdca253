// The level 2 evaluation: the analytical current law (threshold with body effect and short- and
// narrow-channel corrections, mobility reduction, subthreshold conduction, saturation voltage
// with or without velocity saturation, channel-length modulation with a punch-through limit)
// and the bulk junctions (static part), then the junction, overlap and charge-conserving
// channel charges with their transcapacitances (full evaluation). One device is computed; the
// multiplicity scales the stamped slots at the end of each part. Limiting, junctions, stamp
// values by mode and the status reports are level 1's shared steps.
#include "voltaic/devpack_mos123/mos2.h"

#include "mos_dual.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/util/math.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csTwoThirds = 0.6666666666666666;
constexpr double csFourThirds = 1.3333333333333333;

void scale_slots(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

double positive(double v) {
    return v > 0.0 ? v : 0.0;
}

// The smallest positive root x of x⁴ + a1 x³ + b1 x² + c1 x + d1 (Ferrari's method through the
// resolvent cubic) whose residual is at most 1e-6; false when there is none.
bool smallest_quartic_root(double a1, double b1, double c1, double d1, double& root) {
    double const a = -b1;
    double const b = a1 * c1 - 4.0 * d1;
    double const c = -d1 * (a1 * a1 - 4.0 * b1) - c1 * c1;
    double const r = -a * a / 3.0 + b;
    double const s = 0.07407407407407407 * a * a * a - a * b / 3.0 + c;
    double const pp = s * s / 4.0 + r * r * r * 0.037037037037037035;
    double const p0 = std::fabs(pp);
    double const p2 = std::sqrt(p0);
    double y3 = 0.0;
    if (pp < 0.0) {
        double const ro = expfun(std::log(std::sqrt(s * s / 4.0 + p0)) / 3.0);
        double const fi = std::atan(-2.0 * p2 / s);
        y3 = 2.0 * ro * std::cos(fi / 3.0) - a / 3.0;
    } else {
        double const p3 = expfun(std::log(std::fabs(-s / 2.0 + p2)) / 3.0);
        double const p4 = expfun(std::log(std::fabs(-s / 2.0 - p2)) / 3.0);
        y3 = p3 + p4 - a / 3.0;
    }
    double const a3 = std::sqrt(a1 * a1 / 4.0 - b1 + y3);
    double const b3 = std::sqrt(y3 * y3 / 4.0 - d1);
    bool found = false;
    for (auto const [s1, s2] : std::array<std::array<double, 2>, 4>{
             {{1.0, 1.0}, {-1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}}}) {
        double const a4 = a1 / 2.0 + s1 * a3;
        double const b4 = y3 / 2.0 + s2 * b3;
        double const delta = a4 * a4 / 4.0 - b4;
        if (!(delta >= 0.0)) {
            continue;
        }
        double const sd = std::sqrt(delta);
        for (double const x : {-a4 / 2.0 + sd, -a4 / 2.0 - sd}) {
            if (!(x > 0.0)) {
                continue;
            }
            double const x2 = x * x;
            double const residual = x2 * x2 + d1 + ((a1 * x + b1) * x + c1) * x;
            if (std::fabs(residual) <= 1e-6 && (!found || x < root)) {
                root = x;
                found = true;
            }
        }
    }
    return found;
}

} // namespace

// ---- static part -------------------------------------------------------------------------------

void mos2::evaluate_dc(double* x, vd::device_input const& input) {
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const vth_t = (inst_values[evTemp] + csKelvinOffset) * csBoltzmannVolts;
    mos_previous const last{vgs_last, vgd_last, vbs_last, vbd_last, von, vth_t, vcrit_s, vcrit_d};
    mos_bias const v = mos_read_bias(x, bias_nodes[0], bias_nodes[1], bias_nodes[2], bias_nodes[3],
                                     p, (input.mode_flags & vd::device_input::evLimiting) != 0,
                                     (input.mode_flags & vd::device_input::evNewFetLimiting) != 0,
                                     last, vgs_ref, vgd_ref);

    double gbs = 0.0;
    double cbs = 0.0;
    double gbd = 0.0;
    double cbd = 0.0;
    mos_junction(bs_junction, v.vbs, is_s, vth_t, gbs, cbs);
    mos_junction(bd_junction, v.vbd, is_d, vth_t, gbd, cbd);

    mode = v.vds >= 0.0 ? 1.0 : -1.0;
    bool const normal = mode > 0.0;
    // The channel voltages at the effective source, each carrying its own unit derivative.
    using D = mos_dual;
    D const lvgs(normal ? v.vgs : v.vgd, 1.0, 0.0, 0.0);
    D const lvds(mode * v.vds, 0.0, 1.0, 0.0);
    D const lvbs(normal ? v.vbs : v.vbd, 0.0, 0.0, 1.0);

    double const w = inst_values[evW];
    double const l = leff;
    double const phi = tphi;
    double const ox = cox_ * l * w;
    D xlamda = lambda_;
    D const pmv = phi - lvbs;
    double const sphi = std::sqrt(phi);
    double const sphi3 = phi * sphi;
    D const sarg = lvbs <= 0.0 ? sqrt(pmv) : sphi / (1.0 + 0.5 * lvbs / phi);
    D const barg = lvds - lvbs >= 0.0 ? sqrt(pmv + lvds) : sphi / (1.0 + 0.5 * (lvbs - lvds) / phi);
    // The narrow-channel term raises the threshold by factor·(phi - vbs).
    double const factor = delta_ * 8.136278394671435e-11 / ox * l;
    double const eta = 1.0 + factor;
    D const vbin = tvbi_typed + factor * pmv;
    // The short-channel body factor: the depletion regions at source and drain take charge
    // from the gate.
    D gamasd = gamma_;
    if ((gamma_ > 0.0 || nsub_ > 0.0) && xj_ > 0.0) {
        D const args = sqrt(1.0 + xd_ * sarg * (2.0 / xj_));
        D const argd = sqrt(1.0 + xd_ * barg * (2.0 / xj_));
        gamasd = gamma_ * (1.0 - ((argd - 1.0) + (args - 1.0)) * (0.5 * xj_ / l));
    }
    D const vth = vbin + gamasd * sarg;
    D von_x = vth;
    D xn = 1.0;
    D argg = 0.0;
    bool const subthreshold = nfs_ != 0.0 && ox != 0.0;
    D cd = 0.0;
    D vdsat_x = 0.0;
    if (subthreshold) {
        // The turn-on voltage sits above the threshold by xn thermal voltages, xn the slope
        // of the surface potential (the derivative of sarg by vbs, hence its chain rule).
        D const dsrgdb = lvbs <= 0.0 ? -0.5 / sarg : -0.5 * sarg * (sarg / sphi3);
        D dgddvb = 0.0;
        if ((gamma_ > 0.0 || nsub_ > 0.0) && xj_ > 0.0) {
            D const argxs = 1.0 + xd_ * sarg * (2.0 / xj_);
            D const argxd = 1.0 + xd_ * barg * (2.0 / xj_);
            D const dbrgdb = lvds - lvbs >= 0.0 ? -0.5 / barg : -0.5 * barg * (barg / sphi3);
            dgddvb = -gamma_ * ((0.5 / l) * xd_ * dsrgdb / sqrt(argxs) +
                                (0.5 / l) * xd_ * dbrgdb / sqrt(argxd));
        }
        xn = w * l * (nfs_ * 1.6021918000000002e-15 / ox) + eta - gamasd * dsrgdb - dgddvb * sarg;
        von_x = vth + xn * vth_t;
        argg = 1.0 / (xn * vth_t);
    }
    if (!subthreshold && lvgs <= von_x) {
        region = evOther;
    } else {
        D const vgst_x = lvgs - von_x;
        D const sarg3 = sarg * sarg * sarg;
        double const sbiarg = std::sqrt(tbulkpot);
        // Mobility reduction by the gate field above the critical one.
        D ufact = 1.0;
        D ueff = uo_ * 1e-4;
        if (ox > 0.0) {
            double const tmp = ucrit_ * 1.035943139907e-8 / cox_;
            if (tmp < vgst_x) {
                ufact = expfun(uexp_ * log(tmp / vgst_x));
                ueff = uo_ * ufact * 1e-4;
            }
        }
        // The saturation voltage.
        D const gammad = gamasd / eta;
        D const vgsx = subthreshold ? max(lvgs, von_x) : lvgs;
        if (gammad > 0.0) {
            D const argv = (vgsx - vbin) / eta + pmv;
            if (argv > 0.0) {
                D const arg = sqrt(1.0 + 4.0 * argv / (gammad * gammad));
                vdsat_x = max((vgsx - vbin) / eta + 0.5 * gammad * gammad * (1.0 - arg), 0.0);
            }
        } else {
            vdsat_x = max((vgsx - vbin) / eta, 0.0);
        }
        // Velocity saturation: the saturation voltage from the quartic in sqrt(vdsat + pmv).
        if (vmax_ > 0.0) {
            D const va1 = (vgsx - vbin) / eta + pmv;
            D const va2 = pmv;
            D const xv = vmax_ * l / ueff;
            D const a1 = csFourThirds * gammad;
            D const b1 = -2.0 * (va1 + xv);
            D const c1 = -2.0 * gammad * xv;
            D const d1 = 2.0 * va1 * (va2 + xv) - va2 * va2 - csFourThirds * gammad * sarg3;
            double root = 0.0;
            if (smallest_quartic_root(a1.v, b1.v, c1.v, d1.v, root)) {
                // The root moves with the coefficients: P(x) = 0 gives dx = -dP / P'(x).
                double const x2 = root * root;
                double const slope = ((4.0 * root + 3.0 * a1.v) * root + 2.0 * b1.v) * root + c1.v;
                D const shift = (a1 * (x2 * root) + b1 * x2 + c1 * root + d1) / slope;
                D const xmin(root, -shift.dg, -shift.dd, -shift.db);
                vdsat_x = xmin * xmin - pmv;
            }
        }
        // Channel-length modulation.
        D bsarg = 0.0;
        D bodys = 0.0;
        if (lvds.v != 0.0) {
            bsarg = lvbs - vdsat_x <= 0.0 ? sqrt(vdsat_x + pmv)
                                          : sphi / (1.0 + 0.5 * (lvbs - vdsat_x) / phi);
            bodys = bsarg * bsarg * bsarg - sarg3;
            if (vmax_ <= 0.0) {
                if (nsub_ != 0.0 && xlamda <= 0.0) {
                    D const argv = (lvds - vdsat_x) / 4.0;
                    D const sargv = sqrt(1.0 + argv * argv);
                    xlamda = xd_ / (l * lvds) * sqrt(argv + sargv);
                }
            } else if (nsub_ != 0.0 && xlamda <= 0.0) {
                double const xdv = xd_ / std::sqrt(neff_);
                D const xlv = vmax_ * xdv / (2.0 * ueff);
                D const argv = max(lvds - vdsat_x, 0.0);
                D const xls = sqrt(xlv * xlv + argv);
                xlamda = xdv / (l * lvds) * (xls - xlv);
            }
        }
        // The punch-through limit of the shortened channel.
        double const xwb = xd_ * sbiarg;
        double const xld = l - xwb;
        D clfact = 1.0 - xlamda * lvds;
        double const wl = nsub_ != 0.0 ? xwb : 2.5e-7;
        if (clfact * l < wl) {
            D const xleff = wl / (1.0 + (xlamda * lvds * l - xld) / wl);
            clfact = xleff / l;
        }
        D const beta1 = w * tkp / l * ufact / clfact;

        if (lvds <= 1e-10) {
            // At vds = 0 the current is 0 and only the output conductance remains.
            D g = 0.0;
            if (lvgs > von_x) {
                g = beta1 * (lvgs - vbin - gamasd * sarg);
            } else if (subthreshold) {
                g = beta1 * (von_x - vbin - gamasd * sarg) * expfun((lvgs - von_x) * argg);
            }
            cd = D(0.0, 0.0, g.v, 0.0);
            region = evOther;
        } else if (lvgs > von_x) {
            if (lvds <= vdsat_x) {
                D const body = barg * barg * barg - sarg3;
                cd =
                    beta1 * ((lvgs - vbin - eta * lvds / 2.0) * lvds - csTwoThirds * gamasd * body);
                region = evLinear;
            } else {
                cd = beta1 *
                     ((lvgs - vbin - eta * vdsat_x / 2.0) * vdsat_x - csTwoThirds * gamasd * bodys);
                region = evSaturation;
            }
        } else if (vdsat_x <= 0.0) {
            // Below the turn-on voltage without a saturation voltage: no channel. Between vth
            // and von the subthreshold current of the neighbouring cases vanishes with vdsat,
            // so 0 joins them continuously.
            region = evOther;
        } else {
            // Subthreshold: the current at von decays exponentially below it.
            D const vdson = min(vdsat_x, lvds);
            D const bod = lvds > vdsat_x ? bodys : barg * barg * barg - sarg3;
            D const cdson =
                beta1 * ((von_x - vbin - eta * vdson * 0.5) * vdson - csTwoThirds * gamasd * bod);
            cd = cdson * expfun(argg * (lvgs - von_x));
            region = evOther;
        }
    }
    mos_channel c;
    c.cd = positive(cd.v);
    c.gm = positive(cd.dg);
    c.gds = positive(cd.dd);
    c.gmbs = positive(cd.db);
    von = von_x.v;
    von_dvds = von_x.dd;
    von_dvbs = von_x.db;
    vdsat = vdsat_x.v;
    vt = p * von;
    vgst = lvgs.v - von;

    bool const limited = mos_store_static({dgbd, dgbs, gds, gsd, gm, gmbs, ids, dibs, dibd}, c,
                                          mode, v, p, gbs, cbs, gbd, cbd);
    mos_mark_limited(state_flags, limited);
    vgs_last = v.vgs;
    vgd_last = v.vgd;
    vbs_last = v.vbs;
    vbd_last = v.vbd;
    vgb_last = v.vgs - v.vbs;

    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_static_values, m);
        scale_slots(lists().rhs_values, m);
    }
}

// ---- charges -----------------------------------------------------------------------------------

void mos2::evaluate_all(double* x, vd::device_input const& input) {
    evaluate_dc(x, input);
    double const p = (flags & evNPolarity) != 0 ? 1.0 : -1.0;
    double const v_gs = vgs_last;
    double const v_gd = vgd_last;
    double const v_bs = vbs_last;
    double const v_bd = vbd_last;
    double const v_gb = vgb_last;
    double const w = inst_values[evW];
    double const cgs_ov = cgso_ * w;
    double const cgd_ov = cgdo_ * w;
    double const cgb_ov = cgbo_ * leff;
    double const ox = w * leff * cox_;

    auto junction = [&](double v, double cz, double czsw, double f2, double f3, double f4,
                        double& q, double& cap) {
        if (cz == 0.0 && czsw == 0.0) {
            q = 0.0;
            cap = 0.0;
        } else if (v < tdepcap) {
            double const a = 1.0 - v / tbulkpot;
            double const ln_a = std::log(a);
            double const sb = mj_ == 0.5 ? 1.0 / std::sqrt(a) : expfun(-mj_ * ln_a);
            double const ssw = mjsw_ == 0.5 ? 1.0 / std::sqrt(a) : expfun(-mjsw_ * ln_a);
            q = p * tbulkpot *
                (czsw * mos_depletion_integral(a, mjsw_, ssw) +
                 cz * mos_depletion_integral(a, mj_, sb));
            cap = cz * sb + czsw * ssw;
        } else {
            cap = f2 + f3 * v;
            q = p * ((0.5 * f3 * v + f2) * v + f4);
        }
    };
    junction(v_bs, czbs, czbssw, f2s, f3s, f4s, qbs, dcbs);
    junction(v_bd, czbd, czbdsw, f2d, f3d, f4d, qbd, dcbd);

    double qd = 0.0, qg_c = 0.0, qb = 0.0;
    double qd_d = 0.0, qd_g = 0.0, qd_s = 0.0, qg_d = 0.0, qg_g = 0.0, qg_s = 0.0;
    double qb_d = 0.0, qb_g = 0.0, qb_s = 0.0;
    if (ox != 0.0) {
        compute_channel_charge(std::max(v_gs, v_gd), std::fabs(v_gs - v_gd), std::max(v_bs, v_bd),
                               ox, qd, qg_c, qb, qd_d, qd_g, qd_s, qg_d, qg_g, qg_s, qb_d, qb_g,
                               qb_s);
    }
    bool const normal = mode > 0.0;
    double const qgb_ov = v_gb * cgb_ov;
    if (!normal) {
        qd = -(qd + qg_c + qb);
    }
    qb_channel = p * (qb - qgb_ov);
    qd_node = p * (qd - v_gd * cgd_ov);
    qg = p * (v_gs * cgs_ov + v_gd * cgd_ov + qgb_ov + qg_c);

    cgb = cgb_ov + (qg_d + qg_g + qg_s);
    cbg = cgb_ov - qb_g;
    double const s9 = -(qb_s + qg_s + qd_s + (qg_g + qb_g + qd_g) + (qg_d + qb_d + qd_d));
    if (normal) {
        cbsi = -qb_s;
        cbdi = -qb_d;
        cds = -qd_s;
        csd = qg_d + qb_d + qd_d;
        csbi = s9;
        cdbi = qd_g + qd_s + qd_d;
        cgs = cgs_ov - qg_s;
        cgd = cgd_ov - qg_d;
        cdg = cgd_ov - qd_g;
        csg = cgs_ov + (qg_g + qb_g + qd_g);
    } else {
        cbsi = -qb_d;
        cbdi = -qb_s;
        csd = -qd_s;
        cds = qg_d + qb_d + qd_d;
        cdbi = s9;
        csbi = qd_g + qd_s + qd_d;
        cgs = cgs_ov - qg_d;
        cgd = cgd_ov - qg_s;
        cdg = cgd_ov + (qg_g + qb_g + qd_g);
        csg = cgs_ov - qd_g;
    }
    cgs_fixed = cgs_ov;
    cgd_fixed = cgd_ov;

    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_dynamic_values, m);
        scale_slots(lists().charge_values, m);
    }
}

// The charge-conserving channel charge: the gate charge faces the bulk alone in accumulation
// and depletion; above the turn-on voltage the inversion charge with the bulk-charge factor
// alpha, split between the drain and the source ends below saturation and wholly at the source
// in it.
void mos2::compute_channel_charge(double vgx, double vdx, double vbx, double ox, double& qd,
                                  double& qg_c, double& qb, double& qd_d, double& qd_g,
                                  double& qd_s, double& qg_d, double& qg_g, double& qg_s,
                                  double& qb_d, double& qb_g, double& qb_s) const {
    // The charges as functions of the gate, drain and bulk voltages to the source end; the
    // turn-on voltage moves with the drain and bulk voltages as the last evaluation found.
    using D = mos_dual;
    D const vg(vgx, 1.0, 0.0, 0.0);
    D const vd(vdx, 0.0, 1.0, 0.0);
    D const vb(vbx, 0.0, 0.0, 1.0);
    D const von_x(von, 0.0, von_dvds, von_dvbs);
    double const phi = tphi;
    double const vfbp = tvbi_typed;
    bool const depleted = vbx < 1e-8;
    D const u = depleted ? phi - vb : D(phi);
    D const su = sqrt(u);
    D const h = 1.0 / (0.8364 * u + 1.744);
    D const gf = 1.0 - h;
    D alpha = ((gf * gamma_ * 0.5) / su + 1.0) * 0.5;
    if (alpha <= 1.0) {
        alpha = 1.0;
    }
    D const vgt = vg - von_x;
    D const adv = alpha * vd;
    D const vgte = vgt - 0.5 * adv > 1e-8 ? vgt - 0.5 * adv : D(1e-8);
    D const vgb = (phi - vfbp) + vg - vb;
    D const vdsc = vgt / alpha > 0.0 ? vgt / alpha : D(0.0);
    D q_d = 0.0;
    D q_g = 0.0;
    D q_b = 0.0;
    if (vgb < 0.0) {
        // Accumulation: the gate charge faces the bulk alone.
        q_g = ox * vgb;
        q_b = -q_g;
    } else if (vg < von_x) {
        // Depletion.
        D const r = sqrt(gamma_ * gamma_ + 4.0 * vgb);
        q_g = ox * gamma_ * 0.5 * (r - gamma_);
        q_b = -q_g;
    } else if (vd < vdsc) {
        // Below saturation: the channel charge shared by the drain and source ends.
        D ratio = 2.0;
        D c6 = 0.16666666666666666;
        if (vgte > 1e-8) {
            ratio = adv / vgte;
            c6 = ratio * 0.08333333333333333;
        }
        q_g = ox * ((vg - vfbp) - 0.5 * vd + c6 * vd);
        q_b = ox * ((vfbp - von_x) + 0.5 * (vd - adv) - c6 * (vd - adv));
        q_d = ox * (0.75 * adv - 0.5 * vgt - 0.125 * adv * ratio);
    } else {
        // Saturation: the channel charge at the source end.
        D const qv = 0.3333333333333333 / alpha * vgt;
        q_g = ox * ((vg - vfbp) - qv);
        q_b = ox * ((vfbp - von_x) + (1.0 - alpha) * qv);
    }
    // By the drain, gate and source voltages with the bulk fixed: the source moves all three
    // differences to it at once.
    auto split = [](D const& q, double& by_d, double& by_g, double& by_s) {
        by_d = q.dd;
        by_g = q.dg;
        by_s = -(q.dg + q.dd + q.db);
    };
    qd = q_d.v;
    qg_c = q_g.v;
    qb = q_b.v;
    split(q_d, qd_d, qd_g, qd_s);
    split(q_g, qg_d, qg_g, qg_s);
    split(q_b, qb_d, qb_g, qb_s);
}

} // namespace voltaic::plugin::device
