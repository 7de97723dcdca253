// Point thinning by deviation from the chord between the last kept point and the next one,
// measured in coordinates normalised to the local value range.
//
// This is the library's own copy of the framework's deviation filter over vectors (the SDF
// library links no other deliverable).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sgdfapi::detail {

// Moves the kept points, in order, to the front of both vectors and returns their count; the
// vectors keep their sizes. With at most two points nothing changes.
template <typename T>
std::uint32_t filter_signal_deviation(double tolerance, std::vector<T>& x, std::vector<T>& y) {
    std::size_t const n = std::min(x.size(), y.size());
    if (n <= 2) {
        return static_cast<std::uint32_t>(n);
    }
    double const limit = tolerance * tolerance;
    std::size_t kept = 1; // point 0
    for (std::size_t j = 1; j + 1 < n; ++j) {
        T const xl = x[kept - 1];
        T const yl = y[kept - 1];
        T const xj = x[j];
        T const yj = y[j];
        T const xn = x[j + 1];
        T const yn = y[j + 1];
        T const lo = std::min({yl, yj, yn});
        T const hi = std::max({yl, yj, yn});
        double const range = static_cast<double>(hi) - static_cast<double>(lo);
        if (range == 0.0) {
            continue;
        }
        double const inverse = 1.0 / range;
        double const a = (static_cast<double>(yl) - static_cast<double>(lo)) * inverse;
        double const b = (static_cast<double>(yj) - static_cast<double>(lo)) * inverse;
        double const c = (static_cast<double>(yn) - static_cast<double>(lo)) * inverse;
        if (a == c && a == b) {
            continue;
        }
        T const dx = xj - xl;
        T const span = xn - xl;
        double const t = static_cast<double>(dx) / static_cast<double>(span);
        bool keep = false;
        if (!std::isfinite(t)) {
            keep = true; // repeated X values: no chord to measure against, so the point stays
        } else {
            double const d1 = (b - a) * (b - a) + t * t;
            double const s = (c - a) * (c - a) + 1.0;
            double const d2 = (1.0 - t) * (1.0 - t) + (c - b) * (c - b);
            double const q = (s + d1 - d2) / (2.0 * std::sqrt(s));
            keep = std::fabs(d1 - q * q) > limit;
        }
        if (keep) {
            x[kept] = xj;
            y[kept] = yj;
            ++kept;
        }
    }
    x[kept] = x[n - 1];
    y[kept] = y[n - 1];
    ++kept;
    return static_cast<std::uint32_t>(kept);
}

} // namespace sgdfapi::detail
