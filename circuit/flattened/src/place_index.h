// An index from circuit ids to the places of the records that hold them, for a store that
// keeps each record's id: a slot is one 32-bit word, the place plus one in its low bits and,
// above them, some bits of the id's hash, four bytes where an id and a place took sixteen. The
// key itself is read from the record (through `key_at(place)`, passed to every call that may
// read one), and only where those bits agree; moving an entry (regrowth, the shift after a
// removal) hashes the record's id again. The place field is as wide as the table's size or
// the largest place entered needs, whichever is more; the tag keeps the rest of the word.
// Linear probing over a table of any size, at most four fifths full; removal shifts later
// entries of a run back (no tombstones). Iteration follows the slots, an order no caller may
// rely on.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "table_sizing.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace granite::circuit::detail {

class GRANITE_CIRCUIT_FLATTENED_API place_index {
public:
    using place_type = std::uint32_t;
    // What find answers for an absent key; no entry can hold it.
    static constexpr place_type csNone = ~place_type{0};

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    [[nodiscard]] std::size_t capacity() const { return slots_.size(); }
    [[nodiscard]] static constexpr std::size_t slot_size() { return sizeof(slot); }

    // Room for `count` entries without growing; never shrinks.
    template <class KeyAt> void reserve(std::size_t count, KeyAt const& key_at) {
        if (!table_sizing::within_fill(count, slots_.size())) {
            rehash(std::max(csSmallest, table_sizing::reserved_slots(count)), key_at);
        }
    }

    // The place of the record whose id is `key`, or csNone.
    template <class KeyAt> [[nodiscard]] place_type find(id const& key, KeyAt const& key_at) const {
        std::size_t const at = position(key, key_at);
        return at == csNoSlot ? csNone : place_of(slots_[at]);
    }
    template <class KeyAt> [[nodiscard]] bool contains(id const& key, KeyAt const& key_at) const {
        return position(key, key_at) != csNoSlot;
    }

    // The key's place, entered as `place` when the key is new (the record at `place` need
    // not hold the key yet: only the entries already there are read), and whether it was
    // entered. csNone is no place (std::length_error for an absent key). Taken in place: a
    // circuit asks for a node or a net a few times per device pin, mostly for one it has; the
    // growth is apart.
    template <class KeyAt>
    [[gnu::always_inline]] std::pair<place_type, bool> try_emplace(id const& key, place_type place,
                                                                   KeyAt const& key_at) {
        std::uint32_t const hash = hash_of(key);
        if (!slots_.empty()) {
            std::size_t const count = slots_.size();
            slot const mask = place_mask_;
            slot const tag = tag_of(hash);
            for (std::size_t at = table_sizing::home(hash, count);;
                 at = table_sizing::next(at, count)) {
                slot const s = slots_[at];
                if (s == 0) {
                    // Absent, and entered here when the table has room and the place fits its
                    // field.
                    if (place < mask && table_sizing::within_fill(size_ + 1, count)) {
                        place_bound_ = std::max<std::size_t>(place_bound_, std::size_t{place} + 1);
                        slots_[at] = tag | (place + 1);
                        ++size_;
                        return {place, true};
                    }
                    break;
                }
                if ((s & ~mask) == tag && key_at((s & mask) - 1) == key) {
                    return {(s & mask) - 1, false};
                }
            }
        }
        return {enter_grown(hash, place, key_at), true};
    }

    // Removes the key's entry; false when there is none. The records of the entries shifted
    // on the way are read for their ids.
    template <class KeyAt> bool erase(id const& key, KeyAt const& key_at) {
        std::size_t hole = position(key, key_at);
        if (hole == csNoSlot) {
            return false;
        }
        std::size_t const count = slots_.size();
        // Backward shift: an entry further along the run moves into the hole unless its home
        // lies cyclically after the hole (it would then be found before reaching it).
        for (std::size_t at = table_sizing::next(hole, count); slots_[at] != 0;
             at = table_sizing::next(at, count)) {
            std::size_t const wanted =
                table_sizing::home(hash_of(key_at(place_of(slots_[at]))), count);
            bool const stays =
                hole <= at ? (hole < wanted && wanted <= at) : (hole < wanted || wanted <= at);
            if (!stays) {
                slots_[hole] = slots_[at];
                hole = at;
            }
        }
        slots_[hole] = 0;
        --size_;
        // A table emptied by removals gives its room back.
        if (size_ == 0) {
            std::vector<slot>().swap(slots_);
        } else if (count > csSmallest && 8 * size_ < count) {
            rehash(std::max(csSmallest, count / 4), key_at);
        }
        return true;
    }

