// What the resistor kind tells the device registry when the plug-in loads.
#include "voltaic/devpack_common/resistor.h"

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/device_info/table_builders.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/devices_impl/scope_check.h>
#include <granite/circuit/flattened/parameter_table.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <voltaic/devices/ac_evaluation.h>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace gi = granite::circuit::devices_impl;

namespace {

// Builds the model card's parameter table as one chained expression. Each call with a name and an
// id opens an entry, and the def, unit, range_lower and description calls after it apply to that
// entry until the next name opens another. A line therefore can't be moved on its own: placed
// after the next name, it would change a different parameter. The id is the slot through which the
// resistor code finds the value, so name and id must stay paired.
void declare_model_table() {
    // One shared string for the unit of the widths, lengths and other geometric offsets, so they
    // can't drift apart in spelling.
    std::string const micron = "micron";
    std::string const noise_exp = "Exponent used in flicker noise calculation.";
    // The aliases at the end of the chain let a card use a second name for an entry declared
    // above. On a model card "r" means "scale", a factor with default 1.0, whereas on an instance
    // "r" is the resistance itself. Each alias target has to be the exact name of an entry in this
    // table, so renaming an entry means changing its aliases too.
    gc::devices::add_model_parameters(resistor::csType)("tc1", resistor::evModTc1)
        .def(0.0)
        .unit("ohm/K")
        .description("First-order temperature coeff")("tc2", resistor::evModTc2)
        .def(0.0)
        .unit("ohm/K^2")
        .description("Second-order temperature coeff")("rsh", resistor::evModRsh)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("The sheet resistance")("defw", resistor::evModDefw)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("The default width")("defl", resistor::evModDefl)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("The default length")("narrow", resistor::evModNarrow)
        .def(0.0)
        .unit(micron)
        .description("The narrowing effect coefficient")("scale", resistor::evModScale)
        .def(1.0)
        .range_lower('[', 0.0)
        .description("The scaling factor")("tnom", resistor::evModTnom)
        .def(27.0)
        .range_lower('[', -300.0)
        .unit("celsius")
        .description("the nominal temperature")("wmin", resistor::evModWmin)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("the minimum device width allowed")("wmax", resistor::evModWmax)
        .def(1e30)
        .unit(micron)
        .description("the maximum device width allowed")("lmin", resistor::evModLmin)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit(micron)
        .description("the minimum device length allowed")("lmax", resistor::evModLmax)
        .def(1e30)
        .unit(micron)
        .description("the maximum device length allowed")("tempmin", resistor::evModTempmin)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("celsius")
        .description("the minimum temperature allowed")("tempmax", resistor::evModTempmax)
        .def(1e30)
        .range_lower('[', -300.0)
        .unit("celsius")
        .description("the maximum temperature allowed")("rth", resistor::evModRth)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("The thermal resistance")("cth", resistor::evModCth)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("farads")
        .description("The thermal capacitance")("wr", resistor::evModWr)
        .def(0.0)
        .unit(micron)
        .description("The reduction in width from side etching")("lr", resistor::evModLr)
        .def(0.0)
        .unit(micron)
        .description("The reduction in length from side etching")("af", resistor::evModAf)
        .def(2.0)
        .range_lower('[', 0.0)
        .description(noise_exp)("ef", resistor::evModEf)
        .def(1.0)
        .range_lower('[', 0.0)
        .description(noise_exp)("kf", resistor::evModKf)
        .def(0.0)
        .range_lower('[', 0.0)
        .description(noise_exp)("kftc", resistor::evModKftc)
        .def(0.0)
        .description("Temperature coefficient to scale KF ")("wdexp", resistor::evModWdexp)
        .def(0.0)
        .range_lower('[', 0.0)
        .description("Flicker (1/f) noise W exponent")("ldexp", resistor::evModLdexp)
        .def(0.0)
        .range_lower('[', 0.0)
        .description("Flicker (1/f) noise L exponent")("weexp", resistor::evModWeexp)
        .def(1.0)
        .range_lower('[', 0.0)
        .description("Flicker (1/f) noise W effective exponent")("leexp", resistor::evModLeexp)
        .def(1.0)
        .range_lower('[', 0.0)
        .description("Flicker (1/f) noise L effective exponent")("noise", resistor::evModNoise)
        .def(1.0)
        .range(0.0, 1.0)
        .description("noise flag")("jmax", resistor::evModJmax)
        .def(1e30)
        .description("Maximum current density (amps/micron width) allowed")("t_abs",
                                                                            resistor::evModTAbs)
        .def(-300.0)
        .range_lower('[', -300.0)
        .unit("C")("t_rel_global", resistor::evModTRelGlobal)
        .def(0.0)
        .unit("C")
        .alias("t_measured", "tnom")
        .alias("r", "scale")
        .alias("scaler", "scale")
        .alias("etch", "wr")
        .alias("etchl", "lr")
        .alias("fexp", "ef")
        .alias("wf", "weexp")
        .alias("lf", "leexp")
        .finish();
}

// Builds the instance table by the same chaining as the model table. Several names, such as tc1,
// tc2, rth, cth and noise, exist in both tables but under separate ids: evTc1 here, evModTc1
// there. Mixing the two id families would read the wrong slot.
void declare_instance_table() {
    // Defaults come from csRealDefaults, indexed by the parameter's own id, so the table and other
    // users of that array agree on what an omitted value is. The flags heat and noise are written
    // as the integer 1 with range 0 to 1, so both are on when left out; nonlinear_check relies on
    // that for heat. The range on m starts at 1.0, and "mi" and "dtemp" are second names for m and
    // trise.
    gc::devices::add_instance_parameters(resistor::csType)("r", resistor::evR)
        .def(resistor::csRealDefaults[resistor::evR])
        .unit("ohm")
        .description("Resistance value")("tc1", resistor::evTc1)
        .def(resistor::csRealDefaults[resistor::evTc1])
        .unit("ohm/K")
        .description("First-order temperature coeff")("tc2", resistor::evTc2)
        .def(resistor::csRealDefaults[resistor::evTc2])
        .unit("ohm/K^2")
        .description("Second-order temperature coeff")("w", resistor::evW)
        .def(resistor::csRealDefaults[resistor::evW])
        .range_lower('[', 0.0)
        .unit("micron")
        .description("The geometric width")("l", resistor::evL)
        .def(resistor::csRealDefaults[resistor::evL])
        .range_lower('[', 0.0)
        .unit("micron")
        .description("The geometric length")("temp", resistor::evTemp)
        .def(resistor::csRealDefaults[resistor::evTemp])
        .range_lower('[', -300.0)
        .unit("C")
        .description("The resistor temperature")("trise", resistor::evTrise)
        .def(resistor::csRealDefaults[resistor::evTrise])
        .unit("C")("rth", resistor::evRth)
        .def(resistor::csRealDefaults[resistor::evRth])
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("The thermal resistance")("cth", resistor::evCth)
        .def(resistor::csRealDefaults[resistor::evCth])
        .range_lower('[', 0.0)
        .unit("farads")
        .description("The thermal capacitance")("heat", resistor::evHeat)
        .def(1)
        .range(0, 1)
        .unit("")
        .description("self-heating flag")("noise", resistor::evNoise)
        .def(1)
        .range(0, 1)
        .unit("")
        .description("noise flag")("m", resistor::evM)
        .def(resistor::csRealDefaults[resistor::evM])
        .range_lower('[', 1.0)
        .unit("")
        .description("Multiplicity factor")("pparam", resistor::evPparam)
        .def(resistor::csRealDefaults[resistor::evPparam])
        .unit("")
        .description("multiply factor for resistance")
        .alias("mi", "m")
        .alias("dtemp", "trise")
        .finish();
}

} // namespace

