// The voltage source's real outputs. The current is one instance's branch unknown: m sources
// in parallel share the total.
#include "voltaic/devpack_common/vsource.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

// An unchecked cast: d must be a vsource, or the slots and the temperature read below mean
// nothing.
vsource const& as_vsource(voltaic::devices::device const& d) {
    return static_cast<vsource const&>(d);
}

double voltage(vsource const& v, voltaic::solver::results const& r) {
    return real_node(r, v.node(0)) - real_node(r, v.node(1));
}

// The branch unknown is positive when current enters the source at p and leaves at n, so a source
// that feeds a load shows a negative current.
double current(vsource const& v, voltaic::solver::results const& r) {
    return real_node(r, v.node(2));
}

} // namespace

double vsource::output_funcs::get_voltage(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r) {
    return voltage(as_vsource(d), r);
}

double vsource::output_funcs::get_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r) {
    return current(as_vsource(d), r);
}

double vsource::output_funcs::get_reverse_current(voltaic::devices::device const& d,
                                                  voltaic::solver::results const& r) {
    return -current(as_vsource(d), r);
}

// Positive power is absorbed and negative power is delivered: a 5 V source driving 2 ohms has a
// current of -2.5 A and a power of -12.5 W. Like the current, this covers one instance.
double vsource::output_funcs::get_power(voltaic::devices::device const& d,
                                        voltaic::solver::results const& r) {
    vsource const& v = as_vsource(d);
    return voltage(v, r) * current(v, r);
}

double vsource::output_funcs::get_temperature(voltaic::devices::device const& d,
                                              voltaic::solver::results const&) {
    // Takes off the offset that preprocess added, which gives back the Celsius temperature.
    return as_vsource(d).kelvin() - csKelvinOffset;
}

double vsource::output_funcs::get_tk(voltaic::devices::device const& d,
                                     voltaic::solver::results const&) {
    return as_vsource(d).kelvin();
}

double vsource::output_funcs::get_vt(voltaic::devices::device const& d,
                                     voltaic::solver::results const&) {
    // The thermal voltage kT/q, about 0.0259 V at 300.15 K.
    return csBoltzmannOverQ * as_vsource(d).kelvin();
}

} // namespace voltaic::plugin::device
