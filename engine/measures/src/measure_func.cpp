#include "voltaic/measures/measure_func.h"

#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measurements.h"

#include <granite/params/scope.h>

#include <cmath>
#include <cstdio>

namespace voltaic::output {

namespace {

// A number as an expression text: 17 significant digits, the shorter of fixed and exponent
// form, so that the text reads back as the same double.
std::string number_text(double x) {
    if (std::isnan(x)) {
        return std::signbit(x) ? "-nan" : "nan";
    }
    if (std::isinf(x)) {
        return x < 0 ? "-inf" : "inf";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.*g", 17, x);
    return buffer;
}

} // namespace

measure_func::measure_func(std::string measure_name) : measure(std::move(measure_name)) {}

measure_func::measure_func(std::string measure_name, std::int32_t kind_result_type,
                           std::string function)
    : measure(std::move(measure_name)), result_type(kind_result_type),
      function_name(std::move(function)) {}

measure_func::measure_func(measure_func const& other)
    : measure(other), signal_expression(other.signal_expression), signal_cell(other.signal_cell),
      signal_state(other.signal_state), result_type(other.result_type),
      function_name(other.function_name), control(other.control), window_phase(other.window_phase),
      finished(other.finished), has_signal(other.has_signal) {}

measure_func::~measure_func() = default;

measure* measure_func::copy() const {
    return new measure_func(*this);
}

void measure_func::resolve_storage(measurements& store) {
    resolve_func_storage(store);
}

void measure_func::resolve_func_storage(measurements& store) {
    resolve_control_storage(store);
    if (result.serial == 0 && result.sub == 0 && store.owner != nullptr) {
        store.set_next_result_id(result);
    }
    if (has_signal) {
        static_cast<void>(store.resolve_expression(signal_expression, get_name()));
        signal_expression.set_result_ptr(&signal_cell, 0);
    }
}

void measure_func::resolve_control_storage(measurements& /*store*/) {
    // The control without triggers binds nothing.
}

granite::status measure_func::evaluate(sweep_point const& point) {
    evaluate_sig_expr();
    return evaluate_measure_control(point);
}

void measure_func::evaluate_sig_expr() {
    if (!has_signal || signal_state >= evSignalEvaluated) {
        return;
    }
    static_cast<void>(signal_expression.eval());
    if (signal_state == evSignalConstant) {
        bool truth = false;
        bool known = true;
        if (signal_cell.is_real()) {
            truth = signal_cell.get_double() != 0.0;
        } else if (signal_cell.is_complex()) {
            truth = std::abs(signal_cell.get_complex()) != 0.0;
        } else if (signal_cell.is_text()) {
            truth = !signal_cell.get_string().empty();
        } else {
            known = false;
        }
        signal_state = known && truth ? evSignalTrue : evSignalNone;
    }
}

granite::status measure_func::evaluate_measure_control(sweep_point const& point) {
    if (finished || !control) {
        return {};
    }
    control->evaluate_state(point);
    bool const open = control->is_window_open();
    if (open) {
        if (window_phase == 0) {
            window_phase = 1;
            return evaluate_begin_func(point);
        }
        return evaluate_func(point);
    }
    if (window_phase == 1) {
        window_phase = 0;
        return evaluate_end_func(point);
    }
    if (control->state == measure_control::evWaiting) {
        return evaluate_standby_func(point);
    }
    return {};
}

granite::status measure_func::evaluate_standby_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_begin_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_func(sweep_point const& /*point*/) {
    return {};
}
granite::status measure_func::evaluate_end_func(sweep_point const& /*point*/) {
    return {};
}

void measure_func::populate_measure_func(measure_scope const& where,
                                         granite::scope const& parameters) {
    granite::expression e;
    if (populate_signal_expr("args_sig", e, parameters)) {
        signal_expression = e;
        signal_state = evSignalEveryPoint;
        has_signal = true;
    }
    scope = where;
    control = create_measure_control(where, parameters);
    if (parameters.get_params().count("args_units") != 0 && parameters.is_string("args_units")) {
        set_units(parameters.get_string("args_units"));
    }
}

bool measure_func::populate_signal_expr(std::string const& parameter, granite::expression& e,
                                        granite::scope const& parameters) const {
    if (parameters.get_params().count(parameter) == 0) {
        return false;
    }
    if (parameters.is_string(parameter)) {
        e.clear();
        e.set_expstr(parameters.get_string(parameter));
        e.pre_parse();
    } else if (parameters.is_expression(parameter)) {
        e = parameters.get_expression(parameter);
    } else {
        e.clear();
        e.set_expstr(number_text(parameters.get_double(parameter)));
    }
    e.reset_flags();
    return true;
}

std::shared_ptr<measure_control>
measure_func::create_measure_control(measure_scope const& /*where*/,
                                     granite::scope const& /*parameters*/) const {
    return std::make_shared<measure_control>(get_name());
}

void measure_func::set_signal_expression(std::string const& text) {
    signal_expression.clear();
    signal_expression.set_expstr(text);
    signal_expression.pre_parse();
    signal_expression.reset_flags();
    signal_state = evSignalEveryPoint;
    has_signal = true;
}

double measure_func::get_signal_value() const {
    return signal_cell.is_real() ? signal_cell.get_double() : 0.0;
}

std::uint64_t measure_func::get_child_mem_size() const {
    std::uint64_t bytes = signal_expression.get_mem_usage() + function_name.capacity() +
                          sizeof(std::string) + sizeof(control);
    if (control) {
        bytes += control->get_mem_usage();
    }
    return bytes;
}

} // namespace voltaic::output
