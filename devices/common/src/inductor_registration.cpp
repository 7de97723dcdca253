// What the inductor kind tells the device registry when the plug-in loads.
#include "voltaic/devpack_common/inductor.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <voltaic/devices/ac_evaluation.h>

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;

namespace {

// Each parenthesised name and id opens a new parameter, and the calls chained after it describe
// that parameter until the next pair. The next pair often stands at the end of a description line,
// so a row inserted there must not split a description from its owner. For the instance table, the
// same enumerator serves as parameter id and as index into csRealDefaults, so enumerators and
// defaults have to be reordered together.
void declare_tables() {
    // The defaults make a neutral card: both temperature coefficients are 0, the scale is 1, and
    // tempmin starts at -300 C, which is below absolute zero, so it excludes no physical
    // temperature. In the alias call the new name comes first and the existing parameter second.
    gc::devices::add_model_parameters(inductor::csType)("tc1", inductor::evModTc1)
        .def(0.0)
        .unit("henries/K")
        .description("First-order temperature coeff")("tc2", inductor::evModTc2)
        .def(0.0)
        .unit("henries/K^2")
        .description("Second-order temperature coeff")("tnom", inductor::evModTnom)
        .def(27.0)
        .range_lower('[', -300.0)
        .unit("C")
        .description("the nominal temperature")("scale", inductor::evModScale)
        .def(1.0)
        .range_lower('[', 0.0)
        .description("The scaling factor")("tempmin", inductor::evModTempmin)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")
        .description("the minimum temperature allowed")("tempmax", inductor::evModTempmax)
        .def(static_cast<double>(std::numeric_limits<float>::max()))
        .range_lower('[', -300.0)
        .unit("C")
        .description("the maximum temperature allowed")("t_abs", inductor::evModTAbs)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")("t_rel_global", inductor::evModTRelGlobal)
        .def(0.0)
        .unit("C")
        .alias("t_measured", "tnom")
        .finish();
    // m below 1 is no number of inductors in parallel.
    gc::devices::add_instance_parameters(inductor::csType)("l", inductor::evL)
        .def(inductor::csRealDefaults[inductor::evL])
        .unit("henries")
        .description("Inductance value")("ic", inductor::evIc)
        .def(inductor::csRealDefaults[inductor::evIc])
        .unit("amp")
        .description("Initial current")("tc1", inductor::evTc1)
        .def(inductor::csRealDefaults[inductor::evTc1])
        .unit("henries/K")
        .description("First-order temperature coeff")("tc2", inductor::evTc2)
        .def(inductor::csRealDefaults[inductor::evTc2])
        .unit("henries/K^2")
        .description("Second-order temperature coeff")("temp", inductor::evTemp)
        .def(inductor::csRealDefaults[inductor::evTemp])
        .unit("C")
        .description("temperature")("trise", inductor::evTrise)
        .def(inductor::csRealDefaults[inductor::evTrise])
        .range_lower('[', -300.0)
        .unit("C")("m", inductor::evM)
        .def(inductor::csRealDefaults[inductor::evM])
        .range_lower('[', 1.0)
        .description("Multiplicity factor")("pparam", inductor::evPparam)
        .def(inductor::csRealDefaults[inductor::evPparam])
        .unit("")
        .description("multiply factor for inductor")
        .alias("mi", "m")
        .alias("induct", "l")
        .finish();
}

// Fills two separate tables, one for real results and one for complex ones. The names "v", "i" and
// "p" occur in both, so the table, not the name, decides which getter runs. Each builder sits in
// its own block and is closed with finish_parameter() before the next table is started.
void declare_outputs(gd::manifest& m) {
    using lo = inductor::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    {
        add_terminal_outputs(m.real_outputs, &lo::get_current, &lo::get_reverse_current,
                             &lo::get_power, "power dissipated by inductor");
        builder vars(m.real_outputs, builder::evVariable);
        // This output shares its name with the instance parameter "l" but not its value: the
        // getter returns the effective inductance divided by m.
        add_output(vars, "l", &lo::get_inductance, "henries", "inductance", "value");
        add_output(vars, "v", &lo::get_voltage, "volts", "voltage across inductor", "voltage");
        add_output(vars, "i", &lo::get_current, "amps", "current through inductor", "current");
        add_output(vars, "p", &lo::get_power, "watts", "power dissipated by inductor");
        add_output(vars, "ic", &lo::get_ic, "amps", "initial condition");
        // "t", "tk" and "vt" all derive from the same stored kelvin temperature, so they cannot
        // disagree with each other.
        add_output(vars, "t", &lo::get_temperature, "Celsius", "temperature");
        add_output(vars, "tk", &lo::get_tk, "Kelvin", "Kelvin temperature");
        add_output(vars, "vt", &lo::get_vt, "volts", "thermal voltage");
        vars.finish_parameter();
    }
    {
        add_terminal_outputs(m.complex_outputs, &lo::get_complex_current,
                             &lo::get_complex_reverse_current, &lo::get_complex_power,
                             "power dissipated by inductor");
        // Just voltage, current and power have a phasor form here; inductance, initial condition
        // and temperatures stay in the real table.
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", &lo::get_complex_voltage, "volts", "voltage across inductor");
        add_output(vars, "i", &lo::get_complex_current, "amps", "current through inductor");
        // The getter conjugates the current, so the real part is the average power for rms phasors
        // and the imaginary part is the reactive power.
        add_output(vars, "p", &lo::get_complex_power, "watts", "power dissipated by inductor");
        vars.finish_parameter();
    }
}

} // namespace

// Everything here is keyed by csType, so the type is registered first and its groups, parameter
// tables and outputs are attached to that key afterwards.
void inductor::init_device() {
    gc::devices::register_device<inductor>(csType);
    voltaic::devices::ac_evaluation::note<inductor>(csType);
    // Group names are plain strings, so the compiler does not catch a misspelt one.
    for (char const* group : {"linear", "dynamic", "initial_value"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_tables();
    // Bound by reference because the lines below fill the registry's own entry; a copy would take
    // the pins and outputs with it when this function returns.
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "INDUCTOR";
    declare_two_pins(m);
    declare_outputs(m);
    gc::devices::register_model_preprocessor<inductor_model_preprocessor>(csType);
}

} // namespace voltaic::plugin::device