// Fills the real outputs first, then the complex ones, then the noise tables. With
// self_heating_and_noise false the result is the same list without tsat and without any noise
// entry, for a kind of device that shares these readers but has neither feature. The readers are
// static functions taken by address, so nothing here depends on a particular resistor instance.
void resistor::declare_outputs(gd::manifest& m, bool self_heating_and_noise) {
    using ro = resistor::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    // The same text describes power in the terminal outputs and in the variable lists of both
    // tables.
    std::string const power = "power dissipated by resistor";
    add_terminal_outputs(m.real_outputs, &ro::get_current, &ro::get_reverse_current, &ro::get_power,
                         power);
    // Tables that read a current or power of many resistors at every point take these.
    voltaic::output::register_direct_reader(&ro::get_current, &ro::direct_current);
    voltaic::output::register_direct_reader(&ro::get_power, &ro::direct_power);
    {
        // The block limits the builder's life to this list, so it is gone before the complex table
        // is started. finish_parameter has to follow the last output, because an entry stays
        // pending while its fields are being filled.
        builder vars(m.real_outputs, builder::evVariable);
        add_output(vars, "r", &ro::get_resistance, "ohms", "resistance", "value");
        add_output(vars, "g", &ro::get_conductance, "mhos", "conductance");
        add_output(vars, "v", &ro::get_voltage, "volts", "voltage across resistor", "voltage");
        add_output(vars, "i", &ro::get_current, "amps", "current through resistor", "current");
        add_output(vars, "j", &ro::get_current_density, "amps/width",
                   "current density in resistor");
        add_output(vars, "p", &ro::get_power, "watts", power, "power");
        add_output(vars, "t", &ro::get_temperature, "Celsius", "temperature", "temp");
        add_output(vars, "tk", &ro::get_tk, "Kelvin", "total temperature in kelvin");
        add_output(vars, "vt", &ro::get_vt, "volts", "thermal voltage");
        add_output(vars, "dt", &ro::get_dtsh, "Celsius", "delta temperature from self-heating");
        // The saturation temperature is the one variable that depends on the flag; dt, just above,
        // is listed either way.
        if (self_heating_and_noise) {
            add_output(vars, "tsat", &ro::get_tsat, "Celsius",
                       "saturation temperature for self-heating");
        }
        vars.finish_parameter();
    }
    add_terminal_outputs(m.complex_outputs, &ro::get_complex_current,
                         &ro::get_complex_reverse_current, &ro::get_complex_power, power);
    {
        // The complex list is shorter than the real one: it has v, i, j and p, while resistance,
        // conductance and the temperature values have real readers only. An output added to the
        // real list therefore doesn't appear here by itself.
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", &ro::get_complex_voltage, "volts", "voltage across resistor");
        add_output(vars, "i", &ro::get_complex_current, "amps", "current through resistor");
        add_output(vars, "j", &ro::get_complex_current_density, "amps/square",
                   "current density in resistor");
        add_output(vars, "p", &ro::get_complex_power, "watts", power);
        vars.finish_parameter();
    }
    // Leaving here is harmless to the tables above, since both variable lists have already been
    // finished. Anything added below this point is skipped for callers that pass false.
    if (!self_heating_and_noise) {
        return;
    }
    using rn = resistor::noise;
    // Noise contributions go into the complex table, in two groups of their own: once as current
    // densities and once as voltage densities. The names "th" and "fn" can repeat because each
    // group has its own builder kind, and the reader's suffix, _i or _v, must match the group.
    builder currents(m.complex_outputs, builder::evNoiseCurrent);
    add_noise_output(currents, "th", &rn::get_th_i, "amp^2/hz", "thermal noise");
    add_noise_output(currents, "fn", &rn::get_fn_i, "amp^2/hz", "flicker noise", true);
    currents.finish_parameter();
    builder voltages(m.complex_outputs, builder::evNoiseVoltage);
    add_noise_output(voltages, "th", &rn::get_th_v, "volt^2/hz", "thermal noise");
    add_noise_output(voltages, "fn", &rn::get_fn_v, "volt^2/hz", "flicker noise", true);
    // The total is offered only as a voltage density; the current group lists just the two
    // separate contributions.
    add_noise_output(voltages, "total", &rn::get_total, "volt^2/hz", "total noise");
    voltages.finish_parameter();
}

