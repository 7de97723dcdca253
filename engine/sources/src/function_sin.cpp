/*
 * Produces an exponentially damped sine with an optional second tone added on top, each tone
 * having its own delay, damping and phase. The constructor reads the parameters and records in
 * present which were found; check_error rejects unusable frequencies that were given.
 * get_breakpoints derives an absent freq from the stop time, so it has to run before
 * get_boundstep, which divides by freq. The slope from get_dvdt serves both the step bound and,
 * through fx, the root search for turning points, with dfdx as its derivative.
 */
#include "voltaic/sources/function_sin.h"

#include "voltaic/base/device_input.h"
#include "voltaic/base/global_objects.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace voltaic::devices {

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr double deg = 0.017453292519943295; // rad per degree

// One tone's slope at x >= 0 (order 1) or the derivative of that slope (order 2).
double tone_slope(double va, double theta, double freq, double phase, double x, int order) {
    double const w = two_pi * freq;
    // The sum is kept in half turns and scaled by pi once. With freq = 1000, x = 0.00025 and phase
    // = 90 it is 0.5 + 0.5 = 1, so phi is pi.
    double const phi = (2.0 * freq * x + phase / 180.0) * pi;
    double const e = va * std::exp(-theta * x);
    if (order == 1) {
        return e * (w * std::cos(phi) - theta * std::sin(phi));
    }
    // The product rule applied to the slope above: the decay and the oscillation each contribute a
    // squared term, and their cross term appears twice. With theta = 0 this is just -w * w times
    // the tone.
    return e * ((theta * theta - w * w) * std::sin(phi) - 2.0 * theta * w * std::cos(phi));
}

} // namespace

function* function_sin::create_function(granite::circuit::expansion::function const& record,
                                        granite::circuit::flattened& /*circuit*/) {
    return new function_sin(record);
}

function_sin::function_sin() : function(evSin) {}

function_sin::function_sin(granite::circuit::expansion::function const& record) : function_sin() {
    init_function(record.parameters);
}

void function_sin::init_function(granite::scope const& scope) {
    struct item {
        char const* name;
        double* value;
        std::uint32_t bit;
        bool required;
    };
    // The bits set here let later code tell a given value from an absent one; check_error and
    // get_breakpoints both rely on that for freq.
    for (auto const& p :
         {item{"vo", &vo, evVo, true}, item{"va", &va, evVa, true},
          item{"freq", &freq, evFreq, false}, item{"td", &td, evTd, false},
          item{"theta", &theta, evTheta, false}, item{"phase", &phase, evPhase, false}}) {
        if (read_param(scope, p.name, "SIN", *p.value, p.required))
            present |= p.bit;
    }
    // The second tone hinges on vo2: with it, a missing va2 only draws a warning, while va2
    // without vo2 is an error that marks the creation as failed.
    if (read_param(scope, "vo2", "SIN", vo2, false)) {
        present |= evVo2;
        if (read_param(scope, "va2", "SIN", va2, false)) {
            present |= evVa2;
        } else {
            glWarning.do_named_packet("FUNCTION-14", std::string("VA2"), std::string("SIN"));
        }
    } else if (read_param(scope, "va2", "SIN", va2, false)) {
        present |= evVa2;
        glError.do_named_packet("FUNCTION-14", std::string("VO2"), std::string("SIN"));
        status |= evCreateFailed;
    }
    for (auto const& p :
         {item{"freq2", &freq2, evFreq2, false}, item{"td2", &td2, evTd2, false},
          item{"theta2", &theta2, evTheta2, false}, item{"phase2", &phase2, evPhase2, false}}) {
        if (read_param(scope, p.name, "SIN", *p.value, p.required))
            present |= p.bit;
    }
}

double function_sin::get_period() {
    // A period of -1 stands for none, as when freq is zero, negative or NaN.
    return freq > 0.0 ? 1.0 / freq : -1.0;
}
double function_sin::get_delay() {
    return td;
}

double function_sin::get_max() {
    double const c = vo + vo2;
    return std::max({std::fabs(c + va), std::fabs(c - va), std::fabs(c + va2), std::fabs(c - va2)});
}

bool function_sin::check_error(std::string const& device_name,
                               granite::language::et_id /*dialect*/) {
    // A frequency of 0 or below would give an infinite or negative period: breakpoints and
    // step bounds could not be placed.
    bool bad = false;
    // The negated comparison also catches NaN, which freq <= 0 would let through. An absent FREQ
    // is no error here, because get_breakpoints supplies it. The result is true when something is
    // wrong.
    if ((present & evFreq) != 0 && !(freq > 0.0)) {
        glError.do_named_packet("FUNCTION-31", device_name, std::string("FREQ"), freq);
        bad = true;
    }
    if ((present & evFreq2) != 0 && has_second_tone() && !(freq2 > 0.0)) {
        glError.do_named_packet("FUNCTION-31", device_name, std::string("FREQ2"), freq2);
        bad = true;
    }
    return bad;
}

