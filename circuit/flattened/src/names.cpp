#include "granite/circuit/flattened/names.h"

#include "table_sizing.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#include <sys/mman.h>
#include <sys/resource.h>

namespace granite::circuit {

namespace names_impl {

using namespace detail::table_sizing;

namespace {

// The table's own hash: names are short (a device and a pin, a net), and std::hash's out-of-
// line byte hash cost about as much as the probe. Eight bytes at a time, multiplied and
// folded, the length mixed in first; the last fold spreads the high bits over the low 32 the
// table is placed by. Only the table's speed depends on it: equal hashes are told apart by the
// text. Taken in place by its few callers: it is about as long as the call around it.
[[gnu::always_inline]] inline std::size_t name_hash(std::string_view name) {
    constexpr std::uint64_t csMultiplier = 0xbf58476d1ce4e5b9ULL;
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ name.size();
    char const* at = name.data();
    std::size_t left = name.size();
    for (; left >= 8; at += 8, left -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        h = (h ^ word) * csMultiplier;
        h ^= h >> 31U;
    }
    // The last bytes by whole loads that may overlap bytes already taken (the length is in
    // the hash, so equal-length names still differ where their bytes do).
    if (left != 0) {
        std::uint64_t word = 0;
        if (name.size() >= 8) {
            std::memcpy(&word, name.data() + name.size() - 8, 8);
        } else if (left >= 4) {
            std::uint32_t first = 0;
            std::uint32_t last = 0;
            std::memcpy(&first, at, 4);
            std::memcpy(&last, at + left - 4, 4);
            word = (static_cast<std::uint64_t>(first) << 32U) | last;
        } else {
            auto const byte = [at](std::size_t k) {
                return static_cast<std::uint64_t>(static_cast<unsigned char>(at[k]));
            };
            word = (byte(0) << 16U) | (byte(left / 2) << 8U) | byte(left - 1);
        }
        h = (h ^ word) * csMultiplier;
        h ^= h >> 31U;
    }
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 29U;
    return static_cast<std::size_t>(h);
}

// How many bytes of texts a map's range of addresses holds: `most`, unless the process's
// address space is limited, which counts reserved ranges against the limit: the ranges of all
// maps together then take at most about an eighth of it. A whole number of `granule`s; 0 for
// no range.
std::size_t reserved_bytes(std::size_t most, std::size_t granule) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return most;
    }
    auto const share = static_cast<std::size_t>(limit.rlim_cur / 64U);
    return std::min(most, share / granule * granule);
}

} // namespace

map::map(id::et_type kind) : kind_(kind) {
    rehash(csSmallestTable);
}

map::~map() {
    // The records need no destruction: the range and the chunks go as they are.
    if (region_ != nullptr) {
        ::munmap(region_, region_room_);
    }
}

map::entry const* map::place_new_entry(std::string_view text, slot& where) {
    std::size_t const bytes = entry::stored_bytes(text.size());
    if (!region_tried_) {
        region_tried_ = true;
        // Address space only: no page is usable, and none counts against the memory, until
        // it is made so below.
        std::size_t const room = reserved_bytes(csRegionBytes, csCommitBytes);
        void* range = room == 0 ? MAP_FAILED
                                : ::mmap(nullptr, room, PROT_NONE,
                                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) {
            region_ = static_cast<unsigned char*>(range);
            region_room_ = room;
        }
    }
    if (!region_full_ && bytes <= region_room_ - region_used_) {
        if (region_used_ + bytes > region_usable_) {
            std::size_t const wanted = region_used_ + bytes - region_usable_;
            std::size_t const more = (wanted + csCommitBytes - 1) / csCommitBytes * csCommitBytes;
            if (::mprotect(region_ + region_usable_, more, PROT_READ | PROT_WRITE) != 0) {
                throw std::bad_alloc();
            }
            region_usable_ += more;
        }
        std::size_t const offset = region_used_;
        region_used_ += bytes;
        where = static_cast<slot>(offset);
        return entry::write(region_ + offset, text, static_cast<std::uint32_t>(count_));
    }
    region_full_ = true;
    // Past the range, an entry lies by its index among the heap's entries, after the range's
    // size: both must fit a slot's word.
    if (region_room_ + overflow_entries_.size() > std::size_t{std::numeric_limits<slot>::max()}) {
        throw std::length_error("name map: too many names");
    }
    entry const* const added = place_on_heap(text);
    where = static_cast<slot>(region_room_ + overflow_entries_.size());
    overflow_entries_.push_back(added);
    return added;
}

map::entry const* map::place_on_heap(std::string_view text) {
    std::size_t const bytes = entry::stored_bytes(text.size());
    if (bytes > chunk_left_) {
        std::size_t const size = std::max(bytes, csChunkBytes);
        overflow_chunks_.push_back(std::make_unique<unsigned char[]>(size));
        chunk_next_ = overflow_chunks_.back().get();
        chunk_left_ = size;
    }
    unsigned char* const at = chunk_next_;
    chunk_next_ += bytes;
    chunk_left_ -= bytes;
    return entry::write(at, text, static_cast<std::uint32_t>(count_));
}

