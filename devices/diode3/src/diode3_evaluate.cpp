// The diode3 evaluation: the junction exponentials with their straight continuations beyond
// the current limits and their high-injection knees, the breakdown part, the diffusion, fixed
// and depletion charges by capacitance mode, limiting, the device gmin, the multiplicity, the
// partial update, the status report and the current-limit warnings at accepted points.
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_output.h>

#include <granite/util/math.h>
#include <granite/util/string.h>

#include <cmath>
#include <string>

namespace voltaic::plugin::device {

namespace vdev = voltaic::devices;
using granite::util::math::expfun;

namespace {

// One exponential component at v: the current and its conductance, or the tangent at the
// limit voltage beyond it.
struct component {
    double i = 0.0;
    double g = 0.0;
};

inline component exponential(double is, double n, vdev::pn_junction& limit, double v) {
    limit.linearised = false;
    if (v < limit.v_lin) {
        double const e = expfun(v / n);
        return {is * (e - 1.0), is * e / n};
    }
    limit.linearised = true;
    return {(v - limit.v_lin) * limit.g_lin + limit.i_lin, limit.g_lin};
}

// The high-injection knee: I / (1 + sqrt(K I)) with its derivative, for a positive current.
inline void knee(double k, component& c) {
    if (!(k > 0.0) || !(c.i > 0.0)) {
        return;
    }
    double const ki = k * c.i;
    double const s = std::sqrt(ki);
    c.g = c.g * (1.0 - 0.5 * ki / (ki + s)) / (1.0 + s);
    c.i = c.i / (1.0 + s);
}

// The breakdown part at u = -(v + bv): is·exp(u/n) without the -1, or its tangent.
inline component breakdown(double is, double n, vdev::pn_junction& limit, double u) {
    limit.linearised = false;
    if (u < limit.v_lin) {
        double const i = is * expfun(u / n);
        return {i, i / n};
    }
    limit.linearised = true;
    return {(u - limit.v_lin) * limit.g_lin + limit.i_lin, limit.g_lin};
}

// The depletion charge and capacitance of one component (scale f, potential p, grading m)
// added to q and c, by capacitance mode.
inline void depletion(std::int32_t mode, double v, double f, double p, double m, double f1,
                      double f2, double f3, double vf, double& q, double& c) {
    if (f == 0.0) {
        return;
    }
    bool const depleted = (mode == 1 && v < vf) || (mode == 2 && v < 0.0);
    if (depleted) {
        double const arg = 1.0 - v / p;
        double const la = std::log(arg);
        double const sarg = expfun(-m * la);
        c += f * sarg;
        // At m = 1 the charge's (1 - arg^(1-m))/(1 - m) becomes -ln(arg).
        q += m == 1.0 ? -f * p * la : f * p * (1.0 - arg * sarg) / (1.0 - m);
        return;
    }
    if (mode == 1) {
        c += (f / f2) * (f3 + m * v / p);
        q += f * f1 + (f / f2) * (f3 * (v - vf) + (m / (2.0 * p)) * (v * v - vf * vf));
        return;
    }
    c += f * (1.0 + m * v / p);
    q += f * v * (1.0 + m * v / (2.0 * p));
}

} // namespace

void diode3::junction(double v) {
    region = v >= 0.0 ? evForward : evReverse;
    component a = exponential(is_eff, nvt, fwd_limit, v);
    knee(ik_inv, a);
    id = a.i;
    gd = a.g;
    if (isw_sep > 0.0) {
        component s = exponential(isw_sep, nvt_sw, sw_limit, v);
        knee(iksw_inv, s);
        id += s.i;
        gd += s.g;
    }
    if (bv_eff != 0.0) {
        double const u = -(v + bv_eff);
        component b = breakdown(is_eff, nvt_bv, bv_limit, u);
        knee(ikr_inv, b);
        id -= b.i;
        gd += b.g;
        if (u > 0.0) {
            region = evBreakdown;
        }
    }
}

void diode3::junction_current_only(double v) {
    double const g = gd;
    junction(v);
    gd = g;
}

void diode3::junction_charge(double v, double i, double g, bool with_capacitance) {
    double q = tt_t * i + c_fix * v;
    double c = tt_t * g + c_fix;
    depletion(cap_mode, v, f_area, pb_t, mj_t, f1, f2, f3, fcpb, q, c);
    depletion(cap_mode, v, f_side, php_t, mjsw, f1sw, f2sw, f3sw, fcpbsw, q, c);
    qd = q;
    if (with_capacitance) {
        cd = c;
    }
}

void diode3::evaluate_dc(double* x, vdev::device_input const& input) {
    if (removed()) {
        return;
    }
    double const raw = x[node_i] - x[node_n];
    double v = raw;
    bool limited = false;
    if ((input.mode_flags & vdev::device_input::evLimiting) != 0) {
        if (bv_eff != 0.0 && v < 0.0 && v < 10.0 * nvt_bv - bv_eff) {
            double u = -(v + bv_eff);
            double const u_old = -(vd + bv_eff);
            limit_pnj(u, u_old, nvt, vcrit, limited);
            v = -(u + bv_eff);
        } else {
            limit_pnj(v, vd, nvt, vcrit, limited);
        }
    }
    double const delta = v - raw;
    junction(v);
    vd = v;
    if (limited) {
        status |= evLimited;
        // Back along the tangent to the unlimited voltage.
        id -= delta * gd;
    } else {
        status &= ~static_cast<std::uint32_t>(evLimited);
    }
    double const gmin = input.device_gmin;
    gd += gmin;
    id += v * gmin;
    if (m_eval != 1.0) {
        gd *= m_eval;
        id *= m_eval;
    }
}

void diode3::evaluate_all(double* x, vdev::device_input const& input) {
    if (removed()) {
        return;
    }
    // No limiting here: a limited bit of an earlier DC evaluation no longer holds.
    status &= ~static_cast<std::uint32_t>(evLimited);
    double const v = x[node_i] - x[node_n];
    junction(v);
    vd = v;
    junction_charge(v, id, gd, true);
    double const gmin = input.device_gmin;
    gd += gmin;
    id += v * gmin;
    if (m_eval != 1.0) {
        apply_multiplicity_all();
    }
}

void diode3::evaluate_rhs(double* x, vdev::device_input const& input) {
    if (removed()) {
        return;
    }
    status &= ~static_cast<std::uint32_t>(evLimited);
    double const v = x[node_i] - x[node_n];
    junction_current_only(v);
    vd = v;
    junction_charge(v, id, 0.0, false);
    id += v * input.device_gmin;
    if (m_eval != 1.0) {
        apply_multiplicity_rhs();
    }
}

void diode3::update_dmu(double* dx) {
    if (removed()) {
        return;
    }
    double const dv = dx[node_i] - dx[node_n];
    id += gd * dv;
    qd += cd * dv;
}

void diode3::update_status(vdev::device_output& out) {
    if ((status & evLimited) == 0) {
        return;
    }
    out.flags |= vdev::device_output::evLimited | vdev::device_output::evNonConvergence;
    out.limited_ids.insert(get_id());
    out.valid = true;
}

void diode3::reset_state() {
    vd = 0.0;
    accepted_state_kept_ = false;
    fwd_limit.linearised = false;
    sw_limit.linearised = false;
    bv_limit.linearised = false;
    status &= ~static_cast<std::uint32_t>(evJunctionWarned | evBreakdownWarned);
}

void diode3::accept_dcpoint(double* /*x*/, vdev::device_input const& /*input*/) {
    if (fwd_limit.linearised || sw_limit.linearised) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name_for_messages(),
                                           std::string("junction"));
    }
    if (bv_limit.linearised) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name_for_messages(),
                                           std::string("breakdown"));
    }
}

