// The Mextram model equations and their numerical helpers. The helpers first: an exponential
// and a power that stay finite (and say when they had to replace a result), the smooth maximum
// with 0, the smooth lower and upper limits, the ideal diode and the critical voltage of
// junction limiting. Each switches between algebraically equal forms so that no difference of
// large numbers occurs. The overflow flag is the caller's own int: nothing here keeps state.
#include "voltaic/devpack_mextram/mextram.h"

#include "mextram_dual.h"
#include "mextram_wide.h"

#include <voltaic/base/device_input.h>

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace voltaic::plugin::device {

namespace {
constexpr double csExpLimit = 87.4237;
constexpr double csExpReplaced = 9.281763e35;
constexpr double csDiodeReplaced = 9.281763e37;
} // namespace

double mextram::MUT_exp(double x, int& overflow) {
    if (x <= csExpLimit) {
        return granite::util::math::expfun(x);
    }
    overflow = 1;
    return csExpReplaced;
}

double mextram::MUT_pow(double base, double exponent, int& overflow) {
    double r = 0.0;
    if (base > 0.0) {
        r = exponent == 0.5 ? std::sqrt(base) : std::pow(base, exponent);
    } else if (base < 0.0) {
        double const magnitude = std::pow(-base, exponent);
        if (exponent != std::floor(exponent)) {
            overflow = 1;
            return magnitude;
        }
        r = std::fmod(std::fabs(exponent), 2.0) == 1.0 ? -magnitude : magnitude;
    } else {
        if (exponent < 0.0) {
            overflow = 1;
            return 0.0;
        }
        return exponent > 0.0 ? 0.0 : 1.0;
    }
    // An overflowing power (the range test is local: evaluations run in parallel).
    if (std::isinf(r)) {
        overflow = 1;
        return 1.7e36;
    }
    return r;
}

double mextram::MUT_hyp(double x, double eps) {
    double const e = std::fabs(eps);
    if (e == 0.0) {
        return std::max(x, 0.0);
    }
    double const c = 2.0 * e;
    if (x >= 0.0) {
        if (x < c) {
            double const u = x / c;
            return x + e / (std::sqrt(u * u + 1.0) + u);
        }
        double const u = c / x;
        return x + u * e / (std::sqrt(u * u + 1.0) + 1.0);
    }
    if (c > -x) {
        double const u = x / c;
        return e / (std::sqrt(u * u + 1.0) - u);
    }
    double const u = c / -x;
    return u * e / (std::sqrt(u * u + 1.0) + 1.0);
}

double mextram::MUT_dhypdx(double x, double eps) {
    if (eps == 0.0) {
        return x < 0.0 ? 0.0 : 1.0;
    }
    double const b = 2.0 * std::fabs(eps);
    if (b > std::fabs(x)) {
        double const u = x / b;
        return 0.5 * (1.0 + u / std::sqrt(u * u + 1.0));
    }
    double r = (b / x) * (b / x);
    r = r / (2.0 * (r + 1.0 + std::sqrt(r + 1.0)));
    return x < 0.0 ? r : 1.0 - r;
}

// MUT_hyp and MUT_dhypdx at once: both branch on |x| against 2|eps| and take the same root
// there, so one root and one quotient give both, bit for bit the same.
double mextram::hypf(double x, double eps, double& d) {
    double const e = std::fabs(eps);
    if (e == 0.0) {
        d = x < 0.0 ? 0.0 : 1.0;
        return std::max(x, 0.0);
    }
    double const c = 2.0 * e;
    if (std::fabs(x) < c) {
        double const u = x / c;
        double const s = std::sqrt(u * u + 1.0);
        d = 0.5 * (1.0 + u / s);
        return x >= 0.0 ? x + e / (s + u) : e / (s - u);
    }
    double const u = c / std::fabs(x);
    double const r = u * u;
    double const s = std::sqrt(r + 1.0);
    double const t = r / (2.0 * (r + 1.0 + s));
    d = x < 0.0 ? t : 1.0 - t;
    double const h = u * e / (s + 1.0);
    return x >= 0.0 ? x + h : h;
}

double mextram::hypexp1(double x, double lower, double width, double& ddx, double& dds) {
    if (x < lower) {
        double const z = (x - lower) / width;
        if (z > -40.0) {
            double const e = std::exp(z);
            double const l = std::log1p(e);
            ddx = e / (1.0 + e);
            dds = l - z * ddx;
            return lower + width * l;
        }
        ddx = 0.0;
        dds = 0.0;
        return lower;
    }
    double const z = (lower - x) / width;
    if (z > -40.0) {
        double const e = std::exp(z);
        double const l = std::log1p(e);
        ddx = 1.0 / (1.0 + e);
        dds = l - z * e / (1.0 + e);
        return x + width * l;
    }
    ddx = 1.0;
    dds = 0.0;
    return x;
}

double mextram::hypexp2(double x, double upper, double width, double& ddx, double& dds) {
    if (x < upper) {
        double const z = (x - upper) / width;
        if (z > -40.0) {
            double const e = std::exp(z);
            double const l = std::log1p(e);
            ddx = 1.0 / (1.0 + e);
            dds = z * e / (1.0 + e) - l;
            return x - width * l;
        }
        ddx = 1.0;
        dds = 0.0;
        return x;
    }
    double const z = (upper - x) / width;
    if (z > -40.0) {
        double const e = std::exp(z);
        double const l = std::log1p(e);
        ddx = e / (1.0 + e);
        dds = z * e / (1.0 + e) - l;
        return upper - width * l;
    }
    ddx = 0.0;
    dds = 0.0;
    return upper;
}

double mextram::ddhypexp2(double x, double upper, double width) {
    double const z = -std::fabs(x - upper) / width;
    if (z <= -40.0) {
        return 0.0;
    }
    double const e = std::exp(z);
    return -e / (width * (1.0 + e) * (1.0 + e));
}

void mextram::MUT_eval_diode(double is, double v, double vn, double gmin, double& ieq, double& g,
                             double& i) {
    i = 0.0;
    if (is != 0.0) {
        double const z = v / vn;
        if (z < -40.0) {
            i = -is;
        } else if (z > csExpLimit) {
            i = csDiodeReplaced * is;
        } else {
            i = (std::exp(z) - 1.0) * is;
        }
    }
    g = std::max(gmin, (is + i) / vn);
    ieq = i - g * v;
}

double mextram::MUT_eval_v_check(double is, double vt) {
    if (is == 0.0) {
        return 0.5;
    }
    double const arg = 1.0 + 2e-7 / is;
    if (!(arg > 0.0) || !std::isfinite(arg)) {
        return 0.5;
    }
    return vt * std::log(arg);
}

} // namespace voltaic::plugin::device

// ---- the model equations
// -------------------------------------------------------------------------
//
// Every current and charge is computed as a dual number whose partials are the derivatives the
// stamps need, with no more partials than the quantity depends on (each lane costs the same as
// the value): the intrinsic routines differentiate with respect to Vb2e1, Vb2c2, Vb2c1 and the
// device temperature (Vb1b2 and Vb1e1 apart), the extrinsic ones with respect to two of Vb1c4,
// Vbc3, Vsc3, Vsc4, Vsc1 and the temperature; the dissipated power lifts both into the
// fourteen branch voltages. All in the device's own polarity (an npn's node differences).

