// The BSIM3 noise sources: the thermal noise of the series resistances and of the channel, the
// shot noise that replaces the channel noise in weak inversion (nlev 1), and the channel
// flicker noise in its simple and unified forms, at a small-signal noise point or as random
// currents of a transient noise run. The densities are those of one of the m parallel units:
// the device's noise record multiplies them by m.
#include "bsim3_output_funcs.h"
#include "voltaic/devpack_bsim3/bsim3_model_ids.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <granite/circuit/flattened/model.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

// This is two thirds of csFourK below, so the conductance form and the charge form of the channel
// noise rest on the same Boltzmann constant.
constexpr double csEightKOverThree = 3.6816602666666666e-23;
constexpr double csFourK = 5.5224904e-23;
// Turns a channel charge per area into a number of carriers per area, as needed for N0 and Nl in
// the unified flicker model.
constexpr double csInverseQ = 6.241449993689894e18;
constexpr double csQSquaredK = 2.212770002157001e-42; // q² 8.62e-5
constexpr double csKev = 8.62e-5;

// An index past the end reads as zero, so a record whose lists are still empty reports no noise
// instead of reading out of bounds.
double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}
// A transient noise record keeps samples in the densities' places and no contributions.
vd::noise_data const* small_signal(vd::device const& d) {
    vd::noise_data const* n = d.noise();
    return n != nullptr && !n->tran_mode ? n : nullptr;
}
// The floor is the natural logarithm of 1e-20, so the result stays continuous at the limit. Zero,
// negative and NaN arguments all end up at the floor.
double safe_log(double x) {
    return x > 1e-20 ? std::log(x) : -46.051701859880914;
}

} // namespace

// Weak inversion at both ends of the channel: the shot noise stands for the channel noise.
bool bsim3::weak_inversion_noise() const {
    // Comparing von with the larger of the two gate voltages means that neither end of the channel
    // may have reached threshold.
    return card(bsim3_mid("nlev")) == 1.0 && von > std::max(vgs_last, vgd_last);
}

double bsim3::bsim3_drain_current_noise() const {
    // evaluate_noise() adds shot noise under this same condition, so returning zero here keeps the
    // channel from being counted twice.
    if (weak_inversion_noise()) {
        return 0.0;
    }
    double const T = real_values[evTemp] + 273.15;
    double const noimod = card(bsim3_mid("noimod"));
    if (noimod == 1.0 || noimod == 3.0 || noimod == 5.0 || noimod == 6.0) {
        bool const forward = vgs_last >= vgd_last;
        double const sign = static_cast<double>(mode);
        // The output conductance has to match the end that acts as drain, and mode gives gm and
        // gmbs the sign of the same orientation.
        double const g = forward ? gdsRevSum : gdsFwdSum;
        double s = csEightKOverThree * T * std::fabs(g + sign * gm + sign * gmbs);
        if (card(bsim3_mid("nlev")) == 2.0 || noimod == 5.0 || noimod == 6.0) {
            // The factor runs from 1.5 at zero vds_last down to 1 at vdsat and beyond. At zero,
            // 8kT/3 times 1.5 gives 4kT, the noise of a plain conductance.
            s *= 0.5 * (3.0 - std::min(vds_last, vdsat) / vdsat);
        }
        return s;
    }
    if (noimod == 2.0 || noimod == 4.0) {
        bsim3_shared_param const& p = *set();
        double const uq = ueff * std::fabs(qinv);
        // With Rds at zero this is 4kT·uq/leff²; as uq·Rds outgrows leff² it approaches 4kT/Rds.
        return csFourK * T * uq / (p.leff * p.leff + uq * Rds);
    }
    return 0.0;
}

// Sums two parts: the carrier fluctuation along the channel, from the densities at its two ends,
// and the share of the pinched-off length delclm. The caller passes vds as a magnitude.
double bsim3::get_strong_inversion_noise(double vds) const {
    bsim3_shared_param const& p = *set();
    double const cd = std::fabs(ids);
    double const T = real_values[evTemp] + 273.15;
    double const leffn = p.leff - 2.0 * card(bsim3_mid("lintnoi"));
    double const leffsq = leffn * leffn;
    double const esat = 2.0 * p.vsattemp / ueff;
    double const em = card(bsim3_mid("em"));
    // A non-positive em switches the pinch-off share off, because delclm multiplies the whole
    // second term of the result.
    double const delclm =
        em <= 0.0 ? 0.0 : p.litl * safe_log(((vds - Vdseff) / p.litl + em) / esat);
    double const T1 = csQSquaredK * cd * T * ueff;
    double const T2 = 1e8 * Abulk * cox * leffsq;
    double const N0 = cox * Vgsteff * csInverseQ;
    // With Vdseff at zero Nl equals N0, so T3, T4 and T5 vanish and the first part of the result
    // is zero.
    double const Nl = cox * Vgsteff * (1.0 - AbovVgst2Vtm * Vdseff) * csInverseQ;
    double const noia = card(bsim3_mid("noia"));
    double const noib = card(bsim3_mid("noib"));
    double const noic = card(bsim3_mid("noic"));
    // The 2e14 offset keeps the ratio finite when Vgsteff goes to zero; it then tends to 1 and its
    // logarithm to 0.
    double const T3 = noia * safe_log((N0 + 2e14) / (Nl + 2e14));
    double const T4 = noib * (N0 - Nl);
    double const T5 = noic * 0.5 * (N0 * N0 - Nl * Nl);
    double const T6 = csKev * T * cd * cd;
    double const T7 = 1e8 * leffsq * p.weff;
    double const T8 = noia + noib * Nl + noic * Nl * Nl;
    double const T9 = (Nl + 2e14) * (Nl + 2e14);
    return T1 / T2 * (T3 + T4 + T5) + T6 / T7 * delclm * T8 / T9;
}

