// The level 3 transistor's noise calls: the thermal noise of the drain and source series
// resistances and of the channel, and the flicker noise of the channel, with the shared MOS
// sources; the channel's width is the effective one.
#include "voltaic/devpack_mos123/mos3.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

mos_noise_bias mos3::noise_bias() const {
    mos_noise_bias b;
    b.m = inst_values[evM];
    b.w = weff;
    b.leff = leff;
    b.tkp = tkp;
    b.gm = gm;
    b.ids = ids;
    b.vgst = vgst;
    b.vdsat = vdsat;
    b.vgs = vgs_last;
    b.vgd = vgd_last;
    b.region = region;
    // A resistance that counts as zero is not in the circuit: it makes no noise.
    b.gdpr = (state_flags & evNoRd) != 0 ? 0.0 : gdpr;
    b.gspr = (state_flags & evNoRs) != 0 ? 0.0 : gspr;
    return b;
}

double mos3::mos_shot_noise() const {
    return mos_channel_noise_conductance(noise_card, noise_bias());
}

void mos3::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, mos_noise_getters::csRd, csDi, csD);
    stamp_white_noise(store, mos_noise_getters::csRs, csSi, csS);
    stamp_white_noise(store, mos_noise_getters::csChannel, csDi, csSi);
    stamp_flicker_noise(store, mos_noise_getters::csFlicker, csDi, csSi);
}

void mos3::evaluate_noise(results const& r, vd::device_input const& input) {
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
