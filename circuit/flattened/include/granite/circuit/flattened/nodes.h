// The node table of a flattened circuit: nodes numbered 0, 1, 2, ... in creation order, ground
// "0" first (the circuit adds it before anything else). Every removal renumbers the remaining
// nodes in place, keeping their order: a holder of a node pointer reads the new index from the
// record, an index copied before the removal is stale.
//
// Node records keep their addresses for the life of the table. Records that a removal takes
// out stay readable (devices may have captured them during set-up) in a store the table owns
// and frees with itself; their index is no longer maintained.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"
#include "granite/circuit/flattened/node.h"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API nodes {
public:
    nodes();
    nodes(nodes const&) = delete;
    nodes& operator=(nodes const&) = delete;
    ~nodes();

    // The node of the id, created with the next index when the id has none. Indexes and
    // records are counted in 32 bits: a record beyond 2^32 - 1 throws std::length_error.
    node* add_node(id const& node_id);
    // The same; a new node (only a new one) also gets the flag. A flag above 15 throws
    // std::out_of_range ("bitset::set") and changes nothing.
    node* add_node(id const& node_id, node::et_type flag);
    // Room in the id index for that many nodes without regrowing it; no node is added. A large
    // circuit sizes it once from what its expansion will make.
    void reserve(std::uint64_t count);
    // From now on every id given is on a name map's text or on a text of its own, never a bare
    // address: the table then finds the nodes of a map's names by their texts' ordinals
    // instead of hashing the ids (a circuit's nodes).
    void key_by_ordinals();

    // The node of the id; an id without a node throws invalid_id.
    [[nodiscard]] node* get_node(id const& node_id) const;
    // The node of the id, or null.
    [[nodiscard]] node* find_node(id const& node_id) const;
    [[nodiscard]] bool has_node(id const& node_id) const { return find_node(node_id) != nullptr; }
    // The node at an index; an index at or beyond the count throws std::out_of_range.
    [[nodiscard]] node* get_node_at(std::uint64_t index) const {
        return record_of(by_index_.at(index));
    }

    // The id of the node at an index (std::out_of_range beyond the count).
    [[nodiscard]] id get_id(std::uint64_t index) const { return get_node_at(index)->get_id(); }
    // The number of nodes, which is also the index the next new node gets.
    [[nodiscard]] std::uint64_t get_num_nodes() const { return next_index_; }

    // Gives the node at the index a new id, keeping its index, its record and its flags but
    // clearing the placeholder flag (8). An index beyond the count throws std::out_of_range;
    // a new id that already names another node throws invalid_id for it; nothing changes then.
    void rename_node(std::uint64_t index, id const& new_id);

    // Removes the node of the id and renumbers; an id without a node throws invalid_id.
    void remove_node(id const& node_id);
    // Removes the nodes at the indexes (any order) and renumbers. Index 0 (ground) is skipped.
    // An empty list, an index at or beyond the count, or an index listed twice throws
    // std::out_of_range; nothing changes then.
    void remove_nodes(std::vector<std::uint64_t> const& indexes);
    // Removes the nodes of the ids, as by their indexes. An id without a node throws
    // invalid_id before anything is removed; an empty set throws std::out_of_range.
    void remove_nodes(std::set<id> const& node_ids);

    // The table's own size, its records, its index slots and the reserved bytes of the index
    // lists.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    // Hashed, flat: nothing walks the records in id order (the index order is by_index_), and
    // a circuit looks nodes up by id a few times per device. An entry holds the record's place
    // among the records and a few bits of the id's hash in 32 bits, and the id is read from the
    // record.
    struct id_index;

    // Every record ever made, live or removed, in chunks that never move: the place of a
    // record (its rank of creation) finds it with a shift and a mask.
    static constexpr unsigned csChunkShift = 9;
    static constexpr std::uint32_t csChunkMask = (1U << csChunkShift) - 1;

    void renumber();
    [[nodiscard]] node* record_of(std::uint32_t place) const {
        return &chunks_[place >> csChunkShift][place & csChunkMask];
    }

    std::vector<std::unique_ptr<node[]>> chunks_;
    std::uint64_t num_records_ = 0;
    std::unique_ptr<id_index> by_id_; // id to the place of its live record
    // by_index_[i] is the place of the record of the node of index i: 4 bytes a node instead
    // of a pointer's 8 (places are bounded by the record count, 32 bits).
    std::vector<std::uint32_t> by_index_;
    std::uint64_t next_index_ = 0;
};

} // namespace granite::circuit
