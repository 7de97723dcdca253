/*
 * Turns a switch's control value into a resistance by one of two laws, which preprocess selects.
 * Without a threshold the law has no memory: a smooth curve joins the on and off resistances, and
 * its slope goes back to the caller. With a threshold the switch keeps an on/off state with
 * hysteresis and a time-ordered list of (time, resistance) points. During a time sweep resistance
 * reads that list, while accept_timepoint moves the state and extends the list. The crossing
 * detectors and get_boundstep tell the caller where the time step should land. preprocess must run
 * before resistance.
 */
#include "voltaic/devpack_common/switch_law.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>
#include <voltaic/devices/device_output.h>

#include <granite/circuit/flattened/model.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <sstream>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// State, three ramp times and count take 5 words, which leaves 38 for the two detector records. A
// change to what save writes must change this number too, or restore refuses the record.
constexpr std::uint64_t csFixedWords = 43; // state, ramp times, count, two detector records
constexpr std::uint64_t csWordBytes = 8;

bool operating_point(vd::device_input const& input) {
    return input.phase == vd::device_input::evInitOp ||
           input.analysis_kind == vd::device_input::evOp;
}

// The detectors' starting state; what they were told (direction, limit, tolerances) stays.
void restart_detector(vd::device_event_handler& d) {
    d.first_check = true;
    d.crossed = false;
    // update_status reports nothing while this flag is false, so a reset also withdraws a crossing
    // found earlier.
    d.step_back = false;
    d.rising = false;
    d.falling = false;
    d.iterations = 0;
    d.accept0 = {};
    d.accept1 = {};
    d.cache0 = {};
    d.cache1 = {};
    d.last = {};
    d.raw_cross = 0.0;
}

} // namespace

// The defaults serve only when there is no card at all; with a card, all seven values come from
// it.
switch_values switch_law::read(granite::circuit::model const* card, switch_values const& defaults) {
    if (card == nullptr) {
        return defaults;
    }
    switch_values v;
    v.ron = card->get_double_parameter(evSwRon);
    v.roff = card->get_double_parameter(evSwRoff);
    v.on = card->get_double_parameter(evSwOn);
    v.off = card->get_double_parameter(evSwOff);
    v.threshold = card->get_double_parameter(evSwThreshold);
    v.hysteresis = card->get_double_parameter(evSwHysteresis);
    v.delay = card->get_double_parameter(evSwDelay);
    return v;
}

// Both resistances must be positive here because of the logarithms; check_switch_model refuses
// others. The sign of control_span records whether the switch closes at the upper or the lower
// control value.
void switch_law::preprocess(switch_values const& v, bool threshold_given) {
    log_mean_resistance = 0.5 * std::log(v.ron * v.roff);
    log_resistance_ratio = std::log(v.ron / v.roff);
    control_midpoint = 0.5 * (v.on + v.off);
    control_span = v.on - v.off;
    threshold_mode = threshold_given;
}

double switch_law::get_transition_resist(switch_values const& v, double c, double& dr) const {
    double const x = c - control_midpoint;
    double const d = control_span;
    double const q = log_resistance_ratio;
    double const d3 = d * d * d;
    double r = std::exp(log_mean_resistance + 3.0 * q * x / (2.0 * d) - 2.0 * q * x * x * x / d3);
    dr = (3.0 * q / (2.0 * d) - 6.0 * q * x * x / d3) * r;
    // Rounding near the ends can push the exponential slightly past a limit; the slope is zeroed
    // with it so that value and derivative agree.
    if (r < v.ron) {
        r = v.ron;
        dr = 0.0;
    } else if (r > v.roff) {
        r = v.roff;
        dr = 0.0;
    }
    return r;
}

// The state shifts the switching level: with threshold 1 and hysteresis 0.2 an open switch needs c
// >= 1.2 to close, a closed one stays closed down to 0.8. is_on itself is not changed here, only
// by accept_timepoint, reset_state and restore.
double switch_law::operating_point_resistance(switch_values const& v, double c) {
    double const level = is_on ? v.threshold - v.hysteresis : v.threshold + v.hysteresis;
    double const r = c >= level ? v.ron : v.roff;
    // The history restarts with a single point at time 0, which is what the time sweep then begins
    // from.
    transition.points.clear();
    transition.points.emplace_back(0.0, r);
    return r;
}

