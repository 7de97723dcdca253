// The inductor's output quantities: the current of the m inductors is m times the branch
// unknown of one.
#include "voltaic/devpack_common/inductor.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;

// static_cast makes no runtime check, so d must really be an inductor. That holds while these
// functions are reached through the output tables filled for the inductor type.
inductor const& as_inductor(voltaic::devices::device const& d) {
    return static_cast<inductor const&>(d);
}

// Node 0 minus node 1, so the sign flips if the pins are swapped; get_power() inherits that sign.
double voltage(inductor const& l, voltaic::solver::results const& r) {
    return real_node(r, l.node(0)) - real_node(r, l.node(1));
}

// Slot 2 holds the branch unknown, not a pin. With m = 3 and a solved branch value of 2 mA the
// result is 6 mA.
double current(inductor const& l, voltaic::solver::results const& r) {
    return l.multiplicity() * real_node(r, l.node(2));
}

cplx complex_voltage(inductor const& l, voltaic::solver::results const& r) {
    return complex_node(r, l.node(0)) - complex_node(r, l.node(1));
}

} // namespace

// The inductance of the m inductors together.
double inductor::output_funcs::get_inductance(voltaic::devices::device const& d,
                                              voltaic::solver::results const&) {
    inductor const& l = as_inductor(d);
    // Equal inductors in parallel divide: 10 uH with m = 4 reads as 2.5 uH. The declared range of
    // m starts at 1, so a value inside it cannot make the divisor zero.
    return l.effective_inductance() / l.multiplicity();
}

double inductor::output_funcs::get_voltage(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r) {
    return voltage(as_inductor(d), r);
}

double inductor::output_funcs::get_current(voltaic::devices::device const& d,
                                           voltaic::solver::results const& r) {
    return current(as_inductor(d), r);
}

// Negates current() instead of reading the node again, so both directions carry the same
// multiplicity and sum to zero.
double inductor::output_funcs::get_reverse_current(voltaic::devices::device const& d,
                                                   voltaic::solver::results const& r) {
    return -current(as_inductor(d), r);
}

double inductor::output_funcs::get_power(voltaic::devices::device const& d,
                                         voltaic::solver::results const& r) {
    inductor const& l = as_inductor(d);
    // The current already includes m, so this is the power of all m inductors: 2 V with m = 3 and
    // a branch value of 0.5 A gives 3 W.
    return voltage(l, r) * current(l, r);
}

double inductor::output_funcs::get_ic(voltaic::devices::device const& d,
                                      voltaic::solver::results const&) {
    // The stored parameter as it stands: unlike current(), it is not multiplied by m, and the
    // results are not read.
    return as_inductor(d).parameter(evIc);
}

double inductor::output_funcs::get_temperature(voltaic::devices::device const& d,
                                               voltaic::solver::results const&) {
    return as_inductor(d).device_temperature_kelvin() - csKelvinOffset;
}

double inductor::output_funcs::get_tk(voltaic::devices::device const& d,
                                      voltaic::solver::results const&) {
    return as_inductor(d).device_temperature_kelvin();
}

double inductor::output_funcs::get_vt(voltaic::devices::device const& d,
                                      voltaic::solver::results const&) {
    // Boltzmann's constant over the electron charge, times kelvin: about 25.9 mV at 300 K. Passing
    // Celsius here would give a wrong voltage without any error.
    return csBoltzmannOverQ * as_inductor(d).device_temperature_kelvin();
}

cplx inductor::output_funcs::get_complex_voltage(voltaic::devices::device const& d,
                                                 voltaic::solver::results const& r) {
    return complex_voltage(as_inductor(d), r);
}

cplx inductor::output_funcs::get_complex_current(voltaic::devices::device const& d,
                                                 voltaic::solver::results const& r) {
    inductor const& l = as_inductor(d);
    // The factor m is real, so it scales the magnitude of the phasor and leaves its phase alone.
    return l.multiplicity() * complex_node(r, l.node(2));
}

cplx inductor::output_funcs::get_complex_reverse_current(voltaic::devices::device const& d,
                                                         voltaic::solver::results const& r) {
    return -get_complex_current(d, r);
}

// V·conj(I), whose imaginary part is the reactive power the inductor takes.
cplx inductor::output_funcs::get_complex_power(voltaic::devices::device const& d,
                                               voltaic::solver::results const& r) {
    // Conjugating makes the result independent of the phase reference. For a reactance of 2 ohms
    // and I = j, V is -2, and -2 times -j gives 2j; the plain product would give -2j.
    return complex_voltage(as_inductor(d), r) * std::conj(get_complex_current(d, r));
}

} // namespace voltaic::plugin::device
