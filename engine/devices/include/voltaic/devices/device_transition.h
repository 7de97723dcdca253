// The waveform of a switch's state changes: (time, value) points that ramp from one value to
// the next with the rise or fall time, each change starting `delay` after it was asked for.
//
//   device_transition t;  t.rise = 1;  t.fall = 2;
//   t.add(0, 0);     // (0, 0)
//   t.add(5, 1);     // (5, 0) (6, 1)
//   t.add(5.5, 0);   // the rise is cut at 5.5: (5, 0) (5.5, 0.5) (7.5, 0)
#pragma once

#include "voltaic/base/export.h"

#include <deque>
#include <utility>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API device_transition {
public:
    using point = std::pair<double, double>; // time, value

    device_transition() = default;
    device_transition(device_transition const&) = default;
    device_transition& operator=(device_transition const&) = default;
    virtual ~device_transition();

    // A change to `value` asked for at `time`.
    void add(double time, double value);
    // Cuts the ramp in progress at `time` at the value it has reached there; nothing with
    // fewer than two points or a ramp of no length.
    void glitch(double time);

    double delay = 0.0;
    double rise = 0.0;
    double fall = 0.0;
    std::deque<point> points;
};

} // namespace voltaic::devices
