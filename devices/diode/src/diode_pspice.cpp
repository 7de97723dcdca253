// The PSpice diode: its registration (the diode's tables and outputs, its own groups), its
// preprocessing and its static characteristic, limiting and partial-update rule.
#include "voltaic/devpack_diode/diode_pspice.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/devices/nodes.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/util/math.h>

#include <cmath>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;
using granite::util::math::expfun;

namespace {

// Takes the place of -(bv_t + vd) when the card gives no breakdown voltage: divided by the small
// emission voltages it makes the exponents so negative that both breakdown terms drop out.
constexpr double csNoBreakdown = -3.4028234663852886e38;

// The silicon band gap (eV) at a temperature in kelvin.
double band_gap(double kelvin) {
    // Preprocessing uses it at t and at tnom to move the junction potential; at 300.15 K it gives
    // 1.16 - 0.0449 = 1.115.
    return 1.16 - 7.02e-4 * kelvin * kelvin / (kelvin + 1108.0);
}

} // namespace

diode_pspice::diode_pspice() {
    own_characteristic_ = false;
}

void diode_pspice::init_device() {
    gc::devices::register_device<diode_pspice>(csType);
    // The variant warns of no limits; at its accepted points it keeps the evaluated state for
    // the restart record.
    for (char const* group :
         {"nonlinear", "dynamic", "noisy", "nodeset", "accept_timepoint", "non-analytical"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    gc::devices::add_model_parameter_table_alias(csType, diode::csType);
    gc::devices::add_instance_parameter_table_alias(csType, diode::csType);
    gc::devices::register_model_preprocessor<diode_model_preprocessor>(csType);
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "DIODE (PSPICE)";
    // A link already in the manifest is kept, so running this again does not replace it.
    if (m.related == nullptr) {
        m.related_type = diode::csType;
        m.related = &gd::manifest::lookup(diode::csType);
    }
}

std::uint64_t diode_pspice::get_self_size() const {
    return sizeof(diode_pspice);
}

vd::all_true_return diode_pspice::preprocess(double temperature, gc::flattened* /*circuit*/) {
    model_view const card = read_model();
    bool result = true;
    // A false return ends the work here, but result alone says whether that is a failure: it
    // starts true, and an instance with nothing more to prepare can still succeed.
    if (!prepare_instance(card, temperature, result)) {
        return vd::all_true_return(result);
    }
    double const area = inst_values[evArea];
    double const m = card[evModM];
    double const n = card[evModN];
    double const t = inst_values[evTemp] + csKelvinOffset;
    double const tnom = card[evModTnom] + csKelvinOffset;
    ibvl = card[evModIbvl];
    nbvl = card[evModNbvl];
    nr = card[evModNr];
    nrvt = nr * vt;
    tikf = card[evModTikf];
    ibv = card[evModIbv];
    bv_t = card[evModBv];
    double rs_area = card[evModRs] / area;
    // bv_t and rs_area already hold their nominal values and are only corrected here. At t = tnom
    // the formulas reduce to the card values, which the other branch copies directly.
    if (t != tnom) {
        double const dt = t - tnom;
        double const ratio = t / tnom;
        double const eg = card[evModEg];
        double const pt = card[evModPt];
        // Quadratic in dt: with bvtc1 = 1e-3, bvtc2 = 0 and dt = 100 the breakdown voltage grows
        // by the factor 1.1.
        bv_t = card[evModBv] * (1.0 + dt * (card[evModBvtc1] + dt * card[evModBvtc2]));
        rs_area *= 1.0 + dt * (card[evModRstc1] + dt * card[evModRstc2]);
        is_t = card[evModIs] * expfun(std::log(ratio) * pt / n) *
               expfun((ratio - 1.0) * eg / (n * vt));
        isr_t = card[evModIsr] * expfun(std::log(ratio) * pt / nr) *
                expfun((ratio - 1.0) * eg / (nr * vt)) * area;
        ikf_t = card[evModIkf] * (1.0 + dt * tikf);
        vj_t = card[evModPhi] * ratio - 3.0 * vt * std::log(ratio) + band_gap(t) -
               ratio * band_gap(tnom);
        // Uses the vj_t just computed, so it must follow that assignment.
        cj_t = card[evModCjo] * (1.0 + m * (1.0 + 4e-4 * dt - vj_t / card[evModPhi]));
    } else {
        is_t = card[evModIs];
        vj_t = card[evModPhi];
        cj_t = card[evModCjo];
        isr_t = card[evModIsr] * area;
        ikf_t = card[evModIkf];
    }
    prepare_series(card, rs_area);
    temp_k = t;
    finish_junction(card, false);
    return vd::all_true_return(true);
}

void diode_pspice::evaluate_dc(double vd) {
    double const area = inst_values[evArea];
    double const e = expfun(vd / nvt);
    double const inrm = is_t * (e - 1.0);
    double const x = inrm / area;
    double k = 1.0;
    double dk = 0.0;
    // High injection: k bends the diffusion current towards a square-root law, and dk is its
    // derivative by x. At x = 3 ikf_t, k = sqrt(1/4) = 0.5. Without a positive knee current k
    // stays 1.
    if (ikf_t > 0.0) {
        k = std::sqrt(ikf_t / (ikf_t + x));
        dk = -0.5 * k / (ikf_t + x);
    }
    double const er = expfun(vd / nrvt);
    double const irec = isr_t * (er - 1.0);
    double const a = 1.0 - vd / vj_t;
    // The 0.005 keeps w above zero at vd = vj_t, where a is 0; the power stays defined and the
    // conductance can divide by w. With mj = 0.5, kgen is then 0.005^0.25, about 0.266.
    double const w = a * a + 0.005;
    double const kgen = std::pow(w, mj / 2.0);
    double const dx = is_t * e / (nvt * area);
    double const ifwd = k * inrm + kgen * irec;
    // The exact derivative of ifwd by vd, product rule included: a term added to the current needs
    // its counterpart here, or Newton's iteration gets a wrong slope.
    double const gfwd =
        area * dx * (k + x * dk) + kgen * isr_t * er / nrvt - mj * kgen * a / (vj_t * w) * irec;
    double const c = bv_given_ ? -(bv_t + vd) : csNoBreakdown;
    double const g_low = expfun(c / nbvt);
    double const g_high = expfun(c / (nbvl * vt));
    ijunc = ifwd - area * (ibv * g_low + ibvl * g_high);
    // The breakdown current is subtracted but its conductance added, because c falls as vd rises.
    gjunc = gfwd + area * (ibv * g_low / nbvt + ibvl * g_high / (nbvl * vt));
    region = vd >= 0.0 ? evForward : (bv_t != 0.0 && vd < -bv_t ? evBreakdown : evReverse);
}

// Refreshes the current and the region but puts the old conductance back, so gjunc still belongs
// to the last full evaluation.
void diode_pspice::evaluate_rhs(double vd) {
    double const g = gjunc;
    evaluate_dc(vd);
    gjunc = g;
}

void diode_pspice::apply_limiting(double& vd, bool& limited) {
    if (bv_t != 0.0 && vd < 0.0) {
        // Reverse voltages are limited only from 10 nvt above breakdown downwards: with bv_t = 100
        // and nvt = 0.0259, below about -99.74 V. Between there and zero the iterate passes
        // unchanged.
        if (vd < 10.0 * nvt - bv_t) {
            diode::apply_limiting(vd, limited);
        }
        return;
    }
    if (bv_given_ || vd >= 0.0) {
        limit_pnj(vd, vjunc, nvt, vcrit, limited);
    }
}

void diode_pspice::check_dmu() {
    if (n_ >= 0.5) {
        flags &= ~static_cast<std::uint32_t>(evAlwaysEvaluate);
    }
}

void diode_pspice::accept_timepoint(double* /*x*/, vd::device_input const& /*input*/,
                                    voltaic::analysis::breakpoints& /*bp*/) {
    keep_accepted_state();
}

// Keeps the same record as accept_timepoint, so that a restart saves the accepted state and not
// that of a later iterate.
bool diode_pspice::accept_own_timepoint(vd::device_input const& /*input*/) {
    keep_accepted_state();
    return false;
}

void diode_pspice::get_nodes(vd::nodes& marks) {
    if ((status & evRsIgnored) == 0 && gs_one_ >= 1000.0) {
        marks.set_node_flag(node(csInternal), 3);
    }
}

} // namespace voltaic::plugin::device
