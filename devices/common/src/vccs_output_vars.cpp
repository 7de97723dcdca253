// The real output variables of the vccs and the entries of both of its output tables.
#include "voltaic/devpack_common/vccs.h"

#include <granite/circuit/flattened/device_info/manifest.h>

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

// The total current of the m instances, also with a branch node.
double vccs::output_funcs::get_current(dev const& d, rs const& r)
{
    return static_cast<vccs const&>(d).total_gain() * slot_difference(d, r, 2, 3);
}
double vccs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double vccs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double vccs::output_funcs::get_power(dev const& d, rs const& r) { return get_current(d, r) * get_voltage(d, r); }
double vccs::output_funcs::get_control_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 2, 3); }
// The controlling pins carry no current.
double vccs::output_funcs::controlling_node(dev const& /*d*/, rs const& /*r*/) { return 0.0; }

void declare_vccs_outputs(granite::circuit::device_info::manifest& m)
{
    using lo = vccs::output_funcs;
    declare_linear_controlled_outputs(
        m,
        {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power, &lo::get_control_voltage,
         &lo::controlling_node},
        {&lo::get_complex_current, &lo::get_complex_reverse_current, &lo::get_complex_voltage,
         &lo::get_complex_power, &lo::get_complex_control_voltage, &lo::complex_controlling_node},
        false, true);
}

} // namespace voltaic::plugin::device
