/*
 * Computes trapezoidal means of a signal over a measurement window, point by point. Standby
 * remembers the last point before the window, begin opens the mean at the window's edge, each
 * further point extends it, and end closes it at the exact end time. The steps share the previous
 * point, the window's start and length and the running average, so they depend on that order.
 * timeavg files its mean as a waveform column, avg sends only the final value, and rms averages
 * the squared signal and takes the root last. measure_batch::evaluate_averages repeats the
 * per-point arithmetic on copied state, so the two must change together.
 */
#include "voltaic/measures/measure_average.h"

#include "measure_window.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <granite/params/expression.h>
#include <granite/params/scope.h>

#include <cmath>

namespace voltaic::output {

// ---- timeavg -----------------------------------------------------------------------------

measure_timeavg::~measure_timeavg() = default;

measure* measure_timeavg::create_measure(std::string const& name, measure_scope const& where,
                                         granite::scope const& parameters) {
    auto* m = new measure_timeavg(name);
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_timeavg::release_recurrence() {
    // Without a control, or with one that does not recur, nothing changes.
    if (control && control->recurring)
        control->counting_state = measure_control::csNotCounting;
}

void measure_timeavg::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
    // A read before the window opens finds 0.0 in the cell.
    result_cell->set_double(0.0);
    release_recurrence();
}

void measure_timeavg::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    static_cast<void>(add_waveform_column(h, "time average"));
}

void measure_timeavg::get_values(measure_values& values) {
    add_waveform_value(values, result_cell);
}

// Keeps the latest point ahead of the window, because evaluate_begin_func needs it to find the
// signal's value at an edge lying between two points.
granite::status measure_timeavg::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_timeavg::evaluate_begin_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    window_start = window::begin_time(*this, t);
    double const d = t - window_start;
    // A point right on the edge spans no width, so the signal itself is the mean. Otherwise it is
    // the first trapezoid's mean height: with a start of 1, t of 2, an edge value of 2 and v of 4,
    // the average is 3 over a length of 1.
    running_average =
        d <= 0 ? v
               : (window::edge_value(window_start, previous_time, previous_value, t, v) + v) / 2;
    result_cell->set_double(running_average);
    // Overwritten only now, since the edge value above needs the point before the window.
    previous_time = t;
    previous_value = v;
    window_length = d;
    return {};
}

namespace {

// A free function of this file, so that the per-point path inlines it.
void advance_average(measure_timeavg& m, double t, double v) {
    double const length = t - m.window_start;
    // The earlier area is recovered as mean times length, so no separate sum is kept. From a mean
    // of 3 over length 1, going from (2, 4) to (4, 8) adds 12 to 3; 15 over the new length 3 gives
    // 5.
    double const area =
        (t - m.previous_time) * (m.previous_value + v) / 2 + m.window_length * m.running_average;
    // A window still of no length (a repeated first point) keeps the signal itself.
    m.running_average = length > 0 ? area / length : v;
    m.result_cell->set_double(m.running_average);
    // The area above needs the old point and the old length, so these move on last.
    m.previous_time = t;
    m.previous_value = v;
    m.window_length = length;
}

} // namespace

granite::status measure_timeavg::evaluate(sweep_point const& point) {
    return window::evaluate_point(*this, point, advance_average);
}

granite::status measure_timeavg::evaluate_func(sweep_point const& point) {
    // Hands on the same step as evaluate, so both entries share one arithmetic.
    return window::evaluate_phase(*this, point, advance_average);
}

granite::status measure_timeavg::evaluate_end_func(sweep_point const& point) {
    // The window may end before the current point, so the last slice runs from the previous point
    // to e only. With a start of 1, a mean of 5 over length 3, a previous value of 8 at 4 and an
    // edge value of 6 at 5, the areas 7 and 15 over length 4 give 5.5.
    double const e = window::end_time(*this);
    double const ve = window::edge_value(e, previous_time, previous_value, window::sweep_x(point),
                                         get_signal_value());
    double const length = e - window_start;
    double const area =
        (e - previous_time) * (ve + previous_value) / 2 + window_length * running_average;
    // Only the cell receives the closed mean; running_average still lacks the last slice, so later
    // readers must use the cell.
    result_cell->set_double(length > 0 ? area / length : ve);
    return {};
}

