// The include graph of one parse task: a directed graph whose vertices are files and sections
// of files (include records) and whose edges run from the including file or section to the
// included one, one edge per include statement (parallel edges stay). A file also has an edge
// to each section it opens, so everything a section includes is reachable from its file.
//
// The graph also keeps, incrementally, what is reachable from a set of starts (the parse task's
// queued netlists): each vertex and edge is examined once over the life of the graph, however
// the edges arrive, so a task that reads an include chain of n files does O(n) work here.
#pragma once

#include "granite/parser/export.h"
#include "granite/parser/include.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace granite::parser {

class GRANITE_PARSER_API include_tree {
public:
    include_tree();
    include_tree(include_tree const&) = delete;
    include_tree& operator=(include_tree const&) = delete;
    ~include_tree();

    // Adds a vertex for each include not yet known and one edge parent -> child of weight 1.
    void add_dependency(include const& parent, include const& child);

    // Every include reachable from the start, in breadth-first discovery order, without the
    // start itself; empty when the start is not in the graph. The work is that of the part
    // reached.
    [[nodiscard]] std::vector<include> get_dependencies(include const& start) const;
    [[nodiscard]] std::vector<include> get_dependencies(std::string const& path) const;
    [[nodiscard]] std::vector<include> get_dependencies(std::string const& path,
                                                        std::string const& section) const;

    // Whether an edge parent -> child was added (for a file and a section: the file opens it).
    [[nodiscard]] bool has_dependency(include const& parent, include const& child) const;
    // One pair (including, included) per back edge of a depth-first search over all vertices
    // in the order they were added: each pair closes one include cycle.
    [[nodiscard]] std::vector<std::pair<include, include>> get_cycles() const;

    // Makes the include a start of the kept reachability, also before it has a vertex (it counts
    // from the moment its first edge is added).
    void add_start(include const& start);
    // The includes that became reachable from a start since the last call, the starts
    // themselves included, each returned once, in breadth-first discovery order.
    [[nodiscard]] std::vector<include> take_newly_reached();
    // Whether the include of that unique name is reachable from a start.
    [[nodiscard]] bool is_reached(std::string const& unique_name) const;
    // Vertices and edges the kept reachability and get_dependencies examined so far.
    [[nodiscard]] std::uint64_t get_search_visits() const;

    // The shortest path from `from` to `to`, both included (a self-include gives [f, f]);
    // empty when either is unknown or `to` cannot be reached.
    [[nodiscard]] std::vector<include> get_shortest_path(include const& from,
                                                         include const& to) const;

    void clear();
    [[nodiscard]] std::size_t vertex_count() const;
    [[nodiscard]] std::size_t edge_count() const;

    // Bytes of the two tables (the graph structure itself is not counted).
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace granite::parser
