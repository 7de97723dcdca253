#include "wavxapi/signal.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Two times are the same time when they differ by less than this (tested in double also for
// floats, on their single-precision difference).
constexpr double csSameTime = 1e-14;

template <class T> bool same_time(T a, T b) {
    T const d = a - b;
    return std::fabs(static_cast<double>(d)) < csSameTime;
}

// The squared tolerance of a thinning, with the bounds of the screen in deviates(): a point
// whose screened distance lies above keep_above deviates, one below drop_below does not; a
// bound that is not a number never decides.
struct deviation_limit {
    double limit;
    double keep_above;
    double drop_below;
};

// The screen's bounds lie 2^-44 plus 2^-48 of the limit (about 512 and 32 units in the last
// place of 1) beyond the limit, more than the rounding of both computations (see deviates()).
// Beyond 2^100 the products could overflow; below 2^-40 a drop bound would not be positive.
deviation_limit limit_of(double tolerance) {
    double const limit = tolerance * tolerance;
    double const none = std::numeric_limits<double>::quiet_NaN();
    deviation_limit l{limit, none, none};
    if (limit >= 0.0 && limit <= 0x1p100)
        l.keep_above = limit * (1.0 + 0x1p-48) + 0x1p-44;
    if (limit >= 0x1p-40 && limit <= 0x1p100)
        l.drop_below = limit * (1.0 - 0x1p-48) - 0x1p-44;
    return l;
}

// Time differences and value ranges the screen takes: its products stay normal and finite.
constexpr double csScreenLow = 0x1p-200;
constexpr double csScreenHigh = 0x1p200;

// The formula of deviates(), out of line so that the screen in front of it inlines into the
// thinning's loop (nearly every point of a smooth signal is decided there).
template <class T>
[[gnu::noinline]] bool deviates_by_formula(T yl, T yp, T yn, T lo, double range, T to_p, T to_n,
                                           double limit) {
    double const scale = 1.0 / range;
    double const vl = (static_cast<double>(yl) - static_cast<double>(lo)) * scale;
    double const vp = (static_cast<double>(yp) - static_cast<double>(lo)) * scale;
    double const vn = (static_cast<double>(yn) - static_cast<double>(lo)) * scale;
    double const u = static_cast<double>(to_p) / static_cast<double>(to_n);
    double const ln2 = (vn - vl) * (vn - vl) + 1.0;                   // side l-n, squared
    double const lp2 = (vp - vl) * (vp - vl) + u * u;                 // side l-p
    double const pn2 = (1.0 - u) * (1.0 - u) + (vn - vp) * (vn - vp); // side p-n
    double const along = (ln2 + lp2 - pn2) / (2.0 * std::sqrt(ln2));  // projection of l-p on l-n
    double const off2 = std::fabs(lp2 - along * along);               // squared distance from l-n
    return off2 > limit;
}