// Both ramps last one print step, which comes with the analysis and not with the model, so the
// times are refreshed on use.
void switch_law::set_ramp_times(switch_values const& v, vd::device_input const& input) {
    transition.delay = v.delay;
    transition.rise = input.print_step;
    transition.fall = input.print_step;
}

double switch_law::resistance(switch_values const& v, double c, vd::device_input const& input,
                              double& dr) {
    // Stays zero on the flat parts and in threshold mode, where the resistance follows time and
    // not the present control value.
    dr = 0.0;
    if (!threshold_mode) {
        // A positive span closes the switch at high control values, the other branch at low ones.
        // With a zero span the comparisons settle every ordinary number, so the curve below is not
        // reached with a zero divisor.
        if (control_span > 0.0) {
            if (c >= v.on) {
                return v.ron;
            }
            if (c <= v.off) {
                return v.roff;
            }
        } else {
            // von = voff: the control at that value closes the switch.
            if (c < v.on || (control_span == 0.0 && c == v.on)) {
                return v.ron;
            }
            if (c > v.off) {
                return v.roff;
            }
        }
        return get_transition_resist(v, c, dr);
    }
    // Without a history (no operating point since the last reset) the switch answers as
    // at the operating point rather than with an infinite conductance.
    if (operating_point(input) || transition.points.empty()) {
        return operating_point_resistance(v, c);
    }
    set_ramp_times(v, input);
    return history_resistance(input.time);
}

// The list must not be empty, since the first point is read even when none lies at or before t;
// resistance checks this. Before the first point its value holds, after the last point the last
// value holds.
double switch_law::history_resistance(double t) const {
    auto const& points = transition.points;
    // P: the last point at or before t (the first point when none is); N: the first at or after.
    auto after = std::upper_bound(
        points.begin(), points.end(), t,
        [](double time, vd::device_transition::point const& p) { return time < p.first; });
    auto const previous = after == points.begin() ? points.begin() : std::prev(after);
    auto const next = std::lower_bound(
        points.begin(), points.end(), t,
        [](vd::device_transition::point const& p, double time) { return p.first < time; });
    // Interpolates only strictly inside a sloping segment, so the time difference is positive.
    // With points (1, 100) and (3, 500), t = 2 gives 300. When several points share the time t,
    // the last of them wins.
    if (next != points.end() && next->first > t && previous->second != next->second) {
        return previous->second + (next->second - previous->second) * (t - previous->first) /
                                      (next->first - previous->first);
    }
    return previous->second;
}

// Only the change that can come next is watched. Both differences are arranged to rise through
// zero at the switching level: the first as the control falls, the second as it climbs.
void switch_law::check_event(switch_values const& v, double c, vd::device_input const& input) {
    double const tstep = input.print_step;
    if (is_on) {
        off_detector.check_cross(input.time, (v.threshold - v.hysteresis) - c, tstep,
                                 input.min_step);
    } else {
        on_detector.check_cross(input.time, c - (v.threshold + v.hysteresis), tstep,
                                input.min_step);
    }
}

void switch_law::update_status(vd::device_output& status, granite::circuit::id const& owner) const {
    bool const on_counts = on_detector.step_back;
    bool const off_counts = off_detector.step_back;
    double t = 0.0;
    // With both flagged, a negative time of the on detector is passed over in favour of the other
    // one; otherwise the earlier time is taken.
    if (on_counts && off_counts) {
        t = on_detector.raw_cross < 0.0 ? off_detector.raw_cross
                                        : std::min(on_detector.raw_cross, off_detector.raw_cross);
    } else if (on_counts) {
        t = on_detector.raw_cross;
    } else if (off_counts) {
        t = off_detector.raw_cross;
    } else {
        return;
    }
    if (t > 0.0) {
        status.set_cross_time(t, vd::device_output::evCrossTransition, owner);
    }
}

