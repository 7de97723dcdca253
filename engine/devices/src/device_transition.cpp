/*
 * Builds a piecewise-linear waveform of (time, value) points from a series of target values: a
 * change holds the last value until its delayed start, then ramps over the rise or fall time. A
 * change that starts before the last point cuts the ramp leading there through glitch.
 */
#include "voltaic/devices/device_transition.h"

namespace voltaic::devices {

device_transition::~device_transition() = default;

void device_transition::add(double time, double value) {
    if (points.empty()) {
        points.emplace_back(time, value);
        return;
    }
    double const start = delay + time;
    // Copies, not references: the steps below alter the vector's end.
    auto const [last_time, last_value] = points.back();
    if (value > last_value || value < last_value) {
        if (start > last_time) {
            points.emplace_back(start, last_value);
        } else if (start < last_time) {
            glitch(start);
        }
        points.emplace_back(start + (value > last_value ? rise : fall), value);
        return;
    }
    // No change (or no number): a repeated hold point is dropped.
    if (time > last_time && points.size() >= 2 && points[points.size() - 2].second == value) {
        points.pop_back();
    }
}

void device_transition::glitch(double time) {
    if (points.size() < 2) {
        return;
    }
    auto const [tb, vb] = points.back();
    auto const [ta, va] = points[points.size() - 2];
    if (tb == ta) {
        return;
    }
    points.pop_back();
    // Linear interpolation: points (0, 0) and (10, 5) cut at 4 leave (4, 2).
    points.emplace_back(time, va + (vb - va) * (time - ta) / (tb - ta));
}

} // namespace voltaic::devices
