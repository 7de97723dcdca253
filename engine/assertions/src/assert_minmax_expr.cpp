/*
 * Applies the limits check to the result of an expression instead of a single signal. The
 * expression result is installed as the watched value, so the inherited trigger, crossing and
 * extreme logic works on it unchanged, provided the expression is evaluated first. Output columns
 * come from the expression side, and the violation results from the limits side.
 */
#include "voltaic/assertions/assert_minmax_expr.h"

#include <limits>

namespace voltaic::output {

assert_minmax_expr::~assert_minmax_expr() = default;

measure* assert_minmax_expr::copy() const {
    return new assert_minmax_expr(*this);
}

void assert_minmax_expr::resolve_trigger_storage(measurements& store) {
    resolve_expr_trigger_storage(store);
    // From here on watched_value reads the expression's result, so each evaluation is seen without
    // copying it.
    value = &expr_result;
}

bool assert_minmax_expr::evaluate_trigger(sweep_point const& point) {
    evaluate_expression();
    bool const triggered = evaluate_minmax_trigger(point);
    // A pending constant expression is settled by its first evaluation: the state records whether
    // it triggered and is not pending again afterwards.
    if (evaluation_state == csConstantPending) {
        evaluation_state = triggered ? csConstantTrue : csConstantFalse;
    }
    return triggered;
}

void assert_minmax_expr::get_headers(header& h, osprey::id const& run) {
    assert_expr::get_headers(h, run);
}

void assert_minmax_expr::get_values(measure_values& values) {
    assert_expr::get_values(values);
}

void assert_minmax_expr::initialize_settings(bool interval, sweep_point const& point) {
    initialize_assert_output();
    record().settings_text = expr_settings_text();
    record().has_sweep_value = interval || has_swept_quantity(point);
    record().dynamic = interval;
    record().units = get_units();
    record().set_assert_setting("trigger_duration", trigger_duration);
    // A limit still at its extreme double value counts as unset and is not recorded.
    if (trigger_min != -std::numeric_limits<double>::max()) {
        record().set_assert_setting("trigger_min", trigger_min);
    }
    if (trigger_max != std::numeric_limits<double>::max()) {
        record().set_assert_setting("trigger_max", trigger_max);
    }
}

void assert_minmax_expr::set_trigger_assert_data_settings(sweep_point const& point) {
    if (!output_initialized) {
        initialize_settings(true, point);
    }
    record().sweep_value = last_sweep_value(point);
}

void assert_minmax_expr::set_trigger_assert_data_results(sweep_point const& point) {
    assert_minmax::set_trigger_assert_data_results(point);
}

void assert_minmax_expr::print_trigger_message(sweep_point const& point) {
    set_trigger_assert_data_settings(point);
    set_trigger_assert_data_results(point);
    publish_assert_data();
}

void assert_minmax_expr::print_static_trigger_message(sweep_point const& point) {
    // Passing false marks the record as not dynamic, and it then has a sweep value only if the
    // point has a swept quantity.
    if (!output_initialized) {
        initialize_settings(false, point);
    }
    if (has_swept_quantity(point)) {
        record().sweep_value = last_sweep_value(point);
    }
    record().set_assert_result("expr_value", expression_number());
    publish_assert_data();
}

} // namespace voltaic::output
