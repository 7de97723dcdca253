/*
 * Turns the column lists of a sparse matrix into a hypergraph and has a partitioner split its
 * vertices into parts. Each column becomes a net, and the rows of its records are that net's pins.
 * The pins lie in one list, with a second list of positions marking where each net begins and
 * ends.
 */
#include "voltaic/matrix/hypergraph.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner.h"

#include <fstream>

namespace voltaic::matrix {

hypergraph::hypergraph(int nets, int vertices, et_storage_format format)
    : storage_format(format), num_edges(nets), num_vertices(vertices) {}

hypergraph::~hypergraph() = default;

hypergraph* bsmp::create_hypergraph() {
    records_current();
    const int n = frame->Size;
    auto* graph = new hypergraph(n, n, hypergraph::compressed_edge);
    // The leading 0 makes n + 1 positions, so net k owns the pins from position k up to position k
    // + 1. Columns with 2, 0 and 1 records give 0, 2, 2, 3.
    graph->insert_vtxedge_pos(0);
    int pins = 0;
    for (int c = 1; c <= n; ++c) {
        for (const MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol, ++pins)
            graph->insert_pin(static_cast<unsigned>(e->Row));
        graph->insert_vtxedge_pos(pins);
    }
    graph->set_bsmp(this);
    return graph;
}

// Returns null when the partitioner reports failure, and otherwise a new map that the caller
// receives as a raw pointer. The partitioner is remembered in both cases.
part_map* hypergraph::create_part_map(partitioner* p) {
    last_partitioner = p;
    p->set_hypergraph(this);
    std::vector<int> parts(static_cast<std::size_t>(num_vertices), 0);
    if (!p->part(parts))
        return nullptr;
    return new part_map(this, p->get_num_parts(), parts.data());
}

void hypergraph::dump_for_testing(const char* path, bool append) const {
    std::ofstream out(path,
                      append ? std::ios::out | std::ios::app : std::ios::out | std::ios::trunc);
    out << "evHG " << num_edges << " " << num_vertices << std::endl;
    for (int k = 0; k < num_edges; ++k)
        out << vtxedge_ptr.at(static_cast<std::size_t>(k)) << std::endl;
    for (int k = 0; k < num_vertices; ++k)
        out << pins.at(static_cast<std::size_t>(k)) << std::endl;
}

// Counts capacity rather than size, so space reserved but not yet filled is included.
std::uint64_t hypergraph::get_mem_usage() const {
    return sizeof(*this) + vtxedge_ptr.capacity() * sizeof(int) +
           pins.capacity() * sizeof(unsigned);
}

} // namespace voltaic::matrix
