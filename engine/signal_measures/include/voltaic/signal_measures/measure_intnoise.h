// The noise integrated over frequency: the measure's signal is a noise density over an AC or
// noise sweep, and the figure is sqrt(S / 2) with S the trapezoid sum of the density squared
// over frequency, that is the RMS noise over the sweep. A weighting curve ("weight" 1 to 6)
// scales the density; a baseband ("bb_low" and "bb_high", both above 0) keeps only the noise
// that, after sampling at "fs" (ten times the highest frequency when not given), lands between
// the band limits, Nyquist zone by Nyquist zone.
//
//   .MEASURE n function=intnoise args={sig=onoise fs=48k bb_low=20 bb_high=20k weight=1}
//
// Sends <name>.total_integrated_noise, then with "write" 1 the weighted density
// (.weighted_noise_spectrum) or with "write" 2 the running integral (.integrated_noise) over
// frequency. No samples, or fewer than three when a weighting or a baseband is asked for, or a
// weighting curve with no row up to fs/2, are evaluation errors (state 2, code 37).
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

class freq_alias;
class noise_weight_table;

class VOLTAIC_SOLVER_API measure_intnoise : public measure_func {
public:
    measure_intnoise() : measure_intnoise(std::string()) {}
    explicit measure_intnoise(std::string measure_name);
    measure_intnoise(measure_intnoise const&) = default;
    measure_intnoise& operator=(measure_intnoise const&) = delete;
    ~measure_intnoise() override;

    // "args_fs", "args_bb_low", "args_bb_high", "args_weight", "args_write", numbers of the
    // statement itself; null after its line when the band, the weighting or the write mode is
    // refused.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_intnoise(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // 1 when a is above b, -1 when below, 0 when they agree to a relative 5e-7.
    [[nodiscard]] static int compare_freq(double a, double b);
    // The alias lies within [bb_low, bb_high] (to that tolerance).
    [[nodiscard]] bool freq_in_baseband(freq_alias const& f) const;
    // The density at f between samples i - 1 and i (the last sample's at or past the end),
    // straight in f or, on a logarithmic grid, in ln f.
    [[nodiscard]] double interpolate_noise(std::size_t i, double f, bool logarithmic) const;
    // Moves the record to the next band limit above its frequency, into the mirrored half of
    // its zone or the next zone when it has passed both.
    void get_next_baseband_freq(freq_alias& f) const;
    // The same for the next frequency of the weighting table (which holds at least one row).
    void get_next_weight_table_freq(freq_alias& f, noise_weight_table const& table) const;

    double sampling_frequency = -1.0; // below 0: ten times the highest frequency
    double bb_low = -1.0;
    double bb_high = -1.0;
    std::int32_t weight_code = 0;
    std::int32_t write_mode = 0; // 0 total, 1 also the spectrum, 2 also the running integral
    double prev_x = -1e308;
    double prev_y = -1e308;
    std::vector<double> x_data;
    std::vector<double> y_data;
    measure_result total_result;
    measure_result integrated_result;
    measure_result spectrum_result;

private:
    [[nodiscard]] double plain_sum(sweep_point const& at);
    [[nodiscard]] double general_sum(sweep_point const& at, noise_weight_table const& table,
                                     bool baseband);
};

} // namespace voltaic::output
