/*
 * Produces a pulse that rests at v1, waits td, rises to v2 over tr, stays there for pw, falls back
 * over tf and repeats every per. The parameters are read at construction and check_error judges
 * them by dialect. get_breakpoints then replaces negative times and a zero period with usable
 * values in the same fields that eval reads, so it belongs before evaluation.
 */
#include "voltaic/sources/function_pulse.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace voltaic::devices {

function* function_pulse::create_function(granite::circuit::expansion::function const& record,
                                          granite::circuit::flattened& /*circuit*/) {
    return new function_pulse(record);
}

function_pulse::function_pulse() : function(evPulse) {
    status = evSkipSlopeCheck | evRuntimeValue;
}

function_pulse::function_pulse(granite::circuit::expansion::function const& record)
    : function_pulse() {
    init_function(record.parameters);
}

void function_pulse::init_function(granite::scope const& scope) {
    read_param(scope, "v1", "PULSE", v1, true);
    read_param(scope, "v2", "PULSE", v2, true);
    read_param(scope, "td", "PULSE", td, false);
    read_param(scope, "tr", "PULSE", tr, false);
    read_param(scope, "tf", "PULSE", tf, false);
    read_param(scope, "pw", "PULSE", pw, false);
    read_param(scope, "per", "PULSE", per, false);
}

double function_pulse::get_period() {
    return per;
}
double function_pulse::get_delay() {
    return td;
}
double function_pulse::get_max() {
    return std::max(std::fabs(v1), std::fabs(v2));
}

void function_pulse::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                     granite::circuit::id const& owner) {
    if (td > input.stop_time || v1 == v2) {
        return;
    }
    // The largest double as period leaves eval nothing to fold, so a single pulse is played.
    if (per == 0.0) {
        per = std::numeric_limits<double>::max();
    }
    if (tr < 0.0)
        tr = input.print_step;
    if (tf < 0.0)
        tf = input.print_step;
    if (pw < 0.0)
        pw = input.stop_time;
    if (!check_pulse(input.min_step)) {
        list.source_error = true;
        return;
    }
    double const shift = input.time_shift;
    // The start goes in once; its repeats come from the td + per corner. For td 1, tr 1, pw 3, tf
    // 1 and per 10 the periodic corners are 2, 5, 6 and 11.
    if (td - shift > 0.0) {
        add_once(list, owner, td - shift);
    }
    scheduler.period = per;
    for (double corner : {td + tr, td + tr + pw, td + tr + pw + tf, td + per}) {
        add_periodic(list, owner, scheduler, corner - shift);
    }
}

void function_pulse::print_parameters() const {
    std::cout << "pulse function parameters: " << v1 << ", " << v2 << ", " << td << ", " << tr
              << ", " << tf << ", " << pw << ", " << per << ", " << std::endl;
}

double function_pulse::eval(double time) {
    double x = time - td;
    if (per > 0.0 && x > per) {
        x = fold_into_period(x, per);
    }
    if (x <= 0.0 || x >= tr + pw + tf) {
        return v1;
    }
    // This test and the one before it catch a zero tr or tf before either is divided by. With
    // levels 0 and 5, tr 2, pw 3 and tf 4, x = 1 and x = 7 both give 2.5.
    if (tr <= x && x <= tr + pw) {
        return v2;
    }
    if (x < tr) {
        return v1 + (v2 - v1) * x / tr;
    }
    return v2 + (x - (tr + pw)) * (v1 - v2) / tf;
}

// Returns true when a time is negative. The two dialects named here accept that, and
// spice_defaults also turns off the period test in check_pulse, so this has to run before
// get_breakpoints.
bool function_pulse::check_error(std::string const& device_name, granite::language::et_id dialect) {
    if (dialect == granite::language::evIdPspice || dialect == granite::language::evIdIsspice) {
        spice_defaults = true;
        return false;
    }
    bool bad = false;
    for (auto const& [value, name] :
         {std::pair{tr, "TR"}, std::pair{tf, "TF"}, std::pair{pw, "PW"}}) {
        if (value < 0.0) {
            glError.do_named_packet("FUNCTION-15", std::string(name), std::string("PULSE"),
                                    device_name);
            bad = true;
        }
    }
    return bad;
}

double function_pulse::get_dvdt(double t, double h) {
    return function::get_dvdt(t, h);
}

std::size_t function_pulse::get_self_size() const {
    return sizeof(*this);
}

// Goes on after a failure so that one call reports each problem. An edge exactly as long as hmin
// passes.
bool function_pulse::check_pulse(double hmin) const {
    bool ok = true;
    if (hmin > tr) {
        glError.do_named_packet("FUNCTION-13", owner_name, std::string("TR"), tr, hmin);
        ok = false;
    }
    if (hmin > tf) {
        glError.do_named_packet("FUNCTION-13", owner_name, std::string("TF"), tf, hmin);
        ok = false;
    }
    // The slack absorbs the rounding of per = tr + pw + tf written as decimal numbers.
    if (!spice_defaults && per - tr - tf - pw < -1.7764e-15) {
        glError.do_named_packet("FUNCTION-12", owner_name);
        ok = false;
    }
    return ok;
}

} // namespace voltaic::devices
