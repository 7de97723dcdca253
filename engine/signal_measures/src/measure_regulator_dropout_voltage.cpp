/*
 * Finds the sweep value at which a regulator's output has fallen a given amount below its
 * reference level. Standby points only record the previous sample; begin, inside and end points
 * all pass through evaluate_func, which first fixes a threshold from the reference and then looks
 * for an output at or below it. Both steps interpolate between the previous and the current
 * sample, so the previous pair is updated only after they have used it. finalize sends the value
 * found, or fails if there was none.
 */
#include "voltaic/signal_measures/measure_regulator_dropout_voltage.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <sstream>

namespace voltaic::output {

measure_regulator_dropout_voltage::measure_regulator_dropout_voltage(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "regulator_dropout_voltage") {
    if (!get_name().empty())
        result = measure_result(get_name(), "measure_regulator_dropout_voltage");
}

measure_regulator_dropout_voltage::~measure_regulator_dropout_voltage() = default;

measure* measure_regulator_dropout_voltage::create_measure(std::string const& name,
                                                           measure_scope const& where,
                                                           granite::scope const& parameters) {
    // Leaves value untouched when the entry is missing or not a double, so the member keeps its
    // initial value.
    auto own = [&](char const* key, double& value) {
        if (parameters.find_entry(key) == nullptr || !parameters.is_double(key))
            return false;
        value = parameters.get_double(key);
        return true;
    };
    auto* m = new measure_regulator_dropout_voltage(name);
    m->populate_measure_func(where, parameters);
    if (!own("args_start", m->start))
        voltaic::glStdoutStr.output(
            "*Warning* " + name +
            ": Start sweep voltage not specified; starting from first point of sweep.\n");
    // Without a drop there is no threshold to search for, so the measure is deleted here and the
    // caller gets nullptr; a missing start only warns.
    if (!own("args_drop", m->drop)) {
        voltaic::glStdoutStr.output("*Error* " + name +
                                    ": Voltage drop value needs to be specified.\n");
        delete m;
        return nullptr;
    }
    return m;
}

granite::status measure_regulator_dropout_voltage::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_output = get_signal_value();
    return {};
}

granite::status measure_regulator_dropout_voltage::evaluate_begin_func(sweep_point const& point) {
    return evaluate_func(point);
}

granite::status measure_regulator_dropout_voltage::evaluate_end_func(sweep_point const& point) {
    return evaluate_func(point);
}

granite::status measure_regulator_dropout_voltage::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    if (threshold == frame::csUnset) {
        if (x >= start) {
            double reference = y;
            // Without a start the first evaluated point is the reference, also after standby
            // points (an interpolation at the unset mark would be no output at all).
            if (prev_x != frame::csUnset && start != frame::csUnset) {
                // The reference is the output at start itself. With start 5, samples (4, 3.30) and
                // (6, 3.28) give 3.30 - 0.02 * 1 / 2 = 3.29; the x != prev_x test avoids dividing
                // by zero.
                if (prev_x == start)
                    reference = prev_output;
                else if (x != prev_x && x != start)
                    reference = prev_output + (y - prev_output) * (start - prev_x) / (x - prev_x);
            }
            threshold = reference - drop;
        }
    } else if (y <= threshold) {
        // The equalities return a sample's own x and keep the division away from zero. Otherwise
        // the crossing is interpolated: threshold 3.15 between (6, 3.20) and (7, 3.10) gives 6 + 1
        // * 0.05 / 0.10 = 6.5.
        double d = 0.0;
        if (threshold == prev_output)
            d = prev_x;
        else if (prev_output == y || y == threshold)
            d = x;
        else
            d = prev_x + (x - prev_x) * (threshold - prev_output) / (y - prev_output);
        result.values.push_back(d);
        finished = true;
    }
    prev_x = x;
    prev_output = y;
    return {};
}

granite::status measure_regulator_dropout_voltage::finalize(sweep_point const& /*point*/) {
    if (finished) {
        set_units("volts");
        result.value_form = measure_result::evReal;
        result.result_form = measure_result::evSingle;
        send_measure_result(result, false);
        return {};
    }
    std::ostringstream os;
    os << "*Error* " << get_name()
       << ": Cannot determine dropout voltage: Regulator output never drops below " << threshold
       << "\n";
    return frame::failure(os.str());
}

std::uint64_t measure_regulator_dropout_voltage::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + result.get_mem_usage();
}

} // namespace voltaic::output
