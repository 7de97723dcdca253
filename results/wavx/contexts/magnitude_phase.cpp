#include "wavxapi/magnitude_phase.h"

#include <cmath>

namespace wavxapi {

namespace {

// Beyond this many turns a phase is moved in one step: a bound far off (or a predecessor far
// off) would otherwise cost one loop pass per turn, and, where 360 no longer changes the
// value, never end.
constexpr double csMaxTurnSteps = 64.0;

// Moves v by whole turns until less than 180 away from p (or not moving any more).
template <class T> T unwrap_to(T v, T p) {
    if (v < p) {
        double const turns = std::floor((static_cast<double>(p) - static_cast<double>(v)) / 360.0);
        if (turns > csMaxTurnSteps) {
            v = static_cast<T>(static_cast<double>(v) + (turns - 1.0) * 360.0);
        }
        while (p - v >= T(180)) {
            T const next = v + T(360);
            if (next == v) {
                break;
            }
            v = next;
        }
    } else if (v > p) {
        double const turns = std::floor((static_cast<double>(v) - static_cast<double>(p)) / 360.0);
        if (turns > csMaxTurnSteps) {
            v = static_cast<T>(static_cast<double>(v) - (turns - 1.0) * 360.0);
        }
        while (v - p >= T(180)) {
            T const next = v - T(360);
            if (next == v) {
                break;
            }
            v = next;
        }
    }
    return v;
}

// Moves the first phase into [bound, bound + 360]; the upper comparison is made in double.
template <class T> T place_first(T v, T bound) {
    if (!std::isfinite(static_cast<double>(bound)) || !std::isfinite(static_cast<double>(v))) {
        return v;
    }
    double const turns = std::floor((static_cast<double>(bound) - static_cast<double>(v)) / 360.0);
    if (std::fabs(turns) > csMaxTurnSteps) {
        v = static_cast<T>(static_cast<double>(v) + (turns - std::copysign(1.0, turns)) * 360.0);
    }
    while (v < bound) {
        T const next = v + T(360);
        if (next == v) {
            return v;
        }
        v = next;
    }
    while (static_cast<double>(v) > static_cast<double>(bound) + 360.0) {
        T const next = v - T(360);
        if (next == v) {
            return v;
        }
        v = next;
    }
    return v;
}

// 180/pi in the element type; the float form applies the rounded factor in double.
template <class T> constexpr double degrees_per_radian();
template <> constexpr double degrees_per_radian<double>() {
    return 57.29577951308232;
}
template <> constexpr double degrees_per_radian<float>() {
    return static_cast<double>(static_cast<float>(57.29577951308232));
}

} // namespace

template <class T>
void magnitude_phase(int n, T start_bound, T const* re, T const* im, T* mag, T* ph) {
    for (int i = 0; i < n; ++i) {
        T const x = re[i];
        T const y = im[i];
        if (x < T(0) || x > T(0) || y < T(0) || y > T(0)) {
            double const xd = static_cast<double>(x);
            double const yd = static_cast<double>(y);
            ph[i] = static_cast<T>(std::atan2(yd, xd) * degrees_per_radian<T>());
            mag[i] = static_cast<T>(std::hypot(xd, yd));
        } else {
            ph[i] = T(0);
            mag[i] = static_cast<T>(1e-20);
        }
        ph[i] = i == 0 ? place_first(ph[0], start_bound) : unwrap_to(ph[i], ph[i - 1]);
    }
}

template WAVX_API void magnitude_phase<double>(int, double, double const*, double const*, double*,
                                               double*);
template WAVX_API void magnitude_phase<float>(int, float, float const*, float const*, float*,
                                              float*);

} // namespace wavxapi
