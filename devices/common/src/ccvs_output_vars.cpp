// The real output variables of the ccvs and the entries of both of its output tables. The
// current is the branch variable: one instance's current.
#include "voltaic/devpack_common/ccvs.h"

namespace voltaic::plugin::device {

using rs = voltaic::solver::results;
using dev = voltaic::devices::device;

double ccvs::output_funcs::get_current(dev const& d, rs const& r) { return real_node(r, d.node(2)); }
double ccvs::output_funcs::get_reverse_current(dev const& d, rs const& r) { return -get_current(d, r); }
double ccvs::output_funcs::get_voltage(dev const& d, rs const& r) { return slot_difference(d, r, 0, 1); }
double ccvs::output_funcs::get_power(dev const& d, rs const& r) { return get_current(d, r) * get_voltage(d, r); }
double ccvs::output_funcs::get_control_current(dev const& d, rs const& r) { return real_node(r, d.node(3)); }

void declare_ccvs_outputs(granite::circuit::device_info::manifest& m)
{
    using lo = ccvs::output_funcs;
    declare_linear_controlled_outputs(
        m, {&lo::get_current, &lo::get_reverse_current, &lo::get_voltage, &lo::get_power, &lo::get_control_current,
            nullptr},
        {&lo::get_complex_current, &lo::get_complex_reverse_current, &lo::get_complex_voltage,
         &lo::get_complex_power, &lo::get_complex_control_current, nullptr},
        true, false);
}

} // namespace voltaic::plugin::device
