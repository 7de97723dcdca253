// A clock over one window: its crossings of the mid level between the lowest and the highest
// value seen, fitted by an ideal clock of one period with a phase for each edge kind. Sends
// the period, the edge, cycle and cycle-to-cycle jitter of each edge kind (largest and RMS),
// both duty cycles and the frequency of each period over time:
//
//   .MEASURE clk function=pll args={sig=v(clk)}            // clk.average_period, ...
//   .MEASURE clk function=pll args={sig=v(clk) period=1u}  // the period as given
//
// Only the first window is sampled. Fewer than two periods of each edge kind, or no sample,
// print their line and return state 2 with code 37; nothing is sent then.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_pll : public measure_func {
public:
    // The records in the order they are sent.
    enum et_record : std::size_t {
        evAveragePeriod,
        evRisingEdgeJitterMax,
        evRisingEdgeJitterRms,
        evFallingEdgeJitterMax,
        evFallingEdgeJitterRms,
        evRisingCycleJitterMax,
        evRisingCycleJitterRms,
        evFallingCycleJitterMax,
        evFallingCycleJitterRms,
        evRisingCycleToCycleJitterMax,
        evRisingCycleToCycleJitterRms,
        evFallingCycleToCycleJitterMax,
        evFallingCycleToCycleJitterRms,
        evDutyCycleHigh,
        evDutyCycleLow,
        evFreqVsTime,
        evRecordCount
    };

    measure_pll() : measure_pll(std::string()) {}
    explicit measure_pll(std::string measure_name);
    measure_pll(measure_pll const&) = default;
    measure_pll& operator=(measure_pll const&) = delete;
    ~measure_pll() override;

    // "args_period", a number of the statement itself; never refuses.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_pll(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The suffix of each record after the measure's name.
    [[nodiscard]] static char const* record_suffix(std::size_t record);

    double period = -1.0; // seconds; above 0 it replaces the fitted period
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> x_data;
    std::vector<double> y_data;
    double min_y = 0.0;
    double max_y = 0.0;
    std::array<measure_result, evRecordCount> records;

private:
    void accept(double x, double y);
};

} // namespace voltaic::output
