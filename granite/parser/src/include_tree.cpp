/*
 * Keeps the graph of which include depends on which, one vertex per unique name, and answers
 * questions about reachability, cycles and shortest paths. Reachability is incremental: add_start
 * and add_dependency mark vertices and queue them, and take_newly_reached follows the queued ones
 * and hands out each include once until clear(). get_dependencies, get_cycles and
 * get_shortest_path search afresh and leave those marks alone.
 */
#include "granite/parser/include_tree.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

namespace granite::parser {

using include_graph = boost::adjacency_list<boost::listS, boost::vecS, boost::bidirectionalS,
                                            boost::property<boost::vertex_name_t, std::string>,
                                            boost::property<boost::edge_weight_t, int>>;
using vertex = boost::graph_traits<include_graph>::vertex_descriptor;
using edge = boost::graph_traits<include_graph>::edge_descriptor;

// Collects the back edges of a depth-first search: edges to a vertex still on the stack.
class cycle_detector : public boost::default_dfs_visitor {
public:
    // Boost passes visitors by value, so the edges go through a pointer to the caller's vector,
    // which must outlive the search.
    explicit cycle_detector(std::vector<edge>& back_edges) : back_edges_(&back_edges) {}
    void back_edge(edge e, include_graph const&) const { back_edges_->push_back(e); }

private:
    std::vector<edge>* back_edges_;
};

// An include has the same key in includes, in vertices and as its vertex's name in the graph, and
// its vertex number indexes reached. These four must change together, as they do in vertex_of and
// clear.
struct include_tree::impl {
    std::unordered_map<std::string, include> includes;
    include_graph graph;
    std::unordered_map<std::string, vertex> vertices;

    // Kept reachability: a flag per vertex (vertices are never removed, so indices stay), the
    // starts that have no vertex yet, and the reached vertices whose edges are not followed yet.
    std::vector<char> reached;
    std::unordered_set<std::string> waiting_starts;
    std::vector<vertex> frontier;
    std::uint64_t reach_visits = 0;

    // Returns the vertex of an include, adding one if its unique name is new; the first include
    // seen under a name is the one kept.
    vertex vertex_of(include const& inc) {
        auto const& name = inc.get_unique_name();
        includes.try_emplace(name, inc);
        auto found = vertices.find(name);
        if (found != vertices.end()) {
            return found->second;
        }
        vertex const v = boost::add_vertex(name, graph);
        vertices.emplace(name, v);
        // Vertices are numbered from 0 upwards, so one push per new vertex keeps reached[v] valid;
        // it has to come before reach(v) writes there.
        reached.push_back(0);
        if (waiting_starts.erase(name) != 0) {
            reach(v);
        }
        return v;
    }

    // Call this only for a vertex whose flag is still 0, or it would be queued and handed out
    // twice.
    void reach(vertex v) {
        reached[v] = 1;
        frontier.push_back(v);
    }

    [[nodiscard]] vertex const* find(include const& inc) const {
        auto found = vertices.find(inc.get_unique_name());
        return found == vertices.end() ? nullptr : &found->second;
    }

