/*
 * Keeps a dependency graph over measure names beside a map from names to measure objects, and
 * derives from the two the order in which measures can be evaluated. Vertices are numbered by
 * first mention; vertex_names_ and out_edges_ share that number as index, and an edge leads from a
 * measure to one it uses. A name can be a vertex without having an entry in the map. Both
 * evaluation orders look for cycles first, report them through glError and come back empty;
 * otherwise they place a measure after everything it uses.
 */
#include "voltaic/measures/measure_tree.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/measures/measure.h"

#include <algorithm>
#include <deque>

namespace voltaic::output {

invalid_measure_name::invalid_measure_name(std::string const& name)
    : invalid_measure(
          "voltaic::output::invalid_measure: Invalid measure requested (measure=" + name + ")") {}
invalid_measure_name::~invalid_measure_name() = default;

namespace {
// White is not reached yet, grey is reached but unfinished, black is finished. The depth-first and
// the breadth-first search share these states.
enum class colour : std::uint8_t { white, grey, black };

// A map entry beyond its key: links and the bucket slot.
constexpr std::uint64_t csEntry = 32;
} // namespace

std::uint64_t measure_tree::add_measure_to_graph(std::string const& name) {
    // The current size is the next free index and is stored just for a new name. The three
    // containers must grow together, or the index would not fit the two vectors: the third
    // distinct name gets 2.
    auto const [it, added] = vertices_.try_emplace(name, vertex_names_.size());
    if (added) {
        vertex_names_.push_back(name);
        out_edges_.emplace_back();
    }
    return it->second;
}

void measure_tree::add_measure_dependency(std::string const& name, std::string const& dependency) {
    // A measure naming itself gets no edge, so it is not reported as a cycle. The return comes
    // before any vertex is made.
    if (name.empty() || dependency.empty() || name == dependency)
        return;
    auto const u = add_measure_to_graph(name);
    // Both vertices must exist before a reference into out_edges_ is taken, because adding one can
    // reallocate that vector.
    auto const v = add_measure_to_graph(dependency);
    // An edge once: a second reading of the same result would report a cycle twice.
    auto& edges = out_edges_[u];
    if (std::find(edges.begin(), edges.end(), v) == edges.end())
        edges.push_back(v);
}

measure* measure_tree::get_measure(std::string const& name) const {
    auto const it = measures.find(name);
    if (it == measures.end())
        throw invalid_measure_name(name);
    return it->second;
}

// Direct dependencies in the order they were added. A name without a vertex gives an empty list,
// but a dependency missing from the map makes get_measure throw.
std::vector<measure*> measure_tree::get_dependencies(std::string const& name) const {
    std::vector<measure*> used;
    auto const it = vertices_.find(name);
    if (it == vertices_.end())
        return used;
    for (auto v : out_edges_[it->second])
        used.push_back(get_measure(vertex_names_[v]));
    return used;
}

std::vector<measure*> measure_tree::get_dependencies(measure const* m) const {
    return get_dependencies(m->get_name());
}

// Drops the map entry and leaves the measure itself, its vertex and its edges alone. If others
// still depend on the name, get_unknown_dependencies lists it from then on.
void measure_tree::remove_measure_from_map(measure const* m) {
    if (m != nullptr)
        measures.erase(m->get_name());
}

// The vertex stays, since erasing it would shift the numbers held in other edge lists. Edges from
// other measures to this one stay too.
void measure_tree::remove_measure_dependencies(std::string const& name) {
    auto const it = vertices_.find(name);
    if (it != vertices_.end())
        out_edges_[it->second].clear();
}

std::vector<std::string> measure_tree::get_unknown_dependencies() const {
    // A name counts when some edge points to it; one that merely uses others is not reported, even
    // without a map entry.
    std::vector<bool> used(vertex_names_.size(), false);
    for (auto const& targets : out_edges_)
        for (auto v : targets)
            used[v] = true;
    std::vector<std::string> unknown;
    for (std::uint64_t v = 0; v < vertex_names_.size(); ++v) {
        if (!used[v])
            continue;
        auto const it = measures.find(vertex_names_[v]);
        if (it == measures.end() || it->second == nullptr)
            unknown.push_back(vertex_names_[v]);
    }
    return unknown;
}

// The searches walk out-edges in insertion order with an explicit stack; on_back_edge is
// called for an edge into a vertex still on the stack, on_finish when a vertex is done.
template <class BackEdge, class Finish>
static void depth_first(std::vector<std::vector<std::uint64_t>> const& out, BackEdge&& on_back_edge,
                        Finish&& on_finish) {
    std::vector<colour> state(out.size(), colour::white);
    std::vector<std::pair<std::uint64_t, std::size_t>> stack;
    for (std::uint64_t root = 0; root < out.size(); ++root) {
        if (state[root] != colour::white)
            continue;
        state[root] = colour::grey;
        stack.emplace_back(root, 0);
        while (!stack.empty()) {
            // Both names refer into the top of the stack. The push below may reallocate it, so
            // next is advanced before the push and neither is read after it.
            auto& [u, next] = stack.back();
            if (next < out[u].size()) {
                auto const v = out[u][next++];
                if (state[v] == colour::white) {
                    state[v] = colour::grey;
                    stack.emplace_back(v, 0);
                } else if (state[v] == colour::grey) {
                    on_back_edge(u, v);
                }
            } else {
                state[u] = colour::black;
                // Copied because u refers to the element that pop_back destroys.
                auto const done = u;
                stack.pop_back();
                on_finish(done);
            }
        }
    }
}

std::vector<std::pair<measure*, measure*>> measure_tree::get_cycles() const {
    // One pair per back edge, the user first: for a -> b -> a, searched from a, the pair is (b,
    // a). A vertex on a cycle without a map entry makes get_measure throw.
    std::vector<std::pair<measure*, measure*>> cycles;
    depth_first(
        out_edges_,
        [&](std::uint64_t u, std::uint64_t v) {
            auto* used = get_measure(vertex_names_[v]);
            auto* user = get_measure(vertex_names_[u]);
            cycles.emplace_back(user, used);
        },
        [](std::uint64_t) {});
    return cycles;
}

// The trail of a breadth-first search from the second measure up to the first: the vertices
// finished before the goal was reached, the goal's parent, the goal, then the start again.
std::vector<measure*> measure_tree::get_shortest_path(measure const* first,
                                                      measure const* second) const {
    std::vector<measure*> result;
    auto const f = vertices_.find(first->get_name());
    auto const s = vertices_.find(second->get_name());
    if (f == vertices_.end() || s == vertices_.end())
        return result;
    // For the pair (b, a) of a -> b -> a the goal is b and the search starts at a, which yields a,
    // b, a. The result stays empty when the goal is not reached.
    auto const goal = f->second;
    std::vector<colour> state(vertex_names_.size(), colour::white);
    std::vector<std::uint64_t> trail;
    bool found = false;
    auto discover = [&](std::uint64_t v) {
        if (found || v != goal)
            return;
        found = true;
        trail.push_back(v);
        for (auto t : trail)
            result.push_back(get_measure(vertex_names_[t]));
        result.push_back(result.front());
    };
    std::deque<std::uint64_t> queue{s->second};
    state[s->second] = colour::grey;
    discover(s->second);
    while (!queue.empty() && !found) {
        auto const u = queue.front();
        queue.pop_front();
        for (auto v : out_edges_[u]) {
            if (state[v] != colour::white)
                continue;
            // The parent is not finished yet, so it joins the trail here, ahead of the goal; the
            // check after the loop keeps it from being added twice.
            if (!found && v == goal)
                trail.push_back(u);
            state[v] = colour::grey;
            discover(v);
            queue.push_back(v);
        }
        state[u] = colour::black;
        if (!found)
            trail.push_back(u);
    }
    return result;
}

std::vector<measure*>
measure_tree::get_shortest_path(std::pair<measure*, measure*> const& cycle) const {
    return get_shortest_path(cycle.first, cycle.second);
}

void measure_tree::handle_cycle_errors(
    std::vector<std::pair<measure*, measure*>> const& cycles) const {
    for (auto const& [a, b] : cycles) {
        std::string text;
        // The path a, b, a becomes "(a) -> (b) -> (a)".
        for (auto const* m : get_shortest_path(a, b)) {
            if (!text.empty())
                text += " -> ";
            text += "(" + m->get_name() + ")";
        }
        voltaic::glError.do_named_packet("MEASUREMENTS-7", text);
    }
}

// A vertex finishes after all it uses, so a -> b -> c gives c, b, a. This holds without cycles,
// which is why callers check for them first.
std::vector<std::uint64_t> measure_tree::finishing_order() const {
    std::vector<std::uint64_t> order;
    depth_first(
        out_edges_, [](std::uint64_t, std::uint64_t) {},
        [&](std::uint64_t v) { order.push_back(v); });
    return order;
}

std::vector<measure*> measure_tree::get_evaluate_order() const {
    std::vector<measure*> order;
    auto const cycles = get_cycles();
    if (!cycles.empty()) {
        handle_cycle_errors(cycles);
        return order;
    }
    for (auto v : finishing_order()) {
        // Vertices without a measure are skipped, while their users are still listed.
        auto const it = measures.find(vertex_names_[v]);
        if (it != measures.end() && it->second != nullptr)
            order.push_back(it->second);
    }
    return order;
}

measure_tree::level_list measure_tree::get_parallel_evaluate_order() const {
    level_list levels;
    auto const cycles = get_cycles();
    if (!cycles.empty()) {
        handle_cycle_errors(cycles);
        return levels;
    }
    auto const order = finishing_order();
    // A level is the longest chain of dependencies below a measure: with a -> b, a -> c and b ->
    // c, c is on 0, b on 1 and a on 2. Measures on one level do not use each other.
    std::vector<std::uint64_t> level(vertex_names_.size(), 0);
    for (auto v : order) {
        auto const it = measures.find(vertex_names_[v]);
        if (it == measures.end() || it->second == nullptr)
            continue;
        std::uint64_t l = 0;
        // Finishing order has settled level[w] already. A dependency without a measure keeps level
        // 0 and still lifts its user to at least 1.
        for (auto w : out_edges_[v])
            l = std::max(l, level[w] + 1);
        level[v] = l;
        if (levels.size() < l + 1)
            levels.resize(l + 1);
        levels[l].push_back(it->second);
    }
    return levels;
}

std::uint64_t measure_tree::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (auto const& [name, m] : measures)
        bytes += name.capacity() + csEntry + (m != nullptr ? m->get_mem_usage() : 0);
    // Twice, for the map key and its copy in vertex_names_.
    for (auto const& [name, v] : vertices_)
        bytes += 2 * name.capacity() + csEntry;
    return bytes;
}

} // namespace voltaic::output
