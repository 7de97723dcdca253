// Two kinds that count events inside the window and report one value at the end:
//
//   count_transitions  how often the signal crosses or touches "threshold", either way; a
//                      sample exactly at the threshold closes one counted step and opens the
//                      next. Only the first window counts.
//   count_timepoints   1 when the number of points inside the windows left the range given
//                      by "min_timepoints" and "max_timepoints", 0 otherwise; counted across
//                      every window of a recurring control, and raised as soon as it happens.
//
//   .MEASURE edges function=count_transitions args={sig=v(out) threshold=0.5}
//   .MEASURE busy function=count_timepoints args={min_timepoints=3 max_timepoints=5}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_func.h"

#include <cstdint>

namespace granite {
class expression_value;
class scope;
} // namespace granite

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_count_transitions : public measure_func {
public:
    measure_count_transitions() : measure_func(std::string(), 0, "count_transitions") {}
    explicit measure_count_transitions(std::string measure_name);
    measure_count_transitions(measure_count_transitions const&) = default;
    measure_count_transitions& operator=(measure_count_transitions const&) = delete;
    ~measure_count_transitions() override;

    // The count, appended to the measure's record at each call.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_count_transitions(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    // Null unless "args_threshold" is a plain number of the statement.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    double threshold = 0.0;
    double previous_time = -1e308; // no point seen yet
    double previous_value = 0.0;
    std::int32_t transition_count = 0;
    measure_result transitions_result;

private:
    // Counts the step from a to b when it reaches the threshold (both ends included).
    void count_step(double a, double b);
};

class VOLTAIC_SOLVER_API measure_count_timepoints : public measure_func {
public:
    measure_count_timepoints() : measure_func(std::string(), 0, "count_timepoints") {}
    explicit measure_count_timepoints(std::string measure_name)
        : measure_func(std::move(measure_name), 0, "count_timepoints") {}
    measure_count_timepoints(measure_count_timepoints const&) = default;
    measure_count_timepoints& operator=(measure_count_timepoints const&) = delete;
    ~measure_count_timepoints() override;

    // The function storage, then the cell of the measure's own name, set to 0.
    void resolve_storage(measurements& store) override;
    // A window still open ends at the last point first.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_count_timepoints(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    virtual void resolve_count_timepoints_storage(measurements& store);

    // "args_min_timepoints" and "args_max_timepoints", each stored as its integer part (of
    // the value plus 0.1) plus one.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    std::uint32_t min_timepoints = 0;          // never raises
    std::uint32_t max_timepoints = 4294967295; // never raises
    std::uint32_t timepoint_count = 0;
    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    bool end_done = false;
};

} // namespace voltaic::output
