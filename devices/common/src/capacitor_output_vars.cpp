// The capacitor's output quantities, for the m capacitors together.
#include "voltaic/devpack_common/capacitor.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;

// Unchecked cast: these functions are registered under the capacitor type only, so d must be a
// capacitor.
capacitor const& as_capacitor(voltaic::devices::device const& d) {
    return static_cast<capacitor const&>(d);
}

// Positive when the first pin is at the higher potential; current and charge use the same pin
// order.
double voltage(capacitor const& c, voltaic::solver::results const& r) {
    return real_node(r, c.node(0)) - real_node(r, c.node(1));
}

// I = C * dV/dt: 1e-12 farads with the voltage rising at 1e9 volts per second carries 1e-3 amps,
// and a steady voltage carries none.
double current(capacitor const& c, voltaic::solver::results const& r) {
    return c.total_capacitance() * r.dvdt(c.node(0), c.node(1));
}

cplx complex_voltage(capacitor const& c, voltaic::solver::results const& r) {
    return complex_node(r, c.node(0)) - complex_node(r, c.node(1));
}

} // namespace

double capacitor::output_funcs::get_voltage(voltaic::devices::device const& d,
                                            voltaic::solver::results const& r) {
    return voltage(as_capacitor(d), r);
}

double capacitor::output_funcs::get_current(voltaic::devices::device const& d,
                                            voltaic::solver::results const& r) {
    return current(as_capacitor(d), r);
}

// The same current seen from the other terminal, so the two terminal values sum to zero.
double capacitor::output_funcs::get_reverse_current(voltaic::devices::device const& d,
                                                    voltaic::solver::results const& r) {
    return -current(as_capacitor(d), r);
}

// Instantaneous power. It turns negative while the capacitor gives stored energy back, when
// voltage and current have opposite signs.
double capacitor::output_funcs::get_power(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r) {
    capacitor const& c = as_capacitor(d);
    return voltage(c, r) * current(c, r);
}

// Q = C * V holds because the capacitance does not depend on voltage: 2e-12 farads at 5 volts hold
// 1e-11 coulombs.
double capacitor::output_funcs::get_charge(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r) {
    capacitor const& c = as_capacitor(d);
    return voltage(c, r) * c.total_capacitance();
}

double capacitor::output_funcs::get_capacitance(voltaic::devices::device const& d,
                                                voltaic::solver::results const&) {
    return as_capacitor(d).total_capacitance();
}

double capacitor::output_funcs::get_tk(voltaic::devices::device const& d,
                                       voltaic::solver::results const&) {
    return as_capacitor(d).device_temperature_kelvin();
}

// kT/q, about 0.02585 volts at 300 kelvin. It depends on the device temperature alone, so the
// results are not read.
double capacitor::output_funcs::get_vt(voltaic::devices::device const& d,
                                       voltaic::solver::results const&) {
    return csBoltzmannOverQ * as_capacitor(d).device_temperature_kelvin();
}

cplx capacitor::output_funcs::get_complex_voltage(voltaic::devices::device const& d,
                                                  voltaic::solver::results const& r) {
    return complex_voltage(as_capacitor(d), r);
}

// I = jωC * V, so the current leads the voltage by 90 degrees. With 1e-12 farads, omega 1e9 and 1
// volt it is j * 1e-3 amps; at omega zero it vanishes.
cplx capacitor::output_funcs::get_complex_current(voltaic::devices::device const& d,
                                                  voltaic::solver::results const& r) {
    capacitor const& c = as_capacitor(d);
    return cplx(0.0, r.omega * c.total_capacitance()) * complex_voltage(c, r);
}

cplx capacitor::output_funcs::get_complex_reverse_current(voltaic::devices::device const& d,
                                                          voltaic::solver::results const& r) {
    return -get_complex_current(d, r);
}

// V·conj(I): the capacitor's power is purely reactive.
cplx capacitor::output_funcs::get_complex_power(voltaic::devices::device const& d,
                                                voltaic::solver::results const& r) {
    // Works out to -jωC|V|², which is -j * 1e-3 for the numbers in get_complex_current. No factor
    // of one half is applied.
    return complex_voltage(as_capacitor(d), r) * std::conj(get_complex_current(d, r));
}

cplx capacitor::output_funcs::get_complex_charge(voltaic::devices::device const& d,
                                                 voltaic::solver::results const& r) {
    capacitor const& c = as_capacitor(d);
    return c.total_capacitance() * complex_voltage(c, r);
}

} // namespace voltaic::plugin::device
