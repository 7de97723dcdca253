#include "granite/util/math.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

namespace granite::util::math {

namespace {

// The one generator of the process. It lives in this library, not in header code, so that
// every module that links the library shares it.
struct shared_generator {
    std::mutex lock;
    std::mt19937 engine; // default seed 5489
};

shared_generator& generator() {
    static shared_generator gen;
    return gen;
}

// A uniform double in [0, 1) with 53 random bits from two 32-bit words (the reference
// Mersenne-Twister recipe genrand_res53). The caller holds the lock.
double uniform53(std::mt19937& engine) {
    std::uint32_t const a = engine() >> 5; // 27 bits
    std::uint32_t const b = engine() >> 6; // 26 bits
    return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) *
           (1.0 / 9007199254740992.0);
}

} // namespace

double runiform(double lower, double upper) {
    if (!(lower < upper)) {
        return lower;
    }
    double u = 0.0;
    {
        auto& gen = generator();
        std::lock_guard<std::mutex> const guard(gen.lock);
        u = uniform53(gen.engine);
    }
    // The weighted form cannot overflow for bounds of opposite sign near the double range.
    double const value = lower * (1.0 - u) + upper * u;
    if (value >= upper) {
        return std::nextafter(upper, lower);
    }
    return value < lower ? lower : value;
}

double rnormal(double mean, double deviation) {
    if (!(deviation >= 0.0)) {
        return mean;
    }
    double u1 = 0.0;
    double u2 = 0.0;
    {
        auto& gen = generator();
        std::lock_guard<std::mutex> const guard(gen.lock);
        u1 = 1.0 - uniform53(gen.engine); // (0, 1]: the logarithm stays finite
        u2 = uniform53(gen.engine);
    }
    double const z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * std::numbers::pi * u2);
    return mean + deviation * z;
}

void rseed(std::uint32_t seed) {
    auto& gen = generator();
    std::lock_guard<std::mutex> const guard(gen.lock);
    gen.engine.seed(seed);
}

double round(double x, std::uint64_t n) {
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    double const e = std::floor(std::log10(std::fabs(x)));
    double const k = static_cast<double>(n) - 1.0 - e; // s = 10^k
    // A negative k is applied as a division by an exact power, which is the same formula
    // without the rounding error of an inexact 10^k.
    if (k >= 0.0) {
        double const s = std::pow(10.0, k);
        double const scaled = x * s;
        if (!std::isfinite(s) || !std::isfinite(scaled)) {
            return x;
        }
        return std::floor(scaled + 0.5) / s;
    }
    double const d = std::pow(10.0, -k);
    if (!std::isfinite(d)) {
        return std::floor(x * std::pow(10.0, k) + 0.5);
    }
    return std::floor(x / d + 0.5) * d;
}

double interp1(double x1, double y1, double x2, double y2, double x) {
    if (x1 == x2) {
        return y1;
    }
    return y1 + (x - x1) * (y2 - y1) / (x2 - x1);
}

double get_x_at_y(double x1, double y1, double x2, double y2, double y) {
    if (y1 == y2) {
        return x1;
    }
    return x1 + (y - y1) * (x2 - x1) / (y2 - y1);
}

namespace {

std::complex<double> interpolate_ma(double x0, std::complex<double> y0, double x1,
                                    std::complex<double> y1, double x, bool limited) {
    if (x0 == x1) {
        return y0;
    }
    double const t = (x - x0) / (x1 - x0);
    double magnitude = std::abs(y0) + t * (std::abs(y1) - std::abs(y0));
    double const p0 = std::arg(y0);
    double delta = std::arg(y1) - p0;
    if (limited) {
        magnitude = std::max(magnitude, 0.0);
    } else {
        delta = std::remainder(delta, 2.0 * std::numbers::pi); // unwrap into [-pi, pi]
    }
    double const phase = p0 + t * delta;
    // Written out rather than std::polar, whose magnitude must not be negative: unclipped
    // extrapolation may give one.
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

} // namespace

std::complex<double> cinterp1_ma(double x0, std::complex<double> y0, double x1,
                                 std::complex<double> y1, double x) {
    return interpolate_ma(x0, y0, x1, y1, x, false);
}

std::complex<double> cinterp1_ma_limit(double x0, std::complex<double> y0, double x1,
                                       std::complex<double> y1, double x) {
    return interpolate_ma(x0, y0, x1, y1, x, true);
}

void window_tukey(double* w, std::size_t n, double ratio) {
    if (n == 0) {
        return;
    }
    if (n == 1 || ratio <= 0.0) {
        for (std::size_t k = 0; k < n; ++k) {
            w[k] = 1.0;
        }
        return;
    }
    double const alpha = std::min(ratio, 1.0);
    double const last = static_cast<double>(n - 1);
    for (std::size_t k = 0; k < n; ++k) {
        double const x = static_cast<double>(k) / last;
        double value = 1.0;
        if (x < alpha / 2.0) {
            value = 0.5 * (1.0 + std::cos(2.0 * std::numbers::pi / alpha * (x - alpha / 2.0)));
        } else if (x > 1.0 - alpha / 2.0) {
            value =
                0.5 * (1.0 + std::cos(2.0 * std::numbers::pi / alpha * (x - 1.0 + alpha / 2.0)));
        }
        w[k] = value;
    }
}

} // namespace granite::util::math
