// The diode's noise: the thermal noise of its series resistance between the anode and the
// internal anode, and the shot and flicker noise of the junction current. Each is computed for
// one device; the device base scales the densities by the multiplicity, so m diodes give m
// times the noise of one.
#include "voltaic/devpack_diode/diode.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

enum : std::uint64_t { csThermal = 0, csShot = 1, csFlicker = 0 };

vd::noise_data const* noise_of(vd::device const& d) {
    return d.noise();
}

double entry(std::vector<double> const& list, std::uint64_t index) {
    return index < list.size() ? list[index] : 0.0;
}

} // namespace

void diode::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, csThermal, csAnode, csInternal);
    stamp_white_noise(store, csShot, csInternal, csCathode);
    stamp_flicker_noise(store, csFlicker, csInternal, csCathode);
}

void diode::evaluate_noise(results const& r, vd::device_input const& input) {
    if (inst_int_values[evNoise] == 0 || vd::device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    // Without a series stamp there is no resistor to be noisy.
    double const g = (status & evRsIgnored) != 0 ? 0.0 : gs_one_;
    thermal_noise(g, temp_k, csThermal, csAnode, csInternal, r);
    double const m = multiplicity();
    double const current = m != 0.0 ? ijunc / m : ijunc;
    shot_noise(current, csShot, csInternal, csCathode, r);
    flicker_noise(current, kf_, af_, 1.0, csFlicker, csInternal, csCathode, r);
}

double diode::noise::get_th_i(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->white, csThermal) : 0.0;
}

double diode::noise::get_sh_i(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->white, csShot) : 0.0;
}

double diode::noise::get_fn_i(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->flicker, csFlicker) : 0.0;
}

double diode::noise::get_th_v(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->white_out, csThermal) : 0.0;
}

double diode::noise::get_sh_v(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->white_out, csShot) : 0.0;
}

double diode::noise::get_fn_v(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? entry(n->flicker_out, csFlicker) : 0.0;
}

double diode::noise::get_total(vd::device const& d, results const& /*r*/) {
    auto const* n = noise_of(d);
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
