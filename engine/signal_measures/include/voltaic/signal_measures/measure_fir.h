// The measure's signal, sampled at the points of its window (the time points of a
// transient), passed through a finite impulse response filter whose taps come from a tap
// file: the count N, then N taps. The filter may interpolate ("interpolation_ratio" L:
// L outputs per input sample, polyphase with ceil(N / L) taps a phase) and decimate
// ("decimation_ratio" M: one output in M, the first at "decimation_index"); every tap is
// multiplied by "scale_factor".
//
//   .MEASURE lp function=fir args={sig=v(out) tap_file_name=taps.txt interpolation_ratio=2}
//
// Sends the waveform <name>.filtered_result from the sample whose history is complete on. A
// tap file that cannot be opened, holds too few or too many numbers, or something that is not
// a number, ends finalize with its line, state 2 and code 37; so do no samples, and fewer
// samples than taps a phase. Ratios below 1 are refused at creation.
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

class VOLTAIC_SOLVER_API measure_fir : public measure_func {
public:
    measure_fir() : measure_fir(std::string()) {}
    explicit measure_fir(std::string measure_name);
    measure_fir(measure_fir const&) = default;
    measure_fir& operator=(measure_fir const&) = delete;
    ~measure_fir() override;

    // "args_tap_file_name" (an expression's text, or a text), then "args_decimation_ratio",
    // "args_decimation_index", "args_interpolation_ratio" (rounded) and "args_scale_factor",
    // numbers of the statement itself; null after its line when nothing exists at the path or
    // a ratio is below 1.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_fir(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    // The taps of the file, into taps; false after the line that tells what is wrong.
    bool read_taps(std::vector<double>& taps) const;

    std::string tap_file_name;
    std::int32_t decimation_ratio = 1;    // M
    std::int32_t decimation_index = 0;    // R, reduced modulo M by finalize
    std::int32_t interpolation_ratio = 1; // L
    double scale_factor = 1.0;
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> x_data;
    std::vector<double> y_data;
    std::uint64_t sample_count = 0;
    measure_result filtered_result;
};

} // namespace voltaic::output
