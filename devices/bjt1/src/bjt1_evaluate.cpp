// The second bipolar family's evaluation: the static model (junction diodes with their
// leakages, the base charge with its free knee exponent, the transport currents, the
// current-dependent base resistance with its exact derivatives, the substrate diode), the
// junction limiting of the DC passes, the charges with the two forward-bias forms of the
// depletion charge, and the engine's passes (DC, full, right-hand side, small signal, partial
// update) with the polarity, the multiplicity and the status report.
#include "voltaic/devpack_bjt1/bjt1.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

constexpr double csTwoPi = 6.283185307179586;
// The tangent law of the current-dependent base resistance: 144/pi^2 and 24/pi^2.
constexpr double csRbCoefficient = 14.59025044449664;
constexpr double csRbScale = 2.4317084074161066;
// Below y = ib/irb = 1e-12 the law takes its values at 1e-12.
constexpr double csRbSmallest = 1e-12;
constexpr double csRbSqAtSmallest = 1.000000000007295;
constexpr double csRbZAtSmallest = 2.9999704849310376e-06;
constexpr double csRbTAtSmallest = 2.9999704849400373e-06;
constexpr double csRbFAtSmallest = 0.9999989663617365;
// The same factor as the right-hand-side pass has it.
constexpr double csRbFAtSmallestRhs = 0.9999989663617364;
// A cosine of exactly 0 in the derivative of the law.
constexpr double csSec2AtPole = 9.999999999999999e+197;
constexpr double csThird = 0.3333333333333333;

// One junction's ideal diode (with gmin across it) and its leakage diode.
struct diode_pair {
    double i = 0.0, g = 0.0, i_leak = 0.0, g_leak = 0.0;
};

// Below -5 emission voltages the exponential is left for a straight line through the
// saturation current.
inline diode_pair diodes(double v, double csat, double vtn, double c_leak, double vtn_leak,
                         double gmin) {
    diode_pair d;
    if (v > -5.0 * vtn) {
        double const e1 = expfun(v / vtn);
        d.i = csat * (e1 - 1.0) + gmin * v;
        d.g = csat * e1 / vtn + gmin;
        if (c_leak != 0.0) {
            double const e2 = expfun(v / vtn_leak);
            d.i_leak = c_leak * (e2 - 1.0);
            d.g_leak = c_leak * e2 / vtn_leak;
        }
    } else {
        d.g = -csat / v + gmin;
        d.i = d.g * v;
        d.g_leak = -c_leak / v;
        d.i_leak = d.g_leak * v;
    }
    return d;
}

// A junction's depletion charge and capacitance below its forward threshold: the power law
// vj cz (1 - a^(1 - mj)) / (1 - mj) with a = 1 - v/vj (at mj = 1 the limit -vj cz ln a).
inline void depletion_below(double v, double cz, double vj, double mj, double& q, double& c) {
    double const a = 1.0 - v / vj;
    double const la = std::log(a);
    double const sa = expfun(-mj * la);
    q += mj == 1.0 ? -vj * cz * la : vj * cz * (1.0 - a * sa) / (1.0 - mj);
    c += cz * sa;
}

// The linear capacitance cz (1 + mj v/vj) and its charge.
inline void depletion_linear(double v, double cz, double vj, double mj, double& q, double& c) {
    q += v * cz * (1.0 + mj * v / (2.0 * vj));
    c += cz * (1.0 + mj * v / vj);
}

struct junction_law {
    double vj, mj, vf, f1, f2, f3;
};

// The charge q (diffusion part d included) and capacitance c of a junction at v.
inline void depletion(double v, double cz, junction_law const& j, std::int32_t dcap_mode, double d,
                      double dd, double& q, double& c) {
    q = d;
    c = dd;
    if (cz == 0.0) {
        return;
    }
    if (v < j.vf) {
        depletion_below(v, cz, j.vj, j.mj, q, c);
    } else if (dcap_mode == 1) {
        double const k = cz / j.f2;
        q += cz * j.f1 + k * (j.f3 * (v - j.vf) + j.mj / (2.0 * j.vj) * (v * v - j.vf * j.vf));
        c += k * (j.f3 + j.mj * v / j.vj);
    } else {
        depletion_linear(v, cz, j.vj, j.mj, q, c);
    }
}

} // namespace