namespace voltaic::plugin::device {

namespace vd = voltaic::devices;

namespace {

// The intrinsic transistor's currents and charges in Vb2e1, Vb2c2, Vb2c1 and the temperature;
// Vb1b2 and Vb1e1 enter only the pinched base's current and charge and the side-wall current
// and charge, as a factor of their own: those carry their derivative in the one voltage apart
// (Si: the voltage and the temperature). Without a thermal node (Th false) nothing stamps or
// reads a temperature derivative: the duals then carry no temperature lane, a quarter less
// work, and the temperature-derivative cells are 0.
template <bool Th> using Di = mextram_ad::dual<3 + Th>;
template <bool Th> using Si = mextram_ad::dual<1 + Th>;
template <bool Th> using Ex = mextram_ad::dual<2 + Th>;
constexpr std::size_t kX = 0, kY = 1, kZ = 2, kT = 3;
// The intrinsic pieces of Vb2c2 and Vb2c1 alone (C) and of Vb2e1 alone (B): two lanes and one
// without the temperature lane in the build without AVX2. With the temperature lane, or in the
// AVX2 build (Wide), they are the full intrinsic dual: narrower ones took more instructions
// there (the lanes are worked in pairs, and the widening adds copies), or more time (in AVX2
// registers three or four lanes are one operation, as one lane is).
template <bool Th, bool Full> struct pieces {
    using C = mextram_ad::dual<2>;
    using B = mextram_ad::dual<1>;
    static constexpr std::size_t cy = 0, cz = 1, bx = 0;
};
template <bool Th> struct pieces<Th, true> {
    using C = Di<Th>;
    using B = Di<Th>;
    static constexpr std::size_t cy = kY, cz = kZ, bx = kX;
};
// Every extrinsic quantity depends on at most two branch voltages and the temperature: the
// inner region's on Vb1c4 (lane 0) and Vsc4 (lane 1), the outer region's on Vbc3 (0) and Vsc3
// (1), the substrate diode's and its charge's on Vsc1 (0).
constexpr std::size_t kE0 = 0, kE1 = 1, kET = 2;
// Most extrinsic pieces depend on one voltage only (always lane 0): without the temperature lane
// they carry that lane alone and widen where they meet the second voltage. With it they keep the
// full extrinsic dual (see the intrinsic pieces).
template <bool Th> struct one_voltage { using type = mextram_ad::dual<1>; };
template <> struct one_voltage<true> { using type = Ex<true>; };
template <bool Th> using Ex1 = typename one_voltage<Th>::type;
template <bool Th> Ex<Th> widen_one(Ex1<Th> const& x) {
    if constexpr (Th) {
        return x;
    } else {
        Ex<Th> r(x.v);
        r.d[kE0] = x.d[0];
        return r;
    }
}
constexpr double csBig = 9.281763e37;

// The helpers work on any number of partials; the temperature, where there is one, is the last.
template <std::size_t N> mextram_ad::dual<N> lexp(mextram_ad::dual<N> const& x) {
    using T = mextram_ad::dual<N>;
    if (x.v <= -40.0) {
        return T(0.0);
    }
    if (x.v > csExpLimit) {
        return T(csBig);
    }
    return mextram_ad::exp(x);
}

// Where several terms take the exponential of one exponent x, it is computed once: exp(x)
// wherever an lexp of x (or of x within an ulp, as a quotient taken the other way round)
// reads it, else 0.
template <std::size_t N> mextram_ad::dual<N> exp_for_lexp(mextram_ad::dual<N> const& x) {
    if (x.v > -40.5 && x.v <= csExpLimit + 0.5) {
        return mextram_ad::exp(x);
    }
    return mextram_ad::dual<N>(0.0);
}
// lexp(x) with e = exp_for_lexp(x).
template <std::size_t N>
mextram_ad::dual<N> lexp(mextram_ad::dual<N> const& x, mextram_ad::dual<N> const& e) {
    using T = mextram_ad::dual<N>;
    if (x.v <= -40.0) {
        return T(0.0);
    }
    if (x.v > csExpLimit) {
        return T(csBig);
    }
    return e;
}

// The guarded exponential of MUT_exp (9.281763e35 when replaced).
template <std::size_t N> mextram_ad::dual<N> gexp(mextram_ad::dual<N> const& x) {
    if (x.v > csExpLimit) {
        return mextram_ad::dual<N>(csExpReplaced);
    }
    return mextram_ad::exp(x);
}

template <std::size_t N> mextram_ad::dual<N> gpow(mextram_ad::dual<N> const& b, double p) {
    int flag = 0;
    double const r = mextram::MUT_pow(b.v, p, flag);
    return b.chain(r, b.v != 0.0 ? p * r / b.v : 0.0);
}

template <std::size_t N>
mextram_ad::dual<N> hexp1(mextram_ad::dual<N> const& x, mextram_ad::dual<N> const& lower,
                          mextram_ad::dual<N> const& width) {
    double ddx = 0.0;
    double dds = 0.0;
    mextram_ad::dual<N> r(mextram::hypexp1(x.v, lower.v, width.v, ddx, dds));
    for (std::size_t i = 0; i < N; ++i) {
        r.d[i] = ddx * x.d[i] + (1.0 - ddx) * lower.d[i] + dds * width.d[i];
    }
    return r;
}

template <std::size_t N>
mextram_ad::dual<N> hexp2(mextram_ad::dual<N> const& x, mextram_ad::dual<N> const& upper,
                          mextram_ad::dual<N> const& width) {
    double ddx = 0.0;
    double dds = 0.0;
    mextram_ad::dual<N> r(mextram::hypexp2(x.v, upper.v, width.v, ddx, dds));
    for (std::size_t i = 0; i < N; ++i) {
        r.d[i] = ddx * x.d[i] + (1.0 - ddx) * upper.d[i] + dds * width.d[i];
    }
    return r;
}

// d hypexp2 / dx as a value of its own (its slope enters a charge of the pinched base).
template <std::size_t N>
mextram_ad::dual<N> hexp2_slope(mextram_ad::dual<N> const& x, mextram_ad::dual<N> const& upper,
                                mextram_ad::dual<N> const& width) {
    using T = mextram_ad::dual<N>;
    T const z = (x - upper) / width;
    if (z.v < 0.0) {
        return 1.0 / (1.0 + (z.v > -40.0 ? mextram_ad::exp(z) : T(0.0)));
    }
    T const e = -z.v > -40.0 ? mextram_ad::exp(-z) : T(0.0);
    return e / (1.0 + e);
}

// The smooth maximum of x and 0 with a width that may depend on the temperature.
template <std::size_t N>
mextram_ad::dual<N> hyp(mextram_ad::dual<N> const& x, mextram_ad::dual<N> const& eps) {
    double dx = 0.0;
    double const h = mextram::hypf(x.v, eps.v, dx);
    double const e = std::fabs(eps.v);
    double const de = e != 0.0 ? (eps.v > 0.0 ? 1.0 : -1.0) * 2.0 * e / (2.0 * h - x.v) : 0.0;
    mextram_ad::dual<N> r(h);
    for (std::size_t i = 0; i < N; ++i) {
        r.d[i] = dx * x.d[i] + de * eps.d[i];
    }
    return r;
}

// The ideal diode: its voltage derivative is the conductance (is + i)/vn, at least gmin; the
// temperature derivative (the last lane with Th) is the exact one.
// `ev`: exp_for_lexp(v/vn).
template <bool Th, std::size_t N>
mextram_ad::dual<N> diode(mextram_ad::dual<N> const& is, mextram_ad::dual<N> const& v,
                          mextram_ad::dual<N> const& vn, double gmin,
                          mextram_ad::dual<N> const& ev) {
    using T = mextram_ad::dual<N>;
    if (is.v == 0.0) {
        return T(0.0);
    }
    double const z = v.v / vn.v;
    T i;
    double g = 0.0;
    if (z < -40.0) {
        i = -is;
        g = std::max(gmin, 0.0);
    } else if (z > csExpLimit) {
        i = csBig * is;
        g = std::max(gmin, (is.v + i.v) / vn.v);
    } else {
        T const& e = ev;
        i = is * (e - 1.0);
        g = std::max(gmin, is.v * e.v / vn.v);
    }
    for (std::size_t k = 0; k + (Th ? 1 : 0) < N; ++k) {
        i.d[k] = g * v.d[k];
    }
    return i;
}

// The helpers with constants (no partials) among their arguments: as the constants with N zero
// partials.
template <std::size_t N, std::size_t A, std::size_t B>
requires(A != N || B != N) mextram_ad::dual<N> hexp1(mextram_ad::dual<N> const& x,
                                                     mextram_ad::dual<A> const& lower,
                                                     mextram_ad::dual<B> const& width) {
    return hexp1(x, mextram_ad::widen<N>(lower), mextram_ad::widen<N>(width));
}
template <std::size_t N, std::size_t A, std::size_t B>
requires(A != N || B != N) mextram_ad::dual<N> hexp2(mextram_ad::dual<N> const& x,
                                                     mextram_ad::dual<A> const& upper,
                                                     mextram_ad::dual<B> const& width) {
    return hexp2(x, mextram_ad::widen<N>(upper), mextram_ad::widen<N>(width));
}
template <std::size_t N, std::size_t A, std::size_t B>
requires(A != N || B != N) mextram_ad::dual<N> hexp2_slope(mextram_ad::dual<N> const& x,
                                                           mextram_ad::dual<A> const& upper,
                                                           mextram_ad::dual<B> const& width) {
    return hexp2_slope(x, mextram_ad::widen<N>(upper), mextram_ad::widen<N>(width));
}
// A constant width: no partials to carry from it.
template <std::size_t N> mextram_ad::dual<N> hyp(mextram_ad::dual<N> const& x, double eps) {
    double dx = 0.0;
    double const h = mextram::hypf(x.v, eps, dx);
    return x.chain(h, dx);
}
template <std::size_t N>
requires(N > 0) mextram_ad::dual<N> hyp(mextram_ad::dual<N> const& x,
                                        mextram_ad::dual<0> const& eps) {
    return hyp(x, eps.v);
}
template <bool Th, std::size_t N>
requires(N > 0) mextram_ad::dual<N> diode(mextram_ad::dual<0> const& is,
                                          mextram_ad::dual<N> const& v,
                                          mextram_ad::dual<0> const& vn, double gmin,
                                          mextram_ad::dual<N> const& ev) {
    return diode<Th>(mextram_ad::widen<N>(is), v, mextram_ad::widen<N>(vn), gmin, ev);
}
template <bool Th, std::size_t N, std::size_t A, std::size_t B>
mextram_ad::dual<N> diode(mextram_ad::dual<A> const& is, mextram_ad::dual<N> const& v,
                          mextram_ad::dual<B> const& vn, double gmin) {
    return diode<Th>(is, v, vn, gmin, exp_for_lexp(v / vn));
}

// A temperature-scaled value: with the thermal node its temperature partial in the last of N
// lanes, without one a constant.
template <std::size_t N, bool Th> mextram_ad::dual<Th ? N : 0> lift(mextram::tvalue t) {
    mextram_ad::dual<Th ? N : 0> r(t.v);
    if constexpr (Th) {
        r.d[N - 1] = t.dt;
    }
    return r;
}

// A value of one voltage and the temperature as an intrinsic value: its temperature partial.
template <bool Th> Di<Th> with_temperature(Si<Th> const& x) {
    Di<Th> r(x.v);
    if constexpr (Th) {
        r.d[kT] = x.d[1];
    }
    return r;
}

// A value of Vb2c2 and Vb2c1 as an intrinsic value.
template <bool Th, typename C> Di<Th> from_bc(C const& x) {
    if constexpr (std::is_same_v<C, Di<Th>>) {
        return x;
    } else {
        Di<Th> r(x.v);
        r.d[kY] = x.d[0];
        r.d[kZ] = x.d[1];
        return r;
    }
}

// A value of Vb2e1 as an intrinsic value.
template <bool Th, typename B> Di<Th> from_be(B const& x) {
    if constexpr (std::is_same_v<B, Di<Th>>) {
        return x;
    } else {
        Di<Th> r(x.v);
        r.d[kX] = x.d[0];
        return r;
    }
}

} // namespace

// The equations need the device's element and internal values and write its cells.
struct mextram_model {
    using M = mextram;

