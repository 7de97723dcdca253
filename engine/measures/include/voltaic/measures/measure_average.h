// The time-weighted averages of a signal over the window, by the trapezoid rule on the
// analysis' points with the signal interpolated at both edges, divided by the window's
// length: "timeavg" publishes the running average as a column of its own, "avg" reports the
// average as one result, "rms" averages the square of the signal and reports its root.
//
//   .MEASURE vavg function=avg args={sig=v(out)}
//   .MEASURE vrms function=rms args={sig=v(out)} trigger_off={at=5m}
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <granite/params/expression_value.h>

#include <memory>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_timeavg : public measure_func {
public:
    explicit measure_timeavg(std::string measure_name)
        : measure_timeavg(std::move(measure_name), 1, "timeavg") {}
    measure_timeavg(measure_timeavg const&) = default;
    measure_timeavg& operator=(measure_timeavg const&) = delete;
    ~measure_timeavg() override;

    // The function storage, then the cell of the measure's own name, set to 0. A recurring
    // window opens again after every close, without limit: each window is averaged alone.
    void resolve_storage(measurements& store) override;
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_timeavg(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    // Between the window's edges the evaluate phase runs without the general dispatch.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) final;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* result_cell = nullptr; // the running average
    double previous_value = 0.0;
    double running_average = 0.0;
    double previous_time = 0.0;
    double window_length = 0.0;
    double window_start = 0.0; // where the current window opened

protected:
    measure_timeavg(std::string measure_name, std::int32_t kind_result_type, char const* function)
        : measure_func(std::move(measure_name), kind_result_type, function) {}
    // Unlimited recurrence of a recurring control.
    void release_recurrence();
};

class VOLTAIC_SOLVER_API measure_avg : public measure_timeavg {
public:
    explicit measure_avg(std::string measure_name) : measure_avg(std::move(measure_name), "avg") {}
    measure_avg(measure_avg const&) = default;
    ~measure_avg() override;

    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    // No column: the run identifier only.
    void get_headers(header& h, osprey::id const& run) override;
    void get_values(measure_values& values) override;
    [[nodiscard]] measure* copy() const override { return new measure_avg(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }

    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

protected:
    measure_avg(std::string measure_name, char const* function)
        : measure_timeavg(std::move(measure_name), 0, function) {}
};

class VOLTAIC_SOLVER_API measure_rms : public measure_avg {
public:
    explicit measure_rms(std::string measure_name) : measure_avg(std::move(measure_name), "rms") {}
    // The private mean-square cell is duplicated, the store's RMS cell shared.
    measure_rms(measure_rms const& other);
    ~measure_rms() override;

    // The function storage, a private mean-square cell and the store's cell of the measure's
    // own name for the root, both set to 0. A signal that is one plain variable is squared
    // from its cell at each point, without the expression.
    void resolve_storage(measurements& store) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_rms(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    // The average's end, then the root into rms_cell; only the first window counts.
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    // The signal is the square of "args_sig": "(" text ")**2"; without "args_sig", none.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    granite::expression_value* rms_cell = nullptr; // the store's
    // The statement's signal before squaring; empty without one.
    std::string root_text;

private:
    std::unique_ptr<granite::expression_value> mean_square_; // result_cell points at it
};

} // namespace voltaic::output
