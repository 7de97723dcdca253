#include "granite/circuit/nodes.h"

#include "granite/circuit/exceptions.h"
#include "id_table.h"

#include <algorithm>
#include <bitset>
#include <stdexcept>
#include <string>

namespace granite::circuit {

struct nodes::id_index : detail::id_table<node*> {};

nodes::nodes() : by_id_(std::make_unique<id_index>()) {}

nodes::~nodes() = default;

node* nodes::add_node(id const& node_id)
{
    auto const [slot, inserted] = by_id_->try_emplace(node_id);
    if (inserted) {
        node& created = records_.emplace_back(node_id);
        created.index_ = next_index_++;
        ids_.push_back(node_id);
        by_index_.push_back(&created);
        *slot = &created;
    }
    return *slot;
}

node* nodes::add_node(id const& node_id, node::et_type flag)
{
    // Refuse a bad flag before the table changes; the bitset names itself in the text.
    std::bitset<16>().set(flag);
    if (node* const* const existing = by_id_->find(node_id)) {
        return *existing;
    }
    node* const created = add_node(node_id);
    created->set_type(flag);
    return created;
}

node* nodes::find_node(id const& node_id) const
{
    // The table owns its records; handing out a non-const pointer from a const table is how
    // devices set flags on nodes of a circuit they only read.
    node* const* const entry = by_id_->find(node_id);
    return entry == nullptr ? nullptr : *entry;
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
    node* const* const old_entry = by_id_->find(old_id);
    if (old_entry == nullptr) {
        throw invalid_id(old_id);
    }
    node* const record = *old_entry;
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
    *by_id_->try_emplace(new_id).first = record;
    record->id_ = new_id;
    record->reset_type(node::evPlaceholder);
    ids_[index] = new_id;
}

void nodes::remove_node(id const& node_id)
{
    node* const* const entry = by_id_->find(node_id);
    if (entry == nullptr) {
        throw invalid_id(node_id);
    }
    std::uint64_t const index = (*entry)->index_;
    by_id_->erase(node_id); // the record stays readable in the store
    ids_.erase(ids_.begin() + static_cast<std::ptrdiff_t>(index));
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
    static_cast<void>(ids_.at(sorted.back()));

    // The records stay readable in the store.
    for (std::uint64_t const index : sorted) {
        by_id_->erase(ids_[index]);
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
    return sizeof(*this) + sizeof(id_index) + records_.size() * sizeof(node) +
           by_id_->capacity() * sizeof(id_index::slot) + ids_.capacity() * sizeof(id) +
           by_index_.capacity() * sizeof(node*);
}

} // namespace granite::circuit
