#include "voltaic/assertions/assert_point_group.h"

#include "voltaic/assertions/assert_expr.h"
#include "voltaic/assertions/assert_integral.h"
#include "voltaic/assertions/assert_integral_kinds.h"
#include "voltaic/assertions/assert_minmax.h"
#include "voltaic/output/sweep_point.h"

#include <granite/params/expression_value.h>

#include <typeinfo>

namespace voltaic::output {

bool assert_point_group::adopt(measure* m) {
    auto* a = dynamic_cast<assert_base*>(m);
    if (a == nullptr) {
        return false;
    }
    entry e{};
    state s{};
    e.owner = a;
    // By the exact class: a class derived from one of these may evaluate otherwise.
    auto const& type = typeid(*a);
    if (type == typeid(assert_minmax)) {
        e.kind = evMinmax;
    } else if (type == typeid(assert_expr)) {
        e.kind = evExpr;
    } else if (type == typeid(assert_minmax_integral)) {
        e.kind = evMinmaxIntegral;
    } else if (type == typeid(assert_expr_integral)) {
        e.kind = evExprIntegral;
    } else {
        e.kind = evOther;
    }
    if (e.kind == evMinmax || e.kind == evMinmaxIntegral) {
        e.minmax = dynamic_cast<assert_minmax*>(a);
        if (e.minmax->is_device_centric()) {
            e.kind = evOther;
        }
    } else if (e.kind != evOther) {
        e.expr = dynamic_cast<assert_expr*>(a);
    }
    if (e.kind == evMinmaxIntegral || e.kind == evExprIntegral) {
        e.integral = dynamic_cast<assert_integral*>(a);
        s.first = static_cast<std::uint32_t>(integrands_.size());
        for (auto& [name, slot] : e.integral->integral_table) {
            static_cast<void>(name);
            integrands_.push_back({});
            integrand_owners_.push_back(&slot.expr);
        }
        s.count = static_cast<std::uint32_t>(integrands_.size()) - s.first;
    }
    s.minmax = e.minmax != nullptr;
    s.integrates_outside = e.kind == evMinmaxIntegral;
    entries_.push_back(e);
    states_.push_back(s);
    read(states_.size() - 1);
    return true;
}

void assert_point_group::read(std::size_t i) {
    entry const& e = entries_[i];
    state& s = states_[i];
    s.mode = evOwn;
    s.moved = false;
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
    } else {
        direct_value const& d = e.expr->direct_trigger;
        if (!d.recognised()) {
            return;
        }
        s.cell = d.cell;
        s.form = d.form;
        s.constant = d.constant;
        s.constant_first = d.constant_first;
    }
    // Integrands of one cell each, evaluated at every point; fresh (not evaluated at this point
    // yet) is what an integration inside a violation begins from.
    bool integrands = true;
    bool fresh = true;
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
    }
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

void assert_point_group::evaluate(sweep_point const& point, std::vector<measure*>& own,
                                  granite::status& status) {
    double const t = last_sweep_value(point);
    bool const transient = point.is_time_point;
    for (std::size_t i = 0; i < states_.size(); ++i) {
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
        if (!advanced) {
            write_back(i);
            s.moved = false;
            own.push_back(entries_[i].owner);
            handed_.push_back(i);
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
        for (std::uint32_t k = s.first; k < s.first + s.count; ++k) {
            integrand const& g = integrands_[k];
            integral_expr& x = *integrand_owners_[k];
            x.result.set_double(g.current);
            x.previous_value = g.previous;
            x.integral_value = g.integral;
            x.evaluated = !steady; // evaluated for the trigger, or integrated
        }
    }
    if (steady) {
        a.exit_time = s.previous_time;
        if (e.kind == evMinmaxIntegral) {
            a.data.sweep_value = s.previous_time;
        }
    }
}

void assert_point_group::write_back() const {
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
