// Three kinds that keep every sample of the signal inside their window and compute their
// results only at the end of the analysis:
//
//   delay   the delay waveform of a phase over the sweep (the frequency of an AC analysis):
//           the unwrapped phase (type 0), the group delay by differences (1, the default), the
//           phase delay (2) or the group delay of a local parabola (3); "<name>.delay"
//   settle  the time from the window's start until the signal last enters a band of
//           "accuracy" percent around its final value, and that value; "<name>.settling_time"
//           and "<name>.settling_value"
//   slew    the rate between two percentage levels of the swing from the first to the last
//           sample, in signal units per microsecond; "<name>.slew_rate"
//
//   .MEASURE gd function=delay args={sig=vp(out) type=1}
//   .MEASURE st function=settle args={sig=v(out) accuracy=1}
//   .MEASURE tr function=slew args={sig=v(out) start_percent=10 end_percent=90}
//
// Only the first window is sampled. A finalize that finds too few samples (or, for slew, no
// crossing of its levels) reports it and returns state 2 with code 37.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure.h"
#include "voltaic/measures/measure_func.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace granite {
class scope;
}

namespace voltaic::output {

// The samples of a window: (sweep value, signal value) pairs in the order of the points, and
// the point before the current one. Kept in blocks rather than one growing array, so that a
// long window holds little more than its 16 bytes per sample and never copies them.
struct measure_samples {
    static constexpr double csNoPoint = -1e308;

    double previous_time = csNoPoint; // no point seen yet
    double previous_value = csNoPoint;
    std::deque<double> x_samples;
    std::deque<double> y_samples;

    void record(double x, double y) {
        x_samples.push_back(x);
        y_samples.push_back(y);
    }
    [[nodiscard]] std::uint64_t get_mem_usage() const {
        return (x_samples.size() + y_samples.size()) * sizeof(double);
    }
};

// What the three kinds share: the samples of their first window, taken point by point.
class VOLTAIC_SOLVER_API measure_sampled : public measure_func {
public:
    // Between the window's edges a point is sampled without the general dispatch.
    [[nodiscard]] granite::status evaluate(sweep_point const& point) override;
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;
    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;

    measure_samples samples;

protected:
    // first_at_point: with no point before the window, its first sample lies at the opening
    // point's sweep value (delay) instead of the window's start (settle, slew).
    measure_sampled(std::string measure_name, char const* kind, bool first_at_point)
        : measure_func(std::move(measure_name), 1, kind), first_at_point_(first_at_point) {}
    measure_sampled(measure_sampled const&) = default;

private:
    bool first_at_point_;
};

class VOLTAIC_SOLVER_API measure_delay : public measure_sampled {
public:
    enum et_delay_type : std::int32_t {
        evUnwrappedPhase = 0,
        evGroupDelay = 1,
        evPhaseDelay = 2,
        evGroupDelayQuadratic = 3,
    };

    measure_delay() : measure_sampled(std::string(), "delay", true) {}
    explicit measure_delay(std::string measure_name);
    measure_delay(measure_delay const&) = default;
    measure_delay& operator=(measure_delay const&) = delete;
    ~measure_delay() override;

    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_delay(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // "args_type" (0 to 3), "args_phase" (0 degrees, 1 radians), "args_unwrap"; null after
    // MEASUREMENT-14 or MEASUREMENT-15 for a type or unit out of range.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    // Removes the jumps of at least unwrap_threshold between neighbouring samples by whole
    // multiples of step, in place; the first sample is compared with 0.
    void unwrap_phase(double step);
    // The delay of sample i by delay_type.
    [[nodiscard]] double delay(std::size_t i) const;
    // The slope at x_k of the parabola through samples j, j+1, j+2, negated and divided by the
    // phase unit.
    [[nodiscard]] double qquad(std::size_t j, std::size_t k) const;
    // The backward difference quotient at sample i >= 1.
    [[nodiscard]] double deriv(std::size_t i) const;
    // 360 for degrees, one turn in radians otherwise.
    [[nodiscard]] double phase_unit() const;

    std::int32_t delay_type = evGroupDelay;
    std::int32_t phase_units = 0;
    double unwrap_threshold = 150.0;
    std::uint64_t sample_count = 0;
    measure_result delay_result;
};

class VOLTAIC_SOLVER_API measure_settle : public measure_sampled {
public:
    measure_settle() : measure_sampled(std::string(), "settle", false) {}
    explicit measure_settle(std::string measure_name);
    measure_settle(measure_settle const&) = default;
    measure_settle& operator=(measure_settle const&) = delete;
    ~measure_settle() override;

    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_settle(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // "args_accuracy", "args_min_end_value", "args_max_end_value" (swapped when the maximum
    // is the smaller).
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    double accuracy = 1.0;
    double min_end_value = -1.7976931348623157e308;
    double max_end_value = 1.7976931348623157e308;
    measure_result settling_time_result;
    measure_result settling_value_result;
};

class VOLTAIC_SOLVER_API measure_slew : public measure_sampled {
public:
    measure_slew() : measure_sampled(std::string(), "slew", false) {}
    explicit measure_slew(std::string measure_name);
    measure_slew(measure_slew const&) = default;
    measure_slew& operator=(measure_slew const&) = delete;
    ~measure_slew() override;

    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_slew(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // "args_start_percent", "args_start_type", "args_end_percent", "args_end_type".
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    double start_percent = 10.0;
    std::int32_t start_type = 0; // 0: the last start crossing before the end crossing
    double end_percent = 90.0;
    std::int32_t end_type = 0; // 0: the first end crossing at or after the start crossing
    measure_result slew_rate_result;
};

} // namespace voltaic::output