bjt1::junctions bjt1::junction_voltages(double const* x) const {
    double const vb = x[n_b_];
    double const vbi = x[n_bi_];
    double const vci = x[n_ci_];
    double const p = n_type() ? 1.0 : -1.0;
    junctions v{};
    v.vbe = p * (vbi - x[n_ei_]);
    v.vbc = p * (vbi - vci);
    v.vbx = p * (vb - vci);
    v.vrb = p * (vb - vbi);
    v.vsub = lateral() ? p * (vbi - x[n_s_]) : p * (x[n_s_] - vci);
    return v;
}

bjt1::static_terms bjt1::static_model(junctions const& v, double gmin, bool derivatives,
                                      bool rhs_constant) const {
    double const area = inst_values[evArea];
    bool const separate = (status & evIbeIbcGiven) != 0;
    double const csat_f = area * (separate ? ibe_t : is_t);
    double const csat_r = area * (separate ? ibc_t : is_t);
    static_terms s{};
    diode_pair const be = diodes(v.vbe, csat_f, nf_t * vt, area * ise_t, ne_t * vt, gmin);
    diode_pair const bc = diodes(v.vbc, csat_r, nr_t * vt, area * isc_t, nc_t * vt, gmin);
    s.i_be = be.i;
    s.g_be = be.g;
    s.i_ben = be.i_leak;
    s.g_ben = be.g_leak;
    s.i_bc = bc.i;
    s.g_bc = bc.g;
    s.i_bcn = bc.i_leak;
    s.g_bcn = bc.g_leak;
    double const css = area * iss_t;
    if (css != 0.0) {
        double const vts = ns_t * vt;
        if (v.vsub > -5.0 * vts) {
            double const e3 = expfun(v.vsub / vts);
            s.i_s = css * (e3 - 1.0);
            s.gsub = css * e3 / vts;
        } else {
            s.gsub = -css / v.vsub;
            s.i_s = s.gsub * v.vsub;
        }
    }

    // The normalised base charge: the Early effect and high injection.
    double const q1 = 1.0 / (1.0 - (v.vbc * inv_vaf_t + v.vbe * inv_var_t));
    double const oik = inv_ikf_t / area;
    double const oikr = inv_ikr_t / area;
    if (oikr == 0.0 && oik == 0.0) {
        s.qb = q1;
        s.dqbdve = inv_var_t * q1 * q1;
        s.dqbdvc = inv_vaf_t * q1 * q1;
    } else {
        double const arg = 1.0 + 4.0 * (s.i_bc * oikr + s.i_be * oik);
        double sk = 1.0;
        // Where a reverse current beyond a quarter of the knee current makes arg not positive,
        // the knee term stays 1 and its derivative is taken at arg = 1 (finite).
        double darg = 1.0;
        if (arg > 0.0) {
            // The classic square-root knee (the default exponent) without the cost of pow.
            sk = nkf == 0.5 ? std::sqrt(arg) : std::pow(arg, nkf);
            darg = arg;
        }
        s.qb = q1 * 0.5 * (1.0 + sk);
        s.dqbdve = q1 * (2.0 * oik * s.g_be * sk * nkf / darg + inv_var_t * s.qb);
        s.dqbdvc = q1 * (2.0 * oikr * s.g_bc * sk * nkf / darg + inv_vaf_t * s.qb);
    }

    s.cc = (s.i_be - s.i_bc) / s.qb - s.i_bc / br_t - s.i_bcn;
    s.cb = s.i_be / bf_t + s.i_ben + s.i_bcn + s.i_bc / br_t;
    if (derivatives) {
        s.go = (s.g_bc + (s.i_be - s.i_bc) * s.dqbdvc / s.qb) / s.qb;
        s.gm = (s.g_be + (s.i_bc - s.i_be) * s.dqbdve / s.qb) / s.qb - s.go;
        s.gpi = std::max(gmin, s.g_be / bf_t + s.g_ben);
        s.gmu = std::max(gmin, s.g_bc / br_t + s.g_bcn);
    }

    // The base resistance.
    double const rbpr = rbm_t / area;
    double const rbpi = rb_t / area - rbpr;
    double const irb_a = area * irb_t;
    double rbb = rbpr;
    double sq = 0.0, z = 0.0, t = 0.0, f = 0.0;
    if (rbpi != 0.0) {
        if (irb_a == 0.0) {
            rbb = rbpr + rbpi / s.qb;
        } else {
            double const y = s.cb / irb_a;
            if (y >= csRbSmallest) {
                sq = std::sqrt(1.0 + csRbCoefficient * y);
                z = (sq - 1.0) / (csRbScale * std::sqrt(y));
                t = std::tan(z);
                f = 3.0 * (t - z) / (z * t * t);
            } else {
                sq = csRbSqAtSmallest;
                z = csRbZAtSmallest;
                t = csRbTAtSmallest;
                f = rhs_constant ? csRbFAtSmallestRhs : csRbFAtSmallest;
            }
            rbb = rbpr + rbpi * f;
        }
    }
    s.gx = rbb != 0.0 ? 1.0 / rbb : 0.0;
    if (!derivatives) {
        return s;
    }
    double drb_e = 0.0;
    double drb_c = 0.0;
    if (rbpi != 0.0 && irb_a == 0.0) {
        double const dn = rbpi + rbpr * s.qb;
        double const k = v.vrb * (1.0 - rbpr * s.qb / dn) / dn;
        drb_e = k * s.dqbdve;
        drb_c = k * s.dqbdvc;
    } else if (rbpi != 0.0 && s.cb > 1e-15) {
        double const root = std::sqrt(s.cb);
        double const dz = (csRbCoefficient / (sq * irb_a * root) + (1.0 - sq) / (s.cb * root)) /
                          (2.0 * csRbScale / std::sqrt(irb_a));
        double const c = std::cos(z);
        double sec2 = csSec2AtPole;
        double one_minus_sec2 = -csSec2AtPole;
        if (c != 0.0) {
            sec2 = 1.0 / (c * c);
            one_minus_sec2 = 1.0 - sec2;
        }
        double const r = rbpi + rbpr / f;
        double const u = (v.vrb / r) * csThird * (1.0 - (rbpr / f) / r) * dz;
        double const tmz = t - z;
        double const w =
            (2.0 * z * t * sec2 + t * t) / tmz + one_minus_sec2 * t * t * z / (tmz * tmz);
        // Through cb: its true derivatives, not the gmin-floored conductances, so that the
        // entries are the derivatives of the current also where a junction is reverse biased.
        drb_e = u * w * (s.g_be / bf_t + s.g_ben);
        drb_c = u * w * (s.g_bc / br_t + s.g_bcn);
    }
    s.g_rb_be = std::max(gmin, drb_e);
    s.g_rb_bc = std::max(gmin, drb_c);
    return s;
}