bool diode3::has_timepoint_work(vdev::device_input const& /*input*/) const {
    return true; // every accepted point keeps the evaluated state
}

bool diode3::message_pending() const {
    return fwd_limit.linearised || sw_limit.linearised || bv_limit.linearised ||
           (status & (evJunctionWarned | evBreakdownWarned)) != 0;
}

bool diode3::accept_own_timepoint(vdev::device_input const& /*input*/) {
    if (message_pending()) {
        return true;
    }
    keep_accepted_state();
    return false;
}

void diode3::accept_timepoint(double* /*x*/, vdev::device_input const& input,
                              voltaic::analysis::breakpoints& /*breakpoints*/) {
    // Most diodes at most points are within their limits and have no warning pending.
    if (message_pending()) {
        warn_at_timepoint(input);
    }
    keep_accepted_state();
}

void diode3::warn_at_timepoint(vdev::device_input const& input) {
    auto time = [&input] {
        std::string text;
        granite::util::string::to_scaled_string(text, input.time, "%g", "%s");
        return text;
    };
    auto edge = [&](bool over, et_status bit, char const* which) {
        if (over && (status & bit) == 0) {
            voltaic::glWarning.do_named_packet("DEVICE-37", name_for_messages(), std::string(which),
                                               time());
            status |= bit;
        } else if (!over && (status & bit) != 0) {
            voltaic::glWarning.do_named_packet("DEVICE-38", name_for_messages(), std::string(which),
                                               time());
            status &= ~static_cast<std::uint32_t>(bit);
        }
    };
    edge(fwd_limit.linearised || sw_limit.linearised, evJunctionWarned, "junction");
    edge(bv_limit.linearised, evBreakdownWarned, "breakdown");
}

} // namespace voltaic::plugin::device
