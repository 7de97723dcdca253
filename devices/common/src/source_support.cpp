/*
 * Gives source devices their common parameter and output declarations and the arithmetic for
 * temperature, waveforms and source stepping. A device declares its tables when it registers, then
 * passes its waveform function, itself and the current input to the helpers while running. The
 * waveform helpers that take a pointer accept null, for a source with no waveform, and return a
 * neutral result. Nothing is stored here between calls: results go back to the caller or into the
 * manifest, device or circuit passed in.
 */
#include "voltaic/devpack_common/source_support.h"

#include "voltaic/devpack_common/passive_support.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/sources/function.h>

#include <granite/circuit/flattened/device_info/manifest.h>
#include <granite/circuit/flattened/devices.h>
#include <granite/circuit/flattened/exceptions.h>
#include <granite/circuit/flattened/flattened.h>
#include <granite/circuit/flattened/names.h>
#include <granite/circuit/flattened/node.h>
#include <granite/circuit/flattened/nodes.h>
#include <granite/circuit/flattened/parameter_table_easy_init.h>

#include <cmath>
#include <limits>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

// Every source type gets the same names, ids, defaults and ranges; only descriptions and units
// vary through texts. The modifiers apply to the entry opened last, and each unit call is directly
// followed by the next name, so take care where an inserted line lands.
void declare_source_parameters(std::string const& type, source_table_texts const& texts) {
    // m below 1 is no number of sources in parallel.
    granite::circuit::devices::add_instance_parameters(type)("dc", evSrcDc)
        .def(0.0)
        .description(texts.dc)
        .unit(texts.quantity_unit)("acmag", evSrcAcmag)
        .def(0.0)
        .description(texts.acmag)
        .unit(texts.quantity_unit)("acphase", evSrcAcphase)
        .def(0.0)
        .description(texts.acphase)
        .unit("")("m", evSrcM)
        .def(1.0)
        .range_lower('[', 1.0)
        .description("Multiplicity factor")
        .unit("")("tc1", evSrcTc1)
        .def(0.0)
        .description("temperature coefficients")
        .unit(texts.tc1_unit)("tc2", evSrcTc2)
        .def(0.0)
        .description("temperature coefficients")
        .unit(texts.tc2_unit)("temp", evSrcTemp)
        .def(27.0)
        .description("source temperature")
        .unit("C")("trise", evSrcTrise)
        .def(0.0)
        .description("source temperature rise")
        .unit("C")("tnom", evSrcTnom)
        .def(27.0)
        .description(texts.tnom)
        .unit("C")
        .alias("mi", "m")
        .alias("mag", "acmag")
        .alias("phase", "acphase")
        .alias("xfmag", "acmag")
        .finish();
}

bool pspice_dialect(granite::language::et_id dialect) {
    return dialect == granite::language::evIdPspice || dialect == granite::language::evIdIsspice;
}

// Writes the real table and then the complex one. The flag current_first only decides whether i or
// v is listed first, and both tables follow it. Temperature, tk and vt are listed in the real
// table alone.
void declare_source_outputs(granite::circuit::device_info::manifest& m, source_outputs const& o) {
    using builder = granite::circuit::device_info::output_parameter_table_easy_init;
    {
        add_terminal_outputs(m.real_outputs, o.current, o.reverse_current, o.power, o.power_text);
        builder vars(m.real_outputs, builder::evVariable);
        // The two lambdas hold one entry each, so the order can be switched without writing either
        // entry twice.
        auto const voltage = [&] {
            add_output(vars, "v", o.voltage, "volts", o.voltage_text, "voltage");
        };
        auto const current = [&] {
            add_output(vars, "i", o.current, "amps", o.current_text, "current");
        };
        if (o.current_first) {
            current();
            voltage();
        } else {
            voltage();
            current();
        }
        add_output(vars, "p", o.power, "watts", o.power_text);
        add_output(vars, "t", o.temperature, "Celsius", "temperature");
        add_output(vars, "tk", o.tk, "Kelvin", "Kelvin temperature");
        add_output(vars, "vt", o.vt, "volts", "thermal voltage");
        vars.finish_parameter();
    }
    add_terminal_outputs(m.complex_outputs, o.complex_current, o.complex_reverse_current,
                         o.complex_power, o.power_text);
    builder vars(m.complex_outputs, builder::evVariable);
    auto const voltage = [&] { add_output(vars, "v", o.complex_voltage, "volts", o.voltage_text); };
    auto const current = [&] { add_output(vars, "i", o.complex_current, "amps", o.current_text); };
    if (o.current_first) {
        current();
        voltage();
    } else {
        voltage();
        current();
    }
    add_output(vars, "p", o.complex_power, "watts", o.power_text);
    vars.finish_parameter();
}

// The given flag matters because the value can't tell the cases apart: tnom=27 written by the user
// wins over the global option, while the table's default of 27 does not.
double source_nominal_temperature(bool tnom_given, double tnom) {
    return tnom_given ? tnom : option_tnom();
}

