// The temperature range of a bandgap reference over a temperature sweep: its voltage has one
// peak, and the figure is the temperature beside it ("tempside" 1: above, -1: below) where
// the voltage has fallen to "percentage" (default 99; 0 or below means 100 minus it) of the
// peak.
//
//   .MEASURE t99 function=bandgap_temp_range args={sig=v(ref) tempside=1}
//
// Sends <name>.temperature (degreeC), the outermost sample's temperature with a warning when
// the voltage never falls that far. No samples, or not exactly one change from rising to
// falling, fail with their line (state 2, code 37).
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

class VOLTAIC_SOLVER_API measure_bandgap_temp_range : public measure_func {
public:
    measure_bandgap_temp_range() : measure_bandgap_temp_range(std::string()) {}
    explicit measure_bandgap_temp_range(std::string measure_name);
    measure_bandgap_temp_range(measure_bandgap_temp_range const&) = default;
    measure_bandgap_temp_range& operator=(measure_bandgap_temp_range const&) = delete;
    ~measure_bandgap_temp_range() override;

    // "args_percentage" and "args_tempside" (required, rounded, not 0); null after its line
    // when the percentage comes out above 100 or the side is missing or 0.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_bandgap_temp_range(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    double percentage = 99.0;
    double temp_side = 1.0;
    double prev_x = -1e308;
    double prev_y = -1e308;
    std::vector<double> temperatures;
    std::vector<double> voltages;
    double peak = 0.0;
    double peak_temperature = 0.0;
    std::int32_t direction = 0; // +1 rising, -1 falling, 0 flat
    std::int32_t peak_count = 0;
    measure_result result;

private:
    // The direction of v against the previous voltage, counting a turn from rising to falling.
    void follow(double v);
};

} // namespace voltaic::output
