/*
 * Tracks the smallest, largest or largest absolute value of a signal over a window, and its
 * peak-to-peak spread. Both classes remember the last point, so that the values at the window's
 * start and end times, which can fall between two points, count as well. The standby step only
 * records, the begin step seeds the result, later points widen it, and the end step takes the
 * value at the end time and sets finished. The running result sits in result_cell throughout the
 * window.
 */
#include "voltaic/measures/measure_extremum.h"

#include "measure_window.h"
#include "voltaic/measures/measurements.h"

#include <granite/params/expression_value.h>

#include <cmath>

namespace voltaic::output {

namespace {

constexpr double csNoPoint = -1e308;

// evAbsMax is covered by the default branch, so a new kind needs a case of its own or it will be
// named "absmax".
char const* function_of(measure_extremum::et_kind k) {
    switch (k) {
    case measure_extremum::evMin:
        return "min";
    case measure_extremum::evMax:
        return "max";
    default:
        return "absmax";
    }
}

} // namespace

// ---- min, max, absmax --------------------------------------------------------------------

measure_extremum::measure_extremum(std::string measure_name, et_kind which)
    : measure_func(std::move(measure_name), 0, function_of(which)), kind(which) {}

measure_extremum::~measure_extremum() = default;

// The cell is not given a value here; the begin step seeds it without comparing.
void measure_extremum::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
}

// Free functions of this file, so that the per-point path inlines them.
namespace {

double transformed_by(measure_extremum::et_kind kind, double v) {
    return kind == measure_extremum::evAbsMax ? std::fabs(v) : v;
}

// Both comparisons are strict, so a tie leaves the held value in place.
bool beats_by(measure_extremum::et_kind kind, double c, double held) {
    return kind == measure_extremum::evMin ? c < held : c > held; // a NaN never beats
}

// The candidate is compared with the cell itself, as no separate copy of the extremum is kept. For
// absmax, a candidate of -4 against a held 3 becomes 4 and replaces it.
void take_by(measure_extremum& m, double candidate) {
    double const c = transformed_by(m.kind, candidate);
    if (beats_by(m.kind, c, window::real_of(m.result_cell)))
        m.result_cell->set_double(c);
}

// Passed to the window helpers by both evaluate and evaluate_func, so the two paths treat a point
// alike.
void advance_extremum(measure_extremum& m, double t, double v) {
    take_by(m, v);
    m.previous_time = t;
    m.previous_value = v;
}

} // namespace

double measure_extremum::transformed(double v) const {
    return transformed_by(kind, v);
}

bool measure_extremum::beats(double c, double held) const {
    return beats_by(kind, c, held);
}

void measure_extremum::take(double candidate) {
    take_by(*this, candidate);
}

granite::status measure_extremum::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

// Seeds the cell outright, so whatever it held before has no influence. For absmax, a start value
// of -5 and a first point of 3 become 5 and 3, and 5 is stored.
granite::status measure_extremum::evaluate_begin_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    // With no earlier point there is no segment to find a start value on, so the first sample
    // stands alone.
    if (previous_time == csNoPoint) {
        result_cell->set_double(transformed(v));
    } else {
        double const b = transformed(
            window::edge_value(window::start_time(*this), previous_time, previous_value, t, v));
        result_cell->set_double(beats(b, transformed(v)) ? b : transformed(v));
    }
    previous_time = t;
    previous_value = v;
    return {};
}

granite::status measure_extremum::evaluate(sweep_point const& point) {
    return window::evaluate_point(*this, point, advance_extremum);
}

granite::status measure_extremum::evaluate_func(sweep_point const& point) {
    return window::evaluate_phase(*this, point, advance_extremum);
}

granite::status measure_extremum::evaluate_end_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    // Only the value at the end time is taken; the sample itself may lie beyond the window and is
    // not a candidate. This must run before previous_time and previous_value move on, since they
    // are the left end of the segment.
    take(window::edge_value(window::end_time(*this), previous_time, previous_value, t, v));
    previous_time = t;
    previous_value = v;
    finished = true;
    return {};
}

granite::status measure_extremum::finalize(sweep_point const& /*point*/) {
    window::send_real_result(*this, window::real_of(result_cell));
    return {};
}

std::uint64_t measure_extremum::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

// ---- pp ----------------------------------------------------------------------------------

measure_pp::measure_pp(std::string measure_name) : measure_func(std::move(measure_name), 0, "pp") {}

measure_pp::~measure_pp() = default;

measure* measure_pp::create_measure(std::string const& name, measure_scope const& where,
                                    granite::scope const& parameters) {
    auto* m = new measure_pp(name);
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_pp::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
}

// Relies on the begin step having set both limits. With a maximum of 3 and a minimum of 1, a
// candidate of 5 raises the spread from 2 to 4.
void measure_pp::take(double candidate) {
    if (candidate > running_max)
        running_max = candidate;
    if (running_min > candidate)
        running_min = candidate;
    // Written for every candidate, so the cell is up to date at each point and not just at the
    // end.
    result_cell->set_double(running_max - running_min);
}

granite::status measure_pp::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

// A start value of 3 and a first point of 2 give limits of 3 and 2 and a spread of 1. A first
// point without a predecessor sets both limits to itself, hence 0.0.
granite::status measure_pp::evaluate_begin_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    if (previous_time == csNoPoint) {
        running_max = v;
        running_min = v;
        result_cell->set_double(0.0);
    } else {
        double const b =
            window::edge_value(window::start_time(*this), previous_time, previous_value, t, v);
        running_max = v > b ? v : b;
        running_min = v < b ? v : b;
        result_cell->set_double(running_max - running_min);
    }
    previous_time = t;
    previous_value = v;
    return {};
}

granite::status measure_pp::evaluate_func(sweep_point const& point) {
    double const v = get_signal_value();
    take(v);
    previous_time = window::sweep_x(point);
    previous_value = v;
    return {};
}

granite::status measure_pp::evaluate_end_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    // As with the extremum, the end value needs the old previous point, and the sample itself is
    // left out.
    take(window::edge_value(window::end_time(*this), previous_time, previous_value, t, v));
    previous_time = t;
    previous_value = v;
    finished = true;
    return {};
}

granite::status measure_pp::finalize(sweep_point const& /*point*/) {
    window::send_real_result(*this, window::real_of(result_cell));
    return {};
}

std::uint64_t measure_pp::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

} // namespace voltaic::output
