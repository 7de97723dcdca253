// The jitter of a data signal against its bit grid: every crossing of "threshold" in either
// direction within one window, and the spread (largest less smallest) of their distances from
// the nearest time first crossing + m "databitwidth".
//
//   .MEASURE dj function=data_jitter args={sig=v(data) threshold=0.5 databitwidth=0.5u}
//
// Both settings are required and the bit width must be above 0. Only the first window is
// watched. Fewer than two crossings print their line and return state 2 with code 37.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <cstdint>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_data_jitter : public measure_func {
public:
    measure_data_jitter() : measure_data_jitter(std::string()) {}
    explicit measure_data_jitter(std::string measure_name);
    measure_data_jitter(measure_data_jitter const&) = default;
    measure_data_jitter& operator=(measure_data_jitter const&) = delete;
    ~measure_data_jitter() override;

    // "args_threshold" and "args_databitwidth", numbers of the statement itself; null without
    // either, and after its line for a bit width of 0 or below.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_data_jitter(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // Records the crossing of the threshold on the segment from (xa, ya) to (xb, yb), ends
    // included, when it has one.
    void record_transition(double xa, double ya, double xb, double yb);

    double threshold = 0.0;
    double bit_width = 0.0; // seconds
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> transition_times;
    measure_result jitter_result;
};

} // namespace voltaic::output
