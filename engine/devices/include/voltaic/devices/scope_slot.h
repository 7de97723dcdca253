// Where a device keeps its instance scope: one word for the scope it owns or, once it has
// released the scope, for the parent that scope had. Most devices of a large circuit release
// their scope after init and need no more than that parent; the two never coexist, so they
// share the word (a parent is told by its low bit: scopes are word-aligned).
#pragma once

#include <granite/scope.h>

#include <cstdint>
#include <memory>

namespace voltaic::devices {

class scope_slot {
public:
    scope_slot() noexcept = default;
    scope_slot(scope_slot const&) = delete;
    scope_slot& operator=(scope_slot const&) = delete;
    ~scope_slot() { delete held(); }

    // The owned scope, or null (none made yet, or released).
    [[nodiscard]] granite::scope* held() const noexcept
    {
        return (word_ & csParentBit) != 0 ? nullptr : reinterpret_cast<granite::scope*>(word_);
    }
    // The parent of the scope, held or released.
    [[nodiscard]] granite::scope const* parent() const noexcept
    {
        if (granite::scope const* s = held()) {
            return s->get_parent();
        }
        return reinterpret_cast<granite::scope const*>(word_ & ~csParentBit);
    }
    // The owned scope, made empty (with the kept parent) when there is none.
    granite::scope& hold()
    {
        if (granite::scope* s = held()) {
            return *s;
        }
        auto made = std::make_unique<granite::scope>();
        made->set_parent(parent());
        word_ = reinterpret_cast<std::uintptr_t>(made.release());
        return *held();
    }
    // Drops the owned scope, keeping its parent.
    void release() noexcept
    {
        if (granite::scope* s = held()) {
            keep_parent(s->get_parent());
        }
    }
    // Drops any owned scope and keeps only this parent.
    void keep_parent(granite::scope const* p) noexcept
    {
        delete held();
        word_ = reinterpret_cast<std::uintptr_t>(p) | csParentBit;
    }

private:
    static constexpr std::uintptr_t csParentBit = 1;
    static_assert(alignof(granite::scope) > 1, "the low bit of a scope's address is free");

    std::uintptr_t word_ = 0; // 0: no scope and no parent
};

} // namespace voltaic::devices
