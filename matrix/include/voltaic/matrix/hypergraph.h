// voltaic::matrix::hypergraph: the pattern of a square sparse matrix as a hypergraph (rows are
// vertices, columns are nets whose pins are the rows with an entry there), the input of the
// hypergraph partitioner.
#pragma once

// Recipe: bsmp::create_hypergraph() on the preordered solver matrix; a partitioner for P parts;
// create_part_map(partitioner) (null when the partitioning failed); part_map::setup().

#include "voltaic/matrix/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::matrix {

class bsmp;
class part_map;
class partitioner;

class VOLTAIC_MATRIX_API hypergraph {
public:
    // Zoltan's compressed layouts: one list per vertex naming nets, or one list per net naming
    // vertices.
    enum et_storage_format : std::int32_t { compressed_vertex = 0, compressed_edge = 1 };

    hypergraph(int num_edges, int num_vertices, et_storage_format format);
    hypergraph(const hypergraph&) = delete;
    hypergraph& operator=(const hypergraph&) = delete;
    ~hypergraph();

    [[nodiscard]] int get_num_vertices() const { return num_vertices; }
    [[nodiscard]] int get_num_edges() const { return num_edges; }
    [[nodiscard]] et_storage_format get_storage_format() const { return storage_format; }
    void set_storage_format(et_storage_format format) { storage_format = format; }

    // First elements of the pin list and of the list starts (null while empty).
    [[nodiscard]] unsigned* get_pins_ptr() { return pins.empty() ? nullptr : pins.data(); }
    [[nodiscard]] int* get_vtxedge_ptr() {
        return vtxedge_ptr.empty() ? nullptr : vtxedge_ptr.data();
    }
    [[nodiscard]] const std::vector<unsigned>& get_pins() const { return pins; }
    [[nodiscard]] const std::vector<int>& get_vtxedge() const { return vtxedge_ptr; }

    // Appends a 1-based vertex number to the pins.
    void insert_pin(unsigned vertex) { pins.push_back(vertex); }
    // Appends a list start (the running pin count; the first is 0, the last the total).
    void insert_vtxedge_pos(int position) { vtxedge_ptr.push_back(position); }

    void set_bsmp(bsmp* matrix) { source_matrix = matrix; }
    [[nodiscard]] bsmp* get_bsmp() const { return source_matrix; }
    [[nodiscard]] bool is_bsmp_set() const { return source_matrix != nullptr; }
    [[nodiscard]] partitioner* get_last_partitioner() const { return last_partitioner; }

    // Partitions the vertices with the given partitioner and returns a new map (owned by the
    // caller, not yet set up); null when the partitioner reports a failure.
    [[nodiscard]] part_map* create_part_map(partitioner* p);

    // Writes "evHG <nets> <vertices>", the first <nets> list starts and the first <vertices>
    // pins, one per line. Reading past either list raises std::out_of_range.
    void dump_for_testing(const char* path, bool append) const;

    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    et_storage_format storage_format;
    int num_edges;
    int num_vertices;
    std::vector<int> vtxedge_ptr;
    std::vector<unsigned> pins;
    bsmp* source_matrix = nullptr;
    partitioner* last_partitioner = nullptr;
};

} // namespace voltaic::matrix
