// What the windowed kinds read at a point: the sweep value, a cell as a real number, the
// window's edges from the control's trigger times, and the signal's value at an edge.
#pragma once

#include "voltaic/measures/measure_func.h"
#include "voltaic/output/sweep_point.h"

#include <granite/params/expression_value.h>

namespace voltaic::output::window {

// The innermost sweep value of the point (time in a transient); 0 for a point without any.
inline double sweep_x(sweep_point const& point) {
    return point.values.empty() ? 0.0 : point.values.back().value;
}

// A cell as a real number, 0 when it holds none.
inline double real_of(granite::expression_value const* cell) {
    return cell != nullptr && cell->is_real() ? cell->get_double() : 0.0;
}

// The signal at the edge x between the previous point (tp, vp) and the current one (t, v),
// interpolated on the straight segment; exact comparisons.
inline double edge_value(double x, double tp, double vp, double t, double v) {
    if (tp == x)
        return vp;
    if (t == x || t == tp)
        return v;
    return vp + (v - vp) * (x - tp) / (t - tp);
}

// A point at which the general dispatch would run only the signal and the evaluate phase: the
// measure not finished, its signal one plain real cell read at every point (squared where the
// kind squares it), its window open to the last point with the begin phase run. Then the
// signal's value is copied into the signal cell as the dispatch does, put in v, and true is
// returned; otherwise nothing is touched and the caller runs the general dispatch. A kind's
// evaluate takes this path for the points between its window's edges, where the per-point cost
// of the dispatch (two calls through the table, the control's state machine) would be most of
// the measure's time.
inline bool plain_evaluate_point(measure_func& m, double& v) {
    if (m.finished || !m.open_to_last_point || m.window_phase != 1 || m.signal_source == nullptr ||
        m.signal_state != measure_func::evSignalEveryPoint || !m.signal_source->is_real())
        return false;
    double const x = m.signal_source->get_double();
    v = m.square_source ? x * x : x;
    m.signal_cell.set_double(v);
    return true;
}

// A kind's evaluate: at a plain point (above) the evaluate phase through advance(m, x, v),
// otherwise the general dispatch.
template <class kind_type, class advance_type>
granite::status evaluate_point(kind_type& m, sweep_point const& point, advance_type advance) {
    double v = 0.0;
    if (!plain_evaluate_point(m, v))
        return m.measure_func::evaluate(point);
    advance(m, sweep_x(point), v);
    return {};
}

// A kind's evaluate phase through advance(m, x, v) with the signal's value.
template <class kind_type, class advance_type>
granite::status evaluate_phase(kind_type& m, sweep_point const& point, advance_type advance) {
    advance(m, sweep_x(point), m.get_signal_value());
    return {};
}

// Whether the measure's control has a start trigger (or an end trigger).
bool has_start_trigger(measure_func const& m);
bool has_end_trigger(measure_func const& m);
// The time the start (end) trigger fired, from its time cell; 0 without the trigger or when
// the cell holds no real number.
double start_time(measure_func const& m);
double end_time(measure_func const& m);
// Where the window opened, read at its begin phase (at point x): the start trigger's time, or
// the point itself for a window that opens without a start trigger (the first point of the
// sweep, also in a sweep that does not begin at 0).
inline double begin_time(measure_func const& m, double x) {
    return has_start_trigger(m) ? start_time(m) : x;
}

// Sends one real final result named after the measure ("measure_" and its function name),
// when the measure is output; an untriggered measure is reported instead by the send.
void send_real_result(measure_func& m, double value);

} // namespace voltaic::output::window
