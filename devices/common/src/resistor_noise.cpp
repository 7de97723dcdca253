// The resistor's noise: a thermal source of one instance's conductance, and for a sheet
// resistor a flicker source of its operating-point current. Both are per instance; the device
// base scales them by the multiplicity.
#include "voltaic/devpack_common/resistor.h"

#include <voltaic/base/device_input.h>
#include <voltaic/devices/noise_data.h>

#include <granite/circuit/flattened/model.h>

#include <cmath>

namespace voltaic::plugin::device {

// A given R rules flicker noise out even when a model is attached, because the formula is built on
// the sheet's dimensions. evaluate_noise relies on this test before it dereferences the card.
bool resistor::has_flicker_source() const {
    return !real_.is_given(evR) && model_card() != nullptr;
}

void resistor::stamp_tran_noise(voltaic::solver::stamps& store) {
    // The noise switch and the flicker test are the same ones evaluate_noise uses, so the sources
    // stamped here match those evaluated there.
    if (int_[evNoise] == 0) {
        return;
    }
    stamp_white_noise(store, 0, 0, 1);
    if (has_flicker_source()) {
        stamp_flicker_noise(store, 0, 0, 1);
    }
}

void resistor::evaluate_noise(voltaic::solver::results const& results,
                              voltaic::devices::device_input const& input) {
    // The call names the base class because the nested type resistor::noise hides the inherited
    // function of the same name.
    if (int_[evNoise] == 0 || voltaic::devices::device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    // A 0 Ω probe has no finite conductance; its branch carries no noise of its own.
    double const g = effective_r_ != 0.0 ? 1.0 / effective_r_ : 0.0;
    // Source 0 between pins 0 and 1, with the conductance of one resistor: 1000 ohms gives 1e-3.
    // It takes the resistance after scaling and limiting.
    thermal_noise(g, device_temperature_kelvin(), 0, 0, 1, results);
    if (!has_flicker_source()) {
        return;
    }
    granite::circuit::model const& card = *model_card();
    double const w = real_[evW];
    double const l = real_[evL];
    double const we = w - card.get_double_parameter(evModWr);
    double const le = l - card.get_double_parameter(evModLr);
    // Divides kf by powers of the narrowed and the drawn dimensions. With kf = 8, we = 2, le = 4,
    // exponents of 1 on these two and 0 on w and l, k is 8 / (2 * 4) = 1. An exponent of 0 removes
    // its dimension.
    double const k =
        card.get_double_parameter(evModKf) / (std::pow(we, card.get_double_parameter(evModWeexp)) *
                                              std::pow(le, card.get_double_parameter(evModLeexp)) *
                                              std::pow(w, card.get_double_parameter(evModWdexp)) *
                                              std::pow(l, card.get_double_parameter(evModLdexp)));
    // Uses the current accept_dcpoint stored, which is 0 if none has been accepted yet.
    flicker_noise(instance_current(), k, card.get_double_parameter(evModAf),
                  card.get_double_parameter(evModEf), 0, 0, 1, results);
}

namespace {

// Goes through the base reference, where noise() is the data accessor and not the nested reader
// type.
voltaic::devices::noise_data const* noise_of(voltaic::devices::device const& d) {
    return d.noise();
}

} // namespace

double resistor::noise::get_th_i(voltaic::devices::device const& d,
                                 voltaic::solver::results const&) {
    auto const* n = noise_of(d);
    // Element 0 belongs to source 0, the number evaluate_noise gives the thermal source. Before
    // any noise data exists the answer is 0.
    return n != nullptr && !n->white.empty() ? n->white[0] : 0.0;
}

double resistor::noise::get_th_v(voltaic::devices::device const& d,
                                 voltaic::solver::results const&) {
    auto const* n = noise_of(d);
    return n != nullptr && !n->white_out.empty() ? n->white_out[0] : 0.0;
}

double resistor::noise::get_fn_i(voltaic::devices::device const& d,
                                 voltaic::solver::results const&) {
    auto const* n = noise_of(d);
    // Stays 0 as well when the list is empty, so a resistor without flicker data can be asked
    // without a special case.
    return n != nullptr && !n->flicker.empty() ? n->flicker[0] : 0.0;
}

double resistor::noise::get_fn_v(voltaic::devices::device const& d,
                                 voltaic::solver::results const&) {
    auto const* n = noise_of(d);
    return n != nullptr && !n->flicker_out.empty() ? n->flicker_out[0] : 0.0;
}

double resistor::noise::get_total(voltaic::devices::device const& d,
                                  voltaic::solver::results const&) {
    auto const* n = noise_of(d);
    return n != nullptr ? n->total : 0.0;
}

} // namespace voltaic::plugin::device
