#include "granite/circuit/nodes.h"

#include "granite/circuit/exceptions.h"

#include <algorithm>
#include <bitset>
#include <stdexcept>
#include <string>

namespace granite::circuit {

nodes::~nodes() = default;

node* nodes::add_node(id const& node_id)
{
    auto const [entry, inserted] = by_id_.try_emplace(node_id, node_id);
    if (inserted) {
        entry->second.index_ = next_index_++;
        ids_.push_back(node_id);
        by_index_.push_back(&entry->second);
    }
    return &entry->second;
}

node* nodes::add_node(id const& node_id, node::et_type flag)
{
    // Refuse a bad flag before the table changes; the bitset names itself in the text.
    std::bitset<16>().set(flag);
    auto const existing = by_id_.find(node_id);
    if (existing != by_id_.end()) {
        return &existing->second;
    }
    node* const created = add_node(node_id);
    created->set_type(flag);
    return created;
}

node* nodes::find_node(id const& node_id) const
{
    auto const entry = by_id_.find(node_id);
    // The table owns its records; handing out a non-const pointer from a const table is how
    // devices set flags on nodes of a circuit they only read.
    return entry == by_id_.end() ? nullptr : const_cast<node*>(&entry->second);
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
    id const old_id = ids_.at(index);
    auto const old_entry = by_id_.find(old_id);
    if (old_entry == by_id_.end()) {
        throw invalid_id(old_id);
    }
    if (new_id == old_id) {
        old_entry->second.reset_type(node::evPlaceholder);
        return;
    }
    if (by_id_.find(new_id) != by_id_.end()) {
        throw invalid_id(new_id);
    }
    // Moving the map node keeps the record's address, so pointers captured to the
    // placeholder now see the renamed node.
    auto handle = by_id_.extract(old_entry);
    handle.key() = new_id;
    handle.mapped().id_ = new_id;
    handle.mapped().reset_type(node::evPlaceholder);
    by_id_.insert(std::move(handle));
    ids_[index] = new_id;
}

void nodes::remove_node(id const& node_id)
{
    auto const entry = by_id_.find(node_id);
    if (entry == by_id_.end()) {
        throw invalid_id(node_id);
    }
    std::uint64_t const index = entry->second.index_;
    removed_.push_back(by_id_.extract(entry));
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
    by_index_.erase(by_index_.begin() + static_cast<std::ptrdiff_t>(index));
    renumber();
}

void nodes::remove_nodes(std::vector<std::uint64_t> const& indexes)
{
    std::vector<std::uint64_t> sorted(indexes);
    std::sort(sorted.begin(), sorted.end());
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
    static_cast<void>(ids_.at(sorted.back()));

    removed_.reserve(removed_.size() + sorted.size());
    for (std::uint64_t const index : sorted) {
        removed_.push_back(by_id_.extract(ids_[index]));
    }
    // One compaction pass instead of one erase per index.
    std::uint64_t kept = 0;
    auto next_removed = sorted.begin();
    for (std::uint64_t i = 0; i < ids_.size(); ++i) {
        if (next_removed != sorted.end() && *next_removed == i) {
            ++next_removed;
            continue;
        }
        ids_[kept] = ids_[i];
        by_index_[kept] = by_index_[i];
        ++kept;
    }
    ids_.resize(kept);
    by_index_.resize(kept);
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
    for (node* const record : by_index_) {
        record->index_ = next_index_++;
    }
}

std::uint64_t nodes::get_mem_usage() const
{
    // A hash entry: its link and cached hash, the key and the record.
    constexpr std::uint64_t csEntryBytes = 2 * sizeof(void*) + sizeof(table::value_type);
    return sizeof(*this) + (by_id_.size() + removed_.size()) * csEntryBytes +
           by_id_.bucket_count() * sizeof(void*) + ids_.capacity() * sizeof(id) +
           by_index_.capacity() * sizeof(node*) + removed_.capacity() * sizeof(table::node_type);
}

} // namespace granite::circuit
