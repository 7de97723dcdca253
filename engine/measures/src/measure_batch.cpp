#include "measure_batch.h"

#include "measure_window.h"
#include "voltaic/measures/measure_average.h"
#include "voltaic/measures/measure_control.h"
#include "voltaic/measures/measure_duration.h"
#include "voltaic/measures/measure_eval.h"
#include "voltaic/measures/measure_extremum.h"
#include "voltaic/measures/measure_integ.h"
#include "voltaic/measures/measure_trigger.h"

#include <granite/params/expression_value.h>

#include <cmath>
#include <typeinfo>
#include <utility>
#include <vector>

namespace voltaic::output {

namespace {

enum et_plain_kind : int {
    evNotPlain = -1,
    evPlainMin = 0,
    evPlainMax = 1,
    evPlainAbsMax = 2,
    evPlainAverage = 3,
    evPlainIntegral = 4,
    evWaitingEdge = 5,
    evTimedEval = 6,
};

// The kind by the exact class: a class derived from one of these may evaluate otherwise.
et_plain_kind plain_kind_of(measure const& m) {
    auto const& t = typeid(m);
    if (t == typeid(measure_min))
        return evPlainMin;
    if (t == typeid(measure_max))
        return evPlainMax;
    if (t == typeid(measure_absmax))
        return evPlainAbsMax;
    if (t == typeid(measure_timeavg) || t == typeid(measure_avg) || t == typeid(measure_rms))
        return evPlainAverage;
    if (t == typeid(measure_integ) || t == typeid(measure_area))
        return evPlainIntegral;
    return evNotPlain;
}

// The kinds whose evaluation does nothing once they are finished.
bool idle_when_finished(measure const& m) {
    auto const& t = typeid(m);
    return plain_kind_of(m) != evNotPlain || t == typeid(measure_eval) ||
           t == typeid(measure_duration) || t == typeid(measure_sweep_val) ||
           t == typeid(measure_slope);
}

// The kinds that file nothing in a point record: they keep their result to the end.
bool files_no_point_values(measure const& m) {
    auto const& t = typeid(m);
    return t == typeid(measure_min) || t == typeid(measure_max) || t == typeid(measure_absmax) ||
           t == typeid(measure_avg) || t == typeid(measure_rms) || t == typeid(measure_area) ||
           t == typeid(measure_eval) || t == typeid(measure_duration) ||
           t == typeid(measure_sweep_val) || t == typeid(measure_slope);
}

// The state of the points between the window's edges (the condition of the kind's own plain
// path) and a real result cell.
bool is_plain(measure_func const& m, granite::expression_value const* result) {
    return !m.finished && m.open_to_last_point && m.window_phase == 1 && m.has_signal &&
           m.signal_source != nullptr && m.signal_source->is_real() &&
           m.signal_state == measure_func::evSignalEveryPoint && m.signal_cell.is_real() &&
           m.control && m.control->state == measure_control::evOpen && result != nullptr &&
           result->is_real();
}

// rms and area keep their running value in a cell of their own that nothing else reads until
// the end: it is written back with the state only.
bool private_result(measure const& m) {
    return typeid(m) == typeid(measure_rms) || typeid(m) == typeid(measure_area);
}

// What build needs of a measure's class.
struct class_traits {
    et_plain_kind plain;
    bool idle_when_finished;
    bool files_no_point_values;
    bool private_result;
    bool may_wait;     // a duration or sweep_val (see waiting_edge)
    bool may_be_timed; // an eval (see timed_eval)
};

class_traits traits_of_class(measure const& m) {
    auto const& t = typeid(m);
    return {plain_kind_of(m),
            idle_when_finished(m),
            files_no_point_values(m),
            private_result(m),
            t == typeid(measure_duration) || t == typeid(measure_sweep_val),
            t == typeid(measure_eval)};
}

// The classes of a level's measures, each classified once: the typeid compares above run a
// string compare for every class they pass, some thirty for an assertion. A class is met
// again by the address of its type_info (a class whose type_info two libraries hold is
// classified twice).
class class_memo {
public:
    class_traits traits(measure const& m) {
        std::type_info const* const t = &typeid(m);
        for (auto const& [type, found] : seen_)
            if (type == t)
                return found;
        seen_.emplace_back(t, traits_of_class(m));
        return seen_.back().second;
    }

private:
    std::vector<std::pair<std::type_info const*, class_traits>> seen_;
};

} // namespace

void measure_batch::build(std::vector<measure*> const& level,
                          std::shared_ptr<node_voltage_watch> const& watch) {
    rest.clear();
    rest_idle_.clear();
    leaving_.clear();
    handed_over.clear();
    handed_positions_.clear();
    for (auto& list : extrema_)
        list.clear();
    averages_.clear();
    integrals_.clear();
    waiting_.clear();
    timed_.clear();
    rechecked_.clear();
    groups_.clear();
    publishers.clear();
    class_memo classes;
    for (auto* m : level) {
        class_traits const traits = classes.traits(*m);
        if (!traits.files_no_point_values)
            publishers.push_back(m);
        auto const kind = traits.plain;
        // Only the kinds that idle once finished need their state: a failing cast walks the
        // whole class tree (an assertion's bases are virtual).
        auto* f = traits.idle_when_finished ? dynamic_cast<measure_func*>(m) : nullptr;
        if (f != nullptr && f->finished)
            continue;
        switch (kind) {
        case evPlainMin:
        case evPlainMax:
        case evPlainAbsMax: {
            auto* e = static_cast<measure_extremum*>(m);
            if (!is_plain(*e, e->result_cell))
                break;
            extrema_[kind].push_back({e->signal_source, e->result_cell, e, e->previous_time,
                                      e->previous_value, e->result_cell->get_double(),
                                      e->square_source});
            continue;
        }
        case evPlainAverage: {
            auto* a = static_cast<measure_timeavg*>(m);
            if (!is_plain(*a, a->result_cell))
                break;
            averages_.push_back({a->signal_source, traits.private_result ? nullptr : a->result_cell,
                                 a, a->previous_time, a->previous_value, a->running_average,
                                 a->window_length, a->window_start, a->square_source});
            continue;
        }
        case evPlainIntegral: {
            auto* i = static_cast<measure_integ*>(m);
            if (!is_plain(*i, i->result_cell))
                break;
            integrals_.push_back({i->signal_source,
                                  traits.private_result ? nullptr : i->result_cell, i,
                                  i->previous_time, i->previous_value, i->result_cell->get_double(),
                                  i->square_source});
            continue;
        }
        default: {
            waiting_state w{};
            if (traits.may_wait && waiting_edge(m, w)) {
                waiting_.push_back(w);
                continue;
            }
            timed_state e{};
            if (traits.may_be_timed && timed_eval(m, e)) {
                timed_.push_back(e);
                continue;
            }
            break;
        }
        }
        if (adopt_in_group(m, watch))
            continue;
        rest.push_back(m);
        rest_idle_.push_back(f);
    }
    note_lists();
}

bool measure_batch::adopt_in_group(measure* m, std::shared_ptr<node_voltage_watch> const& watch) {
    for (auto const& g : groups_)
        if (g->adopt(m))
            return true;
    auto fresh = m->make_point_group();
    if (fresh == nullptr || !fresh->adopt(m))
        return false;
    if (watch != nullptr)
        fresh->watch_fill(watch);
    groups_.push_back(std::move(fresh));
    return true;
}

// The kinds' own per-point rules (measure_extremum.cpp, measure_average.cpp, measure_integ.cpp)
// with the numbers held in the state.
template <int kind>
void measure_batch::evaluate_extrema(std::vector<extremum_state>& states, sweep_point const& point,
                                     double x) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        auto& s = states[i];
        if (!s.source->is_real()) {
            write_back_state(s);
            handed_over.push_back(s.owner);
            handed_positions_.push_back({kind, i});
            continue;
        }
        double const raw = s.source->get_double();
        double const v = s.square ? raw * raw : raw;
        double const c = kind == evPlainAbsMax ? std::fabs(v) : v;
        if (kind == evPlainMin ? c < s.held : c > s.held) { // a NaN never beats
            s.held = c;
            s.result->set_double(c);
        }
        s.previous_time = x;
        s.previous_value = v;
    }
    static_cast<void>(point);
}

