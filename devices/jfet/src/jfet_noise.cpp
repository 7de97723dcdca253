// The JFET's noise: the thermal noise of rd and rs, the channel noise 8kT·gm/3 and the flicker
// noise of the drain current. Each source is that of one device; the noise record scales
// densities by the multiplicity, so m transistors give m times the noise of one, and the
// flicker noise of m devices is m·kf·|cdrain/m|^af / f.
#include "voltaic/devpack_jfet/jfet.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

// 8k/3 (J/K): the saturated channel's noise per unit of transconductance and temperature.
constexpr double csChannelNoise = 2.0 * 5.5224904e-23 / 3.0;

double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}

double white(vd::device const& d, std::uint64_t index) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white, index) : 0.0;
}

double white_out(vd::device const& d, std::uint64_t index) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->white_out, index) : 0.0;
}

} // namespace

double jfet::channel_noise() const {
    return gm > 0.0 ? csChannelNoise * temp_k * gm : 0.0;
}

void jfet::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, evNoiseRd, csD, csDi);
    stamp_white_noise(store, evNoiseRs, csS, csSi);
    stamp_white_noise(store, evNoiseChannel, csDi, csSi);
    stamp_flicker_noise(store, csNoiseFlicker, csDi, csSi);
}

void jfet::evaluate_noise(results const& r, vd::device_input const& input) {
    if (inst_int_values[evNoise] == 0 || vd::device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    // The slots hold m devices' values: the sources take one device's.
    double const m = inst_values[evM];
    double const per_device = m != 0.0 ? 1.0 / m : 1.0;
    thermal_noise(drain_g_one, temp_k, evNoiseRd, csD, csDi, r);
    thermal_noise(source_g_one, temp_k, evNoiseRs, csS, csSi, r);
    white_noise(channel_noise() * per_device, evNoiseChannel, csDi, csSi, r);
    flicker_noise(cdrain * per_device, kf_, af_, 1.0, csNoiseFlicker, csDi, csSi, r);
}

double jfet::noise::get_rd_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseRd);
}
double jfet::noise::get_rs_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseRs);
}
double jfet::noise::get_sh_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseChannel);
}
double jfet::noise::get_fn_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker, csNoiseFlicker) : 0.0;
}
double jfet::noise::get_rd_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseRd);
}
double jfet::noise::get_rs_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseRs);
}
double jfet::noise::get_sh_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseChannel);
}
double jfet::noise::get_fn_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker_out, csNoiseFlicker) : 0.0;
}
double jfet::noise::get_total(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
