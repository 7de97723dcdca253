// The complex output variables of the ccvs (plain complex products, no conjugate).
#include "voltaic/devpack_common/ccvs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

// Slot 2 is the device's own branch variable, so no gain is applied and the multiplicity does not
// show in the value.
cplx ccvs::output_funcs::get_complex_current(dev const& d, rs const& r) { return complex_node(r, d.node(2)); }
cplx ccvs::output_funcs::get_complex_reverse_current(dev const& d, rs const& r) { return -get_complex_current(d, r); }
cplx ccvs::output_funcs::get_complex_voltage(dev const& d, rs const& r) { return complex_slot_difference(d, r, 0, 1); }
cplx ccvs::output_funcs::get_complex_power(dev const& d, rs const& r)
{
    // Built from the current of one instance, so this is the power of one instance too.
    return get_complex_current(d, r) * get_complex_voltage(d, r);
}
// The controlling branch sits in slot 3 because the ccvs keeps its own branch in slot 2.
cplx ccvs::output_funcs::get_complex_control_current(dev const& d, rs const& r) { return complex_node(r, d.node(3)); }

} // namespace voltaic::plugin::device