std::uint64_t measure_timeavg::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

// ---- avg ---------------------------------------------------------------------------------

measure_avg::~measure_avg() = default;

measure* measure_avg::create_measure(std::string const& name, measure_scope const& where,
                                     granite::scope const& parameters) {
    auto* m = new measure_avg(name);
    m->populate_measure_func(where, parameters);
    return m;
}

// No column is added and get_values files nothing, which agrees with measure_batch leaving this
// class out of its publishers.
void measure_avg::get_headers(header& /*h*/, osprey::id const& run) {
    run_id = run;
}

void measure_avg::get_values(measure_values& /*values*/) {}

granite::status measure_avg::finalize(sweep_point const& /*point*/) {
    // If the window never closed, the cell holds the running mean so far, or the initial 0.0 if it
    // never opened.
    window::send_real_result(*this, window::real_of(result_cell));
    return {};
}

// ---- rms ---------------------------------------------------------------------------------

measure_rms::measure_rms(measure_rms const& other)
    : measure_avg(other), rms_cell(other.rms_cell), root_text(other.root_text),
      mean_square_(other.mean_square_
                       ? std::make_unique<granite::expression_value>(*other.mean_square_)
                       : nullptr) {
    // The copied base still points at the other object's mean square; it must point at this
    // object's own cell, or both would write to one and it could dangle.
    if (mean_square_)
        result_cell = mean_square_.get();
}

measure_rms::~measure_rms() = default;

measure* measure_rms::create_measure(std::string const& name, measure_scope const& where,
                                     granite::scope const& parameters) {
    auto* m = new measure_rms(name);
    m->populate_measure_func(where, parameters);
    // The mean is taken of the square of the statement's signal. Without a signal the measure
    // has none to square (it reads 0), rather than an expression "()**2" that cannot parse.
    if (m->has_signal) {
        // The root's text is saved before the square replaces the expression, as resolve_storage
        // needs it. The parentheses keep a sum whole: a+b becomes (a+b)**2.
        m->root_text = m->signal_expression.get_text();
        m->set_signal_expression("(" + m->root_text + ")**2");
    }
    return m;
}

void measure_rms::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    // The square binds the same variables: the root binds without a message, and when it is one
    // plain variable its cell is squared directly (the compiled square is that product too).
    if (has_signal && !root_text.empty() && signal_expression.get_value_ptrs().size() == 1) {
        granite::expression root;
        root.set_expstr(root_text);
        static_cast<void>(store.resolve_expression(root, get_name()));
        static_cast<void>(root.eval());
        if (auto const* cell = root.get_const_variable_ptr(0)) {
            // The source and the flag change together: the cell now holds the unsquared signal,
            // and square_source makes its readers square it, so a 3 counts as 9. If no variable
            // cell is found, the compiled square stays in use.
            signal_source = cell;
            square_source = true;
        }
    }
    // The running mean square lives in a private cell, so the cell stored under the measure's name
    // holds 0.0 until a root is written, never an unrooted mean.
    mean_square_ = std::make_unique<granite::expression_value>(0.0);
    result_cell = mean_square_.get();
    rms_cell = store.get_measure_storage(get_name());
    rms_cell->set_double(0.0);
    release_recurrence();
}

granite::status measure_rms::evaluate_end_func(sweep_point const& point) {
    // The base call must come first: it puts the closed mean square in result_cell, and a 25 there
    // becomes 5 here.
    auto s = measure_avg::evaluate_end_func(point);
    rms_cell->set_double(std::sqrt(window::real_of(result_cell)));
    finished = true;
    return s;
}

granite::status measure_rms::finalize(sweep_point const& /*point*/) {
    if (!output_flag)
        return {};
    // A window that never closed gets its root here, from the mean square up to the last point.
    if (!finished)
        rms_cell->set_double(std::sqrt(window::real_of(result_cell)));
    window::send_real_result(*this, window::real_of(rms_cell));
    return {};
}

std::uint64_t measure_rms::get_child_mem_size() const {
    // Counts two cells, the named root and the private mean square, starting from measure_func's
    // figure because timeavg's already includes one.
    return measure_func::get_child_mem_size() + 2 * sizeof(granite::expression_value);
}

} // namespace voltaic::output
