// A forest of circuit ids that prunes itself: edges go from a parent to a child, removing an
// id removes everything below it and then every ancestor left without children. It is the
// common part of the hierarchical pins (pins.h) and the instance hierarchy
// (instance_hierarchy.h), which differ only in the ids they hold.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API id_forest {
public:
    id_forest();
    id_forest(id_forest const&) = delete;
    id_forest& operator=(id_forest const&) = delete;
    ~id_forest();

    // Gives each id a vertex when it has none (new vertices go last) and adds an edge from the
    // parent to the child, also when that edge exists already.
    void add_link(id const& parent, id const& child);
    // Gives the id a vertex (last) when it has none, without an edge.
    void add_vertex(id const& which);
    // Room for that many vertices without regrowing its array and index; nothing else changes.
    void reserve(std::uint64_t count);
    // From now on every id given is on a name map's text or on a text of its own, never a bare
    // address: the forest then finds the vertices of a map's names by their texts' ordinals
    // instead of hashing the ids (a circuit's forests).
    void key_by_ordinals();

    // Removes the id's subtree, then the parent (the source of the id's first in-edge) when it
    // has no children left, and so on upwards. An id without a vertex is ignored.
    void remove(id const& which);
    // Removes the id's vertex with everything below it (children first, depth first) and the
    // edges that touch them; ancestors stay. An id without a vertex is ignored. An edge back
    // into the subtree being removed (a cycle) is dropped, so a cycle cannot recurse forever.
    void remove_vertex_tree(id const& which);

    [[nodiscard]] bool has_vertex(id const& which) const;
    // The targets of the id's out-edges in insertion order (one entry per edge); empty for an
    // id without a vertex.
    [[nodiscard]] std::vector<id> get_children(id const& which) const;
    // The ids of all vertices in vertex order.
    [[nodiscard]] std::vector<id> get_ids() const;
    [[nodiscard]] std::uint64_t num_vertices() const;
    [[nodiscard]] std::uint64_t num_edges() const;

    // The forest's own size, its vertices, edges and index entries.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace granite::circuit
