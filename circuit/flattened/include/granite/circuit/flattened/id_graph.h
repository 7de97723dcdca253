// A directed graph of circuit ids (edges from parent instance to child instance) that sorts
// itself into levels: every vertex of a level depends only on earlier levels, so a level can
// be worked on in parallel once the levels before it are done.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace granite::circuit {

class GRANITE_CIRCUIT_FLATTENED_API id_graph {
public:
    struct td_vertex_properties {
        circuit::id id;
    };

    id_graph();
    id_graph(id_graph const&) = delete;
    id_graph& operator=(id_graph const&) = delete;
    ~id_graph();

    // Adds a vertex for the id unless it has one; false then. Vertices are numbered in the
    // order they are added.
    bool add_vertex(circuit::id const& vertex_id);
    [[nodiscard]] bool has_vertex(circuit::id const& vertex_id) const;
    // Adds an edge (also one that exists already) when both ids have vertices; false when
    // one has none, and nothing changes.
    bool add_edge(circuit::id const& from, circuit::id const& to);

    // The levels, level 0 first: a vertex without in-edges is at level 0, any other one
    // level below the deepest of its sources (the longest path from a root). Within a level
    // ids keep the order of the topological sort (depth first from vertex 0, then from each
    // unvisited vertex in vertex order, out-edges in insertion order). A cycle throws
    // Boost.Graph's not_a_dag.
    [[nodiscard]] std::vector<std::vector<circuit::id>> parallel_topological_sort() const;

    [[nodiscard]] std::uint64_t num_vertices() const;
    [[nodiscard]] std::uint64_t num_edges() const;
    // Vertices, edges and the id index.
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace granite::circuit