// Evaluates 1 + tc1*dt + tc2*dt^2 in nested form. For t=127, nominal=27, tc1=0.001 and
// tc2=0.000001, dt is 100, the bracket is 0.0011 and the factor is 1.11.
double source_temperature_factor(double t, double nominal, double tc1, double tc2) {
    // At the nominal temperature the factor is exactly 1, whatever the coefficients hold.
    if (t == nominal) {
        return 1.0;
    }
    double const dt = t - nominal;
    return (tc2 * dt + tc1) * dt + 1.0;
}

void name_waveform(vd::function& f, vd::device const& owner) {
    f.owner_name = owner.get_name();
}

// Without a waveform the default-constructed result is returned. Otherwise the value is passed on
// even when flagged; the error is reported under the source's name and also kept in the result for
// the caller.
vd::check_src_tran_init_return check_waveform_start(vd::function* f, vd::device const& owner,
                                                    vd::device_input const& input) {
    vd::check_src_tran_init_return out;
    if (f == nullptr) {
        return out;
    }
    auto const [value, flagged] = f->check_tran_init(input);
    out.value = value;
    out.error = flagged;
    if (flagged) {
        voltaic::glError.do_named_packet("PWLFUN-16", owner.get_name(), input.min_step);
    }
    return out;
}

// The text is written only when true is returned; for any other shape, or no waveform, the
// caller's string keeps its content. With kind "vsource" and a pulse it becomes "vsource defined
// by pulse function".
bool waveform_remove_warning(vd::function const* f, std::string const& kind, std::string& text) {
    if (f == nullptr) {
        return false;
    }
    char const* shape = nullptr;
    switch (f->type) {
    case vd::function::evPwl:
        shape = "pwl";
        break;
    case vd::function::evPulse:
        shape = "pulse";
        break;
    case vd::function::evSin:
        shape = "sin";
        break;
    default:
        return false;
    }
    text = kind + " defined by " + shape + " function";
    return true;
}

namespace {

// Writes the slot's index; a slot beyond the list throws std::out_of_range as at() does.
void set_index_at(vd::device::index_list& indices, std::size_t slot, std::uint64_t index) {
    // Only the bounds check of at() is wanted, so its value is discarded; the write itself goes
    // through set().
    static_cast<void>(indices.at(slot));
    indices.set(slot, index);
}

} // namespace

// Ties pin 1 to ground and pin 0 to a new node named after the source, then returns that node's
// index. Ground is looked up first, so a circuit without it throws before the source is changed.
std::uint64_t rewire_for_preview(vd::device& source, granite::circuit::flattened* circuit) {
    namespace gc = granite::circuit;
    gc::nodes& table = circuit->get_nodes();
    gc::id const ground = table.get_id(0);
    gc::node* ground_node = table.find_node(ground);
    if (ground_node == nullptr) {
        throw gc::invalid_id(ground);
    }
    // pin_nodes and node_indices describe the same connection twice and have to be changed
    // together.
    source.pin_nodes.at(1) = ground_node;
    set_index_at(source.node_indices, 1, ground_node->get_index());
    gc::id const own = circuit->get_names().get_map(gc::id::evNet).add_name(source.get_name());
    gc::node* private_node = table.add_node(own);
    circuit->set_net_alias(own, own);
    source.pin_nodes.at(0) = private_node;
    set_index_at(source.node_indices, 0, private_node->get_index());
    return private_node->get_index();
}

double waveform_time(vd::device_input const& input) {
    return input.time + input.time_shift;
}

vd::boundstep_return waveform_boundstep(vd::function* f, vd::device const& owner,
                                        vd::device_input const& input) {
    vd::boundstep_return out;
    out.ids.insert(owner.get_id());
    // The largest double means no limit, so a caller taking the minimum over devices isn't held
    // back; bounded tells the two cases apart.
    out.step = std::numeric_limits<double>::max();
    out.bounded = false;
    if (f != nullptr) {
        auto const [bounded, step] = f->get_boundstep(input);
        if (bounded) {
            out.step = step;
            out.bounded = true;
        }
    }
    return out;
}

// Compares the scaled slope now with the one a minimum step earlier. If a waveform goes from flat
// to 1e9 V/s and factor is 2, the result is 2e9.
double waveform_slope_change(vd::function* f, vd::device_input const& input, double factor) {
    if (f == nullptr) {
        return 0.0;
    }
    double const t = waveform_time(input);
    double const h = input.min_step;
    // At time zero there is no earlier point, so the whole present slope counts as change. The
    // test uses the unshifted time, since a time shift doesn't create history.
    double const previous = input.time > 0.0 ? factor * f->get_dvdt(t - h, h) : 0.0;
    double const present = factor * f->get_dvdt(t, h);
    return std::fabs(present - previous);
}

double scaled_source_value(double value, vd::device_input const& input) {
    if ((input.mode_flags & vd::device_input::evSourceScale) != 0) {
        value *= input.source_scale_ratio;
    }
    if ((input.mode_flags & vd::device_input::evSourceRamp) != 0) {
        value *= input.source_ramp_ratio;
    }
    return value;
}

} // namespace voltaic::plugin::device
