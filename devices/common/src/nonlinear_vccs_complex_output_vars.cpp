// The complex output variables of the nonlinear vccs (plain complex products, no conjugate).
#include "voltaic/devpack_common/nonlinear_vccs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

cplx nonlinear_vccs::output_funcs::get_complex_current(dev const& d, rs const& r)
{
    // The cast is unchecked: d has to be a nonlinear_vccs, or the behaviour is undefined.
    return static_cast<nonlinear_vccs const&>(d).get_ac_current(r);
}
cplx nonlinear_vccs::output_funcs::get_complex_reverse_current(dev const& d, rs const& r)
{
    // Built on the forward current, so the two cancel exactly.
    return -get_complex_current(d, r);
}
cplx nonlinear_vccs::output_funcs::get_complex_voltage(dev const& d, rs const& r)
{
    return complex_slot_difference(d, r, 0, 1);
}
cplx nonlinear_vccs::output_funcs::get_complex_power(dev const& d, rs const& r)
{
    // Without a conjugate, a voltage of j and a current of j give -1, not 1.
    return get_complex_voltage(d, r) * get_complex_current(d, r);
}

} // namespace voltaic::plugin::device
