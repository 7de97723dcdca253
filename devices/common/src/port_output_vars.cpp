// The port's real-valued outputs: terminal voltage and one instance's current (into pin p,
// through the resistance and the source, out of pin n); power positive when it absorbs.
#include "voltaic/devpack_common/port.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using vr = voltaic::solver::results;

port const& as_port(voltaic::devices::device const& d) {
    return static_cast<port const&>(d);
}

} // namespace

using out = port::output_funcs;

double out::get_voltage(voltaic::devices::device const& d, vr const& r) {
    return real_node(r, d.node(port::evP)) - real_node(r, d.node(port::evN));
}
double out::get_current(voltaic::devices::device const& d, vr const& r) {
    return real_node(r, d.node(port::evBranch));
}
double out::get_reverse_current(voltaic::devices::device const& d, vr const& r) {
    return -get_current(d, r);
}
double out::get_power(voltaic::devices::device const& d, vr const& r) {
    return get_voltage(d, r) * get_current(d, r);
}
double out::get_temperature(voltaic::devices::device const& d, vr const& /*r*/) {
    return as_port(d).kelvin() - csKelvinOffset;
}
double out::get_tk(voltaic::devices::device const& d, vr const& /*r*/) {
    return as_port(d).kelvin();
}
double out::get_vt(voltaic::devices::device const& d, vr const& /*r*/) {
    return csBoltzmannOverQ * as_port(d).kelvin();
}

} // namespace voltaic::plugin::device
