// The hysteresis block's outputs: the output voltage, one instance's branch current and its
// power, real and complex.
#include "voltaic/devpack_isspice_cm/isspice_cm_hyst.h"

#include <voltaic/devpack_common/passive_support.h>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;
using out = isspice_cm_hyst::output_funcs;

// These static readers, stored as plain function pointers in the output tables, find a node
// through the device and take its value from the results, and the power readers multiply the other
// two.
double out::get_voltage(vd::device const& d, voltaic::solver::results const& r) {
    return real_node(r, d.node(isspice_cm_hyst::csOut));
}

// Counted into the block, so a block feeding a load from a positive output shows a negative
// current.
double out::get_current(vd::device const& d, voltaic::solver::results const& r) {
    return real_node(r, d.node(isspice_cm_hyst::csBranch));
}

double out::get_power(vd::device const& d, voltaic::solver::results const& r) {
    return get_voltage(d, r) * get_current(d, r);
}

std::complex<double> out::get_complex_voltage(vd::device const& d,
                                              voltaic::solver::results const& r) {
    return complex_node(r, d.node(isspice_cm_hyst::csOut));
}

std::complex<double> out::get_complex_current(vd::device const& d,
                                              voltaic::solver::results const& r) {
    return complex_node(r, d.node(isspice_cm_hyst::csBranch));
}

std::complex<double> out::get_complex_power(vd::device const& d,
                                            voltaic::solver::results const& r) {
    // The plain product, without a conjugate.
    return get_complex_voltage(d, r) * get_complex_current(d, r);
}

} // namespace voltaic::plugin::device
