#include "voltaic/assertions/assert_point_group.h"

#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_integral.h"
#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/measures/node_voltage_watch.h"
#include "voltaic/output/sweep_point.h"

#include <granite/params/expression_value.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace voltaic::output {

namespace {

constexpr double csInfinity = std::numeric_limits<double>::infinity();
constexpr double csNan = std::numeric_limits<double>::quiet_NaN();

// The sum and error of two-sum: a + b == sum + error exactly.
void add_exactly(double& sum, double& error, double a) {
    double const s = sum + a;
    double const b = s - sum;
    error += (sum - (s - b)) + (a - b);
    sum = s;
}

// The integral of the integrand (the cell, or the cell offset by a constant) over a window: the
// cell's own trapezoids over it (sum) and the constant times its length.
double window_integral(direct_value::et_form form, bool constant_first, double constant, double sum,
                       double length) {
    switch (form) {
    case direct_value::evAdd:
        return sum + constant * length;
    case direct_value::evSubtract:
        return constant_first ? constant * length - sum : sum - constant * length;
    default:
        return sum;
    }
}

bool linear_form(direct_value::et_form form) {
    return form == direct_value::evCell || form == direct_value::evAdd ||
           form == direct_value::evSubtract;
}

} // namespace

assert_point_group::~assert_point_group() {
    if (fill_ != nullptr) {
        fill_->give_back();
    }
}

void assert_point_group::watch_fill(std::shared_ptr<node_voltage_watch> const& fill) {
    if (fill_ != nullptr || !signals_.empty() || !fill->take()) {
        return;
    }
    fill_ = fill;
    for (entry& e : entries_) {
        e.handle = fill_->reader(e.reader);
    }
    // Signal 0, never live, takes what the fill writes for the cells nobody watches.
    signal q{};
    q.position = node_voltage_watch::npos;
    signals_.push_back(q);
    for (auto& values : history_) {
        values.push_back(0.0);
    }
    limits_.emplace_back();
    fill_->write_to(history_[next_slot()].data());
}

bool assert_point_group::adopt(measure* m) {
    entry e{};
    state s{};
    // By the exact class: a class derived from one of these may evaluate otherwise. Each is
    // cast once to that class and its parts taken from there: a cast between the virtual
    // bases walks the whole class tree. The class being exact, the whole object is one of
    // that class, found without the walk.
    auto const& type = typeid(*m);
    void* const whole = dynamic_cast<void*>(m);
    if (type == typeid(assert_minmax)) {
        auto* a = static_cast<assert_minmax*>(whole);
        e = {a, a, nullptr, nullptr, evMinmax};
    } else if (type == typeid(assert_expr)) {
        auto* a = static_cast<assert_expr*>(whole);
        e = {a, nullptr, a, nullptr, evExpr};
    } else if (type == typeid(assert_minmax_integral)) {
        auto* a = static_cast<assert_minmax_integral*>(whole);
        e = {a, a, nullptr, a, evMinmaxIntegral};
    } else if (type == typeid(assert_expr_integral)) {
        auto* a = static_cast<assert_expr_integral*>(whole);
        e = {a, nullptr, a, a, evExprIntegral};
    } else {
        e.owner = dynamic_cast<assert_base*>(m);
        if (e.owner == nullptr) {
            return false;
        }
        e.kind = evOther;
    }
    if (e.minmax != nullptr && e.minmax->is_device_centric()) {
        e = {e.owner, e.minmax, nullptr, nullptr, evOther};
    }
    e.reader = m;
    e.handle = fill_ != nullptr ? fill_->reader(m) : node_voltage_watch::npos;
    if (e.integral != nullptr) {
        s.first = static_cast<std::uint32_t>(integrands_.size());
        for (auto& [name, slot] : e.integral->integral_table) {
            static_cast<void>(name);
            integrands_.push_back({});
            lazy_integrands_.push_back({});
            integrand_owners_.push_back(&slot.expr);
        }
        s.count = static_cast<std::uint32_t>(integrands_.size()) - s.first;
    }
    s.minmax = e.minmax != nullptr;
    s.integrates_outside = e.kind == evMinmaxIntegral;
    entries_.push_back(e);
    states_.push_back(s);
    active_.push_back(static_cast<std::uint32_t>(states_.size() - 1));
    read(states_.size() - 1);
    return true;
}

