#include "granite/parser/include_tree.h"

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/breadth_first_search.hpp>
#include <boost/graph/depth_first_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#include <boost/graph/two_bit_color_map.hpp>

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace granite::parser {

using include_graph = boost::adjacency_list<boost::listS, boost::vecS, boost::bidirectionalS,
                                            boost::property<boost::vertex_name_t, std::string>,
                                            boost::property<boost::edge_weight_t, int>>;
using vertex = boost::graph_traits<include_graph>::vertex_descriptor;
using edge = boost::graph_traits<include_graph>::edge_descriptor;

// Collects every vertex a breadth-first search discovers, except the start.
class dependency_detector : public boost::default_bfs_visitor {
public:
    dependency_detector(vertex start, std::vector<vertex>& found) : start_(start), found_(&found) {}
    void discover_vertex(vertex v, include_graph const&) const {
        if (v != start_) {
            found_->push_back(v);
        }
    }

private:
    vertex start_;
    std::vector<vertex>* found_;
};

// Collects the back edges of a depth-first search: edges to a vertex still on the stack.
class cycle_detector : public boost::default_dfs_visitor {
public:
    explicit cycle_detector(std::vector<edge>& back_edges) : back_edges_(&back_edges) {}
    void back_edge(edge e, include_graph const&) const { back_edges_->push_back(e); }

private:
    std::vector<edge>* back_edges_;
};

struct include_tree::impl {
    std::unordered_map<std::string, include> includes;
    include_graph graph;
    std::unordered_map<std::string, vertex> vertices;

    vertex vertex_of(include const& inc) {
        auto const& name = inc.get_unique_name();
        includes.try_emplace(name, inc);
        auto found = vertices.find(name);
        if (found != vertices.end()) {
            return found->second;
        }
        vertex const v = boost::add_vertex(name, graph);
        vertices.emplace(name, v);
        return v;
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

bool include_tree::has_dependency(include const& parent, include const& child) const {
    vertex const* from = impl_->find(parent);
    vertex const* to = impl_->find(child);
    return from != nullptr && to != nullptr && boost::edge(*from, *to, impl_->graph).second;
}

void include_tree::add_dependency(include const& parent, include const& child) {
    vertex const from = impl_->vertex_of(parent);
    vertex const to = impl_->vertex_of(child);
    boost::add_edge(from, to, 1, impl_->graph);
}

std::vector<include> include_tree::get_dependencies(include const& start) const {
    std::vector<include> out;
    vertex const* s = impl_->find(start);
    if (s == nullptr) {
        return out;
    }
    std::vector<vertex> found;
    boost::two_bit_color_map<> colours(boost::num_vertices(impl_->graph));
    boost::breadth_first_search(impl_->graph, *s,
                                boost::visitor(dependency_detector(*s, found)).color_map(colours));
    out.reserve(found.size());
    for (vertex v : found) {
        out.push_back(impl_->include_of(v));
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

void include_tree::clear() {
    impl_->graph.clear();
    impl_->includes.clear();
    impl_->vertices.clear();
}

std::size_t include_tree::vertex_count() const {
    return boost::num_vertices(impl_->graph);
}

std::size_t include_tree::edge_count() const {
    return boost::num_edges(impl_->graph);
}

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