// Returns the flicker coefficient without its frequency dependence; evaluate_noise() hands the
// exponent ef over separately.
double bsim3::bsim3_flicker_noise() const {
    bsim3_shared_param const& p = *set();
    double const noimod = card(bsim3_mid("noimod"));
    double k = 0.0;
    if (noimod == 1.0 || noimod == 4.0 || noimod == 5.0) {
        // The floor under the current keeps the power finite at zero ids even if af is negative.
        k = card(bsim3_mid("kf")) *
            std::pow(std::max(std::fabs(ids), 1e-20), card(bsim3_mid("af"))) /
            (p.leff * p.leff * cox);
    } else if (noimod == 2.0 || noimod == 3.0 || noimod == 6.0) {
        double const T = real_values[evTemp] + 273.15;
        double const ssi = get_strong_inversion_noise(std::fabs(vgs_last - vgd_last));
        // The 4e36 is 1e8 times 2e14 squared, the two constants that get_strong_inversion_noise()
        // uses in T7 and T9.
        double const swi =
            card(bsim3_mid("noia")) * csKev * T / (p.weff * p.leff * 4e36) * ids * ids;
        // Written as a negation so that a NaN sum also leaves here, along with the zero sum that
        // would divide by zero below.
        if (!(ssi + swi > 0.0)) {
            return 0.0;
        }
        // The smaller density dominates, which gives a smooth passage between the regions: 3 and 1
        // combine to 0.75.
        k = ssi * swi / (ssi + swi);
    }
    return k > 0.0 ? k : 0.0;
}

// Source indices and node pairs must agree with those in evaluate_noise(), which fills the same
// record.
void bsim3::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, noise::csRd, csD, csDi);
    stamp_white_noise(store, noise::csRs, csS, csSi);
    stamp_white_noise(store, noise::csId, csDi, csSi);
    stamp_white_noise(store, noise::csSh, csDi, csSi);
    stamp_flicker_noise(store, noise::csFn, csDi, csSi);
}

void bsim3::evaluate_noise(results const& r, vd::device_input const& input) {
    if (int_values[evNoise] == 0 || device::noise() == nullptr) {
        return;
    }
    // The record is set up before the first source is added to it.
    setup_noise(input);
    double const m = real_values[evM];
    // A whole-device conductance of 0.04 with m = 4 becomes 0.01 per unit, which the record scales
    // back to 0.04. A zero m leaves the value as it is.
    double const per_unit = m != 0.0 ? 1.0 / m : 1.0;
    double const T = real_values[evTemp] + 273.15;
    // The series conductances hold the whole device's value; the record applies m.
    thermal_noise(drainConductance * per_unit, T, noise::csRd, csD, csDi, r);
    thermal_noise(sourceConductance * per_unit, T, noise::csRs, csS, csSi, r);
    white_noise(bsim3_drain_current_noise(), noise::csId, csDi, csSi, r);
    flicker_noise(bsim3_flicker_noise(), card(bsim3_mid("ef")), noise::csFn, csDi, csSi, r);
    if (weak_inversion_noise()) {
        shot_noise(ids, noise::csSh, csDi, csSi, r);
    }
}

// ---- the noise readers -----------------------------------------------------------------------

double bsim3::noise::get_rd_i(dev const& d, results const& /*r*/) {
    // The current readers take the record directly, so in a transient noise run they deliver the
    // source's random sample instead of a density.
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csRd) : 0.0;
}
double bsim3::noise::get_rs_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csRs) : 0.0;
}
double bsim3::noise::get_id_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csId) : 0.0;
}
double bsim3::noise::get_sh_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csSh) : 0.0;
}
double bsim3::noise::get_fn_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker, csFn) : 0.0;
}
double bsim3::noise::get_rd_v(dev const& d, results const& /*r*/) {
    // The output contributions go through small_signal(), so they read zero in a transient noise
    // run as well as without a record.
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csRd) : 0.0;
}
double bsim3::noise::get_rs_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csRs) : 0.0;
}
double bsim3::noise::get_id_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csId) : 0.0;
}
double bsim3::noise::get_sh_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csSh) : 0.0;
}
double bsim3::noise::get_fn_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->flicker_out, csFn) : 0.0;
}
double bsim3::noise::get_total(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
