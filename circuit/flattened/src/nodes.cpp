#include "granite/circuit/nodes.h"

#include "granite/circuit/exceptions.h"
#include "id_table.h"

#include <algorithm>
#include <bitset>
#include <limits>
#include <stdexcept>
#include <string>

namespace granite::circuit {

struct nodes::id_index : detail::id_table<std::uint32_t> {};

namespace {

// Node indexes and record places are kept in 32 bits.
constexpr std::uint64_t csMaxRecords = std::numeric_limits<std::uint32_t>::max();

} // namespace

nodes::nodes() : by_id_(std::make_unique<id_index>()) {}

nodes::~nodes() = default;

node* nodes::add_node(id const& node_id)
{
    node::check_kind(node_id);
    // One probe for the look-up and the insertion.
    auto const [slot, inserted] = by_id_->try_emplace(node_id);
    if (!inserted) {
        return record_of(*slot);
    }
    if (num_records_ >= csMaxRecords) {
        by_id_->erase(node_id);
        throw std::length_error("granite::circuit::nodes::add_node: more than " +
                                std::to_string(csMaxRecords) + " node records");
    }
    auto const place = static_cast<std::uint32_t>(num_records_++);
    *slot = place;
    if ((place & csChunkMask) == 0) {
        chunks_.push_back(std::make_unique<node[]>(csChunkMask + 1));
    }
    node& created = *record_of(place);
    created.set_id(node_id);
    created.index_ = static_cast<std::uint32_t>(next_index_++);
    by_index_.push_back(place);
    return &created;
}

node* nodes::add_node(id const& node_id, node::et_type flag)
{
    // Refuse a bad flag before the table changes; the bitset names itself in the text.
    std::bitset<16>().set(flag);
    if (std::uint32_t const* const existing = by_id_->find(node_id)) {
        return record_of(*existing);
    }
    node* const created = add_node(node_id);
    created->set_type(flag);
    return created;
}

node* nodes::find_node(id const& node_id) const
{
    // The table owns its records; handing out a non-const pointer from a const table is how
    // devices set flags on nodes of a circuit they only read.
    std::uint32_t const* const entry = by_id_->find(node_id);
    return entry == nullptr ? nullptr : record_of(*entry);
}

node* nodes::get_node(id const& node_id) const
{
    node* const found = find_node(node_id);
    if (found == nullptr) {
        throw invalid_id(node_id);
    }
    return found;
}

void nodes::rename_node(std::uint64_t index, id const& new_id)
{
    node::check_kind(new_id);
    id const old_id = get_node_at(index)->get_id();
    std::uint32_t const* const old_entry = by_id_->find(old_id);
    if (old_entry == nullptr) {
        throw invalid_id(old_id);
    }
    std::uint32_t const place = *old_entry;
    node* const record = record_of(place);
    if (new_id == old_id) {
        record->reset_type(node::evPlaceholder);
        return;
    }
    if (by_id_->contains(new_id)) {
        throw invalid_id(new_id);
    }
    // The record stays where it is, so pointers captured to the placeholder now see the
    // renamed node.
    by_id_->erase(old_id);
    *by_id_->try_emplace(new_id).first = place;
    record->set_id(new_id);
    record->reset_type(node::evPlaceholder);
}

void nodes::remove_node(id const& node_id)
{
    std::uint32_t const* const entry = by_id_->find(node_id);
    if (entry == nullptr) {
        throw invalid_id(node_id);
    }
    std::uint64_t const index = record_of(*entry)->index_;
    by_id_->erase(node_id); // the record stays readable in the store
    by_index_.erase(by_index_.begin() + static_cast<std::ptrdiff_t>(index));
    renumber();
}

void nodes::remove_nodes(std::vector<std::uint64_t> const& indexes)
{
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

    // The records stay readable in the store.
    for (std::uint64_t const index : sorted) {
        by_id_->erase(record_of(by_index_[index])->get_id());
    }
    // One compaction pass instead of one erase per index.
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
    // The topology step takes out every placeholder node at once, half of a large circuit's.
    by_index_.shrink_to_fit();
    by_id_->shrink_to_fit();
    renumber();
}

void nodes::remove_nodes(std::set<id> const& node_ids)
{
    std::vector<std::uint64_t> indexes;
    indexes.reserve(node_ids.size());
    for (id const& node_id : node_ids) {
        indexes.push_back(get_node(node_id)->index_);
    }
    remove_nodes(indexes);
}

void nodes::renumber()
{
    next_index_ = 0;
    for (std::uint32_t const place : by_index_) {
        record_of(place)->index_ = static_cast<std::uint32_t>(next_index_++);
    }
}

std::uint64_t nodes::get_mem_usage() const
{
    return sizeof(*this) + sizeof(id_index) + chunks_.size() * (csChunkMask + 1) * sizeof(node) +
           chunks_.capacity() * sizeof(chunks_.front()) +
           by_id_->capacity() * sizeof(id_index::slot) + by_index_.capacity() * sizeof(std::uint32_t);
}

} // namespace granite::circuit
