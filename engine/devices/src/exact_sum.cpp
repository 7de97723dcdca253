#include "voltaic/devices/exact_sum.h"

#include <cmath>
#include <cstddef>

namespace voltaic::devices {

void exact_sum::add(double term)
{
    if (!std::isfinite(term)) {
        special_ += term;
        has_special_ = true;
        return;
    }
    // Two-sum of the running term with every partial; the exact low parts stay as partials.
    std::size_t kept = 0;
    double x = term;
    for (double y : partials_) {
        if (std::fabs(x) < std::fabs(y)) {
            double const t = x;
            x = y;
            y = t;
        }
        double const hi = x + y;
        double const lo = y - (hi - x);
        if (lo != 0.0) {
            partials_[kept++] = lo;
        }
        x = hi;
    }
    partials_.resize(kept);
    if (!std::isfinite(x)) {
        special_ += x;
        has_special_ = true;
        return;
    }
    partials_.push_back(x);
}

exact_sum& exact_sum::operator+=(exact_sum const& other)
{
    if (this == &other) {
        exact_sum const copy = other;
        return *this += copy;
    }
    for (double p : other.partials_) {
        add(p);
    }
    if (other.has_special_) {
        special_ += other.special_;
        has_special_ = true;
    }
    return *this;
}

double exact_sum::value() const
{
    if (has_special_) {
        return special_;
    }
    if (partials_.empty()) {
        return 0.0;
    }
    // From the largest partial down, until a rounding error shows; then round half to even
    // by looking at the sign of the next partial.
    std::size_t n = partials_.size();
    double hi = partials_[--n];
    double lo = 0.0;
    while (n > 0) {
        double const x = hi;
        double const y = partials_[--n];
        hi = x + y;
        double const yr = hi - x;
        lo = y - yr;
        if (lo != 0.0) {
            break;
        }
    }
    if (n > 0 && ((lo < 0.0 && partials_[n - 1] < 0.0) || (lo > 0.0 && partials_[n - 1] > 0.0))) {
        double const y = lo * 2.0;
        double const x = hi + y;
        double const yr = x - hi;
        if (y == yr) {
            hi = x;
        }
    }
    return hi;
}

} // namespace voltaic::devices
