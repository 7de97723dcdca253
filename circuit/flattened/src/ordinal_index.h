// An index from circuit ids to the places of the records that hold them, which keeps the ids
// of name maps in plain arrays, one per id kind, at their names' ordinals. A circuit fills its
// indexes a few times per device, and a probe of a hash table the size of the circuit missed
// the cache nearly every time; the arrays are filled and read in about the order the names
// were made. An array starts at the first ordinal entered in it and grows as ordinals come.
// What an array cannot hold goes to the hashed `Fallback` (read only while it holds any): an
// id with a text of its own, of a kind past the arrays, below its array's start or far past
// its end, or whose array place an id of another name map with the same ordinal holds. Every
// place taken from an array is checked against its record's key (`key_at(place)`).
// An array left mostly empty by removals moves its entries to the fallback and goes. The
// arrays are used once the owner says its keys have texts (key_by_ordinals): tests of packed
// layouts make ids of bare addresses.
#pragma once

#include "granite/circuit/flattened/id.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace granite::circuit::detail {

template <class Fallback> class ordinal_index {
public:
    using place_type = std::uint32_t;
    static constexpr place_type csNone = ~place_type{0};

    [[nodiscard]] std::size_t size() const { return dense_size_ + rest_.size(); }
    // The bytes of the arrays, the reserved room and the fallback's slots.
    [[nodiscard]] std::uint64_t get_mem_bytes() const {
        std::uint64_t bytes = spare_.capacity() * sizeof(place_type);
        for (row const& r : rows_) {
            bytes += r.places.capacity() * sizeof(place_type);
        }
        return bytes + rest_.capacity() * Fallback::slot_size();
    }

    // From now on every key is an id on a name map's text or on a text of its own, never a
    // bare address: its text is read for its ordinal. Until then every key is hashed.
    void key_by_ordinals() { by_ordinal_ = true; }
    [[nodiscard]] bool keyed_by_ordinals() const { return by_ordinal_; }

    // Room for `count` entries: in the fallback until the index keys by ordinals, then taken by
    // the first array that outgrows its own room (an index holds mostly one kind); never
    // shrinks.
    template <class KeyAt> void reserve(std::size_t count, KeyAt const& key_at) {
        if (!by_ordinal_) {
            rest_.reserve(count, key_at);
        } else if (spare_.capacity() < count) {
            std::vector<place_type> room;
            room.reserve(count);
            spare_.swap(room);
        }
    }

    // The place of the record whose id is `key`, or csNone.
    template <class KeyAt> [[nodiscard]] place_type find(id const& key, KeyAt const& key_at) const {
        if (place_type const* const at = slot_of(key); at != nullptr && *at != csNone) {
            if (key_at(*at) == key) {
                return *at;
            }
        }
        return rest_.size() == 0 ? csNone : rest_.find(key, key_at);
    }

    template <class KeyAt> [[nodiscard]] bool contains(id const& key, KeyAt const& key_at) const {
        return find(key, key_at) != csNone;
    }

    // The key's place, entered as `place` when the key is new, and whether it was entered.
    template <class KeyAt>
    std::pair<place_type, bool> try_emplace(id const& key, place_type place, KeyAt const& key_at) {
        // csNone marks a free array place: the fallback answers for it.
        if (place_type* const at = place != csNone ? slot_for(key) : nullptr; at != nullptr) {
            if (*at == csNone) {
                if (rest_.size() != 0) {
                    if (place_type const found = rest_.find(key, key_at); found != csNone) {
                        return {found, false};
                    }
                }
                *at = place;
                ++rows_[static_cast<std::size_t>(key.get_type())].live;
                ++dense_size_;
                return {place, true};
            }
            if (key_at(*at) == key) {
                return {*at, false};
            }
        }
        return rest_.try_emplace(key, place, key_at);
    }

    // Removes the entry of the key, whose place is `place`; false when there is none.
    template <class KeyAt> bool erase(id const& key, place_type place, KeyAt const& key_at) {
        std::size_t kind = 0;
        std::size_t at = 0;
        if (!locate(key, kind, at) || rows_[kind].places[at] != place) {
            return rest_.erase(key, place, key_at);
        }
        clear_at(kind, at, key_at);
        return true;
    }
    // The same for a fallback that finds the place itself.
    template <class KeyAt> bool erase(id const& key, KeyAt const& key_at) {
        std::size_t kind = 0;
        std::size_t at = 0;
        if (!locate(key, kind, at) || rows_[kind].places[at] == csNone ||
            !(key_at(rows_[kind].places[at]) == key)) {
            return rest_.size() != 0 && rest_.erase(key, key_at);
        }
        clear_at(kind, at, key_at);
        return true;
    }

    // Calls f(place) for every entry, in no order a caller may rely on.
    template <class F> void for_each_place(F&& f) const {
        for (row const& r : rows_) {
            for (place_type const p : r.places) {
                if (p != csNone) {
                    f(p);
                }
            }
        }
        rest_.for_each_place(f);
    }

    // Gives every entry the place `renumbered[place]`; the keys stay.
    template <class Renumbered> void renumber(Renumbered const& renumbered) {
        for (row& r : rows_) {
            for (place_type& p : r.places) {
                if (p != csNone) {
                    p = renumbered[p];
                }
            }
        }
        rest_.renumber(renumbered);
    }

private:
    static constexpr std::size_t csKinds = static_cast<std::size_t>(id::evPin) + 1;
    static constexpr std::size_t csSmallRow = 16;

    struct row {
        std::vector<place_type> places; // by ordinal less `first`; csNone: no entry
        std::uint32_t first = 0;
        std::size_t live = 0;
    };

    // Frees an array place; an array left mostly empty moves its entries to the fallback.
    template <class KeyAt> void clear_at(std::size_t kind, std::size_t at, KeyAt const& key_at) {
        row& r = rows_[kind];
        r.places[at] = csNone;
        --dense_size_;
        if (--r.live == 0) {
            std::vector<place_type>().swap(r.places);
        } else if (r.places.size() > csSmallRow && 8 * r.live < r.places.size()) {
            for (place_type const p : r.places) {
                if (p != csNone) {
                    rest_.try_emplace(key_at(p), p, key_at);
                }
            }
            dense_size_ -= r.live;
            r.live = 0;
            std::vector<place_type>().swap(r.places);
        }
    }

    // The key's ordinal, read from its text once the index is told its keys have texts.
    [[nodiscard]] std::uint32_t ordinal_of(id const& key) const {
        name_text const* const text = key.get_name_ptr();
        return by_ordinal_ && text != nullptr ? text->ordinal() : name_text::csNoOrdinal;
    }

    // The key's array and its place there, or false when the array does not reach it.
    [[nodiscard]] bool locate(id const& key, std::size_t& kind, std::size_t& at) const {
        kind = static_cast<std::size_t>(key.get_type());
        std::uint32_t const ordinal = ordinal_of(key);
        if (kind >= csKinds || ordinal == name_text::csNoOrdinal) {
            return false;
        }
        row const& r = rows_[kind];
        at = std::size_t{ordinal} - r.first;
        return ordinal >= r.first && at < r.places.size();
    }
    [[nodiscard]] place_type const* slot_of(id const& key) const {
        std::size_t kind = 0;
        std::size_t at = 0;
        return locate(key, kind, at) ? &rows_[kind].places[at] : nullptr;
    }

    // The array place of the key, the array grown to it; null when the key is to be hashed.
    place_type* slot_for(id const& key) {
        auto const kind = static_cast<std::size_t>(key.get_type());
        std::uint32_t const ordinal = ordinal_of(key);
        if (kind >= csKinds || ordinal == name_text::csNoOrdinal) {
            return nullptr;
        }
        row& r = rows_[kind];
        if (r.live == 0 && r.places.empty()) {
            r.first = ordinal;
        }
        if (ordinal < r.first) {
            return nullptr;
        }
        std::size_t const at = std::size_t{ordinal} - r.first;
        if (at >= r.places.size()) {
            // Far past the end, the array would be mostly empty.
            if (at > 4 * (r.live + csSmallRow)) {
                return nullptr;
            }
            grow(r, at + 1);
        }
        return &r.places[at];
    }

    // Makes the array `needed` long, into the reserved room when that holds it, else by a
    // quarter at least (an index reserved for its circuit is outgrown by a little, if at all).
    void grow(row& r, std::size_t needed) {
        if (needed > r.places.capacity()) {
            if (spare_.capacity() >= needed) {
                spare_.assign(r.places.begin(), r.places.end());
                r.places.swap(spare_);
                std::vector<place_type>().swap(spare_);
            } else {
                std::size_t const size = r.places.size();
                r.places.reserve(std::max({needed, size + size / 4, csSmallRow}));
            }
        }
        r.places.resize(needed, csNone);
    }

    std::array<row, csKinds> rows_{};
    std::vector<place_type> spare_; // reserved room no array has taken yet
    std::size_t dense_size_ = 0;
    bool by_ordinal_ = false;
    Fallback rest_;
};

} // namespace granite::circuit::detail
