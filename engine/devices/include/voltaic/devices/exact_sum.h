// A sum of doubles kept exactly: every finite double is a whole multiple of 2^-1074 (the
// smallest subnormal), so the finite terms are summed as one fixed-point integer of such
// units, in 32-bit digits held in signed 64-bit limbs. Adding a term touches three limbs and
// moves no carries (a limb takes 2^29 terms before they must move); merging two sums adds
// their limbs. Adding and merging are exact, so the rounded value does not depend on the
// order of the terms: a parallel fold over visitor copies gives the same bits whatever the
// scheduler split, and the same bits as a serial walk.
//
// Infinite and NaN terms are kept apart and added plainly; they decide the value when present.
// The value is the exact sum rounded to the nearest double (ties to even): infinity only when
// that rounding overflows, whatever the partial sums on the way. An exact zero is -0.0 when
// every term was -0.0, otherwise +0.0, as a plain sum in that order would give.
#pragma once

#include "voltaic/base/export.h"

#include <array>
#include <cstdint>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API exact_sum {
public:
    exact_sum() = default;

    void add(double term);
    exact_sum& operator+=(double term) {
        add(term);
        return *this;
    }
    exact_sum& operator+=(exact_sum const& other);

    // The exact sum rounded to the nearest double (ties to even); 0.0 for no terms.
    [[nodiscard]] double value() const;

    // Digits: terms reach bit 2045 + 84 of the units, and 2^29 of them carry 29 bits more.
    static constexpr int csLimbs = 68;
    static constexpr std::uint32_t csTermsBeforeCarry = 1U << 29;

private:
    void move_carries();

    std::array<std::int64_t, csLimbs> limbs_{}; // digit k weighs 2^(32k - 1074)
    std::uint32_t unmoved_ = 0;                 // terms added since the carries last moved
    bool any_term_ = false;
    bool only_negative_zeros_ = true;
    double special_ = 0.0; // the plain sum of the infinite and NaN terms
    bool has_special_ = false;
};

// The registry's fold of visitor copies holding exact sums.
inline void merge_visitor_return(exact_sum& into, exact_sum const& copy) {
    into += copy;
}

} // namespace voltaic::devices
