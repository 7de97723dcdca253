/*
 * Evaluates a source whose value is an arbitrary expression, which may depend on voltages,
 * currents and time. The expression is cloned from the parameter scope and marked for parsing;
 * control set-up then binds its controls to the shared value and derivative arrays, and later
 * evaluations store their outcome in current_value. Accepting a time point turns current_value
 * into last_accepted_value and hands the same value to the crossing detector, whose trial points
 * are later judged against it by branch record. Evaluation therefore has to precede acceptance,
 * and control set-up has to precede evaluation with controls.
 */
#include "voltaic/sources/function_equation.h"

#include "voltaic/base/device_input.h"
#include "voltaic/sources/device_cross.h"

#include <granite/circuit/flattened/expansion/device.h>
#include <granite/params/scope.h>

#include <iostream>

namespace voltaic::devices {

// A complex or otherwise non-real cell counts as 0.0, so callers get a number without testing the
// kind; function_if folds its parameters and branch values through this too.
double real_of(granite::expression_value const& v) {
    return v.is_real() ? v.get_double() : 0.0;
}

namespace {

// Takes the expression of a scope parameter when it is one; false otherwise.
bool take_expression(granite::scope const& scope, char const* name, granite::expression& into) {
    auto const* entry = scope.find_entry(name);
    if (entry == nullptr || !entry->is_expression()) {
        return false;
    }
    into.clone(scope.get_expression(*entry));
    return true;
}

// Deep copy of a value cell, branch record included (assignment clears, then clones).
void copy_value(granite::expression_value& to, granite::expression_value const& from) {
    to = from;
}

} // namespace

function* function_equation::create_function(granite::circuit::expansion::function const& record,
                                             granite::circuit::flattened& /*circuit*/) {
    return new function_equation(record);
}

function_equation::function_equation(granite::scope const& scope) : function(evEquation) {
    if (take_expression(scope, "equation", expression)) {
        prepare_expression();
    }
}

function_equation::function_equation(granite::circuit::expansion::function const& record)
    : function(evEquation) {
    init_function(record);
    status |= evNeedCross | evSourceScalable;
}

void function_equation::init_function(granite::circuit::expansion::function const& record) {
    auto const& scope = record.parameters;
    // coeff wins when both names are in the scope; equation is consulted just when coeff is
    // absent.
    if (scope.find_entry("coeff") != nullptr) {
        take_expression(scope, "coeff", expression);
    } else {
        take_expression(scope, "equation", expression);
    }
    prepare_expression();
}

void function_equation::prepare_expression() {
    // One derivative result per independent variable; the cells are bound at control set-up.
    expression.needs_parse = true;
    expression.derivatives = true;
    expression.free_evaluators();
    expression.needs_init = true;
}

void function_equation::print_parameters() const {
    std::cout << "function_equation: \n"
              << "  expression = " << expression.get_text() << '\n'
              << "  has derivatives? " << ((status & evControlFree) != 0 ? "false" : "true")
              << '\n';
}

double function_equation::eval(double t) {
    expression.set_variable("time", t);
    copy_value(current_value, *expression.eval_all());
    return real_of(current_value);
}

double function_equation::get_result() const {
    return real_of(current_value);
}
double function_equation::get_last_accepted_result() const {
    return real_of(last_accepted_value);
}

// Compares branch records, not numbers: a value that moves within the same branch of a conditional
// is no change.
bool function_equation::is_branch_changed() const {
    return !(last_accepted_value.get_branch() == current_value.get_branch());
}

void function_equation::reset_history() {
    expression.reset_history();
}

void function_equation::setup_control_inputs(granite::status& /*status*/, value_array& values,
                                             deriv_array& derivs,
                                             std::vector<std::string>& voltage_names,
                                             std::vector<std::string>& current_names,
                                             device_cross& cross) {
    std::vector<std::string> voltages;
    std::vector<std::string> currents;
    get_ctrl_info_from_expression(expression, voltages, currents);
    // The sizes before set-up mark where this expression's own names begin, since the lists are
    // not cleared here.
    std::size_t const first_voltage = voltage_names.size();
    std::size_t const first_current = current_names.size();
    setup_expression(expression, voltages, currents, voltage_names, current_names, values, derivs,
                     true);
    expression.track_branches = true;
    if (expression.has_runtime_params()) {
        status |= evRuntimeValue;
    }
    // The detector numbers this function's controls from 0, voltages first and currents after
    // them. With two new voltages and one new current, the voltages get 0 and 1 and the current
    // gets 2, whatever the lists held before.
    std::size_t const nv = voltage_names.size() - first_voltage;
    for (std::size_t k = 0; k < nv; ++k)
        cross.add_ctrl_name(voltage_names[first_voltage + k], k);
    for (std::size_t j = first_current; j < current_names.size(); ++j) {
        cross.add_ctrl_name(current_names[j], nv + (j - first_current));
    }
    cross.prepare();
}

double function_equation::eval_function(device_input const& input, value_array const& values,
                                        deriv_array& /*derivs*/) {
    if ((status & evControlFree) != 0) {
        return eval_function_rhs(input, values);
    }
    if ((status & evRuntimeValue) != 0) {
        expression.set_variable("time", input.time);
    }
    // The derivative results land in the bound derivative cells.
    copy_value(current_value, *expression.eval_all());
    return real_of(current_value);
}

double function_equation::eval_function_rhs(device_input const& input,
                                            value_array const& /*values*/) {
    if ((status & evRuntimeValue) != 0) {
        expression.set_variable("time", input.time);
    }
    copy_value(current_value, *expression.eval(0));
    return real_of(current_value);
}

void function_equation::accept_timepoint(double time, value_array const& values, double count,
                                         device_cross& cross) {
    expression.advance_history();
    // last_accepted_value is refreshed before the detector takes its copy; reversed, the detector
    // would compare later trial points with the branch of the step before.
    copy_value(last_accepted_value, current_value);
    cross.accept_point(time, values.get(), count);
    copy_value(cross.last_value, last_accepted_value);
}

void function_equation::check_event() {}

void function_equation::eval_cross(cross_xdata& x, double* values,
                                   granite::expression_value const& last) {
    // Trial controls go into values, which has to be the array the expression was bound to for
    // them to take effect. The outcome stays out of current_value, so a trial leaves the regular
    // result alone.
    for (std::size_t i = 0; i < x.values.size(); ++i)
        values[i] = x.values[i];
    auto const* result = expression.eval(0);
    x.same_branch = result->get_branch() == last.get_branch();
}

std::size_t function_equation::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_equation::get_func_mem_size() const {
    return owner_name.capacity() + expression.get_mem_usage();
}

bool function_equation::has_control_values() const {
    return expression.has_controls();
}

// Tells whether the text has the form function_if can split: if(condition,a,b), with or without
// one outer pair of parentheses. The control-free flag must already be set. Commas are counted at
// every depth, so (if(time>1,2,3)) has two and passes, while if(max(a,b),1,0) has three, giving
// four parts, and is refused.
bool function_equation::is_const_if() const {
    std::string text = expression.get_text();
    if (text.empty()) {
        return false;
    }
    if (text.front() == '(') {
        if (text.back() != ')') {
            return false;
        }
        text = text.substr(1, text.size() - 2);
        if (text.empty()) {
            return false;
        }
    }
    if (text.rfind("if(", 0) != 0 || (status & evControlFree) == 0) {
        return false;
    }
    std::size_t parts = 1;
    for (char c : text)
        parts += c == ',' ? 1 : 0;
    return parts == 3;
}

} // namespace voltaic::devices
