// Helpers of the partitioning tests: a resistor-grid MNA matrix with voltage-source rows in a
// scrambled external numbering, loaded into a solver matrix the way the engine loads it.
#pragma once

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner_zoltan.h"
#include "voltaic/matrix/pbsmp.h"

#include <memory>
#include <random>
#include <vector>

namespace voltaic::matrix::test {

struct entry {
    int row; // external numbers
    int col;
    double value;
};

struct mna_matrix {
    int n = 0;
    // The resistors' stamps first, four entries each, then the sources' two entries each.
    std::vector<entry> entries;
    std::size_t resistor_entries = 0;
    // Row-major dense picture in external numbering (rows and columns 1..n at index 0..n-1).
    [[nodiscard]] std::vector<double> dense() const;
};

// An nx x ny grid of resistors (conductances drawn from [0.5, 2] by seed) with a voltage
// source from ground to each of the given grid nodes (0-based node index i*ny+j); the node
// and branch numbers are scrambled by a seeded permutation.
mna_matrix grid_mna(int nx, int ny, const std::vector<int>& source_nodes, unsigned seed);
// The same circuit with new values: every resistor's conductance scaled by a factor in
// [0.5, 1.5] (its four stamp entries alike), the sources kept.
mna_matrix revalued(const mna_matrix& m, unsigned seed);

// A translated solver matrix holding m, assembled and preordered (state Preordered).
std::unique_ptr<bsmp> preordered_bsmp(const mna_matrix& m);

// Registers the options the Sparse LU matrix reads when it orders.
void set_ordering_options();

// max |a_i - b_i| over 1..n divided by max(1, max |b_i|); infinity when any difference is NaN
// or infinite.
double relative_difference(const std::vector<double>& a, const std::vector<double>& b, int n);

// A right-hand side of n + 1 entries (entry 0 unused) drawn by seed.
std::vector<double> random_rhs(int n, unsigned seed);

// The dense solution of m x = b (1-based vectors).
std::vector<double> dense_solution(const mna_matrix& m, const std::vector<double>& b);

// Loads m's values into a partitioned Sparse matrix through its own element access (the
// source's internal numbers) after clearing it; false when an entry has no element.
bool load(pbsmp& x, const bsmp& source, const mna_matrix& m);

// The solution of a fresh ordering of the unpartitioned matrix (relative threshold 0.5).
std::vector<double> plain_solution(const mna_matrix& m, std::vector<double> b);

// A matrix with its preordered solver matrix, hypergraph and partition map (null when the
// partitioning or the map's set-up failed).
struct partitioned {
    mna_matrix values;
    std::unique_ptr<bsmp> source;
    std::unique_ptr<hypergraph> graph;
    std::unique_ptr<partitioner_zoltan> zoltan;
    std::unique_ptr<part_map> map;

    // Partitioned by Zoltan into parts.
    partitioned(const mna_matrix& m, int parts);
    // Partitioned by hand: assignment[v-1] is the part of the source's internal row v.
    partitioned(const mna_matrix& m, int parts, const std::vector<int>& assignment);
};

} // namespace voltaic::matrix::test
