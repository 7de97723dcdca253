// The measure's signal, sampled at the points of its window, passed through an infinite
// impulse response filter in direct form: y_n = (sum b_k x_(n-k) - sum_(m>=1) a_m y_(n-m)) / a_0
// with the numerator taps b (times "scale_factor") and the denominator taps a from a tap file:
// the count N, N taps b, the count D, D taps a.
//
//   .MEASURE hp function=iir args={sig=v(out) tap_file_name=iir.txt scale_factor=2}
//
// Sends the waveform <name>.filtered_result, one point per sample on the sample's time. A tap
// file that cannot be opened, holds too few or too many numbers, no tap of either kind, or
// a[0] = 0, ends finalize with its line, state 2 and code 37; so do no samples.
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

class VOLTAIC_SOLVER_API measure_iir : public measure_func {
public:
    measure_iir() : measure_iir(std::string()) {}
    explicit measure_iir(std::string measure_name);
    measure_iir(measure_iir const&) = default;
    measure_iir& operator=(measure_iir const&) = delete;
    ~measure_iir() override;

    // "args_tap_file_name" (an expression's text, or a text) and "args_scale_factor" (a
    // number of the statement itself); null after its line when nothing exists at the path.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_iir(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The numerator taps (scaled) and the denominator taps of the file; false after the line
    // that tells what is wrong.
    bool read_taps(std::vector<double>& b, std::vector<double>& a) const;

    std::string tap_file_name;
    double scale_factor = 1.0;
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> x_data;
    std::vector<double> y_data;
    std::uint64_t sample_count = 0;
    measure_result filtered_result;
};

} // namespace voltaic::output
