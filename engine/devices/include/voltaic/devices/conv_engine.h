// The convolution of a sampled impulse response with the stored history of an input signal:
//
//   y(t) = sum over k of h(k dt) x(t - k dt)
//
// (the samples of h carry the factor dt). A history is a pair of vectors of equal length, the
// ascending sample times and the input values there, with at least two samples; the input is
// interpolated linearly between samples and is 0 before 0 and after the last stored time. An
// impulse response is sampled at the spacing dt from time 0.
//
// One engine is used by one thread at a time: its two fields are scratch state of the last call.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API conv_engine {
public:
    conv_engine() = default;
    conv_engine(conv_engine const&) = default;
    conv_engine& operator=(conv_engine const&) = default;
    virtual ~conv_engine();

    // The full convolution at time t over delays 0, dt, 2 dt, ... below t; also sets
    // newest_weight (0 when t lies after the history). dt must be positive.
    double do_conv(std::vector<double> const& times, std::vector<double> const& values,
                   std::vector<double> const& impulse, double dt, double duration, double t);
    // The convolution over the listed taps (ascending), stopping at the first tap whose delay
    // lies after the last stored time. newest_weight is not touched.
    double do_fast_conv(std::vector<double> const& times, std::vector<double> const& values,
                        std::vector<double> const& impulse, std::vector<std::uint64_t> const& taps,
                        double dt, double t);
    // The impulse response at delay tau: 0 before 0, held at sample floor(duration/dt) after
    // the duration, linear in between.
    [[nodiscard]] double calculate_impulse(std::vector<double> const& impulse, double dt,
                                           double duration, double tau) const;
    // Sets last_fraction for time x (0 unless x falls in the history's last interval).
    void calculate_xinput(std::vector<double> const& times, std::vector<double> const& values,
                          double x);
    // The index of the history interval holding t (0 before the second sample).
    [[nodiscard]] std::int64_t search_time(std::vector<double> const& times, double t) const;

    // The weight of the newest stored sample in the last do_conv.
    double newest_weight = 0.0;
    // Where the last looked-up time lies within the history's last interval (0 to 1).
    double last_fraction = 0.0;

private:
    // The input at time u; a bracket outside the vectors throws std::out_of_range.
    double input_at(std::vector<double> const& times, std::vector<double> const& values, double u);
};

} // namespace voltaic::devices
