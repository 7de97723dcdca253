/*
 * Integrates a signal over the measure's window, keeping the area above zero apart from the area
 * below it, and reduces the two to one average: the larger area less a factor times the smaller,
 * divided by the window's length. The window callbacks add one trapezoid per step, with the first
 * and last cut at the window's edges. The result goes into a cell of the measurement store, from
 * which the final step reads it back to send it. Storage has to be resolved before the window
 * opens, because the factor is evaluated at that moment.
 */
#include "voltaic/signal_measures/measure_em.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/signal_measures/signal_frame.h"

#include <granite/params/scope.h>

#include <cmath>

namespace voltaic::output {

measure_em::measure_em(std::string measure_name) : measure_func(std::move(measure_name), 0, "em") {
    factor_value.set_double(0.5);
}

measure_em::~measure_em() = default;

measure* measure_em::create_measure(std::string const& name, measure_scope const& where,
                                    granite::scope const& parameters) {
    auto* m = new measure_em(name);
    m->populate_measure_func(where, parameters);
    // Without a usable factor the expression becomes the constant 0.5, so the later steps always
    // have something to evaluate.
    if (!m->populate_signal_expr("args_em_factor", m->factor_expression, parameters)) {
        m->factor_expression.clear();
        m->factor_expression.set_expstr("0.5");
        m->factor_expression.reset_flags();
    }
    return m;
}

void measure_em::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_em_storage(store);
}

void measure_em::resolve_em_storage(measurements& store) {
    result_cell = store.get_measure_storage(get_name());
    result_cell->set_double(0.0);
    (void)store.resolve_expression(factor_expression, get_name());
    // Binds the value that compute_em reads. It stays 0 until evaluate_begin_func evaluates the
    // expression.
    factor_expression.set_result_ptr(&factor_value, 0);
    factor_value.set_double(0.0);
}

// Both areas are kept as positive amounts for a segment that runs forward in x; a segment of no
// width adds nothing.
void measure_em::calculate_areas(double x1, double y1, double x2, double y2) {
    double const w = (x2 - x1) * 0.5;
    if (y1 >= 0 && y2 >= 0) {
        positive_area += w * (y1 + y2);
    } else if (y1 <= 0 && y2 <= 0) {
        negative_area += w * -(y1 + y2);
    } else {
        // The ends have opposite signs, so the segment is split at its zero into two triangles.
        // From (0, 1) to (3, -2) the zero is at x = 1, which adds 0.5 to the positive area and 2
        // to the negative one.
        double const xz = y1 == y2 || y2 == 0 ? x2 : x1 + (x1 - x2) * y1 / (y2 - y1);
        double const a1 = std::abs(y1) * 0.5 * (xz - x1);
        double const a2 = std::abs(y2) * 0.5 * (x2 - xz);
        if (y1 < 0) {
            negative_area += a1;
            positive_area += a2;
        } else {
            positive_area += a1;
            negative_area += a2;
        }
    }
}

// With areas of 6 and 2, a factor of 0.5 and a length of 10, the result is (6 - 0.5 * 2) / 10 =
// 0.5. Swapping the two areas gives the same value, so the sign of the signal is lost.
bool measure_em::compute_em(double start, double end) {
    double const k = factor_value.is_real() ? factor_value.get_double() : 0.0;
    double const m = positive_area >= negative_area ? positive_area - k * negative_area
                                                    : negative_area - k * positive_area;
    // No length, no average: the cell keeps 0 rather than an infinity.
    if (end - start == 0)
        return false;
    if (result_cell != nullptr)
        result_cell->set_double(m / (end - start));
    return true;
}

granite::status measure_em::evaluate_standby_func(sweep_point const& point) {
    prev_x = frame::sweep_x(point);
    prev_y = get_signal_value();
    return {};
}

granite::status measure_em::evaluate_begin_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::window_start(*this, x);
    double const yp = frame::value_at(p, prev_x, prev_y, x, y);
    calculate_areas(p, yp, x, y);
    prev_x = x;
    prev_y = y;
    // Kept for the division in compute_em, since prev_x moves on with the samples.
    window_begin = p;
    began = true;
    // The factor as it stands when the window opens.
    (void)factor_expression.eval();
    return {};
}

granite::status measure_em::evaluate_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    calculate_areas(prev_x, prev_y, x, y);
    prev_x = x;
    prev_y = y;
    return {};
}

granite::status measure_em::evaluate_end_func(sweep_point const& point) {
    double const x = frame::sweep_x(point);
    double const y = get_signal_value();
    double const p = frame::end_position(*this);
    double const yp = frame::value_at(p, prev_x, prev_y, x, y);
    // Only the part of the last segment up to the window's end is counted, with the signal's value
    // worked out at that position.
    calculate_areas(prev_x, prev_y, p, yp);
    prev_x = x;
    prev_y = y;
    empty_window = !compute_em(window_begin, p);
    finished = true;
    return {};
}

granite::status measure_em::finalize(sweep_point const& point) {
    // The run ended while the window was open. The last point closes it, and the average is taken
    // up to that point's x; if it repeats the last sample, its segment has no width and changes no
    // area.
    if (!is_untriggered() && !finished && began) {
        (void)evaluate_func(point);
        empty_window = !compute_em(window_begin, frame::sweep_x(point));
        finished = true;
    }
    if (!output_flag || !finished)
        return {};
    // Reached only when output is wanted: a window of no length is reported as an evaluation error
    // instead of a value of 0.
    if (empty_window) {
        send_measure_without_result(get_name(), evEvaluationError);
        return {granite::status::evError, frame::csMeasureExitCode};
    }
    measure_result r(get_name(), "measure_em");
    frame::send_value(
        *this, r,
        result_cell != nullptr && result_cell->is_real() ? result_cell->get_double() : 0.0, true);
    return {};
}

std::uint64_t measure_em::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + factor_expression.get_mem_usage() +
           sizeof(granite::expression_value) * (result_cell != nullptr ? 2 : 1);
}

} // namespace voltaic::output
