/*
 * Models a port as a voltage source in series with a resistance, joined at an inner node.
 * Preprocessing turns the parameters into the source value and the conductance of one instance,
 * node creation adds the branch and inner nodes, and stamping hands these values to the matrix by
 * address before scaling them by the multiplicity. The thermal noise belongs to the resistance, so
 * it sits between the positive terminal and the inner node. Registration at the end declares the
 * parameters and outputs that the rest reads by id.
 */
#include "voltaic/devpack_common/port.h"

#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/stamps.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/devices_impl/container.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>
#include <granite/circuit/flattened/topology/check.h>
#include <osprey/options.h>

#include <limits>

namespace voltaic::plugin::device {

namespace gc = granite::circuit;
namespace gd = granite::circuit::device_info;
namespace vd = voltaic::devices;

port::port() : vsource(3, 0, 0, 0, 0) {}

std::uint64_t port::get_self_size() const {
    return sizeof(port);
}

// Returns the shared table for this type, the one declare_parameters fills during init_device.
gc::parameter_table const* port::get_parameter_table() {
    return &gc::devices::get_instance_parameter_table(csType);
}

// Its terminal is not at E: what the engine assumes of a constant source's nets is untrue.
bool port::is_constant_source_on_net(gc::id const& /*net*/) const {
    return false;
}
// Leaves both arguments untouched: the resistance lies between the source and the positive
// terminal, so no terminal voltage can be fixed in advance.
void port::get_fixed_bias(std::map<gc::id, double>& /*bias*/, std::int32_t& /*force*/) {}

// Computes one instance's values from the parameters. When the resistance is refused it returns
// false early, before the temperature, source and conductance values are set, so stamping must not
// follow a failure.
vd::all_true_return port::preprocess(double temperature, gc::flattened* /*circuit*/) {
    branch_coefficient_ = 1.0;
    osprey::options& options = osprey::options::instance();
    double const voltmax = options.get_option_as<double>("voltmax");
    bool const check_dcmax = options.get_option_as<bool>("check_dcmax");
    // Only warns; the given voltage is still used below.
    if (params_.is_given(evSrcDc) && params_[evSrcDc] > voltmax && check_dcmax) {
        voltaic::glWarning.do_named_packet("PORT-1", params_[evSrcDc], get_name(), voltmax);
    }
    double const rmin = options.get_option_as<double>("rmin");
    // The upper limit is the resistance whose conductance equals gmin: a gmin of 1e-12 allows up
    // to 1e12 ohms.
    double const rmax = 1.0 / options.get_option_as<double>("gmin");
    double const r = params_[evPortR];
    // A resistance at or below 0 has no conductance to stamp, whatever rmin allows.
    if (params_.is_given(evPortR) && (r < rmin || r > rmax || !(r > 0.0))) {
        voltaic::glError.do_named_packet("DEVICE-20", get_name(), std::string("r"), r, rmin, rmax);
        return vd::all_true_return(false);
    }
    double const t = source_temperature(params_, temperature);
    double const nominal =
        source_nominal_temperature(params_.is_given(evSrcTnom), params_[evSrcTnom]);
    // The factor 2: a load equal to r sees the nominal value.
    temperature_factor_ =
        2.0 * source_temperature_factor(t, nominal, params_[evSrcTc1], params_[evSrcTc2]);
    // Kept in Kelvin for the noise evaluation, while t itself is in Celsius.
    kelvin_temperature_ = t + csKelvinOffset;
    // A given dc always wins. Without one, the dialect tested here takes the time function's value
    // at time 0, or 0 if there is no function; the other dialects use the default dc of 0 even
    // when a function exists.
    if (params_.is_given(evSrcDc) || !pspice_dialect(get_language())) {
        constant_value_ = params_[evSrcDc] * temperature_factor_;
    } else {
        constant_value_ = function_ != nullptr ? function_->eval(0.0) * temperature_factor_ : 0.0;
    }
    present_value_ = constant_value_;
    // One instance; get_stamp and a parameter change scale these once by m.
    port_value_ = 1.0 / r;
    // Preprocessing puts back the unscaled value, because apply_multiplicity_linear changes it in
    // place.
    column_ = 1.0;
    return vd::all_true_return(true);
}

// Puts the two extra nodes into the slots evBranch and evInner, which get_stamp and the noise
// methods use as indices. Both must therefore exist before stamping.
void port::create_internal_nodes(gc::flattened* circuit) {
    find_node("p", get_name(), evBranch, circuit, false);
    find_node("v", get_name(), evInner, circuit, false);
    set_node_type(evInner, gc::node::evInternal);
    set_node_type(evBranch, gc::node::evBranch);
}

void port::check_topology(gc::topology::graph const& /*graph*/, gc::topology::check& check) {
    // A resistive path between the terminals; no part in the voltage-source loop checks.
    add_conducting_pair(check, node_id(evP), node_id(evN));
}

// Stamps three parts: the branch row sets V(v) - V(n) to the source value, the branch column
// carries the current through v and n, and the quartet puts 1/r between p and v. For a current i
// flowing into p this gives V(p) - V(n) = source + i * r.
vd::all_true_return port::get_stamp(voltaic::solver::stamps& store, gc::flattened* /*circuit*/) {
    std::uint64_t const p = node_indices.at(evP);
    std::uint64_t const n = node_indices.at(evN);
    std::uint64_t const b = node_indices.at(evBranch);
    std::uint64_t const v = node_indices.at(evInner);
    // Keeps null results out of linear_stamps, so later loops over the list need no test.
    auto keep = [this](voltaic::solver::stamp* s) {
        if (s != nullptr) {
            linear_stamps.push_back(s);
        }
    };
    constexpr auto kind = voltaic::stamp_id::linear_static;
    keep(store.get_row_doublet(b, v, n, &branch_coefficient_, kind));
    keep(store.get_col_doublet(v, n, b, &column_, kind));
    keep(store.get_quartet(p, v, p, v, &port_value_, kind));
    // Not put in the list and never scaled by m: parallel instances share one voltage.
    static_cast<void>(store.get_rhs_single(b, &present_value_, voltaic::stamp_id::source));
    fix_stamps();
    apply_multiplicity_linear();
    return vd::all_true_return(true);
}

// Scales in place, so it may run only once after each preprocess. With r = 50 and m = 2,
// port_value_ goes from 0.02 to 0.04 and column_ from 1 to 2; a second call would give 0.08 and 4.
// The branch row is left out, which keeps the branch unknown at one instance's current.
double port::apply_multiplicity_linear() {
    double const m = get_multiplicity();
    if (m != 1.0) {
        column_ *= m;
        port_value_ *= m;
    }
    return m;
}

// Reserves noise source 0 across the resistance. The index and the two slots must match those
// passed to thermal_noise in evaluate_noise.
void port::stamp_tran_noise(voltaic::solver::stamps& store) {
    if (noisy()) {
        stamp_white_noise(store, 0, evP, evInner);
    }
}

void port::evaluate_noise(voltaic::solver::results const& results, vd::device_input const& input) {
    // Uses the same noisy() test as the stamping, so a source that was not stamped is not
    // evaluated. It also leaves when there is no noise data to fill.
    if (!noisy() || vd::device::noise() == nullptr) {
        return;
    }
    setup_noise(input);
    // One instance's conductance; the base scales the density by m.
    thermal_noise(1.0 / params_[evPortR], kelvin_temperature_, 0, evP, evInner, results);
}

// ---- registration --------------------------------------------------------------------------

namespace {

void declare_parameters() {
    double const largest = std::numeric_limits<double>::max();
    // lowest() is the most negative double; min() would be the smallest positive one and shut out
    // negative values.
    double const lowest = std::numeric_limits<double>::lowest();
    gc::parameter_table_easy_init table = gc::devices::add_instance_parameters(port::csType);
    // The whole table is one chained expression: a call with a name and an id opens the next
    // parameter, and the default, range, unit and description that follow belong to it. A '['
    // makes the lower bound inclusive, so the table accepts r = 0, although preprocess refuses it
    // when given.
    table("dc", evSrcDc)
        .def(0.0)
        .range(lowest, largest)
        .unit("volt")
        .description("DC voltage")("acmag", evSrcAcmag)
        .def(0.0)
        .range(lowest, largest)
        .unit("volt")
        .description("AC voltage magnitude")("acphase", evSrcAcphase)
        .def(0.0)
        .range(lowest, largest)
        .unit("")
        .description("AC voltage phase")("m", evSrcM)
        .def(1.0)
        .range_lower('[', 1.0)
        .unit("")
        .description("Multiplicity factor")("tc1", evSrcTc1)
        .def(0.0)
        .range(lowest, largest)
        .unit("")
        .description("temperature coefficients")("tc2", evSrcTc2)
        .def(0.0)
        .range(lowest, largest)
        .unit("")
        .description("temperature coefficients")("temp", evSrcTemp)
        .def(27.0)
        .range(lowest, largest)
        .unit("C")
        .description("source temperature")("trise", evSrcTrise)
        .def(0.0)
        .range(lowest, largest)
        .unit("C")
        .description("source temperature rise")("tnom", evSrcTnom)
        .def(27.0)
        .range(lowest, largest)
        .unit("C")
        .description("Normal temperature")("num", port::evPortNum)
        .def(1.0)
        .range_lower('[', 1.0)
        .unit("")
        .description("Port Number")("r", port::evPortR)
        .def(50.0)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("Resistance")("x", port::evPortX)
        .def(0.0)
        .range_lower('[', 0.0)
        .unit("ohm")
        .description("Reactance")("noise", port::evPortNoise)
        .def(1.0)
        .range(0.0, 1.0)
        .unit("")
        .description("Noise flag")
        .alias("mi", "m")
        .alias("port", "num")
        .finish();
}

void declare_outputs(gd::manifest& m) {
    using out = port::output_funcs;
    using builder = gd::output_parameter_table_easy_init;
    // The type of the readers picks the real or the complex overload, which also sets the matching
    // value type.
    add_terminal_outputs(m.real_outputs, &out::get_current, &out::get_reverse_current,
                         &out::get_power, "power dissipated by port");
    {
        builder vars(m.real_outputs, builder::evVariable);
        // The closing argument is the label, and it also marks the entry for output with the
        // initial results. The temperature entries below pass none.
        add_output(vars, "v", &out::get_voltage, "volts", "voltage value", "voltage");
        add_output(vars, "i", &out::get_current, "amps", "current through port", "current");
        add_output(vars, "p", &out::get_power, "watts", "power dissipated by port", "power");
        add_output(vars, "t", &out::get_temperature, "Celsius", "temperature");
        add_output(vars, "tk", &out::get_tk, "Kelvin", "Kelvin temperature");
        add_output(vars, "vt", &out::get_vt, "volts", "thermal voltage");
        vars.finish_parameter();
    }
    add_terminal_outputs(m.complex_outputs, &out::get_complex_current,
                         &out::get_complex_reverse_current, &out::get_complex_power,
                         "power dissipated");
    {
        builder vars(m.complex_outputs, builder::evVariable);
        add_output(vars, "v", &out::get_complex_voltage, "volts", "voltage value");
        add_output(vars, "i", &out::get_complex_current, "amps", "current through port");
        add_output(vars, "p", &out::get_complex_power, "watts", "power dissipated by port");
        vars.finish_parameter();
    }
    {
        // The noise densities are kept in the complex table, although their readers return real
        // numbers. A total is declared only for the voltage form.
        builder currents(m.complex_outputs, builder::evNoiseCurrent);
        add_noise_output(currents, "th", &port::noise::get_th_i, "amp^2/hz", "thermal noise");
        currents.finish_parameter();
    }
    {
        builder voltages(m.complex_outputs, builder::evNoiseVoltage);
        add_noise_output(voltages, "th", &port::noise::get_th_v, "volt^2/hz", "thermal noise");
        add_noise_output(voltages, "total", &port::noise::get_total, "volt^2/hz", "total noise");
        voltages.finish_parameter();
    }
}

} // namespace

// Registers the type first, so that the groups, parameters and manifest that follow have a csType
// to attach to.
void port::init_device() {
    gc::devices::register_device<port>(csType);
    for (char const* group : {"linear", "source", "static", "noisy"}) {
        gc::devices::add_device_to_group(csType, group);
    }
    declare_parameters();
    // A reference into the shared manifest, so the changes below take effect without storing it
    // back.
    gd::manifest& m = gd::manifest::lookup(csType);
    m.display_name = "VOLTAGE PORT SOURCE";
    // Set only while empty, so a relation already in place is kept.
    if (m.related == nullptr) {
        // The pins are the voltage source's.
        m.related_type = vsource::csType;
        m.related = &gd::manifest::lookup(vsource::csType);
    }
    declare_outputs(m);
}

} // namespace voltaic::plugin::device
