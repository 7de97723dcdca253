// The bipolar transistor's evaluation: the static Gummel-Poon model with limiting and the
// base-resistance modulation, the charge model, and the engine's evaluation passes (DC, full,
// right-hand side, charges, small signal, partial update) with the polarity and the
// multiplicity, the status report and the debug check of the slots.
#include "voltaic/devpack_bjt/bjt.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <string>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csTwoPi = 6.283185307179586;
// The tangent law of the current-dependent base resistance: 144/pi^2 and 24/pi^2.
constexpr double csRbCoefficient = 14.59025;
constexpr double csRbScale = 2.4317;
constexpr double csRbInverseScale = 0.4112349385203767; // 1/2.4317

// One junction's diode current and conductance (gmin across it), and its leakage term.
struct junction {
    double i = 0.0;
    double g = 0.0;
    double i_leak = 0.0;
    double g_leak = 0.0;
};

// Below -50 emission voltages the exponential is left for a straight line through the
// saturation current, so a strongly reverse-biased junction keeps a finite conductance.
inline junction diode_terms(double v, double is, double vtn, double is_leak, double vtn_leak,
                            double gmin) {
    junction j;
    if (v > -50.0 * vtn) {
        double const e = expfun(v / vtn);
        j.i = gmin * v + (e - 1.0) * is;
        j.g = e * is / vtn + gmin;
        if (is_leak != 0.0) {
            double const e2 = expfun(v / vtn_leak);
            j.i_leak = (e2 - 1.0) * is_leak;
            j.g_leak = e2 * is_leak / vtn_leak;
        }
    } else {
        j.g = gmin - is / v;
        j.i = j.g * v;
        j.g_leak = -is_leak / v;
        j.i_leak = j.g_leak * v;
    }
    return j;
}

// The normalised base charge and its derivatives by vbe and vbc.
struct base_charge_terms {
    double qb, dve, dvc;
};

inline base_charge_terms base_charge_of(double vbe, double vbc, double ibe, double gbe, double ibc,
                                        double gbc, double inv_va, double inv_var, double oik,
                                        double oikr) {
    double const q1 = 1.0 / (1.0 - (vbc * inv_va + vbe * inv_var));
    if (oikr != 0.0 || oik != 0.0) {
        double const arg = 1.0 + 4.0 * (ibc * oikr + ibe * oik);
        double const sqarg = arg > 0.0 ? std::sqrt(arg) : 1.0;
        double const qb = q1 * (1.0 + sqarg) / 2.0;
        return {qb, q1 * (oik * gbe / sqarg + inv_var * qb),
                q1 * (inv_va * qb + oikr * gbc / sqarg)};
    }
    return {q1, inv_var * q1 * q1, inv_va * q1 * q1};
}

// The tangent law of the current-dependent base resistance at x = ib/irb: its factor v on the
// modulated part and the intermediates of its derivative. Below x = 1e-9 the values at 1e-9.
struct modulation {
    double c1, z, t, tmz, zt, v;
};

inline modulation base_modulation(double x) {
    if (x < 1e-9) {
        return {1.000000007295125,      9.486865424599729e-05, 9.48686545306052e-05,
                2.8460790852963963e-13, 9.00006158544695e-09,  0.9999999909641553};
    }
    modulation m{};
    m.c1 = std::sqrt(1.0 + csRbCoefficient * x);
    m.z = (m.c1 - 1.0) * csRbInverseScale / std::sqrt(x);
    m.t = std::tan(m.z);
    m.tmz = m.t - m.z;
    m.zt = m.z * m.t;
    m.v = 3.0 * m.tmz / (m.zt * m.t);
    return m;
}

bool suspicious(double v) {
    double const a = std::fabs(v);
    return std::isnan(v) || a > std::numeric_limits<double>::max() ||
           (v != 0.0 && (a > 1e6 || a < 1e-21));
}

