/*
 * Takes the value of a signal at the moment the window opens, real or complex. The standby step
 * keeps a copy of the last waiting point, and the begin step interpolates between that copy and
 * the current point at the window's start time, then marks the measure finished. For a start
 * trigger set to the end of the analysis, finalize evaluates the signal itself. In both cases
 * finalize sends the number held in result_cell.
 */
#include "voltaic/measures/measure_eval.h"

#include "measure_window.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"

#include <complex>

namespace voltaic::output {

namespace {

// y at s on the segment from (tp, p) to (x, b); exact comparisons.
template <class value_type>
value_type at_start(double s, double tp, value_type p, double x, value_type b) {
    // The ends of the segment return their stored values untouched by rounding.
    if (tp == s)
        return p;
    // The test for x == tp also keeps the division below from dividing by zero.
    if (x == s || x == tp)
        return b;
    // With s = 1.5 on the segment from (1, 2) to (2, 4) this gives 2 + 2 * 0.5 = 3.
    return p + (b - p) * ((s - tp) / (x - tp));
}

// A copy of the cell's value that does not follow a bound cell's storage.
void copy_value(granite::expression_value& to, granite::expression_value const& from) {
    if (from.is_real())
        to.set_double(from.get_double());
    else if (from.is_complex())
        to.set_complex(from.get_complex());
    else
        to = from;
}

} // namespace

measure_eval::~measure_eval() = default;

measure* measure_eval::create_measure(std::string const& name, measure_scope const& where,
                                      granite::scope const& parameters) {
    auto* m = new measure_eval(name);
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_eval::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
    result_cell->set_double(0.0);
}

granite::status measure_eval::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    // A real copy is needed, because signal_cell is overwritten at the next point.
    copy_value(previous_value, signal_cell);
    has_previous = true;
    return {};
}

granite::status measure_eval::evaluate_begin_func(sweep_point const& point) {
    double const x = window::sweep_x(point);
    double const s = window::begin_time(*this, x);
    if (!has_previous) {
        // The window opened at the first point: its own value.
        copy_value(*result_cell, signal_cell);
        if (!result_cell->is_real() && !result_cell->is_complex())
            result_cell->set_double(0.0);
    } else if (previous_value.is_real()) {
        // The kind of the previous value decides the kind of the result; a signal that is no
        // longer real counts as 0.0 here.
        double const b = signal_cell.is_real() ? signal_cell.get_double() : 0.0;
        result_cell->set_double(at_start(s, previous_time, previous_value.get_double(), x, b));
    } else if (previous_value.is_complex()) {
        result_cell->set_complex(
            at_start(s, previous_time, previous_value.get_complex(), x, signal_cell.get_complex()));
    } else {
        result_cell->set_double(0.0);
    }
    // The stored event carries the window's start time instead of the sample's; the check for
    // empty is needed because back() must not be called on an empty list.
    event_point = point;
    if (!event_point.values.empty())
        event_point.values.back().value = s;
    finished = true;
    return {};
}

granite::status measure_eval::finalize(sweep_point const& /*point*/) {
    if (control && control->start_trigger && control->start_trigger->at_final) {
        // Called directly, because evaluate skips the signal once a measure is finished.
        // is_untriggered makes an exception for at_final, so this result is not turned away as
        // untriggered.
        evaluate_sig_expr();
        copy_value(*result_cell, signal_cell);
        finished = true;
    }
    if (!output_flag || !finished) {
        send_measure_without_result(get_name(), evUntriggered);
        return {};
    }
    measure_result r(get_name(), "measure_eval");
    if (result_cell->is_real()) {
        r.value_form = measure_result::evReal;
        r.result_form = measure_result::evSingle;
        r.values.push_back(result_cell->get_double());
    } else if (result_cell->is_complex()) {
        r.value_form = measure_result::evComplex;
        r.result_form = measure_result::evSingle;
        r.complex_values.push_back(result_cell->get_complex());
    }
    // The true also sends the result to the Monte Carlo event.
    send_measure_result(r, true);
    return {};
}

std::uint64_t measure_eval::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + 2 * sizeof(granite::expression_value) +
           event_point.get_mem_usage();
}

} // namespace voltaic::output
