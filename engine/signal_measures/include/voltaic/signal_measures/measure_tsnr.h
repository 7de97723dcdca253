// The signal-to-noise ratio of one signal in the time domain: a least-squares fit of a DC level
// and harmonics 1 to "num_harmonics" (default 3) of "fundamental_freq" to the samples of the
// window; what the fit leaves is the noise.
//
//   .MEASURE s function=tsnr args={sig=v(out) fundamental_freq=1k num_harmonics=5}
//
// Sends <name>.dc, .fundamental.peak, .fundamental.rms, .fundamental.phase (degrees, against
// the cosine: a sine reads +90), .noise.rms, .noise.rms.db, .noise.peak, .noise.peak.db and,
// with more than one harmonic, .signal_to_distortion and .signal_to_noise_distortion (dB); and
// prints a table of the harmonics. "num_passes" 2 fits the fundamental first and the harmonics
// to what it leaves. A fit the samples cannot determine (fewer distinct samples than
// coefficients) is an evaluation error, state 2 with code 37.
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

class VOLTAIC_SOLVER_API measure_tsnr : public measure_func {
public:
    enum et_record : std::size_t {
        evDc,
        evFundamentalPeak,
        evFundamentalRms,
        evFundamentalPhase,
        evNoiseRms,
        evNoiseRmsDb,
        evNoisePeak,
        evNoisePeakDb,
        evSignalToDistortion,
        evSignalToNoiseDistortion,
        evRecordCount
    };

    measure_tsnr() : measure_tsnr(std::string()) {}
    explicit measure_tsnr(std::string measure_name);
    measure_tsnr(measure_tsnr const&) = default;
    measure_tsnr& operator=(measure_tsnr const&) = delete;
    ~measure_tsnr() override;

    // "args_fundamental_freq" (required), "args_num_harmonics" and "args_num_passes" (rounded
    // half away from zero), numbers of the statement itself; null after its line without the
    // frequency or for fewer than one harmonic.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_tsnr(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The fit of the DC level and harmonics 1 to k to the samples (their times already angles):
    // h[0] the DC level, h[1..k] the RMS amplitudes, c1 and c2 the fundamental's cosine and
    // sine coefficients; false when the normal equations are singular.
    bool calculate_harmonics(std::vector<double>& h, int k, double& c1, double& c2);
    // The second pass: harmonics 2 to k fitted to what the first pass (c1, c2, h[0]) leaves.
    bool calculate_harmonics2(std::vector<double>& h, int k, double c1, double c2);
    // [1, cos t, sin t, ..., cos K t, sin K t] and [cos 2t, sin 2t, ..., cos K t, sin K t], as
    // many entries as the vector holds.
    static void fit_function1(double theta, std::vector<double>& basis);
    static void fit_function2(double theta, std::vector<double>& basis);
    // sqrt(a^2 + b^2) without overflow.
    [[nodiscard]] static double pythag(double a, double b);

    double fundamental_frequency = -1.0; // Hz
    std::int32_t num_harmonics = 3;
    std::int32_t num_passes = 1;
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> x_data;
    std::vector<double> y_data;
    std::uint64_t sample_count = 0;
    double noise_rms = 0.0;
    double noise_peak = 0.0;
    std::array<measure_result, evRecordCount> records;

private:
    // Fits the basis (fit_function1 when first, else fit_function2) of m entries to the values;
    // the coefficients, the noise RMS and peak from the residual; false when singular.
    bool fit(int m, bool first, std::vector<double>& c);
};

} // namespace voltaic::output
