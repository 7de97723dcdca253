// The expression assertion: violated while an expression of the analysis quantities is
// "true" (a real or complex value other than 0, a real that is not a number included, or a
// text that is not empty). An expression that depends on nothing of the analysis is evaluated
// once; its answer then stands for every point.
//
//   auto* a = new assert_expr;
//   a->expression.set_expstr("v(out)>0.5");
//   a->trigger_message = "out above half";
//   store.save_measure(a);       // binds the expression's names in the assertion's scope
#pragma once

#include "voltaic/assertions/assert_base.h"
#include "voltaic/assertions/direct_value.h"
#include "voltaic/base/export.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

namespace voltaic::output {

class VOLTAIC_SOLVER_API assert_expr : public virtual assert_base {
public:
    assert_expr() : assert_base() {}
    assert_expr(assert_expr const& other);
    assert_expr& operator=(assert_expr const&) = delete;
    ~assert_expr() override;

    void resolve_trigger_storage(measurements& store) override;
    // Binds the expression in the assertion's scope (a constant one marks the assertion for
    // one evaluation) and has its value land in expr_result.
    virtual void resolve_expr_trigger_storage(measurements& store);
    [[nodiscard]] bool evaluate_trigger(sweep_point const& point) override;
    [[nodiscard]] virtual bool evaluate_expr_trigger(sweep_point const& point);
    void print_static_trigger_message(sweep_point const& point) override;
    void print_trigger_message(sweep_point const& point) override;
    virtual void set_trigger_assert_data_settings(sweep_point const& point);
    virtual void set_trigger_assert_data_results(sweep_point const& point);
    // One column of the expression's value per call, when the assertion is output.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The expression's value as a number: its real, 0 for any other value.
    [[nodiscard]] double expression_number() const;
    void get_expr_headers(header& h);

    granite::expression expression;
    // The expression's result slot. (Named so as not to hide the measure's result id.)
    granite::expression_value expr_result;
    result_id expr_result_id{0, 0};
    // The expression's shortcut, recognised after its first evaluation through the library;
    // dropped when the expression is bound again (and not copied).
    direct_value direct_trigger;
    bool direct_tried = false;

protected:
    // The constancy states of the trigger: not evaluated yet, constantly true, constantly false.
    static constexpr std::int32_t csConstantPending = 1;
    static constexpr std::int32_t csConstantTrue = 3;
    static constexpr std::int32_t csConstantFalse = 4;
    // Evaluates the expression into expr_result.
    void evaluate_expression();
    // "expr=#<text>#".
    [[nodiscard]] std::string expr_settings_text() const;
};

} // namespace voltaic::output
