// The graph of the DC-short branches of a circuit (voltage sources, inductors, controlled
// sources with a voltage output), built from the topology check's branch table: one vertex per
// net, one edge per branch. Construction finds a set of independent loops of such branches and
// keeps them in `dcshort_loops`, each a list of device ids:
//
//   dcshort_graph shorts(check.short_loop_branches);   // builds and searches
//   for (auto const& loop : shorts.dcshort_loops) ...
//
// The search is breadth-first from the least-named net, then from every vertex not yet
// reached, in vertex order, so loops in every part of the graph are found. Every edge outside
// the search forest closes one loop: it is removed and a shortest path between its ends
// (counted in devices) joins it. Within a loop the ids are sorted by the ids' identity order;
// the loops are stable-sorted by their first id. A hop without an edge gives the empty id.
#pragma once

#include "granite/circuit/flattened/export.h"
#include "granite/circuit/flattened/id.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace granite::circuit::topology {

struct GRANITE_CIRCUIT_FLATTENED_API dcshort_vertex_property {
    circuit::id node; // the net
};

struct GRANITE_CIRCUIT_FLATTENED_API dcshort_edge_property {
    circuit::id device; // the branch
    double weight = 1.0;
};

// Vertices in a vector numbered from 0; each vertex's edges in the order added; all edges in
// one list in insertion order; parallel edges allowed.
using dcshort_adjacency =
    boost::adjacency_list<boost::vecS, boost::vecS, boost::undirectedS, dcshort_vertex_property,
                          dcshort_edge_property, boost::no_property, boost::listS>;

// Breadth-first visitor: records every edge whose far end is still queued when it is
// examined, which are the edges outside the search tree, each once, in the order met.
class GRANITE_CIRCUIT_FLATTENED_API record_loop_edge : public boost::default_bfs_visitor {
public:
    using edge_type = dcshort_adjacency::edge_descriptor;

    explicit record_loop_edge(std::vector<edge_type>& edges) : edges_(&edges) {}

    template <class Edge, class Graph> void gray_target(Edge e, Graph const& /*g*/) {
        edges_->push_back(e);
    }

private:
    std::vector<edge_type>* edges_;
};

class GRANITE_CIRCUIT_FLATTENED_API dcshort_graph {
public:
    // Device to (first net, second net), in the device's identity order.
    using branch_table = std::multimap<circuit::id, std::pair<circuit::id, circuit::id>>;
    using loop = std::vector<circuit::id>;

    // An empty graph without loops; no search runs.
    dcshort_graph() = default;
    // Builds the graph from the table and finds its loops. An empty table gives no loops.
    explicit dcshort_graph(branch_table const& table);
    dcshort_graph(dcshort_graph const&) = delete;
    dcshort_graph& operator=(dcshort_graph const&) = delete;
    virtual ~dcshort_graph();

    // Adds one vertex per distinct net (in order of first appearance, first net before
    // second) and one edge per entry; true.
    bool create_dcshort_graph(branch_table const& table);
    // Finds the loops and appends them to dcshort_loops; removes the loop edges.
    void check_dcshort_loop();
    // The devices along the predecessor chain from target back to source; empty when target
    // is source or the chain never reaches source.
    std::vector<circuit::id> recover_dcshort_path(std::uint64_t& source, std::uint64_t& target,
                                                  std::vector<std::uint64_t>& predecessors);
    // The device of the earliest-added edge still in the graph that joins the two vertices'
    // nets, in either orientation; the empty id when there is none.
    circuit::id get_edge_device_id(std::uint64_t& a, std::uint64_t& b);

    dcshort_adjacency adjacency;
    std::vector<loop> dcshort_loops;

private:
    using vertex_type = dcshort_adjacency::vertex_descriptor;

    // Shortest path (in edges) from source towards target by breadth-first search, filling
    // predecessors of the vertices it reaches; stops once target is reached.
    void shortest_path(vertex_type source, vertex_type target,
                       std::vector<std::uint64_t>& predecessors);

    std::vector<vertex_type> touched_; // vertices whose predecessor the last search set
    std::vector<vertex_type> queue_;
};

// True when the first id of a is below the first id of b in identity order; an empty loop on
// either side throws std::out_of_range.
GRANITE_CIRCUIT_FLATTENED_API bool loopCompare(dcshort_graph::loop const& a,
                                               dcshort_graph::loop const& b);

} // namespace granite::circuit::topology
