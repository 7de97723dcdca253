// The diode's evaluation: the static characteristic with its straight-line continuations
// beyond the current limits, the depletion and diffusion charge, limiting, the device gmin,
// the multiplicity, the partial update, the fixed-bias split, the status report and the
// overcurrent warnings at accepted points.
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/device_output.h>
#include <voltaic/sources/function.h>
#include <voltaic/sources/function_pwl.h>

#include <granite/util/math.h>
#include <granite/util/string.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

// Zero passes. Other magnitudes outside 1e-21 to 1e6 are reported, so 2e6 is and 0.5 is not. NaN
// needs its own test because comparisons with it are false.
bool suspicious(double v) {
    double const a = std::fabs(v);
    return std::isnan(v) || a > std::numeric_limits<double>::max() ||
           (v != 0.0 && (a > 1e6 || a < 1e-21));
}

} // namespace

// ---- the characteristic of one device ----------------------------------------------------------

void diode::evaluate_dc(double vd) {
    // Computes one device without gmin or multiplicity, which the callers add afterwards.
    ijunc = 0.0;
    gjunc = 0.0;
    over_f = false;
    region = vd >= 0.0 ? evForward : evReverse;
    if (vd < vmax_f) {
        double const e = expfun(vd / nvt);
        ijunc = is_t * (e - 1.0);
        gjunc = is_t * e / nvt;
    } else {
        over_f = true;
        gjunc = gmax_f;
        // preprocess picks vmax_f where the exponential's slope equals gmax_f, so curve and line
        // meet in value and slope. With nvt 0.025, is_t 1e-14 and gmax_f 40, vmax_f is about 0.806
        // and imax_f about 1; at 0.906 the line gives 1 + 40 * 0.1 = 5.
        ijunc = imax_f + gmax_f * (vd - vmax_f);
    }
    // A zero bv_t means no breakdown branch; over_r then keeps the false that preprocess gave it.
    if (bv_t == 0.0) {
        return;
    }
    over_r = false;
    // h is the voltage beyond breakdown: bv_t 5 and vd -5.2 give 0.2. It is negative at smaller
    // reverse voltages, where the term is still added, so the current has no jump at -bv_t.
    double const h = -(vd + bv_t);
    double ib = 0.0;
    double gb = 0.0;
    if (h < vmax_r) {
        ib = is_t * expfun(h / nbvt);
        gb = ib / nbvt;
    } else {
        over_r = true;
        gb = gmax_r;
        ib = imax_r + gmax_r * (h - vmax_r);
    }
    // The breakdown current flows backwards and is subtracted, but it grows as vd falls, so its
    // slope adds to the conductance.
    ijunc -= ib;
    gjunc += gb;
    if (vd < -bv_t) {
        region = evBreakdown;
    }
}

void diode::evaluate_rhs(double vd) {
    // Renews only the current: evaluate_dc overwrites gjunc, so the conductance of the last full
    // evaluation is put back.
    double const g = gjunc;
    evaluate_dc(vd);
    gjunc = g;
}

void diode::evaluate_PWL_rhs(double vd) {
    auto* table = dynamic_cast<vd::function_pwl*>(function_holder.get());
    double const area = inst_values[evArea];
    ijunc = table != nullptr ? area * table->eval(std::vector<double>{vd}) : 0.0;
    region = vd >= 0.0 ? evForward : (bv_t != 0.0 && vd < -bv_t ? evBreakdown : evReverse);
}

inline void diode::static_values(double vd) {
    if (!pwl()) {
        if (own_characteristic_) {
            diode::evaluate_dc(vd);
        } else {
            evaluate_dc(vd);
        }
        return;
    }
    // The table must be evaluated first: get_dydx1 takes no voltage and relies on the point just
    // passed to eval.
    evaluate_PWL_rhs(vd);
    auto const* table = dynamic_cast<vd::function_pwl const*>(function_holder.get());
    gjunc = table != nullptr ? inst_values[evArea] * table->get_dydx1() : 0.0;
}