    // Gives back the room a bulk removal left: the table its entries would be reserved (none
    // for an empty index).
    template <class KeyAt> void shrink_to_fit(KeyAt const& key_at) {
        if (size_ == 0) {
            std::vector<slot>().swap(slots_);
            return;
        }
        std::size_t const wanted = std::max(csSmallest, table_sizing::reserved_slots(size_));
        if (wanted < slots_.size()) {
            rehash(wanted, key_at);
        }
    }

    // Calls f(place) for every entry, in slot order.
    template <class F> void for_each_place(F&& f) const {
        for (slot const s : slots_) {
            if (s != 0) {
                f(place_of(s));
            }
        }
    }

private:
    using slot = std::uint32_t;
    static constexpr std::size_t csNoSlot = ~std::size_t{0};
    static constexpr std::size_t csSmallest = 16;

    // Name addresses are aligned and close together: a multiplicative mix spreads them over
    // the high bits, which are kept; the home comes from the top of them, the tag from the
    // bottom.
    static std::uint32_t hash_of(id const& key) {
        auto const address = reinterpret_cast<std::uintptr_t>(key.get_name_ptr());
        auto const kind = static_cast<std::uint64_t>(key.get_type());
        std::uint64_t const mixed =
            (static_cast<std::uint64_t>(address) ^ kind) * 0x9E3779B97F4A7C15ULL;
        return static_cast<std::uint32_t>(mixed >> 32U);
    }
    [[nodiscard]] slot tag_of(std::uint32_t hash) const {
        return static_cast<slot>(std::uint64_t{hash} << place_bits_);
    }
    [[nodiscard]] place_type place_of(slot s) const { return (s & place_mask_) - 1; }

    template <class KeyAt>
    [[nodiscard]] std::size_t position(id const& key, KeyAt const& key_at) const {
        if (slots_.empty()) {
            return csNoSlot;
        }
        std::uint32_t const hash = hash_of(key);
        slot const tag = tag_of(hash);
        std::size_t const count = slots_.size();
        for (std::size_t at = table_sizing::home(hash, count);;
             at = table_sizing::next(at, count)) {
            slot const s = slots_[at];
            if (s == 0) {
                return csNoSlot;
            }
            if ((s & ~place_mask_) == tag && key_at(place_of(s)) == key) {
                return at;
            }
        }
    }

    // An absent key's entry where the table must first grow or widen its place field (or
    // has no slots yet).
    template <class KeyAt>
    [[gnu::noinline]] place_type enter_grown(std::uint32_t hash, place_type place,
                                             KeyAt const& key_at) {
        if (place == csNone) {
            throw std::length_error("granite::circuit::detail::place_index: no place");
        }
        place_bound_ = std::max<std::size_t>(place_bound_, std::size_t{place} + 1);
        bool const full = !table_sizing::within_fill(size_ + 1, slots_.size());
        if (full || place >= place_mask_) {
            // Doubled: a slot is a word, and a table kept near four fifths full (growth by a
            // quarter) probed about twice as far for every insertion.
            std::size_t const grown =
                slots_.empty() ? csSmallest : (full ? 2 * slots_.size() : slots_.size());
            rehash(grown, key_at);
        }
        insert(hash, place);
        ++size_;
        return place;
    }

    // Into a free slot of a table that has one.
    void insert(std::uint32_t hash, place_type place) {
        std::size_t const count = slots_.size();
        std::size_t at = table_sizing::home(hash, count);
        while (slots_[at] != 0) {
            at = table_sizing::next(at, count);
        }
        slots_[at] = tag_of(hash) | (place + 1);
    }

    template <class KeyAt> void rehash(std::size_t count, KeyAt const& key_at) {
        std::vector<slot> old(count, 0);
        old.swap(slots_);
        slot const old_mask = place_mask_;
        // Wide enough for every place plus one: a table holds fewer entries than slots, and a
        // record's place may lie beyond them (records removed before it keep theirs).
        place_bits_ = static_cast<std::uint32_t>(std::bit_width(std::max(count, place_bound_)));
        place_mask_ = static_cast<slot>((std::uint64_t{1} << place_bits_) - 1);
        for (slot const s : old) {
            if (s != 0) {
                place_type const place = (s & old_mask) - 1;
                insert(hash_of(key_at(place)), place);
            }
        }
    }

    std::vector<slot> slots_;
    std::size_t size_ = 0;
    std::size_t place_bound_ = 0; // above every place entered so far
    std::uint32_t place_bits_ = 0;
    slot place_mask_ = 0;
};

} // namespace granite::circuit::detail
