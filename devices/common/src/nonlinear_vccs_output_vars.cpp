// The real output variables of the nonlinear vccs: the current of the m instances (through
// the branch variable when another device reads it).
#include "voltaic/devpack_common/nonlinear_vccs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

double nonlinear_vccs::output_funcs::get_current(dev const& d, rs const& r)
{
    auto const& s = static_cast<nonlinear_vccs const&>(d);
    return s.has_branch() ? s.values[evM] * real_node(r, s.node(2)) : s.current;
}
double nonlinear_vccs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double nonlinear_vccs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double nonlinear_vccs::output_funcs::get_power(dev const& d, rs const& r)
{
    return get_voltage(d, r) * get_current(d, r);
}

} // namespace voltaic::plugin::device
