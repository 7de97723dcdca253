/*
 * Finds the span of output values over which the gain, the size of the output's change divided by
 * the input's change, stays at or above a minimum. Each window callback computes the gain between
 * the previous sample and the current one, so the previous input, output and x are shared state
 * that must move forward together. The lower limit is latched at the first step that reaches the
 * minimum, the upper one at the first later step that falls below it, which also ends the measure.
 * The final step fills in what is still open and sends both limits.
 */
#include "voltaic/signal_measures/measure_dynamic_range.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <cmath>
#include <limits>
#include <utility>

namespace voltaic::output {

measure_dynamic_range::measure_dynamic_range(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "dynamic_range") {
    // An unnamed measure keeps its two results as default constructed, since their names are built
    // from its own.
    if (get_name().empty())
        return;
    low_result = measure_result(get_name() + ".LowLimit", "measure_dynamic_range");
    high_result = measure_result(get_name() + ".HighLimit", "measure_dynamic_range");
}

measure_dynamic_range::~measure_dynamic_range() = default;

measure* measure_dynamic_range::create_measure(std::string const& name, measure_scope const& where,
                                               granite::scope const& parameters) {
    auto* m = new measure_dynamic_range(name);
    m->populate_measure_func(where, parameters);
    // Deletes the half-built measure, so each use has to return at once and must not touch m
    // again.
    auto refuse = [&](char const* why) -> measure* {
        voltaic::glStdoutStr.output("*Error* " + name + why);
        delete m;
        return nullptr;
    };
    char const* const input_key = "args_input";
    if (parameters.find_entry(input_key) == nullptr)
        return refuse(": Input reference signal (input) needs to be specified.\n");
    // The input may come as text, which still has to be parsed here, or as an expression that is
    // already built. Any other kind is refused.
    if (parameters.is_string(input_key)) {
        m->input_expression.clear();
        m->input_expression.set_expstr(parameters.get_string(input_key));
        m->input_expression.pre_parse();
        m->input_expression.reset_flags();
    } else if (parameters.is_expression(input_key)) {
        m->input_expression = parameters.get_expression(input_key);
        m->input_expression.reset_flags();
    } else {
        return refuse(": Input reference signal (input) needs to be a signal.\n");
    }
    char const* const gain_key = "args_mingain";
    if (parameters.find_entry(gain_key) == nullptr || !parameters.is_double(gain_key))
        return refuse(": Minimum acceptable gain (mingain) needs to be specified.\n");
    // Turns decibels into a plain ratio of amplitudes, so that the sweep can compare slopes
    // directly: 20 gives 10 and 0 gives 1.
    m->min_gain = std::pow(10.0, 0.05 * parameters.get_double(gain_key));
    return m;
}

void measure_dynamic_range::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_dynamic_range_storage(store);
}

void measure_dynamic_range::resolve_dynamic_range_storage(measurements& store) {
    (void)store.resolve_expression(input_expression, get_name());
    // input() drops what eval returns and reads input_value, so it depends on this binding having
    // been made first.
    input_expression.set_result_ptr(&input_value, 0);
    input_value.set_double(0.0);
}

// Evaluates the input expression afresh on each call; a result that is not real counts as 0.
double measure_dynamic_range::input() {
    (void)input_expression.eval();
    return input_value.is_real() ? input_value.get_double() : 0.0;
}

granite::status measure_dynamic_range::evaluate_standby_func(sweep_point const& point) {
    prev_input = input();
    prev_x = frame::sweep_x(point);
    prev_output = get_signal_value();
    return {};
}

granite::status measure_dynamic_range::evaluate_begin_func(sweep_point const& point) {
    // The step into the window is judged like any other; if standby saw a sample, that one is the
    // step's starting point.
    return evaluate_func(point);
}

granite::status measure_dynamic_range::evaluate_end_func(sweep_point const& point) {
    return evaluate_func(point);
}

granite::status measure_dynamic_range::evaluate_func(sweep_point const& point) {
    double const u = input();
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    // A flat input step with a changing output is an infinite gain; with a flat output too it
    // is 0/0, and neither test holds.
    double const a = std::abs((y - prev_output) / (u - prev_input));
    // The limits are outputs at the start of a step. With a minimum of 10, input steps of 0.1 and
    // outputs 0, 0.1, 2, 4 and 4.1, the gains are 1, 19, 20 and 1, so the limits become 0.1 and 4.
    // Without a previous sample there is no step to judge.
    if (low_limit == frame::csUnset && prev_x != frame::csUnset && a >= min_gain)
        low_limit = prev_output;
    if (low_limit != frame::csUnset && high_limit == frame::csUnset && a < min_gain) {
        high_limit = prev_output;
        finished = true;
    }
    prev_x = x;
    prev_output = y;
    prev_input = u;
    return {};
}

granite::status measure_dynamic_range::finalize(sweep_point const& /*point*/) {
    if (low_limit != frame::csUnset) {
        // The gain was still high enough at the last sample, so the span ends there. A falling
        // output latches the larger value first, hence the swap.
        if (high_limit == frame::csUnset)
            high_limit = prev_output;
        if (low_limit > high_limit)
            std::swap(low_limit, high_limit);
    } else {
        // The gain never reached the minimum. The limits are sent the wrong way round, low above
        // high, which no real span can produce.
        low_limit = std::numeric_limits<double>::max();
        high_limit = -std::numeric_limits<double>::max();
    }
    frame::send_value(*this, low_result, low_limit, false);
    frame::send_value(*this, high_result, high_limit, false);
    return {};
}

std::uint64_t measure_dynamic_range::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + input_expression.get_mem_usage() +
           low_result.get_mem_usage() + high_result.get_mem_usage();
}

} // namespace voltaic::output
