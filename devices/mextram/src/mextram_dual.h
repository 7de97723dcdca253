// A value carried together with its partial derivatives with respect to N independent
// variables (forward-mode differentiation): every operation applies the chain rule, so a
// current written once gives its exact conductances, and a scaled parameter its temperature
// derivative. Functions whose value is replaced outside their range (the guarded exponentials)
// set the derivatives they pass through to 0.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace voltaic::plugin::device::mextram_ad {

// Three or four partials are one vector of four lanes (the last unused with three): each
// operation on them is one expression on the whole vector, one instruction in AVX2 registers
// and two in SSE2 ones, where GCC left most lane-by-lane loops scalar. Lane by lane the same
// products and sums, so the same bits. The vector keeps the alignment of a double, so a dual
// stays a value and its lanes without padding. Fewer partials are a plain array (as vectors of
// two lanes they took more time: their lanes are mostly set one by one).
using four_lanes = double __attribute__((vector_size(4 * sizeof(double)), aligned(8)));
template <std::size_t N> struct packed_partials {
    four_lanes x{};

    double& operator[](std::size_t i) { return x[i]; }
    double operator[](std::size_t i) const { return x[i]; }
    [[nodiscard]] static constexpr std::size_t size() { return N; }
};

// The loops over an array's partials are unrolled by request: GCC at -O2 keeps these loops of
// one or two lanes as loops, which made the device evaluation a quarter to a half slower.
template <std::size_t N> struct dual {
    static constexpr bool csPacked = N == 3 || N == 4;
    using partials = std::conditional_t<csPacked, packed_partials<N>, std::array<double, N>>;
    double v = 0.0;
    partials d{};
    static_assert(!csPacked || alignof(partials) == alignof(double));

    static constexpr std::size_t lanes = N;

    dual() = default;
    // A constant.
    dual(double value) : v(value) {} // NOLINT(google-explicit-constructor)
    // The k-th independent variable.
    static dual variable(double value, std::size_t k) {
        dual r(value);
        r.d[k] = 1.0;
        return r;
    }
    // The value f(x) with the derivative slope·dx.
    [[nodiscard]] dual chain(double value, double slope) const {
        dual r(value);
        if constexpr (csPacked) {
            r.d.x = slope * d.x;
        } else {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < N; ++i) {
                r.d[i] = slope * d[i];
            }
        }
        return r;
    }
    dual& operator+=(dual const& o) {
        v += o.v;
        if constexpr (csPacked) {
            d.x += o.d.x;
        } else {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < N; ++i) {
                d[i] += o.d[i];
            }
        }
        return *this;
    }
    dual& operator-=(dual const& o) {
        v -= o.v;
        if constexpr (csPacked) {
            d.x -= o.d.x;
        } else {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < N; ++i) {
                d[i] -= o.d[i];
            }
        }
        return *this;
    }
    dual& operator*=(dual const& o) {
        if constexpr (csPacked) {
            d.x = d.x * o.v + v * o.d.x;
        } else {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < N; ++i) {
                d[i] = d[i] * o.v + v * o.d[i];
            }
        }
        v *= o.v;
        return *this;
    }
    dual& operator/=(dual const& o) {
        double const inv = 1.0 / o.v;
        double const q = v * inv;
        if constexpr (csPacked) {
            d.x = (d.x - q * o.d.x) * inv;
        } else {
#pragma GCC unroll 16
            for (std::size_t i = 0; i < N; ++i) {
                d[i] = (d[i] - q * o.d[i]) * inv;
            }
        }
        v = q;
        return *this;
    }
    dual& operator*=(double k) {
        v *= k;
        if constexpr (csPacked) {
            d.x *= k;
        } else {
#pragma GCC unroll 16
            for (double& x : d) {
                x *= k;
            }
        }
        return *this;
    }
};

template <std::size_t N> dual<N> operator-(dual<N> a) {
    a *= -1.0;
    return a;
}
template <std::size_t N> dual<N> operator+(dual<N> a, dual<N> const& b) {
    return a += b;
}
template <std::size_t N> dual<N> operator-(dual<N> a, dual<N> const& b) {
    return a -= b;
}
template <std::size_t N> dual<N> operator*(dual<N> a, dual<N> const& b) {
    return a *= b;
}
template <std::size_t N> dual<N> operator/(dual<N> a, dual<N> const& b) {
    return a /= b;
}
template <std::size_t N> dual<N> operator+(dual<N> a, double b) {
    a.v += b;
    return a;
}
template <std::size_t N> dual<N> operator+(double b, dual<N> a) {
    a.v += b;
    return a;
}
template <std::size_t N> dual<N> operator-(dual<N> a, double b) {
    a.v -= b;
    return a;
}
template <std::size_t N> dual<N> operator-(double b, dual<N> a) {
    a *= -1.0;
    a.v += b;
    return a;
}
template <std::size_t N> dual<N> operator*(dual<N> a, double b) {
    return a *= b;
}
template <std::size_t N> dual<N> operator*(double b, dual<N> a) {
    return a *= b;
}
template <std::size_t N> dual<N> operator/(dual<N> a, double b) {
    return a *= 1.0 / b;
}
template <std::size_t N> dual<N> operator/(double b, dual<N> const& a) {
    double const r = b / a.v;
    return a.chain(r, -r / a.v);
}

// A dual without partials (N = 0) is a constant; with one of N partials it gives what the
// N-partial constant gives, bit for bit, without the work on its zero partials.
template <std::size_t N, std::size_t M> dual<N> widen(dual<M> const& x) {
    if constexpr (M == N) {
        return x;
    } else {
        static_assert(M == 0);
        return dual<N>(x.v);
    }
}
template <std::size_t N>
requires(N > 0) dual<N>
operator+(dual<N> a, dual<0> const& b) {
    a.v += b.v;
    return a;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator+(dual<0> const& b, dual<N> a) {
    a.v += b.v;
    return a;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator-(dual<N> a, dual<0> const& b) {
    a.v -= b.v;
    return a;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator-(dual<0> const& b, dual<N> const& a) {
    return widen<N>(b) - a;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator*(dual<N> a, dual<0> const& b) {
    return a *= b.v;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator*(dual<0> const& b, dual<N> a) {
    return a *= b.v;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator/(dual<N> a, dual<0> const& b) {
    return a *= 1.0 / b.v;
}
template <std::size_t N>
requires(N > 0) dual<N>
operator/(dual<0> const& b, dual<N> const& a) {
    return widen<N>(b) / a;
}

template <std::size_t N> dual<N> exp(dual<N> const& x) {
    double const e = std::exp(x.v);
    return x.chain(e, e);
}
template <std::size_t N> dual<N> log(dual<N> const& x) {
    return x.chain(std::log(x.v), 1.0 / x.v);
}
template <std::size_t N> dual<N> sqrt(dual<N> const& x) {
    double const s = std::sqrt(x.v);
    return x.chain(s, s > 0.0 ? 0.5 / s : 0.0);
}
// x^p for a constant exponent.
template <std::size_t N> dual<N> pow(dual<N> const& x, double p) {
    double const r = std::pow(x.v, p);
    return x.chain(r, x.v != 0.0 ? p * r / x.v : 0.0);
}
// x^p for a variable exponent (x > 0).
template <std::size_t N> dual<N> pow(dual<N> const& x, dual<N> const& p) {
    return exp(p * log(x));
}
template <std::size_t N> dual<N> min(dual<N> const& a, dual<N> const& b) {
    return b.v < a.v ? b : a;
}

} // namespace voltaic::plugin::device::mextram_ad