void bjt1::charges(junctions const& v, static_terms& s, bool capacitances) {
    double const area = inst_values[evArea];
    double const czbe = area * cje_t;
    double const czbc = area * cjc_t * xcjc;
    double const czbx = area * cjc_t * (1.0 - xcjc);
    double const czcs = area * cjs_t;
    // The forward transit time and its bias dependence.
    double i_be_t = s.i_be;
    double g_be_t = s.g_be;
    double g_eq = 0.0;
    if (tf_t != 0.0 && v.vbe > 0.0) {
        double xt = 0.0;
        double xd = 0.0;
        double xg = 0.0;
        if (xtf_t != 0.0) {
            xt = xtf_t;
            if (inv_vtf_t != 0.0) {
                xt *= expfun(v.vbc * inv_vtf_t);
            }
            xd = xt;
            double const itf_a = area * itf_t;
            if (itf_a != 0.0) {
                double const tmp = s.i_be / (s.i_be + itf_a);
                xt *= tmp * tmp;
                xd = xt * (3.0 - 2.0 * tmp);
            }
            xg = s.i_be * xt * inv_vtf_t;
        }
        i_be_t = s.i_be * (1.0 + xt) / s.qb;
        if (capacitances) {
            g_be_t = (s.g_be * (1.0 + xd) - i_be_t * s.dqbdve) / s.qb;
            g_eq = tf_t * (xg - i_be_t * s.dqbdvc) / s.qb;
        }
    }
    junction_law const e{vje_t, mje_t, fc_vje, f1e, f2e, f3e};
    junction_law const c{vjc_t, mjc_t, fc_vjc, f1c, f2c, f3c};
    double q_be = 0.0, c_be = 0.0, q_bc = 0.0, c_bc = 0.0, q_bx = 0.0, c_bx = 0.0;
    depletion(v.vbe, czbe, e, dcap_mode, tf_t * i_be_t, tf_t * g_be_t, q_be, c_be);
    depletion(v.vbc, czbc, c, dcap_mode, tr_t * s.i_bc, tr_t * s.g_bc, q_bc, c_bc);
    depletion(v.vbx, czbx, c, dcap_mode, 0.0, 0.0, q_bx, c_bx);
    // The substrate junction: the power law reverse biased, the linear form forward biased.
    double q_cs = 0.0, c_cs = 0.0;
    if (czcs != 0.0) {
        if (v.vsub < 0.0) {
            depletion_below(v.vsub, czcs, vjs_t, mjs_t, q_cs, c_cs);
        } else {
            depletion_linear(v.vsub, czcs, vjs_t, mjs_t, q_cs, c_cs);
        }
    }
    double const p = n_type() ? 1.0 : -1.0;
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
        s.g_be = g_be_t;
    }
}