// Private and called only here: inline, so the callers here take it in place rather than
// through the library's exported entry (which any call to an exported function goes by).
inline std::size_t map::probe(std::string_view name, std::uint32_t hash) const {
    std::size_t const count = slots_.size();
    std::uint8_t const tag = tag_of(hash);
    for (std::size_t at = home(hash, count);; at = next(at, count)) {
        std::uint8_t const t = tags_[at];
        if (t == 0 || (t == tag && entry_where(slots_[at]).view() == name)) {
            return at;
        }
    }
}

void map::grow() {
    rehash(grown(slots_.size()));
}

void map::rehash(std::size_t count) {
    // The old table goes first: the entries themselves say where they go, and a table grown
    // from its names never holds two tables at once. They are found one after the other in
    // the range, then among the heap's.
    std::vector<slot>().swap(slots_);
    std::vector<std::uint8_t>().swap(tags_);
    slots_.assign(count, 0);
    tags_.assign(count, 0);
    auto const enter = [this, count](slot where) {
        auto const hash = static_cast<std::uint32_t>(name_hash(entry_where(where).view()));
        std::size_t at = home(hash, count);
        while (tags_[at] != 0) {
            at = next(at, count);
        }
        slots_[at] = where;
        tags_[at] = tag_of(hash);
    };
    for (std::size_t offset = 0; offset < region_used_;) {
        enter(static_cast<slot>(offset));
        offset += entry::stored_bytes(entry_where(static_cast<slot>(offset)).size());
    }
    for (std::size_t k = 0; k < overflow_entries_.size(); ++k) {
        enter(static_cast<slot>(region_room_ + k));
    }
}

void map::reserve(std::size_t count) {
    // Made at once: a large circuit's tables are sized before the first name, and every
    // growth between cost a pass over the growing table.
    if (!within_fill(count, slots_.size())) {
        rehash(reserved_slots(count));
    }
}

// Private and called only here: inline, as probe.
inline std::size_t map::recent_slot(char const* text) {
    // The callers' texts lie in objects some tens of bytes apart: the bits above an object's
    // size pick it.
    return (reinterpret_cast<std::uintptr_t>(text) >> 6U) % csRecent;
}

id map::add_name(std::string_view name) {
    // The remembered entry is taken only when its text equals the name: the object may have
    // been changed or another may live at its address since.
    recent& last = recent_[recent_slot(name.data())];
    if (last.text == name.data() && last.named->view() == name) {
        return id(last.named, kind_);
    }
    // The table is placed by 32 bits of the hash (an entry's place is 32 bits too).
    auto const hash = static_cast<std::uint32_t>(name_hash(name));
    std::size_t at = probe(name, hash);
    if (tags_[at] != 0) {
        entry const& found = entry_where(slots_[at]);
        last = recent{name.data(), &found};
        return id(&found, kind_);
    }
    if (count_ >= csMostNames) [[unlikely]] {
        throw std::length_error("name map: too many names");
    }
    if (!within_fill(count_ + 1, slots_.size())) {
        grow();
        at = probe(name, hash);
    }
    slot where = 0;
    entry const* const added = place_new_entry(name, where);
    ++count_;
    text_bytes_ += entry::stored_bytes(name.size());
    slots_[at] = where;
    tags_[at] = tag_of(hash);
    last = recent{name.data(), added};
    return id(added, kind_);
}

id map::find(std::string_view name) const {
    std::size_t const at = probe(name, static_cast<std::uint32_t>(name_hash(name)));
    return tags_[at] == 0 ? id() : id(&entry_where(slots_[at]), kind_);
}

std::uint64_t map::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + slots_.size() * (sizeof(slot) + sizeof(std::uint8_t));
    return bytes + text_bytes_ + overflow_entries_.capacity() * sizeof(entry const*) +
           overflow_chunks_.capacity() * sizeof(overflow_chunks_.front());
}

} // namespace names_impl

names::~names() = default;

names_impl::map& names::make_map(id::et_type kind) const {
    auto const slot = static_cast<std::size_t>(kind);
    if (slot < csKinds) {
        std::unique_ptr<names_impl::map>& held = maps_[slot];
        if (!held) {
            held = std::make_unique<names_impl::map>(kind);
        }
        return *held;
    }
    return other_maps_.try_emplace(kind, kind).first->second;
}

id names::lookup_id(id::et_type kind, std::string_view name) const {
    return get_map(kind).find(name);
}

std::uint64_t names::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& map : maps_) {
        if (map) {
            bytes += map->get_mem_usage();
        }
    }
    for (auto const& [kind, map] : other_maps_) {
        bytes += map.get_mem_usage();
    }
    return bytes;
}

} // namespace granite::circuit