// The depletion charge and capacitance of a junction at v below its corner: q = vj cz (1 -
// a^(1-mj)) / (1 - mj) with a = 1 - v/vj (at mj = 1 the limit -vj cz ln a), c = cz a^-mj.
inline void depletion_below(double v, double vj, double mj, double cz, double& q, double& c) {
    // A junction without capacitance (the outer base-collector part at xcjc = 1, a transistor
    // without substrate capacitance) has neither charge nor capacitance: no logarithm needed.
    if (cz == 0.0) {
        q = 0.0;
        c = 0.0;
        return;
    }
    double const arg = 1.0 - v / vj;
    double const lnarg = std::log(arg);
    double const sarg = expfun(-mj * lnarg);
    q = mj == 1.0 ? -vj * cz * lnarg : vj * cz * (1.0 - arg * sarg) / (1.0 - mj);
    c = cz * sarg;
}

// Above its corner fc·vj the capacitance continues linearly.
inline void depletion_above(double v, double vj, double mj, double cz, double f1, double corner_pow,
                            double corner_lin, double fcp, double& q, double& c) {
    double const k = cz / corner_pow;
    q = cz * f1 + k * (corner_lin * (v - fcp) + (mj / (2.0 * vj)) * (v * v - fcp * fcp));
    c = k * (corner_lin + mj * v / vj);
}

// The depletion charge of a junction: the power law below fc·vj, its linear continuation
// above (vj·fc itself takes the continuation).
inline void depletion(double v, double vj, double mj, double cz, double f1, double corner_pow,
                      double corner_lin, double fc, double& q, double& c) {
    double const fcp = fc * vj;
    if (v < fcp) {
        depletion_below(v, vj, mj, cz, q, c);
    } else {
        depletion_above(v, vj, mj, cz, f1, corner_pow, corner_lin, fcp, q, c);
    }
}

// The substrate junction: the power law reverse biased, a linear capacitance forward biased.
inline void substrate_charge(double v, double vj, double mj, double cz, double& q, double& c) {
    if (v < 0.0) {
        depletion_below(v, vj, mj, cz, q, c);
        return;
    }
    c = cz * (1.0 + mj * v / vj);
    q = v * cz * (1.0 + mj * v / (2.0 * vj));
}

} // namespace

// ---- the static model --------------------------------------------------------------------------