void diode::apply_limiting(double& vd, bool& limited) {
    // Near and beyond breakdown the voltage is mirrored about -bv_t, so that the reverse
    // exponential can be limited like a forward one. With bv_t 5, vd -5.8 becomes v = 0.8, and the
    // same mapping turns the result back. vjunc must still hold the previous voltage here.
    if (bv_t != 0.0 && vd < 0.0 && vd < 10.0 * nvt - bv_t) {
        double v = -(vd + bv_t);
        double const previous = -(vjunc + bv_t);
        // limit_pnj leaves a step within two thermal voltages alone: most calls end here.
        if (std::fabs(v - previous) > 2.0 * nvt) {
            limit_pnj(v, previous, nvt, vcrit, limited);
        }
        vd = -(v + bv_t);
        return;
    }
    if (std::fabs(vd - vjunc) > 2.0 * nvt) {
        limit_pnj(vd, vjunc, nvt, vcrit, limited);
    }
}

void diode::check_dmu() {
    if (!pwl()) {
        flags &= ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    }
}

// The depletion charge of one device (czero = area·cj), linear in C above fc·vj, plus the
// diffusion charge tt·i.
inline void diode::junction_charge(double vd, double i, double g) {
    double const czero = inst_values[evArea] * cj_t;
    // Staying below fcpb keeps a at 1 - fc or more, so the logarithm is defined. For mj 0.5, vj_t
    // 1 and vd -3, a is 4 and s is 0.5: half of czero as capacitance, and a depletion charge of (1
    // - 2) / 0.5 = -2 times czero.
    if (vd < fcpb) {
        double const a = 1.0 - vd / vj_t;
        double const s = expfun(-mj * std::log(a));
        double const depletion =
            mj == 1.0 ? -vj_t * std::log(a) : vj_t * (1.0 - a * s) / (1.0 - mj);
        qjunc = tt * i + czero * depletion;
        cjunc = tt * g + czero * s;
        return;
    }
    // f1 carries the charge up to fcpb and the rest integrates the linear capacitance from there.
    // Both join smoothly: with mj and fc 0.5, f2 is 0.354 and f3 is 0.25, so the factor at fcpb is
    // 0.5 / 0.354 = 1.41, the same as s.
    qjunc = tt * i + czero * f1 +
            (czero / f2) * (f3 * (vd - fcpb) + mj / (2.0 * vj_t) * (vd * vd - fcpb * fcpb));
    cjunc = tt * g + (czero / f2) * (f3 + mj * vd / vj_t);
}

// ---- the device operations --------------------------------------------------------------------

namespace {

// The fixed-bias source pair: the constant current, stepped with the other sources.
double stepped(double current, vd::device_input const& input) {
    return (input.mode_flags & vd::device_input::evSourceScale) != 0
               ? current * input.source_scale_ratio
               : current;
}

} // namespace

inline bool diode::skip_evaluation(vd::device_input const& input) {
    if (!inactive()) {
        return false;
    }
    if ((status & evFixedBiased) != 0) {
        // Scaled from ijunc each time, which keeps the full current, so successive source steps do
        // not compound.
        fixed_source_ = stepped(ijunc, input);
    }
    return true;
}

inline double diode::limited_junction_voltage(double* x, vd::device_input const& input,
                                              bool allowed, bool& limited) {
    double vd = x[node_i_] - x[node_n_];
    limited = false;
    if (allowed && (input.mode_flags & vd::device_input::evLimiting) != 0) {
        if (own_characteristic_) {
            diode::apply_limiting(vd, limited);
        } else {
            apply_limiting(vd, limited);
        }
    }
    return vd;
}

inline void diode::mark_limited(bool limited) {
    // evLimitedNow follows the latest evaluation, while evLimitedSince stays set until
    // update_status has reported it.
    if (limited) {
        status |= evLimitedNow | evLimitedSince;
    } else {
        status &= ~static_cast<std::uint32_t>(evLimitedNow);
    }
}

