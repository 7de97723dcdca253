/*
 * Watches one signal against a lower and an upper limit and reports when it lies outside them.
 * Signals are first clarified, then bound either to a cell in the measurement store or, for device
 * quantities, to an output parameter read from the device. Both routes meet in watched_value,
 * which the trigger, the crossing times and the extremes all use. Entry and exit times are
 * interpolated from the previous point, so the saved value and time must stay those of that point
 * until the crossing is computed.
 */
#include "voltaic/assertions/assert_minmax.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/output_parameter.h"

#include <granite/circuit/flattened/device_info/exceptions.h>
#include <granite/params/expression_value.h>

#include <algorithm>
#include <cmath>

namespace voltaic::output {

namespace di = granite::circuit::device_info;

assert_minmax::~assert_minmax() = default;

measure* assert_minmax::copy() const {
    return new assert_minmax(*this);
}

// These kinds are bound through the device's parameter table and read by fetch_device_values; the
// others take a cell from the store.
bool assert_minmax::is_device_centric() const {
    switch (signal.kind) {
    case evDeviceParameter:
    case evDevicePinCurrent:
    case evDevicePower:
    case evDeviceNoiseVoltage:
    case evDeviceNoiseCurrent:
        return true;
    default:
        return false;
    }
}

void assert_minmax::clarify_input_signals(measurements& store) {
    // With name "X1" and member "out", the signal becomes "X1.out" with an empty member, and the
    // store then clarifies it like any unparsed reference.
    if (signal.kind == evUnparsedSubcircuitSignal) {
        // A reference inside an instance reads as the same reference under its prefix.
        signal = {signal.name + "." + signal.member, "", evUnparsedSignal};
    }
    store.clarify_signal(signal);
}

void assert_minmax::resolve_trigger_storage(measurements& store) {
    std::string signal_units;
    value = store.fetch_storage(signal, signal_units, get_name()).first;
    // Units that are already set win over those of the signal.
    if (get_units().empty()) {
        set_units(signal_units);
    }
}

void assert_minmax::resolve_device_trigger_storage(di::output_parameter_table const& table) {
    switch (signal.kind) {
    case evDeviceParameter:
        parameter = get_parameter(table, signal.member);
        break;
    case evDevicePinCurrent:
        if (auto const* p = find_pin_current(table, signal.member); p != nullptr) {
            parameter = *p;
        } else {
            throw di::invalid_pin_current(signal.member);
        }
        break;
    case evDevicePower:
        parameter = table.get_power();
        break; // invalid_power without one
    case evDeviceNoiseVoltage:
        if (auto const* p = find_noise_voltage(table, signal.member); p != nullptr) {
            parameter = *p;
        } else {
            throw di::invalid_parameter(signal.member);
        }
        break;
    case evDeviceNoiseCurrent:
        if (auto const* p = find_noise_current(table, signal.member); p != nullptr) {
            parameter = *p;
        } else {
            throw di::invalid_parameter(signal.member);
        }
        break;
    // Leaves before the units step, so a signal that is not a device quantity keeps its units and
    // parameter untouched.
    default:
        return;
    }
    if (get_units().empty()) {
        set_units(parameter.unit);
    }
}

void assert_minmax::fetch_device_values(devices::device& d, solver::results const& results) {
    // Checked before the read, so a parameter of another type throws instead of reaching
    // get_double.
    if (parameter.value_type != 1 && parameter.value_type != 2) {
        throw di::invalid_parameter_type(parameter.name, "double");
    }
    device_value = get_double(parameter, d, results);
}

double assert_minmax::watched_value() const {
    // A bound cell takes precedence over the device value. A cell that holds no real counts as
    // 0.0, which is then compared with the limits like any other number.
    if (value != nullptr) {
        return value->is_real() ? value->get_double() : 0.0;
    }
    return device_value;
}

bool assert_minmax::evaluate_trigger(sweep_point const& point) {
    return evaluate_minmax_trigger(point);
}

bool assert_minmax::evaluate_minmax_trigger(sweep_point const& /*point*/) {
    double const x = watched_value();
    // Both comparisons are strict: with limits 0 and 5, a value of 5 is inside and 5.1 triggers.
    return x > trigger_max || x < trigger_min; // false for a NaN
}

void assert_minmax::save_result_values() {
    // Must run after the crossings of this point are computed, because they interpolate from the
    // value saved here.
    previous_value = watched_value();
}

// Interpolates linearly between the previous point and this one. For limit 5, going from 4 at time
// 1 to 8 at time 3 gives 1 + (5 - 4) * 2 / 4 = 1.5.
double assert_minmax::crossing(double limit, sweep_point const& point) const {
    double const t = last_sweep_value(point);
    double const t0 = previous_time;
    double const x = watched_value();
    double const x0 = previous_value;
    if (limit == x0) {
        return t0;
    }
    // An unchanged value would make the divisor below zero, so the current time is returned
    // instead.
    if (limit == x || x0 == x) {
        return t;
    }
    return t0 + (limit - x0) * (t - t0) / (x - x0);
}

// Expects a value already outside the limits: whatever is not above trigger_max is taken as below
// trigger_min. The side chosen here also decides which extreme is tracked and which limit the exit
// uses.
double assert_minmax::calculate_entry_crossing(sweep_point const& point) {
    double const x = watched_value();
    double limit = trigger_min;
    if (x > trigger_max) {
        limit = trigger_max;
        high_extreme = x;
        above = true;
        below = false;
    } else {
        low_extreme = x;
        above = false;
        below = true;
    }
    return crossing(limit, point);
}

// With limits 0 and 5, a violation entered from above that drops from 6 to -2 ends where the line
// passes 5, one eighth into the step.
double assert_minmax::calculate_exit_crossing(sweep_point const& point) {
    // Against the limit the violation entered through, even if the value crossed the other.
    return crossing(above ? trigger_max : trigger_min, point);
}

void assert_minmax::process_continue_violation(sweep_point const& /*point*/) {
    double const x = watched_value();
    // Only the extreme on the entry side moves, so a jump past the opposite limit does not change
    // the reported worst value.
    if (above) {
        high_extreme = std::max(x, high_extreme);
    } else {
        low_extreme = std::min(x, low_extreme);
    }
}

void assert_minmax::initialize_settings(bool interval, sweep_point const& point) {
    initialize_assert_output();
    record().settings_text = "param=" + (signal.member.empty() ? signal.name : signal.member);
    record().has_sweep_value = interval || has_swept_quantity(point);
    record().dynamic = interval;
    record().units = get_units();
    record().set_assert_setting("trigger_duration", trigger_duration);
    // The largest double stands for no upper limit, and its negative for no lower one; such a
    // limit is left out of the record.
    if (trigger_max != std::numeric_limits<double>::max()) {
        record().set_assert_setting("trigger_max", trigger_max);
    }
    if (trigger_min != -std::numeric_limits<double>::max()) {
        record().set_assert_setting("trigger_min", trigger_min);
    }
}

void assert_minmax::set_trigger_assert_data_settings(sweep_point const& point) {
    if (!output_initialized) {
        initialize_settings(true, point);
    }
    // Refreshed on each call, while the settings above are filled in only once.
    record().sweep_value = last_sweep_value(point);
}

void assert_minmax::set_trigger_assert_data_results(sweep_point const& /*point*/) {
    record().set_assert_result("entry_time", entry_time);
    record().set_assert_result("exit_time", exit_time);
    record().set_assert_result("duration", exit_time - entry_time);
    record().set_assert_result("value_at_max_severity", above ? high_extreme : low_extreme);
}

void assert_minmax::print_trigger_message(sweep_point const& point) {
    // Settings go first because they initialize the output record that the results are written
    // into; publishing comes last.
    set_trigger_assert_data_settings(point);
    set_trigger_assert_data_results(point);
    publish_assert_data();
}

void assert_minmax::print_static_trigger_message(sweep_point const& point) {
    if (!output_initialized) {
        initialize_settings(false, point);
    }
    // A static check may have no swept quantity, in which case the sweep value is left alone.
    if (has_swept_quantity(point)) {
        record().sweep_value = last_sweep_value(point);
    }
    record().set_assert_result("value", watched_value());
    publish_assert_data();
}

// An estimate: the factor 6 matches the six strings whose capacities are summed, so the two must
// change together.
std::uint64_t assert_minmax::get_child_mem_size() const {
    std::uint64_t bytes = signal.name.capacity() + signal.member.capacity() +
                          parameter.name.capacity() + parameter.label.capacity() +
                          parameter.unit.capacity() + parameter.description.capacity() +
                          6 * sizeof(std::string);
    if (value != nullptr) {
        bytes += sizeof(granite::expression_value);
    }
    return bytes;
}

} // namespace voltaic::output
