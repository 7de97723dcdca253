/*
 * Triggers on the value of an expression and publishes each violation with that value. Resolving
 * binds the expression to the store and to expr_result; each evaluation then refreshes
 * expr_result, from which the trigger, the record and the output column all read. A constant
 * expression is evaluated once and its answer kept in evaluation_state. Headers must be made
 * before values, because they assign the column's id.
 */
#include "voltaic/assertions/assert_expr.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <cmath>
#include <string>

namespace voltaic::output {

// direct_trigger is left out because it is built from one object's own expression.
// resolve_expr_trigger_storage() resets it and points the expression at this object's expr_result.
assert_expr::assert_expr(assert_expr const& other)
    : assert_base(other), expression(other.expression), expr_result(other.expr_result),
      expr_result_id(other.expr_result_id) {}

assert_expr::~assert_expr() = default;

measure* assert_expr::copy() const {
    return new assert_expr(*this);
}

void assert_expr::resolve_trigger_storage(measurements& store) {
    resolve_expr_trigger_storage(store);
}

void assert_expr::resolve_expr_trigger_storage(measurements& store) {
    // True marks a constant expression. The first evaluation turns the pending state into constant
    // true or false, and the base then stops asking the trigger.
    if (store.resolve_expression(scope, expression, get_name())) {
        evaluation_state = csConstantPending;
    }
    expression.set_result_ptr(&expr_result, 0);
    // A direct form from an earlier resolve may rest on old bindings, so it is dropped and may be
    // built anew.
    direct_trigger = direct_value();
    direct_tried = false;
}

// Tries the direct form first and falls back on the full expression. Either way the value lands in
// expr_result.
void assert_expr::evaluate_expression() {
    if (!direct_tried && direct_trigger.compile_if_readable(expression)) {
        // Read now, with the names bound as they stay for the run: a plain form never needs
        // the compiled expression.
        direct_tried = true;
    }
    if (direct_trigger.evaluate(expr_result)) {
        return;
    }
    static_cast<void>(expression.eval(0));
    // The second and last attempt at a direct form, made after the expression has been evaluated
    // once. Whatever the outcome, direct_tried stops further attempts.
    if (!direct_tried) {
        direct_tried = true;
        static_cast<void>(direct_trigger.compile(expression));
    }
}

// A complex or text result can trigger, yet it reads as 0.0 here and so in the record and the
// column.
double assert_expr::expression_number() const {
    return expr_result.is_real() ? expr_result.get_double() : 0.0;
}

bool assert_expr::evaluate_trigger(sweep_point const& point) {
    return evaluate_expr_trigger(point);
}

bool assert_expr::evaluate_expr_trigger(sweep_point const& /*point*/) {
    evaluate_expression();
    bool triggered = false;
    if (expr_result.is_real()) {
        triggered = expr_result.get_double() != 0.0; // a NaN is not equal to 0: a violation
    } else if (expr_result.is_complex()) {
        // The magnitude is nonzero as soon as either part is, so 0+2i triggers.
        triggered = std::abs(expr_result.get_complex()) != 0.0;
    } else if (expr_result.is_text()) {
        triggered = !expr_result.get_string().empty();
    } else if (evaluation_state == csConstantPending) {
        // A constant with no usable value is settled as false, so it is not evaluated again.
        evaluation_state = csConstantFalse;
    }
    if (evaluation_state == csConstantPending) {
        evaluation_state = triggered ? csConstantTrue : csConstantFalse;
    }
    return triggered;
}

// For the expression v(out)>1 this gives "expr=#v(out)>1#".
std::string assert_expr::expr_settings_text() const {
    return "expr=#" + expression.get_text() + "#";
}

void assert_expr::set_trigger_assert_data_settings(sweep_point const& point) {
    // Tested before the base call, which sets the flag itself. The fixed fields are written once,
    // while the sweep value below changes with each violation.
    if (!output_initialized) {
        initialize_assert_output();
        record().has_sweep_value = true;
        record().dynamic = true;
        record().set_assert_setting("trigger_duration", trigger_duration);
        record().units = get_units();
        record().settings_text = expr_settings_text();
    }
    record().sweep_value = last_sweep_value(point);
}

void assert_expr::set_trigger_assert_data_results(sweep_point const& /*point*/) {
    record().set_assert_result("entry_time", entry_time);
    record().set_assert_result("exit_time", exit_time);
    // With an entry at 1 and an exit at 3 the duration is 2.
    record().set_assert_result("duration", exit_time - entry_time);
    record().set_assert_result("expr_value", expression_number());
}

void assert_expr::print_trigger_message(sweep_point const& point) {
    set_trigger_assert_data_settings(point);
    set_trigger_assert_data_results(point);
    publish_assert_data();
}

void assert_expr::print_static_trigger_message(sweep_point const& point) {
    if (!output_initialized) {
        initialize_assert_output();
        record().has_sweep_value = has_swept_quantity(point);
        record().dynamic = false;
        record().settings_text = expr_settings_text();
        record().units = get_units();
    }
    if (has_swept_quantity(point)) {
        record().sweep_value = last_sweep_value(point);
    }
    record().set_assert_result("expr_value", expression_number());
    publish_assert_data();
}

void assert_expr::get_headers(header& h, osprey::id const& run) {
    // Kept because publish_assert_data() fires its event under this run.
    run_id = run;
    get_expr_headers(h);
}

void assert_expr::get_expr_headers(header& h) {
    if (!output_flag) {
        return;
    }
    ++header_counter;
    // The counter has just moved on, so the column gets a sub-id of its own under the assertion's
    // serial. get_values() stores under the same id.
    expr_result_id = result_id(result.serial, header_counter);
    result_header column;
    column.serial = expr_result_id.serial;
    column.sub = expr_result_id.sub;
    column.kind = static_cast<et_signal_type>(19);
    column.flags = 1;
    column.label = "expr";
    column.name = get_name();
    column.value_type = evReal;
    column.attributes["assert_type"] = std::string("assert_expr");
    h.results.push_back(std::move(column));
}

void assert_expr::get_values(measure_values& values) {
    // The same test as in get_expr_headers(), so a value is written only where a column was
    // announced.
    if (output_flag) {
        values.real_values[expr_result_id] = expression_number();
    }
}

std::uint64_t assert_expr::get_child_mem_size() const {
    return expression.get_mem_usage() + sizeof(granite::expression_value);
}

} // namespace voltaic::output
