/*
 * Implements a sine carrier whose amplitude is modulated by a second sine, silent until its delay
 * has passed. The constructor reads the parameters and notes in the present bits which were given.
 * Later checks test only those, and get_breakpoints replaces an absent fm by one cycle over the
 * stop time. It therefore has to run before eval, get_dvdt and get_boundstep whenever fm was not
 * given.
 */
#include "voltaic/sources/function_am.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <algorithm>
#include <cmath>

namespace voltaic::devices {

namespace {
constexpr double two_pi = 6.283185307179586;
}

function* function_am::create_function(granite::circuit::expansion::function const& record,
                                       granite::circuit::flattened& /*circuit*/) {
    return new function_am(record);
}

function_am::function_am() : function(evAm) {}

function_am::function_am(granite::circuit::expansion::function const& record) : function_am() {
    init_function(record.parameters);
}

void function_am::init_function(granite::scope const& scope) {
    if (read_param(scope, "sa", "AM", sa, true))
        present |= evSa;
    if (read_param(scope, "oc", "AM", oc, false))
        present |= evOc;
    if (read_param(scope, "fm", "AM", fm, false))
        present |= evFm;
    if (read_param(scope, "fc", "AM", fc, true))
        present |= evFc;
    if (read_param(scope, "td", "AM", td, false))
        present |= evTd;
}

double function_am::get_delay() {
    return td;
}
// Peak with both sines at 1: oc = 0.5 and sa = 2 give 3.
double function_am::get_max() {
    return std::fabs((1.0 + oc) * sa);
}

bool function_am::check_error(std::string const& device_name,
                              granite::language::et_id /*dialect*/) {
    // The carrier period is a scheduler period and a step bound: it must be finite.
    bool bad = false;
    // Written as a negated comparison so that NaN is rejected along with zero and negative values.
    if ((present & evFc) != 0 && !(fc > 0.0)) {
        glError.do_named_packet("FUNCTION-31", device_name, std::string("FC"), fc);
        bad = true;
    }
    if ((present & evFm) != 0 && !(fm > 0.0)) {
        glError.do_named_packet("FUNCTION-31", device_name, std::string("FM"), fm);
        bad = true;
    }
    return bad;
}

void function_am::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                  granite::circuit::id const& owner) {
    if ((present & evFm) == 0)
        fm = 1.0 / input.stop_time;
    double const d = td - input.time_shift;
    add_once(list, owner, d);
    // Each sine gets breakpoints at its quarter periods, its peaks and zero crossings: fc = 1 kHz
    // gives 0.25, 0.5, 0.75 and 1 ms after the delay. Pointers are used so that the period is
    // stored in the members themselves.
    for (auto [f, s] : {std::pair{fm, &modulation}, std::pair{fc, &carrier}}) {
        if (!(f > 0.0) || !std::isfinite(f))
            continue;
        double const p = 1.0 / f;
        s->period = p;
        for (double q : {p / 4.0, p / 2.0, 3.0 * p / 4.0, p})
            add_periodic(list, owner, *s, d + q);
    }
}

// Allows at least 16 steps in a period of the faster sine: 10 kHz gives 6.25 us. Up to the delay
// the output is flat and needs no bound.
std::pair<bool, double> function_am::get_boundstep(device_input const& input) {
    if (input.time <= td) {
        return {false, 0.0};
    }
    return {true, 1.0 / (16.0 * std::max(fc, fm))};
}

double function_am::eval(double time) {
    double const x = time - td;
    if (x <= 0.0) {
        return 0.0;
    }
    return sa * (oc + std::sin(two_pi * fm * x)) * std::sin(two_pi * fc * x);
}

// Exact slope by the product rule, so the step h is not needed. At x = 0 it gives the slope just
// after the start, sa * two_pi * fc * oc.
double function_am::get_dvdt(double t, double /*h*/) {
    double const x = t - td;
    if (x < 0.0) {
        return 0.0;
    }
    return sa * two_pi *
           (fc * std::cos(two_pi * fc * x) * (oc + std::sin(two_pi * fm * x)) +
            fm * std::cos(two_pi * fm * x) * std::sin(two_pi * fc * x));
}

std::size_t function_am::get_self_size() const {
    return sizeof(*this);
}

} // namespace voltaic::devices
