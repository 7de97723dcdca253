// The distribution of a signal's values over one window: "num_bins" bins (default 100) from the
// lowest to the highest accepted value, sent as the bin width and as the density per bin (a
// waveform over the bin centres whose sum times the width is 1). Every accepted point counts
// once, whatever the time step around it.
//
//   .MEASURE h function=histogram args={sig=v(out) num_bins=10}   // h.bin_size, h.histogram
//
// A count below 1 is refused. Only the first window is sampled. No sample, or a constant
// signal, print their line and return state 2 with code 37.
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

class VOLTAIC_SOLVER_API measure_histogram : public measure_func {
public:
    measure_histogram() : measure_histogram(std::string()) {}
    explicit measure_histogram(std::string measure_name);
    measure_histogram(measure_histogram const&) = default;
    measure_histogram& operator=(measure_histogram const&) = delete;
    ~measure_histogram() override;

    // "args_num_bins", a number of the statement itself rounded half away from zero; null
    // after its line for fewer than one bin.
    static measure* create_measure(std::string const& name, measure_scope const& where,
                                   granite::scope const& parameters);

    [[nodiscard]] granite::status evaluate_standby_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_begin_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_func(sweep_point const& point) override;
    [[nodiscard]] granite::status evaluate_end_func(sweep_point const& point) override;
    [[nodiscard]] granite::status finalize(sweep_point const& point) override;
    [[nodiscard]] measure* copy() const override { return new measure_histogram(*this); }
    [[nodiscard]] std::uint64_t get_self_size() const override { return sizeof(*this); }
    [[nodiscard]] std::uint64_t get_child_mem_size() const override;

    std::int64_t num_bins = 100;
    double prev_x = -1e308;
    double prev_y = 0.0;
    std::vector<double> x_data;
    std::vector<double> y_data;
    double min_y = 0.0;
    double max_y = 0.0;
    std::uint64_t sample_count = 0;
    measure_result bin_size_result;
    measure_result histogram_result;

private:
    void accept(double x, double y);
};

} // namespace voltaic::output
