// The JFET evaluation: the gate diodes with recombination, the Shichman-Hodges channel in
// normal and inverse mode with impact ionisation in saturation (static part), then the gate
// depletion charges and capacitances (full evaluation); the linear advance of the partial
// update and the status report. One device is computed; the multiplicity scales the stamped
// slots at the end.
#include "voltaic/devpack_jfet/jfet.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/util/math.h>

#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

void scale_slots(std::vector<double*> const& slots, double m) {
    for (double* s : slots) {
        *s *= m;
    }
}

} // namespace

void jfet::read_bias(double const* x, double& v_gs, double& v_gd) const {
    double const p = polarity();
    double const vg = x[n_g_];
    v_gs = p * (vg - x[n_si_]);
    v_gd = p * (vg - x[n_di_]);
}

void jfet::scale_static() {
    double const m = get_multiplicity();
    if (m != 1.0) {
        scale_slots(lists().nl_static_values, m);
        scale_slots(lists().rhs_values, m);
    }
}

bool jfet::static_pass(double const* x, vd::device_input const& input, bool limit,
                       static_params const& sp) {
    double v_gs = 0.0;
    double v_gd = 0.0;
    read_bias(x, v_gs, v_gd);
    double const vt = (inst_values[evTemp] + csKelvinOffset) * csBoltzmannVolts;
    double const gmin = input.gmin;

    bool limited = false;
    double t = 0.0;
    double u = 0.0;
    if (limit) {
        double const vgs0 = v_gs;
        double const vgd0 = v_gd;
        limit_fet(v_gs, vgs, vto_t, vt, limited);
        limit_pnj(v_gs, vgs, vt, vcrit, limited);
        limit_fet(v_gd, vgd, vto_t, vt, limited);
        limit_pnj(v_gd, vgd, vt, vcrit, limited);
        t = v_gs - vgs0;
        u = v_gd - vgd0;
    }
    double const vds = v_gs - v_gd;

    // The gate diodes, exponential at every bias.
    double const a = 1.0 / (sp.n * vt);
    double const egs = expfun(a * v_gs);
    double const egd = expfun(a * v_gd);
    double i_gs = sp.is * (egs - 1.0) + gmin * v_gs;
    double g_gs = sp.is * a * egs + gmin;
    double i_gd = sp.is * (egd - 1.0) + gmin * v_gd;
    double g_gd = sp.is * a * egd + gmin;

    // Recombination, weighted by the grading factor ((1 - v/pb)² + 0.005)^(m/2).
    if (sp.isr != 0.0) {
        double const r = 1.0 / (nr_ * vt);
        auto recombination = [&](double v, double& i, double& g) {
            double const w = 1.0 - v / pb_t;
            double const base = w * w + 0.005;
            double const kg = std::pow(base, 0.5 * m_);
            double const er = expfun(r * v);
            double const igr = sp.isr * (er - 1.0);
            i += kg * igr;
            // base^(m/2 - 1) = kg / base: one power per junction.
            g += kg * sp.isr * r * er - igr * m_ * w * (kg / base) / pb_t;
        };
        recombination(v_gs, i_gs, g_gs);
        recombination(v_gd, i_gd, g_gd);
    }

    double i_d = 0.0;
    double g_m = 0.0;
    double g_ds = 0.0;
    double gmi_s = 0.0;
    double gmi_d = 0.0;
    // The impact ionisation current h(Vdif)·cdrain with h = alpha·Vdif·e^(-vk/Vdif), where Vdif
    // is the voltage beyond the saturation onset; it vanishes at the onset itself (Vdif = 0).
    auto impact = [&](double vdif, double& h, double& dh) {
        if (!(vdif > 0.0)) {
            h = 0.0;
            dh = 0.0;
            return;
        }
        double const knee = sp.alpha * expfun(-vk_ / vdif);
        h = knee * vdif;
        dh = knee * (1.0 + vk_ / vdif); // dh/dVdif
    };
    if (vds >= 0.0) {
        double const vgst = v_gs - vto_t;
        if (vgst > 0.0) {
            double const betap = sp.beta * (1.0 + lambda_ * vds);
            if (vds >= vgst) {
                i_d = betap * vgst * vgst;
                g_m = 2.0 * betap * vgst;
                g_ds = lambda_ * sp.beta * vgst * vgst;
                if (sp.alpha != 0.0) {
                    // Vdif = vds - vgst = vto - vgd: a function of vgd alone.
                    double h = 0.0;
                    double dh = 0.0;
                    impact(vds - vgst, h, dh);
                    i_gd += i_d * h;
                    gmi_d = h * (g_m + g_ds);
                    g_gd -= h * g_ds + i_d * dh;
                }
            } else {
                i_d = betap * vds * (2.0 * vgst - vds);
                g_m = 2.0 * betap * vds;
                g_ds = 2.0 * betap * (vgst - vds) + lambda_ * sp.beta * vds * (2.0 * vgst - vds);
            }
        }
    } else {
        double const vgdt = v_gd - vto_t;
        if (vgdt > 0.0) {
            double const betap = sp.beta * (1.0 - lambda_ * vds);
            if (vgdt <= -vds) {
                i_d = -betap * vgdt * vgdt;
                g_m = -2.0 * betap * vgdt;
                g_ds = lambda_ * sp.beta * vgdt * vgdt - g_m;
                if (sp.alpha != 0.0) {
                    // Vdif = -vds - vgdt = vto - vgs: a function of vgs alone.
                    double h = 0.0;
                    double dh = 0.0;
                    impact(-vds - vgdt, h, dh);
                    i_gs += i_d * h;
                    gmi_s = -h * g_ds;
                    g_gs += h * (g_m + g_ds) - i_d * dh;
                }
            } else {
                i_d = betap * vds * (2.0 * vgdt + vds);
                g_m = 2.0 * betap * vds;
                g_ds = 2.0 * betap * vgdt - lambda_ * sp.beta * vds * (2.0 * vgdt + vds);
            }
        }
    }

    gm = g_m;
    gds = g_ds;
    ggs = g_gs;
    ggd = g_gd;
    gmi_gs = gmi_s;
    gmi_gd = gmi_d;
    vgs = v_gs;
    vgd = v_gd;
    if (limited) {
        // Back to the incoming voltages with this evaluation's conductances.
        i_gs -= g_gs * t + gmi_s * u;
        i_d -= g_m * t + g_ds * (t - u);
        i_gd -= gmi_d * t + g_gd * u;
    }
    double const p = polarity();
    cdrain = p * i_d;
    igs = p * i_gs;
    igd = p * i_gd;
    return limited;
}

