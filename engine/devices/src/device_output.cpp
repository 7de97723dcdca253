/*
 * Collects what device evaluation reports back to the simulator: limiting, threshold crossings,
 * discontinuities, step bounds and a request to finish. The setters keep the most urgent report,
 * meaning the earliest time or the smallest step, and remember the devices behind a crossing or
 * discontinuity. Records are merged with operator+=, which feeds the other record through the same
 * setters so that the same precedence holds. A record counts only once its valid mark is set, and
 * reset_status must bring it back to the empty state before it is reused.
 */
#include "voltaic/devices/device_output.h"

#include <cmath>
#include <limits>
#include <ostream>

namespace voltaic::devices {

namespace {

// Stands for "nothing recorded" in the times and the step bound, so that an ordinary reported
// value compares smaller and replaces it.
constexpr double csLargest = std::numeric_limits<double>::max();

// Takes a plain integer, so a value outside the enumeration prints as empty text instead of
// failing.
char const* cross_name(std::int32_t type) {
    switch (type) {
    case device_output::evCrossNone:
        return "evCrossNone";
    case device_output::evCrossContinuous:
        return "evCrossContinuous";
    case device_output::evCrossDiscontinuous:
        return "evCrossDiscontinuous";
    case device_output::evCrossTransition:
        return "evCrossTransition";
    case device_output::evCrossTypeCount:
        return "evCrossTypeCount";
    default:
        return "";
    }
}

char const* bound_name(std::int32_t type) {
    switch (type) {
    case device_output::evBoundNone:
        return "evBoundNone";
    case device_output::evBoundStep:
        return "evBoundStep";
    case device_output::evBoundTranStart:
        return "evBoundTranStart";
    case device_output::evBoundTranEnd:
        return "evBoundTranEnd";
    case device_output::evBoundTypeCount:
        return "evBoundTypeCount";
    default:
        return "";
    }
}

void print_ids(std::ostream& os, device_output::id_set const& ids) {
    bool first = true;
    for (granite::circuit::id const& i : ids) {
        if (!first) {
            os << ',';
        }
        os << i.get_name();
        first = false;
    }
}

// Most records hold no ids when they are reset, at every evaluation, event check and accepted
// point: an empty set's clear still calls into the tree.
void clear_ids(device_output::id_set& ids) {
    if (!ids.empty()) {
        ids.clear();
    }
}

} // namespace

device_output::device_output() {
    reset_status();
}

device_output::~device_output() = default;

// Returns every field to the empty state. With valid false, operator+= ignores the record until a
// setter accepts a report or valid is set directly.
void device_output::reset_status() {
    flags = 0;
    crossing_type = evCrossNone;
    crossing_time = csLargest;
    clear_ids(crossing_ids);
    bound_type = evBoundNone;
    bound_step = csLargest;
    discontinuity_time = csLargest;
    clear_ids(discontinuity_ids);
    finish = false;
    valid = false;
    clear_ids(limited_ids);
}

// Clears only what an event check produces, so the check can be repeated. The step bound, finish,
// valid and the remaining flag bits survive.
void device_output::reset_check_event_status() {
    crossing_time = csLargest;
    crossing_type = evCrossNone;
    flags &= ~static_cast<std::uint32_t>(evDiscontinuous | evCrossViolation | evCrossed);
    clear_ids(crossing_ids);
    clear_ids(discontinuity_ids);
    clear_ids(limited_ids);
    discontinuity_time = csLargest;
}

void device_output::set_cross_time(double t, et_cross_type type,
                                   granite::circuit::id const& device) {
    set_cross_time(t, type, id_set{device});
}

// NaN, zero and negative times are dropped. An earlier time replaces the held crossing together
// with its devices; at equal times the higher type value wins, so the order of the enumerators
// matters. Only when both time and type match are the devices joined. With 2e-9 held, a report at
// 1e-9 takes over and one at 3e-9 changes nothing.
void device_output::set_cross_time(double t, et_cross_type type, id_set const& devices) {
    if (std::isnan(t) || t <= 0.0 || type == evCrossNone) {
        return;
    }
    if (t < crossing_time || (t == crossing_time && type > crossing_type)) {
        crossing_time = t;
        crossing_type = type;
        crossing_ids = devices;
        flags |= evCrossViolation;
        valid = true;
    } else if (t == crossing_time && type == crossing_type) {
        crossing_ids.insert(devices.begin(), devices.end());
    }
}

void device_output::set_discontinuity_time(double t, granite::circuit::id const& device) {
    set_discontinuity_time(t, id_set{device});
}

// The largest double means no discontinuity, so merging a record without one has no effect. Unlike
// crossings, zero and negative times are accepted. Times must match exactly for the device sets to
// be joined.
void device_output::set_discontinuity_time(double t, id_set const& devices) {
    if (std::isnan(t) || t == csLargest) {
        return;
    }
    if (t < discontinuity_time) {
        discontinuity_time = t;
        flags |= evDiscontinuous;
        discontinuity_ids = devices;
        valid = true;
    } else if (t == discontinuity_time) {
        discontinuity_ids.insert(devices.begin(), devices.end());
    }
}

// The smallest positive step wins, and on a tie the higher type value does. With 1e-9 held, an
// offer of 2e-9 is ignored. No device is remembered for a bound.
void device_output::set_boundstep(double step, et_bound_type type) {
    if (std::isnan(step) || step <= 0.0 || type == evBoundNone) {
        return;
    }
    if (step < bound_step || (step == bound_step && type > bound_type)) {
        flags |= evBounded;
        bound_step = step;
        bound_type = type;
        valid = true;
    }
}

// A record that is not valid is skipped whole, even if it carries flags or finish, so code that
// writes those fields directly must also set valid. Once finish is set, merging cannot clear it.
device_output& device_output::operator+=(device_output const& other) {
    if (!other.valid) {
        return *this;
    }
    if (!finish) {
        finish = other.finish;
    }
    valid = true;
    // Flags are joined as they are, including bits such as evNonConvergence that have no setter
    // here; the calls below then choose among the times and steps.
    flags |= other.flags;
    set_discontinuity_time(other.discontinuity_time, other.discontinuity_ids);
    set_cross_time(other.crossing_time, other.crossing_type, other.crossing_ids);
    set_boundstep(other.bound_step, other.bound_type);
    // Limited devices are taken over only when the other record's flag says limiting took place.
    if ((other.flags & evLimited) != 0) {
        limited_ids.insert(other.limited_ids.begin(), other.limited_ids.end());
    }
    return *this;
}

std::ostream& operator<<(std::ostream& os, device_output const& record) {
    static constexpr struct {
        std::uint32_t bit;
        char const* name;
    } csFlagNames[] = {
        {device_output::evLimited, "evLimited "},
        {device_output::evNonConvergence, "evNonConvergence "},
        {device_output::evDiscontinuous, "evDiscontinuous "},
        {device_output::evCrossViolation, "evCrossViolation "},
        {device_output::evCrossed, "evCrossed "},
        {device_output::evBounded, "evBounded "},
        {device_output::evBeenLimited, "evBeenLimited "},
    };
    os << "device_output(flags=[";
    for (auto const& f : csFlagNames) {
        // Each name brings its own trailing blank, so two set bits print as "[evLimited evBounded
        // ]". Bits without an entry in the table are not shown.
        if ((record.flags & f.bit) != 0) {
            os << f.name;
        }
    }
    os << "],crs_typ=" << cross_name(record.crossing_type) << ",crs_tim=" << record.crossing_time
       << ",crs_ids=[";
    print_ids(os, record.crossing_ids);
    os << "],bnd_typ=" << bound_name(record.bound_type) << ",bnd_stp=" << record.bound_step
       << ",dis_tim=" << record.discontinuity_time << ",dis_ids=[";
    print_ids(os, record.discontinuity_ids);
    os << "],lim_ids=[";
    print_ids(os, record.limited_ids);
    os << "],finish=" << (record.finish ? 1 : 0) << ",valid=" << (record.valid ? 1 : 0) << ')';
    return os;
}

// A free-function form of the full reset, not the narrower event-check one, so bounds and finish
// are lost too.
void granite_user_def_device_visitor_return_reset(device_output& record) {
    record.reset_status();
}

} // namespace voltaic::devices
