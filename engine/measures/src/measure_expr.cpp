#include "voltaic/measures/measure_expr.h"

#include "voltaic/measures/measurements.h"
#include "voltaic/output/header.h"

#include <granite/params/expression_value.h>

#include <string>

namespace voltaic::output {

namespace {

// The two expression states a measure of its own evaluation passes through once it is known
// to be constant: evaluate once more, then never again.
constexpr std::int32_t csConstantOnceMore = 1;
constexpr std::int32_t csConstantEvaluated = 2;

} // namespace

measure_expr::measure_expr(measure_expr const& other)
    : measure(other), expression(other.expression), result_cell(other.result_cell),
      header_result_id(other.header_result_id) {}

measure_expr::~measure_expr() = default;

measure* measure_expr::copy() const {
    return new measure_expr(*this);
}

void measure_expr::resolve_storage(measurements& store) {
    if (result.serial == 0 && result.sub == 0 && store.owner != nullptr)
        store.set_next_result_id(result);
    resolve_expr_storage(store);
    static_cast<void>(expression.eval(0));
}

void measure_expr::resolve_expr_storage(measurements& store) {
    static_cast<void>(store.resolve_expression(expression, get_name()));
    // The cell of the measure's own name: never a dependency of itself.
    result_cell = store.get_measure_storage(get_name());
    expression.set_result_ptr(result_cell, 0);
}

granite::status measure_expr::evaluate(sweep_point const& /*point*/) {
    if (evaluation_state < csConstantEvaluated) {
        static_cast<void>(expression.eval(0));
        if (evaluation_state == csConstantOnceMore)
            evaluation_state = csConstantEvaluated;
    }
    return {};
}

void measure_expr::get_headers(header& h, osprey::id const& run) {
    run_id = run;
    get_expr_headers(h);
}

void measure_expr::get_expr_headers(header& h) {
    result_header column;
    column.attributes["assert_type"] = type_text;
    column.kind = evMeasureWaveform;
    column.units = "EXPR VALUE";
    column.name = get_name();
    header_result_id = add_cell_column(h, std::move(column), result_cell, header_result_id);
}

void measure_expr::get_values(measure_values& values) {
    add_cell_value(values, header_result_id, result_cell);
}

std::uint64_t measure_expr::get_child_mem_size() const {
    std::uint64_t bytes =
        expression.get_mem_usage() + sizeof(result_cell) + sizeof(header_result_id);
    if (result_cell != nullptr)
        bytes += sizeof(granite::expression_value);
    return bytes; // the texts are the base's
}

} // namespace voltaic::output
