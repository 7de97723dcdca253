#include "voltaic/measures/measure_expr.h"

namespace voltaic::output {

measure_expr::measure_expr(measure_expr const& other)
    : measure(other), expression(other.expression), header_result_id(other.header_result_id) {}

measure_expr::~measure_expr() = default;

measure* measure_expr::copy() const {
    return new measure_expr(*this);
}

std::uint64_t measure_expr::get_child_mem_size() const {
    return expression.get_mem_usage(); // the texts are the base's
}

} // namespace voltaic::output