void assert_point_group::read(std::size_t i) {
    entry const& e = entries_[i];
    state& s = states_[i];
    s.mode = evOwn;
    s.moved = false;
    s.lazy = false;
    s.limits = false;
    s.linear = false;
    s.high_inclusive = false;
    s.low_inclusive = false;
    assert_base const& a = *e.owner;
    if (e.kind == evOther || a.output_flag || a.evaluation_state != 0 || a.first_point) {
        return;
    }
    s.previous_time = a.previous_time;
    if (e.minmax != nullptr) {
        if (e.minmax->value == nullptr) {
            return;
        }
        s.cell = e.minmax->value;
        s.form = direct_value::evCell;
        s.constant = 0.0;
        s.constant_first = false;
        s.low = e.minmax->trigger_min;
        s.high = e.minmax->trigger_max;
        s.value = e.minmax->previous_value;
        s.limits = !std::isnan(s.low) && !std::isnan(s.high);
    } else {
        direct_value const& d = e.expr->direct_trigger;
        if (!d.recognised()) {
            return;
        }
        s.cell = d.cell;
        s.form = d.form;
        s.constant = d.constant;
        s.constant_first = d.constant_first;
        // A comparison of the cell with a constant as limits on the cell ("c > cell" is
        // "cell < c").
        s.low = -csInfinity;
        s.high = csInfinity;
        bool upper = d.form == direct_value::evGreater || d.form == direct_value::evGreaterEqual;
        bool const inclusive =
            d.form == direct_value::evGreaterEqual || d.form == direct_value::evLessEqual;
        bool const compares =
            upper || d.form == direct_value::evLess || d.form == direct_value::evLessEqual;
        if (d.constant_first) {
            upper = !upper;
        }
        if (compares && !std::isnan(d.constant)) {
            s.limits = true;
            (upper ? s.high : s.low) = d.constant;
            (upper ? s.high_inclusive : s.low_inclusive) = inclusive;
        }
    }
    // Integrands of one cell each, evaluated at every point; fresh (not evaluated at this point
    // yet) is what an integration inside a violation begins from.
    bool integrands = true;
    bool fresh = true;
    bool linear = true;
    for (std::uint32_t k = s.first; k < s.first + s.count; ++k) {
        integral_expr const& x = *integrand_owners_[k];
        if (x.state != integral_expr::csEveryPoint || !x.direct.recognised() ||
            !x.result.is_real()) {
            integrands = false;
            break;
        }
        integrands_[k] = {x.direct.cell,          x.direct.constant, x.result.get_double(),
                          x.previous_value,       x.integral_value,  x.direct.form,
                          x.direct.constant_first};
        fresh = fresh && !x.evaluated;
        linear = linear && linear_form(x.direct.form) && std::isfinite(x.direct.constant);
    }
    s.linear = integrands && linear;
    if (a.violation_state == assert_base::evIdle) {
        // The expression kind integrates inside a violation only.
        if (e.kind != evMinmaxIntegral || integrands) {
            s.mode = evQuiet;
        }
        return;
    }
    // Inside a confirmed violation a state only integrates: a check evaluated at every point
    // (no final value), level exit or fatal (a message at every point) evaluate themselves.
    bool const integral_kind = e.kind == evMinmaxIntegral || e.kind == evExprIntegral;
    bool const quiet_level =
        a.level == evAssertInfo || a.level == evAssertWarn || a.level == evAssertError;
    if (a.violation_state == assert_base::evConfirmed && integral_kind && integrands &&
        quiet_level && (e.integral->has_final || !e.integral->has_check) &&
        (e.kind != evMinmaxIntegral || a.output_initialized) &&
        (e.kind != evExprIntegral || fresh)) {
        s.mode = evSteady;
        s.raises_error = a.level == evAssertError;
    }
}

