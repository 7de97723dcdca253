// The real output variables of the vcvs and the entries of both of its output tables. The
// current is the branch variable: one instance's current.
#include "voltaic/plugin/device/vcvs.h"

#include <granite/circuit/device_info/manifest.h>
#include <granite/circuit/device_info/table_builders.h>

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
    using builder = granite::circuit::device_info::output_parameter_table_easy_init;
    for (bool const complex_table : {false, true}) {
        auto& table = complex_table ? m.complex_outputs : m.real_outputs;
        add_pin_currents(table,
                         {{"p", &lo::get_current, &lo::get_complex_current, "current", true},
                          {"n", &lo::get_reverse_current, &lo::get_complex_reverse_current, "reverse current", false},
                          {"cp", &lo::controlling_node, &lo::complex_controlling_node, nullptr, false},
                          {"cn", &lo::controlling_node, &lo::complex_controlling_node, nullptr, false}},
                         complex_table);
        if (complex_table) {
            add_power_entry(table, &lo::get_complex_power);
        } else {
            add_power_entry(table, &lo::get_power);
        }
        builder vars(table, builder::evVariable);
        if (complex_table) {
            add_output(vars, "v", &lo::get_complex_voltage, "volts", "voltage");
            add_output(vars, "i", &lo::get_complex_current, "amps", "current");
            add_output(vars, "p", &lo::get_complex_power, "watts", "power dissipated");
            add_output(vars, "cv", &lo::get_complex_control_voltage, "volts", "control voltage");
        } else {
            add_output(vars, "v", &lo::get_voltage, "volts", "voltage", "voltage");
            add_output(vars, "i", &lo::get_current, "amps", "current", "current");
            add_output(vars, "p", &lo::get_power, "watts", "power dissipated");
            add_output(vars, "cv", &lo::get_control_voltage, "volts", "control voltage");
        }
        vars.finish_parameter();
    }
}

} // namespace voltaic::plugin::device