// The one place where the state follows the control value. Call it for accepted times only: it
// drops old points, and a rejected step could not get them back.
void switch_law::accept_timepoint(switch_values const& v, double c, vd::device_input const& input) {
    double const t = input.time;
    if (is_on && c < v.threshold - v.hysteresis) {
        is_on = false;
    } else if (!is_on && c >= v.threshold + v.hysteresis) {
        is_on = true;
    }
    double const r = is_on ? v.ron : v.roff;
    auto& points = transition.points;
    // Drop what lies before the latest point at or before t.
    auto after = std::upper_bound(
        points.begin(), points.end(), t,
        [](double time, vd::device_transition::point const& p) { return time < p.first; });
    if (after != points.begin()) {
        // The latest point at or before t stays, because history_resistance needs it as the left
        // end of the current segment.
        points.erase(points.begin(), std::prev(after));
    }
    set_ramp_times(v, input);
    // Runs at each accepted point, also when the state has not changed. The ramp times are set
    // just before, so the transition holds this step's values when it gets the new target.
    transition.add(t, r);
    on_detector.accept_time(t, c - (v.threshold + v.hysteresis));
    off_detector.accept_time(t, (v.threshold - v.hysteresis) - c);
}

// Finds the distance from t to the next corner of the resistance curve. With points (0, R), (3, R)
// and (5, S), t = 1 gives a step of 2 to the start of the ramp, and t = 4 a step of 1 to its end.
vd::boundstep_return switch_law::get_boundstep(vd::device_input const& input,
                                               granite::circuit::id const& owner) const {
    vd::boundstep_return out;
    out.ids.insert(owner);
    out.step = std::numeric_limits<double>::max();
    out.bounded = false;
    auto const& points = transition.points;
    if (!threshold_mode || points.empty()) {
        return out;
    }
    double const t = input.time;
    auto after = std::upper_bound(
        points.begin(), points.end(), t,
        [](double time, vd::device_transition::point const& p) { return time < p.first; });
    auto p = after == points.begin() ? points.begin() : std::prev(after);
    auto n = std::lower_bound(
        points.begin(), points.end(), t,
        [](vd::device_transition::point const& q, double time) { return q.first < time; });
    // Skips flat segments, so p ends on the last point before the value changes.
    while (n != points.end() && n->second == p->second) {
        p = n;
        ++n;
    }
    double corner = 0.0;
    if (p->first > t) {
        corner = p->first;
    } else if (n != points.end() && n->first > t) {
        corner = n->first;
    } else {
        return out;
    }
    out.step = corner - t;
    out.bounded = true;
    return out;
}

// Emptying the points makes resistance fall back to its operating-point answer until a new history
// exists.
void switch_law::reset_state() {
    is_on = false;
    transition.points.clear();
    restart_detector(on_detector);
    restart_detector(off_detector);
}

// The order of the words is the file format: restore must read them in the same order, the on
// detector before the off detector.
std::string switch_law::save() const {
    std::ostringstream out;
    voltaic::save_restore::write_word(out, is_on ? 1U : 0U);
    voltaic::save_restore::write_double(out, transition.delay);
    voltaic::save_restore::write_double(out, transition.rise);
    voltaic::save_restore::write_double(out, transition.fall);
    voltaic::save_restore::write_word(out, static_cast<std::uint64_t>(transition.points.size()));
    for (auto const& [time, value] : transition.points) {
        voltaic::save_restore::write_double(out, time);
        voltaic::save_restore::write_double(out, value);
    }
    on_detector.save(out);
    off_detector.save(out);
    return out.str();
}