void assert_point_group::advance_lazy(double t, granite::status& status) {
    double const step = t - last_time_;
    slot_ = next_slot();
    if (summed_changed_) {
        list_summed();
    }
    double const* const now = history_[slot_].data();
    double const* const before = history_[previous_slot()].data();
    for (std::uint32_t const k : summed_) {
        signal& q = signals_[k];
        if (q.summers != 0) {
            add_exactly(q.sum, q.sum_error, step * 0.5 * (before[k] + now[k]));
        }
    }
    if (lazy_errors_ != 0) {
        raise_error(status);
    }
}

void assert_point_group::list_summed() {
    summed_.clear();
    for (std::uint32_t const k : live_) {
        if (signals_[k].summers != 0) {
            summed_.push_back(k);
        }
    }
    summed_changed_ = false;
}

void assert_point_group::raise_error(granite::status& status) {
    status += granite::status{granite::status::evError, assert_base::csAssertExitCode};
}

void assert_point_group::evaluate(sweep_point const& point, std::vector<measure*>& own,
                                  granite::status& status) {
    double const t = last_sweep_value(point);
    // The usual point of a long transient: every state lazy, and the store's fill of this
    // point found each watched value strictly inside its signal's limits, with no other cell
    // to read. Only the sums and the history move on; the rest of the point's work is kept
    // out of this path, which a long run takes at nearly every point.
    if (fill_ != nullptr && fill_->fills() != fills_seen_ && !watches_changed_ && active_.empty() &&
        own_watches_.empty() && !live_changed_ && point.is_time_point && t > last_time_ &&
        std::isfinite(t) && fill_->inside()) {
        fills_seen_ = fill_->fills();
        advance_lazy(t, status);
        last_time_ = t;
        fill_->write_to(history_[next_slot()].data());
        return;
    }
    evaluate_states(point, t, own, status);
}