// Whether point p lies farther than sqrt(limit) from the chord l-n, measured with the times
// scaled to 0..1 over the chord and the values to 0..1 over the range of the three points.
// A flat triple, or a chord of no duration, gives no finite distance and does not deviate.
// For floats the extremes and the time differences are single precision, the rest double.
//
// For doubles a screen without divisions or root decides first when it can be sure of what the
// formula below computes. Take A = xp - xl and B = xn - xl as computed (both use them) and
// R = hi - lo exactly, U = A / B, P = (yp - yl) / R, W = (yn - yl) / R: the exact distance is
// D = (P - U W)^2 / (1 + W^2) = C^2 / K with C = (yp - yl) B - A (yn - yl) and
// K = B^2 (R^2 + (yn - yl)^2); C' and K' are the screen's roundings of them. The screen takes
// only 0 <= A <= B and B, R in [2^-200, 2^200] (finite, no overflow; any underflow costs below
// 2^-1000 of the products it is compared with); anything else, or a value that is not a
// number, passes to the formula. Then U is in [0, 1], |P|, |W| <= 1 and each value the formula
// scales to 0..1 is off by at most 4.01u (u = 2^-53). Following the roundings through the
// formula (absolute errors: the differences 9.03u, their squares 19.1u, the three sides 21.2u,
// 24.2u and 26.2u, their sum 79.8u; the root 11.62u relative; the projection 57.8u, its square
// 165.6u) gives |off2 - D| < 200u. In the screen |C' - C| <= 6.0003u R B, so
// |C'^2 / (R B)^2 - D (1 + W^2)| < 29u, and K' = K (1 + k) with |k| <= 6.001u, 7.002u with the
// product by a bound. Hence C'^2 > keep_above K' gives D > keep_above (1 - 7.002u) - 29u >=
// limit (1 + 22u) + 482u, so off2 > limit; and C'^2 < drop_below K' gives
// D < drop_below (1 + 7.002u) + 29u, so off2 <= limit (1 - 23u) - 282u < limit. Fused
// multiply-adds would only remove roundings.
template <class T>
inline bool deviates(T xl, T yl, T xp, T yp, T xn, T yn, deviation_limit const& limit) {
    T const lo = std::min({yp, yl, yn});
    T const hi = std::max({yp, yl, yn});
    double const range = static_cast<double>(hi) - static_cast<double>(lo);
    if (range == 0.0) {
        return false;
    }
    T const to_p = xp - xl;
    T const to_n = xn - xl;
    if constexpr (std::is_same_v<T, double>) {
        if (to_n >= csScreenLow && to_n <= csScreenHigh && to_p >= 0.0 && to_p <= to_n &&
            range >= csScreenLow && range <= csScreenHigh) {
            double const rise_p = yp - yl;
            double const rise_n = yn - yl;
            double const cross = rise_p * to_n - to_p * rise_n;
            double const cross2 = cross * cross;
            double const norm = to_n * to_n * (range * range + rise_n * rise_n);
            if (cross2 > limit.keep_above * norm) {
                return true;
            }
            if (cross2 < limit.drop_below * norm) {
                return false;
            }
        }
    }
    return deviates_by_formula(yl, yp, yn, lo, range, to_p, to_n, limit.limit);
}

// The points dropped since the last kept one, relative to it, with their upper and lower convex
// hulls. For a chord of slope s the largest vertical distance of any of them from the chord is
// found on the hulls by bisection. When each dropped point lies within the chord's value range
// that distance decides the tolerance test exactly (the local range is then the chord's rise),
// so long smooth or straight stretches cost a logarithm per point instead of a pass over the
// stretch; otherwise the points are measured one by one.
class dropped_points {
public:
    struct point {
        double a; // time since the last kept point
        double b; // value relative to the last kept point
    };

    void clear() {
        upper_.clear();
        lower_.clear();
        ordered_ = true;
        count_ = 0;
    }

    void add(double a, double b) {
        ++count_;
        if (!ordered_) {
            return;
        }
        if (!std::isfinite(a) || !std::isfinite(b) || (!upper_.empty() && a < upper_.back().a)) {
            ordered_ = false; // times not ascending: the hulls no longer answer
            return;
        }
        push(upper_, {a, b}, 1.0);
        push(lower_, {a, b}, -1.0);
    }

    [[nodiscard]] std::size_t count() const { return count_; }

    // The largest |b - s a| over the dropped points, or -1 when the hulls cannot tell.
    [[nodiscard]] double largest_offset(double s) const {
        if (!ordered_ || upper_.empty() || !std::isfinite(s)) {
            return -1.0;
        }
        double const above = extreme(upper_, s, 1.0);
        double const below = extreme(lower_, s, -1.0);
        return std::max(above, -below);
    }

private:
    // side 1: upper hull (largest b), side -1: lower hull.
    static void push(std::vector<point>& hull, point p, double side) {
        if (!hull.empty() && hull.back().a == p.a) {
            if (side * (p.b - hull.back().b) <= 0.0) {
                return;
            }
            hull.pop_back();
        }
        while (hull.size() >= 2) {
            point const& o = hull[hull.size() - 2];
            point const& m = hull.back();
            double const cross = (m.a - o.a) * (p.b - o.b) - (m.b - o.b) * (p.a - o.a);
            if (side * cross < 0.0) {
                break;
            }
            hull.pop_back();
        }
        hull.push_back(p);
    }