namespace {

// A resistor whose value is an expression of circuit quantities, or that heats itself (a
// nonzero rth on the instance, or on the model when the instance leaves rth out, and heat
// not turned off), is a nonlinear resistor.
gi::scope_check_group nonlinear_check() {
    using param = gi::scope_check_param;
    // True when self-heating is switched on, either by an instance value of heat other than 0 or
    // by leaving heat out while its default is nonzero. Each group in this function is completely
    // filled before it is added to its parent; keep that order, so the parent gets the finished
    // condition.
    gi::scope_check_group heat_asked(gi::scope_check_group::evOr);
    // Covers an instance that doesn't mention heat. The instance table gives heat a default of 1,
    // so omission counts as on. If that default became 0, this branch would turn false without any
    // change here.
    gi::scope_check_group heat_default(gi::scope_check_group::evAnd);
    heat_default.add_check(param(gi::scope_check::evInstance, "heat", param::evNotAvailable, 0.0))
        .add_check(gi::scope_check_defaults(resistor::csType, gi::scope_check::evInstance, "heat",
                                            gi::scope_check_defaults::evAny, param::evNotEqual,
                                            0.0));
    // An instance with heat=0 fails both branches: heat is available, so the default isn't
    // consulted, and its value equals 0. No thermal resistance can then make it self-heating.
    heat_asked.add_check(heat_default)
        .add_check(param(gi::scope_check::evInstance, "heat", param::evNotEqual, 0.0));
    // The model's rth counts only if the instance has none. With rth=0 on the instance and rth=40
    // on the model, this group is false because the instance value is available, and the test for
    // a nonzero instance value is false as well, so the resistor isn't self-heating.
    gi::scope_check_group rth_model(gi::scope_check_group::evAnd);
    rth_model.add_check(param(gi::scope_check::evInstance, "rth", param::evNotAvailable, 0.0))
        .add_check(param(gi::scope_check::evModel, "rth", param::evNotEqual, 0.0));
    gi::scope_check_group rth_given(gi::scope_check_group::evOr);
    rth_given.add_check(param(gi::scope_check::evInstance, "rth", param::evNotEqual, 0.0))
        .add_check(rth_model);
    // Both halves are needed. With rth=50 on the instance and heat omitted, heat_asked holds
    // through the default and rth_given through the instance value, so the check succeeds. With no
    // rth anywhere, heat=1 alone isn't enough.
    gi::scope_check_group self_heating(gi::scope_check_group::evAnd);
    self_heating.add_check(heat_asked).add_check(rth_given);
    // Either reason suffices: an r given as an expression makes the resistor nonlinear even when
    // heat is 0.
    gi::scope_check_group tree(gi::scope_check_group::evOr);
    tree.add_check(self_heating)
        .add_check(gi::scope_check_expression(gi::scope_check::evInstance, "r"));
    return tree;
}

} // namespace

