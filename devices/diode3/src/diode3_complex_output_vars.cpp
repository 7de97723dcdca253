// The readers of the diode3 small-signal outputs: phasors of the present frequency point.
#include "voltaic/devpack_diode3/diode3.h"

#include <voltaic/devpack_common/passive_support.h>

#include <voltaic/circuit/results.h>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using results = voltaic::solver::results;
using cplx = std::complex<double>;

namespace {

// The cast is unchecked, so the device passed in must be a diode3; another type would be undefined
// behaviour.
diode3 const& as_diode(vd::device const& d) {
    return static_cast<diode3 const&>(d);
}

// Taken from the internal anode, so the drop across the series resistance is left out. The
// conductance and the capacitance both act across this voltage.
cplx junction_phasor(diode3 const& d, results const& r) {
    return complex_node(r, d.node(diode3::csInternal)) - complex_node(r, d.node(diode3::csCathode));
}

} // namespace

cplx diode3::output_funcs::get_complex_dc_current(vd::device const& d, results const& r) {
    return as_diode(d).junction_conductance() * junction_phasor(as_diode(d), r);
}

// The factor jωC is purely imaginary, so this current leads the junction voltage by 90 degrees.
// With omega 1e6 and 1 pF its magnitude is 1e-6 A per volt.
cplx diode3::output_funcs::get_complex_cap_current(vd::device const& d, results const& r) {
    return cplx(0.0, r.omega * get_cap(d, r)) * junction_phasor(as_diode(d), r);
}

cplx diode3::output_funcs::get_complex_current(vd::device const& d, results const& r) {
    return get_complex_cap_current(d, r) + get_complex_dc_current(d, r);
}

cplx diode3::output_funcs::get_complex_reverse_current(vd::device const& d, results const& r) {
    return -get_complex_current(d, r);
}

cplx diode3::output_funcs::get_complex_power(vd::device const& d, results const& r) {
    return get_complex_current(d, r) * get_complex_voltage(d, r);
}

// Measured between the outer terminals, so unlike the internal voltage it includes the drop across
// the series resistance.
cplx diode3::output_funcs::get_complex_voltage(vd::device const& d, results const& r) {
    diode3 const& dd = as_diode(d);
    return complex_node(r, dd.node(csAnode)) - complex_node(r, dd.node(csCathode));
}

cplx diode3::output_funcs::get_complex_internal_voltage(vd::device const& d, results const& r) {
    return junction_phasor(as_diode(d), r);
}

} // namespace voltaic::plugin::device
