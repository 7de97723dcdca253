// A value with its derivatives by the three channel voltages (the effective gate-source,
// drain-source and bulk-source voltages), carried through every operation by the chain rule.
// A current law written once over this type gives its current and its exact conductances gm,
// gds and gmbs together, whatever the law's branches (roots of polynomials, limits, clamps by
// value) make of the voltages. Comparisons look at the values only.
#pragma once

#include <granite/util/math.h>

#include <cmath>

namespace voltaic::plugin::device {

struct mos_dual {
    double v = 0.0;
    double dg = 0.0, dd = 0.0, db = 0.0; // by vgs, vds, vbs

    constexpr mos_dual() = default;
    constexpr mos_dual(double value) : v(value) {} // NOLINT: constants mix with variables
    constexpr mos_dual(double value, double g, double d, double b)
        : v(value), dg(g), dd(d), db(b) {}

    // The derivative of f at this point times this point's derivatives.
    [[nodiscard]] constexpr mos_dual chain(double f, double df) const {
        return {f, df * dg, df * dd, df * db};
    }
};

constexpr mos_dual operator+(mos_dual a, mos_dual b) {
    return {a.v + b.v, a.dg + b.dg, a.dd + b.dd, a.db + b.db};
}
constexpr mos_dual operator-(mos_dual a, mos_dual b) {
    return {a.v - b.v, a.dg - b.dg, a.dd - b.dd, a.db - b.db};
}
constexpr mos_dual operator-(mos_dual a) {
    return {-a.v, -a.dg, -a.dd, -a.db};
}
constexpr mos_dual operator*(mos_dual a, mos_dual b) {
    return {a.v * b.v, a.dg * b.v + a.v * b.dg, a.dd * b.v + a.v * b.dd, a.db * b.v + a.v * b.db};
}
constexpr mos_dual operator/(mos_dual a, mos_dual b) {
    double const q = a.v / b.v;
    return {q, (a.dg - q * b.dg) / b.v, (a.dd - q * b.dd) / b.v, (a.db - q * b.db) / b.v};
}
inline mos_dual& operator+=(mos_dual& a, mos_dual b) {
    return a = a + b;
}
inline mos_dual& operator-=(mos_dual& a, mos_dual b) {
    return a = a - b;
}
inline mos_dual& operator*=(mos_dual& a, mos_dual b) {
    return a = a * b;
}

constexpr bool operator<(mos_dual a, mos_dual b) {
    return a.v < b.v;
}
constexpr bool operator>(mos_dual a, mos_dual b) {
    return a.v > b.v;
}
constexpr bool operator<=(mos_dual a, mos_dual b) {
    return a.v <= b.v;
}
constexpr bool operator>=(mos_dual a, mos_dual b) {
    return a.v >= b.v;
}

inline mos_dual sqrt(mos_dual a) {
    double const r = std::sqrt(a.v);
    return a.chain(r, 0.5 / r);
}
inline mos_dual log(mos_dual a) {
    return a.chain(std::log(a.v), 1.0 / a.v);
}
// The clipped exponential: flat where it is clipped.
inline mos_dual expfun(mos_dual a) {
    double const e = granite::util::math::expfun(a.v);
    return a.chain(e, a.v >= 256.0 || a.v < -256.0 ? 0.0 : e);
}
inline mos_dual atan(mos_dual a) {
    return a.chain(std::atan(a.v), 1.0 / (1.0 + a.v * a.v));
}
inline mos_dual cos(mos_dual a) {
    return a.chain(std::cos(a.v), -std::sin(a.v));
}
inline mos_dual fabs(mos_dual a) {
    return a.v < 0.0 ? -a : a;
}
// The larger (smaller) by value, the first on a tie.
inline mos_dual max(mos_dual a, mos_dual b) {
    return b.v > a.v ? b : a;
}
inline mos_dual min(mos_dual a, mos_dual b) {
    return b.v < a.v ? b : a;
}

} // namespace voltaic::plugin::device
