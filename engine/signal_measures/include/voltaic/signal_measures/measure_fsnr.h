// The signal-to-noise ratio of a spectrum: the measure's signal over a frequency sweep, in
// linear magnitude or in dB ("data" 0 detects: any negative value means dB). The fundamental
// ("f", or the strongest peak over its trough) and its band of falling neighbours are the
// signal, the bands of its harmonics the distortion ("distortion" 1), the rest the noise, each
// integrated as power over frequency, optionally through a weighting curve ("weight" 1 to 6).
//
//   .MEASURE s function=fsnr args={sig=vm(out) f=1k distortion=1}
//
// Sends <name>.signal_to_noise+distortion, and with "distortion" also .signal_to_noise and
// .signal_to_distortion before it (dB). A grid from DC drops its DC point and falling skirt
// first. Too few points, or a fundamental whose band leaves the data, print their line and
// return state 2 with code 37.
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

class noise_weight_table;

class VOLTAIC_SOLVER_API measure_fsnr : public measure_func {
public:
    enum et_kind : std::int32_t { evFundamental = 0, evDistortion = 1, evNoise = 2 };

    measure_fsnr() : measure_fsnr(std::string()) {}
    explicit measure_fsnr(std::string measure_name);
    measure_fsnr(measure_fsnr const&) = default;
    measure_fsnr& operator=(measure_fsnr const&) = delete;
    ~measure_fsnr() override;

    // "args_f", "args_weight", "args_data", "args_distortion", "args_ignore", numbers of the
    // statement itself; null after its line and the list of codes for an unknown weighting.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_fsnr(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The steps of finalize over the first n samples; membership is kept in signs: a negated
    // frequency is the fundamental's band, a negated amplitude a harmonic's.
    void linearize_data(std::size_t n);
    [[nodiscard]] double find_fundamental(std::size_t n);
    [[nodiscard]] double qquad(std::size_t i) const;
    // The band's half width in points; -1 after its line when it leaves the data.
    [[nodiscard]] double mark_fundamental(std::size_t n);
    void mark_harmonics(std::size_t n, double half_width);
    // The RMS amplitude of the points of that kind: sqrt of half the trapezoid sum of power
    // over frequency.
    [[nodiscard]] double integrate(et_kind kind, std::size_t n,
                                   noise_weight_table const& table) const;

    double fundamental_freq = -1.0; // in the sweep's unit; below 0: found in the data
    std::int32_t weight_code = 0;
    std::int32_t data_type = 0; // 0 detect, 2 dB, else linear
    bool separate_distortion = false;
    bool ignore_low_end = false;
    double prev_x = -1e308;
    double prev_y = -1e308;
    std::vector<double> x_data;
    std::vector<double> y_data;
    measure_result snr_result;
    measure_result sdr_result;
    measure_result sndr_result;
};

} // namespace voltaic::output