void bjt::evaluate_dc_model(bool limit, double gmin, double vbb_in, double vbx_in, double vbc_in,
                            double vbe_in, double vsub_in) {
    double const area = inst_values[evArea];
    double const isa = is_t * area;
    double const isea = ise_t * area;
    double const isca = isc_t * area;
    double const issa = iss_t * area;
    double v_bc = vbc_in;
    double v_be = vbe_in;
    double v_sub = vsub_in;
    bool limited = false;
    if (limit) {
        // Only a step of more than two thermal voltages can be limited.
        if (std::fabs(v_bc - vbc) > 2.0 * vt) {
            limit_pnj(v_bc, vbc, vt, vcrit, limited);
        }
        if (std::fabs(v_be - vbe) > 2.0 * vt) {
            limit_pnj(v_be, vbe, vt, vcrit, limited);
        }
        if (issa != 0.0 && std::fabs(v_sub - vsub) > 2.0 * vt) {
            limit_pnj(v_sub, vsub, vt, vcrit, limited);
        }
    }
    double const dvbc = v_bc - vbc_in;
    double const dvbe = v_be - vbe_in;
    double const dvsub = v_sub - vsub_in;

    double const rbpr = rbm_t / area;
    double const rbpi = rb_t / area - rbpr;
    double const xjrb = irb_ * area;

    junction const be = diode_terms(v_be, isa, nf_ * vt, isea, ne_ * vt, gmin);
    junction const bc = diode_terms(v_bc, isa, nr_ * vt, isca, nc_ * vt, gmin);
    double isub = 0.0;
    double g_sub = 0.0;
    if (issa != 0.0) {
        double const vts = ns_ * vt;
        if (v_sub > -50.0 * vts) {
            double const e = expfun(v_sub / vts);
            g_sub = e * issa / vts;
            isub = (e - 1.0) * issa;
        } else {
            g_sub = -issa / v_sub;
            isub = g_sub * v_sub;
        }
    }

    base_charge_terms const q =
        base_charge_of(v_be, v_bc, be.i, be.g, bc.i, bc.g, extra_->inv_va, extra_->inv_var,
                       inv_ikf_t / area, extra_->inv_ikr / area);
    double const transport = be.i - bc.i;
    double const c_c = transport / q.qb - bc.i / br_t - bc.i_leak;
    double const c_b = be.i / bf_t + be.i_leak + bc.i / br_t + bc.i_leak;
    // dcb/dvbe and dcb/dvbc; the stamped input conductances never fall below gmin.
    double const dcb_dvbe = be.g / bf_t + be.g_leak;
    double const dcb_dvbc = bc.g / br_t + bc.g_leak;
    double const g_pi = std::max(gmin, dcb_dvbe);
    double const g_mu = std::max(gmin, dcb_dvbc);
    double const g_o = (bc.g + transport * q.dvc / q.qb) / q.qb;
    double const g_m = (be.g - transport * q.dve / q.qb) / q.qb - g_o;

    double rx = rbpr + rbpi / q.qb;
    double d_e = 0.0;
    double d_c = 0.0;
    if (xjrb != 0.0 && rbpi != 0.0) {
        modulation const mod = base_modulation(c_b / xjrb);
        rx = rbpr + rbpi * mod.v;
        if (c_b > 1e-12) {
            double const w = mod.v != 0.0 ? 1.0 / mod.v : 0.0;
            double const root = std::sqrt(c_b);
            double const dz =
                (csRbCoefficient / (mod.c1 * xjrb * root) + (1.0 - mod.c1) / (c_b * root)) /
                (2.0 * csRbScale / std::sqrt(xjrb));
            double const cz = std::cos(mod.z);
            double const s2 = cz != 0.0 ? 1.0 / (cz * cz) : 9.999999999999999e197;
            double const k = cz != 0.0 ? 1.0 - s2 : -9.999999999999999e197;
            double const rs = rbpi + w * rbpr;
            double const d = (vbb_in / rs) * (1.0 / 3.0) * (1.0 - w * rbpr / rs) * dz *
                             ((2.0 * mod.zt * s2 + mod.t * mod.t) / mod.tmz +
                              mod.zt * mod.t * k / (mod.tmz * mod.tmz));
            // Through cb: its true derivatives, not the floored conductances, keep the
            // entries the derivatives of the current where a junction is reverse biased.
            d_e = dcb_dvbe * d;
            d_c = dcb_dvbc * d;
        }
    } else if (rbpi != 0.0) {
        double const a = rbpr * q.qb;
        double const d = (1.0 - a / (rbpi + a)) * vbb_in / (rbpi + a);
        d_e = q.dve * d;
        d_c = q.dvc * d;
    }

    qb = q.qb;
    dqbdve = q.dve;
    dqbdvc = q.dvc;
    gx = rx != 0.0 ? 1.0 / rx : 0.0;
    gpi = g_pi;
    gmu = g_mu;
    gm = g_m;
    go = g_o;
    cc = c_c;
    cb = c_b;
    irbi_vbei = std::max(gmin, d_e);
    irbi_vbci = std::max(gmin, d_c);
    cbb = vbb_in * gx;
    ibc_diode = bc.i;
    ibe_diode = be.i;
    gbc = bc.g;
    gbe = be.g;
    gs = g_sub;
    cs = -isub;
    vbc = v_bc;
    vbe = v_be;
    vbx = vbx_in;
    vsub = v_sub;
    if (limited) {
        state_flags |= evLimitedNow | evLimitedSince;
        // The currents of the limited point, moved to first order back to the voltages passed.
        cbb -= irbi_vbei * dvbe + irbi_vbci * dvbc;
        cc += -(gm + go) * dvbe + (go + gmu) * dvbc;
        cb -= gpi * dvbe + gmu * dvbc;
        cs += gs * dvsub;
    } else {
        state_flags &= ~static_cast<std::uint32_t>(evLimitedNow);
    }
}

// ---- the charge model ---------------------------------------------------------------------------

