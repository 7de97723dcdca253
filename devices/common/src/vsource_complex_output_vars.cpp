// The voltage source's small-signal outputs: phasors of the complex solution, the power as
// the plain product of voltage and current.
#include "voltaic/devpack_common/vsource.h"

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace {

using cplx = std::complex<double>;

// The cast is unchecked, so these functions may be called only with a vsource. That holds as long
// as they are entered in this device type's own output table.
vsource const& as_vsource(voltaic::devices::device const& d) {
    return static_cast<vsource const&>(d);
}

// Subtracts the phasors as complex numbers. The difference of the two magnitudes would lose the
// phase: 1 and 1j differ by 1-1j, not by 0.
cplx voltage(vsource const& v, voltaic::solver::results const& r) {
    return complex_node(r, v.node(0)) - complex_node(r, v.node(1));
}

// Slot 2 is the branch node, so this is one instance's current without the multiplicity.
cplx current(vsource const& v, voltaic::solver::results const& r) {
    return complex_node(r, v.node(2));
}

} // namespace

cplx vsource::output_funcs::get_complex_voltage(voltaic::devices::device const& d,
                                                voltaic::solver::results const& r) {
    return voltage(as_vsource(d), r);
}

cplx vsource::output_funcs::get_complex_current(voltaic::devices::device const& d,
                                                voltaic::solver::results const& r) {
    return current(as_vsource(d), r);
}

cplx vsource::output_funcs::get_complex_reverse_current(voltaic::devices::device const& d,
                                                        voltaic::solver::results const& r) {
    return -current(as_vsource(d), r);
}

cplx vsource::output_funcs::get_complex_power(voltaic::devices::device const& d,
                                              voltaic::solver::results const& r) {
    vsource const& v = as_vsource(d);
    // A voltage of 2 and a current of 1j give 2j.
    return voltage(v, r) * current(v, r);
}

} // namespace voltaic::plugin::device
