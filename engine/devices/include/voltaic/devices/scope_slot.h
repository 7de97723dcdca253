// Where a device keeps its instance scope: one word for the scope it owns or, once it has
// released the scope, for the parent that scope had. Most devices of a large circuit release
// their scope after init and need no more than that parent; the two never coexist, so they
// share the word (a parent is told by its low bit: scopes are word-aligned).
//
// While a device that will release its scope is set up, the slot may borrow a scope another
// holder owns (the expander's reused record) instead of moving it into one of its own: a
// heap scope made, filled and freed again per device cost more than the rest of the hand-over.
// A borrowed scope is told by the second bit. Released, dropped or taken over (own_borrowed),
// it is left empty, as a scope moved away from is: its holder finds it as it would after
// handing it over. It must be one of those before its holder reuses it.
#pragma once

#include "voltaic/base/export.h"

#include <granite/params/scope.h>

#include <cstdint>
#include <memory>

namespace voltaic::devices {

class VOLTAIC_SOLVER_API scope_slot {
public:
    scope_slot() noexcept = default;
    scope_slot(scope_slot const&) = delete;
    scope_slot& operator=(scope_slot const&) = delete;
    ~scope_slot() { drop(); }

    // The held scope, owned or borrowed, or null (none made yet, or released).
    [[nodiscard]] granite::scope* held() const noexcept {
        return (word_ & csParentBit) != 0
                   ? nullptr
                   : reinterpret_cast<granite::scope*>(word_ & ~csBorrowedBit);
    }
    [[nodiscard]] bool borrowed() const noexcept { return (word_ & csBorrowedBit) != 0; }
    // The parent of the scope, held or released.
    [[nodiscard]] granite::scope const* parent() const noexcept {
        if ((word_ & csParentBit) != 0 || word_ == 0) {
            return reinterpret_cast<granite::scope const*>(word_ & ~csParentBit);
        }
        return reinterpret_cast<granite::scope const*>(word_ & ~csBorrowedBit)->get_parent();
    }
    // The owned scope, made empty (with the kept parent) when there is none.
    granite::scope& hold() {
        if (granite::scope* s = held()) {
            return *s;
        }
        auto made = std::make_unique<granite::scope>();
        made->set_parent(parent());
        word_ = reinterpret_cast<std::uintptr_t>(made.release());
        return *held();
    }
    // Holds s, which stays its holder's (any scope held before is dropped).
    void borrow(granite::scope& s) noexcept {
        drop();
        word_ = reinterpret_cast<std::uintptr_t>(&s) | csBorrowedBit;
    }
    // A borrowed scope becomes one of the slot's own, its entries and parent moved over (the
    // owner's is left empty); an owned or no scope stays as it is.
    void own_borrowed() {
        if (!borrowed()) {
            return;
        }
        granite::scope* const lent = held();
        auto made = std::make_unique<granite::scope>(std::move(*lent));
        word_ = reinterpret_cast<std::uintptr_t>(made.release());
    }
    // Drops the held scope, keeping its parent.
    void release() noexcept {
        if (granite::scope* s = held()) {
            keep_parent(s->get_parent());
        }
    }
    // Drops any owned scope and keeps only this parent.
    void keep_parent(granite::scope const* p) noexcept {
        drop();
        word_ = reinterpret_cast<std::uintptr_t>(p) | csParentBit;
    }

private:
    static constexpr std::uintptr_t csParentBit = 1;
    static constexpr std::uintptr_t csBorrowedBit = 2;
    static_assert(alignof(granite::scope) > 2, "the two low bits of a scope's address are free");

    // Frees an owned scope, empties a borrowed one; the word is rewritten by the caller.
    void drop() noexcept {
        if (borrowed()) {
            granite::scope const emptied(std::move(*held()));
        } else {
            delete held();
        }
    }

    std::uintptr_t word_ = 0; // 0: no scope and no parent
};

} // namespace voltaic::devices
