// What devices report back after an evaluation, an event check or an accepted point: status
// flags, the earliest crossing and discontinuity with the devices that caused them, the largest
// allowed step and the devices that limited. The solver circuit resets its record, lets the
// devices of a group write into a visitor's record one after another (update_status) and merges
// that record into its own with operator+=.
//
// Ties: at equal times the higher crossing type wins, at equal steps the higher bound type; a
// report with a time or step that is not a number is ignored.
#pragma once

#include "voltaic/base/export.h"

#include <granite/circuit/flattened/id.h>

#include <cstdint>
#include <iosfwd>
#include <set>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API device_output {
public:
    // Status flags (`flags`).
    enum et_status : std::uint32_t {
        evLimited = 1,
        evNonConvergence = 2,
        evDiscontinuous = 4,
        evCrossViolation = 8,
        evCrossed = 16,
        evBounded = 32,
        evBeenLimited = 64,
    };
    enum et_cross_type : std::int32_t {
        evCrossNone = 0,
        evCrossContinuous = 1,
        evCrossDiscontinuous = 2,
        evCrossTransition = 3,
        evCrossTypeCount = 4,
    };
    enum et_bound_type : std::int32_t {
        evBoundNone = 0,
        evBoundStep = 1,
        evBoundTranStart = 2,
        evBoundTranEnd = 3,
        evBoundTypeCount = 4,
    };

    using id_set = std::set<granite::circuit::id>;

    device_output();
    device_output(device_output const&) = default;
    device_output& operator=(device_output const&) = default;
    virtual ~device_output();

    // Every field to its starting value: no flags, no crossing, discontinuity or bound (times
    // and the step the largest double), not finished, not valid, no ids.
    void reset_status();
    // Clears what an event check reports: the crossing, the discontinuity, the limited ids and
    // the flags evDiscontinuous, evCrossViolation and evCrossed. The bound, finish, valid and
    // the other flags stay.
    void reset_check_event_status();

    // A crossing at time t of the type. Ignored for t <= 0, type 0 or t not a number; an
    // earlier time (or the same time with a higher type) replaces the recorded crossing, the
    // same time and type adds the ids.
    void set_cross_time(double t, et_cross_type type, granite::circuit::id const& device);
    void set_cross_time(double t, et_cross_type type, id_set const& devices);
    // A discontinuity at time t: ignored for the largest double or not a number; an earlier
    // time replaces, the same time adds the ids.
    void set_discontinuity_time(double t, granite::circuit::id const& device);
    void set_discontinuity_time(double t, id_set const& devices);
    // A step bound: ignored for step <= 0, type 0 or not a number; a smaller step (or the same
    // step with a higher type) replaces the recorded bound.
    void set_boundstep(double step, et_bound_type type);

    // Merges a valid record into this one (an invalid one changes nothing).
    device_output& operator+=(device_output const& other);

    std::uint32_t flags = 0;
    et_cross_type crossing_type = evCrossNone;
    double crossing_time = 0.0;
    id_set crossing_ids;
    et_bound_type bound_type = evBoundNone;
    double bound_step = 0.0;
    double discontinuity_time = 0.0;
    id_set discontinuity_ids;
    bool finish = false;
    bool valid = false;
    id_set limited_ids;
};

// "device_output(flags=[...],crs_typ=...,...)" on one line; ids by name, doubles in the
// stream's format, booleans as 0 or 1.
VOLTAIC_SOLVER_API std::ostream& operator<<(std::ostream& os, device_output const& record);

// Puts a visitor's record into its reset state (reset_status); the result visitors' reset.
VOLTAIC_SOLVER_API void granite_user_def_device_visitor_return_reset(device_output& record);
// The registry's reset hook for result visitors whose result is a device output.
inline void reset_visitor_return(device_output& record) {
    granite_user_def_device_visitor_return_reset(record);
}
// The registry's merge hook: the record of one piece of a parallel walk into the total.
inline void merge_visitor_return(device_output& into, device_output const& piece) {
    into += piece;
}

} // namespace voltaic::devices
