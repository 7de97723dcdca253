// The value of the signal at the moment the window opens ("find ... at" / "find ... when"):
// interpolated between the point before and the point at which the start trigger fired, real
// or complex; for a start trigger at "final", the value at the end of the analysis. It lands
// in the store's cell of the measure's own name and is reported at the end.
//
//   .MEASURE v1ms function=eval args={sig=v(out)} trigger_on={at=1m}
//   .MEASURE vfall function=eval args={sig=v(out)} trigger_on={sig=v(in) val=0.5 event=fall}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/output/sweep_point.h"

#include <granite/params/expression_value.h>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_eval : public measure_func {
public:
    explicit measure_eval(std::string measure_name = {})
        : measure_func(std::move(measure_name), 0, "eval") {}
    measure_eval(measure_eval const&) = default;
    measure_eval& operator=(measure_eval const&) = delete;
    ~measure_eval() override;

    // The function storage, then the cell of the measure's own name, set to 0.
    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_eval(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    // Keeps the point: its sweep value and a copy of the signal.
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    // The value at the window's start, and the measure finished.
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    sweep_point event_point; // where the window opened, its last sweep value the start's time
    granite::expression_value previous_value{0.0};
    double previous_time = 0.0;
    // Whether a point before the window was seen; a window open at the first point takes the
    // first point's own value.
    bool has_previous = false;
};

} // namespace voltaic::output
