// Where a device keeps the parts most devices of a large circuit never make: the entry lists
// beyond the linear one (nonlinear kinds), the output extractor sets (devices with outputs),
// the noise data (noise analyses) and the link to a model card (not owned; the plain
// resistors and capacitors of a large circuit have none). One word for all: a block of the
// lists, which also holds the other parts, or, for a device without lists, a small block of
// the other parts alone (told by the low bit: a linear device with outputs, noise or a model
// does not carry the lists' room, a plain one no pointer at all). Making the lists later
// hands the small block's parts to the lists' block; they keep their address.
#pragma once

#include "voltaic/base/export.h"

#include <cstdint>
#include <memory>

namespace voltaic::devices {

template <typename Lists, typename Sets, typename Noise, typename Model>
class VOLTAIC_SOLVER_API side_slot {
public:
    side_slot() noexcept = default;
    side_slot(side_slot const&) = delete;
    side_slot& operator=(side_slot const&) = delete;
    ~side_slot() { clear(); }

    // The lists, or null while none are made.
    [[nodiscard]] Lists* lists() const noexcept {
        return word_ == 0 || (word_ & csSmallBit) != 0 ? nullptr : &as_block()->lists;
    }
    // The sets, or null while none are made.
    [[nodiscard]] Sets* sets() const noexcept {
        parts const* p = held_parts();
        return p != nullptr ? p->sets.get() : nullptr;
    }
    // The noise data, or null while none is held.
    [[nodiscard]] Noise* noise() const noexcept {
        parts const* p = held_parts();
        return p != nullptr ? p->noise.get() : nullptr;
    }
    // The model link, or null.
    [[nodiscard]] Model* model() const noexcept {
        parts const* p = held_parts();
        return p != nullptr ? p->model : nullptr;
    }
    // The lists, made empty at the first call.
    Lists& own_lists() {
        if (Lists* l = lists()) {
            return *l;
        }
        auto made = std::make_unique<block>();
        if (word_ != 0) {
            std::unique_ptr<parts> small(as_small());
            made->others = std::move(*small);
        }
        word_ = reinterpret_cast<std::uintptr_t>(made.release());
        return as_block()->lists;
    }
    // The sets, made empty at the first call.
    Sets& own_sets() {
        parts& p = own_parts();
        if (p.sets == nullptr) {
            p.sets = std::make_unique<Sets>();
        }
        return *p.sets;
    }
    // Drops the sets; the lists and the noise data stay.
    void drop_sets() noexcept {
        if (parts* p = held_parts()) {
            p->sets.reset();
            drop_empty_small();
        }
    }
    // Replaces the noise data (null: drops it); the old data is freed first.
    void reset_noise(std::unique_ptr<Noise> data) {
        if (parts* p = held_parts()) {
            p->noise.reset();
        }
        if (data != nullptr) {
            own_parts().noise = std::move(data);
        } else {
            drop_empty_small();
        }
    }

    // Links the model (null: drops the link).
    void set_model(Model* m) {
        if (m != nullptr) {
            own_parts().model = m;
        } else if (parts* p = held_parts()) {
            p->model = nullptr;
            drop_empty_small();
        }
    }

private:
    struct parts {
        std::unique_ptr<Sets> sets;   // null until made
        std::unique_ptr<Noise> noise; // null until given
        Model* model = nullptr;       // not owned
    };
    struct block {
        Lists lists;
        parts others;
    };
    static constexpr std::uintptr_t csSmallBit = 1;
    static_assert(alignof(block) > 1 && alignof(parts) > 1,
                  "the low bit of a part's address is free");

    [[nodiscard]] block* as_block() const noexcept { return reinterpret_cast<block*>(word_); }
    [[nodiscard]] parts* as_small() const noexcept {
        return reinterpret_cast<parts*>(word_ & ~csSmallBit);
    }
    [[nodiscard]] parts* held_parts() const noexcept {
        if (word_ == 0) {
            return nullptr;
        }
        return (word_ & csSmallBit) != 0 ? as_small() : &as_block()->others;
    }
    parts& own_parts() {
        if (parts* p = held_parts()) {
            return *p;
        }
        word_ = reinterpret_cast<std::uintptr_t>(new parts()) | csSmallBit;
        return *as_small();
    }
    // A small block left with no part is freed, so that the word reads as a plain device's
    // again.
    void drop_empty_small() noexcept {
        if ((word_ & csSmallBit) != 0 && as_small()->sets == nullptr &&
            as_small()->noise == nullptr && as_small()->model == nullptr) {
            delete as_small();
            word_ = 0;
        }
    }
    void clear() noexcept {
        if ((word_ & csSmallBit) != 0) {
            delete as_small();
        } else {
            delete as_block();
        }
        word_ = 0;
    }

    std::uintptr_t word_ = 0; // 0: no part made
};

} // namespace voltaic::devices