    template <bool Th> struct intrinsic {
        using D = Di<Th>;
        D in, ic1c2, iavl, ibf, ib1b2, sib1, qbe, qbc, qb1b2, sqte, expVb2c2star;
        // Values the noise and the operating point read.
        double ib1, ib2, izteb, icnoise, gem, gb2;
        // The Vb1b2 partials of ib1b2 and qb1b2, the Vb1e1 ones of sib1 and sqte.
        double ib1b2_dw = 0.0, qb1b2_dw = 0.0, sib1_dv = 0.0, sqte_dv = 0.0;
        double iqs, xi_w, qe, qte, qbe_d, qbc_d, qtc, qepi;
    };
    template <bool Th> struct extrinsic {
        using E = Ex<Th>;
        using E1 = Ex1<Th>;
        E xibr, isub, xisub, xqx, xiex;
        E1 ibr, isf, qx, qts, ib3, iex;
        double qtex, xqtex, qex, xqex;
    };

    // `Wide`: the AVX2 build.
    template <bool Th, bool Wide>
    static intrinsic<Th> intrinsic_part(M& m, bool charges, double gmin, double const* v);
    template <bool Th>
    static extrinsic<Th> extrinsic_part(M& m, bool charges, double gmin, double const* v);
    // `vstar`: Vt·ln(expVb2c2star), or Vb2c2 where that is not positive.
    template <bool Th>
    static void store(M& m, bool charges, double const* v, intrinsic<Th> const& a,
                      extrinsic<Th> const& b, double vstar);
    template <bool Th>
    static double power_value(M const& m, double const* v, intrinsic<Th> const& a,
                              extrinsic<Th> const& b, double vstar);
    static void thermal_cells(M& m, double const* v, intrinsic<true> const& a,
                              extrinsic<true> const& b);
    // The whole evaluation at the limited branch voltages; `heat`: the thermal node is solved.
    template <bool Th, bool Wide>
    static void evaluate(M& m, bool charges, double gmin, double const* v, bool heat);
};

template <bool Th, bool Wide>
mextram_model::intrinsic<Th> mextram_model::intrinsic_part(M& m, bool charges, double gmin,
                                                           double const* v) {
    using D = Di<Th>;
    using S2 = Si<Th>;
    auto P = [&](M::et_element e) { return lift<D::lanes, Th>(m.es_[e]); };
    auto L = [](M::tvalue t) { return lift<D::lanes, Th>(t); };
    auto L2 = [](M::tvalue t) { return lift<S2::lanes, Th>(t); };
    auto const& ip = m.ip_;
    intrinsic<Th> r;
    // The epilayer, the base-collector depletion and the avalanche depend on Vb2c2 and Vb2c1
    // alone (C), the base-emitter junction on Vb2e1 alone (B); they widen into D where they
    // meet.
    using layout = pieces<Th, Th || Wide>;
    using C = typename layout::C;
    using B = typename layout::B;
    auto Pc = [&](M::et_element e) { return lift<C::lanes, Th>(m.es_[e]); };
    auto Lc = [](M::tvalue t) { return lift<C::lanes, Th>(t); };
    auto Pb = [&](M::et_element e) { return lift<B::lanes, Th>(m.es_[e]); };
    auto Lb = [](M::tvalue t) { return lift<B::lanes, Th>(t); };
    auto wc = [](C const& x) { return from_bc<Th>(x); };
    auto wb = [](B const& x) { return from_be<Th>(x); };
    D const Vb2e1 = D::variable(v[M::vB2E1], kX);
    B const Xb = B::variable(v[M::vB2E1], layout::bx);
    C const Yc = C::variable(v[M::vB2C2], layout::cy);
    C const Zc = C::variable(v[M::vB2C1], layout::cz);
    S2 const Vb1b2 = S2::variable(v[M::vB1B2], 0);
    S2 const Vb1e1 = S2::variable(v[M::vB1E1], 0);
    M::tvalue const phit{m.phit_, m.phit_ / m.tk_};
    auto const Vt2 = L2(phit);
    auto const Vt = L(phit);
    auto const Vtc = Lc(phit);
    auto const Vtb = Lb(phit);
    auto const IS = P(M::esIS), BF = P(M::esBF), VER = P(M::esVER), VEF = P(M::esVEF),
               RBV = P(M::esRBV), RE = P(M::esRE), RBC = P(M::esRBC), DEG = P(M::esDEG);
    auto const VDC = Pc(M::esVDC), RCV = Pc(M::esRCV), XP = Pc(M::esXP), CJC = Pc(M::esCJC);
    auto const ISb = Pb(M::esIS), VDE = Pb(M::esVDE), IBF = Pb(M::esIBF), CJE = Pb(M::esCJE),
               IZEB = Pb(M::esIZEB);
    double const IHC = m.es_[M::esIHC].v, SCRCV = m.es_[M::esSCRCV].v, AXI = m.es_[M::esAXI].v,
                 PE = m.es_[M::esPE].v, PC = m.es_[M::esPC].v, MC = m.es_[M::esMC].v,
                 XIBI = m.es_[M::esXIBI].v, XREC = m.es_[M::esXREC].v, MLF = m.es_[M::esMLF].v,
                 WAVL = m.es_[M::esWAVL].v, SFH = m.es_[M::esSFH].v, XCJE = m.es_[M::esXCJE].v,
                 XCJC = m.es_[M::esXCJC].v, MTAU = m.es_[M::esMTAU].v;
    auto const fq0I = L(ip.fq0I), Qb0 = L(ip.Qb0);
    auto const EXPVDC = Lc(ip.EXPVDC), IF0c = Lc(ip.IF0), VFC = Lc(ip.VFC), BJC = Lc(ip.BJC),
               xD0 = Lc(ip.xD0), An = Lc(ip.An), Bn = Lc(ip.Bn), Qepi0 = Lc(ip.Qepi0);
    auto const IF0b = Lb(ip.IF0), VFE = Lb(ip.VFE), Qe0 = Lb(ip.Qe0), VGZ = Lb(ip.VGZ),
               nZEB = Lb(ip.nZEB);

    // exp(Vb2e1/Vt): the main diode, the base charge's n0 and, at MTAU = 1, the emitter
    // charge take it.
    B const xbe = Xb / Vtb;
    B const ebe = exp_for_lexp(xbe);

    // Main diodes.
    B const If = diode<Th>(ISb, Xb, Vtb, gmin, ebe);
    B const Ef = If + ISb;

    // Epilayer.
    C K0, K0p1, p0;
    C const a1 = (Zc - VDC) / Vtc;
    if (a1.v > csExpLimit) {
        K0 = K0p1 = C(1.9268381353917616e19);
        p0 = C(9.634190676958806e18);
    } else {
        C const e1 = lexp(a1);
        K0 = mextram_ad::sqrt(1.0 + 4.0 * e1);
        K0p1 = K0 + 1.0;
        p0 = 2.0 * e1 / K0p1;
    }
    C Kw, Kwp1, pW, e2;
    C const a2 = (Yc - VDC) / Vtc;
    if (a2.v > csExpLimit) {
        Kw = Kwp1 = C(1.9268381353917616e19);
        pW = C(9.634190676958806e18);
        e2 = C(csBig);
    } else {
        e2 = lexp(a2);
        Kw = mextram_ad::sqrt(1.0 + 4.0 * e2);
        Kwp1 = Kw + 1.0;
        pW = 2.0 * e2 / Kwp1;
    }
    C const Ec = Vtc * (Kw - K0 - mextram_ad::log(Kwp1 / K0p1));
    C const Vc1c2 = Yc - Zc;
    C const Ic1c2 = (Vc1c2 + Ec) / RCV;
    C Iqs(0.0), p0star, expVb2c2star, Icap, dVtc, xi_w;
    if (Ic1c2.v > 0.0) {
        C const Vqs_th = VDC - Zc + 2.0 * Vtc * mextram_ad::log(1.0 + Ic1c2 * RCV / (2.0 * Vtc));
        C const Vqs = hyp(Vqs_th, 0.1 * VDC);
        Iqs = Vqs / SCRCV * (Vqs + IHC * SCRCV) / (Vqs + IHC * RCV);
        C const alpha = Iqs.v != 0.0 ? ip.FIQS * hexp1(Ic1c2 / Iqs, C(1.0), C(AXI)) : C(0.0);
        C const vqs = Vqs / (IHC * SCRCV);
        C const den = alpha * (1.0 + vqs);
        C const yi =
            den.v != 0.0
                ? (1.0 + mextram_ad::sqrt(1.0 + 4.0 * alpha * vqs * (1.0 + vqs))) / (2.0 * den)
                : C(0.0);
        xi_w = 1.0 - yi / (1.0 + p0 * yi);
        C const g = 0.5 * Ic1c2 * RCV * xi_w / Vtc;
        C const c = (g - 1.0) / 2.0;
        C const t = p0 * (p0 + 1.0 + g) + 2.0 * g;
        C const s = mextram_ad::sqrt(c * c + t);
        p0star = c.v > 0.0 ? c + s : t / (s - c);
        if (p0star.v < 4.25e-18) {
            p0star = C(0.0);
        }
        expVb2c2star = p0star * (p0star + 1.0) * EXPVDC;
        C const knee = Ic1c2 * IHC / (Ic1c2 + IHC);
        Icap = knee.v < 0.9999 * IHC ? knee : C(0.9999 * IHC);
        dVtc = VDC * (0.1 + 2.0 * Ic1c2 / (Ic1c2 + Iqs));
    } else {
        p0star = pW;
        expVb2c2star = e2 * EXPVDC;
        Icap = Ic1c2;
        dVtc = mextram_ad::widen<C::lanes>(0.1 * VDC);
        if (std::fabs(Vc1c2.v) / Vtc.v < 1e-5 ||
            (K0.v + Kw.v) * 4.25e-18 > std::fabs(Ec.v) / Vtc.v) {
            C const mid = (p0 + pW) / 2.0;
            xi_w = mid / (1.0 + mid);
        } else {
            xi_w = Ec / (Vc1c2 + Ec);
        }
    }

    // Base-emitter depletion.
    B const Vje = hexp2(Xb, VFE, 0.1 * VDE);
    B const be = 1.0 - Vje / VDE;
    B const aG = be.v != 0.0 ? gpow(be, 1.0 - PE) : B(0.0);
    B const VTe = VDE / (1.0 - PE) * (1.0 - aG) + 3.0 * (Xb - Vje);

    // Base-collector depletion.
    C Vxi0;
    if (Ic1c2.v > 0.0) {
        C const f = (Ic1c2 - IHC) * SCRCV / 2.0;
        Vxi0 = f + mextram_ad::sqrt(f * f + Ic1c2 * IHC * SCRCV * RCV);
    } else {
        Vxi0 = Vc1c2;
    }
    C const Vx = Vxi0 + Zc;
    C const fI = gpow(1.0 - Icap / IHC, MC);
    C const Vjc = hexp2(Vx, VFC, dVtc);
    C const Cf = gpow(1.0 - Vjc / VDC, 1.0 - PC);
    C const VTc =
        (1.0 - XP) * (VDC / (1.0 - PC) * (1.0 - Cf * fI) + fI * BJC * (Vx - Vjc)) + XP * Zc;

    // Early effect and high injection.
    D const VTe_d = wb(VTe), VTc_d = wc(VTc), star = wc(expVb2c2star), Ef_d = wb(Ef);
    D q1Q = 1.0 + VTe_d / VER + VTc_d / VEF;
    D q1I = q1Q;
    if (DEG.v != 0.0) {
        auto const w = DEG / Vt;
        q1I = fq0I / w * (gexp(w * (1.0 + VTe_d / VER)) - gexp(-w * VTc_d / VEF));
    }
    q1I = hyp(q1I, 0.05);
    q1Q = hyp(q1Q, 0.05);
    B n0(0.0);
    B f0(0.0);
    if (IF0b.v != 0.0 && Xb.v / Vtb.v > -40.0) {
        f0 = IF0b * lexp(xbe, ebe);
        n0 = f0 / (1.0 + mextram_ad::sqrt(1.0 + f0));
    }
    C const fB = IF0c * expVb2c2star;
    C const nB = fB / (1.0 + mextram_ad::sqrt(1.0 + fB));
    D const q2 = 1.0 + (wb(n0) + wc(nB)) / 2.0;
    D const qBI = q1I * q2;
    D const qBQ = q1Q * q2;
    D const inv_qBI = qBI.v < 1e-12 ? D(1e12) : 1.0 / qBI;

    // Main current; the noise reads only the value of its collector current.
    r.in = (Ef_d - IS * star) * inv_qBI;
    r.icnoise = (Ef.v + IS.v * star.v) * inv_qBI.v;

    // Pinched base.
    D const GB2 = qBQ / (3.0 * RBV);
    S2 const xb = Vb1b2 / Vt2;
    S2 exm1;
    if (xb.v > 20.0) {
        exm1 = 485165195.4097903 * (xb - 19.0) - 1.0;
    } else if (xb.v > -40.0) {
        exm1 = mextram_ad::exp(xb) - 1.0;
    } else {
        exm1 = S2(-1.0);
    }
    S2 const hb = 2.0 * Vt2 * exm1 + Vb1b2;
    r.ib1b2 = GB2 * with_temperature<Th>(hb);
    r.ib1b2_dw = GB2.v * hb.d[0];
    r.gb2 = GB2.v;

    // Avalanche.
    C Gem(0.0);
    D IAVL(0.0);
    if (Ic1c2.v > 0.0 && Zc.v < VDC.v) {
        double const EXAVL = m.es_[M::esEXAVL].v;
        C const xD = xD0 * mextram_ad::sqrt(1.0 - Zc / VDC) / mextram_ad::sqrt(1.0 - Icap / IHC);
        C const half = 1.0 - xi_w / 2.0;
        C const Weff = EXAVL != 0.0 ? WAVL * half * half : C(WAVL);
        C const Wd = xD * Weff / mextram_ad::sqrt(xD * xD + Weff * Weff);
        C const Eav = (VDC - Zc) / Wd;
        C const E0 = Eav + 0.5 * Wd * ip.dEdx0 * (1.0 - Icap / IHC);
        C EM = E0;
        if (EXAVL != 0.0) {
            C const SHw = 1.0 + 2.0 * SFH * (1.0 + 2.0 * xi_w);
            C const Efi = 0.5 * ip.dEdx0 * (ip.Efi - Ic1c2 / (IHC * SHw));
            C const Ew = Eav - Wd * Efi;
            EM =
                (E0 + Ew + mextram_ad::sqrt((Ew - E0) * (Ew - E0) + 0.1 * Eav * Eav * Icap / IHC)) /
                2.0;
        }
        auto eneg = [](C const& a) { return a.v >= 40.0 ? C(0.0) : mextram_ad::exp(-a); };
        if (Eav.v >= 0.9999999 * EM.v) {
            Gem = An * Weff * eneg(Bn / EM);
        } else {
            C const lambdaD = EM * Wd / (2.0 * (EM - Eav));
            C const a = Bn / EM;
            C const b = a * (1.0 + Weff / lambdaD);
            Gem = An / Bn * EM * lambdaD * (eneg(a) - eneg(b));
        }
        C const inv_ic = std::fabs(Ic1c2.v) < 1e-20 ? C(Ic1c2.v < 0.0 ? -1e20 : 1e20) : 1.0 / Ic1c2;
        D Gmax;
        if (GB2.v < 1e88) {
            Gmax = (RE * GB2 + Vt * GB2 * wc(inv_ic)) / (1.0 + RBC * GB2) + qBI / BF;
        } else {
            Gmax = (Vt * wc(inv_ic) + RE) / RBC + qBI / BF;
        }
        D const Gem_d = wc(Gem);
        IAVL = wc(Ic1c2) * Gem_d / (1.0 + Gem_d + Gem_d / Gmax);
    }
    r.iavl = -IAVL;
    r.gem = Gem.v;

    // Intrinsic base currents.
    D IB1 = (1.0 - XREC) * (Ef_d - IS);
    if (XREC != 0.0) {
        IB1 += XREC * (Ef_d + IS * star - 2.0 * IS) * (1.0 + VTc_d / VEF);
    }
    IB1 = (1.0 - XIBI) / BF * IB1 + gmin * Vb2e1;
    S2 const xs = Vb1e1 / Vt2;
    auto const IS2 = L2(m.es_[M::esIS]), BF2 = L2(m.es_[M::esBF]);
    S2 const sib1 = xs.v > -40.0 ? XIBI * IS2 / BF2 * (lexp(xs) - 1.0)
                                 : mextram_ad::widen<S2::lanes>(-XIBI * IS2 / BF2);
    r.sib1 = with_temperature<Th>(sib1);
    r.sib1_dv = sib1.d[0];
    B const IB2 = IBF * (lexp(Xb / (MLF * Vtb)) - 1.0);
    B IZTEB(0.0);
    if (IZEB.v > 0.0 && Xb.v < 0.0) {
        B const rz = nZEB * (1.0 - ip.pow2_2mPE / (2.0 * aG));
        B const Ez = lexp(rz);
        B const x = Xb / VDE;
        B const Bz = gpow(-x, -PE - 3.0);
        B const F = (1.0 - PE - x) * 6.0 * x * x + PE * (1.0 - PE * PE + 3.0 * x * (1.0 - PE));
        B const Gz = -Bz * F * x / 6.0;
        B const J = Gz * VGZ;
        auto const Dz = ip.pow2_2mPE * nZEB;
        B const K = Xb * Dz / J;
        B Q;
        if (K.v <= -40.0) {
            Q = B(-1.0);
        } else if (K.v > csExpLimit) {
            Q = B(csBig);
        } else {
            Q = mextram_ad::exp(K) - 1.0;
        }
        B const S = Q * J / Dz - Xb;
        IZTEB = 2.0 * ip.pow2_PEm2 * IZEB * aG / VDE * Ez * S;
    }
    r.ibf = IB1 + wb(IB2) - wb(IZTEB);
    r.ib1 = IB1.v;
    r.ib2 = IB2.v;
    r.izteb = IZTEB.v;
    r.ic1c2 = wc(Ic1c2);
    r.expVb2c2star = star;
    r.iqs = Iqs.v;
    r.xi_w = xi_w.v;

    if (charges) {
        // Xb/(MTAU·Vtb) is Xb/Vtb bit for bit at MTAU = 1.
        B const eQ = MTAU == 1.0 ? lexp(xbe, ebe) : lexp(Xb / (MTAU * Vtb));
        B const Qe = Qe0 * (eQ - 1.0);
        B const Qte = (1.0 - XCJE) * CJE * VTe;
        D QBE_d = 0.5 * Qb0 * q1Q * wb(n0);
        D QBC_d = 0.5 * Qb0 * q1Q * wc(nB);
        bool const excess = m.es_[M::esEXPHI].v == 1.0;
        if (excess) {
            QBC_d += QBE_d / 3.0;
            QBE_d = 2.0 / 3.0 * QBE_d;
        }
        C const Qtc = XCJC * CJC * VTc;
        C const Qepi = 0.5 * Qepi0 * xi_w * (p0 + p0star + 2.0);
        auto const VFE2 = L2(ip.VFE), VDE2 = L2(m.es_[M::esVDE]), CJE2 = L2(m.es_[M::esCJE]);
        S2 const Vjse = hexp2(Vb1e1, VFE2, 0.1 * VDE2);
        S2 const bs = 1.0 - Vjse / VDE2;
        S2 const bsp = bs.v != 0.0 ? gpow(bs, 1.0 - PE) : S2(0.0);
        S2 const sqte = XCJE * CJE2 * (VDE2 / (1.0 - PE) * (1.0 - bsp) + 3.0 * (Vb1e1 - Vjse));
        r.sqte = with_temperature<Th>(sqte);
        r.sqte_dv = sqte.d[0];
        if (excess) {
            // The slopes of Qte, the diffusion charge's n0 and Qe with respect to Vb2e1.
            B const slope_je = hexp2_slope(Xb, VFE, 0.1 * VDE);
            // be^-PE = aG/be (be > 0: Vje stays below VFE < VDE), one power fewer.
            B const bpe = be.v != 0.0 ? be.chain(aG.v / be.v, -PE * aG.v / (be.v * be.v)) : B(0.0);
            B const dQte = (1.0 - XCJE) * CJE * ((bpe - 3.0) * slope_je + 3.0);
            B const dn0 = f0.v != 0.0 ? f0 / (2.0 * Vtb * mextram_ad::sqrt(1.0 + f0)) : B(0.0);
            B const dQe = Qe0 * eQ / (MTAU * Vtb);
            D const slope = wb(dQte) + 0.5 * Qb0 * q1Q * wb(dn0) + wb(dQe);
            r.qb1b2 = slope * (0.2 * Vb1b2.v);
            r.qb1b2_dw = 0.2 * slope.v;
        } else {
            r.qb1b2 = D(0.0);
        }
        r.qbe = wb(Qe) + QBE_d + wb(Qte);
        r.qbc = wc(Qtc) + QBC_d + wc(Qepi);
        r.qe = Qe.v;
        r.qte = Qte.v;
        r.qbe_d = QBE_d.v;
        r.qbc_d = QBC_d.v;
        r.qtc = Qtc.v;
        r.qepi = Qepi.v;
    }
    return r;
}

template <bool Th>
mextram_model::extrinsic<Th> mextram_model::extrinsic_part(M& m, bool charges, double gmin,
                                                           double const* v) {
    // E: both voltages of a region; E1: its first voltage alone, widened by w1.
    using E = Ex<Th>;
    using E1 = Ex1<Th>;
    auto P = [&](M::et_element e) { return lift<E1::lanes, Th>(m.es_[e]); };
    auto L = [](M::tvalue t) { return lift<E1::lanes, Th>(t); };
    auto w1 = [](E1 const& x) { return widen_one<Th>(x); };
    auto const& ip = m.ip_;
    extrinsic<Th> r;
    E1 const Vb1c4 = E1::variable(v[M::vB1C4], kE0);
    E const Vsc4 = E::variable(v[M::vSC4], kE1);
    E1 const Vbc3 = E1::variable(v[M::vBC3], kE0);
    E const Vsc3 = E::variable(v[M::vSC3], kE1);
    E1 const Vsc1 = E1::variable(v[M::vSC1], kE0);
    M::tvalue const phit{m.phit_, m.phit_ / m.tk_};
    auto const Vt = lift<E::lanes, Th>(phit);
    auto const Vt1 = L(phit);
    auto const IS = P(M::esIS), IK = P(M::esIK), BRI = P(M::esBRI), ISS = P(M::esISS),
               IKS = P(M::esIKS), IBR = P(M::esIBR), RCC = P(M::esRCC), VDC = P(M::esVDC),
               CJC = P(M::esCJC), XP = P(M::esXP), CJS = P(M::esCJS), VDS = P(M::esVDS);
    double const XEXT = m.es_[M::esXEXT].v, EXMOD = m.es_[M::esEXMOD].v,
                 EXSUB = m.es_[M::esEXSUB].v, PC = m.es_[M::esPC].v, PS = m.es_[M::esPS].v,
                 XCJC = m.es_[M::esXCJC].v;
    auto const IF0 = L(ip.IF0), EXPVLR = L(ip.EXPVLR), TAUratio = L(ip.TAUratio),
               Qepi0 = L(ip.Qepi0), Qb0 = L(ip.Qb0), VFC = L(ip.VFC), BJC = L(ip.BJC),
               VFS = L(ip.VFS);
    bool const icss_given = m.cached_card(M::evMod_icss) >= 0.0;

    // Substrate-collector diode.
    r.isf = diode<Th>(icss_given ? P(M::esICSS) : ISS, Vsc1, Vt1, gmin);

    // IB3.
    E1 const x = Vb1c4 / (2.0 * Vt1);
    E1 IB3;
    if (x.v > -20.0) {
        if (x.v > csExpLimit) {
            IB3 = mextram_ad::widen<E1::lanes>(IBR * 8.6151124388169e75 / (csBig + EXPVLR));
        } else {
            E1 const a = mextram_ad::exp(x);
            IB3 = IBR * (a * a - 1.0) / (a + EXPVLR);
        }
    } else {
        IB3 = mextram_ad::widen<E1::lanes>(-IBR / EXPVLR);
    }
    IB3 += gmin * Vb1c4;

    auto const IS_IKS = IKS.v != 0.0 ? IS / IKS : decltype(IS)(0.0);
    // `a` = vb/Vt, `ea` = exp_for_lexp(a) (nbex takes them too).
    auto isub = [&](E1 const& a, E1 const& ea, E const& vs) {
        E1 const Eb = lexp(a, ea);
        E const Es = EXSUB == 1.0 ? lexp(vs / Vt) : E(1.0);
        E1 const den = 1.0 + mextram_ad::sqrt(1.0 + 4.0 * IS_IKS * Eb);
        return mextram_ad::widen<E::lanes>(2.0 * ISS) * (w1(Eb) - Es) / w1(den);
    };
    auto nbex = [&](E1 const& a, E1 const& ea) {
        if (a.v <= -40.0 || IF0.v == 0.0) {
            return E1(0.0);
        }
        E1 const f =
            a.v > csExpLimit ? mextram_ad::widen<E1::lanes>(csBig * IF0) : IF0 * (ea - 1.0);
        return f.v > -1.0 ? f / (1.0 + mextram_ad::sqrt(1.0 + f)) : f;
    };
    E1 const a_b1c4 = Vb1c4 / Vt1;
    E1 const e_b1c4 = exp_for_lexp(a_b1c4);
    E ISUB = isub(a_b1c4, e_b1c4, Vsc4);
    E1 const nBex = nbex(a_b1c4, e_b1c4);
    E1 Iex = IK * nBex / (2.0 * BRI);
    E XIex(0.0), XISUB(0.0), Fex(1.0);
    E1 XnBex(0.0);
    bool const outer = EXMOD > 0.0 && XEXT != 0.0;
    if (outer) {
        Iex *= 1.0 - XEXT;
        ISUB *= 1.0 - XEXT;
        E1 const a_bc3 = Vbc3 / Vt1;
        E1 const e_bc3 = exp_for_lexp(a_bc3);
        XnBex = nbex(a_bc3, e_bc3);
        E1 const XIex0 = XEXT / BRI * (0.5 * IK * XnBex - IS);
        E const XISUB0 = XEXT * isub(a_bc3, e_bc3, Vsc3);
        if (EXMOD == 1.0 && IS.v > 0.0) {
            auto const w = L(ip.wex);
            auto const Vex = L(ip.Vex);
            E1 const vB = hyp(Vbc3 - Vex, 0.055);
            auto wE = [](auto const& k) { return mextram_ad::widen<E::lanes>(k); };
            Fex = vB.v != 0.0 ? w1(vB) / (wE(RCC) * (w1(XIex0) + XISUB0) + wE(w) + w1(vB)) : E(1.0);
        }
        XIex = Fex * w1(XIex0);
        XISUB = Fex * XISUB0;
    }
    r.ibr = IB3 + Iex;
    r.xibr = XIex;
    r.isub = ISUB;
    r.xisub = XISUB;
    r.ib3 = IB3;
    r.iex = Iex;
    r.xiex = XIex;
    if (!charges) {
        return r;
    }
    auto qex = [&](E1 const& vv, E1 const& nb) {
        E1 const a = (vv - VDC) / Vt1;
        E1 g(0.0);
        if (a.v > csExpLimit) {
            g = E1(1.926838135391761e19);
        } else if (a.v > -40.0) {
            E1 const e = mextram_ad::exp(a);
            g = 4.0 * e / (1.0 + mextram_ad::sqrt(1.0 + 4.0 * e));
        }
        return TAUratio * 0.5 * (Qepi0 * g + Qb0 * nb);
    };
    auto qtex = [&](E1 const& vv) {
        E1 const Vjcex = hexp2(vv, VFC, 0.1 * VDC);
        E1 const b = 1.0 - Vjcex / VDC;
        E1 const c = b.v != 0.0 ? 1.0 - gpow(b, 1.0 - PC) : E1(1.0);
        return (1.0 - XCJC) * CJC *
               ((1.0 - XP) * (VDC / (1.0 - PC) * c + BJC * (vv - Vjcex)) + XP * vv);
    };
    E1 const Qtex = (1.0 - XEXT) * qtex(Vb1c4);
    E1 const XQtex = XEXT * qtex(Vbc3);
    E1 Qex = qex(Vb1c4, nBex);
    E XQex(0.0);
    if (outer) {
        Qex *= 1.0 - XEXT;
        XQex = Fex * XEXT * w1(qex(Vbc3, XnBex));
    }
    r.qx = Qtex + Qex;
    r.xqx = w1(XQtex) + XQex;
    r.qtex = Qtex.v;
    r.xqtex = XQtex.v;
    r.qex = Qex.v;
    r.xqex = XQex.v;
    E1 const Vjs = hexp2(Vsc1, VFS, 0.1 * VDS);
    E1 const bq = 1.0 - Vjs / VDS;
    r.qts = CJS * (VDS / (1.0 - PS) * (1.0 - gpow(bq, 1.0 - PS)) + 2.0 * (Vsc1 - Vjs));
    return r;
}

template <bool Th>
void mextram_model::store(M& m, bool charges, double const* v, intrinsic<Th> const& a,
                          extrinsic<Th> const& b, double vstar) {
    auto& c = m.cells_;
    // A value and its partials, each as (cell, lane); a lane past the dual's last is the
    // temperature lane it does not carry: 0. The pairs are arguments, not a list, so that
    // every store is a plain one.
    auto put = [&](auto const& x, M::et_cell value, auto... parts) {
        c[value] = x.v;
        ((c[parts.first] = parts.second < x.d.size() ? x.d[parts.second] : 0.0), ...);
    };
    auto lane = [](M::et_cell cell, std::size_t k) {
        return std::pair<M::et_cell, std::size_t>(cell, k);
    };
    // Intrinsic currents; the Vb1b2 derivatives are stored against Vb1e1 and taken out of
    // the Vb2e1 one (Vb1b2 = Vb1e1 - Vb2e1).
    put(a.ic1c2, M::cell_I_IC1C2, lane(M::cell_dIC1C2_dVb2c1, kZ), lane(M::cell_dIC1C2_dVb2c2, kY),
        lane(M::cell_dIC1C2_dVT, kT));
    put(a.in, M::cell_I_IN, lane(M::cell_dIN_dVb2c1, kZ), lane(M::cell_dIN_dVb2c2, kY),
        lane(M::cell_dIN_dVb2e1, kX), lane(M::cell_dIN_dVT, kT));
    put(a.iavl, M::cell_I_IAVL, lane(M::cell_dIAVL_dVb2c1, kZ), lane(M::cell_dIAVL_dVb2c2, kY),
        lane(M::cell_dIAVL_dVb2e1, kX), lane(M::cell_dIAVL_dVT, kT));
    put(a.ibf, M::cell_I_IBF, lane(M::cell_dIBF_dVb2e1, kX), lane(M::cell_dIBF_dVb2c1, kZ),
        lane(M::cell_dIBF_dVb2c2, kY), lane(M::cell_dIBF_dVT, kT));
    put(a.ib1b2, M::cell_I_IB1B2, lane(M::cell_dIB1B2_dVb2c1, kZ), lane(M::cell_dIB1B2_dVb2c2, kY),
        lane(M::cell_dIB1B2_dVT, kT));
    c[M::cell_dIB1B2_dVb1e1] = a.ib1b2_dw;
    c[M::cell_dIB1B2_dVb2e1] = a.ib1b2.d[kX] - a.ib1b2_dw;
    put(a.sib1, M::cell_I_SIB1, lane(M::cell_dSIB1_dVT, kT));
    c[M::cell_dSIB1_dVb1e1] = a.sib1_dv;
    // Series resistances.
    auto const& es = m.es_;
    auto const& ip = m.ip_;
    auto resistor = [&](double volts, double inv, M::tvalue r, M::et_cell value, M::et_cell g,
                        M::et_cell gt) {
        c[value] = volts * inv;
        c[g] = inv;
        c[gt] = inv != 0.0 ? -volts * inv * inv * r.dt : 0.0;
    };
    resistor(-v[M::vC3C], ip.inv_rcc, es[M::esRCC], M::cell_I_RC, M::cell_dRCC_dVc3c,
             M::cell_dRCC_dVT);
    c[M::cell_dRCC_dVc3c] = -ip.inv_rcc;
    resistor(-v[M::vB1B], ip.inv_rbc, es[M::esRBC], M::cell_I_RB, M::cell_dRB_dVb1b,
             M::cell_dRB_dVT);
    c[M::cell_dRB_dVb1b] = -ip.inv_rbc;
    resistor(-v[M::vE1E], ip.inv_re, es[M::esRE], M::cell_I_RE, M::cell_dRE_dVe1e, M::cell_dRE_dVT);
    c[M::cell_dRE_dVe1e] = -ip.inv_re;
    double const c3c4 = m.vc3c4_;
    resistor(c3c4, ip.inv_rcblx, es[M::esRCBLX], M::cell_I_RCBLX, M::cell_dRCblx_dVb1c4,
             M::cell_dRCblx_dVT);
    c[M::cell_dRCblx_dVbc3] = -ip.inv_rcblx;
    c[M::cell_dRCblx_dVb1b] = -ip.inv_rcblx;
    double const c4c1 = m.vc4c1_;
    resistor(c4c1, ip.inv_rcbli, es[M::esRCBLI], M::cell_I_RCBLI, M::cell_dRCbli_dVb2c1,
             M::cell_dRCbli_dVT);
    c[M::cell_dRCbli_dVb1b2] = ip.inv_rcbli;
    c[M::cell_dRCbli_dVb1c4] = -ip.inv_rcbli;
    // Extrinsic currents.
    put(b.ibr, M::cell_I_IBR, lane(M::cell_dIBR_dVb1c4, kE0), lane(M::cell_dIBR_dVT, kET));
    put(b.xibr, M::cell_I_XIBR, lane(M::cell_dXIBR_dVbc3, kE0), lane(M::cell_dXIBR_dVsc3, kE1),
        lane(M::cell_dXIBR_dVT, kET));
    put(b.isf, M::cell_I_ISF, lane(M::cell_dISF_dVsc1, kE0), lane(M::cell_dISF_dVT, kET));
    put(b.isub, M::cell_I_ISUB, lane(M::cell_dISUB_dVb1c4, kE0), lane(M::cell_dISUB_dVsc4, kE1),
        lane(M::cell_dISUB_dVT, kET));
    put(b.xisub, M::cell_I_XISUB, lane(M::cell_dXISUB_dVbc3, kE0), lane(M::cell_dXISUB_dVsc3, kE1),
        lane(M::cell_dXISUB_dVT, kET));
    if (charges) {
        put(a.qbc, M::cell_Q_QBC, lane(M::cell_dQBC_dVb2c1, kZ), lane(M::cell_dQBC_dVb2c2, kY),
            lane(M::cell_dQBC_dVb2e1, kX), lane(M::cell_dQBC_dVT, kT));
        put(a.qbe, M::cell_Q_QBE, lane(M::cell_dQBE_dVb2c1, kZ), lane(M::cell_dQBE_dVb2c2, kY),
            lane(M::cell_dQBE_dVb2e1, kX), lane(M::cell_dQBE_dVT, kT));
        put(a.qb1b2, M::cell_Q_QB1B2, lane(M::cell_dQB1B2_dVb2c1, kZ),
            lane(M::cell_dQB1B2_dVb2c2, kY), lane(M::cell_dQB1B2_dVb2e1, kX),
            lane(M::cell_dQB1B2_dVT, kT));
        c[M::cell_dQB1B2_dVb1b2] = a.qb1b2_dw;
        put(a.sqte, M::cell_Q_SQTE, lane(M::cell_dSQTE_dVT, kT));
        c[M::cell_dSQTE_dVb1e1] = a.sqte_dv;
        put(b.qx, M::cell_Q_QX, lane(M::cell_dQX_dVb1c4, kE0), lane(M::cell_dQX_dVT, kET));
        put(b.xqx, M::cell_Q_XQX, lane(M::cell_dXQX_dVbc3, kE0), lane(M::cell_dXQX_dVsc3, kE1),
            lane(M::cell_dXQX_dVT, kET));
        put(b.qts, M::cell_Q_QTS, lane(M::cell_dQTS_dVsc1, kE0), lane(M::cell_dQTS_dVT, kET));
    }
    m.expVb2c2star_ = a.expVb2c2star.v;
    if (charges) {
        // The operating-point quantities in node terms.
        double const s = m.n_type() ? 1.0 : -1.0;
        m.op_ = {s * a.ib1,  s * a.ib2,   s * b.ib3.v,   s * b.iex.v, s * b.xiex.v, s * a.iqs,
                 a.xi_w,     s * vstar,   s * a.qe,      s * a.qte,   s * a.qbe_d,  s * a.qbc_d,
                 s * a.qtc,  s * a.qepi,  s * a.qb1b2.v, s * b.qtex,  s * b.xqtex,  s * b.qex,
                 s * b.xqex, s * b.qts.v, s * a.sqte.v};
    }
    m.noise_in_ = {a.icnoise, -a.iavl.v, a.ib1,    a.ib2,     a.izteb, b.ib3.v,
                   b.iex.v,   b.xiex.v,  b.isub.v, b.xisub.v, a.gem,   a.gb2};
}

namespace {

// The intrinsic and extrinsic partials in the fourteen branch voltages and the temperature.
constexpr std::size_t csIntrinsicMap[4] = {mextram::vB2E1, mextram::vB2C2, mextram::vB2C1,
                                           mextram::vT};
constexpr std::size_t csInnerMap[3] = {mextram::vB1C4, mextram::vSC4, mextram::vT};
constexpr std::size_t csOuterMap[3] = {mextram::vBC3, mextram::vSC3, mextram::vT};
// The substrate diode has no second voltage: its lane 1 is always 0.
constexpr std::size_t csSubstrateMap[3] = {mextram::vSC1, mextram::vSC1, mextram::vT};

} // namespace

namespace {

constexpr mextram::et_cell csPowerCells[mextram::csBranchVoltages] = {
    mextram::cell_dPTH_dVbc3,  mextram::cell_dPTH_dVb1b,  mextram::cell_dPTH_dVb1b2,
    mextram::cell_dPTH_dVb1c4, mextram::cell_dPTH_dVb1e1, mextram::cell_dPTH_dVb2c1,
    mextram::cell_dPTH_dVb2c2, mextram::cell_dPTH_dVb2e1, mextram::cell_dPTH_dVc3c,
    mextram::cell_dPTH_dVe1e,  mextram::cell_dPTH_dVsc1,  mextram::cell_dPTH_dVsc3,
    mextram::cell_dPTH_dVsc4,  mextram::cell_dPTH_dVT};

} // namespace

template <bool Th>
double mextram_model::power_value(M const& m, double const* v, intrinsic<Th> const& a,
                                  extrinsic<Th> const& b, double vstar) {
    auto const& es = m.es_;
    double const Vstar = vstar;
    auto inv_r = [&](M::et_element e) { return es[e].v != 0.0 ? 1.0 / es[e].v : 0.0; };
    double const Vc3c = v[M::vC3C], Ve1e = v[M::vE1E], Vb1b = v[M::vB1B], Vb2e1 = v[M::vB2E1],
                 Vb2c1 = v[M::vB2C1], Vb1b2 = v[M::vB1B2], Vb1c4 = v[M::vB1C4], Vbc3 = v[M::vBC3],
                 Vsc1 = v[M::vSC1];
    double const Vb1s = Vb2c1 + Vb1b2 - Vsc1;
    double const Vbs = Vb2c1 + Vb1b2 - Vb1b - Vsc1;
    double P = Vc3c * Vc3c * inv_r(M::esRCC) + Ve1e * Ve1e * inv_r(M::esRE) +
               Vb1b * Vb1b * inv_r(M::esRBC);
    if (es[M::esRCBLX].v != 0.0) {
        P += m.vc3c4_ * m.vc3c4_ * inv_r(M::esRCBLX);
    }
    if (es[M::esRCBLI].v != 0.0) {
        P += m.vc4c1_ * m.vc4c1_ * inv_r(M::esRCBLI);
    }
    P += (Vb2e1 - Vstar) * a.in.v + (Vstar - Vb2c1) * a.ic1c2.v + Vstar * a.iavl.v +
         Vb1b2 * a.ib1b2.v + Vb2e1 * a.ibf.v + (Vb2e1 + Vb1b2) * a.sib1.v + Vb1c4 * b.ibr.v +
         Vbc3 * b.xibr.v + Vsc1 * b.isf.v + Vb1s * b.isub.v + Vbs * b.xisub.v;
    return P;
}

template <bool Th, bool Wide>
void mextram_model::evaluate(M& m, bool charges, double gmin, double const* v, bool heat) {
    intrinsic<Th> const a = intrinsic_part<Th, Wide>(m, charges, gmin, v);
    extrinsic<Th> const b = extrinsic_part<Th>(m, charges, gmin, v);
    // The operating point (with charges) and the power without a solved thermal node read it.
    bool const thermal = Th && heat;
    double const star = a.expVb2c2star.v;
    double vstar = 0.0;
    if (charges || !thermal) {
        vstar = star > 0.0 ? m.phit_ * std::log(star) : v[M::vB2C2];
    }
    store<Th>(m, charges, v, a, b, vstar);
    if constexpr (Th) {
        if (heat) {
            thermal_cells(m, v, a, b);
            return;
        }
    }
    // Without the thermal node only the dissipated power's value is reported: its partials
    // would cost a quarter of the evaluation.
    auto& c = m.cells_;
    m.power_ = power_value<Th>(m, v, a, b, vstar);
    c[M::cell_I_PTH] = 0.0;
    for (M::et_cell cell : csPowerCells) {
        c[cell] = 0.0;
    }
    c[M::cell_dRTH_dVT] = 1.0;
    c[M::cell_I_RTH] = 0.0;
    c[M::cell_dCTH_dVT] = m.es_[M::esCTH].v;
    c[M::cell_Q_CTH] = 0.0;
}

void mextram_model::thermal_cells(M& m, double const* v, intrinsic<true> const& a,
                                  extrinsic<true> const& b) {
    auto& c = m.cells_;
    using D = Di<true>;
    using E = Ex<true>;
    auto const& es = m.es_;
    // The dissipated power and its partials in the fourteen branch voltages. First the series
    // resistors' v^2/r: (v + v)/r in the lanes of v (each +1 or -1), v^2 d(1/r)/dT in the
    // temperature's; the buried-layer voltages are the node differences, with the lanes of
    // their branch forms.
    std::array<double, M::csBranchVoltages> P{};
    auto inv_r = [](M::tvalue r, double& dt) {
        dt = r.v != 0.0 ? -r.dt / (r.v * r.v) : 0.0;
        return r.v != 0.0 ? 1.0 / r.v : 0.0;
    };
    double Pv = 0.0;
    {
        double dt_c = 0.0, dt_e = 0.0, dt_b = 0.0;
        double const gc = inv_r(es[M::esRCC], dt_c), ge = inv_r(es[M::esRE], dt_e),
                     gb = inv_r(es[M::esRBC], dt_b);
        double const xc = v[M::vC3C], xe = v[M::vE1E], xb = v[M::vB1B];
        Pv = (xc * xc) * gc + (xe * xe) * ge + (xb * xb) * gb;
        P[M::vC3C] = (xc + xc) * gc;
        P[M::vE1E] = (xe + xe) * ge;
        P[M::vB1B] = (xb + xb) * gb;
        P[M::vT] = (xc * xc) * dt_c + (xe * xe) * dt_e + (xb * xb) * dt_b;
    }
    if (es[M::esRCBLX].v != 0.0) {
        // Vc3c4 = Vb1c4 - Vbc3 - Vb1b.
        double dt = 0.0;
        double const g = inv_r(es[M::esRCBLX], dt);
        double const y = m.vc3c4_;
        Pv += (y * y) * g;
        P[M::vB1C4] += (y + y) * g;
        P[M::vBC3] += -(y + y) * g;
        P[M::vB1B] += -(y + y) * g;
        P[M::vT] += (y * y) * dt;
    }
    if (es[M::esRCBLI].v != 0.0) {
        // Vc4c1 = Vb2c1 + Vb1b2 - Vb1c4.
        double dt = 0.0;
        double const g = inv_r(es[M::esRCBLI], dt);
        double const z = m.vc4c1_;
        Pv += (z * z) * g;
        P[M::vB2C1] += (z + z) * g;
        P[M::vB1B2] += (z + z) * g;
        P[M::vB1C4] += -(z + z) * g;
        P[M::vT] += (z * z) * dt;
    }
    // The currents' terms, each formed on the lanes it has (the intrinsic transistor's, an
    // extrinsic region's, a few branch voltages) and summed into the fourteen in the order of
    // the terms: the sums of full-width duals, without their zero lanes.
    std::array<double, M::csBranchVoltages> S{};
    double Sv = 0.0;
    auto add_intrinsic = [&](D const& t) {
        Sv += t.v;
        for (std::size_t i = 0; i < 4; ++i) {
            S[csIntrinsicMap[i]] += t.d[i];
        }
    };
    auto add_extrinsic = [&](E const& t, std::size_t const(&map)[3]) {
        Sv += t.v;
        for (std::size_t i = 0; i < 3; ++i) {
            S[map[i]] += t.d[i];
        }
    };
    D Vt(m.phit_);
    Vt.d[kT] = m.phit_ / m.tk_;
    D const& star = a.expVb2c2star;
    D const Vb2e1 = D::variable(v[M::vB2E1], kX);
    D const Vstar = star.v > 0.0 ? Vt * mextram_ad::log(star) : D::variable(v[M::vB2C2], kY);
    add_intrinsic((Vb2e1 - Vstar) * a.in + (Vstar - D::variable(v[M::vB2C1], kZ)) * a.ic1c2 +
                  Vstar * a.iavl);
    // Vb1b2 times the pinched base's current (its Vb1b2 partial apart).
    double const w = v[M::vB1B2];
    Sv += w * a.ib1b2.v;
    S[M::vB1B2] += a.ib1b2.v + w * a.ib1b2_dw;
    for (std::size_t i = 0; i < 4; ++i) {
        S[csIntrinsicMap[i]] += w * a.ib1b2.d[i];
    }
    add_intrinsic(Vb2e1 * a.ibf);
    // (Vb2e1 + Vb1b2) times the side-wall current (its Vb1e1 partial apart).
    double const u = v[M::vB2E1] + w;
    Sv += u * a.sib1.v;
    S[M::vB2E1] += a.sib1.v + u * a.sib1.d[kX];
    S[M::vB2C2] += u * a.sib1.d[kY];
    S[M::vB2C1] += u * a.sib1.d[kZ];
    S[M::vT] += u * a.sib1.d[kT];
    S[M::vB1B2] += a.sib1.v;
    S[M::vB1E1] += u * a.sib1_dv;
    add_extrinsic(E::variable(v[M::vB1C4], kE0) * b.ibr, csInnerMap);
    add_extrinsic(E::variable(v[M::vBC3], kE0) * b.xibr, csOuterMap);
    add_extrinsic(E::variable(v[M::vSC1], kE0) * b.isf, csSubstrateMap);
    // Vb1s = Vb2c1 + Vb1b2 - Vsc1 times the inner substrate current, Vbs = Vb1s - Vb1b times
    // the outer one.
    double const vb1s = v[M::vB2C1] + w - v[M::vSC1];
    Sv += vb1s * b.isub.v;
    S[M::vB2C1] += b.isub.v;
    S[M::vB1B2] += b.isub.v;
    S[M::vSC1] += -b.isub.v;
    for (std::size_t i = 0; i < 3; ++i) {
        S[csInnerMap[i]] += vb1s * b.isub.d[i];
    }
    double const vbs = v[M::vB2C1] + w - v[M::vB1B] - v[M::vSC1];
    Sv += vbs * b.xisub.v;
    S[M::vB2C1] += b.xisub.v;
    S[M::vB1B2] += b.xisub.v;
    S[M::vB1B] += -b.xisub.v;
    S[M::vSC1] += -b.xisub.v;
    for (std::size_t i = 0; i < 3; ++i) {
        S[csOuterMap[i]] += vbs * b.xisub.d[i];
    }
    Pv += Sv;
    for (std::size_t k = 0; k < M::csBranchVoltages; ++k) {
        P[k] += S[k];
    }
    m.power_ = Pv;
    double const VT = v[M::vT];
    double const RTH = es[M::esRTH].v;
    double const CTH = es[M::esCTH].v;
    // The thermal cells are in node terms: a p-type device's branch voltages are the negated
    // node differences.
    double const s = m.n_type() ? 1.0 : -1.0;
    c[M::cell_I_PTH] = -Pv;
    for (std::size_t k = 0; k < M::csBranchVoltages; ++k) {
        c[csPowerCells[k]] = -P[k] * (k == M::vT ? 1.0 : s);
    }
    c[M::cell_dRTH_dVT] = 1.0 / RTH;
    c[M::cell_I_RTH] = VT / RTH;
    c[M::cell_dCTH_dVT] = CTH;
    c[M::cell_Q_CTH] = CTH * VT;
}

// The equations flattened into one function per instruction set. With AVX2 every operation
// takes three registers (no copies for SSE2's two-register forms) and a dual of three or four
// partials is worked in one 256-bit operation (mextram_dual.h); no fused multiply-add (the file is
// built without contraction and the target adds none), so both builds give the same bits.
// Flattened, the AVX2 build's copies of the helpers stay inside its own function, where the linker
// cannot hand them to the other build's callers.
namespace {

// The two bodies differ in Wide alone: flatten inlines only what a body calls itself.
[[gnu::flatten]] void equations(mextram& m, bool selfheating, bool charges, double gmin,
                                double const* v, bool heat) {
    if (selfheating) {
        mextram_model::evaluate<true, false>(m, charges, gmin, v, heat);
    } else {
        mextram_model::evaluate<false, false>(m, charges, gmin, v, false);
    }
}

[[gnu::flatten, gnu::target("avx2")]] void equations_avx2(mextram& m, bool selfheating,
                                                          bool charges, double gmin,
                                                          double const* v, bool heat) {
    if (selfheating) {
        mextram_model::evaluate<true, true>(m, charges, gmin, v, heat);
    } else {
        mextram_model::evaluate<false, true>(m, charges, gmin, v, false);
    }
}

} // namespace

bool glMextramWide = __builtin_cpu_supports("avx2");

// ---- the evaluation driver -------------------------------------------------------------------

void mextram::evaluate_dcq(bool with_charges, double* x,
                           voltaic::devices::device_input const& input) {
    double const s = n_type() ? 1.0 : -1.0;
    // is_selfheating() from the card's values as preprocessing cached them: every change of the
    // card or the instance (sweeps, alters, reduction, temperature) preprocesses again before
    // the next evaluation, and the card's typed store costs a look-up at each one.
    bool const selfheating = cached_card(evMod_rth) > 0.0 && inst_int_values_[evHeat] > 0;
    bool const heat = selfheating && (input.mode_flags & 0x40U) == 0;
    auto diff = [&](std::uint64_t a, std::uint64_t b) { return s * (x[n_[a]] - x[n_[b]]); };
    // The node slots of each branch voltage, looked up once.
    static auto const slots = [] {
        std::array<std::pair<std::uint8_t, std::uint8_t>, csBranchVoltages> t{};
        for (std::size_t k = 0; k < csBranchVoltages; ++k) {
            t[k] = volt_nodes(static_cast<et_volt>(k));
        }
        return t;
    }();
    std::array<double, csBranchVoltages> raw{};
    for (std::size_t k = 0; k + 1 < csBranchVoltages; ++k) {
        raw[k] = diff(slots[k].first, slots[k].second);
    }
    raw[vT] = heat ? x[n_[csDT]] : 0.0;
    std::array<double, csBranchVoltages> v = raw;
    bool limited = false;
    bool const limiting = (input.mode_flags & 0x1U) != 0;
    if (limiting) {
        double const vcrit = ip_.V_CHECK;
        double const vcrit_s = ip_.V_CHECK_S;
        // limit_pnj leaves a voltage within 2·Vt of its last value as it is (its first test,
        // made here as well): a junction that has settled costs no call.
        auto junction = [&](et_volt k, double crit) {
            if (std::fabs(v[k] - ob_[k]) > 2.0 * phit_) {
                limit_pnj(v[k], ob_[k], phit_, crit, limited);
            }
        };
        junction(vB2E1, vcrit);
        junction(vB1E1, vcrit);
        if (limited) {
            v[vB1B2] = v[vB1E1] - v[vB2E1];
        }
        junction(vB2C2, vcrit);
        junction(vB2C1, vcrit);
        junction(vSC1, vcrit_s);
        junction(vB1C4, vcrit);
        junction(vBC3, vcrit);
        if (heat && limit_temp(v[vT], ob_[vT], 2.0)) {
            limited = true;
        }
    }
    // The buried-layer voltages from the node differences (the same as their branch forms,
    // without the round-off of adding three voltages), moved as limiting moved those.
    auto moved = [&](et_volt k) { return v[k] - raw[k]; };
    vc3c4_ = diff(csC3, csC4) + moved(vB1C4) - moved(vBC3) - moved(vB1B);
    vc4c1_ = diff(csC4, csC1) + moved(vB1B2) + moved(vB2C1) - moved(vB1C4);
    double const tk = inst_values_[evTemp] + v[vT] + 273.15;
    double const trk = cached_card(evMod_tnom) + 273.15;
    // The scaling is rebuilt from the card at every evaluation; at the temperature of the
    // last one it would give the same values bit for bit.
    if (tk != tk_ || trk != trk_) {
        bool clipped = false;
        int_par_temp_rise(tk, trk, evClipSilent, clipped);
    }
    double const gmin = input.device_gmin;
    // A thermal node's column reads the temperature derivatives even while it is held (heat
    // false); without one nothing does.
    if (glMextramWide) {
        equations_avx2(*this, selfheating, with_charges, gmin, v.data(), heat);
    } else {
        equations(*this, selfheating, with_charges, gmin, v.data(), heat);
    }
    ob_ = v;
    if (limited) {
        // Every current moves back to the solution along its stored derivatives; the thermal
        // cells are in node terms.
        for (reservation const& r : reservations()) {
            if (r.kind != voltaic::stamp_id::nonlinear_static || r.target == cellNone ||
                r.form == evPair || r.volt >= csBranchVoltages || !holds(r.condition)) {
                continue;
            }
            double delta = v[r.volt] - raw[r.volt];
            bool const thermal = r.target == cell_I_PTH || r.target == cell_I_RTH;
            if (thermal && r.volt != vT) {
                delta *= s;
            }
            if (delta != 0.0) {
                cells_[r.target] -= cells_[r.cell] * delta;
            }
        }
    }
    status_ = limited ? (status_ | 1U) : (status_ & ~1U);
    if (s < 0.0) {
        for (et_cell c :
             {cell_I_RC,       cell_I_RCBLX,    cell_I_RCBLI,    cell_I_RB,       cell_I_RE,
              cell_I_IC1C2,    cell_I_IN,       cell_I_IAVL,     cell_I_IBF,      cell_I_IB1B2,
              cell_I_SIB1,     cell_I_IBR,      cell_I_XIBR,     cell_I_ISF,      cell_I_ISUB,
              cell_I_XISUB,    cell_dRCC_dVT,   cell_dRCblx_dVT, cell_dRCbli_dVT, cell_dRB_dVT,
              cell_dRE_dVT,    cell_dIC1C2_dVT, cell_dIN_dVT,    cell_dIAVL_dVT,  cell_dIBF_dVT,
              cell_dIB1B2_dVT, cell_dSIB1_dVT,  cell_dIBR_dVT,   cell_dXIBR_dVT,  cell_dISF_dVT,
              cell_dISUB_dVT,  cell_dXISUB_dVT}) {
            cells_[c] = -cells_[c];
        }
        if (with_charges) {
            for (et_cell c : {cell_Q_QBC, cell_Q_QBE, cell_Q_QB1B2, cell_Q_SQTE, cell_Q_QX,
                              cell_Q_XQX, cell_Q_QTS, cell_dQBC_dVT, cell_dQBE_dVT, cell_dQB1B2_dVT,
                              cell_dSQTE_dVT, cell_dQX_dVT, cell_dXQX_dVT, cell_dQTS_dVT}) {
                cells_[c] = -cells_[c];
            }
        }
    }
}

} // namespace voltaic::plugin::device