void jfet::note_limited(bool limited) {
    if (limited) {
        eval_status |= evLimited;
    } else {
        eval_status &= ~static_cast<std::uint32_t>(evLimited);
    }
}

void jfet::charge_pass(charge_params const& cp) {
    double const p = polarity();
    auto depletion = [&](double v, double c0, double& c, double& q) {
        double const mg = cp.grading;
        if (v < fc_pb) {
            double const w = 1.0 - v / pb_t;
            // The grading 1/2 of the variant (and of the default card) needs no power.
            double const wm = mg == 0.5 ? 1.0 / std::sqrt(w) : std::pow(w, -mg);
            c = c0 * wm;
            q = c0 * pb_t * (1.0 - w * wm) / (1.0 - mg);
        } else {
            c = c0 / cp.f2 * (cp.f3 + mg * v / pb_t);
            q = c0 * cp.f1 +
                c0 / cp.f2 * (cp.f3 * (v - fc_pb) + mg / (2.0 * pb_t) * (v * v - fc_pb * fc_pb));
        }
    };
    double q_gs = 0.0;
    double q_gd = 0.0;
    depletion(vgs, cp.c_gs0, cgs, q_gs);
    depletion(vgd, cp.c_gd0, cgd, q_gd);
    qgs = p * q_gs;
    qgd = p * q_gd;
}

void jfet::charges_only(double const* x, charge_params const& cp) {
    double const c_gs = cgs;
    double const c_gd = cgd;
    double const v_gs = vgs;
    double const v_gd = vgd;
    read_bias(x, vgs, vgd);
    charge_pass(cp);
    cgs = c_gs;
    cgd = c_gd;
    vgs = v_gs;
    vgd = v_gd;
}

void jfet::evaluate_dc(double* x, vd::device_input const& input) {
    note_limited(static_pass(x, input, (input.mode_flags & vd::device_input::evLimiting) != 0,
                             {is_t, beta_t, n_, isr_t, alpha_}));
    scale_static();
}

void jfet::evaluate_all(double* x, vd::device_input const& input) {
    // An unlimited evaluation: a limited DC iteration before it no longer stands.
    note_limited(static_pass(x, input, false, {is_t, beta_t, n_, isr_t, alpha_}));
    charge_pass({cgs_t, cgd_t, m_, f1, f2_, f3_});
    apply_multiplicity_all();
}

void jfet::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

void jfet::update_dmu(double* dx) {
    double const d_gs = dx[n_g_] - dx[n_si_];
    double const d_gd = dx[n_g_] - dx[n_di_];
    double const d_ds = dx[n_di_] - dx[n_si_];
    cdrain += gm * d_gs + gds * d_ds;
    igd += gmi_gd * d_gs + ggd * d_gd;
    igs += gmi_gs * d_gd + ggs * d_gs;
    qgs += cgs * d_gs;
    qgd += cgd * d_gd;
}

void jfet::update_status(vd::device_output& out) {
    if ((eval_status & evLimited) == 0) {
        return;
    }
    out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
    out.limited_ids.insert(get_id());
    out.valid = true;
}

void jfet::reset_state() {
    accepted_state_kept_ = false;
    vgs = 0.0;
    vgd = 0.0;
}

} // namespace voltaic::plugin::device
