// The current source's small-signal outputs: one instance's AC phasor, the power as the plain
// product of voltage and current.
#include "voltaic/devpack_common/isource.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;

// Unchecked cast: d must be an isource.
isource const& as_isource(voltaic::devices::device const& d) {
    return static_cast<isource const&>(d);
}

// Taken from node 0 to node 1, the direction in which the source drives its current.
cplx voltage(isource const& s, voltaic::solver::results const& r) {
    return complex_node(r, s.node(0)) - complex_node(r, s.node(1));
}

} // namespace

cplx isource::output_funcs::get_complex_voltage(voltaic::devices::device const& d,
                                                voltaic::solver::results const& r) {
    return voltage(as_isource(d), r);
}

// The solution is not consulted: an ideal source imposes its current, so the phasor follows from
// the parameters and the scale set by preprocess().
cplx isource::output_funcs::get_complex_current(voltaic::devices::device const& d,
                                                voltaic::solver::results const&) {
    return as_isource(d).instance_phasor();
}

cplx isource::output_funcs::get_complex_reverse_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const&) {
    return -as_isource(d).instance_phasor();
}

// Without conjugation the phases add: 2 V at 0 degrees and 3 A at 90 degrees give 6 at 90 degrees.
// inductor's complex power conjugates the current, so the two are not directly comparable.
cplx isource::output_funcs::get_complex_power(voltaic::devices::device const& d,
                                              voltaic::solver::results const& r) {
    isource const& s = as_isource(d);
    return voltage(s, r) * s.instance_phasor();
}

} // namespace voltaic::plugin::device
