// The logic values of the digital kinds and the event queue of one digital signal.
//
// A digital net carries its logic value as a node voltage: 0 V low, 1 V unknown (X), 2 V high.
// Every change of a signal is an event (time, value) in the signal's queue; the signal's value
// at a time is the event in effect then (get_event_before). Values are recorded at accepted
// time points only:
//
//   digital_delay q;  q.rise_delay = 1e-9;  q.fall_delay = 1e-9;
//   q.record_event(t, logic_high);          // high from t + event_offset + rise_delay on
//   q.get_event_before(now).value;          // the value in effect (the queue must not be empty)
//   q.first_event_with(logic_low);          // the next change back to low, or null
//
// A change is compared with the last queued value, not with the value in effect, so a change
// undone before it takes effect stays queued behind it (a transport delay per edge); when the
// undoing edge's delay is so much shorter that its time lies before the pending event, the
// lookup never shows the pulse.
#pragma once

#include "voltaic/devpack_digital/export.h"

#include <voltaic/devices/visitor_returns.h>

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <deque>

namespace voltaic::devices {

namespace digital {

// The order is used: low -> X and X -> high rise, high -> X and X -> low fall.
enum et_logic : std::int32_t { logic_low = 0, logic_x = 1, logic_high = 2 };

// The complement 2 - v (X stays X).
[[nodiscard]] constexpr et_logic complement(et_logic v) {
    return static_cast<et_logic>(2 - static_cast<std::int32_t>(v));
}

// A node voltage read as an integer level, truncated toward zero, without clamping.
[[nodiscard]] DEVPACK_DIGITAL_API std::int32_t truncated_level(double v);

// A node voltage read as a logic value: truncated toward zero and clamped to low ... high.
[[nodiscard]] DEVPACK_DIGITAL_API et_logic logic_from_voltage(double v);

// The step bound of a digital device whose next change lies `pending` after the present time
// (-1 for none), with the event time resolution h: bounded by pending - h when pending > 2h,
// else by the larger of pending and h, so that the time points land h before the change and
// then on it.
[[nodiscard]] DEVPACK_DIGITAL_API boundstep_return
pending_boundstep(granite::circuit::id const& device, double pending, double resolution);

} // namespace digital

struct DEVPACK_DIGITAL_API digital_event {
    double time = 0.0; // s
    digital::et_logic value = digital::logic_low;
};

class DEVPACK_DIGITAL_API digital_delay {
public:
    digital_delay() = default;
    digital_delay(double offset, double rise, double fall)
        : event_offset(offset), rise_delay(rise), fall_delay(fall) {}
    digital_delay(digital_delay const&) = default;
    digital_delay& operator=(digital_delay const&) = default;
    virtual ~digital_delay();

    // The event in effect at t: the last event, in recorded order, before the first one later
    // than t (the front event when even that one is later). The queue must not be empty.
    [[nodiscard]] digital_event const& get_event_before(double t) const;
    // Records that the signal has value v from t on (see the file comment).
    void record_event(double t, digital::et_logic v);
    // The first event from the front with value v; null when none.
    [[nodiscard]] digital_event const* first_event_with(digital::et_logic v) const;

    double event_offset = 1e-15; // s, added to every recorded event
    double rise_delay = 1e-12;   // s, added for a rising change
    double fall_delay = 1e-12;   // s, added for a falling change
    std::deque<digital_event> events;
};

} // namespace voltaic::devices
