// A hash map from circuit ids to small values, stored flat: one array of slots, linear probing,
// a power-of-two capacity kept at most four fifths full. A circuit holds one entry per device or
// net in several such maps; a node-based map costs an allocation per entry, a cache miss per
// look-up on top of the bucket's and a free per entry at teardown, which this avoids.
// Iteration follows the slots, an order no caller may rely on. Erasing shifts later entries
// of the probe run back (no tombstones) and a table that falls below an eighth full shrinks, so
// pointers into it are valid only until the next insertion or erasure.
// A slot keeps the key's two parts apart, the kind as the used mark (-1 when free), and the
// name's address in 48 bits (user-space addresses lie below 2^47) as a low word and a high
// half-word beside the kind: a circuit's tables hold millions of slots, and an id padded to a
// pointer's alignment took 16 bytes where these take 8 (12 with a 32-bit value).
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit::detail {

template <class Value> class GRANITE_CIRCUIT_FLATTENED_API id_table {
public:
    // The kind of a free slot: no id has it.
    static constexpr std::int16_t csFree = -1;

    struct slot {
        std::uint32_t name_low = 0;
        std::uint16_t name_high = 0;
        std::int16_t kind = csFree;
        Value value{};

        [[nodiscard]] bool used() const { return kind != csFree; }
        [[nodiscard]] name_text const* name() const {
            std::uint64_t const address = (std::uint64_t{name_high} << 32U) | name_low;
            return reinterpret_cast<name_text const*>(static_cast<std::uintptr_t>(address));
        }
        [[nodiscard]] circuit::id key() const {
            return circuit::id(name(), static_cast<circuit::id::et_type>(kind));
        }
        [[nodiscard]] bool holds(circuit::id const& other) const {
            auto const address =
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(other.get_name_ptr()));
            // The whole high part: an id beyond the slot's bits is held by no slot.
            return name_low == static_cast<std::uint32_t>(address) &&
                   (address >> 32U) == name_high &&
                   kind == static_cast<std::int32_t>(other.get_type());
        }
        void set_key(circuit::id const& key) {
            auto const address =
                static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.get_name_ptr()));
            name_low = static_cast<std::uint32_t>(address);
            name_high = static_cast<std::uint16_t>(address >> 32U);
            kind = static_cast<std::int16_t>(key.get_type());
        }
    };

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    // The number of slots (0 before the first insertion).
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }

    // Room for `count` entries without growing.
    void reserve(std::size_t count) {
        std::size_t wanted = 16;
        while (!within_fill(count, wanted)) {
            wanted *= 2;
        }
        if (wanted > slots_.size()) {
            rehash(wanted);
        }
    }

    // Gives back the room a bulk removal left: the smallest capacity that holds the entries
    // (none for an empty table).
    void shrink_to_fit() {
        if (size_ == 0) {
            std::vector<slot>().swap(slots_);
            return;
        }
        std::size_t wanted = 16;
        while (!within_fill(size_, wanted)) {
            wanted *= 2;
        }
        if (wanted < slots_.size()) {
            rehash(wanted);
        }
    }

    [[nodiscard]] Value* find(circuit::id const& key) {
        std::size_t const at = position(key);
        return at == csNone ? nullptr : &slots_[at].value;
    }
    [[nodiscard]] Value const* find(circuit::id const& key) const {
        std::size_t const at = position(key);
        return at == csNone ? nullptr : &slots_[at].value;
    }
    [[nodiscard]] bool contains(circuit::id const& key) const { return position(key) != csNone; }

    // The entry of the key, value-initialised when new, and whether it was added: one probe
    // for both the look-up and the insertion.
    // An id the slot cannot hold (a name beyond 48 address bits, a kind outside 0..32767)
    // throws std::length_error before anything changes.
    std::pair<Value*, bool> try_emplace(circuit::id const& key) {
        auto const address =
            static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key.get_name_ptr()));
        auto const kind = static_cast<std::int32_t>(key.get_type());
        if ((address >> 48U) != 0 || kind < 0 || kind > std::numeric_limits<std::int16_t>::max())
            [[unlikely]] {
            throw std::length_error("granite::circuit::detail::id_table: an id beyond the slot");
        }
        if (!within_fill(size_ + 1, slots_.size())) {
            rehash(slots_.empty() ? 16 : 2 * slots_.size());
        }
        std::size_t const mask = slots_.size() - 1;
        for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
            slot& s = slots_[at];
            if (!s.used()) {
                s.set_key(key);
                s.value = Value{};
                ++size_;
                return {&s.value, true};
            }
            if (s.holds(key)) {
                return {&s.value, false};
            }
        }
    }

    // Removes the key's entry; false when there is none.
    bool erase(circuit::id const& key) {
        std::size_t hole = position(key);
        if (hole == csNone) {
            return false;
        }
        std::size_t const mask = slots_.size() - 1;
        // Backward shift: an entry further along the run moves into the hole unless its home
        // lies cyclically after the hole (it would then be found before reaching it).
        for (std::size_t next = (hole + 1) & mask; slots_[next].used(); next = (next + 1) & mask) {
            std::size_t const wanted = home(slots_[next].name(), slots_[next].kind, mask);
            bool const stays = hole <= next ? (hole < wanted && wanted <= next)
                                            : (hole < wanted || wanted <= next);
            if (!stays) {
                slots_[hole] = std::move(slots_[next]);
                hole = next;
            }
        }
        slots_[hole] = slot{};
        --size_;
        // A table emptied by removals gives its room back.
        if (size_ == 0) {
            std::vector<slot>().swap(slots_);
        } else if (slots_.size() > 16 && 8 * size_ < slots_.size()) {
            rehash(slots_.size() / 4);
        }
        return true;
    }

    // Calls f(key, value) for every entry, in slot order.
    template <class F> void for_each(F&& f) const {
        for (slot const& s : slots_) {
            if (s.used()) {
                f(s.key(), s.value);
            }
        }
    }
    template <class F> void for_each(F&& f) {
        for (slot& s : slots_) {
            if (s.used()) {
                f(s.key(), s.value);
            }
        }
    }

    // Whether `count` entries may share `slots` slots. Four fifths: the ids' addresses hash
    // evenly, so probe runs stay a few slots long there, while a large circuit's tables (pins,
    // nodes, devices, nets) at half load cost it tens of megabytes of empty slots.
    [[nodiscard]] static constexpr bool within_fill(std::size_t count, std::size_t slots) {
        return 5 * count <= 4 * slots;
    }

