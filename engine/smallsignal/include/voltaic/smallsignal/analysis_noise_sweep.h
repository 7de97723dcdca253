// voltaic::analysis::analysis_noise_sweep: the nested frequency sweep of the noise analysis.
// It runs the AC sweep, but at every frequency the solve is the adjoint one from the output
// node pair: its solution weights every noise source of the "noisy" devices, whose sum is the
// output noise power density. A negative or non-numeric sum sends "NOISE-1" (the frequency)
// and reports 0 for that point. No AC excitation is needed.
//
// Total noise: √(Σ onoise²·|Δf|) over the points of this nested sweep, each point's density
// standing for the band from the previous point (the first from 0 Hz), so a descending sweep
// integrates the same band.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/smallsignal/analysis_ac_sweep.h"

#include <cstdint>

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API analysis_noise_sweep : public analysis_ac_sweep {
public:
    using analysis_ac_sweep::analysis_ac_sweep;
    ~analysis_noise_sweep() override;

    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    granite::circuit::parameter_table& get_parameter_table() override { return csParamTable; }
    void get_analysis_results(output_port& out, output::analysis_results& r) override;
    void solve_ac_system() override;
    bool check_ac_source() override { return true; }

    // From the summed density (V²/Hz): output noise, gain and input noise of the point.
    void calculate_input_noise(double density);

    static granite::circuit::parameter_table csParamTable;

    double output_noise = 0.0; // V/√Hz
    double input_noise = 0.0;
    double total_noise = 0.0; // V rms
    double gain = 0.0;
    double previous_frequency = 0.0;
    std::uint64_t output_positive = 0;
    std::uint64_t output_negative = 0;
    std::uint64_t input_positive = 0;
    std::uint64_t input_negative = 0;

protected:
    // The AC point's work and the noise evaluation of every "noisy" device.
    [[nodiscard]] std::uint64_t point_work() const override;
};

} // namespace voltaic::analysis
