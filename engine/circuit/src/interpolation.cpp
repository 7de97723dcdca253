/*
 * Fits a shape-preserving piecewise cubic through n points and evaluates it together with its
 * slope. check_error validates the abscissas and, if they pass, fills the slopes in d, so it must
 * succeed before eval is called. eval picks the interval and leaves its results in value and
 * slope.
 */
#include "voltaic/circuit/interpolation.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace voltaic::solver {

interpolation::~interpolation() {
    if (n == 0)
        return;
    delete[] x;
    delete[] f;
    delete[] d;
}

bool interpolation::check_error() {
    return pchip_check_error();
}

bool interpolation::pchip_check_error() {
    if (n < 2) {
        std::cout << "size must be > 2" << std::endl;
        return false;
    }
    for (std::uint64_t i = 0; i + 1 < n; ++i)
        if (x[i] >= x[i + 1]) {
            std::cout << "x must in increasing order: " << x[i] << " >= " << x[i + 1] << std::endl;
            return false;
        }
    pchip_init();
    return true;
}

// Compares two signs rather than returning one: 1 for equal, -1 for opposite, 0 if either is zero
// or NaN.
double interpolation::pchip_sign(double a, double b) {
    if (a == 0.0 || b == 0.0 || std::isnan(a) || std::isnan(b))
        return 0.0;
    return (a > 0) == (b > 0) ? 1.0 : -1.0;
}

void interpolation::pchip_init() {
    double h1 = x[1] - x[0];
    double del1 = (f[1] - f[0]) / h1;
    if (n == 2) {
        d[0] = d[1] = del1;
        return;
    }
    double h2 = x[2] - x[1];
    double del2 = (f[2] - f[1]) / h2;
    double hs = h1 + h2;

    // Three-point formula at the first point, kept shape-preserving.
    d[0] = ((h1 + hs) / hs) * del1 - (h1 / hs) * del2;
    // With h1 = h2 = 1, del1 = 1 and del2 = -4 the formula gives 3.5, which the limit cuts to 3. A
    // slope whose sign differs from the first secant becomes 0.
    if (pchip_sign(d[0], del1) <= 0)
        d[0] = 0.0;
    else if (pchip_sign(del1, del2) < 0 && std::fabs(d[0]) > std::fabs(3 * del1))
        d[0] = 3 * del1;

    for (std::uint64_t i = 1; i + 1 < n; ++i) {
        if (i > 1) {
            h1 = h2;
            h2 = x[i + 1] - x[i];
            hs = h1 + h2;
            del1 = del2;
            del2 = (f[i + 1] - f[i]) / h2;
        }
        d[i] = 0.0;
        // Only where the data are strictly monotone across the point (else a flat extremum).
        if (pchip_sign(del1, del2) > 0) {
            // A weighted harmonic mean: for equal spacing and secants 1 and 3 both weights are 0.5
            // and d[i] is 1 / (0.5/3 + 0.5) = 1.5. Dividing by hi keeps the ratios within 1 in
            // magnitude.
            double w1 = (hs + h1) / (3 * hs);
            double w2 = (hs + h2) / (3 * hs);
            double hi = std::max(std::fabs(del1), std::fabs(del2));
            double lo = std::min(std::fabs(del1), std::fabs(del2));
            d[i] = lo / (w1 * (del1 / hi) + w2 * (del2 / hi));
        }
    }

    // After the loop h1, h2, del1 and del2 describe the last two intervals, so this mirrors the
    // first point.
    auto last = n - 1;
    d[last] = -(h2 / hs) * del1 + ((h2 + hs) / hs) * del2;
    if (pchip_sign(d[last], del2) <= 0)
        d[last] = 0.0;
    else if (pchip_sign(del1, del2) < 0 && std::fabs(d[last]) > std::fabs(3 * del2))
        d[last] = 3 * del2;
}

void interpolation::eval(double xv) {
    pchip_eval(xv);
}

void interpolation::pchip_eval(double xv) {
    // Outside the data the end value holds and the slope is zero.
    if (xv < x[0]) {
        value = f[0];
        slope = 0.0;
        return;
    }
    if (xv > x[n - 1]) {
        value = f[n - 1];
        slope = 0.0;
        return;
    }
    // A point on an abscissa belongs to the interval that ends there; a NaN falls through
    // to the last interval (and yields NaN).
    std::uint64_t i = n - 2;
    if (xv <= x[1]) {
        i = 0;
    } else {
        for (std::uint64_t k = 2; k < n; ++k)
            if (xv <= x[k]) {
                i = k - 1;
                break;
            }
    }
    pchip_cubic_eval(x[i], x[i + 1], f[i], f[i + 1], d[i], d[i + 1], xv);
}

void interpolation::pchip_cubic_eval(double xa, double xb, double fa, double fb, double da,
                                     double db, double xv) {
    double t = xv - xa;
    double h = xb - xa;
    // The coefficients in t make value and slope equal fb and db at t = h, so neighbouring pieces
    // join with a common slope.
    double delta = (fb - fa) / h;
    double c1 = (da - delta) / h;
    double c2 = (db - delta) / h;
    double a2 = -(2 * c1 + c2);
    double a3 = (c1 + c2) / h;
    value = fa + t * (da + t * (a2 + t * a3));
    slope = da + t * (2 * a2 + 3 * a3 * t);
}

} // namespace voltaic::solver