void measure_batch::evaluate_averages(sweep_point const& /*point*/, double x) {
    for (std::size_t i = 0; i < averages_.size(); ++i) {
        auto& s = averages_[i];
        if (!s.source->is_real()) {
            write_back_state(s);
            handed_over.push_back(s.owner);
            handed_positions_.push_back({evPlainAverage, i});
            continue;
        }
        double const raw = s.source->get_double();
        double const v = s.square ? raw * raw : raw;
        double const length = x - s.window_start;
        double const area = (x - s.previous_time) * (s.previous_value + v) / 2 +
                            s.window_length * s.running_average;
        // A window still of no length (a repeated first point) keeps the signal itself.
        s.running_average = length > 0 ? area / length : v;
        if (s.result != nullptr)
            s.result->set_double(s.running_average);
        s.previous_time = x;
        s.previous_value = v;
        s.window_length = length;
    }
}

void measure_batch::evaluate_integrals(sweep_point const& /*point*/, double x) {
    for (std::size_t i = 0; i < integrals_.size(); ++i) {
        auto& s = integrals_[i];
        if (!s.source->is_real()) {
            write_back_state(s);
            handed_over.push_back(s.owner);
            handed_positions_.push_back({evPlainIntegral, i});
            continue;
        }
        double const raw = s.source->get_double();
        double const v = s.square ? raw * raw : raw;
        s.sum = s.sum + (x - s.previous_time) * (s.previous_value + v) / 2;
        if (s.result != nullptr)
            s.result->set_double(s.sum);
        s.previous_time = x;
        s.previous_value = v;
    }
}

