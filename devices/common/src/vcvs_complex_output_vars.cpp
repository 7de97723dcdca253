// The complex output variables of the vcvs (plain complex products, no conjugate).
#include "voltaic/devpack_common/vcvs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

// Slot 4 is the branch unknown. It holds one instance's current, since the multiplicity scales
// only the stamped column.
cplx vcvs::output_funcs::get_complex_current(dev const& d, rs const& r) { return complex_node(r, d.node(4)); }
cplx vcvs::output_funcs::get_complex_reverse_current(dev const& d, rs const& r) { return -get_complex_current(d, r); }
cplx vcvs::output_funcs::get_complex_voltage(dev const& d, rs const& r) { return complex_slot_difference(d, r, 0, 1); }
cplx vcvs::output_funcs::get_complex_power(dev const& d, rs const& r)
{
    // For a current of 1+2j and a voltage of 3+4j this gives -5+10j.
    return get_complex_current(d, r) * get_complex_voltage(d, r);
}
cplx vcvs::output_funcs::get_complex_control_voltage(dev const& d, rs const& r)
{
    return complex_slot_difference(d, r, 2, 3);
}
// A fixed zero, as the stamps put no entry in the rows of the controlling pins.
cplx vcvs::output_funcs::complex_controlling_node(dev const& /*d*/, rs const& /*r*/) { return {0.0, 0.0}; }

} // namespace voltaic::plugin::device
