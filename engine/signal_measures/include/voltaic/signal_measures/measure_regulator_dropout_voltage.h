// The dropout point of a voltage regulator over a sweep of its input: the output at the input
// "start" (the first evaluated point without it) less the allowed "drop" is the threshold,
// and the figure is the input at which the output first falls to it or below. Keeps running
// figures only.
//
//   .MEASURE vdo function=regulator_dropout_voltage args={sig=v(out) start=5 drop=0.1}
//
// Sends <name> (volts). An output that never falls to the threshold (or a start never
// reached) prints the threshold (-1e+308 when never set) and fails (state 2, code 37).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_func.h"

#include <cstdint>
#include <string>

namespace granite {
class scope;
}

namespace voltaic::output {

class VOLTAIC_SOLVER_API measure_regulator_dropout_voltage : public measure_func {
public:
    measure_regulator_dropout_voltage() : measure_regulator_dropout_voltage(std::string()) {}
    explicit measure_regulator_dropout_voltage(std::string measure_name);
    measure_regulator_dropout_voltage(measure_regulator_dropout_voltage const&) = default;
    measure_regulator_dropout_voltage& operator=(measure_regulator_dropout_voltage const&) = delete;
    ~measure_regulator_dropout_voltage() override;

    // "args_start" (a warning without it) and "args_drop" (required); null after its line
    // without a drop.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override {
        return new measure_regulator_dropout_voltage(*this);
    }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    double start = -1e308; // unset: every input passes
    double drop = -1e308;
    double prev_x = -1e308;
    double prev_output = 0.0;
    double threshold = -1e308;
    measure_result result;
};

} // namespace voltaic::output