namespace {

// Multiplies every slot of the list by m, in place.
template <typename... T> inline void scale(double m, T&... slot) {
    ((slot *= m), ...);
}

} // namespace

void bjt1::evaluate_dc(double* x, vd::device_input const& input) {
    junctions const v0 = junction_voltages(x);
    junctions v = v0;
    bool limited = false;
    if ((input.mode_flags & vd::device_input::evLimiting) != 0) {
        limit_pnj(v.vbc, vbc, vt, vcrit, limited);
        limit_pnj(v.vbe, vbe, vt, vcrit, limited);
        if (iss_t != 0.0) {
            limit_pnj(v.vsub, vsub, vt, vcrit, limited);
        }
    }
    double const dvbc = v.vbc - v0.vbc;
    double const dvbe = v.vbe - v0.vbe;
    double const dvsub = v.vsub - v0.vsub;
    static_terms s = static_model(v, input.device_gmin, true, false);
    double c_c = s.cc;
    double c_b = s.cb;
    double i_s = s.i_s;
    double const p = n_type() ? 1.0 : -1.0;
    double irb = p * s.gx * v.vrb;
    if (limited) {
        status |= evLimited | evBeenLimited;
        // The currents of the limited point, moved to first order back to the voltages passed.
        c_c = c_c - (s.gm + s.go) * dvbe + (s.go + s.gmu) * dvbc;
        c_b = c_b - s.gpi * dvbe - s.gmu * dvbc;
        irb = p * (v.vrb * s.gx - s.g_rb_be * dvbe - s.g_rb_bc * dvbc);
        i_s = i_s - s.gsub * dvsub;
    } else {
        status &= ~static_cast<std::uint32_t>(evLimited);
    }
    gx = s.gx;
    vbx = v.vbx;
    vsub = v.vsub;
    dqbdve = s.dqbdve;
    dqbdvc = s.dqbdvc;
    i_bc = s.i_bc;
    isub = -p * i_s;
    g_bc = s.g_bc;
    g_be = s.g_be;
    qb = s.qb;
    gpi = s.gpi;
    gmu = s.gmu;
    gm = s.gm;
    go = s.go;
    g_rb_be = s.g_rb_be;
    g_rb_bc = s.g_rb_bc;
    i_be = s.i_be;
    gsub = s.gsub;
    vbc = v.vbc;
    vbe = v.vbe;
    i_rb = irb;
    cc = p * c_c;
    cb = p * c_b;
    double const m = inst_values[evM];
    if (m != 1.0) {
        scale(m, gx, g_rb_bc, g_rb_be, i_rb, gsub, isub, gm, gpi, gmu, go, cc, cb);
    }
}

