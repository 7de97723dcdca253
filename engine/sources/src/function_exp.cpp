/*
 * Computes a voltage or current that holds v1, moves exponentially towards v2 from td1, and from
 * td2 adds a second exponential back towards v1, repeating with tper. Parameters not given are
 * filled in by get_breakpoints from the print step and stop time, so it should run before eval and
 * get_dvdt, which divide by tau1 and tau2. Both of these first fold the time so that td1 is the
 * origin.
 */
#include "voltaic/sources/function_exp.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <cmath>
#include <iostream>

namespace voltaic::devices {

function* function_exp::create_function(granite::circuit::expansion::function const& record,
                                        granite::circuit::flattened& /*circuit*/) {
    return new function_exp(record);
}

function_exp::function_exp() : function(evExp) {}

function_exp::function_exp(granite::circuit::expansion::function const& record) : function_exp() {
    init_function(record.parameters);
}

void function_exp::init_function(granite::scope const& scope) {
    // A current source writes i1 and i2; the message names the voltage form.
    if (read_param(scope, "v1", "EXP", v1, false) || read_param(scope, "i1", "EXP", v1, false)) {
        present |= evV1;
    } else {
        static_cast<void>(read_param(scope, "v1", "EXP", v1, true));
    }
    if (read_param(scope, "v2", "EXP", v2, false) || read_param(scope, "i2", "EXP", v2, false)) {
        present |= evV2;
    } else {
        static_cast<void>(read_param(scope, "v2", "EXP", v2, true));
    }
    if (read_param(scope, "td1", "EXP", td1, false))
        present |= evTd1;
    if (read_param(scope, "td2", "EXP", td2, false))
        present |= evTd2;
    if (read_param(scope, "tau1", "EXP", tau1, false))
        present |= evTau1;
    if (read_param(scope, "tau2", "EXP", tau2, false))
        present |= evTau2;
    if (read_param(scope, "tper", "EXP", tper, false))
        present |= evTper;
}

double function_exp::get_period() {
    return tper;
}
double function_exp::get_max() {
    return std::fabs(v2);
}

bool function_exp::check_error(std::string const& device_name,
                               granite::language::et_id /*dialect*/) {
    // A period of 0 or below would repeat the same corners without end.
    if ((present & evTper) != 0 && !(tper > 0.0)) {
        glError.do_named_packet("FUNCTION-31", device_name, std::string("TPER"), tper);
        return true;
    }
    return false;
}

void function_exp::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                   granite::circuit::id const& owner) {
    // Defaults are worked out again on each call because present is not updated: a later run with
    // another print step or stop time gets fresh values. A missing td2 follows td1 by one print
    // step.
    if ((present & evTau1) == 0)
        tau1 = input.print_step;
    if ((present & evTau2) == 0)
        tau2 = input.print_step;
    if ((present & evTd2) == 0)
        td2 = td1 + input.print_step;
    double const p = (present & evTper) != 0 ? tper : input.stop_time;
    if ((present & evTper) == 0)
        tper = input.stop_time;
    double const shift = input.time_shift;
    // With td1 = 1, td2 = 3, period 10, stop time 12 and no shift, this adds 1, 3 and 11, then
    // stops because 13 is past the end.
    for (double k = 0.0;; k += 1.0) {
        double const b = td1 + k * p - shift;
        if (!(b < input.stop_time))
            break;
        add_once(list, owner, b);
        double const e = td2 + k * p - shift;
        if (!(e < input.stop_time))
            break;
        add_once(list, owner, e);
        if (!(p > 0.0))
            break; // no stop time to repeat over: the first pair only
    }
}

void function_exp::print_parameters() const {
    std::cout << "exp function parameters: ";
    for (double v : {v1, v2, td1, td2, tau1, tau2, tper})
        std::cout << v << ", ";
    std::cout << std::endl;
}

double function_exp::folded(double t) const {
    double x = t - td1;
    if (tper > 0.0 && x > tper) {
        x = fold_into_period(x, tper);
    }
    return x;
}

double function_exp::eval(double time) {
    double const x = folded(time);
    if (x <= 0.0) {
        return v1;
    }
    double const rise = v1 + (v2 - v1) * (1.0 - std::exp(-x / tau1));
    if (x <= td2 - td1) {
        return rise;
    }
    // The second exponential is added on top of the first, which keeps running, so the curve has
    // no jump at td2. With v1 = 0, v2 = 1, td1 = 0, td2 = 2, both time constants 1 and x = 3, the
    // sum is 0.950 - 0.632 = 0.318.
    return rise + (v1 - v2) * (1.0 - std::exp((td2 - x - td1) / tau2));
}

// Derivative of the pieces in eval. At the corners it takes the slope to the right: x = 0 already
// gives (v2 - v1) / tau1, although eval returns v1 there.
double function_exp::get_dvdt(double t, double /*h*/) {
    double const x = folded(t);
    if (x < 0.0) {
        return 0.0;
    }
    double const rise = (v2 - v1) / tau1 * std::exp(-x / tau1);
    if (x < td2 - td1) {
        return rise;
    }
    return rise + (v1 - v2) / tau2 * std::exp((td2 - x - td1) / tau2);
}

std::size_t function_exp::get_self_size() const {
    return sizeof(*this);
}

} // namespace voltaic::devices
