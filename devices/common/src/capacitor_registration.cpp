// What the capacitor kind tells the device registry when the plug-in loads.
#include "voltaic/devpack_common/capacitor.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/devices_impl/scope_check.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <voltaic/devices/ac_evaluation.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace gi = granite::circuit::devices_impl;

namespace {

// Declares the model and instance parameters under csType, the key that get_model_table and
// get_parameter_table look up. In each chain a ("name", id) call opens an entry, and the calls
// after it, such as def, unit or range_lower, describe that entry until the next name. Moving a
// line across a name therefore attaches it to a different parameter. The '[' marks a lower bound
// that is itself allowed.
void declare_tables() {
    std::string const micron = "micron";
    // Defaults here reach the device through get_double_parameter, while is_user_parameter tells a
    // default from a value on the card. That matters for tnom, whose default of 27 preprocess
    // passes over in favour of the global option. The alias "c" names scale, so on a model card it
    // is a plain factor and not a capacitance in farads, unlike "c" on an instance. Both "scalec"
    // and "c" therefore satisfy the model preprocessor's check for a user-set SCALE.
    gc::devices::add_model_parameters(capacitor::csType)("tc1", capacitor::evModTc1)
        .def(0.0)
        .unit("farads/K")
        .description("First-order temperature coeff")("tc2", capacitor::evModTc2)
        .def(0.0)
        .unit("farads/K^2")
        .description("Second-order temperature coeff")("cj", capacitor::evModCj)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("farads/micron^2")
        .description("The junction bottom capacitance")("cjsw", capacitor::evModCjsw)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("farads/micron")
        .description("The sidewall junction capacitances")("defw", capacitor::evModDefw)
        .def(1.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("The default width")("narrow", capacitor::evModNarrow)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("The narrowing effect coefficient")("scale", capacitor::evModScale)
        .def(1.0)
        .range_lower('[', 0.0)
        .description("The scaling factor")("tnom", capacitor::evModTnom)
        .def(27.0)
        .range_lower('[', -300.0)
        .unit("celsius")
        .description("the nominal temperature")("wmin", capacitor::evModWmin)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("the minimum device width allowed")("wmax", capacitor::evModWmax)
        .def(1e30)
        .unit(micron)
        .description("the maximum device width allowed")("lmin", capacitor::evModLmin)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("the minimum device length allowed")("lmax", capacitor::evModLmax)
        .def(1e30)
        .unit(micron)
        .description("the maximum device length allowed")("tempmin", capacitor::evModTempmin)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")
        .description("the minimum temperature allowed")("tempmax", capacitor::evModTempmax)
        .def(1e30)
        .range_lower('[', -300.0)
        .unit("C")
        .description("the maximum temperature allowed")("vmax", capacitor::evModVmax)
        .def(1e30)
        .unit("volts")
        .description("the maximum voltage allowed")("vc1", capacitor::evModVc1)
        .def(0.0)
        .description("voltage coefficient")("vc2", capacitor::evModVc2)
        .def(0.0)
        .description("voltage coefficient")("t_abs", capacitor::evModTAbs)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")("t_rel_global", capacitor::evModTRelGlobal)
        .def(0.0)
        .unit("C")
        .alias("t_measured", "tnom")
        .alias("vc", "vc1")
        .alias("c", "scale")
        .alias("scalec", "scale")
        .alias("etch", "narrow")
        .alias("cox", "cj")
        .finish();
    // Real defaults come from csRealDefaults, the same array that value_slots_of passes on, so a
    // changed default stays consistent in both places. Only charge takes a literal default: it is
    // an integer flag limited to 0 and 1, and its id belongs to the integer values, not the real
    // ones. A multiplicity below 1 is outside the declared range, while exactly 1 is allowed.
    gc::devices::add_instance_parameters(capacitor::csType)("c", capacitor::evC)
        .def(capacitor::csRealDefaults[capacitor::evC])
        .unit("farads")
        .description("Capacitor value")("tc1", capacitor::evTc1)
        .def(capacitor::csRealDefaults[capacitor::evTc1])
        .unit("farads/K")
        .description("First-order temperature coeff")("tc2", capacitor::evTc2)
        .def(capacitor::csRealDefaults[capacitor::evTc2])
        .unit("farads/K^2")
        .description("Second-order temperature coeff")("w", capacitor::evW)
        .def(capacitor::csRealDefaults[capacitor::evW])
        .range_lower('[', 0.0)
        .unit("microns")
        .description("dimension of width")("l", capacitor::evL)
        .def(capacitor::csRealDefaults[capacitor::evL])
        .range_lower('[', 0.0)
        .unit("microns")
        .description("dimension of length")("ic", capacitor::evIc)
        .def(capacitor::csRealDefaults[capacitor::evIc])
        .unit("volts")
        .description("initial voltage across the capacitor")("temp", capacitor::evTemp)
        .def(capacitor::csRealDefaults[capacitor::evTemp])
        .unit("C")
        .description("temperature")("trise", capacitor::evTrise)
        .def(capacitor::csRealDefaults[capacitor::evTrise])
        .unit("C")("area", capacitor::evArea)
        .def(capacitor::csRealDefaults[capacitor::evArea])
        .range_lower('[', 0.0)
        .unit("sq. microns")
        .description("area")("m", capacitor::evM)
        .def(capacitor::csRealDefaults[capacitor::evM])
        .range_lower('[', 1.0)
        .description("Multiplicity factor")("perimeter", capacitor::evPerimeter)
        .def(capacitor::csRealDefaults[capacitor::evPerimeter])
        .range_lower('[', 0.0)
        .unit("microns")
        .description("perimeter")("charge", capacitor::evCharge)
        .def(0)
        .range(0, 1)
        .unit("")
        .description("nonlinear charge flag")("pparam", capacitor::evPparam)
        .def(capacitor::csRealDefaults[capacitor::evPparam])
        .unit("")
        .description("multiply factor for capacitance")
        .alias("a", "area")
        .alias("mi", "m")
        .finish();
}

// Fills two separate tables, one of real-valued functions and one of complex ones for small-signal
// results. The shared names v, i, p and q point to a different function in each, so a new quantity
// needs an entry in each table where it should be available.
void declare_outputs(gd::manifest& m) {
    using co = capacitor::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    {
        add_terminal_outputs(m.real_outputs, &co::get_current, &co::get_reverse_current,
                             &co::get_power, "power dissipated by capacitor");
        builder vars(m.real_outputs, builder::evVariable);
        // Capacitance, tk and vt appear only among the real outputs: they come from the device's
        // own state and have no complex counterpart.
        add_output(vars, "c", &co::get_capacitance, "farads", "capacitance", "value");
        add_output(vars, "v", &co::get_voltage, "volts", "voltage across capacitor", "voltage");
        add_output(vars, "i", &co::get_current, "amps", "current through capacitor", "current");
        add_output(vars, "p", &co::get_power, "watts", "power dissipated by capacitor");
        add_output(vars, "q", &co::get_charge, "coulombs", "charge on capacitor");
        add_output(vars, "tk", &co::get_tk, "Kelvin", "Kelvin temperature");
        add_output(vars, "vt", &co::get_vt, "volts", "thermal voltage");
        vars.finish_parameter();
    }
    {
        add_terminal_outputs(m.complex_outputs, &co::get_complex_current,
                             &co::get_complex_reverse_current, &co::get_complex_power,
                             "power dissipated by capacitor");
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", &co::get_complex_voltage, "volts", "voltage across capacitor");
        add_output(vars, "i", &co::get_complex_current, "amps", "current through capacitor");
        add_output(vars, "p", &co::get_complex_power, "watts", "power dissipated by capacitor");
        add_output(vars, "q", &co::get_complex_charge, "coulombs", "charge on capacitor");
        vars.alias("vstress", "v");
    }
}

// Voltage coefficients on the model, the charge flag, or a capacitance that is an expression
// of circuit quantities make a nonlinear capacitor.
gi::scope_check_group nonlinear_check() {
    using param = gi::scope_check_param;
    // Both tests read the model card. They look for a value other than zero, so writing vc1=0
    // explicitly still leaves the capacitor linear.
    gi::scope_check_group coefficients(gi::scope_check_group::evOr);
    coefficients.add_check(param(gi::scope_check::evModel, "vc1", param::evNotEqual, 0.0))
        .add_check(param(gi::scope_check::evModel, "vc2", param::evNotEqual, 0.0));
    // The instance side: either the charge flag is set, or c is written as an expression. The
    // second test looks at the form of c, not at a number.
    gi::scope_check_group instance(gi::scope_check_group::evOr);
    instance.add_check(param(gi::scope_check::evInstance, "charge", param::evNotEqual, 0.0))
        .add_check(gi::scope_check_expression(gi::scope_check::evInstance, "c"));
    // Either group is enough. With vc1 = 0, vc2 = 0 and charge = 1 the first group fails, the
    // second holds, and the device counts as nonlinear.
    gi::scope_check_group tree(gi::scope_check_group::evOr);
    tree.add_check(coefficients).add_check(instance);
    return tree;
}

} // namespace

// Makes the capacitor known to the registry: its class, groups, parameter tables, outputs and
// checks. Everything is filed under csType, so each call must use that same key for lookups to
// find the whole set.
void capacitor::init_device() {
    gc::devices::register_device<capacitor>(csType);
    // Plain value arrays per type: what set-up stores reads back unchanged.
    voltaic::devices::declare_values_read_back_as_set(typeid(capacitor),
                                                      &capacitor::value_slots_of);
    voltaic::devices::ac_evaluation::note<capacitor>(csType);
    // Must name the same kind that get_reducer_device_type returns, so that the registry and the
    // device agree on how it is reduced.
    gc::devices::register_reducer_device(gc::reducer::evCapacitor, csType);
    for (char const* group : {"linear", "dynamic", "initial_value"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_tables();
    // Bound by reference so that the name, pins and outputs set below land in the registry's own
    // manifest; a copy would be lost on return.
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "CAPACITOR";
    declare_two_pins(m);
    declare_outputs(m);
    // Ties the check to the type name nonlinear_capacitor. This class handles the linear case
    // only: its single stamp uses one fixed capacitance and takes no account of vc1, vc2 or the
    // charge flag.
    gc::devices::add_nonlinear_check(csType, "nonlinear_capacitor", nonlinear_check());
    // Registers the card-level check, which works on a model alone. Rules that need instance
    // values, such as C against geometry, stay in capacitor::error_checking.
    gc::devices::register_model_preprocessor<capacitor_model_preprocessor>(csType);
}

} // namespace voltaic::plugin::device