bool measure_batch::waiting_edge(measure* m, waiting_state& s) {
    auto const& type = typeid(*m);
    // Their phases do nothing while the window waits (and duration's while it is open).
    if (type != typeid(measure_duration) && type != typeid(measure_sweep_val))
        return false;
    auto* f = static_cast<measure_func*>(m);
    if (f->finished || f->has_signal || !f->control)
        return false;
    measure_control const& c = *f->control;
    measure_trigger* waiting = nullptr;
    if (c.state == measure_control::evWaiting && f->window_phase == 0)
        waiting = c.start_trigger.get();
    else if (c.state == measure_control::evOpenToEnd && f->window_phase == 1 &&
             type == typeid(measure_duration))
        waiting = c.end_trigger.get();
    if (waiting == nullptr)
        return false;
    measure_trigger& t = *waiting;
    bool const with_val = t.trigger_type == measure_trigger::evSigToValEvent;
    if (t.at_final || t.trigger_state != measure_trigger::evNotActive || !t.settings_evaluated ||
        t.event_state == measure_trigger::evUnsetEventState ||
        (!with_val && t.trigger_type != measure_trigger::evSigEvent) ||
        (with_val && t.val_state != measure_trigger::evSigEvaluated) ||
        t.sig_state != measure_trigger::evSigEveryPoint || t.sig_source == nullptr ||
        !t.sig_source->is_real() || !t.sig_cell.is_real())
        return false;
    bool const rising = t.event_state == measure_trigger::evLow;
    // The levels the trigger compares with at every point: a constant second signal stands for
    // both thresholds.
    auto const real = [](granite::expression_value const& cell) {
        return cell.is_real() ? cell.get_double() : 0.0;
    };
    double const level = with_val ? real(t.val_cell)
                         : rising ? real(t.sig_h_cell)
                                  : real(t.sig_l_cell);
    s = {t.sig_source, &t, m, level, t.sig_cell.get_double(), t.previous_x, rising, false};
    return true;
}

bool measure_batch::timed_eval(measure* m, timed_state& s) {
    if (typeid(*m) != typeid(measure_eval))
        return false;
    auto* e = static_cast<measure_eval*>(m);
    if (e->finished || !e->has_signal || e->signal_state != measure_func::evSignalEveryPoint ||
        e->signal_source == nullptr || !e->signal_source->is_real() || e->square_source ||
        !e->signal_cell.is_real() || !e->control || e->window_phase != 0 ||
        e->control->state != measure_control::evWaiting || !e->control->start_trigger)
        return false;
    measure_trigger& t = *e->control->start_trigger;
    if (t.at_final || t.trigger_type != measure_trigger::evFixedSweepVal ||
        t.trigger_state != measure_trigger::evNotActive || !t.settings_evaluated ||
        !t.time_cell.is_real())
        return false;
    s = {
        e->signal_source, &t,           e,    t.time_cell.get_double(), e->signal_cell.get_double(),
        t.previous_x,     t.time_sweep, false};
    return true;
}

