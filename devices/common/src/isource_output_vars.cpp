// The current source's real outputs: one instance's current, whatever the multiplicity.
#include "voltaic/devpack_common/isource.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

isource const& as_isource(voltaic::devices::device const& d) {
    return static_cast<isource const&>(d);
}

// Node 0 minus node 1, so the voltage is negative when the source feeds a resistive load.
double voltage(isource const& s, voltaic::solver::results const& r) {
    return real_node(r, s.node(0)) - real_node(r, s.node(1));
}

} // namespace

double isource::output_funcs::get_voltage(voltaic::devices::device const& d,
                                          voltaic::solver::results const& r) {
    return voltage(as_isource(d), r);
}

// Comes from the device's present value, not from the results, so the device must still be set to
// the point that the results describe.
double isource::output_funcs::get_current(voltaic::devices::device const& d,
                                          voltaic::solver::results const&) {
    return as_isource(d).instance_current();
}

double isource::output_funcs::get_reverse_current(voltaic::devices::device const& d,
                                                  voltaic::solver::results const&) {
    return -as_isource(d).instance_current();
}

// Positive when the source takes power and negative when it delivers. It covers one instance:
// three parallel sources of 2 mA at 5 V report 10 mW, not 30.
double isource::output_funcs::get_power(voltaic::devices::device const& d,
                                        voltaic::solver::results const& r) {
    isource const& s = as_isource(d);
    return voltage(s, r) * s.instance_current();
}

// Takes off the offset that preprocess() added, which leads back to the Celsius temperature.
double isource::output_funcs::get_temperature(voltaic::devices::device const& d,
                                              voltaic::solver::results const&) {
    return as_isource(d).kelvin() - csKelvinOffset;
}

double isource::output_funcs::get_tk(voltaic::devices::device const& d,
                                     voltaic::solver::results const&) {
    return as_isource(d).kelvin();
}

// Proportional to kelvin temperature, about 25.9 mV at 300 K.
double isource::output_funcs::get_vt(voltaic::devices::device const& d,
                                     voltaic::solver::results const&) {
    return csBoltzmannOverQ * as_isource(d).kelvin();
}

} // namespace voltaic::plugin::device
