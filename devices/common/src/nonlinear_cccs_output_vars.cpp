// The real output variables of the nonlinear cccs: the current of the m instances.
#include "voltaic/devpack_common/nonlinear_cccs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

double nonlinear_cccs::output_funcs::get_current(dev const& d, rs const& /*r*/)
{
    return static_cast<nonlinear_cccs const&>(d).output_current;
}
double nonlinear_cccs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double nonlinear_cccs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double nonlinear_cccs::output_funcs::get_power(dev const& d, rs const& r)
{
    return get_voltage(d, r) * get_current(d, r);
}

} // namespace voltaic::plugin::device
