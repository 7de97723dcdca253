// The Mextram model equations and their numerical helpers. The helpers first: an exponential
// and a power that stay finite (and say when they had to replace a result), the smooth maximum
// with 0, the smooth lower and upper limits, the ideal diode and the critical voltage of
// junction limiting. Each switches between algebraically equal forms so that no difference of
// large numbers occurs. The overflow flag is the caller's own int: nothing here keeps state.
#include "voltaic/devpack_mextram/mextram.h"

#include <granite/util/math.h>

#include <algorithm>
#include <cmath>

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

double mextram::hypf(double x, double eps, double& d) {
    d = MUT_dhypdx(x, eps);
    return MUT_hyp(x, eps);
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