void function_sin::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                   granite::circuit::id const& owner) {
    if ((present & evFreq) == 0) {
        // One full cycle over the run. The evFreq bit stays clear, so a later call with another
        // stop time derives the value again.
        freq = 1.0 / input.stop_time;
    }
    double const d = td - input.time_shift;
    add_once(list, owner, d);
    if (!(freq > 0.0) || !std::isfinite(freq)) {
        return; // no stop time to take a period from: the delay is the only corner
    }
    double const p = 1.0 / freq;
    scheduler.period = p;
    std::vector<double> quarters;
    if (input.periodic_cross) {
        // Offsets from the delay, in rising order, which the walk through them below depends on.
        quarters = {p / 4.0, p / 2.0, 3.0 * p / 4.0, p};
        for (double q : quarters)
            add_periodic(list, owner, scheduler, d + q);
    }
    if (input.periodic_brk != 0) {
        double const step = p / static_cast<double>(input.periodic_brk);
        // A uniform point within one step before the next crossing point is left out; the
        // slack keeps a point exactly one step before it out whatever the rounding.
        double const within = step * (1.0 + 1e-9);
        // j is the next quarter point not yet passed by the uniform grid. With p = 1 and
        // periodic_brk = 16 the step is 0.0625: 0.125 is added, 0.1875 is dropped as one step
        // before 0.25, and 0.25 is dropped because the quarter points already hold it. Without
        // quarter points every grid point is added.
        std::size_t j = 0;
        for (std::uint64_t k = 0; k < input.periodic_brk; ++k) {
            double const u = static_cast<double>(k) * step;
            if (quarters.empty() || quarters[j] - u > within)
                add_periodic(list, owner, scheduler, d + u);
            double const next = static_cast<double>(k + 1) * step;
            // j moves on only once the next grid point is clearly past the quarter point, so a
            // grid point equal to it is still compared with it and dropped. The size test keeps j
            // on the last entry.
            if (!quarters.empty() && j + 1 < quarters.size() && quarters[j] < next * (1.0 - 1e-9))
                ++j;
        }
    }
    if (has_second_tone() && freq2 > 0.0) {
        double const p2 = 1.0 / freq2;
        scheduler2.period = p2;
        for (double q : {p2 / 4.0, p2 / 2.0, 3.0 * p2 / 4.0, p2})
            add_periodic(list, owner, scheduler2, d + q);
    }
}

std::pair<bool, double> function_sin::get_boundstep(device_input const& input) {
    double const t = input.time;
    if (t <= td) {
        return {false, 0.0};
    }
    // Steps per period, 16 unless periodic_bnd sets another number: at 1 kHz the default bound is
    // 62.5 us.
    double const n = input.periodic_bnd != 0 ? static_cast<double>(input.periodic_bnd) : 16.0;
    double h = (1.0 / freq) / n;
    if (!has_second_tone()) {
        return {true, h};
    }
    // With two tones the shorter period sets the bound, so the faster tone also gets n steps per
    // cycle.
    if (1.0 / freq > 1.0 / freq2) {
        h = (1.0 / freq2) / n;
    }
    // A sign change in the summed slope means an extremum lies within the step. The search starts
    // at the midpoint and looks for a zero of that slope; a root beyond t + h leaves h as it was.
    if (get_dvdt(t, 0.0) * get_dvdt(t + h, 0.0) < 0.0) {
        auto const [ok, r] = simple_newton(t + h / 2.0, 1e-12);
        if (ok)
            h = std::min(r - t, h);
    }
    return {true, h};
}

void function_sin::print_parameters() const {
    std::cout << "sin function parameters: ";
    for (double v : {vo, va, freq, td, theta, phase, vo2, va2, freq2, td2, theta2, phase2})
        std::cout << v << ", ";
    std::cout << std::endl;
}

double function_sin::eval(double time) {
    double const x = time - td;
    // Up to the delay the tone rests at its starting phase, not at vo: phase = 90 holds vo + va.
    // Both branches agree at x = 0, where the exponential is 1, so the start has no jump.
    double v =
        x <= 0.0 ? vo + va * std::sin(phase * deg)
                 : vo + va * std::exp(-theta * x) * std::sin((2.0 * freq * x + phase / 180.0) * pi);
    if (!has_second_tone()) {
        return v;
    }
    double const x2 = time - td2;
    // Before td2 the second tone already adds its offset and its value at the starting phase,
    // which keeps the sum continuous when it begins to oscillate.
    return x2 <= 0.0 ? v + vo2 + va2 * std::sin(phase2 * deg)
                     : v + vo2 +
                           va2 * std::exp(-theta2 * x2) *
                               std::sin((2.0 * freq2 * x2 + phase2 / 180.0) * pi);
}

double function_sin::get_dvdt(double t, double /*h*/) {
    double const x = t - td;
    // Exactly at the delay the slope is that of the running tone, although eval still takes its
    // held branch there; the two values are equal at that point.
    if (x < 0.0) {
        return 0.0;
    }
    double s = tone_slope(va, theta, freq, phase, x, 1);
    double const x2 = t - td2;
    if (has_second_tone() && x2 >= 0.0)
        s += tone_slope(va2, theta2, freq2, phase2, x2, 1);
    return s;
}

std::size_t function_sin::get_self_size() const {
    return sizeof(*this);
}

double function_sin::fx(double x) {
    // The root sought is a zero of the slope, that is, a crest or trough of the output.
    return get_dvdt(x, 0.0);
}

double function_sin::dfdx(double t) {
    // The delay tests have to match those in get_dvdt, so that the derivative covers the same
    // tones as the slope it belongs to.
    double const x = t - td;
    if (x < 0.0) {
        return 0.0;
    }
    double s = tone_slope(va, theta, freq, phase, x, 2);
    double const x2 = t - td2;
    if (has_second_tone() && x2 >= 0.0)
        s += tone_slope(va2, theta2, freq2, phase2, x2, 2);
    return s;
}

} // namespace voltaic::devices
