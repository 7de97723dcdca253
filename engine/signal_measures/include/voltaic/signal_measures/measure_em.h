// The electromigration average of a current over one window: the positive and the negative
// parts are integrated apart (the trapezoids split at their zero crossings), the smaller
// polarity counts only with the recovery factor "em_factor" (default 0.5) against the larger,
// and the difference is divided by the window's length. The figure is also the measure's value
// that other measures and expressions read by its name.
//
//   .MEASURE iem function=em args={sig=i(r1) em_factor=0.25}
//
// A window of no length has no average: the evaluation-error line, state 2 with code 37.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <granite/params/expression.h>
#include <granite/params/expression_value.h>

#include <cstdint>
#include <string>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_em : public measure_func {
public:
    measure_em() : measure_em(std::string()) {}
    explicit measure_em(std::string measure_name);
    measure_em(measure_em const&) = default;
    measure_em& operator=(measure_em const&) = delete;
    ~measure_em() override;

    // "args_em_factor": a number, an expression or a text; 0.5 without it. Never refuses.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    void resolve_storage(measurements& store) override;
    // The measure's own result cell, and the factor bound and directed into factor_value.
    virtual void resolve_em_storage(measurements& store);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_em(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // Adds the trapezoid under the segment to the areas, split at its zero crossing.
    void calculate_areas(double x1, double y1, double x2, double y2);
    // The average over [start, end] into the result cell; false when the window has no length.
    bool compute_em(double start, double end);

    granite::expression_value* result_cell = nullptr;
    granite::expression factor_expression;
    granite::expression_value factor_value;
    double prev_y = 0.0;
    double prev_x = 0.0;
    double positive_area = 0.0;
    double negative_area = 0.0;
    // Where the window began: its start trigger's time, or its first point.
    double window_begin = 0.0;
    bool began = false;
    bool empty_window = false;
};

} // namespace voltaic::output
