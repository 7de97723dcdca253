/*
 * Joins assertion triggers with integrals accumulated over a violation, for an expression trigger,
 * a limits trigger and a limits trigger on an expression. Each phase of a violation goes to the
 * shared integral handler along with the assertion's own record, so the phases add to one record.
 * Headers and values are emitted in matching order, with expression columns before integral ones,
 * and a change to one side needs the same change to the other.
 */
#include "voltaic/assertions/assert_integral_kinds.h"

namespace voltaic::output {

// ---- assert_expr_integral -------------------------------------------------------------------

assert_expr_integral::~assert_expr_integral() = default;

measure* assert_expr_integral::copy() const {
    return new assert_expr_integral(*this);
}

void assert_expr_integral::process_begin_violation(sweep_point const& point) {
    process_begin_integral_violation(point, record());
}

void assert_expr_integral::process_continue_violation(sweep_point const& point) {
    process_continue_integral_violation(point, record());
}

void assert_expr_integral::process_end_violation(sweep_point const& point) {
    process_end_integral_violation(point, record());
}

void assert_expr_integral::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_expr_headers(h);
    get_integral_headers(h);
}

void assert_expr_integral::get_values(measure_values& values) {
    // The qualified call picks the base version; an unqualified one would re-enter this override
    // and never return.
    assert_expr::get_values(values);
    get_integral_values(values);
}

// ---- assert_minmax_integral -----------------------------------------------------------------

assert_minmax_integral::~assert_minmax_integral() = default;

measure* assert_minmax_integral::copy() const {
    return new assert_minmax_integral(*this);
}

bool assert_minmax_integral::evaluate_trigger(sweep_point const& point) {
    // Runs at each evaluation, even when the trigger then comes out false, so the integrands
    // already have a value at the last point before a violation begins.
    evaluate_integral_expressions(point);
    return evaluate_minmax_trigger(point);
}

void assert_minmax_integral::process_begin_violation(sweep_point const& point) {
    // Comes before the integral handler so that the record it receives already carries the
    // settings and this point's sweep value.
    set_trigger_assert_data_settings(point);
    process_begin_integral_violation(point, record());
}

void assert_minmax_integral::process_continue_violation(sweep_point const& point) {
    set_trigger_assert_data_settings(point);
    process_continue_integral_violation(point, record());
}

void assert_minmax_integral::process_end_violation(sweep_point const& point) {
    set_trigger_assert_data_settings(point);
    // Entry time, exit time, duration and worst value go into the record before the integral
    // handler closes the violation.
    set_trigger_assert_data_results(point);
    process_end_integral_violation(point, record());
}

void assert_minmax_integral::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_integral_headers(h);
}

void assert_minmax_integral::get_values(measure_values& values) {
    get_integral_values(values);
}

// ---- assert_minmax_expr_integral ------------------------------------------------------------

assert_minmax_expr_integral::~assert_minmax_expr_integral() = default;

measure* assert_minmax_expr_integral::copy() const {
    return new assert_minmax_expr_integral(*this);
}

bool assert_minmax_expr_integral::evaluate_trigger(sweep_point const& point) {
    evaluate_integral_expressions(point);
    // The expression has to be current before the limits are tested, since that test only compares
    // a stored value.
    evaluate_expression();
    return evaluate_minmax_trigger(point);
}

void assert_minmax_expr_integral::process_begin_violation(sweep_point const& point) {
    process_begin_integral_violation(point, record());
}

void assert_minmax_expr_integral::process_continue_violation(sweep_point const& point) {
    process_continue_integral_violation(point, record());
}

void assert_minmax_expr_integral::process_end_violation(sweep_point const& point) {
    process_end_integral_violation(point, record());
}

void assert_minmax_expr_integral::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_expr_headers(h);
    get_integral_headers(h);
}

void assert_minmax_expr_integral::get_values(measure_values& values) {
    assert_expr::get_values(values);
    get_integral_values(values);
}

} // namespace voltaic::output
