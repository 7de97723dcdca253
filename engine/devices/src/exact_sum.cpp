/*
 * Sums doubles without intermediate rounding: a finite term is split into 32-bit digits and added
 * to an array of signed 64-bit limbs, and value() rounds once at the end. Carries stay in the
 * limbs until the count of unmoved terms reaches its limit, which keeps the limbs from
 * overflowing. Infinities and NaNs go to a separate double that, once used, alone decides the
 * result.
 */
#include "voltaic/devices/exact_sum.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace voltaic::devices {

namespace {

constexpr std::uint64_t csDigitMask = 0xffffffffULL;
constexpr std::uint64_t csNegativeZero = 0x8000000000000000ULL;
constexpr int csUnitExponent = -1074; // the weight of digit 0's lowest bit is 2^-1074

// Moves every limb's carry into the next: limbs 0 to n-2 end in [0, 2^32), the last keeps
// the sign of the whole.
template <std::size_t N> void carry(std::array<std::int64_t, N>& limbs) {
    for (std::size_t k = 0; k + 1 < N; ++k) {
        // A limb of -1 gives c = -1, so the digit becomes 2^32 - 1 and the next limb loses 1.
        std::int64_t const c = limbs[k] >> 32; // floor division: the digit stays non-negative
        limbs[k] -= c * (std::int64_t{1} << 32);
        limbs[k + 1] += c;
    }
}

} // namespace

void exact_sum::add(double term) {
    auto const bits = std::bit_cast<std::uint64_t>(term);
    auto const biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0x7ff) {
        // Plain addition gives the usual outcome: opposite infinities make a NaN, and it stays
        // one.
        special_ += term;
        has_special_ = true;
        return;
    }
    any_term_ = true;
    // Compared by bits, since -0.0 == 0.0 holds; value() returns -0.0 only if no other finite term
    // came.
    only_negative_zeros_ = only_negative_zeros_ && bits == csNegativeZero;
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    // term = ±mantissa · 2^(position - 1074)
    int position = 0;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        // 1.0 has biased exponent 1023: position 1022, hence digit 31 and shift 30. A subnormal
        // has no hidden bit and stays at position 0.
        position = biased - 1;
    }
    auto const digit = static_cast<std::size_t>(position >> 5);
    int const shift = position & 31;
    std::uint64_t const low = mantissa << shift; // the shifted mantissa's bits 0 to 63 ...
    // Shifting a 64-bit value by 64 is undefined, hence the case for shift 0.
    std::uint64_t const high = shift == 0 ? 0 : mantissa >> (64 - shift); // ... and 64 to 84
    auto const d0 = static_cast<std::int64_t>(low & csDigitMask);
    auto const d1 = static_cast<std::int64_t>(low >> 32);
    auto const d2 = static_cast<std::int64_t>(high);
    if ((bits >> 63) != 0) {
        limbs_[digit] -= d0;
        limbs_[digit + 1] -= d1;
        limbs_[digit + 2] -= d2;
    } else {
        limbs_[digit] += d0;
        limbs_[digit + 1] += d1;
        limbs_[digit + 2] += d2;
    }
    if (++unmoved_ >= csTermsBeforeCarry)
        move_carries();
}

void exact_sum::move_carries() {
    carry(limbs_);
    unmoved_ = 1; // the digits are now as large as after one term
}

exact_sum& exact_sum::operator+=(exact_sum const& other) {
    if (this == &other) {
        // Without the copy, moving the carries here would also change the operand.
        exact_sum const copy = other;
        return *this += copy;
    }
    // The counts add up like the limbs do. Moving this side's carries may be enough; if not, the
    // const operand is moved in a copy.
    if (unmoved_ + other.unmoved_ >= csTermsBeforeCarry) {
        move_carries();
        if (unmoved_ + other.unmoved_ >= csTermsBeforeCarry) {
            exact_sum moved = other;
            moved.move_carries();
            return *this += moved;
        }
    }
    for (std::size_t k = 0; k < limbs_.size(); ++k)
        limbs_[k] += other.limbs_[k];
    unmoved_ += other.unmoved_;
    if (other.any_term_) {
        only_negative_zeros_ = only_negative_zeros_ && other.only_negative_zeros_;
        any_term_ = true;
    }
    if (other.has_special_) {
        special_ += other.special_;
        has_special_ = true;
    }
    return *this;
}

double exact_sum::value() const {
    if (has_special_) {
        return special_;
    }
    // Carrying a copy leaves the sum untouched, so more terms can follow.
    std::array<std::int64_t, csLimbs> digits = limbs_;
    carry(digits);
    bool const negative = digits.back() < 0;
    if (negative) {
        for (std::int64_t& d : digits)
            d = -d;
        // Negation made the lower digits zero or negative; this carry brings them back to [0,
        // 2^32), so that they can be read as plain bits.
        carry(digits);
    }
    std::size_t top = digits.size();
    while (top > 0 && digits[top - 1] == 0)
        --top;
    if (top == 0) {
        return any_term_ && only_negative_zeros_ ? -0.0 : 0.0;
    }
    // The magnitude has `length` bits; it is rounded to its top 53.
    int const length = 32 * static_cast<int>(top - 1) +
                       std::bit_width(static_cast<std::uint64_t>(digits[top - 1]));
    auto bits_from = [&](int from) { // 64 bits of the magnitude from bit `from` (>= 0) up
        auto const k = static_cast<std::size_t>(from >> 5);
        int const offset = from & 31;
        auto at = [&](std::size_t i) {
            return i < digits.size() ? static_cast<std::uint64_t>(digits[i]) : 0;
        };
        std::uint64_t const window = at(k) | (at(k + 1) << 32);
        // At a non-zero offset 64 bits span three digits: offset 4 takes 60 bits from the first
        // two and 4 from the third.
        return offset == 0 ? window : (window >> offset) | (at(k + 2) << (64 - offset));
    };
    double magnitude = 0.0;
    if (length <= 53) {
        magnitude = std::ldexp(static_cast<double>(bits_from(0)), csUnitExponent); // exact
    } else {
        int const from = length - 64 > 0 ? length - 64 : 0;
        // Puts the leading bit at bit 63 in either case: a length of 60 is shifted left by 4.
        std::uint64_t const window = bits_from(from) << (from == 0 ? 64 - length : 0);
        bool sticky = false;
        if (from > 0) {
            auto const k = static_cast<std::size_t>(from >> 5);
            // Sticky records whether a set bit lies below the window, which tells an exact tie
            // from slightly more than half.
            for (std::size_t i = 0; i < k && !sticky; ++i)
                sticky = digits[i] != 0;
            sticky = sticky || (static_cast<std::uint64_t>(digits[k]) &
                                ((std::uint64_t{1} << (from & 31)) - 1)) != 0;
        }
        std::uint64_t kept = window >> 11;
        std::uint64_t const rest = window & 0x7ff;
        // Half to even: 0x400 is exactly half of the last kept bit, so a true tie goes up only
        // when kept is odd.
        if (rest > 0x400 || (rest == 0x400 && (sticky || (kept & 1) != 0)))
            ++kept; // may reach 2^53: still exact
        // No second rounding: more than 53 bits means at least 2^-1021, a normal number. A sum too
        // large for a double becomes infinity.
        magnitude = std::ldexp(static_cast<double>(kept), length - 53 + csUnitExponent);
    }
    return negative ? -magnitude : magnitude;
}

} // namespace voltaic::devices
