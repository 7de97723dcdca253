// The port's small-signal outputs: the complex forms of its real outputs, the power as the
// plain product of voltage and current (no conjugate).
#include "voltaic/devpack_common/port.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

using cplx = std::complex<double>;
using vr = voltaic::solver::results;
using out = port::output_funcs;

cplx out::get_complex_voltage(voltaic::devices::device const& d, vr const& r) {
    return complex_node(r, d.node(port::evP)) - complex_node(r, d.node(port::evN));
}
cplx out::get_complex_current(voltaic::devices::device const& d, vr const& r) {
    return complex_node(r, d.node(port::evBranch));
}
cplx out::get_complex_reverse_current(voltaic::devices::device const& d, vr const& r) {
    return -get_complex_current(d, r);
}
cplx out::get_complex_power(voltaic::devices::device const& d, vr const& r) {
    return get_complex_voltage(d, r) * get_complex_current(d, r);
}

} // namespace voltaic::plugin::device