private:
    static constexpr std::size_t csNone = ~std::size_t{0};

    // Name addresses are aligned and close together: a multiplicative mix spreads them over
    // the high bits, which the shift keeps.
    static std::size_t home(name_text const* name, std::int32_t kind, std::size_t mask) {
        auto const address = reinterpret_cast<std::uintptr_t>(name);
        std::uint64_t const mixed =
            (static_cast<std::uint64_t>(address) ^ static_cast<std::uint64_t>(kind)) *
            0x9E3779B97F4A7C15ULL;
        return static_cast<std::size_t>(mixed >> 32U) & mask;
    }
    static std::size_t home(circuit::id const& key, std::size_t mask) {
        return home(key.get_name_ptr(), static_cast<std::int32_t>(key.get_type()), mask);
    }

    [[nodiscard]] std::size_t position(circuit::id const& key) const {
        if (slots_.empty()) {
            return csNone;
        }
        std::size_t const mask = slots_.size() - 1;
        for (std::size_t at = home(key, mask);; at = (at + 1) & mask) {
            slot const& s = slots_[at];
            if (!s.used()) {
                return csNone;
            }
            if (s.holds(key)) {
                return at;
            }
        }
    }

    void rehash(std::size_t count) {
        std::vector<slot> old(count);
        old.swap(slots_);
        std::size_t const mask = slots_.size() - 1;
        for (slot& s : old) {
            if (!s.used()) {
                continue;
            }
            std::size_t at = home(s.name(), s.kind, mask);
            while (slots_[at].used()) {
                at = (at + 1) & mask;
            }
            slots_[at] = std::move(s);
        }
    }

    std::vector<slot> slots_;
    std::size_t size_ = 0;
};

} // namespace granite::circuit::detail
