/*
 * Keeps a directed graph of circuit ids and sorts it into levels, so that each vertex comes after
 * its predecessors. A map from id to Boost vertex backs the look-ups and keeps ids unique. Both
 * endpoints must be added before an edge can join them.
 */
#include "granite/circuit/flattened/id_graph.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/topological_sort.hpp>

#include <algorithm>
#include <iterator>
#include <list>
#include <map>

namespace granite::circuit {

using id_adjacency = boost::adjacency_list<boost::vecS, boost::vecS, boost::bidirectionalS,
                                           id_graph::td_vertex_properties>;
using id_vertex = id_adjacency::vertex_descriptor;

// Vertices are only ever appended, so the descriptors held in the index, which are positions in a
// vector, stay valid.
struct id_graph::impl {
    id_adjacency adjacency;
    std::map<circuit::id, id_vertex> index;
};

id_graph::id_graph() : impl_(std::make_unique<impl>()) {}

// Defaulted here because deleting impl needs its complete type.
id_graph::~id_graph() = default;

bool id_graph::add_vertex(circuit::id const& vertex_id) {
    if (impl_->index.count(vertex_id) != 0) {
        return false;
    }
    impl_->index.emplace(vertex_id,
                         boost::add_vertex(td_vertex_properties{vertex_id}, impl_->adjacency));
    return true;
}

bool id_graph::has_vertex(circuit::id const& vertex_id) const {
    return impl_->index.count(vertex_id) != 0;
}

bool id_graph::add_edge(circuit::id const& from, circuit::id const& to) {
    auto const source = impl_->index.find(from);
    auto const target = impl_->index.find(to);
    if (source == impl_->index.end() || target == impl_->index.end()) {
        return false;
    }
    // Parallel edges are kept: adding the same pair twice counts as two edges.
    boost::add_edge(source->second, target->second, impl_->adjacency);
    return true;
}

// Vertices in one level have no edges between them. A cycle, even a self-loop, makes Boost throw
// not_a_dag; an empty graph gives no levels.
std::vector<std::vector<circuit::id>> id_graph::parallel_topological_sort() const {
    id_adjacency const& g = impl_->adjacency;
    // Boost emits vertices as they finish; putting each at the front gives parents first.
    std::list<id_vertex> sorted;
    boost::topological_sort(g, std::front_inserter(sorted));

    std::vector<std::size_t> level(boost::num_vertices(g), 0);
    std::vector<std::vector<circuit::id>> levels;
    for (id_vertex const v : sorted) {
        std::size_t at = 0;
        // One more than the deepest predecessor, whose level is already final in this order. With
        // edges a-b, b-c and a-c, c gets max(1 + 1, 0 + 1) = 2.
        for (auto [e, end] = boost::in_edges(v, g); e != end; ++e) {
            at = std::max(at, level[boost::source(*e, g)] + 1);
        }
        level[v] = at;
        if (levels.size() <= at) {
            levels.resize(at + 1);
        }
        levels[at].push_back(g[v].id);
    }
    return levels;
}

std::uint64_t id_graph::num_vertices() const {
    return boost::num_vertices(impl_->adjacency);
}

std::uint64_t id_graph::num_edges() const {
    return boost::num_edges(impl_->adjacency);
}

// An estimate from element counts; spare vector capacity is not included.
std::uint64_t id_graph::get_mem_usage() const {
    // A vertex: its properties and two edge vectors; an edge: its entries in both vectors.
    constexpr std::uint64_t csVertexBytes = sizeof(td_vertex_properties) + 6 * sizeof(void*);
    constexpr std::uint64_t csEdgeBytes = 4 * sizeof(void*);
    constexpr std::uint64_t csIndexEntryBytes = 4 * sizeof(void*) + sizeof(circuit::id) + 8;
    return sizeof(*this) + sizeof(impl) + num_vertices() * csVertexBytes +
           num_edges() * csEdgeBytes + impl_->index.size() * csIndexEntryBytes;
}

} // namespace granite::circuit
