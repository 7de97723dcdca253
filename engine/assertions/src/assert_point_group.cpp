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
        e.first = static_cast<std::uint32_t>(integrands_.size());
        for (auto& [name, slot] : e.integral->integral_table) {
            static_cast<void>(name);
            integrands_.push_back({&slot.expr, direct_value(), 0.0, 0.0, 0.0});
        }
        e.count = static_cast<std::uint32_t>(integrands_.size()) - e.first;
    }
    read(e);
    entries_.push_back(e);
    return true;
}

void assert_point_group::read(entry& e) {
    e.mode = evOwn;
    e.moved = false;
    assert_base const& a = *e.owner;
    if (e.kind == evOther || a.output_flag || a.evaluation_state != 0 || a.first_point) {
        return;
    }
    e.previous_time = a.previous_time;
    if (e.minmax != nullptr) {
        if (e.minmax->value == nullptr) {
            return;
        }
        e.cell = e.minmax->value;
        e.low = e.minmax->trigger_min;
        e.high = e.minmax->trigger_max;
        e.value = e.minmax->previous_value;
    } else {
        if (!e.expr->direct_trigger.recognised()) {
            return;
        }
        e.trigger = e.expr->direct_trigger;
    }
    // Integrands of one cell each, evaluated at every point; fresh (not evaluated at this point
    // yet) is what an integration inside a violation begins from.
    bool integrands = true;
    bool fresh = true;
    for (std::uint32_t k = e.first; k < e.first + e.count; ++k) {
        integrand& s = integrands_[k];
        integral_expr const& x = *s.owner;
        if (x.state != integral_expr::csEveryPoint || !x.direct.recognised() ||
            !x.result.is_real()) {
            integrands = false;
            break;
        }
        s.direct = x.direct;
        s.current = x.result.get_double();
        s.previous = x.previous_value;
        s.integral = x.integral_value;
        fresh = fresh && !x.evaluated;
    }
    if (a.violation_state == assert_base::evIdle) {
        // The expression kind integrates inside a violation only.
        if (e.kind != evMinmaxIntegral || integrands) {
            e.mode = evQuiet;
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
        e.mode = evSteady;
        e.raises_error = a.level == evAssertError;
    }
}

bool assert_point_group::integrands_now(entry const& e) {
    fresh_.resize(e.count);
    for (std::uint32_t k = 0; k < e.count; ++k) {
        if (!integrands_[e.first + k].direct.real(fresh_[k])) {
            return false;
        }
    }
    return true;
}

void assert_point_group::evaluate(sweep_point const& point, std::vector<measure*>& own,
                                  granite::status& status) {
    double const t = last_sweep_value(point);
    bool const transient = point.is_time_point;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        entry& e = entries_[i];
        // What the assertion's own evaluation does at this point, when it only moves numbers
        // on: the trigger as before (false outside, true inside), the integrands, one trapezoid.
        bool advanced = false;
        if (e.mode != evOwn && transient) {
            double x = 0.0;
            bool const read_now = e.minmax != nullptr ? e.cell->is_real() : e.trigger.real(x);
            if (read_now && e.minmax != nullptr) {
                x = e.cell->get_double();
            }
            // A NaN is within the limits, and a true expression.
            bool const triggered = e.minmax != nullptr ? (x > e.high || x < e.low) : x != 0.0;
            bool const steady = e.mode == evSteady;
            bool const integrates = e.kind == evMinmaxIntegral || steady;
            if (read_now && triggered == steady && (!steady || t > e.previous_time) &&
                (!integrates || integrands_now(e))) {
                e.value = x;
                double const step = t - e.previous_time;
                for (std::uint32_t k = 0; integrates && k < e.count; ++k) {
                    integrand& s = integrands_[e.first + k];
                    s.previous = s.current;
                    s.current = fresh_[k];
                    if (steady) {
                        s.integral += step * 0.5 * (s.previous + s.current);
                    }
                }
                e.previous_time = t;
                e.moved = true;
                advanced = true;
                if (steady && e.raises_error) {
                    status +=
                        granite::status{granite::status::evError, assert_base::csAssertExitCode};
                }
            }
        }
        if (!advanced) {
            write_back(e);
            e.moved = false;
            own.push_back(e.owner);
            handed_.push_back(i);
        }
    }
}

void assert_point_group::take_back() {
    for (std::size_t const i : handed_) {
        read(entries_[i]);
    }
    handed_.clear();
}

void assert_point_group::write_back(entry const& e) const {
    if (!e.moved) {
        return;
    }
    assert_base& a = *e.owner;
    bool const steady = e.mode == evSteady;
    a.previous_time = e.previous_time;
    a.invalid = steady && e.raises_error; // the error the last point raised
    a.assert_flag_2 = false;
    a.assert_flag_3 = false;
    if (e.minmax != nullptr) {
        e.minmax->previous_value = e.value;
    } else {
        e.expr->expr_result.set_double(e.value);
    }
    if (e.kind == evMinmaxIntegral || steady) {
        for (std::uint32_t k = e.first; k < e.first + e.count; ++k) {
            integrand const& s = integrands_[k];
            integral_expr& x = *s.owner;
            x.result.set_double(s.current);
            x.previous_value = s.previous;
            x.integral_value = s.integral;
            x.evaluated = !steady; // evaluated for the trigger, or integrated
        }
    }
    if (steady) {
        a.exit_time = e.previous_time;
        if (e.kind == evMinmaxIntegral) {
            a.data.sweep_value = e.previous_time;
        }
    }
}

void assert_point_group::write_back() const {
    for (auto const& e : entries_) {
        write_back(e);
    }
}

std::size_t assert_point_group::state_count() const {
    std::size_t n = 0;
    for (auto const& e : entries_) {
        n += e.mode != evOwn ? 1 : 0;
    }
    return n;
}

} // namespace voltaic::output