void assert_point_group::evaluate_states(sweep_point const& point, double t,
                                         std::vector<measure*>& own, granite::status& status) {
    bool const transient = point.is_time_point;
    bool joins = transient && std::isfinite(t);
    // Whether the store's fill ran for this point since the last one, with the limits the
    // last point left.
    bool filled = false;
    if (fill_ != nullptr) {
        filled = fill_->fills() != fills_seen_ && !watches_changed_;
        fills_seen_ = fill_->fills();
    }
    if (lazy_count_ != 0) {
        // The lazy states advance only on later points of a transient whose cells all hold
        // finite reals; any other point is the per-point states' (the assertions' own). First
        // those whose trigger changes go, their numbers still at the last point.
        bool valid = joins && t > last_time_;
        if (valid) {
            if (watches_changed_) {
                rebuild_watches();
            }
            // At most points every cell holds a finite real strictly inside its signal's
            // limits: one pass reads each into the next slot and finds that out without a
            // branch per cell (a NaN, an infinity or a cell that is no real fails the test).
            // The node voltages went through that test in the store's fill of this point.
            double* const next = history_[next_slot()].data();
            bool inside = true;
            std::vector<watch> const* read = &watches_;
            if (filled) {
                inside = fill_->inside();
                read = &own_watches_;
            }
            if (fill_ != nullptr && !filled) {
                fill_->settle(); // the cells read below, those the fill left as they were too
            }
            for (watch const& w : *read) {
                double const x = w.cell->is_real() ? w.cell->get_double() : csNan;
                inside &= x > w.low && x < w.high;
                next[w.signal] = x;
            }
            for (std::size_t n = 0; !inside && valid && n < live_.size(); ++n) {
                signal const& q = signals_[live_[n]];
                if (q.users == 0) {
                    continue;
                }
                // A value the fill wrote is in the next slot (its cell may be left as it was).
                bool const in_fill = filled && q.position != node_voltage_watch::npos;
                valid = in_fill ? std::isfinite(next[live_[n]])
                                : q.cell->is_real() && std::isfinite(q.cell->get_double());
                double const x = !valid ? 0.0 : in_fill ? next[live_[n]] : q.cell->get_double();
                if (valid && (x >= q.high || x <= q.low)) {
                    cross(live_[n], x);
                }
            }
        }
        if (!valid) {
            release_all();
            joins = false;
        } else {
            advance_lazy(t, status);
        }
    }
    last_time_ = t;
    if (!active_sorted_) {
        std::sort(active_.begin(), active_.end());
        active_sorted_ = true;
    }
    std::size_t kept = 0;
    for (std::size_t n = 0; n < active_.size(); ++n) {
        std::uint32_t const i = active_[n];
        state& s = states_[i];
        // What the assertion's own evaluation does at this point, when it only moves numbers
        // on: the trigger as before (false outside, true inside), the integrands, one trapezoid.
        bool advanced = false;
        if (s.mode != evOwn && transient && s.cell->is_real()) {
            double const x =
                direct_value::apply(s.form, s.constant_first, s.constant, s.cell->get_double());
            // A NaN is within the limits, and a true expression.
            bool const triggered = s.minmax ? (x > s.high || x < s.low) : x != 0.0;
            bool const steady = s.mode == evSteady;
            bool const integrates = s.integrates_outside || steady;
            bool ready = triggered == steady && (!steady || t > s.previous_time);
            // No address into the list at all for an assertion without integrands.
            integrand* const first = s.count != 0 ? &integrands_[s.first] : nullptr;
            for (std::uint32_t k = 0; ready && integrates && k < s.count; ++k) {
                ready = first[k].cell->is_real();
            }
            if (ready) {
                double const step = t - s.previous_time;
                for (std::uint32_t k = 0; integrates && k < s.count; ++k) {
                    integrand& g = first[k];
                    g.previous = g.current;
                    g.current = direct_value::apply(g.form, g.constant_first, g.constant,
                                                    g.cell->get_double());
                    if (steady) {
                        g.integral += step * 0.5 * (g.previous + g.current);
                    }
                }
                s.value = x;
                s.previous_time = t;
                s.moved = true;
                advanced = true;
                if (steady && s.raises_error) {
                    status +=
                        granite::status{granite::status::evError, assert_base::csAssertExitCode};
                }
            }
        }
        if (advanced && joins && go_lazy(i, t)) {
            continue;
        }
        active_[kept++] = i;
        if (!advanced) {
            write_back(i);
            s.moved = false;
            own.push_back(entries_[i].owner);
            handed_.push_back(i);
        }
    }
    if (kept != active_.size()) {
        active_.resize(kept);
    }
    if (live_changed_) {
        live_.clear();
        for (std::size_t k = 0; k < signals_.size(); ++k) {
            if (signals_[k].users != 0) {
                live_.push_back(static_cast<std::uint32_t>(k));
            }
        }
        live_changed_ = false;
        watches_changed_ = true;
        summed_changed_ = true;
    }
    if (fill_ != nullptr) {
        // The next fill tests the limits as this point leaves them.
        if (watches_changed_) {
            rebuild_watches();
        }
        fill_->write_to(history_[next_slot()].data());
    }
}

void assert_point_group::rebuild_watches() {
    watches_.clear();
    own_watches_.clear();
    for (std::uint32_t const k : live_) {
        signal const& q = signals_[k];
        watches_.push_back(watch{q.cell, q.high, q.low, k});
        if (q.position == node_voltage_watch::npos) {
            own_watches_.push_back(watches_.back());
        }
    }
    // Only the signals marked since the last rebuild: the fill's watch of any other one is
    // what this loop would set again.
    for (std::uint32_t const k : rewatch_) {
        signal& q = signals_[k];
        q.rewatch = false;
        if (q.users != 0) {
            fill_->watch(q.position, q.low, q.high, k);
        } else {
            fill_->unwatch(q.position);
        }
    }
    rewatch_.clear();
    watches_changed_ = false;
}