// Declares the pins in the order p, n, b, each with the terminal name shown for it. Calling the
// builder with a name opens the pin, and pending() then gives access to that same pin, so the
// terminal must be set before the next name is opened.
void resistor::declare_pins(gd::manifest& m) {
    gd::pin_table_easy_init pins(m.pins);
    for (auto const& [name, terminal] :
         {std::pair{"p", "n+"}, std::pair{"n", "n-"}, std::pair{"b", "bulk"}}) {
        pins(name);
        pins.pending().terminal = terminal;
    }
    pins.finish_pin();
    // This has to be the name of a pin declared above; renaming "p" there means renaming it here.
    m.default_current_pin = "p";
}

// Makes the resistor known to the registry when the plug-in loads. The class is registered first;
// the groups, parameter tables, manifest, nonlinear check and model preprocessor are then filed
// under the same csType, so they all describe one kind of device.
void resistor::init_device() {
    gc::devices::register_device<resistor>(csType);
    // Plain value arrays per type: what set-up stores reads back unchanged.
    voltaic::devices::declare_values_read_back_as_set(typeid(resistor), &resistor::value_slots_of);
    voltaic::devices::ac_evaluation::note<resistor>(csType);
    gc::devices::register_reducer_device(gc::reducer::evResistor, csType);
    for (char const* group : {"linear", "static", "noisy"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_model_table();
    declare_instance_table();
    // The manifest is held by reference, so the calls below fill the registry's own entry. A copy
    // would leave the registry without pins or outputs.
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "RESISTOR";
    gd::pin_table_easy_init pins(m.pins);
    declare_pins(m);
    declare_outputs(m, true);
    // The type is in the "linear" group by default; this check names the condition under which a
    // particular instance is to be treated as "nonlinear_resistor" instead.
    gc::devices::add_nonlinear_check(csType, "nonlinear_resistor", nonlinear_check());
    gc::devices::register_model_preprocessor<resistor_model_preprocessor>(csType);
}

} // namespace voltaic::plugin::device