void bjt::evaluate_charges(bool capacitances, junctions const& v, double ibe, double g_be,
                           double ibc, double g_bc) {
    double const area = inst_values[evArea];
    double const czbe = cje_t * area;
    double const ctot = cjc_t * area;
    double const czbc = (outer_bc_on_pins() ? xcjc2_ : xcjc_) * ctot;
    double const czbx = ctot - czbc;
    double const czcsa = cjs_t * area;
    double const czcs = xcjs_ * czcsa;

    // The forward transit time, with its bias dependence through xtf, vtf and itf.
    double ibe_t = ibe;
    double gbe_t = g_be;
    double g_eq = 0.0;
    if (v.vbe > 0.0 && tf_t != 0.0) {
        double argtf = 0.0;
        double capfac = 0.0;
        double vbcfac = 0.0;
        if (xtf_t != 0.0) {
            argtf = xtf_t;
            if (inv_vtf_t != 0.0) {
                argtf *= expfun(v.vbc * inv_vtf_t);
            }
            capfac = argtf;
            double const xjtf = itf_t * area;
            if (xjtf != 0.0) {
                double const temp = ibe / (ibe + xjtf);
                argtf *= temp * temp;
                capfac = argtf * (3.0 - 2.0 * temp);
            }
            vbcfac = ibe * argtf * inv_vtf_t;
        }
        ibe_t = ibe * (1.0 + argtf) / qb;
        gbe_t = (g_be * (1.0 + capfac) - ibe_t * dqbdve) / qb;
        g_eq = tf_t * (vbcfac - ibe_t * dqbdvc) / qb;
    }

    double q_be = 0.0;
    double c_be = 0.0;
    depletion(v.vbe, vje_t, mje_, czbe, f1e_t, extra_->cje_corner_pow, extra_->cje_corner_lin, fc_,
              q_be, c_be);
    q_be += tf_t * ibe_t;
    c_be += tf_t * gbe_t;
    double q_bc = 0.0;
    double c_bc = 0.0;
    depletion(v.vbc, vjc_t, mjc_, czbc, f1c_t, extra_->cjc_corner_pow, extra_->cjc_corner_lin, fc_,
              q_bc, c_bc);
    q_bc += tr_ * ibc;
    c_bc += tr_ * g_bc;
    double q_bx = 0.0;
    double c_bx = 0.0;
    depletion(v.vbx, vjc_t, mjc_, czbx, f1c_t, extra_->cjc_corner_pow, extra_->cjc_corner_lin, fc_,
              q_bx, c_bx);

    double q_cs = 0.0;
    double c_cs = 0.0;
    substrate_charge(v.vsub, vjs_t, mjs_, czcs, q_cs, c_cs);

    double const p = n_type() ? 1.0 : -1.0;
    if (!lateral() && xcjs_ != 1.0) {
        double q_cx = 0.0;
        double c_cx = 0.0;
        substrate_charge(-v.vcx, vjs_t, mjs_, (1.0 - xcjs_) * czcsa, q_cx, c_cx);
        qcxs = p * q_cx;
        // Only with the other capacitances: the charge passes leave every matrix slot alone.
        if (capacitances) {
            capcxs = c_cx;
        }
    }
    qbe = p * q_be;
    qbc = p * q_bc;
    qbx = p * q_bx;
    qcs = p * q_cs;
    if (capacitances) {
        capbe = c_be;
        capbc = c_bc;
        capbx = c_bx;
        capcs = c_cs;
        geqcb = g_eq;
        gbe = gbe_t;
    }
}

// ---- the evaluation passes ----------------------------------------------------------------------

bjt::junctions bjt::junction_voltages(double const* x) const {
    double const vb = x[n_b_];
    double const vbi = x[n_bi_];
    double const vci = x[n_ci_];
    double const vs = x[n_s_];
    junctions v{};
    v.vbb = vb - vbi;
    v.vbx = vb - (outer_bc_on_pins() ? x[n_c_] : vci);
    v.vbc = vbi - vci;
    v.vbe = vbi - x[n_ei_];
    v.vsub = lateral() ? vbi - vs : vs - vci;
    v.vcx = x[n_c_] - vs;
    if (!n_type()) {
        v.vbb = -v.vbb;
        v.vbx = -v.vbx;
        v.vbc = -v.vbc;
        v.vbe = -v.vbe;
        v.vsub = -v.vsub;
        v.vcx = -v.vcx;
    }
    return v;
}