    // The extreme of b - s a along one hull: the first vertex whose next edge no longer rises
    // (upper) or falls (lower) faster than s.
    static double extreme(std::vector<point> const& hull, double s, double side) {
        std::size_t lo = 0;
        std::size_t hi = hull.size() - 1;
        while (lo < hi) {
            std::size_t const mid = (lo + hi) / 2;
            point const& p = hull[mid];
            point const& q = hull[mid + 1];
            if (side * ((q.b - p.b) - s * (q.a - p.a)) > 0.0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return hull[lo].b - s * hull[lo].a;
    }

    std::vector<point> upper_;
    std::vector<point> lower_;
    bool ordered_ = true;
    std::size_t count_ = 0;
};

// Above this many dropped points a chord the hulls cannot accept keeps its point instead of
// measuring every dropped point again, which bounds the work per point on signals whose
// stretches overshoot their chords (noise under a coarse tolerance).
constexpr std::size_t csExactCheckLimit = 256;

// How many points screen_keeps() takes at a time.
constexpr std::uint32_t csScreenBatch = 64;

// For the points k = k0 + i, i < csScreenBatch (k0 >= 1, k0 + csScreenBatch < n): 1 where the
// screen of deviates() finds that point k deviates from the chord from point k - 1 to point
// k + 1, else 0. That is the chord a point is measured against when the point before it stays,
// as nearly every point of a finely resolved signal does. Such a point then deviates: the
// formula agrees with the screen whenever the screen decides, whatever the roundings of this
// loop (see deviates()). Where a value is not a number or infinite no comparison here holds, so
// that the order in which the three values' minimum and maximum are taken does not matter.
// Returns whether every one of them deviates (the usual batch), so that the caller need not
// look at each. Free of branches and of dependences between points, so that the compiler takes
// several at once: two, or four or eight where the processor has the wider registers (copies
// made for them, chosen at load time; the widest may fuse multiply-adds, which only removes
// roundings: the screen's decisions stay certain).
[[gnu::target_clones("avx512f", "avx2", "default")]] bool
screen_keeps(double const* __restrict x, double const* __restrict y, std::uint32_t k0,
             double keep_above, double* __restrict keeps) {
    double const* const xs = x + (k0 - 1);
    double const* const ys = y + (k0 - 1);
    std::uint64_t every = ~std::uint64_t{0};
    for (std::size_t i = 0; i < csScreenBatch; ++i) {
        double const xl = xs[i];
        double const yl = ys[i];
        double const yp = ys[i + 1];
        double const yn = ys[i + 2];
        double const lo_lp = yl < yp ? yl : yp;
        double const lo = yn < lo_lp ? yn : lo_lp;
        double const hi_lp = yl > yp ? yl : yp;
        double const hi = yn > hi_lp ? yn : hi_lp;
        double const range = hi - lo;
        double const to_p = xs[i + 1] - xl;
        double const to_n = xs[i + 2] - xl;
        double const rise_p = yp - yl;
        double const rise_n = yn - yl;
        double const cross = rise_p * to_n - to_p * rise_n;
        double const cross2 = cross * cross;
        double const norm = to_n * to_n * (range * range + rise_n * rise_n);
        bool const off_chord = (to_n >= csScreenLow) & (to_n <= csScreenHigh) & (to_p >= 0.0) &
                               (to_p <= to_n) & (range >= csScreenLow) & (range <= csScreenHigh) &
                               (cross2 > keep_above * norm);
        keeps[i] = off_chord ? 1.0 : 0.0;
        every &= off_chord ? ~std::uint64_t{0} : 0;
    }
    return every != 0;
}

// The body of every form. Writes go to indices below every input index still to be read, so
// the output may be the input. While every point so far stays nothing is written (the output
// would be the input): the kept points are copied out at the first point dropped, and at the
// end only when `fill_when_all_kept`; otherwise a return of n means the outputs are untouched.
template <class T>
std::uint32_t filter_deviation(double tolerance, std::uint32_t n, T const* x, T const* y, T* x_out,
                               T* y_out, bool fill_when_all_kept) {
    auto copy_out = [&](std::uint32_t from, std::uint32_t to) {
        if (x_out != x) {
            std::copy(x + from, x + to, x_out + from);
        }
        if (y_out != y) {
            std::copy(y + from, y + to, y_out + from);
        }
    };
    if (n < 3) {
        if (fill_when_all_kept) {
            copy_out(0, n);
        }
        return n;
    }
    // True while kept == k: every point before k stays, none is written yet.
    bool all_kept = true;
    deviation_limit const limit = limit_of(tolerance);
    double const accept = std::sqrt(limit.limit) * std::sqrt(2.0) * (1.0 - 1e-9);
    dropped_points dropped;
    std::uint32_t kept = 1; // the first point stays where it is
    std::uint32_t last = 0; // input index of the last kept point
    // Doubles: screen_keeps() of the points batch .. batch_end - 1, computed when the point
    // before the first of them had stayed, from inputs not yet written over (the output stays
    // below the point read, and where the point before another stays, it holds its own value).
    double keeps[csScreenBatch];
    bool batch_keeps_all = false;
    std::uint32_t batch = 0;
    std::uint32_t batch_end = 0;
    for (std::uint32_t k = 1; k + 1 < n; ++k) {
        if constexpr (std::is_same_v<T, double>) {
            if (last + 1 == k && k >= batch_end && k + csScreenBatch < n) {
                batch_keeps_all = screen_keeps(x, y, k, limit.keep_above, keeps);
                batch = k;
                batch_end = k + csScreenBatch;
            }
            if (last + 1 == k && k < batch_end && keeps[k - batch] != 0.0) {
                // These points stay, each measured from the one before it, as below.
                std::uint32_t run = k == batch && batch_keeps_all ? batch_end : k + 1;
                while (run < batch_end && keeps[run - batch] != 0.0) {
                    ++run;
                }
                if (!all_kept) {
                    std::memmove(x_out + kept, x + k, sizeof(T) * (run - k));
                    std::memmove(y_out + kept, y + k, sizeof(T) * (run - k));
                }
                kept += run - k;
                last = run - 1;
                k = run - 1;
                continue;
            }
        }
        // The last kept point, where it stands in the input (and its copy in the output).
        T const xl = x[last];
        T const yl = y[last];
        T const xn = x[k + 1];
        T const yn = y[k + 1];
        bool keep = deviates(xl, yl, x[k], y[k], xn, yn, limit);
        if (!keep && dropped.count() > 0) {
            // Dropping this point stretches the chord over every point dropped since the last
            // kept one: each of them must still lie within the tolerance of the new chord.
            double const rise = static_cast<double>(yn) - static_cast<double>(yl);
            double const offset =
                dropped.largest_offset(rise / (static_cast<double>(xn) - static_cast<double>(xl)));
            if (offset < 0.0 || offset > accept * std::fabs(rise)) {
                if (dropped.count() > csExactCheckLimit) {
                    keep = true;
                } else {
                    for (std::uint32_t d = last + 1; d < k && !keep; ++d) {
                        keep = deviates(xl, yl, x[d], y[d], xn, yn, limit);
                    }
                }
            }
        }
        if (keep) {
            if (!all_kept) {
                T const xk = x[k];
                T const yk = y[k];
                x_out[kept] = xk;
                y_out[kept] = yk;
            }
            ++kept;
            last = k;
            dropped.clear();
        } else {
            if (all_kept) {
                copy_out(0, kept);
                all_kept = false;
            }
            dropped.add(static_cast<double>(x[k]) - static_cast<double>(xl),
                        static_cast<double>(y[k]) - static_cast<double>(yl));
        }
    }
    if (all_kept) {
        if (fill_when_all_kept) {
            copy_out(0, n);
        }
        return n;
    }
    x_out[kept] = x[n - 1];
    y_out[kept] = y[n - 1];
    return kept + 1;
}

} // namespace

namespace granite::output {

template <class T>
std::uint32_t filter_signal_deviation(double tolerance, std::uint32_t n, T* x, T* y) {
    return filter_deviation<T>(tolerance, n, x, y, x, y, false);
}

std::uint32_t filter_signal_deviation(double tolerance, std::uint32_t n, double const* x,
                                      double const* y, double* x_out, double* y_out) {
    return filter_deviation<double>(tolerance, n, x, y, x_out, y_out, true);
}

std::uint32_t filter_signal_deviation_or_keep(double tolerance, std::uint32_t n, double const* x,
                                              double const* y, double* x_out, double* y_out) {
    return filter_deviation<double>(tolerance, n, x, y, x_out, y_out, false);
}

bool deviates_from_chord(double tolerance, double xl, double yl, double xp, double yp, double xn,
                         double yn) {
    return deviates(xl, yl, xp, yp, xn, yn, limit_of(tolerance));
}

template WAVX_API std::uint32_t filter_signal_deviation<double>(double, std::uint32_t, double*,
                                                                double*);
template WAVX_API std::uint32_t filter_signal_deviation<float>(double, std::uint32_t, float*,
                                                               float*);

} // namespace granite::output

namespace marl {

namespace {

// The end step of both resamplings: a grid whose next time falls just short of stop after the
// data ended gets stop itself, with the last value.
template <class T>
int finish(int n, T const* y, double stop, T t, std::int64_t room, int k, T* xo, T* yo) {
    if (n >= 1 && k < room && stop > static_cast<double>(t) &&
        (stop - static_cast<double>(t)) / std::fabs(stop) < 1e-6) {
        xo[k] = static_cast<T>(stop);
        yo[k] = y[n - 1];
        ++k;
    }
    return k;
}

template <class T> T next_time(T t, double step) {
    return static_cast<T>(static_cast<double>(t) + step);
}

template <class T> T lagrange_value(T t, T x0, T y0, T x1, T y1, T x2, T y2) {
    if (same_time(t, x0)) {
        return y0;
    }
    if (same_time(t, x1)) {
        return y1;
    }
    if (same_time(t, x2)) {
        return y2;
    }
    if (same_time(x0, x1) && same_time(x1, x2)) {
        return (y0 + y1 + y2) * static_cast<T>(1.0 / 3.0);
    }
    if (same_time(x0, x1)) {
        return y1 + (t - x1) * (y2 - y1) / (x2 - x1);
    }
    if (t < x1 || same_time(x1, x2)) {
        return y0 + (t - x0) * (y1 - y0) / (x1 - x0);
    }
    return y0 * (t - x1) * (t - x2) / ((x0 - x1) * (x0 - x2)) +
           y1 * (t - x0) * (t - x2) / ((x1 - x0) * (x1 - x2)) +
           y2 * (t - x0) * (t - x1) / ((x2 - x0) * (x2 - x1));
}

} // namespace

std::int64_t resample_room(double start, double stop, double step) {
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(stop)) {
        return 0;
    }
    double const points = std::ceil((stop - start) / step) + 1.0;
    // Beyond 2^28 points (2 GiB of doubles per array) the caller's room is not to be trusted.
    if (!(points >= 1.0) || points > 268435456.0) {
        return 0;
    }
    return static_cast<std::int64_t>(points);
}

template <class T>
int apply_lagrange_interpolation(int n, T const* x, T const* y, double start, double stop,
                                 double step, T* xo, T* yo) {
    std::int64_t const room = resample_room(start, stop, step);
    if (room == 0 || start > stop || n < 1) {
        return 0;
    }
    int k = 0;
    T t = static_cast<T>(start);
    for (int i = 0;;) {
        T const x0 = x[i];
        T const y0 = y[i];
        T const x1 = i + 1 < n ? x[i + 1] : x0;
        T const y1 = i + 1 < n ? y[i + 1] : y0;
        T const x2 = i + 2 < n ? x[i + 2] : x1;
        T const y2 = i + 2 < n ? y[i + 2] : y1;
        // The window of the third-last point is the last full one: it runs on up to stop.
        while (k < room && static_cast<double>(t) <= stop && (t <= x2 || i == n - 3)) {
            xo[k] = t;
            yo[k] = lagrange_value(t, x0, y0, x1, y1, x2, y2);
            ++k;
            t = next_time(t, step);
        }
        if (i == n - 3) {
            break;
        }
        ++i;
        if (static_cast<double>(t) > stop || i >= n) {
            break;
        }
    }
    return finish(n, y, stop, t, room, k, xo, yo);
}

template <class T>
int interpolate_signal(et_interp_type kind, int n, T const* x, T const* y, double start,
                       double stop, double step, T* xo, T* yo) {
    if (kind == interp_lagrange) {
        return apply_lagrange_interpolation(n, x, y, start, stop, step, xo, yo);
    }
    std::int64_t const room = resample_room(start, stop, step);
    if (kind != interp_linear || room == 0 || n < 1) {
        return 0;
    }
    int k = 0;
    T t = static_cast<T>(start);
    for (int j = 0; j + 1 < n; ++j) {
        T const xa = x[j];
        T const xb = x[j + 1];
        T const ya = y[j];
        T const yb = y[j + 1];
        while (t <= xb && static_cast<double>(t) <= stop && k < room) {
            T v;
            if (same_time(xa, xb)) {
                v = (ya + yb) * static_cast<T>(0.5);
            } else if (same_time(t, xa)) {
                v = ya;
            } else if (same_time(t, xb)) {
                v = yb;
            } else {
                v = ya + (t - xa) / (xb - xa) * (yb - ya);
            }
            xo[k] = t;
            yo[k] = v;
            ++k;
            t = next_time(t, step);
        }
    }
    return finish(n, y, stop, t, room, k, xo, yo);
}

template WAVX_API int interpolate_signal<double>(et_interp_type, int, double const*, double const*,
                                                 double, double, double, double*, double*);
template WAVX_API int interpolate_signal<float>(et_interp_type, int, float const*, float const*,
                                                double, double, double, float*, float*);
template WAVX_API int apply_lagrange_interpolation<double>(int, double const*, double const*,
                                                           double, double, double, double*,
                                                           double*);
template WAVX_API int apply_lagrange_interpolation<float>(int, float const*, float const*, double,
                                                          double, double, float*, float*);

} // namespace marl