    [[nodiscard]] include const& include_of(vertex v) const {
        return includes.at(boost::get(boost::vertex_name, graph, v));
    }
};

include_tree::include_tree() : impl_(std::make_unique<impl>()) {}

include_tree::~include_tree() = default;

// Only a direct edge counts: with a to b and b to c, the answer for a and c is false.
bool include_tree::has_dependency(include const& parent, include const& child) const {
    vertex const* from = impl_->find(parent);
    vertex const* to = impl_->find(child);
    return from != nullptr && to != nullptr && boost::edge(*from, *to, impl_->graph).second;
}

void include_tree::add_dependency(include const& parent, include const& child) {
    vertex const from = impl_->vertex_of(parent);
    vertex const to = impl_->vertex_of(child);
    // Parallel edges are kept: adding the same pair twice gives two edges, and edge_count counts
    // both.
    boost::add_edge(from, to, 1, impl_->graph);
    // An edge out of a vertex whose edges were already followed is followed here.
    ++impl_->reach_visits;
    if (impl_->reached[from] != 0 && impl_->reached[to] == 0) {
        impl_->reach(to);
    }
}

// Repeating a start has no effect: the set drops a second waiting name, and a reached vertex is
// not queued again.
void include_tree::add_start(include const& start) {
    vertex const* v = impl_->find(start);
    if (v == nullptr) {
        impl_->waiting_starts.insert(start.get_unique_name());
    } else if (impl_->reached[*v] == 0) {
        impl_->reach(*v);
    }
}

// With an edge a to b and a start at a, the first call returns a and b. Adding b to c later queues
// only c, as b is already reached, so the next call returns just c.
std::vector<include> include_tree::take_newly_reached() {
    std::vector<include> out;
    // The frontier is the queue of a breadth-first search that resumes where the last one ended.
    for (std::size_t next = 0; next < impl_->frontier.size(); ++next) {
        // Copied out by index, since reach() below appends to frontier and may move its storage.
        vertex const v = impl_->frontier[next];
        ++impl_->reach_visits;
        out.push_back(impl_->include_of(v));
        for (auto [e, end] = boost::out_edges(v, impl_->graph); e != end; ++e) {
            ++impl_->reach_visits;
            vertex const w = boost::target(*e, impl_->graph);
            if (impl_->reached[w] == 0) {
                impl_->reach(w);
            }
        }
    }
    impl_->frontier.clear();
    return out;
}

// True from the moment a vertex is marked, even before take_newly_reached returns it. A start
// still waiting for its vertex gives false.
bool include_tree::is_reached(std::string const& unique_name) const {
    auto found = impl_->vertices.find(unique_name);
    return found != impl_->vertices.end() && impl_->reached[found->second] != 0;
}

std::uint64_t include_tree::get_search_visits() const {
    return impl_->reach_visits;
}

// The start is marked as seen at once, so it is not in the result even when a cycle leads back to
// it. An unknown start gives an empty list.
std::vector<include> include_tree::get_dependencies(include const& start) const {
    std::vector<include> out;
    vertex const* s = impl_->find(start);
    if (s == nullptr) {
        return out;
    }
    // Breadth first, with the marks in a set: the work is that of the part reached, not of the
    // whole graph (a colour per vertex would cost the graph's size at every call).
    std::unordered_set<vertex> seen{*s};
    std::vector<vertex> queue{*s};
    for (std::size_t next = 0; next < queue.size(); ++next) {
        ++impl_->reach_visits;
        for (auto [e, end] = boost::out_edges(queue[next], impl_->graph); e != end; ++e) {
            ++impl_->reach_visits;
            vertex const w = boost::target(*e, impl_->graph);
            if (seen.insert(w).second) {
                queue.push_back(w);
                out.push_back(impl_->include_of(w));
            }
        }
    }
    return out;
}

std::vector<include> include_tree::get_dependencies(std::string const& path) const {
    return get_dependencies(include(path));
}

std::vector<include> include_tree::get_dependencies(std::string const& path,
                                                    std::string const& section) const {
    return get_dependencies(include(path, section));
}

// Each back edge gives one pair: the include that closes the cycle and the one it returns to. With
// a, b and c added in that order and edges a to b, b to c and c to a, the pair is (c, a). A
// self-include is paired with itself.
std::vector<std::pair<include, include>> include_tree::get_cycles() const {
    std::vector<edge> back_edges;
    boost::depth_first_search(impl_->graph, boost::visitor(cycle_detector(back_edges)));
    std::vector<std::pair<include, include>> out;
    out.reserve(back_edges.size());
    for (edge const& e : back_edges) {
        out.emplace_back(impl_->include_of(boost::source(e, impl_->graph)),
                         impl_->include_of(boost::target(e, impl_->graph)));
    }
    return out;
}

// Every edge weighs 1, so the shortest path has the fewest steps. For a to b to c, the walk back
// from c collects c, b, a and is then reversed. The result is empty when either end is unknown.
std::vector<include> include_tree::get_shortest_path(include const& from, include const& to) const {
    std::vector<include> out;
    vertex const* f = impl_->find(from);
    vertex const* t = impl_->find(to);
    if (f == nullptr || t == nullptr) {
        return out;
    }
    auto const n = boost::num_vertices(impl_->graph);
    std::vector<vertex> predecessor(n);
    std::vector<int> distance(n, std::numeric_limits<int>::max());
    boost::dijkstra_shortest_paths(
        impl_->graph, *f,
        boost::predecessor_map(
            boost::make_iterator_property_map(predecessor.begin(),
                                              boost::get(boost::vertex_index, impl_->graph)))
            .distance_map(boost::make_iterator_property_map(
                distance.begin(), boost::get(boost::vertex_index, impl_->graph))));

    // Walk back from `to` until `from` is reached; a self-include takes one step (to itself).
    // A vertex that is its own predecessor, other than the start, was not reached.
    vertex v = *t;
    out.push_back(impl_->include_of(v));
    for (std::size_t steps = 0;; ++steps) {
        vertex const p = predecessor[v];
        if (steps > n || (p == v && v != *f)) {
            return {};
        }
        out.push_back(impl_->include_of(p));
        if (p == *f) {
            break;
        }
        v = p;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

// Starts are forgotten too and must be added again.
void include_tree::clear() {
    impl_->graph.clear();
    impl_->includes.clear();
    impl_->vertices.clear();
    impl_->reached.clear();
    impl_->waiting_starts.clear();
    impl_->frontier.clear();
    impl_->reach_visits = 0;
}

std::size_t include_tree::vertex_count() const {
    return boost::num_vertices(impl_->graph);
}

std::size_t include_tree::edge_count() const {
    return boost::num_edges(impl_->graph);
}

// Counts the entries and strings of the two name maps; the graph, the flags and the queue are not
// part of the figure.
std::uint64_t include_tree::get_mem_usage() const {
    std::uint64_t bytes = sizeof(include_tree) + sizeof(impl);
    for (auto const& [name, inc] : impl_->includes) {
        bytes += sizeof(std::pair<std::string const, include>) + name.capacity() +
                 inc.get_text_capacity();
    }
    for (auto const& [name, v] : impl_->vertices) {
        bytes += sizeof(std::pair<std::string const, vertex>) + name.capacity();
    }
    return bytes;
}

} // namespace granite::parser