namespace {

// Multiplies every slot of the list by m, in place.
template <typename... T> inline void scale(double m, T&... slot) {
    ((slot *= m), ...);
}

} // namespace

void bjt::evaluate_dc(double* x, vd::device_input const& input) {
    junctions v = junction_voltages(x);
    if ((input.mode_flags & vd::device_input::evInitMatrix) != 0) {
        // The first iteration's start: the base-emitter junction at init_vbe, the others at 0,
        // in circuit polarity (a p-type device so starts reverse biased).
        double const p = n_type() ? 1.0 : -1.0;
        v.vbe = p * init_vbe_;
        v.vbb = -p * init_vbe_;
        v.vbc = 0.0;
        v.vbx = 0.0;
        v.vsub = 0.0;
    }
    static_pass(v, input);
}

void bjt::static_pass(junctions const& v, vd::device_input const& input) {
    evaluate_dc_model((input.mode_flags & vd::device_input::evLimiting) != 0, input.device_gmin,
                      v.vbb, v.vbx, v.vbc, v.vbe, v.vsub);
    if (!n_type()) {
        cc = -cc;
        cb = -cb;
        cbb = -cbb;
        cs = -cs;
    }
    double const m = inst_values[evM];
    if (m != 1.0) {
        scale(m, gx, irbi_vbci, irbi_vbei, gs, gm, go, gpi, gmu, cbb, cs, cc, cb);
    }
}

void bjt::evaluate_all(double* x, vd::device_input const& input) {
    junctions v = junction_voltages(x);
    static_pass(v, input);
    // The charges follow the junction voltages the static model kept (limited ones included).
    v.vbe = vbe;
    v.vbc = vbc;
    v.vbx = vbx;
    v.vsub = vsub;
    evaluate_charges(true, v, ibe_diode, gbe, ibc_diode, gbc);
    double const m = inst_values[evM];
    if (m != 1.0) {
        scale(m, capbe, capbc, capbx, capcs, capcxs, geqcb, qbe, qbc, qbx, qcs, qcxs);
    }
}

void bjt::static_currents(junctions const& v, double gmin, bool all) {
    double const area = inst_values[evArea];
    double const isa = is_t * area;
    junction const be = diode_terms(v.vbe, isa, nf_ * vt, all ? ise_t * area : 0.0, ne_ * vt, gmin);
    junction const bc = diode_terms(v.vbc, isa, nr_ * vt, all ? isc_t * area : 0.0, nc_ * vt, gmin);
    base_charge_terms const q =
        base_charge_of(v.vbe, v.vbc, be.i, be.g, bc.i, bc.g, extra_->inv_va, extra_->inv_var,
                       inv_ikf_t / area, extra_->inv_ikr / area);
    ibe_diode = be.i;
    ibc_diode = bc.i;
    qb = q.qb;
    if (!all) {
        return;
    }
    double const p = n_type() ? 1.0 : -1.0;
    double const c_c = (be.i - bc.i) / q.qb - bc.i / br_t - bc.i_leak;
    double const c_b = be.i / bf_t + be.i_leak + bc.i / br_t + bc.i_leak;
    double const rbpr = rbm_t / area;
    double const rbpi = rb_t / area - rbpr;
    double const xjrb = irb_ * area;
    double rx = rbpr + rbpi / q.qb;
    if (xjrb != 0.0 && rbpi != 0.0) {
        rx = rbpr + rbpi * base_modulation(c_b / xjrb).v;
    }
    double const g = rx != 0.0 ? 1.0 / rx : 0.0;
    double isub = 0.0;
    double const issa = iss_t * area;
    if (issa != 0.0) {
        double const vts = ns_ * vt;
        isub = v.vsub > -50.0 * vts ? (expfun(v.vsub / vts) - 1.0) * issa : -issa;
    }
    cc = p * c_c;
    cb = p * c_b;
    cs = -p * isub;
    cbb = p * v.vbb * g;
}

void bjt::evaluate_rhs(double* x, vd::device_input const& input) {
    junctions const v = junction_voltages(x);
    static_currents(v, input.device_gmin, true);
    evaluate_charges(false, v, ibe_diode, gbe, ibc_diode, gbc);
    apply_multiplicity_rhs();
}

