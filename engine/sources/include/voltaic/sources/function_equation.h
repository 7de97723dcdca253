// The equation of a behavioural source: an expression of node voltages, branch currents, time
// and parameters, evaluated with its partial derivatives with respect to every control input.
// Each value also records which branches of the expression's conditionals it took, so that
// the source's crossing tracker can locate the time at which they change.
//
//   function_equation f(record);                  // or through the table under "equation"
//   f.setup_control_inputs(st, values, derivs, vnames, inames, cross);
//   per Newton iteration: fill values, f.eval_function(input, values, derivs);
//   per accepted point:   f.accept_timepoint(t, values, n, cross);
//   when f.is_branch_changed(): cross.search_event(f, t, values.get()) (calls eval_cross).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <granite/params/expression.h>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_equation : public function {
public:
    static function* create_function(granite::circuit::expansion::function const& record,
                                     granite::circuit::flattened& circuit);

    // From a scope whose "equation" is an expression (a device whose value is written as an
    // expression); no status bit is set. Without one the expression stays empty.
    explicit function_equation(granite::scope const& scope);
    // From the netlist: "coeff" (when present) or "equation"; evNeedCross and evSourceScalable.
    explicit function_equation(granite::circuit::expansion::function const& record);

    void init_function(granite::circuit::expansion::function const& record);

    void print_parameters() const override;
    // The value at time t (s), the controls as they stand in the bound slots.
    [[nodiscard]] double eval(double t) override;
    using function::eval;
    [[nodiscard]] double get_result() const override;
    [[nodiscard]] double get_last_accepted_result() const override;
    // The branches of the latest value differ from those of the last accepted one.
    [[nodiscard]] bool is_branch_changed() const override;
    void reset_history() override;
    void setup_control_inputs(granite::status& status, value_array& values, deriv_array& derivs,
                              std::vector<std::string>& voltage_names,
                              std::vector<std::string>& current_names,
                              device_cross& cross) override;
    [[nodiscard]] double eval_function(device_input const& input, value_array const& values,
                                       deriv_array& derivs) override;
    [[nodiscard]] double eval_function_rhs(device_input const& input,
                                           value_array const& values) override;
    void accept_timepoint(double time, value_array const& values, double count,
                          device_cross& cross) override;
    void check_event() override;
    void eval_cross(cross_xdata& x, double* values, granite::expression_value const& last) override;
    [[nodiscard]] std::size_t get_self_size() const override;
    [[nodiscard]] std::size_t get_func_mem_size() const override;
    [[nodiscard]] bool has_control_values() const override;
    // The text is if(condition,a,b) (possibly in one pair of parentheses) and the value does not
    // depend on the controls: the source may use the faster conditional function.
    [[nodiscard]] bool is_const_if() const override;

    granite::expression expression;
    granite::expression_value last_accepted_value;
    granite::expression_value current_value;

private:
    void prepare_expression();
};

// The real number of a value cell; 0 for a complex, text or derivative cell.
[[nodiscard]] VOLTAIC_SOLVER_API double real_of(granite::expression_value const& v);

} // namespace voltaic::devices
