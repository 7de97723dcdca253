/*
 * Decides, point by point, whether a measure's window is open. evaluate_state is a small state
 * machine: it waits for the start trigger, then for the end trigger if there is one, and after
 * that either closes for good or returns to waiting when the window recurs. Each call makes at
 * most one change of state, so the end trigger is first asked at the call after the one that
 * opened the window.
 */
#include "voltaic/measures/measure_control.h"

#include "voltaic/measures/measurements.h"

namespace voltaic::output {

measure_control::measure_control(std::string control_name, std::unique_ptr<measure_trigger> start,
                                 std::unique_ptr<measure_trigger> end)
    : name(std::move(control_name)), start_trigger(std::move(start)), end_trigger(std::move(end)) {
    // Without a start trigger the window counts as open before any point is evaluated; the end
    // trigger alone then decides whether it can ever close.
    if (start_trigger) {
        state = evWaiting;
        in_window = false;
    } else {
        state = end_trigger ? evOpenToEnd : evOpen;
        in_window = true;
    }
}

measure_control::~measure_control() = default;

void measure_control::resolve_storage(measurements& store) {
    if (start_trigger) {
        start_trigger->resolve_trigger_storage(store, name);
    }
    if (end_trigger) {
        end_trigger->resolve_trigger_storage(store, name);
    }
}

void measure_control::evaluate_state(sweep_point const& point) {
    switch (state) {
    case evWaiting:
        if (!start_trigger) {
            state = evOpen;
            in_window = true;
            return;
        }
        start_trigger->evaluate_trigger(point);
        if (!start_trigger->is_active()) {
            return;
        }
        in_window = true;
        if (end_trigger) {
            if (recurring) {
                // Re-armed, it keeps its event count and state: a counting trigger fires at
                // its next counted event.
                start_trigger->trigger_state = measure_trigger::evNotActive;
            }
            state = evOpenToEnd;
        } else {
            state = evOpen;
        }
        return;
    case evOpenToEnd:
        if (!end_trigger) {
            return;
        }
        end_trigger->evaluate_trigger(point);
        if (!end_trigger->is_active()) {
            return;
        }
        in_window = false;
        if (start_trigger && recurring) {
            end_trigger->trigger_state = measure_trigger::evNotActive;
            state = evWaiting;
            // The state is already evWaiting when recurring is cleared here, so one more window
            // can still open; its close then takes the evClosed branch below.
            if (counting_state == csCounting) {
                ++window_count;
                if (window_count >= recurrence_count) {
                    recurring = false;
                    counting_state = csNotCounting;
                }
            }
        } else {
            state = evClosed;
        }
        return;
    case evOpen:
    case evClosed:
        return;
    }
}

std::uint64_t measure_control::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + name.capacity();
    if (start_trigger) {
        bytes += start_trigger->get_mem_usage();
    }
    if (end_trigger) {
        bytes += end_trigger->get_mem_usage();
    }
    return bytes;
}

} // namespace voltaic::output
