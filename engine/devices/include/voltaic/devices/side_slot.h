// Where a device keeps two parts most devices of a large circuit never make: the entry lists
// beyond the linear one (nonlinear kinds) and the output extractor sets (devices with
// outputs). One word for both: a block of the lists, which also points at the sets once
// made, or, for a device with outputs but no lists, the sets alone (told by the low bit: a
// linear device with outputs does not carry the lists' room, a plain one no pointer for the
// sets). Making the lists later hands the sets to the block; they keep their address.
#pragma once

#include <cstdint>
#include <memory>

namespace voltaic::devices {

template <typename Lists, typename Sets> class side_slot {
public:
    side_slot() noexcept = default;
    side_slot(side_slot const&) = delete;
    side_slot& operator=(side_slot const&) = delete;
    ~side_slot() { clear(); }

    // The lists, or null while none are made.
    [[nodiscard]] Lists* lists() const noexcept
    {
        return word_ == 0 || (word_ & csSetsOnlyBit) != 0 ? nullptr : &as_block()->lists;
    }
    // The sets, or null while none are made.
    [[nodiscard]] Sets* sets() const noexcept
    {
        if (word_ == 0) {
            return nullptr;
        }
        return (word_ & csSetsOnlyBit) != 0 ? as_sets() : as_block()->sets.get();
    }
    // The lists, made empty at the first call.
    Lists& own_lists()
    {
        if (Lists* l = lists()) {
            return *l;
        }
        auto made = std::make_unique<block>();
        made->sets.reset(sets());
        word_ = reinterpret_cast<std::uintptr_t>(made.release());
        return as_block()->lists;
    }
    // The sets, made empty at the first call.
    Sets& own_sets()
    {
        if (Sets* s = sets()) {
            return *s;
        }
        if (word_ != 0) {
            as_block()->sets = std::make_unique<Sets>();
            return *as_block()->sets;
        }
        word_ = reinterpret_cast<std::uintptr_t>(new Sets()) | csSetsOnlyBit;
        return *as_sets();
    }
    // Drops the sets; the lists stay.
    void drop_sets() noexcept
    {
        if ((word_ & csSetsOnlyBit) != 0) {
            delete as_sets();
            word_ = 0;
        } else if (word_ != 0) {
            as_block()->sets.reset();
        }
    }

private:
    struct block {
        Lists lists;
        std::unique_ptr<Sets> sets; // null until made
    };
    static constexpr std::uintptr_t csSetsOnlyBit = 1;
    static_assert(alignof(block) > 1 && alignof(Sets) > 1, "the low bit of a part's address is free");

    [[nodiscard]] block* as_block() const noexcept { return reinterpret_cast<block*>(word_); }
    [[nodiscard]] Sets* as_sets() const noexcept { return reinterpret_cast<Sets*>(word_ & ~csSetsOnlyBit); }
    void clear() noexcept
    {
        if ((word_ & csSetsOnlyBit) != 0) {
            delete as_sets();
        } else {
            delete as_block();
        }
        word_ = 0;
    }

    std::uintptr_t word_ = 0; // 0: neither part made
};

} // namespace voltaic::devices