void assert_point_group::mark_rewatch(std::uint32_t k) {
    signal& q = signals_[k];
    if (!q.rewatch && q.position != node_voltage_watch::npos) {
        q.rewatch = true;
        rewatch_.push_back(k);
    }
}

bool assert_point_group::triggers(state const& s, double x) {
    return x > s.high || x < s.low || (s.high_inclusive && x == s.high) ||
           (s.low_inclusive && x == s.low);
}

std::uint32_t assert_point_group::signal_of(granite::expression_value const* cell) {
    auto const [at, added] =
        signal_index_.try_emplace(cell, static_cast<std::uint32_t>(signals_.size()));
    if (added) {
        signal q{};
        q.cell = cell;
        q.position = fill_ != nullptr ? fill_->position(cell) : node_voltage_watch::npos;
        signals_.push_back(q);
        for (auto& values : history_) {
            values.push_back(0.0);
        }
        if (fill_ != nullptr) {
            fill_->write_to(history_[next_slot()].data()); // the rows may have moved
        }
        limits_.emplace_back();
        refresh(at->second);
    }
    signal& q = signals_[at->second];
    if (!q.primed) {
        // The sums start here; the states going lazy now take them as they stand.
        history_[slot_][at->second] = cell->get_double();
        history_[previous_slot()][at->second] = cell->get_double();
        q.sum = 0.0;
        q.sum_error = 0.0;
        q.primed = true;
    }
    if (q.users++ == 0) {
        live_changed_ = true;
        mark_rewatch(at->second);
    }
    return at->second;
}

void assert_point_group::leave_signal(std::uint32_t k) {
    if (--signals_[k].users == 0) {
        signals_[k].primed = false;
        live_changed_ = true;
        mark_rewatch(k);
    }
}

void assert_point_group::join_sum(std::uint32_t k) {
    signal& q = signals_[k];
    summed_changed_ = true;
    if (q.summers++ == 0) {
        // Not summed while no window was open on it: the sum starts again here.
        q.sum = 0.0;
        q.sum_error = 0.0;
    }
}

void assert_point_group::refresh(std::uint32_t k) {
    signal_limits const& l = limits_[k];
    double const quiet_high = l.quiet_high.empty() ? csInfinity : l.quiet_high.begin()->first;
    double const quiet_low = l.quiet_low.empty() ? -csInfinity : l.quiet_low.rbegin()->first;
    double const steady_above =
        l.steady_above.empty() ? -csInfinity : l.steady_above.rbegin()->first;
    double const steady_below = l.steady_below.empty() ? csInfinity : l.steady_below.begin()->first;
    // fmin/fmax pass a NaN limit over as the separate comparisons with it would (never met).
    signals_[k].high = std::fmin(quiet_high, steady_below);
    signals_[k].low = std::fmax(quiet_low, steady_above);
    watches_changed_ = true;
    mark_rewatch(k);
}

void assert_point_group::file(std::uint32_t k, std::uint32_t i, bool insert) {
    signal_limits& q = limits_[k];
    state const& s = states_[i];
    // A limit that is no number never changes a trigger of a finite cell.
    auto put = [insert, i](std::set<std::pair<double, std::uint32_t>>& into, double limit) {
        if (!std::isfinite(limit)) {
            return;
        }
        if (insert) {
            // At the end when the states come in the order of their limits (those going lazy
            // together on the first point, in adoption order): no search from the root.
            into.emplace_hint(into.end(), limit, i);
        } else {
            into.erase({limit, i});
        }
    };
    if (s.mode == evSteady) {
        if (s.above) {
            put(q.steady_above, s.high);
        } else {
            put(q.steady_below, s.low);
        }
    } else {
        put(q.quiet_high, s.high);
        put(q.quiet_low, s.low);
    }
    refresh(k);
}