// The eval's rule while its fixed time is ahead: the trigger moves its previous point on, the
// measure keeps the point and the signal's value (measure_eval::evaluate_standby_func).
void measure_batch::evaluate_timed(double x) {
    for (std::size_t i = 0; i < timed_.size(); ++i) {
        auto& s = timed_[i];
        bool const reached = s.time_sweep ? x >= s.at : x == s.at;
        if (reached || !s.source->is_real()) {
            write_back_state(s);
            handed_over.push_back(s.owner);
            handed_positions_.push_back({evTimedEval, i});
            continue;
        }
        s.value = s.source->get_double();
        s.previous_x = x;
        s.moved = true;
    }
}

void measure_batch::write_back_state(timed_state const& s) {
    if (!s.moved)
        return;
    s.owner->signal_cell.set_double(s.value);
    s.trigger->previous_x = s.previous_x;
    s.owner->previous_time = s.previous_x;
    s.owner->previous_value.set_double(s.value);
    s.owner->has_previous = true;
}

// The trigger's rule (measure_trigger::evaluate_sig_event) at a point where the signal does
// not reach the level: no transition, no glitch pending.
void measure_batch::evaluate_waiting(double x) {
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        auto& s = waiting_[i];
        double const v = s.source->is_real() ? s.source->get_double() : 0.0;
        bool const beyond = s.rising ? v >= s.level : s.level >= v;
        if (!s.source->is_real() || beyond) {
            write_back_state(s);
            handed_over.push_back(s.owner);
            handed_positions_.push_back({evWaitingEdge, i});
            continue;
        }
        s.previous_sig = v;
        s.previous_x = x;
        s.moved = true;
    }
}

void measure_batch::evaluate(sweep_point const& point, granite::status& status) {
    handed_over.clear();
    handed_positions_.clear();
    // A level of assertions alone (the usual one) has no list to walk: its groups are all.
    if (has_lists_) {
        evaluate_lists(point);
    }
    for (auto const& g : groups_)
        g->evaluate(point, handed_over, status);
}

void measure_batch::evaluate_lists(sweep_point const& point) {
    double const x = window::sweep_x(point);
    // A level is often of one or two kinds: the others' empty lists are not walked.
    if (!extrema_[evPlainMin].empty())
        evaluate_extrema<evPlainMin>(extrema_[evPlainMin], point, x);
    if (!extrema_[evPlainMax].empty())
        evaluate_extrema<evPlainMax>(extrema_[evPlainMax], point, x);
    if (!extrema_[evPlainAbsMax].empty())
        evaluate_extrema<evPlainAbsMax>(extrema_[evPlainAbsMax], point, x);
    if (!averages_.empty())
        evaluate_averages(point, x);
    if (!integrals_.empty())
        evaluate_integrals(point, x);
    if (!waiting_.empty())
        evaluate_waiting(x);
    if (!timed_.empty())
        evaluate_timed(x);
}

void measure_batch::note_lists() {
    has_lists_ = !extrema_[0].empty() || !extrema_[1].empty() || !extrema_[2].empty() ||
                 !averages_.empty() || !integrals_.empty() || !waiting_.empty() || !timed_.empty();
}

