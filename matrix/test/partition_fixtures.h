// Helpers of the partitioning tests: a resistor-grid MNA matrix with voltage-source rows in a
// scrambled external numbering, loaded into a solver matrix the way the engine loads it.
#pragma once

#include "voltaic/matrix/bsmp.h"

#include <memory>
#include <random>
#include <vector>

namespace voltaic::matrix::test {

struct entry {
  int row;  // external numbers
  int col;
  double value;
};

struct mna_matrix {
  int n = 0;
  std::vector<entry> entries;
  // Row-major dense picture in external numbering (rows and columns 1..n at index 0..n-1).
  [[nodiscard]] std::vector<double> dense() const;
};

// An nx x ny grid of resistors (conductances drawn from [0.5, 2] by seed) with a voltage
// source from ground to each of the given grid nodes (0-based node index i*ny+j); the node
// and branch numbers are scrambled by a seeded permutation.
mna_matrix grid_mna(int nx, int ny, const std::vector<int>& source_nodes, unsigned seed);
// The same pattern with new values (every entry scaled by a factor in [0.5, 1.5]).
mna_matrix revalued(const mna_matrix& m, unsigned seed);

// A translated solver matrix holding m, assembled and preordered (state Preordered).
std::unique_ptr<bsmp> preordered_bsmp(const mna_matrix& m);

// Registers the options the Sparse LU matrix reads when it orders.
void set_ordering_options();

// max |a_i - b_i| over 1..n divided by max(1, max |b_i|).
double relative_difference(const std::vector<double>& a, const std::vector<double>& b, int n);

// A right-hand side of n + 1 entries (entry 0 unused) drawn by seed.
std::vector<double> random_rhs(int n, unsigned seed);

// The dense solution of m x = b (1-based vectors).
std::vector<double> dense_solution(const mna_matrix& m, const std::vector<double>& b);

}  // namespace voltaic::matrix::test
