// The diode3 noise: the thermal noise of its series resistance between the anode and the
// internal anode, and the shot and flicker noise of the junction current. Each is computed for
// one device; the device base scales the densities by the multiplicity, so m diodes give m
// times the noise of one (flicker m·kf·(I/m)^af).
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

namespace voltaic::plugin::device {

namespace vdev = voltaic::devices;
using results = voltaic::solver::results;

namespace {

enum : std::uint64_t { csThermal = 0, csShot = 1, csFlicker = 0 };

double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}

} // namespace

void diode3::stamp_tran_noise(voltaic::solver::stamps& store) {
    // Without a series resistance the anode is the internal anode: no pair carries its noise.
    if (node(csAnode) != node(csInternal)) {
        stamp_white_noise(store, csThermal, csAnode, csInternal);
    }
    stamp_white_noise(store, csShot, csInternal, csCathode);
    stamp_flicker_noise(store, csFlicker, csInternal, csCathode);
}

void diode3::evaluate_noise(results const& r, vdev::device_input const& input) {
    if (inst_int_values[evNoise] == 0 || vdev::device::noise() == nullptr || removed()) {
        return;
    }
    setup_noise(input);
    double const g = (status & evNoSeriesNode) != 0 ? 0.0 : gs_one;
    thermal_noise(g, tk, csThermal, csAnode, csInternal, r);
    double const m = inst_values[evM];
    double const current = m != 0.0 ? id / m : id;
    shot_noise(current, csShot, csInternal, csCathode, r);
    flicker_noise(current, kf_, af_, 1.0, csFlicker, csInternal, csCathode, r);
}

double diode3::noise::get_th_i(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->white, csThermal) : 0.0;
}

double diode3::noise::get_sh_i(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->white, csShot) : 0.0;
}

double diode3::noise::get_fn_i(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->flicker, csFlicker) : 0.0;
}

double diode3::noise::get_th_v(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->white_out, csThermal) : 0.0;
}

double diode3::noise::get_sh_v(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->white_out, csShot) : 0.0;
}

double diode3::noise::get_fn_v(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? entry(n->flicker_out, csFlicker) : 0.0;
}

double diode3::noise::get_total(vdev::device const& d, results const& /*r*/) {
    auto const* n = d.noise();
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
