// The fast form of an equation if(condition, a, b) whose branch values do not depend on the
// controls: only the condition is evaluated at run time; the two values are computed once when
// the function is built. Its value is piecewise constant, so it hands back no derivatives and
// the source's crossing search locates where the value changes.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/sources/function.h"

#include <granite/params/expression.h>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API function_if : public function {
public:
    // Kind if; evNeedCross and evSourceScalable. A text of fewer than three comma-separated
    // parts, or a first part shorter than "if(", throws std::out_of_range (the behavioural
    // source builds one only after is_const_if of the equation confirmed the shape).
    explicit function_if(granite::expression const& e);

    void init_function(granite::expression const& e);

    void print_parameters() const override;
    [[nodiscard]] double eval(double t) override;
    using function::eval;
    // Evaluates the condition at the present control values: exactly 1 selects the true value.
    void eval();
    [[nodiscard]] double get_result() const override;
    [[nodiscard]] double get_last_accepted_result() const override;
    // The result differs from the last accepted one, or either is not a number.
    [[nodiscard]] bool is_branch_changed() const override;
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

    granite::expression condition;
    double true_value = 0.0;
    double false_value = 0.0;
    double result = 0.0;
    double last_accepted_result = 0.0;
};

} // namespace voltaic::devices
