/*
 * Evaluates the special case if(condition,a,b) whose two results are fixed numbers, so at run time
 * just the condition is worked out. The constructor cuts the expression text into three parts,
 * computes both results once and keeps the condition as an expression of its own. Control set-up
 * binds the condition to the value array, after which an evaluation leaves one of the two numbers
 * in result. Acceptance copies result to last_accepted_result and to the crossing detector, and
 * eval_cross compares trial results with that number.
 */
#include "voltaic/sources/function_if.h"

#include "voltaic/base/device_input.h"
#include "voltaic/sources/device_cross.h"
#include "voltaic/sources/function_equation.h"

#include <cmath>
#include <iostream>

namespace voltaic::devices {

namespace {

// Every comma-separated part; adjacent commas give empty parts.
std::vector<std::string> split_commas(std::string const& text) {
    // Starting with one part makes n commas yield n + 1 parts, and an empty text one empty part.
    // Nesting is not considered, which matches the comma count in is_const_if.
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == ',') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

void prepare(granite::expression& e, granite::expression::et_language language,
             std::string const& text) {
    e.language = language;
    e.needs_parse = true;
    e.needs_init = true;
    e.free_evaluators();
    e.derivatives = false;
    e.set_expstr(text);
}

} // namespace

function_if::function_if(granite::expression const& e) : function(evIf) {
    init_function(e);
    status |= evNeedCross | evSourceScalable;
}

void function_if::init_function(granite::expression const& e) {
    std::string text = e.get_text();
    if (!text.empty() && text.front() == '(' && text.back() == ')') {
        text = text.substr(1, text.size() - 2);
    }
    // As an example, (if(time>1,2,3)) loses its outer parentheses and splits into "if(time>1", "2"
    // and "3)"; then the leading three characters and the final parenthesis go, leaving time>1, 2
    // and 3. The at calls throw when there are fewer than three parts.
    auto const parts = split_commas(text);
    std::string const cond_text = parts.at(0).substr(3);
    std::string const& true_text = parts.at(1);
    std::string false_text = parts.at(2);
    if (!false_text.empty()) {
        false_text.pop_back();
    }
    granite::expression when_true;
    granite::expression when_false;
    prepare(condition, e.language, cond_text);
    prepare(when_true, e.language, true_text);
    prepare(when_false, e.language, false_text);
    // The netlist parameters take their values as they stand now: the branch values are fixed.
    for (auto const& [name, p] : e.get_params()) {
        // Other kinds of parameter are skipped here; the condition gets its controls and time
        // later, through setup_control_inputs and the evaluations.
        if (p.obType != granite::expression::param::evNormal) {
            continue;
        }
        double const v = real_of(p.value);
        condition.set_variable(name, v);
        when_true.set_variable(name, v);
        when_false.set_variable(name, v);
    }
    true_value = real_of(*when_true.eval(0));
    false_value = real_of(*when_false.eval(0));
    condition.derivatives = false;
    condition.track_branches = false;
}

void function_if::print_parameters() const {
    std::cout << "function_if: \n"
              << "  cond = " << condition.get_text() << ", true value=" << true_value
              << ", false value=" << false_value << '\n';
}

void function_if::eval() {
    auto const* v = condition.eval(0);
    // Exactly 1.0 selects the true value; another number, or a result that is not real, selects
    // the false one.
    result = v->is_real() && v->get_double() == 1.0 ? true_value : false_value;
}

double function_if::eval(double t) {
    condition.set_variable("time", t);
    eval();
    return result;
}

double function_if::get_result() const {
    return result;
}
double function_if::get_last_accepted_result() const {
    return last_accepted_result;
}

bool function_if::is_branch_changed() const {
    // NaN on either side counts as changed. With equal branch values, as in if(c,5,5), a flipped
    // condition is not a change, as the results are compared and not the branches.
    return std::isnan(last_accepted_result) || std::isnan(result) || last_accepted_result != result;
}

void function_if::setup_control_inputs(granite::status& /*status*/, value_array& values,
                                       deriv_array& derivs, std::vector<std::string>& voltage_names,
                                       std::vector<std::string>& current_names,
                                       device_cross& cross) {
    // Names and detector are emptied before they are filled, so control indices start at 0 without
    // an offset: currents follow the voltages, and with two voltages the first current gets 2.
    voltage_names.clear();
    current_names.clear();
    std::vector<std::string> voltages;
    std::vector<std::string> currents;
    get_ctrl_info_from_expression(condition, voltages, currents);
    setup_expression(condition, voltages, currents, voltage_names, current_names, values, derivs,
                     true);
    condition.track_branches = false;
    if (condition.has_runtime_params()) {
        status |= evRuntimeValue;
    }
    cross.clear();
    std::size_t const nv = voltage_names.size();
    for (std::size_t k = 0; k < nv; ++k)
        cross.add_ctrl_name(voltage_names[k], k);
    for (std::size_t j = 0; j < current_names.size(); ++j)
        cross.add_ctrl_name(current_names[j], nv + j);
    cross.prepare();
}

double function_if::eval_function(device_input const& input, value_array const& values,
                                  deriv_array& /*derivs*/) {
    // The value is piecewise constant: the derivative cells keep the zeros of the set-up,
    // whether or not the derivative test found the condition control-free.
    return eval_function_rhs(input, values);
}

double function_if::eval_function_rhs(device_input const& input, value_array const& /*values*/) {
    if ((status & evRuntimeValue) != 0) {
        condition.set_variable("time", input.time);
    }
    eval();
    return result;
}

void function_if::accept_timepoint(double time, value_array const& values, double count,
                                   device_cross& cross) {
    last_accepted_result = result;
    cross.accept_point(time, values.get(), count);
    cross.last_value.clear();
    cross.last_value.set_double(last_accepted_result);
}

void function_if::check_event() {}

void function_if::eval_cross(cross_xdata& x, double* values,
                             granite::expression_value const& last) {
    for (std::size_t i = 0; i < x.values.size(); ++i)
        values[i] = x.values[i];
    // Unlike the equation's version, this overwrites result, which afterwards holds the trial
    // point's value until the next evaluation.
    eval();
    x.same_branch = real_of(last) == result;
}

std::size_t function_if::get_self_size() const {
    return sizeof(*this);
}

std::size_t function_if::get_func_mem_size() const {
    return owner_name.capacity() + condition.get_mem_usage();
}

bool function_if::has_control_values() const {
    return condition.has_controls();
}

} // namespace voltaic::devices
