// The window control of a function measure: it holds the start and end triggers and decides at
// every point whether the measure's window is waiting, open or closed, and whether it opens
// again after it closed (recurrence). The control is shared by a measure and its copies.
//
//   measure_control c("m1", std::move(on), std::move(off));  // either trigger may be null
//   c.recurrence_count = 2; c.recurring = true; c.counting_state = csCounting;
//   c.resolve_storage(store);                  // binds both triggers for the measure "m1"
//   c.evaluate_state(point);                   // at every point: one trigger advances
//   if (c.in_window) ...
//
// Only one trigger advances per point: the end trigger starts at the point after the window
// opened. With counting on, a recurrence count N gives N + 1 windows, then the state is closed.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/measures/measure_trigger.h"

#include <cstdint>
#include <memory>
#include <string>

namespace voltaic::output {

class measurements;
class sweep_point;

class VOLTAIC_SOLVER_API measure_control {
public:
    enum et_state : std::int32_t {
        evWaiting = 0,   // waiting for the start trigger
        evOpenToEnd = 1, // open, waiting for the end trigger
        evOpen = 2,      // open, no end trigger: open to the last point
        evClosed = 3,    // closed for good
    };
    // counting_state: closed windows count against recurrence_count, or they do not.
    static constexpr std::int32_t csCounting = 0;
    static constexpr std::int32_t csNotCounting = 3;

    // No triggers: the window is open from the first point on.
    measure_control() = default;
    explicit measure_control(std::string control_name) : name(std::move(control_name)) {}
    // With a start trigger the window waits for it; without one it is open at once, to the end
    // trigger when there is one.
    measure_control(std::string control_name, std::unique_ptr<measure_trigger> start,
                    std::unique_ptr<measure_trigger> end);
    measure_control(measure_control const&) = delete;
    measure_control& operator=(measure_control const&) = delete;
    ~measure_control();

    // Binds the start trigger, then the end trigger, on behalf of the measure `name`.
    void resolve_storage(measurements& store);
    // Advances the window at this point.
    void evaluate_state(sweep_point const& point);
    [[nodiscard]] bool is_window_open() const { return state == evOpenToEnd || state == evOpen; }
    // The name, the triggers and the record.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::string name;
    std::unique_ptr<measure_trigger> start_trigger;
    std::unique_ptr<measure_trigger> end_trigger;
    std::int32_t recurrence_count = 0;
    std::int32_t window_count = 0; // windows closed while counting
    bool recurring = false;
    std::int32_t counting_state = csNotCounting;
    et_state state = evOpen;
    bool in_window = true;
};

} // namespace voltaic::output
