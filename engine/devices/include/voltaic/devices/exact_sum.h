// A sum of doubles kept exactly, as a short list of non-overlapping partial sums (Shewchuk,
// "Adaptive precision floating-point arithmetic", 1997; the partials scheme of Python's fsum).
// Adding is exact and merging two sums is exact, so the rounded value does not depend on the
// order of the terms: a parallel fold over visitor copies gives the same bits whatever the
// scheduler split, and the same bits as a serial walk.
//
// Infinite and NaN terms are kept apart and added plainly; they decide the value when present.
// A partial that overflows while the exact sum would still be finite also ends as infinity
// (sums of physical quantities never come near 1e308).
#pragma once

#include <vector>

namespace voltaic::devices {

class exact_sum {
public:
    exact_sum() = default;

    void add(double term);
    exact_sum& operator+=(double term)
    {
        add(term);
        return *this;
    }
    exact_sum& operator+=(exact_sum const& other);

    // The exact sum rounded to the nearest double (ties to even); 0.0 for no terms.
    [[nodiscard]] double value() const;

private:
    std::vector<double> partials_; // increasing magnitude, non-overlapping
    double special_ = 0.0;         // the plain sum of the infinite and NaN terms
    bool has_special_ = false;
};

// The registry's fold of visitor copies holding exact sums.
inline void merge_visitor_return(exact_sum& into, exact_sum const& copy)
{
    into += copy;
}

} // namespace voltaic::devices