void measure_batch::take_back() {
    bool dropped = false;
    for (auto const& p : handed_positions_) {
        if (p.list == evTimedEval) {
            // Reached: the eval took its value and finished (it leaves with the finished).
            auto& s = timed_[p.index];
            if (!timed_eval(s.owner, s)) {
                leaving_.push_back(s.owner);
                s.owner = nullptr;
                dropped = true;
            }
        } else if (p.list == evWaitingEdge) {
            // After its own evaluation the edge may still wait (a transition of the other
            // direction, or one not counted yet) or have fired.
            auto& s = waiting_[p.index];
            if (!waiting_edge(s.owner, s)) {
                leaving_.push_back(s.owner);
                s.owner = nullptr;
                dropped = true;
            }
        } else if (p.list <= evPlainAbsMax) {
            auto& s = extrema_[p.list][p.index];
            s.previous_time = s.owner->previous_time;
            s.previous_value = s.owner->previous_value;
            s.held = window::real_of(s.result);
        } else if (p.list == evPlainAverage) {
            auto& s = averages_[p.index];
            s.previous_time = s.owner->previous_time;
            s.previous_value = s.owner->previous_value;
            s.running_average = s.owner->running_average;
            s.window_length = s.owner->window_length;
            s.window_start = s.owner->window_start;
        } else {
            auto& s = integrals_[p.index];
            s.previous_time = s.owner->previous_time;
            s.previous_value = s.owner->previous_value;
            s.sum = window::real_of(s.owner->result_cell);
        }
    }
    handed_over.clear();
    handed_positions_.clear();
    if (dropped) {
        std::size_t kept = 0;
        for (auto const& s : waiting_)
            if (s.owner != nullptr)
                waiting_[kept++] = s;
        waiting_.resize(kept);
        kept = 0;
        for (auto const& s : timed_)
            if (s.owner != nullptr)
                timed_[kept++] = s;
        timed_.resize(kept);
        note_lists();
    }
    for (auto const& g : groups_)
        g->take_back();
}

void measure_batch::retire_rest() {
    // An edge that left waits again once its next trigger has seen a point (a duration whose
    // window opened waits for its end); it is looked at for a few points after it left.
    for (auto& r : rechecked_) {
        waiting_state w{};
        if (r.points_left == 0 || !waiting_edge(r.owner, w))
            continue;
        waiting_.push_back(w);
        has_lists_ = true;
        for (std::size_t i = 0; i < rest.size(); ++i)
            if (rest[i] == r.owner) {
                rest[i] = nullptr;
                rest_idle_[i] = nullptr;
            }
        r.points_left = 0;
    }
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == nullptr || (rest_idle_[i] != nullptr && rest_idle_[i]->finished))
            continue;
        rest[kept] = rest[i];
        rest_idle_[kept] = rest_idle_[i];
        ++kept;
    }
    rest.resize(kept);
    rest_idle_.resize(kept);
    kept = 0;
    for (auto const& r : rechecked_)
        if (r.points_left > 1)
            rechecked_[kept++] = {r.owner, r.points_left - 1};
    rechecked_.resize(kept);
    // Evaluated at this point already, on their own way from the next one.
    for (auto* m : leaving_) {
        rest.push_back(m);
        rest_idle_.push_back(static_cast<measure_func*>(m));
        rechecked_.push_back({m, 3});
    }
    leaving_.clear();
}

void measure_batch::write_back_state(waiting_state const& s) {
    measure_trigger& t = *s.trigger;
    t.sig_cell.set_double(s.previous_sig);
    t.previous_sig = s.previous_sig;
    t.previous_x = s.previous_x;
    if (s.moved)
        t.time_cell.set_double(-1.0);
}

void measure_batch::write_back_state(extremum_state const& s) {
    s.owner->previous_time = s.previous_time;
    s.owner->previous_value = s.previous_value;
    s.owner->signal_cell.set_double(s.previous_value);
}

void measure_batch::write_back_state(average_state const& s) {
    s.owner->previous_time = s.previous_time;
    s.owner->previous_value = s.previous_value;
    s.owner->running_average = s.running_average;
    s.owner->window_length = s.window_length;
    s.owner->window_start = s.window_start;
    s.owner->signal_cell.set_double(s.previous_value);
    s.owner->result_cell->set_double(s.running_average);
}

void measure_batch::write_back_state(integral_state const& s) {
    s.owner->previous_time = s.previous_time;
    s.owner->previous_value = s.previous_value;
    s.owner->signal_cell.set_double(s.previous_value);
    s.owner->result_cell->set_double(s.sum);
}

void measure_batch::write_back() const {
    // The kinds' plain path leaves the signal's value in the signal cell at every point; the
    // states hold the last one as their previous value.
    for (auto const& list : extrema_)
        for (auto const& s : list)
            write_back_state(s);
    for (auto const& s : averages_)
        write_back_state(s);
    for (auto const& s : integrals_)
        write_back_state(s);
    for (auto const& s : waiting_)
        write_back_state(s);
    for (auto const& s : timed_)
        write_back_state(s);
    for (auto const& g : groups_)
        g->write_back();
}

} // namespace voltaic::output
