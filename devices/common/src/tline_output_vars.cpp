// The line's outputs: one line's branch currents (m is not applied), the voltage between its
// ports V1 - V2 and the power taken in at both ports V1·I1 + V2·I2 (0 for the lossless line
// at DC, where it is a pair of wires).
#include "voltaic/devpack_common/tline.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;
using vr = voltaic::solver::results;

// Takes the reader as a parameter, so the real and complex outputs share one subtraction:
// real_node gives a double, complex_node a complex value. The result is slot a minus slot b, so
// swapping the two slots flips the sign.
template <typename Read>
auto port_voltage(voltaic::devices::device const& d, vr const& r, std::uint64_t a, std::uint64_t b,
                  Read read) {
    return read(r, d.node(a)) - read(r, d.node(b));
}

} // namespace

using out = tline::output_funcs;

// The current is itself an unknown of the solution, held in the branch slot evB1, so it is read
// and not worked out from voltages.
double out::get_current_in(voltaic::devices::device const& d, vr const& r) {
    return real_node(r, d.node(tline::evB1));
}
double out::get_reverse_current_in(voltaic::devices::device const& d, vr const& r) {
    return -get_current_in(d, r);
}
double out::get_current_out(voltaic::devices::device const& d, vr const& r) {
    return real_node(r, d.node(tline::evB2));
}
double out::get_reverse_current_out(voltaic::devices::device const& d, vr const& r) {
    return -get_current_out(d, r);
}

// With 5 V across evIp and evIn and 3 V across evOp and evOn the result is 2 V. It compares two
// port voltages, so a shift common to both nodes of a port drops out.
double out::get_voltage_in_out(voltaic::devices::device const& d, vr const& r) {
    return port_voltage(d, r, tline::evIp, tline::evIn, real_node) -
           port_voltage(d, r, tline::evOp, tline::evOn, real_node);
}

// Both currents count as positive into their port. At DC with 5 V at both ports, 2 A going in at
// one shows as -2 A at the other, and 5·2 + 5·(-2) gives 0.
double out::get_power(voltaic::devices::device const& d, vr const& r) {
    return port_voltage(d, r, tline::evIp, tline::evIn, real_node) * get_current_in(d, r) +
           port_voltage(d, r, tline::evOp, tline::evOn, real_node) * get_current_out(d, r);
}

cplx out::get_complex_current_in(voltaic::devices::device const& d, vr const& r) {
    return complex_node(r, d.node(tline::evB1));
}
cplx out::get_complex_reverse_current_in(voltaic::devices::device const& d, vr const& r) {
    return -get_complex_current_in(d, r);
}
cplx out::get_complex_current_out(voltaic::devices::device const& d, vr const& r) {
    return complex_node(r, d.node(tline::evB2));
}
cplx out::get_complex_reverse_current_out(voltaic::devices::device const& d, vr const& r) {
    return -get_complex_current_out(d, r);
}

cplx out::get_complex_voltage_in_out(voltaic::devices::device const& d, vr const& r) {
    return port_voltage(d, r, tline::evIp, tline::evIn, complex_node) -
           port_voltage(d, r, tline::evOp, tline::evOn, complex_node);
}

// Plain products without a conjugate: 1+j volts times 1+j amps gives 2j, not the 2 that a
// conjugated current would give.
cplx out::get_complex_power(voltaic::devices::device const& d, vr const& r) {
    return port_voltage(d, r, tline::evIp, tline::evIn, complex_node) *
               get_complex_current_in(d, r) +
           port_voltage(d, r, tline::evOp, tline::evOn, complex_node) *
               get_complex_current_out(d, r);
}

} // namespace voltaic::plugin::device
