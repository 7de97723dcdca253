/*
 * Computes the slope of a signal at each sweep point of the measuring window, as the difference
 * quotient between that point and the one before it. While the window waits, the standby step only
 * remembers the last point; the later steps write to result_cell, the measure's cell in the store.
 * get_headers and get_values put that cell out as a waveform column, so finalize has no single
 * result left to send.
 */
#include "voltaic/measures/measure_deriv.h"

#include "measure_window.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <granite/params/expression_value.h>

namespace voltaic::output {

namespace {

constexpr double csNoPoint = -1e308;

} // namespace

measure_deriv::~measure_deriv() = default;

measure* measure_deriv::create_measure(std::string const& name, measure_scope const& where,
                                       granite::scope const& parameters) {
    auto* m = new measure_deriv(name);
    // Marks that no point has been seen yet; a window already open at the first point then starts
    // with 0.0 instead of a quotient.
    m->previous_time = csNoPoint;
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_deriv::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    resolve_deriv_storage(store);
}

void measure_deriv::resolve_deriv_storage(measurements& store) {
    result_cell = store.get_measure_storage(get_name());
}

granite::status measure_deriv::finalize(sweep_point const& /*point*/) {
    return {};
}

void measure_deriv::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    if (result_header* column = add_waveform_column(h, "derivative")) {
        column->attributes["result_type"] = std::string("waveform");
        column->attributes["function_type"] = function_name;
    }
}

void measure_deriv::get_values(measure_values& values) {
    add_waveform_value(values, result_cell);
}

// Going from (1.0, 2.0) to (1.5, 3.0) stores 1.0 / 0.5 = 2.
void measure_deriv::advance(sweep_point const& point) {
    double const x = window::sweep_x(point);
    double const y = get_signal_value();
    // Unguarded: two points at the same sweep value give an infinite or undefined quotient.
    result_cell->set_double((y - previous_value) / (x - previous_time));
    // The old pair may be replaced only now, because the quotient above needs it.
    previous_time = x;
    previous_value = y;
}

granite::status measure_deriv::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_deriv::evaluate_begin_func(sweep_point const& point) {
    // A window that had to wait has left a point here, so its first quotient spans the window's
    // start.
    if (previous_time != csNoPoint) {
        advance(point);
        return {};
    }
    result_cell->set_double(0.0);
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_deriv::evaluate_func(sweep_point const& point) {
    advance(point);
    return {};
}

granite::status measure_deriv::evaluate_end_func(sweep_point const& point) {
    advance(point);
    // measure_func::evaluate returns at once for a finished measure, so the cell keeps this last
    // quotient.
    finished = true;
    return {};
}

std::uint64_t measure_deriv::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

} // namespace voltaic::output
