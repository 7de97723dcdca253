// A value with its derivatives with respect to the three voltages of the BSIM3 mode frame
// (gate-source, drain-source and bulk-source): the evaluation writes each model equation once
// and its conductances and capacitances follow by the chain rule, exactly as the equation is
// written (every branch and smoothing function included).
#pragma once

#include <granite/util/math.h>

#include <cmath>

namespace voltaic::plugin::device::bsim3_detail {

struct dual {
    double v = 0.0; // value
    double g = 0.0; // d/dVgs
    double d = 0.0; // d/dVds
    double b = 0.0; // d/dVbs

    constexpr dual() = default;
    constexpr dual(double value) : v(value) {} // NOLINT: constants mix with duals
    constexpr dual(double value, double dg, double dd, double db) : v(value), g(dg), d(dd), b(db) {}

    dual& operator+=(dual const& o) {
        v += o.v;
        g += o.g;
        d += o.d;
        b += o.b;
        return *this;
    }
    dual& operator-=(dual const& o) {
        v -= o.v;
        g -= o.g;
        d -= o.d;
        b -= o.b;
        return *this;
    }
    dual& operator*=(dual const& o) {
        g = g * o.v + v * o.g;
        d = d * o.v + v * o.d;
        b = b * o.v + v * o.b;
        v *= o.v;
        return *this;
    }
    dual& operator/=(dual const& o) {
        double const inv = 1.0 / o.v;
        double const q = v * inv;
        g = (g - q * o.g) * inv;
        d = (d - q * o.d) * inv;
        b = (b - q * o.b) * inv;
        v = q;
        return *this;
    }
    // Scales the derivatives only (a value whose partials are taken as they are).
    [[nodiscard]] dual scaled(double f) const { return {v, g * f, d * f, b * f}; }
};

inline dual operator-(dual const& a) {
    return {-a.v, -a.g, -a.d, -a.b};
}
inline dual operator+(dual a, dual const& o) {
    return a += o;
}
inline dual operator-(dual a, dual const& o) {
    return a -= o;
}
inline dual operator*(dual a, dual const& o) {
    return a *= o;
}
inline dual operator/(dual a, dual const& o) {
    return a /= o;
}
inline dual operator+(dual a, double o) {
    a.v += o;
    return a;
}
inline dual operator+(double o, dual a) {
    a.v += o;
    return a;
}
inline dual operator-(dual a, double o) {
    a.v -= o;
    return a;
}
inline dual operator-(double o, dual const& a) {
    return {o - a.v, -a.g, -a.d, -a.b};
}
inline dual operator*(dual const& a, double f) {
    return {a.v * f, a.g * f, a.d * f, a.b * f};
}
inline dual operator*(double f, dual const& a) {
    return a * f;
}
inline dual operator/(dual const& a, double f) {
    return a * (1.0 / f);
}
inline dual operator/(double f, dual const& a) {
    double const q = f / a.v;
    double const k = -q / a.v;
    return {q, k * a.g, k * a.d, k * a.b};
}

inline dual sqrt(dual const& a) {
    double const r = std::sqrt(a.v);
    double const k = 0.5 / r;
    return {r, k * a.g, k * a.d, k * a.b};
}
// The clipped table exponential of the framework, with the derivative of its value.
inline dual exp(dual const& a) {
    double const e = granite::util::math::expfun(a.v);
    return {e, e * a.g, e * a.d, e * a.b};
}
inline dual log(dual const& a) {
    double const k = 1.0 / a.v;
    return {std::log(a.v), k * a.g, k * a.d, k * a.b};
}
// a^e for a constant exponent.
inline dual pow(dual const& a, double e) {
    double const p = std::pow(a.v, e);
    double const k = e * p / a.v;
    return {p, k * a.g, k * a.d, k * a.b};
}

} // namespace voltaic::plugin::device::bsim3_detail