// Everything is read into locals and copies and assigned only at the end, so a refused record
// leaves the switch as it was.
bool switch_law::restore(std::string const& record) {
    // The record comes from a file: its length must match what its count announces before
    // anything is read, so a damaged count cannot make the reads run past its end.
    if (record.size() % csWordBytes != 0 || record.size() < csFixedWords * csWordBytes) {
        return false;
    }
    std::istringstream in(record);
    std::uint64_t state = 0;
    double delay = 0.0;
    double rise = 0.0;
    double fall = 0.0;
    std::uint64_t count_word = 0;
    static_cast<void>(voltaic::save_restore::read_word(in, state));
    static_cast<void>(voltaic::save_restore::read_double(in, delay));
    static_cast<void>(voltaic::save_restore::read_double(in, rise));
    static_cast<void>(voltaic::save_restore::read_double(in, fall));
    static_cast<void>(voltaic::save_restore::read_word(in, count_word));
    // Only the low 32 bits count, read as signed; a negative count is taken as no points.
    auto const count =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(count_word & 0xffffffffU));
    std::uint64_t const points = count > 0 ? static_cast<std::uint64_t>(count) : 0U;
    // A count of 2 calls for 43 + 4 = 47 words, or 376 bytes; a longer record is refused just like
    // a shorter one.
    if (record.size() / csWordBytes != csFixedWords + 2U * points) {
        return false;
    }
    vd::device_transition restored = transition;
    restored.delay = delay;
    restored.rise = rise;
    restored.fall = fall;
    restored.points.clear();
    for (std::uint64_t k = 0; k < points; ++k) {
        double time = 0.0;
        double value = 0.0;
        static_cast<void>(voltaic::save_restore::read_double(in, time));
        static_cast<void>(voltaic::save_restore::read_double(in, value));
        restored.points.emplace_back(time, value);
    }
    vd::device_event_handler on = on_detector;
    vd::device_event_handler off = off_detector;
    if (!on.restore(in) || !off.restore(in)) {
        return false;
    }
    is_on = static_cast<std::uint32_t>(state & 0xffffffffU) != 0;
    transition = restored;
    on_detector = on;
    off_detector = off;
    return true;
}

// Collects errors instead of stopping at the first, so one run reports them all. A false result
// means the card must not be used; a warning alone leaves it true.
bool check_switch_model(granite::circuit::model& card, char const* const (&names)[5],
                        bool strict_hysteresis) {
    std::string const model = card.get_real_name();
    bool ok = true;
    bool const threshold = card.is_user_parameter(evSwThreshold);
    if (threshold && (card.is_user_parameter(evSwOn) || card.is_user_parameter(evSwOff))) {
        voltaic::glError.do_named_packet("SWITCH-1", model, std::string(names[0]),
                                         std::string(names[1]), std::string(names[2]),
                                         std::string(names[3]));
        ok = false;
    }
    bool const hysteresis = card.is_user_parameter(evSwHysteresis);
    double const vh = card.get_double_parameter(evSwHysteresis);
    // In strict mode a negative hysteresis is an error, but only together with a threshold;
    // otherwise it draws a warning and the card is still accepted.
    if (strict_hysteresis) {
        if (threshold && vh < 0.0) {
            voltaic::glError.do_named_packet("SWITCH-3", std::string(names[4]),
                                             std::string(names[0]), model);
            ok = false;
        }
    } else if (hysteresis && vh < 0.0) {
        voltaic::glWarning.do_named_packet("SWITCH-3", std::string(names[4]), std::string(names[0]),
                                           model);
    }
    // A threshold switch is meant to be open when off: a far larger off resistance.
    if ((threshold || hysteresis) && !card.is_user_parameter(evSwRoff)) {
        card.set_parameter(evSwRoff, 1e12);
    }
    // The laws take logarithms of both resistances and divide by them.
    for (auto const& [id, name] : {std::pair{evSwRon, "RON"}, std::pair{evSwRoff, "ROFF"}}) {
        double const r = card.get_double_parameter(id);
        // Written as a negated comparison so that a NaN is refused too.
        if (!(r > 0.0)) {
            voltaic::glError.do_named_packet("SWITCH-4", model, std::string(name), r);
            ok = false;
        }
    }
    return ok;
}

} // namespace voltaic::plugin::device