void bjt1::evaluate_all(double* x, vd::device_input const& input) {
    // No limiting here: a limited bit of the last DC pass would report every later iteration
    // as unconverged.
    status &= ~static_cast<std::uint32_t>(evLimited);
    junctions const v = junction_voltages(x);
    static_terms s = static_model(v, input.device_gmin, true, false);
    charges(v, s, true);
    double const p = n_type() ? 1.0 : -1.0;
    gx = s.gx;
    vbx = v.vbx;
    vsub = v.vsub;
    dqbdve = s.dqbdve;
    dqbdvc = s.dqbdvc;
    i_bc = s.i_bc;
    isub = -p * s.i_s;
    g_bc = s.g_bc;
    g_be = s.g_be;
    qb = s.qb;
    gpi = s.gpi;
    gmu = s.gmu;
    gm = s.gm;
    go = s.go;
    g_rb_be = s.g_rb_be;
    g_rb_bc = s.g_rb_bc;
    i_be = s.i_be;
    gsub = s.gsub;
    vbc = v.vbc;
    vbe = v.vbe;
    i_rb = p * s.gx * v.vrb;
    cc = p * s.cc;
    cb = p * s.cb;
    double const m = inst_values[evM];
    if (m != 1.0) {
        scale(m, gx, g_rb_bc, g_rb_be, i_rb, gsub, isub, gm, gpi, gmu, go, cc, cb);
        scale(m, capbe, capbc, capbx, capcs, geqcb, qbe, qbc, qbx, qcs);
    }
}

void bjt1::evaluate_rhs(double* x, vd::device_input const& input) {
    status &= ~static_cast<std::uint32_t>(evLimited);
    junctions const v = junction_voltages(x);
    static_terms s = static_model(v, input.device_gmin, false, true);
    charges(v, s, false);
    double const p = n_type() ? 1.0 : -1.0;
    qb = s.qb;
    cc = p * s.cc;
    cb = p * s.cb;
    isub = -p * s.i_s;
    i_rb = p * s.gx * v.vrb;
    double const m = inst_values[evM];
    if (m != 1.0) {
        scale(m, cc, cb, isub, i_rb, qbe, qbc, qbx, qcs);
    }
}

void bjt1::evaluate_ac(double* /*x*/, vd::device_input const& input) {
    if (excess_phase == 0.0) {
        phase_g_im = 0.0;
        phase_g_re = 0.0;
        return;
    }
    double const phi = csTwoPi * excess_phase * input.frequency;
    double const g = gm + go;
    phase_g_im = -g * std::sin(phi);
    phase_g_re = g * std::cos(phi) - go - gm;
}

void bjt1::update_dmu(double* dx) {
    double const dbe = dx[n_bi_] - dx[n_ei_];
    double const dbc = dx[n_bi_] - dx[n_ci_];
    double const dce = dx[n_ci_] - dx[n_ei_];
    double const ds = lateral() ? dx[n_bi_] - dx[n_s_] : dx[n_s_] - dx[n_ci_];
    if (rb_t != 0.0) {
        i_rb += g_rb_bc * dbc + g_rb_be * dbe + gx * (dx[n_b_] - dx[n_bi_]);
    }
    isub -= gsub * ds;
    qcs += capcs * ds;
    cc += gm * dbe + go * dce - gmu * dbc;
    qbc += capbc * dbc;
    cb += gpi * dbe + gmu * dbc;
    qbe += capbe * dbe + geqcb * dbc;
    qbx += capbx * (dx[n_b_] - dx[n_ci_]);
}

void bjt1::update_status(vd::device_output& out) {
    if ((status & evLimited) != 0) {
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(get_id());
        out.valid = true;
    }
    if ((status & evBeenLimited) != 0) {
        out.flags |= vd::device_output::evBeenLimited;
        out.valid = true;
    }
    status &= ~static_cast<std::uint32_t>(evBeenLimited);
}

} // namespace voltaic::plugin::device
