/*
 * Convolves a stored input history with a sampled impulse response. do_conv steps through the
 * delays and pairs an impulse value from calculate_impulse with the interpolated input from
 * input_at; do_fast_conv visits only the listed taps. input_at also leaves the newest sample's
 * share in last_fraction, which do_conv gathers into newest_weight, so these members describe the
 * latest call only.
 */
#include "voltaic/devices/conv_engine.h"

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace voltaic::devices {

namespace {

// The position of the first stored time not less than t.
std::size_t first_not_before(std::vector<double> const& times, double t) {
    // The binary search needs ascending times. When all of them lie before t the result is
    // times.size(), which is no valid index.
    return static_cast<std::size_t>(std::lower_bound(times.begin(), times.end(), t) -
                                    times.begin());
}

double last_time(std::vector<double> const& times) {
    if (times.empty()) {
        throw std::out_of_range("voltaic::devices::conv_engine: the history is empty");
    }
    return times.back();
}

} // namespace

conv_engine::~conv_engine() = default;

double conv_engine::input_at(std::vector<double> const& times, std::vector<double> const& values,
                             double u) {
    // The input counts as zero before time 0 and after the newest sample.
    if (u < 0.0 || u > last_time(times)) {
        return 0.0;
    }
    std::size_t const p = first_not_before(times, u);
    // With times 0, 1, 3 and u = 2, p is 2 and the samples at 1 and 3 are used. At p = 0 the first
    // two samples serve, so a history of one sample makes at() throw.
    std::size_t const lo = p == 0 ? 0 : p - 1;
    std::size_t const hi = p == 0 ? 1 : p;
    double const t0 = times.at(lo);
    double const t1 = times.at(hi);
    double const x = granite::util::math::interp1(t0, values.at(lo), t1, values.at(hi), u);
    // Only the last interval involves the newest sample; for u = 2 between 1 and 3 its share is
    // 0.5. Elsewhere last_fraction keeps its old value, so callers zero it first.
    if (hi + 1 == times.size()) {
        last_fraction = (u - t0) / (t1 - t0);
    }
    return x;
}

double conv_engine::calculate_impulse(std::vector<double> const& impulse, double dt,
                                      double duration, double tau) const {
    if (tau < 0.0) {
        return 0.0;
    }
    // Delays past the duration hold the response's final sample.
    if (tau > duration) {
        return impulse.at(static_cast<std::size_t>(std::floor(duration / dt)));
    }
    auto const k = static_cast<std::size_t>(std::floor(tau / dt));
    double const tk = static_cast<double>(k) * dt;
    // On a grid point no neighbour is read, so the last sample needs no successor. With dt = 0.5,
    // tau = 1.25 lies between samples 2 and 3.
    if (tau == tk) {
        return impulse.at(k);
    }
    return granite::util::math::interp1(tk, impulse.at(k), tk + dt, impulse.at(k + 1), tau);
}

double conv_engine::do_conv(std::vector<double> const& times, std::vector<double> const& values,
                            std::vector<double> const& impulse, double dt, double duration,
                            double t) {
    // A spacing of zero would never advance the loop below; the negated test refuses NaN too.
    if (!(dt > 0.0)) {
        throw std::invalid_argument(
            "voltaic::devices::conv_engine: the impulse spacing must be positive");
    }
    newest_weight = 0.0;
    last_fraction = 0.0;
    double sum = 0.0;
    for (double tau = 0.0; tau < t; tau += dt) {
        double const h = calculate_impulse(impulse, dt, duration, tau);
        last_fraction = 0.0;
        sum += h * input_at(times, values, t - tau);
        // Gathers the factor by which the newest stored value enters the sum.
        newest_weight += h * last_fraction;
    }
    if (t > last_time(times)) {
        newest_weight = 0.0;
    }
    return sum;
}

double conv_engine::do_fast_conv(std::vector<double> const& times,
                                 std::vector<double> const& values,
                                 std::vector<double> const& impulse,
                                 std::vector<std::uint64_t> const& taps, double dt, double t) {
    double sum = 0.0;
    for (std::uint64_t const k : taps) {
        double const delay = static_cast<double>(k) * dt;
        // Leaving the loop here relies on taps in ascending order.
        if (delay > last_time(times)) {
            break;
        }
        sum += impulse.at(k) * input_at(times, values, t - delay);
    }
    return sum;
}

// Run for its effect on last_fraction alone: the interpolated value is dropped, and an x outside
// the history leaves 0.
void conv_engine::calculate_xinput(std::vector<double> const& times,
                                   std::vector<double> const& values, double x) {
    last_fraction = 0.0;
    if (x >= 0.0 && x <= last_time(times)) {
        static_cast<void>(input_at(times, values, x));
    }
}

std::int64_t conv_engine::search_time(std::vector<double> const& times, double t) const {
    // Gives the last position strictly before t, or 0. Times 0, 1, 3 give 1 for t = 3 and 2 for t
    // = 5.
    std::size_t const p = first_not_before(times, t);
    return p == 0 ? 0 : static_cast<std::int64_t>(p - 1);
}

} // namespace voltaic::devices
