// The history of two wave values with their times, interpolated quadratically one delay back:
// what a lossless line's port sources read in the time domain.
//
//   delay h; h.delay_time = 1e-9;
//   h.add(t, a, b);              // each accepted point, times ascending
//   h.get_coefs(t, a, b);        // the values at t - delay_time (needs three points)
//
// Adding a point keeps the history to what a later interpolation can need: the points inside
// the delay window and three older ones.
#pragma once

#include "voltaic/devpack_common/export.h"

#include <cstdint>
#include <deque>

namespace voltaic::devices {

class DEVPACK_COMMON_API delay {
public:
    struct point {
        double time = 0.0;
        double first = 0.0;
        double second = 0.0;
    };

    delay() = default;
    delay(delay const&) = default;
    delay& operator=(delay const&) = default;
    virtual ~delay();

    // Quadratic Lagrange interpolation through three consecutive points at time - delay_time:
    // the three whose middle one is the last before the first point not older than that
    // time (found by bisection), the three oldest when that lies before them, the three
    // newest beyond the newest. Requires three points with distinct times.
    void get_coefs(double time, double& first, double& second) const;
    // Appends the point; past four points, drops the oldest ones beyond three that lie before
    // time - delay_time.
    void add(double time, double first, double second);

    double delay_time = 0.0;  // s
    std::deque<point> points; // oldest first
};

} // namespace voltaic::devices
