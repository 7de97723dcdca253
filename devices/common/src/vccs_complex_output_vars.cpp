// The complex output variables of the vccs: the same quantities from the small-signal
// solution (plain complex products, no conjugate).
#include "voltaic/devpack_common/vccs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

cplx vccs::output_funcs::get_complex_current(dev const& d, rs const& r)
{
    return static_cast<vccs const&>(d).total_gain() * complex_slot_difference(d, r, 2, 3);
}
cplx vccs::output_funcs::get_complex_reverse_current(dev const& d, rs const& r) { return -get_complex_current(d, r); }
cplx vccs::output_funcs::get_complex_voltage(dev const& d, rs const& r) { return complex_slot_difference(d, r, 0, 1); }
cplx vccs::output_funcs::get_complex_power(dev const& d, rs const& r)
{
    return get_complex_current(d, r) * get_complex_voltage(d, r);
}
cplx vccs::output_funcs::get_complex_control_voltage(dev const& d, rs const& r)
{
    return complex_slot_difference(d, r, 2, 3);
}
cplx vccs::output_funcs::complex_controlling_node(dev const& /*d*/, rs const& /*r*/) { return {0.0, 0.0}; }

} // namespace voltaic::plugin::device
