/*
 * Integrates a signal over a sweep window by the trapezoid rule, with a variant that delivers only
 * the final total. Each step adds the area between the remembered point and the current one, then
 * remembers the current one. Standby points add no area but are still remembered, because the
 * first slice needs a point before the window to work out the value at its edge. The area variant
 * reuses this accumulation on a private cell and publishes it in finalize.
 */
#include "voltaic/measures/measure_integ.h"

#include "measure_window.h"
#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

namespace voltaic::output {

namespace {

// Free functions of this file, so that the per-point path inlines them.
void add_area(granite::expression_value* cell, double x0, double y0, double x1, double y1) {
    // From (1,2) to (3,4) this adds (3 - 1) * (2 + 4) / 2 = 6. The area is signed, so stretches
    // below zero reduce the total.
    cell->set_double(window::real_of(cell) + (x1 - x0) * (y0 + y1) / 2);
}

// The step handed to the window helpers. The area must be added before the previous point is
// overwritten, or the slice would have zero width.
void advance_integral(measure_integ& m, double t, double v) {
    add_area(m.result_cell, m.previous_time, m.previous_value, t, v);
    m.previous_time = t;
    m.previous_value = v;
}

} // namespace

// ---- integ -------------------------------------------------------------------------------

measure_integ::~measure_integ() = default;

measure* measure_integ::create_measure(std::string const& name, measure_scope const& where,
                                       granite::scope const& parameters) {
    auto* m = new measure_integ(name);
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_integ::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    result_cell = store.get_measure_storage(get_name());
    // add_area reads the cell and adds to it, so accumulation has to start from a known zero.
    result_cell->set_double(0.0);
}

void measure_integ::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    if (result_header* column = add_waveform_column(h, "integral")) {
        column->attributes["result_type"] = std::string("waveform");
        column->attributes["function_type"] = function_name;
    }
}

void measure_integ::get_values(measure_values& values) {
    add_waveform_value(values, result_cell);
}

void measure_integ::add_trapezoid(double x0, double y0, double x1, double y1) {
    add_area(result_cell, x0, y0, x1, y1);
}

granite::status measure_integ::evaluate_standby_func(sweep_point const& point) {
    previous_time = window::sweep_x(point);
    previous_value = get_signal_value();
    return {};
}

granite::status measure_integ::evaluate_begin_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    // The first slice starts at the window edge s, not at the previous sample. With samples (1,0)
    // and (3,4), s = 2 and an edge value of 2, it adds 1 * (2 + 4) / 2 = 3.
    double const s = window::begin_time(*this, t);
    add_trapezoid(s, window::edge_value(s, previous_time, previous_value, t, v), t, v);
    previous_time = t;
    previous_value = v;
    return {};
}

granite::status measure_integ::evaluate(sweep_point const& point) {
    return window::evaluate_point(*this, point, advance_integral);
}

granite::status measure_integ::evaluate_func(sweep_point const& point) {
    return window::evaluate_phase(*this, point, advance_integral);
}

granite::status measure_integ::evaluate_end_func(sweep_point const& point) {
    double const t = window::sweep_x(point);
    double const v = get_signal_value();
    // The last slice stops at the window end e, with the edge value taken from the samples on
    // either side. The full current sample, not the edge, is remembered afterwards.
    double const e = window::end_time(*this);
    add_trapezoid(previous_time, previous_value, e,
                  window::edge_value(e, previous_time, previous_value, t, v));
    previous_time = t;
    previous_value = v;
    return {};
}

std::uint64_t measure_integ::get_child_mem_size() const {
    return measure_func::get_child_mem_size() + sizeof(granite::expression_value);
}

// ---- area --------------------------------------------------------------------------------

measure_area::measure_area(measure_area const& other)
    : measure_integ(other), area_cell(other.area_cell),
      integral_(other.integral_ ? std::make_unique<granite::expression_value>(*other.integral_)
                                : nullptr) {
    // The base copy left result_cell pointing at the other object's private total. Without this
    // the copy would add into that cell, and would dangle once the other object is destroyed.
    if (integral_)
        result_cell = integral_.get();
}

measure_area::~measure_area() = default;

measure* measure_area::create_measure(std::string const& name, measure_scope const& where,
                                      granite::scope const& parameters) {
    auto* m = new measure_area(name);
    m->populate_measure_func(where, parameters);
    return m;
}

void measure_area::resolve_storage(measurements& store) {
    resolve_func_storage(store);
    // The running total lives in a private cell, so readers of the stored cell see 0.0 until
    // finalize writes the finished area.
    integral_ = std::make_unique<granite::expression_value>(0.0);
    result_cell = integral_.get();
    area_cell = store.get_measure_storage(get_name());
    area_cell->set_double(0.0);
}

void measure_area::get_headers(header& /*h*/, osprey::id const& run) {
    run_id = run;
}

void measure_area::get_values(measure_values& /*values*/) {}

granite::status measure_area::finalize(sweep_point const& /*point*/) {
    if (!output_flag)
        return {};
    double const value = window::real_of(result_cell);
    area_cell->set_double(value);
    window::send_real_result(*this, value);
    return {};
}

std::uint64_t measure_area::get_child_mem_size() const {
    // Starts from measure_func because the measure_integ figure already includes one cell; the two
    // here are the private total and the stored area.
    return measure_func::get_child_mem_size() + 2 * sizeof(granite::expression_value);
}

} // namespace voltaic::output
