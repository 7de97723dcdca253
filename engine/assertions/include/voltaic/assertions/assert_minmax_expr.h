// Lower and upper limits applied to the value of an expression: a min/max assertion whose
// watched value is an expression assertion's result rather than a stored signal. A value
// that is not a number never violates (as for any min/max assertion).
#pragma once

#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/base/export.h"

namespace voltaic::output {

class VOLTAIC_SOLVER_API assert_minmax_expr : public assert_minmax, public assert_expr {
public:
    assert_minmax_expr() : assert_base() {}
    assert_minmax_expr(assert_minmax_expr const& other) = default;
    assert_minmax_expr& operator=(assert_minmax_expr const&) = delete;
    ~assert_minmax_expr() override;

    // The expression's names bound, the watched value pointed at its result; no signal.
    void resolve_trigger_storage(measurements& store) override;
    [[nodiscard]] bool evaluate_trigger(sweep_point const& point) override;
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    void print_static_trigger_message(sweep_point const& point) override;
    void print_trigger_message(sweep_point const& point) override;
    void set_trigger_assert_data_settings(sweep_point const& point) override;
    void set_trigger_assert_data_results(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override;
    [[nodiscard]] bool can_get_units_from_trigger() const override { return false; }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override { return 0; }

private:
    // The settings of the first report, interval or static.
    void initialize_settings(bool interval, sweep_point const& point);
};

} // namespace voltaic::output
