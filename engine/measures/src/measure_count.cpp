/*
 * Counts two things inside a measure's window: how often the signal steps onto or across a
 * threshold, and how many points the sweep takes. Both kinds are driven by begin, inner-point and
 * end calls and report in finalize. The first carries the previous point from call to call, so the
 * calls must come in sweep order, and it takes the signal at the window's edges so that only the
 * part of a step inside the window counts. The second needs its storage resolved first, because
 * its verdict, 0 or 1, lives in a result cell.
 */
#include "voltaic/measures/measure_count.h"

#include "measure_window.h"
#include "voltaic/measures/measurements.h"

#include <granite/params/expression_value.h>
#include <granite/params/scope.h>

#include <cmath>

namespace voltaic::output {

namespace {

// evaluate_begin_func tests previous_time against this with ==, so both must hold the very same
// value while no earlier point has been seen.
constexpr double csNoPoint = -1e308;

// On false the caller's value is left untouched.
bool own_double(granite::scope const& parameters, char const* name, double& value) {
    if (parameters.find_entry(name) == nullptr || !parameters.is_double(name))
        return false;
    value = parameters.get_double(name);
    return true;
}

// A limit as stored: the integer part of the value plus 0.1, plus one, wrapping as an unsigned
// 32-bit number (a negative maximum is never exceeded, a negative minimum always missed).
std::uint32_t stored_limit(double value) {
    // A limit of 5 is stored as 6, so the first count above it is 7; 4.95 also gives 6, as the 0.1
    // lifts it over the whole number. The check below keeps the cast to a 64-bit integer in range:
    // infinity and NaN become the largest limit, minus infinity 0.
    double const whole = std::trunc(value + 0.1) + 1;
    if (!std::isfinite(whole) || std::abs(whole) >= 9.2e18)
        return whole < 0 ? 0U : 4294967295U;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(whole));
}

} // namespace

// ---- count_transitions -------------------------------------------------------------------

measure_count_transitions::measure_count_transitions(std::string measure_name)
    : measure_func(std::move(measure_name), 0, "count_transitions"),
      transitions_result(get_name(), "measure_num_transitions") {}

measure_count_transitions::~measure_count_transitions() = default;

measure* measure_count_transitions::create_measure(std::string const& name,
                                                   measure_scope const& where,
                                                   granite::scope const& parameters) {
    auto* m = new measure_count_transitions(name);
    m->populate_measure_func(where, parameters);
    // The threshold is the one argument this kind cannot do without: when it is missing or not a
    // plain real, no measure is made.
    if (!own_double(parameters, "args_threshold", m->threshold)) {
        delete m;
        return nullptr;
    }
    return m;
}

// Both comparisons include the threshold, so a sample lying exactly on it belongs to the step
// before and the step after: with threshold 0.5 the samples 0, 0.5, 1 count two.
void measure_count_transitions::count_step(double a, double b) {
    double const h = threshold;
    if ((a <= h && h <= b) || (a >= h && h >= b))
        ++transition_count;
}

granite::status measure_count_transitions::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_count_transitions::evaluate_begin_func(sweep_point const& point) {
    double const x = window::sweep_x(point);
    double const y = get_signal_value();
    double const s = window::start_time(*this);
    double const start_value =
        previous_time == csNoPoint ? y : window::edge_value(s, previous_time, previous_value, x, y);
    count_step(start_value, y);
    previous_time = x;
    previous_value = y;
    return {};
}

granite::status measure_count_transitions::evaluate_func(sweep_point const& point) {
    double const y = get_signal_value();
    count_step(previous_value, y);
    previous_time = window::sweep_x(point);
    previous_value = y;
    return {};
}

granite::status measure_count_transitions::evaluate_end_func(sweep_point const& point) {
    double const x = window::sweep_x(point);
    double const y = get_signal_value();
    double const e = window::has_end_trigger(*this) ? window::end_time(*this) : -1.0;
    // Without an end trigger e is -1, so from sweep value 0 upward no last partial step is
    // counted. Otherwise the step is cut at e: from (2, 0) to (4, 1) with e = 3 the end value is
    // 0.5. The test x == previous_time keeps the division from having a zero divisor.
    if (previous_time != e && e > previous_time) {
        double const end_value =
            x == e || x == previous_time
                ? y
                : previous_value + (y - previous_value) * (e - previous_time) / (x - previous_time);
        count_step(previous_value, end_value);
    }
    previous_time = x;
    previous_value = y;
    finished = true;
    return {};
}

granite::status measure_count_transitions::finalize(sweep_point const& /*point*/) {
    if (!output_flag)
        return {};
    transitions_result.value_form = measure_result::evReal;
    transitions_result.result_form = measure_result::evSingle;
    transitions_result.values.push_back(static_cast<double>(transition_count));
    set_units("");
    send_measure_result(transitions_result, true);
    return {};
}

std::uint64_t measure_count_transitions::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + transitions_result.get_mem_usage();
}

// ---- count_timepoints --------------------------------------------------------------------

measure_count_timepoints::~measure_count_timepoints() = default;

measure* measure_count_timepoints::create_measure(std::string const& name,
                                                  measure_scope const& where,
                                                  granite::scope const& parameters) {
    auto* m = new measure_count_timepoints(name);
    m->populate_measure_func(where, parameters);
    double value = 0.0;
    if (own_double(parameters, "args_min_timepoints", value))
        m->min_timepoints = stored_limit(value);
    if (own_double(parameters, "args_max_timepoints", value))
        m->max_timepoints = stored_limit(value);
    return m;
}

void measure_count_timepoints::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_count_timepoints_storage(store);
}

// Has to run before the first point, since the evaluations write through result_cell without a
// check; it also restarts the count.
void measure_count_timepoints::resolve_count_timepoints_storage(measurements& store) {
    result_cell = store.get_measure_storage(get_name());
    result_cell->set_double(0.0);
    timepoint_count = 0;
}

granite::status measure_count_timepoints::evaluate_begin_func(sweep_point const& /*point*/) {
    return {}; // the point at which the window opens is not counted
}

granite::status measure_count_timepoints::evaluate_func(sweep_point const& /*point*/) {
    ++timepoint_count;
    // Only the maximum can be judged while the window is open; once set to 1 the cell is not put
    // back to 0 by later points.
    if (timepoint_count > max_timepoints)
        result_cell->set_double(1.0);
    return {};
}

granite::status measure_count_timepoints::evaluate_end_func(sweep_point const& /*point*/) {
    // The closing point counts too, and only now can the minimum be judged: a minimum of 3 is
    // stored as 4, which three inner points and this one just reach.
    ++timepoint_count;
    if (timepoint_count > max_timepoints || timepoint_count < min_timepoints)
        result_cell->set_double(1.0);
    end_done = true;
    return {};
}

granite::status measure_count_timepoints::finalize(sweep_point const& point) {
    granite::status st;
    // If the window never ended, its end step is run here, so that the minimum is still checked;
    // end_done keeps it from running twice.
    if (!end_done)
        st = evaluate_end_func(point);
    measure_result r(get_name(), "measure_count_timepoints");
    r.value_form = measure_result::evReal;
    r.result_form = measure_result::evSingle;
    r.values.push_back(window::real_of(result_cell));
    send_measure_result(r, false);
    return st;
}

std::uint64_t measure_count_timepoints::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

} // namespace voltaic::output
