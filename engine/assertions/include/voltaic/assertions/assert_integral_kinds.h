// The integral assertions a netlist makes: a trigger joined with the integral half. The
// trigger decides when the assertion is in violation; the violation's begin, continuation and
// end integrate (assert_integral). None of them prints the ordinary end-of-violation message:
// what they report is the integral message, when the check fails.
//
//   assert_expr_integral         violated while an expression is true; the integral runs from
//                                the first to the last violating point
//   assert_minmax_integral       a signal outside its limits; the integral runs between the
//                                interpolated limit crossings, the integrands evaluated at
//                                every point
//   assert_minmax_expr_integral  an expression's value outside its limits, likewise
#pragma once

#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_integral.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/assertions/assert_minmax_expr.h"
#include "voltaic/base/export.h"

namespace voltaic::output {

class VOLTAIC_SOLVER_API assert_expr_integral : public assert_expr, public assert_integral {
public:
    assert_expr_integral() : assert_base() {}
    assert_expr_integral(assert_expr_integral const& other)
        : assert_base(other), assert_expr(other), assert_integral(other) {}
    assert_expr_integral& operator=(assert_expr_integral const&) = delete;
    ~assert_expr_integral() override;

    void process_begin_violation(sweep_point const& point) override;
    void process_continue_violation(sweep_point const& point) override;
    void process_end_violation(sweep_point const& point) override;
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return false; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override { return 0; }
};

class VOLTAIC_SOLVER_API assert_minmax_integral : public assert_minmax, public assert_integral {
public:
    assert_minmax_integral() : assert_base() {}
    assert_minmax_integral(assert_minmax_integral const& other)
        : assert_base(other), assert_minmax(other), assert_integral(other) {}
    assert_minmax_integral& operator=(assert_minmax_integral const&) = delete;
    ~assert_minmax_integral() override;

    // The integrands first, then the limits.
    [[nodiscard]] bool evaluate_trigger(sweep_point const& point) override;
    void process_begin_violation(sweep_point const& point) override;
    void process_continue_violation(sweep_point const& point) override;
    void process_end_violation(sweep_point const& point) override;
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return false; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override { return 0; }
};

class VOLTAIC_SOLVER_API assert_minmax_expr_integral : public assert_minmax_expr,
                                                       public assert_integral {
public:
    assert_minmax_expr_integral() : assert_base() {}
    assert_minmax_expr_integral(assert_minmax_expr_integral const& other)
        : assert_base(other), assert_minmax_expr(other), assert_integral(other) {}
    assert_minmax_expr_integral& operator=(assert_minmax_expr_integral const&) = delete;
    ~assert_minmax_expr_integral() override;

    // The integrands, the expression, then the limits; a constant expression is still
    // evaluated at every point.
    [[nodiscard]] bool evaluate_trigger(sweep_point const& point) override;
    void process_begin_violation(sweep_point const& point) override;
    void process_continue_violation(sweep_point const& point) override;
    void process_end_violation(sweep_point const& point) override;
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return false; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override { return 0; }
};

} // namespace voltaic::output
