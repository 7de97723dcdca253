/*
 * Collects the output variables asked for on one device, then reads and publishes their values and
 * runs the device's assertions. process_selector and process_init fill the name-keyed maps through
 * add_outvar, so they have to run before process_extractor or process_init_extractor, which read
 * whatever the maps hold. The variables and the power entry draw their numbers from one shared
 * pair, result_id and last_sub_id. Each extraction gathers numbered values in a local result
 * record and fires an event only if that record received something, while a variable's value cell
 * is written independently of the event. Assertions belong to the device, are copied with it, and
 * leave their combined outcome in assert_status.
 */
#include "voltaic/output/device_extractor.h"

#include "voltaic/output/events.h"
#include "voltaic/output/result_records.h"
#include "voltaic/output/selector_records.h"
#include "voltaic/output/sweep_point.h"

#include "voltaic/output/output_failure.h"

#include <voltaic/base/global_objects.h>

#include <osprey/id.h>

#include <granite/params/expression_value.h>

#include <iterator>
#include <ostream>
#include <set>

namespace voltaic::output {

namespace {

using detail::fail;

} // namespace

// Matches the text exactly against the kind stored in the four event groups; any other text gives
// null, which process_init_extractor takes as nothing to fire.
op_point_events const* op_point_events::of_kind(std::string const& kind_text) {
    // Asked for every device of a circuit: four comparisons, no name built.
    for (op_point_events const* e :
         {&events::nsInit, &events::nsFinal, &events::nsForce, &events::nsTpunch}) {
        if (kind_text == e->kind) {
            return e;
        }
    }
    return nullptr;
}

// ---- device_outvar ------------------------------------------------------------------------

output_parameter const& device_outvar::get_parameter() const {
    // A variable without a parameter yields this shared default record, so callers such as
    // extract_variable and the stream operator can use the reference without a null test.
    static output_parameter const csNone;
    return parameter != nullptr ? *parameter : csNone;
}

// Counts the value cell along with the variable, adding the string's capacity only when the cell
// holds text that is not a pointer.
std::uint64_t device_outvar::get_mem_usage() const {
    std::uint64_t bytes = sizeof(device_outvar);
    if (value != nullptr) {
        bytes += sizeof(granite::expression_value);
        if (value->is_text() && !value->is_pointer()) {
            bytes += value->get_string().capacity();
        }
    }
    return bytes;
}

// ---- device -------------------------------------------------------------------------------

device::device(device const& other)
    : parameters(other.parameters), pin_currents(other.pin_currents),
      noise_voltages(other.noise_voltages), noise_currents(other.noise_currents),
      power(other.power), result_id(other.result_id), last_sub_id(other.last_sub_id),
      device_type(other.device_type), has_power(other.has_power) {
    // The assertions are cloned rather than shared, because each device deletes its own in its
    // destructor. The asserts_elsewhere flag is not taken over from the source.
    copy_asserts(other);
}

device& device::operator=(device const& other) {
    // Without this test a self-assignment would delete the assertions before copy_asserts could
    // clone them.
    if (this != &other) {
        delete_asserts();
        parameters = other.parameters;
        pin_currents = other.pin_currents;
        noise_voltages = other.noise_voltages;
        noise_currents = other.noise_currents;
        power = other.power;
        result_id = other.result_id;
        last_sub_id = other.last_sub_id;
        device_type = other.device_type;
        has_power = other.has_power;
        asserts_elsewhere = false; // the copies are no table's
        copy_asserts(other);
    }
    return *this;
}

device::~device() {
    delete_asserts();
}

// Appends clones to the current list, so the list must be empty beforehand; operator= ensures this
// with delete_asserts. A null slot is copied as null, which keeps the positions the same in both
// devices.
void device::copy_asserts(device const& other) {
    device_asserts.reserve(other.device_asserts.size());
    for (device_assertion const* a : other.device_asserts) {
        device_asserts.push_back(a != nullptr ? a->copy_device_assertion() : nullptr);
    }
}

void device::delete_asserts() {
    for (device_assertion* a : device_asserts) {
        delete a;
    }
    // Emptying the list drops the dangling pointers, so a later call, for example from the
    // destructor, does not delete them again.
    device_asserts.clear();
}

// Takes the device's serial and the next sub number. With serial 7 and last_sub_id 0, the first
// variable becomes 7.1 and the second 7.2. The serial is copied here, so result_id has to be set
// before variables are numbered.
void device::number(device_outvar& variable) {
    variable.has_result_id = true;
    variable.id.serial = result_id.serial;
    variable.id.sub = ++last_sub_id;
}

// Merges repeated requests for one name into a single entry. The first call fixes the parameter;
// later calls can only add what is still missing, a number or a value cell. If "x" is first added
// without a result id and then with one, it gets its number on the second call and keeps it on a
// third. The entry stores the parameter's address, so the table must outlive it.
void device::add_outvar(outvar_map& map, std::string const& name, output_parameter const& parameter,
                        bool with_result_id, granite::expression_value* cell) {
    auto [it, inserted] = map.try_emplace(name);
    device_outvar& entry = it->second;
    if (inserted) {
        // Until it is numbered the entry carries the device's own identifier; has_result_id tells
        // the two cases apart.
        entry.id = output::result_id(result_id.serial, result_id.sub);
        entry.parameter = &parameter;
        entry.value = cell;
    }
    if (with_result_id && !entry.has_result_id) {
        number(entry);
    }
    // The first cell given wins; a different cell passed later for the same name is ignored.
    if (cell != nullptr && entry.value == nullptr) {
        entry.value = cell;
    }
}

// Turns one variable request into map entries. An unknown name is reported and passed to fail, but
// the loops go on, so the remaining valid names are still added and every unknown one gets its own
// message.
void device::process_selector(granite::status& status, granite::circuit::id const& device_id,
                              output_parameter_table const& table,
                              variable_selector const& variables, bool with_result_id) {
    std::string const device_name(device_id.get_name());

    // With all_parameters set the individual names are not looked at, so a name absent from the
    // table raises no message in that case.
    if (variables.all_parameters) {
        for (auto const& [name, p] : table.parameters) {
            if (p.out_with_all) {
                add_outvar(parameters, name, p, with_result_id, nullptr);
            }
        }
    } else {
        for (std::string const& name : variables.parameters) {
            if (has_parameter(table, name)) {
                add_outvar(parameters, name, get_parameter(table, name), with_result_id, nullptr);
            } else {
                voltaic::glError.do_named_packet("OUTPUT-3", name, device_type, device_name);
                fail(status);
            }
        }
    }

    // The other three kinds alike: everything the kind outputs by default, or the names asked.
    struct kind_request {
        outvar_map* target;
        output_parameter_table::parameter_map const* all;
        std::set<std::string> const* names;
        bool take_all;
        // The lookup returns null for a name the table lacks, which selects the error branch
        // below.
        output_parameter const* (*find)(output_parameter_table const&, std::string const&);
        char const* message;
    };
    kind_request const kinds[] = {
        {&pin_currents, &table.pin_currents, &variables.pin_currents, variables.all_pin_currents,
         &find_pin_current, "OUTPUT-4"},
        {&noise_voltages, &table.noise_voltages, &variables.noise_voltages,
         variables.all_noise_voltages, &find_noise_voltage, "OUTPUT-6"},
        {&noise_currents, &table.noise_currents, &variables.noise_currents,
         variables.all_noise_currents, &find_noise_current, "OUTPUT-7"},
    };
    for (kind_request const& k : kinds) {
        if (k.take_all) {
            for (auto const& [name, p] : *k.all) {
                if (p.out_with_all) {
                    add_outvar(*k.target, name, p, with_result_id, nullptr);
                }
            }
            // Taking everything replaces the named list for this kind, as it does for parameters
            // above.
            continue;
        }
        for (std::string const& name : *k.names) {
            if (output_parameter const* p = k.find(table, name); p != nullptr) {
                add_outvar(*k.target, name, *p, with_result_id, nullptr);
            } else {
                voltaic::glError.do_named_packet(k.message, name, device_type, device_name);
                fail(status);
            }
        }
    }

    if (variables.power) {
        // State 0 makes power available and state 2 reports an error; with any other state the
        // request is skipped silently.
        if (table.power_state == 0) {
            power.parameter = &table.power;
            // Power may be requested by several selectors; the test keeps the number it got first
            // instead of using up another.
            if (with_result_id && !power.has_result_id) {
                number(power);
            }
            has_power = true;
        } else if (table.power_state == 2) {
            voltaic::glError.do_named_packet("OUTPUT-11", device_type, device_name);
            fail(status);
        }
    }
}

// Adds the parameters flagged for initial output. Names that process_selector has already added
// keep their entry and number, so the two can be combined on one device.
void device::process_init(granite::status& /*status*/, granite::circuit::id const& /*device_id*/,
                          output_parameter_table const& table, bool with_result_id) {
    for (auto const& [name, p] : table.parameters) {
        if (p.out_with_init) {
            add_outvar(parameters, name, p, with_result_id, nullptr);
        }
    }
}

// Reads one variable by its return type, in the pairs 1 and 2 real, 3 and 4 integer, 5 and 6 text,
// 7 and 8 complex. A numbered variable goes into the result record under its id, and a variable
// with a cell also updates that cell. Only the numbered case sets has_values, so a device whose
// variables merely feed cells fires no event.
void device::extract_variable(device_results& out, device_outvar const& variable,
                              devices::device& d, solver::results const& results,
                              et_signal_type kind) const {
    output_parameter const& p = variable.get_parameter();
    switch (p.value_type) {
    case 1:
    case 2: {
        double const x = get_double(p, d, results);
        if (variable.has_result_id) {
            // Pin currents and power have maps of their own; parameters and both noise kinds share
            // real_values. Ids stay distinct there because all kinds draw on the same counter.
            auto& map = kind == evDevicePinCurrent ? out.values.real_currents
                        : kind == evDevicePower    ? out.values.real_powers
                                                   : out.values.real_values;
            map[variable.id] = x;
            out.has_values = true;
        }
        if (variable.value != nullptr) {
            variable.value->set_double(x);
        }
        break;
    }
    case 3:
    case 4: {
        std::int32_t const n = get_int(p, d, results);
        if (variable.has_result_id) {
            // Integers, like texts further down, go into one map whatever the kind.
            out.values.int_values[variable.id] = n;
            out.has_values = true;
        }
        if (variable.value != nullptr) {
            // The cell receives the integer as a double.
            variable.value->set_double(static_cast<double>(n));
        }
        break;
    }
    case 5:
    case 6: {
        std::string text = get_string(p, d, results);
        if (variable.value != nullptr) {
            // The cell must be set before the text is moved into the result map, since the move
            // leaves the string without a dependable content.
            variable.value->set_string(text);
        }
        if (variable.has_result_id) {
            out.values.string_values[variable.id] = std::move(text);
            out.has_values = true;
        }
        break;
    }
    case 7:
    case 8: {
        std::complex<double> const z = get_complex(p, d, results);
        if (variable.has_result_id) {
            auto& map = kind == evDevicePinCurrent ? out.values.complex_currents
                        : kind == evDevicePower    ? out.values.complex_powers
                                                   : out.values.complex_values;
            map[variable.id] = z;
            out.has_values = true;
        }
        if (variable.value != nullptr) {
            variable.value->set_complex(z);
        }
        break;
    }
    default:
        break; // no value
    }
}

void device::get_device_results(solver::results const& results, devices::device& d,
                                outvar_map const& map, device_results& out,
                                et_signal_type kind) const {
    for (auto const& entry : map) {
        extract_variable(out, entry.second, d, results, kind);
    }
}

// Publishes one point for the device: all values are collected into one record and fired as one
// event, and the assertions run after that.
void device::process_extractor(devices::device& d, granite::circuit::id const& device_id,
                               solver::results const& results, osprey::id const& run,
                               output_id const& oid, sweep_point const& point) {
    device_results out;
    out.device = device_id;
    if (!parameters.empty()) {
        get_device_results(results, d, parameters, out, evDeviceParameter);
    }
    if (!pin_currents.empty()) {
        get_device_results(results, d, pin_currents, out, evDevicePinCurrent);
    }
    if (!noise_voltages.empty()) {
        get_device_results(results, d, noise_voltages, out, evDeviceNoiseVoltage);
    }
    if (!noise_currents.empty()) {
        get_device_results(results, d, noise_currents, out, evDeviceNoiseCurrent);
    }
    if (has_power) {
        extract_variable(out, power, d, results, evDevicePower);
    }
    if (out.has_values) {
        // The payload points at a local object, so it is valid only until this method returns; a
        // receiver has to copy what it wants to keep.
        device_results* payload = &out;
        events::nsDeviceResults.fire(run, oid, payload);
    }
    // With asserts_elsewhere set, this method leaves the assertions unevaluated.
    if (!device_asserts.empty() && !asserts_elsewhere) {
        process_device_asserts(results, d, point);
    }
}

// Handles parameters only; pin currents, noise and power are not read here. Value cells are
// updated even when the kind is unknown and no event follows.
void device::process_init_extractor(devices::device& d, granite::circuit::id const& device_id,
                                    solver::results const& results, osprey::id const& run,
                                    output_id const& oid, std::string const& kind) const {
    device_results out;
    out.device = device_id;
    if (!parameters.empty()) {
        get_device_results(results, d, parameters, out, evDeviceParameter);
    }
    op_point_events const* const kind_events = op_point_events::of_kind(kind);
    if (out.has_values && kind_events != nullptr) {
        device_results* payload = &out;
        kind_events->device_values.fire(run, oid, payload);
    }
}

void device::process_device_asserts(solver::results const& results, devices::device& d,
                                    sweep_point const& point) {
    // Starting afresh at each call means assert_status describes the latest pass only, not a total
    // over all points.
    assert_status = granite::status();
    for (device_assertion* a : device_asserts) {
        // The assertion needs the device values of this point before evaluate can judge them.
        a->fetch_device_values(d, results);
        granite::status const own = a->evaluate(point); // the assertion reports itself
        // A status counts as clean only if its state is evOk and its code is 0; an evOk state with
        // a nonzero code is merged too.
        if (own.state != granite::status::evOk || own.code != 0) {
            assert_status += own;
        }
    }
}

// Resets assert_status as well, so the outcome of the last evaluated point is replaced by that of
// finalising.
void device::finalize_device_asserts(sweep_point const& point) {
    assert_status = granite::status();
    for (device_assertion* a : device_asserts) {
        granite::status const own = a->finalize(point);
        if (own.state != granite::status::evOk || own.code != 0) {
            assert_status += own;
        }
    }
}

void device::finalize_extractor(devices::device& /*d*/, output_id const& /*oid*/,
                                sweep_point const& point) {
    if (!device_asserts.empty()) {
        finalize_device_asserts(point);
    }
}

// Forgets the selected variables and restarts numbering, so the next numbered variable gets sub 1
// under whatever serial is set by then. The assertions and device_type stay.
void device::clear() {
    parameters.clear();
    pin_currents.clear();
    noise_voltages.clear();
    noise_currents.clear();
    result_id = output::result_id();
    last_sub_id = 0;
    has_power = false;
}

std::uint64_t device::get_mem_usage() const {
    std::uint64_t bytes = sizeof(device);
    // As long as nothing has been numbered, only the object itself is counted.
    if (last_sub_id == 0) {
        return bytes;
    }
    for (outvar_map const* map : {&parameters, &pin_currents, &noise_voltages, &noise_currents}) {
        for (auto const& [name, variable] : *map) {
            bytes += variable.get_mem_usage() + name.capacity() + sizeof(void*);
        }
    }
    bytes += device_asserts.capacity() * sizeof(device_assertion*);
    for (device_assertion const* a : device_asserts) {
        if (a != nullptr) {
            bytes += a->get_mem_usage();
        }
    }
    return bytes + power.get_mem_usage() + device_type.capacity();
}

// Prints the numbered flag, the id and the parameter's fields, beginning for example "1, (7.2),
// name=". The last item is the address of the value cell, not its content.
std::ostream& operator<<(std::ostream& os, device_outvar const& v) {
    output_parameter const& p = v.get_parameter();
    return os << (v.has_result_id ? 1 : 0) << ", (" << v.id.serial << "." << v.id.sub << "), "
              << "name=" << p.name << ",op_name=" << p.label << ",units=" << p.unit
              << ",desc=" << p.description << ",return_type=" << p.value_type
              << ",out_with_all=" << (p.out_with_all ? 1 : 0)
              << ",out_with_init=" << (p.out_with_init ? 1 : 0)
              << ",flicker_noise=" << (p.flicker_noise ? 1 : 0) << ", "
              << static_cast<void const*>(v.value);
}

std::ostream& operator<<(std::ostream& os, device const& x) {
    os << "voltaic::output::device[]\n";
    std::pair<char const*, device::outvar_map const*> const maps[] = {
        {"    param: ", &x.parameters},
        {"    pin curr: ", &x.pin_currents},
        {"    noise volt: ", &x.noise_voltages},
        {"    noise curr: ", &x.noise_currents},
    };
    for (auto const& [label, map] : maps) {
        for (auto const& [name, variable] : *map) {
            os << label << name << " = " << variable << "\n";
        }
    }
    if (x.has_power) {
        os << "    power: " << x.power << "\n";
    }
    return os;
}

} // namespace voltaic::output
