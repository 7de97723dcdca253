// The second bipolar family's noise: the thermal noise of rc, rb and re, the shot noise of the
// base and collector currents and the flicker noise of the base current. Each source is that
// of one device; the noise record scales the densities by the multiplicity, so m transistors
// give m times the noise of one, and the flicker noise of m devices is m·kf·(I/m)^af.
#include "voltaic/devpack_bjt1/bjt1.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <vector>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;

namespace {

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

void bjt1::stamp_tran_noise(voltaic::solver::stamps& store) {
    stamp_white_noise(store, evNoiseRc, csC, csCi);
    stamp_white_noise(store, evNoiseRb, csB, csBi);
    stamp_white_noise(store, evNoiseRe, csE, csEi);
    stamp_white_noise(store, evNoiseIb, csBi, csEi);
    stamp_white_noise(store, evNoiseIc, csCi, csEi);
    stamp_flicker_noise(store, csNoiseFlicker, csBi, csEi);
}

void bjt1::evaluate_noise(results const& r, vd::device_input const& input) {
    if (inst_int_values[evNoise] == 0 || vd::device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    // The slots hold m devices' values: the sources take one device's.
    double const m = inst_values[evM];
    double const per_device = m != 0.0 ? 1.0 / m : 1.0;
    thermal_noise(grc * per_device, tk, evNoiseRc, csC, csCi, r);
    thermal_noise(gx * per_device, tk, evNoiseRb, csB, csBi, r);
    thermal_noise(gre * per_device, tk, evNoiseRe, csE, csEi, r);
    shot_noise(cb * per_device, evNoiseIb, csBi, csEi, r);
    shot_noise(cc * per_device, evNoiseIc, csCi, csEi, r);
    flicker_noise(cb * per_device, kf, af_, 1.0, csNoiseFlicker, csBi, csEi, r);
}

double bjt1::noise::get_rc_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseRc);
}
double bjt1::noise::get_rb_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseRb);
}
double bjt1::noise::get_re_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseRe);
}
double bjt1::noise::get_ib_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseIb);
}
double bjt1::noise::get_ic_i(dev const& d, results const& /*r*/) {
    return white(d, evNoiseIc);
}

double bjt1::noise::get_fn_i(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker, csNoiseFlicker) : 0.0;
}

double bjt1::noise::get_rc_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseRc);
}
double bjt1::noise::get_rb_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseRb);
}
double bjt1::noise::get_re_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseRe);
}
double bjt1::noise::get_ib_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseIb);
}
double bjt1::noise::get_ic_v(dev const& d, results const& /*r*/) {
    return white_out(d, evNoiseIc);
}

double bjt1::noise::get_fn_v(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? entry(n->flicker_out, csNoiseFlicker) : 0.0;
}

double bjt1::noise::get_total(dev const& d, results const& /*r*/) {
    vd::noise_data const* n = d.noise();
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
