#include "granite/circuit/flattened/nodes.h"

#include "granite/circuit/flattened/exceptions.h"
#include "ordinal_index.h"
#include "place_index.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <limits>
#include <stdexcept>
#include <string>

namespace granite::circuit {

// A slot is the place of the record and some bits of the id's hash, four bytes; the id is
// read from the record, which keeps it (a removed record too). An id with its place took
// twelve, and a large circuit enters a node per net and per placeholder.
struct nodes::id_index {
    // By the ids' ordinals once the table is told its ids have texts.
    detail::ordinal_index<detail::place_index> places;
    // The records of ids lately added or asked for through add_node, one per few bits of the
    // name's address: a device's set-up and then its entry into the circuit ask for the nets of
    // its pins one after the other, and the second asking is spared the probe (which reads a
    // record per candidate). Forgotten on every removal and renaming; a live record never
    // moves otherwise.
    struct recent_entry {
        name_text const* name = nullptr;
        node* record = nullptr; // null: no entry
        std::int32_t kind = 0;
    };
    std::array<recent_entry, 8> recent{};

    // Reads the id of the table's record at a place.
    static auto key_at(nodes const& table) {
        return [&table](std::uint32_t place) { return table.record_of(place)->get_id(); };
    }
    [[nodiscard]] recent_entry& recent_of(id const& key) {
        auto const address = reinterpret_cast<std::uintptr_t>(key.get_name_ptr());
        return recent[(address ^ (address >> 3U)) % recent.size()];
    }
    void forget() { recent.fill(recent_entry{}); }
};

namespace {

// Node indexes and record places are kept in 32 bits (the index's csNone is beyond them).
constexpr std::uint64_t csMaxRecords = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint32_t csNoPlace = detail::ordinal_index<detail::place_index>::csNone;

} // namespace

nodes::nodes() : by_id_(std::make_unique<id_index>()) {}

nodes::~nodes() = default;

void nodes::key_by_ordinals() {
    by_id_->places.key_by_ordinals();
}

void nodes::reserve(std::uint64_t count) {
    by_id_->places.reserve(static_cast<std::size_t>(count), id_index::key_at(*this));
}

node* nodes::add_node(id const& node_id) {
    node::check_kind(node_id);
    id_index::recent_entry& last = by_id_->recent_of(node_id);
    if (last.name == node_id.get_name_ptr() &&
        last.kind == static_cast<std::int32_t>(node_id.get_type()) && last.record != nullptr) {
        return last.record;
    }
    if (num_records_ >= csMaxRecords) [[unlikely]] {
        if (node* const known = find_node(node_id)) {
            return known;
        }
        throw std::length_error("granite::circuit::nodes::add_node: more than " +
                                std::to_string(csMaxRecords) + " node records");
    }
    auto const place = static_cast<std::uint32_t>(num_records_);
    // The chunk comes first, so that the index never holds a place without a record; a chunk
    // made for an id that turns out known serves the next new one.
    if (chunks_.size() <= (place >> csChunkShift)) {
        chunks_.push_back(std::make_unique<node[]>(csChunkMask + 1));
    }
    // One probe for the look-up and the insertion; the new record is read only once entered.
    auto const [found, inserted] =
        by_id_->places.try_emplace(node_id, place, id_index::key_at(*this));
    node* const record = record_of(found);
    last = id_index::recent_entry{node_id.get_name_ptr(), record,
                                  static_cast<std::int32_t>(node_id.get_type())};
    if (!inserted) {
        return record;
    }
    ++num_records_;
    record->set_id(node_id);
    record->index_ = static_cast<std::uint32_t>(next_index_++);
    by_index_.push_back(place);
    return record;
}

node* nodes::add_node(id const& node_id, node::et_type flag) {
    // Refuse a bad flag before the table changes; the bitset names itself in the text.
    std::bitset<16>().set(flag);
    if (node* const existing = find_node(node_id)) {
        return existing;
    }
    node* const created = add_node(node_id);
    created->set_type(flag);
    return created;
}

node* nodes::find_node(id const& node_id) const {
    // The table owns its records; handing out a non-const pointer from a const table is how
    // devices set flags on nodes of a circuit they only read.
    std::uint32_t const place = by_id_->places.find(node_id, id_index::key_at(*this));
    return place == csNoPlace ? nullptr : record_of(place);
}

node* nodes::get_node(id const& node_id) const {
    node* const found = find_node(node_id);
    if (found == nullptr) {
        throw invalid_id(node_id);
    }
    return found;
}

void nodes::rename_node(std::uint64_t index, id const& new_id) {
    node::check_kind(new_id);
    id const old_id = get_node_at(index)->get_id();
    auto const key_at = id_index::key_at(*this);
    std::uint32_t const place = by_id_->places.find(old_id, key_at);
    if (place == csNoPlace) {
        throw invalid_id(old_id);
    }
    node* const record = record_of(place);
    if (new_id == old_id) {
        record->reset_type(node::evPlaceholder);
        return;
    }
    if (by_id_->places.contains(new_id, key_at)) {
        throw invalid_id(new_id);
    }
    // The record stays where it is, so pointers captured to the placeholder now see the
    // renamed node. The index reads ids from the records: the entry goes while the record
    // holds the old id and comes back once it holds the new one.
    by_id_->forget();
    by_id_->places.erase(old_id, key_at);
    record->set_id(new_id);
    by_id_->places.try_emplace(new_id, place, key_at);
    record->reset_type(node::evPlaceholder);
}

void nodes::remove_node(id const& node_id) {
    auto const key_at = id_index::key_at(*this);
    std::uint32_t const place = by_id_->places.find(node_id, key_at);
    if (place == csNoPlace) {
        throw invalid_id(node_id);
    }
    std::uint64_t const index = record_of(place)->index_;
    by_id_->forget();
    by_id_->places.erase(node_id, key_at); // the record stays readable in the store
    by_index_.erase(by_index_.begin() + static_cast<std::ptrdiff_t>(index));
    renumber();
}

void nodes::remove_nodes(std::vector<std::uint64_t> const& indexes) {
    std::vector<std::uint64_t> sorted(indexes);
    // The topology step hands its list over sorted: one pass tells.
    if (!std::is_sorted(sorted.begin(), sorted.end())) {
        std::sort(sorted.begin(), sorted.end());
    }
    // An empty list is refused with the vector's own range error.
    static_cast<void>(sorted.at(0));
    auto const repeated = std::adjacent_find(sorted.begin(), sorted.end());
    if (repeated != sorted.end()) {
        throw std::out_of_range("granite::circuit::nodes::remove_nodes: index " +
                                std::to_string(*repeated) + " listed twice");
    }
    // Ground is never removed this way.
    if (sorted.front() == 0) {
        sorted.erase(sorted.begin());
    }
    if (sorted.empty()) {
        renumber();
        return;
    }
    // The largest index is checked first, so a bad list changes nothing.
    static_cast<void>(by_index_.at(sorted.back()));

    // One compaction pass instead of one erase per index; the records stay readable in the
    // store.
    std::uint64_t kept = 0;
    auto next_removed = sorted.begin();
    for (std::uint64_t i = 0; i < by_index_.size(); ++i) {
        if (next_removed != sorted.end() && *next_removed == i) {
            ++next_removed;
            continue;
        }
        by_index_[kept] = by_index_[i];
        ++kept;
    }
    by_index_.resize(kept);
    // The topology step takes out every placeholder node at once, half of a large circuit's:
    // the index is made again for the nodes kept, in a table sized for them, rather than
    // shifted at every removal and shrunk after.
    by_index_.shrink_to_fit();
    auto const key_at = id_index::key_at(*this);
    detail::ordinal_index<detail::place_index> rebuilt;
    if (by_id_->places.keyed_by_ordinals()) {
        rebuilt.key_by_ordinals();
    }
    rebuilt.reserve(by_index_.size(), key_at);
    for (std::uint32_t const place : by_index_) {
        rebuilt.try_emplace(record_of(place)->get_id(), place, key_at);
    }
    by_id_->places = std::move(rebuilt);
    by_id_->forget();
    renumber();
}

void nodes::remove_nodes(std::set<id> const& node_ids) {
    std::vector<std::uint64_t> indexes;
    indexes.reserve(node_ids.size());
    for (id const& node_id : node_ids) {
        indexes.push_back(get_node(node_id)->index_);
    }
    remove_nodes(indexes);
}

void nodes::renumber() {
    next_index_ = 0;
    for (std::uint32_t const place : by_index_) {
        record_of(place)->index_ = static_cast<std::uint32_t>(next_index_++);
    }
}

std::uint64_t nodes::get_mem_usage() const {
    return sizeof(*this) + sizeof(id_index) + chunks_.size() * (csChunkMask + 1) * sizeof(node) +
           chunks_.capacity() * sizeof(chunks_.front()) + by_id_->places.get_mem_bytes() +
           by_index_.capacity() * sizeof(std::uint32_t);
}

} // namespace granite::circuit
