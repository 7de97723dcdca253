// The real output variables of the vcvs and the entries of both of its output tables. The
// current is the branch variable: one instance's current.
#include "voltaic/devpack_common/vcvs.h"

#include <granite/circuit/flattened/device_info/manifest.h>

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

double vcvs::output_funcs::get_current(dev const& d, rs const& r) { return real_node(r, d.node(4)); }
double vcvs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double vcvs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double vcvs::output_funcs::get_power(dev const& d, rs const& r) { return get_current(d, r) * get_voltage(d, r); }
double vcvs::output_funcs::get_control_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 2, 3); }
double vcvs::output_funcs::controlling_node(dev const& /*d*/, rs const& /*r*/) { return 0.0; }

void declare_vcvs_outputs(granite::circuit::device_info::manifest& m)
{
    using lo = vcvs::output_funcs;
    declare_linear_controlled_outputs(
        m,
        {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power, &lo::get_control_voltage,
         &lo::controlling_node},
        {&lo::get_complex_current, &lo::get_complex_reverse_current, &lo::get_complex_voltage,
         &lo::get_complex_power, &lo::get_complex_control_voltage, &lo::complex_controlling_node},
        true, true);
}

} // namespace voltaic::plugin::device