bool assert_point_group::go_lazy(std::size_t i, double t) {
    state& s = states_[i];
    if (!s.limits || s.mode == evOwn) {
        return false;
    }
    bool const steady = s.mode == evSteady;
    bool const integrates = s.integrates_outside || steady;
    if (integrates && !s.linear) {
        return false;
    }
    double const x = s.cell->get_double();
    if (!std::isfinite(x) || triggers(s, x) != steady) {
        return false;
    }
    for (std::uint32_t k = 0; integrates && k < s.count; ++k) {
        integrand const& g = integrands_[s.first + k];
        if (!g.cell->is_real() || !std::isfinite(g.cell->get_double())) {
            return false;
        }
    }
    s.lazy = true;
    s.base_time = t;
    if (fill_ != nullptr) {
        fill_->sleep(entries_[i].handle); // its cells from the history rows only
    }
    s.above = steady && (x > s.high || (s.high_inclusive && x == s.high));
    s.signal = signal_of(s.cell);
    for (std::uint32_t k = 0; integrates && k < s.count; ++k) {
        integrand const& g = integrands_[s.first + k];
        lazy_integrand& l = lazy_integrands_[s.first + k];
        l.signal = signal_of(g.cell);
        if (steady) {
            join_sum(l.signal);
        }
        signal const& q = signals_[l.signal];
        l.integral = g.integral;
        l.sum = q.sum;
        l.sum_error = q.sum_error;
    }
    file(s.signal, static_cast<std::uint32_t>(i), true);
    ++lazy_count_;
    if (steady && s.raises_error) {
        ++lazy_errors_;
    }
    return true;
}

void assert_point_group::settle(std::size_t i, state& s, integrand* first) const {
    static_cast<void>(i);
    s.previous_time = last_time_;
    s.value = direct_value::apply(s.form, s.constant_first, s.constant, current(s.signal));
    if (!(last_time_ > s.base_time)) {
        return; // no point since: the numbers it went lazy with
    }
    s.moved = true;
    bool const steady = s.mode == evSteady;
    if (!s.integrates_outside && !steady) {
        return;
    }
    double const length = last_time_ - s.base_time;
    for (std::uint32_t k = 0; k < s.count; ++k) {
        lazy_integrand const& l = lazy_integrands_[s.first + k];
        signal const& q = signals_[l.signal];
        integrand& g = first[k];
        g.previous = direct_value::apply(g.form, g.constant_first, g.constant, previous(l.signal));
        g.current = direct_value::apply(g.form, g.constant_first, g.constant, current(l.signal));
        if (steady) {
            // The cell's trapezoids since, the two sums' difference kept exact to a rounding.
            double sum = q.sum;
            double error = q.sum_error - l.sum_error;
            add_exactly(sum, error, -l.sum);
            g.integral = l.integral +
                         window_integral(g.form, g.constant_first, g.constant, sum + error, length);
        }
    }
}

void assert_point_group::release(std::size_t i) {
    state& s = states_[i];
    if (fill_ != nullptr) {
        fill_->wake(entries_[i].handle); // it reads its cells from this point on
    }
    integrand* const first = s.count != 0 ? &integrands_[s.first] : nullptr;
    settle(i, s, first);
    file(s.signal, static_cast<std::uint32_t>(i), false);
    bool const steady = s.mode == evSteady;
    leave_signal(s.signal);
    for (std::uint32_t k = 0; (s.integrates_outside || steady) && k < s.count; ++k) {
        std::uint32_t const j = lazy_integrands_[s.first + k].signal;
        if (steady) {
            --signals_[j].summers;
            summed_changed_ = true;
        }
        leave_signal(j);
    }
    --lazy_count_;
    if (steady && s.raises_error) {
        --lazy_errors_;
    }
    s.lazy = false;
    active_.push_back(static_cast<std::uint32_t>(i));
    active_sorted_ = false;
}

