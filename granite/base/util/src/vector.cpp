/*
 * Elementwise arithmetic, norms, checks and extrapolation over plain arrays of doubles, with the
 * element count passed in by the caller. No length is checked, so each pointer must cover n
 * elements. An n of 0 writes nothing and makes the queries return 0 or true. Some loops overwrite
 * their output while others accumulate into it, and the latter need it initialised first.
 */
#include "granite/util/vector.h"

#include <cmath>

namespace granite::util::vector {

void add(double* out, double const* a, double alpha, double const* b, double beta, double const* c,
         double gamma, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = alpha * a[i] + beta * b[i] + gamma * c[i];
    }
}

void add(double* dest, double const* a, double const* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dest[i] = a[i] + b[i];
    }
}

void add(double* dest, double const* a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dest[i] += a[i];
    }
}

void add(double* dest, double const* a, double f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dest[i] += f * a[i];
    }
}

// Accumulates the difference into out, unlike the three-array sub, which overwrites it.
void add_diff(double* out, double const* a, double const* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] += a[i] - b[i];
    }
}

void sub(double* x, double const* a, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        x[i] -= a[i];
    }
}

void sub(double* out, double const* a, double const* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = a[i] - b[i];
    }
}

void scale(double* x, double f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        x[i] *= f;
    }
}

void abs(double* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = std::fabs(x[i]);
    }
}

double norm_2(double const* a, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += a[i] * a[i];
    }
    return std::sqrt(sum);
}

double norm_inf(double const* x, std::size_t n) {
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(x[i])) {
            return x[i]; // a plain max would drop NaN, hiding a failed solution
        }
        largest = std::fmax(largest, std::fabs(x[i]));
    }
    return largest;
}

std::size_t max(double const* x, std::size_t n) {
    std::size_t best = 0;
    // Comparing with NaN is false, so found is what lets the first real number replace a NaN at
    // index 0. For {NaN, 2, 5, 5} the result is 2, the first of the equal maxima. An empty or
    // all-NaN array gives 0.
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::isnan(x[i])) {
            continue;
        }
        if (!found || x[i] > x[best]) {
            best = i;
            found = true;
        }
    }
    return best;
}

bool is_finite(double const* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i])) {
            return false;
        }
    }
    return true;
}

void extrapolate(double* out, double h0, double const* a, double h1, double const* b,
                 std::size_t n) {
    // Line through b and a carried h0 past a, where h1 is the nonzero distance from b to a. Equal
    // steps give r = 1 and 2a - b.
    double const r = h0 / h1;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = (1.0 + r) * a[i] - r * b[i];
    }
}

void extrapolate(double* out, double h0, double const* a, double h1, double const* b, double h2,
                 double const* c, std::size_t n) {
    // Lagrange weights for the parabola through a, b and c, with h1 from b to a and h2 from c to
    // b. Steps of 1 give 3, -3 and 1; the sum of 1 reproduces constant data.
    double const l1 = (h0 + h1) * (h0 + h1 + h2) / (h1 * (h1 + h2));
    double const l2 = -h0 * (h0 + h1 + h2) / (h1 * h2);
    double const l3 = h0 * (h0 + h1) / (h2 * (h1 + h2));
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = l1 * a[i] + l2 * b[i] + l3 * c[i];
    }
}

} // namespace granite::util::vector