void diode::evaluate_dc(double* x, vd::device_input const& input) {
    if (skip_evaluation(input)) {
        return;
    }
    bool limited = false;
    double const raw = x[node_i_] - x[node_n_];
    double const vd = limited_junction_voltage(x, input, !pwl(), limited);
    static_values(vd);
    // Kept before the limiting correction, gmin and multiplicity; evaluate_charge_rhs needs this
    // plain current for the diffusion charge.
    i_single_ = ijunc;
    vjunc = vd;
    if (limited) {
        // The current belongs to the limited voltage, so it is carried along the tangent to the
        // voltage the solution actually has. With gjunc 0.1, raw 0.9 and vd 0.7, it gains 0.02.
        ijunc += gjunc * (raw - vd);
    }
    mark_limited(limited);
    double const gmin = input.device_gmin;
    gjunc += gmin;
    ijunc += gmin * vd;
    // Scaling comes after gmin, so each parallel device brings its own gmin.
    double const m = multiplicity();
    if (m != 1.0) {
        gjunc *= m;
        ijunc *= m;
    }
}

void diode::evaluate_all(double* x, vd::device_input const& input) {
    if (skip_evaluation(input)) {
        return;
    }
    bool limited = false;
    double const raw = x[node_i_] - x[node_n_];
    double const vd = limited_junction_voltage(x, input, true, limited);
    static_values(vd);
    i_single_ = ijunc;
    // Must precede the corrections below: the diffusion charge takes the junction's own current
    // and conductance, without gmin or extrapolation.
    junction_charge(vd, ijunc, gjunc);
    if (limited) {
        ijunc += gjunc * (raw - vd);
        qjunc += cjunc * (raw - vd);
    }
    mark_limited(limited);
    vjunc = vd;
    double const gmin = input.device_gmin;
    gjunc += gmin;
    ijunc += gmin * vd;
    if (multiplicity() != 1.0) {
        apply_multiplicity_all();
    }
}

void diode::evaluate_rhs(double* x, vd::device_input const& input) {
    if (skip_evaluation(input)) {
        return;
    }
    // No limiting here, and both gjunc and cjunc stay those of the last full evaluation; only
    // current and charge are renewed.
    double const vd = x[node_i_] - x[node_n_];
    if (pwl()) {
        evaluate_PWL_rhs(vd);
    } else if (own_characteristic_) {
        diode::evaluate_rhs(vd);
    } else {
        evaluate_rhs(vd);
    }
    i_single_ = ijunc;
    // junction_charge also writes cjunc, here from a zero conductance, so the earlier value is
    // saved and restored.
    double const c = cjunc;
    junction_charge(vd, ijunc, 0.0);
    cjunc = c;
    vjunc = vd;
    ijunc += input.device_gmin * vd;
    if (multiplicity() != 1.0) {
        apply_multiplicity_rhs();
    }
}

void diode::evaluate_charge_rhs(double* x, vd::device_input const& /*input*/) {
    if (inactive()) {
        return;
    }
    double const vd = x[node_i_] - x[node_n_];
    double const c = cjunc;
    // ijunc may already include gmin and the multiplicity, so the stored single-device current is
    // used instead.
    junction_charge(vd, i_single_, 0.0);
    cjunc = c;
    if (multiplicity() != 1.0) {
        apply_multiplicity_charge_rhs();
    }
}

void diode::update_dmu(double* dx) {
    // gjunc and cjunc already include the multiplicity, so the increments need no further scaling.
    // vjunc stays at the last evaluated voltage.
    double const dv = dx[node_i_] - dx[node_n_];
    ijunc += gjunc * dv;
    qjunc += cjunc * dv;
}

// ---- fixed bias -------------------------------------------------------------------------------

double diode::f_newton(double x) {
    // x is the drop across the series resistance and vjunc holds the whole bias during the solve.
    // The root is where resistor and junction currents agree. The call also sets the gjunc that
    // df_newton reads, so it has to run first for the same x.
    evaluate_dc(vjunc - x);
    return x * gs_one_ - ijunc;
}

double diode::df_newton() {
    // The junction voltage falls as x rises, so gjunc enters with a plus sign. The floor keeps the
    // Newton divisor positive.
    return std::max(gs_one_ + gjunc, 1e-12);
}

