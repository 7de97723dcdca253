#include "granite/circuit/id_forest.h"

#include "granite/circuit/names.h"
#include "granite/circuit/pins.h"
#include "id_table.h"

#include <boost/graph/adjacency_list.hpp>

#include <list>
#include <set>

namespace granite::circuit {

// Lists for vertices and edges: removing a vertex leaves the other descriptors valid.
struct id_forest::impl {
    using graph_type = boost::adjacency_list<boost::listS, boost::listS, boost::bidirectionalS,
                                             id, boost::no_property, boost::no_property,
                                             boost::listS>;
    using vertex = graph_type::vertex_descriptor;

    graph_type graph;
    // Hashed: a pin or instance hierarchy holds an entry per device of the circuit, and no walk
    // needs the ids in order (vertex order is the graph's own).
    detail::id_table<vertex> index;

    vertex vertex_of(id const& which)
    {
        auto [slot, added] = index.try_emplace(which);
        if (added)
            *slot = boost::add_vertex(which, graph);
        return *slot;
    }

    // Children before their parent, depth first, without recursion: deep chains of pins must
    // not exhaust the stack.
    void remove_tree(vertex root)
    {
        std::vector<vertex> path{root};
        std::set<vertex> on_path{root};
        while (!path.empty()) {
            vertex const v = path.back();
            auto [first, last] = boost::out_edges(v, graph);
            if (first == last) {
                on_path.erase(v);
                path.pop_back();
                index.erase(graph[v]);
                boost::clear_vertex(v, graph); // the in-edges from its parents
                boost::remove_vertex(v, graph);
                continue;
            }
            vertex const child = boost::target(*first, graph);
            if (on_path.count(child) != 0) {
                boost::remove_edge(*first, graph); // back into the subtree: a cycle
                continue;
            }
            path.push_back(child);
            on_path.insert(child);
        }
    }
};

id_forest::id_forest() : impl_(std::make_unique<impl>()) {}
id_forest::~id_forest() = default;

void id_forest::add_link(id const& parent, id const& child)
{
    impl::vertex const from = impl_->vertex_of(parent);
    impl::vertex const to = impl_->vertex_of(child);
    boost::add_edge(from, to, impl_->graph);
}

void id_forest::add_vertex(id const& which) { static_cast<void>(impl_->vertex_of(which)); }

void id_forest::remove(id const& which)
{
    auto& g = impl_->graph;
    id current = which;
    for (;;) {
        impl::vertex const* const found = impl_->index.find(current);
        if (found == nullptr)
            return;
        impl::vertex const v = *found;
        auto const [in_first, in_last] = boost::in_edges(v, g);
        bool const has_parent = in_first != in_last;
        id const parent = has_parent ? g[boost::source(*in_first, g)] : id();
        impl_->remove_tree(v);
        if (!has_parent)
            return;
        impl::vertex const* const parent_vertex = impl_->index.find(parent);
        if (parent_vertex == nullptr || boost::out_degree(*parent_vertex, g) != 0)
            return;
        current = parent;
    }
}

void id_forest::remove_vertex_tree(id const& which)
{
    if (impl::vertex const* const found = impl_->index.find(which))
        impl_->remove_tree(*found);
}

bool id_forest::has_vertex(id const& which) const
{
    return impl_->index.contains(which);
}

std::vector<id> id_forest::get_children(id const& which) const
{
    std::vector<id> children;
    impl::vertex const* const found = impl_->index.find(which);
    if (found == nullptr)
        return children;
    auto const& g = impl_->graph;
    for (auto [e, last] = boost::out_edges(*found, g); e != last; ++e)
        children.push_back(g[boost::target(*e, g)]);
    return children;
}

std::vector<id> id_forest::get_ids() const
{
    std::vector<id> ids;
    auto const& g = impl_->graph;
    ids.reserve(boost::num_vertices(g));
    for (auto [v, last] = boost::vertices(g); v != last; ++v)
        ids.push_back(g[*v]);
    return ids;
}

std::uint64_t id_forest::num_vertices() const
{
    return boost::num_vertices(impl_->graph);
}

std::uint64_t id_forest::num_edges() const
{
    return boost::num_edges(impl_->graph);
}

std::uint64_t id_forest::get_mem_usage() const
{
    // A vertex is a list node holding its id and its out- and in-edge lists; an edge is a node
    // of the edge list (its two ends) and a node in each end's list (a pointer to it); the
    // index is a flat table of slots.
    constexpr std::uint64_t csListNode = 2 * sizeof(void*);
    constexpr std::uint64_t csVertex = csListNode + sizeof(id) + 2 * sizeof(std::list<void*>);
    constexpr std::uint64_t csEdge = csListNode + 2 * sizeof(void*) + 2 * (csListNode + sizeof(void*));
    return sizeof(*this) + sizeof(impl) + num_vertices() * csVertex +
           impl_->index.capacity() * sizeof(detail::id_table<impl::vertex>::slot) +
           num_edges() * csEdge;
}

void pins::add_pin(names_impl::map& pin_names, std::string const& first, std::string const& second)
{
    add_link(pin_names.add_name(first), pin_names.add_name(second));
}

} // namespace granite::circuit
