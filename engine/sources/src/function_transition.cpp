/*
 * Delays announced levels and turns each change into a ramp. transition() queues the announcement,
 * picks the changes whose delay has passed and, for each one, lets do_transition() choose the ramp
 * before update_vinternal() advances the value. state, target, start_time and start_value describe
 * the current ramp, and vinternal holds the value reached, from which a new ramp departs. eval()
 * reads that same ramp at a given time without altering it or looking at the queue. An
 * announcement not later than the last queued one is not stored.
 */
#include "voltaic/sources/function_transition.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaic::devices {

abm_delay::~abm_delay() = default;
function_transition::~function_transition() = default;

namespace {
// A change counts as due this close to its delayed time (s).
constexpr double due_slack = 1e-12;
} // namespace

double function_transition::transition(double time, double level) {
    auto& q = delay_queue.queue;
    if (q.empty()) {
        q.emplace_back(time, level);
    } else if (time > q.back().first) {
        // A run of equal levels keeps only its first and its latest announcement.
        if (q.size() >= 2 && q.back().second == level && q[q.size() - 2].second == level) {
            q.pop_back();
        }
        q.emplace_back(time, level);
    }
    double const d = delay_queue.delay;
    std::size_t due = 0;
    // Queue times rise strictly, so the scan can stop at the first change still inside its delay.
    while (due < q.size() && time - q[due].first - d >= -due_slack)
        ++due;
    if (due == 0) {
        return vinternal;
    }
    // The due changes, each at its delayed time; the latest stays queued with its own time.
    for (std::size_t i = 0; i < due; ++i) {
        // A change runs until the next due one takes over, and the last one until time. With a
        // delay of 1 ns, changes at 0 and 2 ns and a call at 4 ns, the first is advanced to 3 ns
        // and the second from there to 4 ns, so vinternal is current at the hand-over.
        double const now = i + 1 < due ? q[i + 1].first + d : time;
        do_transition(now, q[i].first + d, q[i].second);
        update_vinternal(now);
    }
    // The change kept here is applied again by the next call, which is what moves its ramp on when
    // nothing new is due.
    q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(due - 1));
    return vinternal;
}

std::int32_t function_transition::do_transition(double now, double change_time, double level) {
    std::int32_t const was = state;
    switch (state) {
    case evFlat:
        state_stay_flat(now, change_time, level);
        break;
    case evUp:
        state_go_up(now, change_time, level);
        break;
    case evDown:
        state_go_down(now, change_time, level);
        break;
    default:
        break;
    }
    return was;
}

void function_transition::state_stay_flat(double now, double change_time, double level) {
    if (level > vinternal) {
        target = level;
        // Ramps are timed from change_time, not from now, so the part already elapsed counts. If
        // the whole rise fits before now, the state stays flat and update_vinternal() goes
        // straight to target.
        if (now - change_time >= rise_time) {
            start_time = change_time + rise_time; // already over
        } else {
            state = evUp;
            start_time = change_time;
            start_value = vinternal;
        }
    } else if (level < vinternal) {
        target = level;
        if (now - change_time > fall_time) {
            start_time = change_time + fall_time;
        } else {
            state = evDown;
            start_time = change_time;
            start_value = vinternal;
        }
    }
}

void function_transition::state_go_up(double now, double change_time, double level) {
    double const x = now - start_time;
    if ((x >= rise_time || std::fabs(x - rise_time) <= 0.01 * rise_time) && level == target) {
        state = evFlat;
        start_time += rise_time;
    } else if (level > vinternal && level != target) {
        target = level;
        // With a fixed rise_time the ramp restarts from the value reached: 0.5 on the way to 1,
        // retargeted to 2 with a rise_time of 2, continues at (2 - 0.5) / 2 = 0.75. In slope mode
        // the line does not depend on target, so its start stays.
        if (!slope_mode()) {
            start_time = change_time;
            start_value = vinternal;
        }
    } else if (level < vinternal) {
        // A reversal: the new ramp leaves the value reached, from the change's time (in slope
        // mode too, so the line passes through that value).
        state = evDown;
        target = level;
        start_value = vinternal;
        start_time = change_time;
    }
}

void function_transition::state_go_down(double now, double change_time, double level) {
    double const x = now - start_time;
    if ((x >= fall_time || std::fabs(x - fall_time) <= 0.01 * fall_time) && level == target) {
        state = evFlat;
        start_time += fall_time;
    } else if (level < vinternal && level != target) {
        target = level;
        if (!slope_mode()) {
            start_time = change_time;
            start_value = vinternal;
        }
    } else if (level > vinternal) {
        state = evUp;
        target = level;
        start_value = vinternal;
        start_time = change_time;
    }
}

void function_transition::update_vinternal(double now) {
    switch (state) {
    case evUp:
        remaining_time = start_time + rise_time - now;
        vinternal = slope_mode()
                        ? start_value + rise_slope * (now - start_time)
                        : start_value + (target - start_value) / rise_time * (now - start_time);
        if (vinternal >= target) {
            vinternal = target;
            if (slope_mode())
                state = evFlat;
        }
        break;
    case evDown:
        remaining_time = start_time + fall_time - now;
        // fall_slope is added with its sign, so it has to be negative for the value to fall.
        vinternal = slope_mode()
                        ? start_value + fall_slope * (now - start_time)
                        : start_value + (target - start_value) / fall_time * (now - start_time);
        if (vinternal <= target) {
            vinternal = target;
            if (slope_mode())
                state = evFlat;
        }
        break;
    case evFlat:
        vinternal = target;
        remaining_time = -1.0;
        break;
    default:
        break;
    }
}

double function_transition::eval(double time) const {
    switch (state) {
    case evUp: {
        double const v =
            slope_mode() ? start_value + rise_slope * (time - start_time)
                         : start_value + (target - start_value) / rise_time * (time - start_time);
        return std::min(target, v);
    }
    case evDown: {
        double const v =
            slope_mode() ? start_value + fall_slope * (time - start_time)
                         : start_value + (target - start_value) / fall_time * (time - start_time);
        return std::max(target, v);
    }
    case evFlat:
        return target;
    default:
        return vinternal;
    }
}

} // namespace voltaic::devices
