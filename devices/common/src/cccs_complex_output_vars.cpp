// The complex output variables of the cccs (plain complex products, no conjugate).
#include "voltaic/devpack_common/cccs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;
using cplx = std::complex<double>;

cplx cccs::output_funcs::get_complex_current(dev const& d, rs const& r)
{
    // The unchecked cast requires d to be a cccs. Slot 2 is the controlling branch current: a
    // total gain of 2 and a control of 1+1j give 2+2j.
    return static_cast<cccs const&>(d).total_gain() * complex_node(r, d.node(2));
}
cplx cccs::output_funcs::get_complex_reverse_current(dev const& d, rs const& r) { return -get_complex_current(d, r); }
cplx cccs::output_funcs::get_complex_voltage(dev const& d, rs const& r) { return complex_slot_difference(d, r, 0, 1); }
cplx cccs::output_funcs::get_complex_power(dev const& d, rs const& r)
{
    // With no conjugate the phases add: a current of 1j and a voltage of 1j give -1.
    return get_complex_current(d, r) * get_complex_voltage(d, r);
}
cplx cccs::output_funcs::get_complex_control_current(dev const& d, rs const& r) { return complex_node(r, d.node(2)); }

} // namespace voltaic::plugin::device
