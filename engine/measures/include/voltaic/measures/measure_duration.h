// Three kinds that take one value at an edge of the window, write it into the store's cell of
// the measure's own name at once (so that later measures and expressions read it) and report
// it at the end of the analysis; only the first window counts:
//
//   duration   from the window's start to its end, in seconds (an open window ends at the
//              last point)
//   sweep_val  the sweep value at which the window opened (the start trigger's time)
//   slope      the slope of the signal between the last point before the window and the
//              point at which it opened
//
//   .MEASURE rise function=duration trigger_on={sig=v(out) val=0.1 event=rise}
//            trigger_off={sig=v(out) val=0.9 event=rise}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"
#include "voltaic/output/sweep_point.h"

namespace granite {
class expression_value;
class scope;
} // namespace granite

namespace voltaic::output {

// What the three kinds share: the result cell, the point of the event, the report.
class VOLTAIC_SOLVER_API measure_edge_value : public measure_func {
public:
    measure_edge_value& operator=(measure_edge_value const&) = delete;
    ~measure_edge_value() override;

    // The function storage, then the cell of the measure's own name, set to 0.
    void resolve_storage(measurements& store) override;
    // The value once taken; otherwise the untriggered report.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    granite::expression_value* result_cell = nullptr; // the store's; null until resolved
    // The point at which the value was taken, its sweep values replaced by the time of the
    // window's start.
    sweep_point event_point;
    double window_start = 0.0; // where the window opened

protected:
    measure_edge_value(std::string measure_name, char const* function)
        : measure_func(std::move(measure_name), 0, function) {}
    measure_edge_value(measure_edge_value const&) = default;
    // Takes the value: the event point, the cell, and the measure finished.
    void take(sweep_point const& point, double value);
};

class VOLTAIC_SOLVER_API measure_duration : public measure_edge_value {
public:
    explicit measure_duration(std::string measure_name = {})
        : measure_edge_value(std::move(measure_name), "duration") {}
    measure_duration(measure_duration const&) = default;
    ~measure_duration() override;

    // An open window ends at the last point first.
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_duration(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    // Where the window opened (its start trigger's time, or the first point).
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);
};

class VOLTAIC_SOLVER_API measure_sweep_val : public measure_edge_value {
public:
    explicit measure_sweep_val(std::string measure_name = {})
        : measure_edge_value(std::move(measure_name), "sweep_val") {}
    measure_sweep_val(measure_sweep_val const&) = default;
    ~measure_sweep_val() override;

    [[nodiscard]] measure* copy() const override { return new measure_sweep_val(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);
};

class VOLTAIC_SOLVER_API measure_slope : public measure_edge_value {
public:
    explicit measure_slope(std::string measure_name = {})
        : measure_edge_value(std::move(measure_name), "slope") {}
    measure_slope(measure_slope const&) = default;
    ~measure_slope() override;

    [[nodiscard]] measure* copy() const override { return new measure_slope(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    double previous_value = 0.0;
    double previous_time = -1e308; // no point before the window
};

} // namespace voltaic::output