void bjt::evaluate_charge_rhs(double* x, vd::device_input const& input) {
    junctions const v = junction_voltages(x);
    // Only the charges change: the junction currents and qb of this point are local.
    double const saved[3] = {ibe_diode, ibc_diode, qb};
    static_currents(v, input.device_gmin, false);
    evaluate_charges(false, v, ibe_diode, gbe, ibc_diode, gbc);
    ibe_diode = saved[0];
    ibc_diode = saved[1];
    qb = saved[2];
    apply_multiplicity_charge_rhs();
}

void bjt::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    if (excess_phase == 0.0) {
        gm_excess_im = 0.0;
        gm_excess_re = 0.0;
        return;
    }
    double const theta = csTwoPi * excess_phase * input.frequency;
    double const g = go + gm;
    gm_excess_im = -g * std::sin(theta);
    gm_excess_re = g * std::cos(theta) - go - gm;
}

void bjt::update_dmu(double* dx) {
    double const dvbe = dx[n_bi_] - dx[n_ei_];
    double const dvbc = dx[n_bi_] - dx[n_ci_];
    double const dvce = dx[n_ci_] - dx[n_ei_];
    double const dvbx = dx[n_b_] - (outer_bc_on_pins() ? dx[n_c_] : dx[n_ci_]);
    double const dvsub = lateral() ? dx[n_bi_] - dx[n_s_] : dx[n_s_] - dx[n_ci_];
    if (rb_t != 0.0) {
        cbb += gx * (dx[n_b_] - dx[n_bi_]) + irbi_vbci * dvbc + irbi_vbei * dvbe;
    }
    cs -= gs * dvsub;
    qcs += capcs * dvsub;
    if (!lateral() && xcjs_ != 1.0) {
        qcxs += capcxs * (dx[n_s_] - dx[n_c_]);
    }
    cc += gm * dvbe + go * dvce - gmu * dvbc;
    cb += gpi * dvbe + gmu * dvbc;
    qbe += capbe * dvbe + geqcb * dvbc;
    qbc += capbc * dvbc;
    qbx += capbx * dvbx;
}

void bjt::update_status(vd::device_output& out) {
    if ((state_flags & evLimitedNow) != 0) {
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(get_id());
        out.valid = true;
    }
    if ((state_flags & evLimitedSince) != 0) {
        out.flags |= vd::device_output::evBeenLimited;
        out.valid = true;
    }
    state_flags &= ~static_cast<std::uint32_t>(evLimitedSince);
}

void bjt::reset_state() {
    accepted_state_kept_ = false;
    vbc = 0.0;
    vbe = 0.0;
    vbx = 0.0;
    vsub = 0.0;
}

void bjt::debug_check_eval_state(vd::device_input const& input) {
    double const ag = input.integration_coeffs != nullptr ? input.integration_coeffs[0] : 0.0;
    struct entry {
        char const* name;
        double value;
    };
    entry const checked[] = {
        {"gx", gx},
        {"irbi_vbci", irbi_vbci},
        {"irbi_vbei", irbi_vbei},
        {"cbb", cbb},
        {"gc", grc},
        {"ge", gre},
        {"gs", gs},
        {"cs", cs},
        {"gm", gm},
        {"go", go},
        {"gpi", gpi},
        {"gmu", gmu},
        {"cc", cc},
        {"cb", cb},
        {"capcs", ag * capcs},
        {"qcs", qcs},
        {"capcxs", ag * capcxs},
        {"qcxs", qcxs},
        {"capbe", ag * capbe},
        {"capbc", ag * capbc},
        {"capbx", ag * capbx},
        {"qbx", qbx},
        {"geqcb", ag * geqcb},
        {"qbe", qbe},
        {"qbc", qbc},
    };
    bool printed = false;
    for (entry const& e : checked) {
        if (suspicious(e.value)) {
            std::cout << "obBJT" << e.name << ": " << e.value << std::endl;
            printed = true;
        }
    }
    if (printed) {
        std::cout << name_for_messages() << std::endl << std::string(35, '=') << std::endl;
    }
}

} // namespace voltaic::plugin::device
