/*
 * Evaluates the time-dependent functions ddt, sdt and dt from stored history. ddt and sdt take one
 * argument and dt takes none, so each eval overload handles its own kinds and ignores the rest;
 * get_num_args tells which overload fits a kind.
 */
#include "granite/params/expression_impl/history_function.h"

#include "granite/params/expression_impl/exceptions.h"
#include "granite/params/expression_value.h"

#include <ostream>

namespace granite::expression_impl {

std::size_t history_function::get_num_args() const {
    return (kind == evDdt || kind == evSdt) ? 1 : 0;
}

void history_function::eval(expression_value* const* results) const {
    // Other kinds leave results[0] as it was. dt reports the stored step, which is 0 after
    // reset_history.
    if (kind == evDt) {
        results[0]->set_double(step);
    }
}

void history_function::eval(expression_value* const* results, expression_value const& arg) const {
    if (kind != evDdt && kind != evSdt) {
        return;
    }
    char const* const name = kind == evDdt ? "ddt" : "sdt";
    if (arg.is_complex()) {
        throw invalid_arg_type(name, "complex");
    }
    if (arg.is_text()) {
        throw invalid_arg_type(name, "string");
    }
    // A value that is neither real, complex nor text changes nothing, so the result cell keeps its
    // earlier content.
    if (!arg.is_real()) {
        return;
    }
    results[0]->set_double(eval_real(arg.get_double()));
}

void history_function::reset_history() {
    input_prev = input_cur = 0.0;
    output_prev = output_cur = 0.0;
    time_prev = time_cur = 0.0;
    step = 0.0;
}

std::ostream& operator<<(std::ostream& os, history_function const& h) {
    switch (h.kind) {
    case history_function::evDdt:
        return os << "ddt()";
    case history_function::evSdt:
        return os << "sdt()";
    case history_function::evDt:
        return os << "dt()";
    case history_function::evNone:
        return os << "none";
    }
    return os;
}

} // namespace granite::expression_impl