namespace wavxapi {

namespace {

// Signal s at time t, between its points p and q.
template <class T> T value_between(T const* xs, T const* ys, int p, int q, T t) {
    if (same_time(xs[p], xs[q])) {
        return (ys[p] + ys[q]) * static_cast<T>(0.5);
    }
    if (same_time(t, xs[p])) {
        return ys[p];
    }
    if (same_time(t, xs[q])) {
        return ys[q];
    }
    return ys[p] + (ys[q] - ys[p]) * ((t - xs[p]) / (xs[q] - xs[p]));
}

} // namespace

template <class T>
int sum_array(T* xo, T* yo, int n1, T const* x1, T const* y1, int n2, T const* x2, T const* y2) {
    if (n1 < 1 || n2 < 1) {
        return 0;
    }
    int i = 0;
    int j = 0;
    int k = 0;
    while (i < n1 && j < n2) {
        T const a = x1[i];
        T const b = x2[j];
        if (a < b) {
            xo[k] = a;
            yo[k] = y1[i] + (j > 0 ? value_between(x2, y2, j - 1, j, a) : static_cast<T>(0));
            ++i;
        } else if (a > b) {
            xo[k] = b;
            yo[k] = y2[j] + (i > 0 ? value_between(x1, y1, i - 1, i, b) : static_cast<T>(0));
            ++j;
        } else { // equal times, or a time that is not a number
            xo[k] = a;
            yo[k] = y1[i] + y2[j];
            ++i;
            ++j;
        }
        ++k;
    }
    return k;
}

template WAVX_API int sum_array<double>(double*, double*, int, double const*, double const*, int,
                                        double const*, double const*);
template WAVX_API int sum_array<float>(float*, float*, int, float const*, float const*, int,
                                       float const*, float const*);

} // namespace wavxapi
