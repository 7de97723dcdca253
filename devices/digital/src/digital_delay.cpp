/*
 * Converts voltages to three-level logic and keeps time-ordered queues of delayed logic events.
 * Callers record a sampled value with record_event, then ask get_event_before which value is in
 * effect at a time, or first_event_with what is still queued.
 */
#include "voltaic/devpack_digital/digital_delay.h"

#include <cmath>
#include <limits>

namespace voltaic::devices {

namespace digital {

std::int32_t truncated_level(double v) {
    // Far outside the levels any value reads as beyond them; the cast needs a value in range.
    if (!(v > -1e9)) {
        return -1000000000;
    }
    if (!(v < 1e9)) {
        return 1000000000;
    }
    return static_cast<std::int32_t>(std::trunc(v));
}

// Truncation makes 0.9 low, 1.9 X and 2.0 high; NaN fails the first range test and so reads low.
et_logic logic_from_voltage(double v) {
    std::int32_t const level = truncated_level(v);
    if (level <= 0) {
        return logic_low;
    }
    if (level >= 2) {
        return logic_high;
    }
    return logic_x;
}

boundstep_return pending_boundstep(granite::circuit::id const& device, double pending,
                                   double resolution) {
    boundstep_return out;
    out.ids.insert(device);
    out.step = std::numeric_limits<double>::max();
    out.bounded = false;
    if (pending > 0.0) {
        out.bounded = true;
        // Stops one resolution short of a distant event: with resolution 1, pending 10 gives 9,
        // 1.5 gives 1.5 and 0.3 gives 1.
        out.step = pending > 2.0 * resolution ? pending - resolution
                                              : (pending > resolution ? pending : resolution);
    }
    return out;
}

} // namespace digital

digital_delay::~digital_delay() = default;

// The queue must not be empty. For times 1, 3, 5, t = 4 returns 3; t = 0.5 returns the first.
digital_event const& digital_delay::get_event_before(double t) const {
    for (auto it = events.begin(); it != events.end(); ++it) {
        if (it->time > t) {
            return it == events.begin() ? *it : *(it - 1);
        }
    }
    return events.back();
}

void digital_delay::record_event(double t, digital::et_logic v) {
    if (!events.empty()) {
        // The time is copied because the loop pops entries; the event in effect itself stays.
        double const in_effect = get_event_before(t).time;
        while (events.front().time < in_effect) {
            events.pop_front();
        }
    }
    if (events.empty()) {
        // The first event has no earlier value to change from, so it takes no rise or fall delay.
        events.push_back({t + event_offset, v});
        return;
    }
    digital_event const& back = events.back();
    if (v > back.value) {
        events.push_back({t + event_offset + rise_delay, v});
    } else if (v < back.value) {
        events.push_back({t + event_offset + fall_delay, v});
    } else if (back.time < t) {
        // An unchanged value keeps one refreshed event near the present time.
        if (events.size() >= 2 && events[events.size() - 2].value == v) {
            events.pop_back();
        }
        events.push_back({t + event_offset, v});
    }
}

// The pointer refers into the queue, so use it before recording again.
digital_event const* digital_delay::first_event_with(digital::et_logic v) const {
    for (digital_event const& e : events) {
        if (e.value == v) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace voltaic::devices
