// The name maps of a flattened circuit: one map per id kind, each interning every name once
// and handing out the id of that name. No name is ever removed; the ids stay valid as long
// as the maps.
//
//   names n;
//   id const net = n.get_map(id::evNet).add_name("out");   // created on first use
//   id const same = n.lookup_id(id::evNet, "out");          // never creates a name
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace granite::circuit {

namespace names_impl {

// Interned names of one kind. The ids point at the map's own texts, which never move, so the
// map can be neither copied nor moved. The texts lie in the order they were added, at rising
// addresses (see below); the look-up is a flat table of their hashes (a circuit interns a few
// names per device, and one allocation per name made the maps and their teardown costly).
class GRANITE_CIRCUIT_FLATTENED_API map {
public:
    explicit map(id::et_type kind);
    map(map const&) = delete;
    map& operator=(map const&) = delete;
    ~map();

    // The id of the name, adding the name when it is new. The id points at the map's own
    // text, which lives as long as the map; its ordinal is the count of names before it.
    id add_name(std::string_view name);
    // The id of the name, or the empty id when the name was never added.
    [[nodiscard]] id find(std::string_view name) const;

    // Room for that many names without regrowing the look-up table; no name is added.
    void reserve(std::size_t count);
    [[nodiscard]] std::size_t size() const { return count_; }
    [[nodiscard]] id::et_type get_kind() const { return kind_; }
    // The map's own size, its table and, per name, the bytes of its ordinal and text's record.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    // A name's text and ordinal, nothing else: its id is the text's address and the map's
    // kind, made on each answer (a large circuit has a million names, and a stored id was a
    // third of each).
    using entry = name_text;
    // A slot is where its entry lies (see entry_where), beside it in a table of its own one
    // byte of the name's hash, a quick test before the text, with its high bit set (a free
    // slot's byte is zero): five bytes a slot, and nothing more per name, where a place and a
    // list of where each place lies took four bytes a slot and four a name (a large circuit
    // has a million names). Moving an entry (regrowth) hashes its text again.
    using slot = std::uint32_t;
    static constexpr std::size_t csSmallestTable = 16;
    static constexpr std::uint8_t csUsed = 0x80U;
    // Where an entry lies fills at most the whole word.
    static constexpr std::size_t csMostNames = std::size_t{0xFFFFFFFEU};
    // The bytes of a text lately interned and its entry: a name is often interned twice in a
    // row from the same object (a device's pin nets, first by the device, then by the circuit).
    struct recent {
        char const* text = nullptr;
        entry const* named = nullptr;
    };
    static constexpr std::size_t csRecent = 8;

    // The slot of the name, or the free slot where it would go.
    [[nodiscard]] std::size_t probe(std::string_view name, std::uint32_t hash) const;
    // The entry that lies `where`: the byte offset of its ordinal in the reserved range, or,
    // past the range's size, its index among the entries kept on the heap.
    [[nodiscard]] entry const& entry_where(slot where) const {
        return where < region_room_
                   ? *reinterpret_cast<entry const*>(region_ + where + entry::csOrdinalBytes)
                   : *overflow_entries_[where - region_room_];
    }
    // The hash byte a used slot keeps: the hash's low bits (its high bits place the slot).
    [[nodiscard]] static std::uint8_t tag_of(std::uint32_t hash) {
        return static_cast<std::uint8_t>(csUsed | (hash & (csUsed - 1U)));
    }
    void grow();
    void rehash(std::size_t count);
    [[nodiscard]] static std::size_t recent_slot(char const* text);

    // Stores the text as a new entry; `where` takes where it lies.
    [[nodiscard]] entry const* place_new_entry(std::string_view text, slot& where);
    [[nodiscard]] entry const* place_on_heap(std::string_view text);

    // The entries in the order they were added, never moved (the ids point at their texts).
    // Ids are ordered by their texts' addresses, and maps, listings and outputs keyed by ids
    // follow that order: so the entries lie one after another at rising addresses in one
    // reserved range of address space, its pages made usable as the entries reach them, and
    // the order is the order the names came in whatever the heap did meanwhile. Should the
    // range be refused or filled, the further entries go to chunks from the heap.
    static constexpr std::size_t csRegionBytes = std::size_t{1}
                                                 << 30U; // 1 GiB of addresses at most
    static constexpr std::size_t csCommitBytes = std::size_t{1} << 18U; // 256 KiB at a time
    unsigned char* region_ = nullptr;
    std::size_t region_room_ = 0;   // bytes the range holds (0 without a range)
    std::size_t region_usable_ = 0; // bytes whose pages are usable
    std::size_t region_used_ = 0;   // bytes the entries take
    bool region_tried_ = false;
    bool region_full_ = false; // an entry did not fit: the later ones go to the heap too
    static constexpr std::size_t csChunkBytes = 4096;
    std::vector<std::unique_ptr<unsigned char[]>> overflow_chunks_;
    unsigned char* chunk_next_ = nullptr; // the first free byte of the last chunk
    std::size_t chunk_left_ = 0;          // bytes free at the end of the last chunk
    std::vector<entry const*> overflow_entries_;
    std::size_t count_ = 0;
    std::uint64_t text_bytes_ = 0; // the records of all entries
    // Sized to the names, at most four fifths full: where each slot's entry lies, and its
    // hash byte (zero: the slot is free).
    std::vector<slot> slots_;
    std::vector<std::uint8_t> tags_;
    std::array<recent, csRecent> recent_{};
    id::et_type kind_;
};

} // namespace names_impl

class GRANITE_CIRCUIT_FLATTENED_API names {
public:
    names() = default;
    names(names const&) = delete;
    names& operator=(names const&) = delete;
    ~names();

    // The map of that kind, created empty on first use (even through a const circuit). Asked
    // for on every name a device adds: a map made already is handed out without a call.
    names_impl::map& get_map(id::et_type kind) const {
        auto const slot = static_cast<std::size_t>(kind);
        if (slot < csKinds && maps_[slot]) {
            return *maps_[slot];
        }
        return make_map(kind);
    }
    // The id of the name in that kind's map, or its empty id; adds no name.
    [[nodiscard]] id lookup_id(id::et_type kind, std::string_view name) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    names_impl::map& make_map(id::et_type kind) const;

    // Every id kind has a slot: the map is asked for on every name added or looked up, and a
    // tree look-up cost more than the probe itself. A kind outside the enumeration (none is
    // made today) still gets a map of its own.
    static constexpr std::size_t csKinds = static_cast<std::size_t>(id::evPin) + 1;
    mutable std::array<std::unique_ptr<names_impl::map>, csKinds> maps_;
    mutable std::map<id::et_type, names_impl::map> other_maps_;
};

} // namespace granite::circuit
