/*
 * Produces a frequency-modulated sine: an offset held until the delay, then a carrier at fc whose
 * phase is swung by a second sine at fs, mdi radians at most. The constructor reads the parameters
 * and notes in present which were found. get_breakpoints has to run before get_boundstep and eval,
 * since it fills in absent frequencies and sets the step ceiling. get_boundstep then shortens a
 * step when the slope changes sign inside it, using the root search over fx and dfdx.
 */
#include "voltaic/sources/function_sffm.h"

#include "voltaic/base/device_input.h"
#include "waveform_time.h"

#include <granite/circuit/flattened/expansion/device.h>

#include <algorithm>
#include <cmath>

namespace voltaic::devices {

namespace {
constexpr double two_pi = 6.283185307179586;
}

function* function_sffm::create_function(granite::circuit::expansion::function const& record,
                                         granite::circuit::flattened& /*circuit*/) {
    return new function_sffm(record);
}

function_sffm::function_sffm() : function(evSffm) {}

function_sffm::function_sffm(granite::circuit::expansion::function const& record)
    : function_sffm() {
    init_function(record.parameters);
}

void function_sffm::init_function(granite::scope const& scope) {
    // Voltage and current spellings share one field, and vo wins when both are given because io is
    // then not tried. If neither is found, the read is repeated with the last argument true and
    // evVo stays clear.
    if (read_param(scope, "vo", "SFFM", vo, false) || read_param(scope, "io", "SFFM", vo, false)) {
        present |= evVo;
    } else {
        static_cast<void>(read_param(scope, "vo", "SFFM", vo, true));
    }
    if (read_param(scope, "va", "SFFM", va, false) || read_param(scope, "ia", "SFFM", va, false)) {
        present |= evVa;
    } else {
        static_cast<void>(read_param(scope, "va", "SFFM", va, true));
    }
    if (read_param(scope, "mdi", "SFFM", mdi, false))
        present |= evMdi;
    if (read_param(scope, "fc", "SFFM", fc, false))
        present |= evFc;
    if (read_param(scope, "fs", "SFFM", fs, false))
        present |= evFs;
    if (read_param(scope, "td", "SFFM", td, false))
        present |= evTd;
}

double function_sffm::get_delay() {
    return td;
}
double function_sffm::get_max() {
    return std::fabs(va) + std::fabs(vo) + std::fabs(mdi);
}

void function_sffm::get_breakpoints(analysis::breakpoints& list, device_input const& input,
                                    granite::circuit::id const& owner) {
    add_once(list, owner, td - input.time_shift);
    // An absent frequency becomes one cycle over the run: a stop time of 1 ms gives 1 kHz. The
    // present bit stays clear, so another call derives it afresh.
    if ((present & evFc) == 0)
        fc = 1.0 / input.stop_time;
    if ((present & evFs) == 0)
        fs = 1.0 / input.stop_time;
    target_sign = 1.0;
    // One sixteenth of the shorter period: fc = 1 MHz with fs = 10 kHz gives 62.5 ns.
    max_step = 0.0625 / std::max(fc, fs);
}

std::pair<bool, double> function_sffm::get_boundstep(device_input const& input) {
    double const t = input.time;
    if (t <= td) {
        return {false, 0.0};
    }
    double c = max_step;
    double const s0 = get_dvdt(t, 0.0);
    double const s1 = get_dvdt(t + c, 0.0);
    // Opposite slopes at the two ends mean a turning point lies between them. target_sign must be
    // set before the search, because fx subtracts it from the sine.
    if (s0 * s1 < 0.0) {
        target_sign = s1 < s0 ? 1.0 : -1.0;
        auto const [ok, r] = simple_newton(t + c / 2.0, 1e-12);
        // The root is accepted only strictly inside the step, so the bound stays positive and
        // never exceeds max_step.
        if (ok && r > t && r - t < c)
            c = r - t;
    }
    return {true, c};
}

double function_sffm::eval(double time) {
    double const x = time - td;
    if (x <= 0.0) {
        return vo;
    }
    return vo + va * std::sin(two_pi * fc * x + mdi * std::sin(two_pi * fs * x));
}

double function_sffm::get_dvdt(double t, double /*h*/) {
    double const x = t - td;
    if (x < 0.0) {
        return 0.0;
    }
    return va * two_pi * std::cos(two_pi * fc * x + mdi * std::sin(two_pi * fs * x)) *
           (fs * mdi * std::cos(two_pi * fs * x) + fc);
}

std::size_t function_sffm::get_self_size() const {
    return sizeof(*this);
}

double function_sffm::fx(double y) {
    double const x = y - td;
    return std::sin(two_pi * fc * x + mdi * std::sin(two_pi * fs * x)) - target_sign;
}

double function_sffm::dfdx(double y) {
    double const x = y - td;
    return two_pi * std::cos(two_pi * fc * x + mdi * std::sin(two_pi * fs * x)) *
           (fs * mdi * std::cos(two_pi * fs * x) + fc);
}

} // namespace voltaic::devices
