// The plain JFET kind: its registration beside "jfet" (whose tables, pins and outputs it
// borrows), its preprocessing (no emission coefficient or xti in the saturation current, the
// area left to the evaluation) and its evaluations: ideal gate diodes, the square-law channel
// and gate charges of grading 1/2, with the area applied to is, beta and the capacitances.
#include "voltaic/devpack_jfet/oxjfet.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/devices/ac_evaluation.h>
#include <voltaic/devpack_common/passive_support.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

// 8k (J/K).
constexpr double csEightBoltzmann = 1.10449808e-22;
constexpr double csSaturationGap = 1.11;  // eV
constexpr double csPspiceBetaBase = 1.01; // beta·1.01^(betatce·ΔT)
constexpr double csGrading = 0.5;

} // namespace

oxjfet::oxjfet() = default;

oxjfet::~oxjfet() = default;

void oxjfet::init_device() {
    gc::devices::register_device<oxjfet>(csType);
    vd::ac_evaluation::note<oxjfet>(csType);
    // No "check_pnjunc": the topology's gate-junction check passes these devices by. The
    // restart record is the JFET's.
    for (char const* group :
         {"nonlinear", "dynamic", "noisy", "initial_value", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    gc::devices::add_model_parameter_table_alias(csType, jfet::csType);
    gc::devices::add_instance_parameter_table_alias(csType, jfet::csType);
    gc::devices::register_model_preprocessor<jfet_model_preprocessor>(csType);
    gc::devices::add_mselect_match_param(csType, "area", "areamin", "areamax");
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "JFET";
    if (m.related == nullptr) {
        m.related_type = jfet::csType;
        m.related = &gd::manifest::lookup(jfet::csType);
    }
}

std::uint64_t oxjfet::get_self_size() const {
    return sizeof(oxjfet);
}

vd::all_true_return oxjfet::preprocess(double temperature, gc::flattened* /*circuit*/) {
    bool ok = true;
    if (!prepare(temperature, ok)) {
        return vd::all_true_return(false);
    }
    auto get = [&](std::uint64_t id) { return card_value(id); };
    double const t = temp_k;
    double const tn = get(evModTnom) + csKelvinOffset;
    double const vt = csBoltzmannVolts * t;
    double const pb = get(evModPb);
    pb_t = pb;
    is_t = get(evModIs);
    beta_t = get(evModBeta);
    vto_t = get(evModVto);
    // The evaluation takes the zero-bias capacitances from the card.
    isr_t = 0.0;
    cgs_t = 0.0;
    cgd_t = 0.0;
    if (ok && t != tn) {
        double const r = t / tn;
        double const dt = t - tn;
        pb_t = pb * r - 3.0 * vt * std::log(r) -
               ((1.155087742 - 7.02e-4 * tn * tn / (tn + 1108.0)) * t -
                (1.155087742 - 7.02e-4 * t * t / (t + 1108.0)) * tn) /
                   tn;
        is_t *= expfun((r - 1.0) * csSaturationGap / vt);
        beta_t *= std::pow(r, get(evModBex)) * std::pow(csPspiceBetaBase, get(evModBetatce) * dt);
        vto_t += (get(evModVtotc) - get(evModTcv)) * dt;
        if (!(is_t > 0.0)) {
            voltaic::glError.do_named_packet("JFET-1", name_for_messages(), std::string("IS"), is_t,
                                             model_name(), t);
        }
        if (!(pb_t > 0.0)) {
            voltaic::glError.do_named_packet("JFET-1", name_for_messages(), std::string("PB"), pb_t,
                                             model_name(), t);
        }
    }
    double const fc = get(evModFc);
    fc_pb = fc * pb_t;
    f1 = 2.0 * pb_t * (1.0 - expfun(0.5 * std::log(1.0 - fc)));
    // The linearisation above fc·pb of the grading the charges use, so that the capacitance
    // is continuous there whatever the card's m.
    f2_ = std::pow(1.0 - fc, 1.0 + csGrading);
    f3_ = 1.0 - (1.0 + csGrading) * fc;
    ok = finish_preprocess(is_t) && ok;
    return vd::all_true_return(ok);
}

oxjfet::static_params oxjfet::own_static() const {
    double const area = inst_values[evArea];
    return {is_t * area, beta_t * area, 1.0, 0.0, 0.0};
}

oxjfet::charge_params oxjfet::own_charges() const {
    double const area = inst_values[evArea];
    return {cgs0_ * area, cgd0_ * area, csGrading, f1, f2_, f3_};
}

void oxjfet::evaluate_dc(double* x, vd::device_input const& input) {
    note_limited(static_pass(x, input, (input.mode_flags & vd::device_input::evLimiting) != 0,
                             own_static()));
    scale_static();
}

void oxjfet::evaluate_all(double* x, vd::device_input const& input) {
    // An unlimited evaluation: a limited DC iteration before it no longer stands.
    note_limited(static_pass(x, input, false, own_static()));
    charge_pass(own_charges());
    apply_multiplicity_all();
}

void oxjfet::evaluate_rhs(double* x, vd::device_input const& input) {
    evaluate_all(x, input);
}

void oxjfet::evaluate_charge_rhs(double* x, vd::device_input const& /*input*/) {
    charges_only(x, own_charges());
    apply_multiplicity_charge_rhs();
}

double oxjfet::eval_jfet_shot_noise() const {
    double const vds = vgs - vgd;
    double const vgt = (vds >= 0.0 ? vgs : vgd) - vto_t;
    if (!(vgt > 0.0)) {
        return 0.0;
    }
    // Beyond the onset of saturation (|vds| >= vgt) the factor stays at its value there, 2/3.
    double const a = std::min(std::fabs(vds / vgt), 1.0);
    double const factor = (1.0 - a + a * a / 3.0) / (1.0 - 0.5 * a);
    return std::fabs(csEightBoltzmann * beta_t * inst_values[evArea] * temp_k * vgt * factor);
}

} // namespace voltaic::plugin::device
