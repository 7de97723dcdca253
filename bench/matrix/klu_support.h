// What the matrix benchmarks that compare with KLU share: timing helpers, the
// column-compressed form KLU reads, KLU's side of a real case, and the relative residual.
#pragma once

#include "circuit_matrices.h"

#include <functional>
#include <vector>

namespace voltaic::matrix::bench {

// Seconds of CPU time (of the calling thread) taken by one call of f.
double seconds(const std::function<void()>& f);
// Best time of repeats of f: at least min_repeats, and until about budget seconds are spent.
double best_time(const std::function<void()>& f, int min_repeats, double budget);

// Column-compressed form with duplicates summed (zero-based; complex values interleaved).
struct csc {
  std::vector<int> p, i;
  std::vector<double> x;
};
csc to_csc(const circuit_matrix& m);

// KLU on one real or complex case: analyse and factor once, then the best refactorisation
// (from the column-compressed values) and solve times. x is the solution (1-based, like b).
struct klu_times {
  bool ok = false;
  long entries = 0;  // entries of L and U (the diagonal once) and the off-diagonal blocks
  double order = 0, refactor = 0, solve = 0;
  double flops = 0;  // of the numeric factorisation, as KLU counts them
  std::vector<double> x;
};
klu_times run_klu(const circuit_matrix& m, const std::vector<double>& b);

// |A x - b| / (|A| |x| + |b|) in the infinity norm, x and b 1-based.
double residual(const circuit_matrix& m, const std::vector<double>& x, const std::vector<double>& b);

}  // namespace voltaic::matrix::bench
