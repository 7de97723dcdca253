// The hysteresis block's evaluation: the two transfer curves with their rounded corners, the
// state that selects one of them, and the restart record that keeps it.
#include "voltaic/devpack_isspice_cm/isspice_cm_hyst.h"

#include <voltaic/base/device_input.h>
#include <voltaic/base/global_objects.h>
#include <voltaic/circuit/save_restore.h>

#include <sstream>

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace isspice_cm_utils {

void smooth_corner(double x, double xc, double yc, double d, double s1, double s2, double* y,
                   double* dy) {
    // The parabola that meets the line of slope s2 through (xc, yc) at x2 = xc + d and the
    // line of slope s1 at xc - d, value and slope alike. Written about x2 rather than as
    // a x² + b x + c: far from the origin with a narrow corner, the expanded form loses the
    // value to cancellation (at x = 5 V, d = 1 mV and a slope of 200, 3e-10 V).
    double const x2 = xc + d;
    double const a = 0.25 * (s2 - s1) / d;
    double const u = x - x2;
    *y = yc + s2 * (x - xc) + a * u * u;
    *dy = s2 + 2.0 * a * u;
}

} // namespace isspice_cm_utils

namespace {

// A corner of zero width is the corner point of the piecewise-linear curve itself; its slope
// there is the sloped segment's, so that Newton can leave the corner.
void corner(double x, double xc, double yc, double d, double s1, double s2, double* y, double* dy) {
    if (d > 0.0) {
        isspice_cm_utils::smooth_corner(x, xc, yc, d, s1, s2, y, dy);
        return;
    }
    *y = yc;
    *dy = s1 != 0.0 ? s1 : s2;
}

} // namespace

void isspice_cm_hyst::transfer(double vin, std::int32_t on_curve, double& y, double& dy) const {
    double const a = double_params[evInputDomain];
    double const lo = double_params[evOutLowerLimit];
    double const hi = double_params[evOutUpperLimit];
    double const k = slope;
    // The zones in order; an input exactly on a boundary belongs to the inner zone.
    if (on_curve == 0) {
        if (vin < rise_low - a) {
            y = lo;
            dy = 0.0;
        } else if (vin <= rise_low + a) {
            corner(vin, rise_low, lo, a, 0.0, k, &y, &dy);
        } else if (vin <= rise_high - a) {
            y = lo + k * (vin - rise_low);
            dy = k;
        } else if (vin <= rise_high + a) {
            corner(vin, rise_high, hi, a, k, 0.0, &y, &dy);
        } else {
            y = hi;
            dy = 0.0;
        }
        return;
    }
    if (vin >= fall_high + a) {
        y = hi;
        dy = 0.0;
    } else if (vin >= fall_high - a) {
        corner(vin, fall_high, hi, a, k, 0.0, &y, &dy);
    } else if (vin >= fall_low + a) {
        y = lo + k * (vin - fall_low);
        dy = k;
    } else if (vin >= fall_low - a) {
        corner(vin, fall_low, lo, a, 0.0, k, &y, &dy);
    } else {
        y = lo;
        dy = 0.0;
    }
}

std::int32_t isspice_cm_hyst::implied_state(double vin, std::int32_t on_curve) const {
    double const a = double_params[evInputDomain];
    if (on_curve == 0) {
        return vin > rise_high + a ? 1 : 0;
    }
    return vin < fall_low - a ? 0 : 1;
}

void isspice_cm_hyst::evaluate(double const* x) {
    input_voltage = x[node(csIn)];
    double y = 0.0;
    double dy = 0.0;
    transfer(input_voltage, state, y, dy);
    output_value = y;
    input_jacobian = -dy;
}

void isspice_cm_hyst::evaluate_dc(double* x, vd::device_input const& input) {
    if ((flags & evOutOfEvaluation) != 0) {
        return;
    }
    // The evaluations that initialise a DC solution start the block on the curve its input
    // lies on: the falling one at or above the whole rising curve (or for an input that
    // compares with nothing), the rising one below.
    if (input.phase == vd::device_input::evInitOp) {
        double const vin = x[node(csIn)];
        state = vin < rise_high + double_params[evInputDomain] ? 0 : 1;
    }
    evaluate(x);
}

void isspice_cm_hyst::evaluate_all(double* x, vd::device_input const& /*input*/) {
    if ((flags & evOutOfEvaluation) == 0) {
        evaluate(x);
    }
}

void isspice_cm_hyst::evaluate_rhs(double* x, vd::device_input const& /*input*/) {
    if ((flags & evOutOfEvaluation) == 0) {
        evaluate(x);
    }
}

void isspice_cm_hyst::accept_timepoint(double* x, vd::device_input const& /*input*/,
                                       voltaic::analysis::breakpoints& /*breakpoints*/) {
    if ((flags & evOutOfEvaluation) == 0) {
        state = implied_state(x[node(csIn)], state);
    }
}

// ---- restart ---------------------------------------------------------------------------------

namespace {

constexpr std::size_t csRecordBytes = 8; // the state, one word

} // namespace

vd::save_restore_return isspice_cm_hyst::save_restart_data() {
    std::ostringstream out;
    voltaic::save_restore::write_word(out, static_cast<std::uint32_t>(state));
    vd::save_restore_return answer;
    answer.data[get_id()] = out.str();
    return answer;
}

bool isspice_cm_hyst::restore_restart_data(voltaic::save_restore& store) {
    // Found, not indexed: the devices restore in parallel, and indexing a missing record would
    // insert it into the shared map.
    auto const found = store.circuit_data.find(get_id());
    std::uint64_t word = 0;
    if (found == store.circuit_data.end() || found->second.size() != csRecordBytes) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    std::istringstream in(found->second);
    static_cast<void>(voltaic::save_restore::read_word(in, word));
    if (word > 1) {
        voltaic::glError.do_named_packet("RESTART-4", get_name());
        return false;
    }
    state = static_cast<std::int32_t>(word);
    return true;
}

} // namespace voltaic::plugin::device
