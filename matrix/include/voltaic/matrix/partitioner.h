// voltaic::matrix::partitioner: gives every vertex (matrix row) of a hypergraph a part number
// in 0..P-1; partitioner_zoltan is the implementation.
#pragma once

#include "voltaic/matrix/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::matrix {

class hypergraph;

class VOLTAIC_MATRIX_API partitioner {
public:
    explicit partitioner(int parts) : num_parts(parts) {}
    partitioner(const partitioner&) = delete;
    partitioner& operator=(const partitioner&) = delete;

    virtual void set_seed(int seed) = 0;
    // Fills parts[v-1] with the part of vertex v of the hypergraph given by set_hypergraph;
    // false (parts unusable) when the partitioning failed.
    [[nodiscard]] virtual bool part(std::vector<int>& parts) = 0;
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    virtual ~partitioner() = default;

    [[nodiscard]] int get_num_parts() const { return num_parts; }
    void set_hypergraph(hypergraph* h) { graph = h; }
    [[nodiscard]] bool is_hypergraph_set() const { return graph != nullptr; }

protected:
    hypergraph* graph = nullptr;
    int num_parts;
};

} // namespace voltaic::matrix
