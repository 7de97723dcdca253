// The value slot and the kind of a stamp entry kept in one word, read through two views of it:
// the entry's `value` behaves as the slot's address, its `kind` as the stamp kind.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/stamp_id.h"

#include <cstdint>

namespace voltaic::solver {

// The slot's address takes the low 48 bits (a user-space address of the 64-bit machines the
// simulator runs on), the kind the high 16, signed: a circuit holds a few entries per device,
// and the word saves one of each entry's eight-byte slots.
struct VOLTAIC_SOLVER_API slot_word {
    static constexpr unsigned csKindShift = 48;
    static constexpr std::uint64_t csAddressMask = (std::uint64_t{1} << csKindShift) - 1;

    // The word of a slot and a kind; std::length_error for an address beyond 48 bits or a kind
    // beyond 16 (no device reserves one).
    [[nodiscard]] static std::uint64_t pack(double* slot, stamp_id::et_kind kind);
    [[nodiscard]] static double* slot_of(std::uint64_t word) {
        return reinterpret_cast<double*>(word & csAddressMask);
    }
    [[nodiscard]] static stamp_id::et_kind kind_of(std::uint64_t word) {
        return static_cast<stamp_id::et_kind>(static_cast<std::int16_t>(word >> csKindShift));
    }
};

// The value view: the slot's address (null for none).
struct VOLTAIC_SOLVER_API slot_view {
    std::uint64_t word;

    [[nodiscard]] double* get() const { return slot_word::slot_of(word); }
    // NOLINTNEXTLINE(google-explicit-constructor): used wherever the address is
    operator double*() const { return get(); }
    double& operator*() const { return *get(); }
};

// The kind view.
struct VOLTAIC_SOLVER_API kind_view {
    std::uint64_t word;

    // NOLINTNEXTLINE(google-explicit-constructor): used wherever the kind is
    operator stamp_id::et_kind() const { return slot_word::kind_of(word); }
};

} // namespace voltaic::solver
