// The MOS noise sources (shared by the levels) and the level 1 transistor's noise calls: the
// thermal noise of the series resistances and of the channel, and the flicker noise of the
// channel, at a small-signal noise point or as random currents of a transient noise run.
#include "voltaic/devpack_mos123/mos1.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <cmath>
#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

// The share of the channel noise conductance in the thermal density: 4kT·(2/3)·g.
constexpr double csTwoThirds = 0.6666666666666666;

double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}

// A transient noise record keeps samples in the densities' places and no contributions.
vd::noise_data const* small_signal(vd::device const& d) {
    vd::noise_data const* n = d.noise();
    return n != nullptr && !n->tran_mode ? n : nullptr;
}

} // namespace

double mos_channel_noise_conductance(mos_noise_card const& card, mos_noise_bias const& bias) {
    if (card.nlev != 3.0) {
        return std::fabs(bias.gm);
    }
    double g = bias.m * bias.tkp * bias.w / bias.leff * bias.vgst * card.gdsnoi;
    // The linear region has vdsat > 0; a record left otherwise gets no factor rather than NaN.
    if (bias.region == 1 && bias.vdsat > 0.0) {
        double const a = 1.0 - std::fabs(bias.vgs - bias.vgd) / bias.vdsat;
        g *= (a * a + a + 1.0) / (a + 1.0);
    }
    return g;
}

mos_noise_terms mos_noise_sources(mos_noise_card const& card, mos_noise_bias const& bias) {
    double const per_unit = bias.m != 0.0 ? 1.0 / bias.m : 1.0;
    mos_noise_terms t;
    t.g_rd = bias.gdpr * per_unit;
    t.g_rs = bias.gspr * per_unit;
    t.g_channel = csTwoThirds * mos_channel_noise_conductance(card, bias) * per_unit;
    if (card.nlev == 0.0 || card.nlev == 1.0) {
        double const area = card.nlev == 0.0 ? bias.leff * bias.leff : bias.leff * bias.w;
        t.flicker_current = bias.ids * per_unit;
        t.flicker_k = card.kf / (area * card.cox);
        t.flicker_ea = card.af;
        t.flicker_ef = 1.0;
    } else {
        double const gm = bias.gm * per_unit;
        t.flicker_current = gm * gm;
        t.flicker_k = card.kf / (bias.leff * bias.w * card.cox);
        t.flicker_ea = 1.0;
        t.flicker_ef = card.af;
    }
    return t;
}

double mos_noise_getters::get_rd_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csRd) : 0.0;
}
double mos_noise_getters::get_rs_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csRs) : 0.0;
}
double mos_noise_getters::get_sh_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, csChannel) : 0.0;
}
double mos_noise_getters::get_fn_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker, csFlicker) : 0.0;
}
double mos_noise_getters::get_rd_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csRd) : 0.0;
}
double mos_noise_getters::get_rs_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csRs) : 0.0;
}
double mos_noise_getters::get_sh_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->white_out, csChannel) : 0.0;
}
double mos_noise_getters::get_fn_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? entry(n->flicker_out, csFlicker) : 0.0;
}
double mos_noise_getters::get_total(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = small_signal(d);
    return n != nullptr ? n->total : 0.0;
}

// ---- level 1 ----------------------------------------------------------------------------------

mos_noise_bias mos1::noise_bias() const {
    mos_noise_bias b;
    b.m = inst_values[evM];
    b.w = inst_values[evW];
    b.leff = leff;
    b.tkp = tkp;
    b.gm = gm;
    b.ids = ids;
    b.vgst = vgst;
    b.vdsat = vdsat;
    b.vgs = vgs_last;
    b.vgd = vgd_last;
    b.region = region;
    // A resistance that counts as zero is not in the circuit (its node is the pin): it makes
    // no noise, whatever conductance its slot still holds.
    b.gdpr = (state_flags & evNoRd) != 0 ? 0.0 : gdpr;
    b.gspr = (state_flags & evNoRs) != 0 ? 0.0 : gspr;
    return b;
}

double mos1::mos_shot_noise() const {
    return mos_channel_noise_conductance(noise_card, noise_bias());
}

void mos1::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, mos_noise_getters::csRd, csDi, csD);
    stamp_white_noise(store, mos_noise_getters::csRs, csSi, csS);
    stamp_white_noise(store, mos_noise_getters::csChannel, csDi, csSi);
    stamp_flicker_noise(store, mos_noise_getters::csFlicker, csDi, csSi);
}

void mos1::evaluate_noise(results const& r, vd::device_input const& input) {
    if (inst_int_values[evNoise] == 0 || device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    mos_noise_terms const t = mos_noise_sources(noise_card, noise_bias());
    thermal_noise(t.g_rd, tk, mos_noise_getters::csRd, csDi, csD, r);
    thermal_noise(t.g_rs, tk, mos_noise_getters::csRs, csSi, csS, r);
    thermal_noise(t.g_channel, tk, mos_noise_getters::csChannel, csDi, csSi, r);
    flicker_noise(t.flicker_current, t.flicker_k, t.flicker_ea, t.flicker_ef,
                  mos_noise_getters::csFlicker, csDi, csSi, r);
}

} // namespace voltaic::plugin::device