bool diode::evaluate_fixed_biased(double v) {
    vjunc = v;
    double x = 0.0;
    // Without a series resistance the junction takes the whole bias.
    if ((status & evRsIgnored) != 0 || gs_one_ == 0.0) {
        evaluate_dc(v);
    } else if (!loop_newton(&x, 1e-6, 1e-12, 1e-3, 50)) {
        return false;
    }
    double const vd = v - x;
    // vjunc changes from total bias to junction voltage: a bias of 1.0 with a drop of 0.2 leaves
    // 0.8.
    vjunc = vd;
    i_single_ = ijunc;
    junction_charge(vd, ijunc, gjunc);
    // The stamps do not exist yet, so the multiplicity is applied here, not by the base.
    double const m = multiplicity();
    ijunc *= m;
    gjunc *= m;
    qjunc *= m;
    cjunc *= m;
    fixed_source_ = ijunc;
    return true;
}

// ---- status and accepted points ----------------------------------------------------------------

void diode::update_status(vd::device_output& out) {
    if ((status & evLimitedNow) != 0) {
        out.flags |= vd::device_output::evLimited | vd::device_output::evNonConvergence;
        out.limited_ids.insert(get_id());
        out.valid = true;
    }
    if ((status & evLimitedSince) != 0) {
        out.flags |= vd::device_output::evBeenLimited;
        out.valid = true;
    }
    status &= ~static_cast<std::uint32_t>(evLimitedSince);
}

void diode::accept_dcpoint(double* /*x*/, vd::device_input const& /*input*/) {
    // No warned bit is consulted, so the message repeats at each accepted DC point beyond a limit.
    if (over_f) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name_for_messages(),
                                           std::string("junction"));
    }
    if (over_r) {
        voltaic::glWarning.do_named_packet("DEVICE-39", name_for_messages(),
                                           std::string("breakdown"));
    }
}

bool diode::has_timepoint_work(vd::device_input const& /*input*/) const {
    return true; // every accepted point keeps the evaluated state
}

bool diode::message_pending() const {
    // A set warned bit counts even when the diode is back within its limits, because the message
    // about its return is still due.
    return over_f || over_r || (status & (evForwardWarned | evReverseWarned)) != 0;
}

bool diode::accept_own_timepoint(vd::device_input const& /*input*/) {
    // On true nothing has been kept or reported; accept_timepoint does both.
    if (message_pending()) {
        return true;
    }
    keep_accepted_state();
    return false;
}

void diode::accept_timepoint(double* /*x*/, vd::device_input const& input,
                             voltaic::analysis::breakpoints& /*bp*/) {
    // Most diodes at most points are within their limits and have no warning pending.
    if (message_pending()) {
        warn_at_timepoint(input);
    }
    keep_accepted_state();
}

void diode::warn_at_timepoint(vd::device_input const& input) {
    // The time text only for a message: formatting it at every point of every diode cost
    // more than the diodes' evaluation.
    auto time = [&input] {
        std::string text;
        granite::util::string::to_scaled_string(text, input.time, "%g", "%s");
        return text;
    };
    // Reports crossings only: three successive points over the limit give one DEVICE-37, and the
    // first point back within it gives one DEVICE-38.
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
    edge(over_f, evForwardWarned, "junction");
    edge(over_r, evReverseWarned, "breakdown");
}

void diode::reset_state() {
    // Also the reference for the next limiting step. Clearing the warned bits lets a new run
    // report its first crossing again.
    vjunc = 0.0;
    accepted_state_kept_ = false;
    over_f = false;
    over_r = false;
    status &= ~static_cast<std::uint32_t>(evForwardWarned | evReverseWarned);
}

void diode::debug_check_eval_state(vd::device_input const& input) {
    bool printed = false;
    auto check = [&printed](char const* label, double v) {
        if (suspicious(v)) {
            std::cout << label << ": " << v << std::endl;
            printed = true;
        }
    };
    check("obDIOcd", ijunc);
    check("obDIOconductance", gs);
    check("obDIOgd", gjunc);
    // The coefficients are read only while a transient is running and the pointer is set.
    if (input.analysis_kind == vd::device_input::evTran &&
        input.phase == vd::device_input::evRunning && input.integration_coeffs != nullptr) {
        check("obDIO_cap", input.integration_coeffs[0] * cjunc);
        check("obDIO_Q", qjunc);
    }
    if (printed) {
        std::cout << get_name() << std::endl << std::string(35, '=') << std::endl;
    }
}

} // namespace voltaic::plugin::device
