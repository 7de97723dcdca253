// The real output variables of the cccs and the entries of both of its output tables. Its
// current is the total of the m instances.
#include "voltaic/devpack_common/cccs.h"

#include <granite/circuit/flattened/device_info/manifest.h>

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

double cccs::output_funcs::get_current(dev const& d, rs const& r)
{
    return static_cast<cccs const&>(d).total_gain() * real_node(r, d.node(2));
}
double cccs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double cccs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double cccs::output_funcs::get_power(dev const& d, rs const& r) { return get_current(d, r) * get_voltage(d, r); }
double cccs::output_funcs::get_control_current(dev const& d, rs const& r) { return real_node(r, d.node(2)); }

void declare_cccs_outputs(granite::circuit::device_info::manifest& m)
{
    using lo = cccs::output_funcs;
    declare_linear_controlled_outputs(
        m, {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power, &lo::get_control_current,
            nullptr},
        {&lo::get_complex_current, &lo::get_complex_reverse_current, &lo::get_complex_voltage,
         &lo::get_complex_power, &lo::get_complex_control_current, nullptr},
        false, false);
}

} // namespace voltaic::plugin::device
