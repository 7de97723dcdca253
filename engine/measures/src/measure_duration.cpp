/*
 * Yields one number per measure from the edges of its window: the window's length, the sweep value
 * at its start, or the signal's slope across its start. The three kinds share measure_edge_value,
 * whose take stores the number, the point it belongs to and the finished flag, and whose finalize
 * sends it. Each begin step sets window_start first, since take copies it into the stored point.
 * The length needs the end of the window as well; the other two are done as soon as it opens.
 */
#include "voltaic/measures/measure_duration.h"

#include "measure_window.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"

#include <granite/params/expression_value.h>

namespace voltaic::output {

namespace {

// Compared exactly and never used in arithmetic, so a plain equality test is enough to tell that
// no point came before.
constexpr double csNoPoint = -1e308;

// The object comes from new and is not deleted here, so ownership goes to the caller.
template <class kind_type>
measure* create_kind(std::string const& name, measure_scope const& where,
                     granite::scope const& parameters) {
    auto* m = new kind_type(name);
    m->populate_measure_func(where, parameters);
    return m;
}

} // namespace

// ---- the shared part ---------------------------------------------------------------------

measure_edge_value::~measure_edge_value() = default;

void measure_edge_value::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
    // An expression that reads this measure before its event finds 0.0 in the cell.
    result_cell->set_double(0.0);
}

// Needs window_start to be set. The point is copied, then its sweep values are replaced by a
// single time entry, so the stored event lies at the window's start and not at the sample that
// revealed it.
void measure_edge_value::take(sweep_point const& point, double value) {
    event_point = point;
    event_point.values.assign(1, sweep_value{"time", "seconds", "", window_start});
    result_cell->set_double(value);
    finished = true;
}

// Without a taken value there is nothing to send, and the measure is reported as untriggered
// instead.
granite::status measure_edge_value::finalize(sweep_point const& /*point*/) {
    if (output_flag && finished)
        window::send_real_result(*this, window::real_of(result_cell));
    else
        send_measure_without_result(get_name(), evUntriggered);
    return {};
}

// event_point is a full copy of a sweep point, so its own memory is added.
std::uint64_t measure_edge_value::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value) +
           event_point.get_mem_usage();
}

// ---- duration ----------------------------------------------------------------------------

measure_duration::~measure_duration() = default;

measure* measure_duration::create_measure(std::string const& name, measure_scope const& where,
                                          granite::scope const& parameters) {
    return create_kind<measure_duration>(name, where, parameters);
}

granite::status measure_duration::evaluate_begin_func(sweep_point const& point) {
    window_start = window::begin_time(*this, window::sweep_x(point));
    return {};
}

granite::status measure_duration::evaluate_end_func(sweep_point const& point) {
    // The control closed the window: its end trigger fired at the time in its cell.
    take(point, window::end_time(*this) - window_start);
    return {};
}

// With window_start at 2e-9 and a last point at 10e-9, a window that never closed gives 8e-9. The
// take has to come before the units and the base's finalize, because both look at finished.
granite::status measure_duration::finalize(sweep_point const& point) {
    // A window still open at the end of the analysis ends at its last point.
    if (control && control->in_window && !finished)
        take(point, window::sweep_x(point) - window_start);
    if (output_flag && finished)
        set_units("seconds");
    return measure_edge_value::finalize(point);
}

// ---- sweep_val ---------------------------------------------------------------------------

measure_sweep_val::~measure_sweep_val() = default;

measure* measure_sweep_val::create_measure(std::string const& name, measure_scope const& where,
                                           granite::scope const& parameters) {
    return create_kind<measure_sweep_val>(name, where, parameters);
}

granite::status measure_sweep_val::evaluate_begin_func(sweep_point const& point) {
    window_start = window::begin_time(*this, window::sweep_x(point));
    // The result is known at the first point of the window; finished then stops any further
    // evaluation.
    take(point, window_start);
    return {};
}

// ---- slope -------------------------------------------------------------------------------

measure_slope::~measure_slope() = default;

measure* measure_slope::create_measure(std::string const& name, measure_scope const& where,
                                       granite::scope const& parameters) {
    return create_kind<measure_slope>(name, where, parameters);
}

// Overwritten at every waiting point, so the begin step finds the last point before the window.
granite::status measure_slope::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

// Going from (1.0, 0.5) to (1.5, 1.5) gives 1.0 / 0.5 = 2. If the window is open at the first
// point there is no segment, and the result is 0.0.
granite::status measure_slope::evaluate_begin_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    window_start = window::begin_time(*this, t);
    // The segment between the last point before the window and the first inside it.
    take(point, previous_time == csNoPoint ? 0.0 : (v - previous_value) / (t - previous_time));
    return {};
}

} // namespace voltaic::output