void assert_point_group::release_all() {
    for (std::size_t i = 0; lazy_count_ != 0 && i < states_.size(); ++i) {
        if (states_[i].lazy) {
            release(i);
        }
    }
}

void assert_point_group::cross(std::uint32_t k, double x) {
    signal_limits const& q = limits_[k];
    crossed_.clear();
    for (auto it = q.quiet_high.begin(); it != q.quiet_high.end() && it->first <= x; ++it) {
        crossed_.push_back(it->second);
    }
    for (auto it = q.quiet_low.rbegin(); it != q.quiet_low.rend() && it->first >= x; ++it) {
        crossed_.push_back(it->second);
    }
    for (auto it = q.steady_above.rbegin(); it != q.steady_above.rend() && it->first >= x; ++it) {
        crossed_.push_back(it->second);
    }
    for (auto it = q.steady_below.begin(); it != q.steady_below.end() && it->first <= x; ++it) {
        crossed_.push_back(it->second);
    }
    for (std::uint32_t const i : crossed_) {
        state& s = states_[i];
        if (!s.lazy) {
            continue; // met twice, released the first time
        }
        bool const steady = s.mode == evSteady;
        if (triggers(s, x) != steady) {
            release(i);
        } else if (steady) {
            // Still inside, perhaps from the other side of its limits now.
            bool const above = x > s.high || (s.high_inclusive && x == s.high);
            if (above != s.above) {
                file(k, i, false);
                s.above = above;
                file(k, i, true);
            }
        }
    }
}

void assert_point_group::take_back() {
    for (std::size_t const i : handed_) {
        read(i);
    }
    handed_.clear();
}

void assert_point_group::write_back(std::size_t i) const {
    state const& s = states_[i];
    if (s.lazy) {
        // The numbers at the last point, from the sums; the lazy state itself stays.
        state now = s;
        std::vector<integrand> numbers(integrands_.begin() + s.first,
                                       integrands_.begin() + s.first + s.count);
        settle(i, now, numbers.data());
        write_numbers(i, now, numbers.data());
        return;
    }
    write_numbers(i, s, s.count != 0 ? &integrands_[s.first] : nullptr);
}

void assert_point_group::write_numbers(std::size_t i, state const& s,
                                       integrand const* first) const {
    if (!s.moved) {
        return;
    }
    entry const& e = entries_[i];
    assert_base& a = *e.owner;
    bool const steady = s.mode == evSteady;
    a.previous_time = s.previous_time;
    a.invalid = steady && s.raises_error; // the error the last point raised
    a.assert_flag_2 = false;
    a.assert_flag_3 = false;
    if (e.minmax != nullptr) {
        e.minmax->previous_value = s.value;
    } else {
        e.expr->expr_result.set_double(s.value);
    }
    if (s.integrates_outside || steady) {
        for (std::uint32_t k = 0; k < s.count; ++k) {
            integrand const& g = first[k];
            integral_expr& x = *integrand_owners_[s.first + k];
            x.result.set_double(g.current);
            x.previous_value = g.previous;
            x.integral_value = g.integral;
            x.evaluated = !steady; // evaluated for the trigger, or integrated
        }
    }
    if (steady) {
        a.exit_time = s.previous_time;
        if (e.kind == evMinmaxIntegral) {
            a.record().sweep_value = s.previous_time;
        }
    }
}

void assert_point_group::write_back() const {
    if (fill_ != nullptr) {
        fill_->settle(); // whatever reads next sees the cells' values
    }
    for (std::size_t i = 0; i < states_.size(); ++i) {
        write_back(i);
    }
}

std::size_t assert_point_group::state_count() const {
    std::size_t n = 0;
    for (auto const& s : states_) {
        n += s.mode != evOwn ? 1 : 0;
    }
    return n;
}

} // namespace voltaic::output
