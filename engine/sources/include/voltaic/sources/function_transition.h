// The output shaper of a digital-to-analog bridge channel: when the channel's level changes, the
// output moves from its present value to the new level along a ramp, over the rise or fall time
// (time mode) or at a fixed slope (slope mode, mode 1); a change that arrives during a ramp
// turns or retargets it. Changes pass a delay queue first, taking effect `delay` after they were
// announced.
//
//   function_transition t;  t.rise_time = ...; t.mode = ...;   // the bridge's set-up
//   at time 0:              t.vinternal = t.target = start level;
//   per accepted point:     t.transition(time, level);
//   per evaluation:         t.eval(time);
//   step bound:             t.remaining_time (-1 when flat).
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <deque>
#include <utility>

namespace voltaic::devices {

// Pending level changes in time order, each (announced time s, level).
class VOLTAIC_SOLVER_API abm_delay {
public:
    abm_delay() = default;
    abm_delay(abm_delay const&) = default;
    abm_delay& operator=(abm_delay const&) = default;
    virtual ~abm_delay();

    double delay = 0.0; // s
    std::deque<std::pair<double, double>> queue;
};

class VOLTAIC_SOLVER_API function_transition {
public:
    enum et_state : std::int32_t { evFlat = 0, evUp = 1, evDown = 2 };

    function_transition() = default;
    function_transition(function_transition const&) = default;
    function_transition& operator=(function_transition const&) = default;
    virtual ~function_transition();

    // Announces the level at an accepted time and processes every change now due; returns the
    // internal value after them (unchanged when none is due).
    double transition(double time, double level);
    // The output at time (s) from the present state; changes nothing. A ramp never passes its
    // target.
    [[nodiscard]] double eval(double time) const;
    // One step of the state machine for a change to level at change_time, seen at now; returns
    // the state it started from.
    std::int32_t do_transition(double now, double change_time, double level);
    // The internal value and the remaining ramp time at now.
    void update_vinternal(double now);

    double vinternal = 0.0;
    double start_value = 0.0;
    double target = 0.0;
    double start_time = 0.0;      // s
    double rise_time = 1e-12;     // s
    double fall_time = 1e-12;     // s
    double remaining_time = -1.0; // s to the planned end of the running ramp; -1 when flat
    double rise_slope = 0.0;      // V/s, slope mode
    double fall_slope = 0.0;      // V/s (negative), slope mode
    abm_delay delay_queue;
    std::int32_t state = evFlat;
    std::int32_t mode = 0; // 1 slope mode, anything else time mode

private:
    void state_stay_flat(double now, double change_time, double level);
    void state_go_up(double now, double change_time, double level);
    void state_go_down(double now, double change_time, double level);
    [[nodiscard]] bool slope_mode() const { return mode == 1; }
};

} // namespace voltaic::devices
