/*
 * Builds an undirected view of devices as connections between nets, one vertex per net and one
 * edge per device, and lists the device loops in it. The constructor runs everything in order:
 * fill adjacency, collect loop-closing edges by breadth-first visits, turn each into a loop, then
 * sort the loops. For each collected edge, the edge is removed, shortest_path fills a predecessor
 * array, and recover_dcshort_path reads the devices back from it. That array and touched_ are
 * shared between the steps, so each search must find the array reset by the one before.
 */
#include "granite/circuit/flattened/topology/dcshort_graph.h"

#include <boost/graph/two_bit_color_map.hpp>

#include <algorithm>

namespace granite::circuit::topology {

dcshort_graph::dcshort_graph(branch_table const& table) {
    if (table.empty()) {
        return;
    }
    if (create_dcshort_graph(table)) {
        check_dcshort_loop();
    }
    std::stable_sort(dcshort_loops.begin(), dcshort_loops.end(), loopCompare);
}

dcshort_graph::~dcshort_graph() = default;

bool dcshort_graph::create_dcshort_graph(branch_table const& table) {
    std::map<circuit::id, vertex_type> vertex_of;
    auto vertex_for = [&](circuit::id const& net) {
        // The 0 is a placeholder: a net seen for the first time gets its real vertex number just
        // below. Devices d1 (a, b) and d2 (b, c) give a=0, b=1, c=2, with b reused for the second
        // edge.
        auto const [found, added] = vertex_of.emplace(net, 0);
        if (added) {
            found->second = boost::add_vertex(dcshort_vertex_property{net}, adjacency);
        }
        return found->second;
    };
    for (auto const& [device, nets] : table) {
        vertex_type const first = vertex_for(nets.first);
        vertex_type const second = vertex_for(nets.second);
        boost::add_edge(first, second, dcshort_edge_property{device, 1.0}, adjacency);
    }
    return true;
}

// Each recorded edge yields at most one loop: the edge itself plus the shortest path left between
// its ends. With d1 (a, b), d2 (b, c), d3 (a, c) and d2 recorded, removing d2 leaves c-a-b, so the
// path is d3, d1 and the stored loop is d1, d2, d3.
void dcshort_graph::check_dcshort_loop() {
    std::uint64_t const count = boost::num_vertices(adjacency);
    if (count == 0) {
        return;
    }
    // Start at the lowest-numbered vertex whose net is least by name.
    vertex_type start = 0;
    circuit::id::less_than_value_type const by_name;
    for (vertex_type v = 1; v < count; ++v) {
        if (by_name(adjacency[v].node, adjacency[start].node)) {
            start = v;
        }
    }

    std::vector<record_loop_edge::edge_type> loop_edges;
    record_loop_edge const recorder(loop_edges);
    // One colour map serves all visits. breadth_first_visit does not reset it, so a vertex still
    // white afterwards belongs to a part not yet searched.
    boost::two_bit_color_map<> colours(count);
    boost::queue<vertex_type> queue;
    boost::breadth_first_visit(adjacency, start, queue, recorder, colours);
    // Then every part the first search did not reach, in vertex order.
    for (vertex_type v = 0; v < count; ++v) {
        if (boost::get(colours, v) == boost::two_bit_white) {
            boost::breadth_first_visit(adjacency, v, queue, recorder, colours);
        }
    }
    if (loop_edges.empty()) {
        return;
    }

    std::vector<std::uint64_t> predecessors(count);
    for (vertex_type v = 0; v < count; ++v) {
        predecessors[v] = v;
    }
    for (record_loop_edge::edge_type const& edge : loop_edges) {
        std::uint64_t source = boost::source(edge, adjacency);
        std::uint64_t target = boost::target(edge, adjacency);
        // The id is copied here because removing the edge destroys the property that holds it.
        circuit::id const device = adjacency[edge].device;
        // Later loops are closed without this edge.
        boost::remove_edge(edge, adjacency);
        shortest_path(source, target, predecessors);
        std::vector<circuit::id> path = recover_dcshort_path(source, target, predecessors);
        // Back to "every vertex its own predecessor" for the next search.
        for (vertex_type const v : touched_) {
            predecessors[v] = v;
        }
        // Empty means that both ends are the same vertex or that nothing else connects them. No
        // loop is stored, but the edge stays removed.
        if (path.empty()) {
            continue;
        }
        path.push_back(device);
        // Sorting puts the least device first, and loopCompare uses that element as the key of the
        // loop.
        std::stable_sort(path.begin(), path.end());
        dcshort_loops.push_back(std::move(path));
    }
}

// Needs every entry of predecessors to point to itself on entry. Afterwards the chain from target
// leads back to source, or target still points to itself if it was not reached.
void dcshort_graph::shortest_path(vertex_type source, vertex_type target,
                                  std::vector<std::uint64_t>& predecessors) {
    // Every edge weighs 1, so breadth-first order is shortest-path order; only the part of
    // the graph around the source is visited, and only the visited entries are reset.
    touched_.clear();
    queue_.clear();
    queue_.push_back(source);
    touched_.push_back(source);
    // The source keeps itself as predecessor and so looks unreached in the array; without the
    // first test a neighbour would enter it again.
    auto reached = [&](vertex_type v) { return v == source || predecessors[v] != v; };
    // Indexed rather than iterated, since push_back in the body may reallocate queue_.
    for (std::size_t head = 0; head < queue_.size(); ++head) {
        vertex_type const u = queue_[head];
        for (auto [e, end] = boost::out_edges(u, adjacency); e != end; ++e) {
            vertex_type const w = boost::target(*e, adjacency);
            if (reached(w)) {
                continue;
            }
            predecessors[w] = u;
            touched_.push_back(w);
            if (w == target) {
                return;
            }
            queue_.push_back(w);
        }
    }
}

// Walks from target back to source, so devices come out in that order; the caller sorts them. The
// result is empty when the ends are equal or no path exists.
std::vector<circuit::id>
dcshort_graph::recover_dcshort_path(std::uint64_t& source, std::uint64_t& target,
                                    std::vector<std::uint64_t>& predecessors) {
    std::vector<circuit::id> path;
    std::uint64_t current = target;
    if (current == source) {
        return path;
    }
    for (;;) {
        std::uint64_t predecessor = predecessors.at(current);
        // A vertex other than source that is its own predecessor was never reached, so whatever
        // was gathered is dropped.
        if (predecessor == current) {
            path.clear();
            return path;
        }
        path.push_back(get_edge_device_id(current, predecessor));
        current = predecessor;
        if (current == source) {
            return path;
        }
    }
}

// Parallel devices between the same nets resolve to the earliest remaining one. With d1 and d2
// both between a and b, and d2 removed as the loop edge, this gives d1 and the loop is d1, d2.
circuit::id dcshort_graph::get_edge_device_id(std::uint64_t& a, std::uint64_t& b) {
    // A vertex's edges are in insertion order, so the first of a's edges that reaches b is the
    // earliest such edge of the whole edge list.
    vertex_type const from = a;
    vertex_type const to = b;
    for (auto [e, end] = boost::out_edges(from, adjacency); e != end; ++e) {
        if (boost::target(*e, adjacency) == to) {
            return adjacency[*e].device;
        }
    }
    return circuit::id();
}

// Only the first device counts, so loops sharing it keep their order of discovery under the stable
// sort. Loops must not be empty, as at(0) would throw.
bool loopCompare(dcshort_graph::loop const& a, dcshort_graph::loop const& b) {
    return a.at(0) < b.at(0);
}

} // namespace granite::circuit::topology
