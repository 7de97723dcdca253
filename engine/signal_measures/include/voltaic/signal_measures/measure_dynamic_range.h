// The range of an output over which a circuit still amplifies: over a sweep of its input, the
// incremental gain |d sig / d input| between neighbouring points is held against "mingain"
// (dB). The output where the gain first reaches it is the low limit, the output where it
// later falls below it the high limit (the smaller of the two is reported low, so an inverting
// stage reads the same way). Keeps running figures only.
//
//   .MEASURE dr function=dynamic_range args={sig=v(out) input=v(in) mingain=20}
//
// Sends <name>.LowLimit and <name>.HighLimit; a gain that never reaches the minimum sends the
// largest double and its negative.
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

class VOLTAIC_SOLVER_API measure_dynamic_range : public measure_func {
public:
    measure_dynamic_range() : measure_dynamic_range(std::string()) {}
    explicit measure_dynamic_range(std::string measure_name);
    measure_dynamic_range(measure_dynamic_range const&) = default;
    measure_dynamic_range& operator=(measure_dynamic_range const&) = delete;
    ~measure_dynamic_range() override;

    // "args_input" (a text or an expression, required) and "args_mingain" (a number in dB,
    // required); null after its line otherwise.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    void resolve_storage(measurements& store) override;
    // Binds the input expression, its value going to input_value.
    virtual void resolve_dynamic_range_storage(measurements& store);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_dynamic_range(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    granite::expression input_expression;
    granite::expression_value input_value;
    double min_gain = -1e308; // linear
    double prev_x = -1e308;
    double prev_output = 0.0;
    double prev_input = -1e308;
    double low_limit = -1e308;
    double high_limit = -1e308;
    measure_result low_result;
    measure_result high_result;

private:
    [[nodiscard]] double input();
};

} // namespace voltaic::output
