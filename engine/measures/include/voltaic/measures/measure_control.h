// The window control of a function measure: it decides at every point whether the measure's
// window is waiting, open or closed. The control is shared by a measure and its copies.
//
// Only the control without start and end triggers is built so far: its window opens at the
// first point and stays open to the last one (state evOpen). Triggers, recurrence and their
// statement parameters come with the measure kinds that read them.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <string>
#include <utility>

namespace voltaic::output {

class sweep_point;

class VOLTAIC_SOLVER_API measure_control {
public:
    enum et_state : std::int32_t {
        evWaiting = 0,   // waiting for the start trigger
        evOpenToEnd = 1, // open, waiting for the end trigger
        evOpen = 2,      // open, no end trigger
        evClosed = 3,    // closed for good
    };

    explicit measure_control(std::string control_name) : name(std::move(control_name)) {}

    // Advances the window at this point.
    void evaluate_state(sweep_point const& point);
    [[nodiscard]] bool is_window_open() const { return state == evOpenToEnd || state == evOpen; }
    [[nodiscard]] std::uint64_t get_mem_usage() const { return sizeof(*this) + name.capacity(); }

    std::string name;
    et_state state = evWaiting;
};

} // namespace voltaic::output
