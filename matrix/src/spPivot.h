// Private: the pivot searches shared by the fast and the classic Markowitz orderings.
#pragma once

#include "spDefs.h"

#include <vector>

namespace voltaic::matrix::sparse_detail {

// Pivot positions by Markowitz product for the quick diagonal search of large matrices: a
// minimum tree over positions 1..n holding the product of each position whose diagonal is
// a usable pivot (present, above the absolute threshold), csLargestInt otherwise. It finds
// the same pivot as the search's walk over all positions, in logarithmic time per step.
class product_tree {
public:
  explicit product_tree(int positions);
  void set(int position, int value);
  // The largest position in [lo, hi] whose value is below bound; 0 when there is none.
  [[nodiscard]] int rightmost_below(int lo, int hi, int bound) const;

private:
  int rightmost_below(int node, int node_lo, int node_hi, int lo, int hi, int bound) const;
  int leaves = 1;
  std::vector<int> minimum;  // minimum[1] is the root; leaf of position p at leaves + p - 1
};

// From this many rows on, the fast ordering indexes its quick diagonal search by a
// product_tree and lets its entire-matrix search pass over columns by a row-count bound;
// below it walks everything. Tests lower or raise it to compare the two.
extern int glIndexedSearchFrom;

// The common start of both orderings: the elimination limit defaults to the whole matrix, the
// error is cleared, thresholds out of range are replaced by the frame's (and stored in it),
// the fallback-pivot record is reset and the compact factor copy is dropped.
void begin_ordering(MatrixFrame* frame, double& rel_threshold, double& abs_threshold);

// Settings of one ordering run.
struct pivot_search {
  MatrixFrame* frame;
  double rel_threshold;
  double abs_threshold;
  int limit;     // EliminationLimit: pivot positions are step..limit-1
  bool sorted;   // lists are sorted (classic ordering) rather than in arbitrary order
  MatrixElement** buffer = nullptr;  // Size pointers for the entire-matrix search, made once
  bool fallback = false;             // the last search had to invent a 1e-12 pivot
  // A lower bound of the Markowitz row counts of the active rows, which lets the
  // entire-matrix search pass over columns that cannot hold a candidate; 0 disables it.
  int least_row_count = 0;
  // When set, the quick diagonal search asks it instead of walking every position; its
  // owner keeps it current (see product_value).
  const product_tree* tree = nullptr;

  ~pivot_search() { std::free(buffer); }
};

// The value the product tree holds for a position.
inline int product_value(const MatrixFrame* frame, double abs_threshold, int position) {
  const MatrixElement* d = frame->Diagonal[position];
  if (d == nullptr || magnitude(d) <= abs_threshold) return csLargestInt;
  return frame->MarkowitzProduct[position];
}

// Largest magnitude among the active elements (Row >= step) of column col other than row row.
double largest_other_in_column(const MatrixFrame* frame, int col, int row, int step);

// Each returns the chosen pivot or null when the search yields none.
MatrixElement* quick_diagonal_search(pivot_search& search, int step);
MatrixElement* diagonal_search(pivot_search& search, int step);
// Includes the fallback of a 1e-12 value for the largest element when no element passes
// the thresholds. Null with Error 5 when the work array cannot be made.
MatrixElement* entire_matrix_search(pivot_search& search, int step);
// The empty-step fallback: element (step, step) made 1e-12. Null when it cannot be made.
MatrixElement* empty_step_pivot(pivot_search& search, int step);

// Records a fallback pivot at internal step (after the pivot has been moved there).
inline void note_fallback(MatrixFrame* frame, int step) {
  if (frame->FallbackPivots++ == 0) {
    frame->FallbackRow = frame->IntToExtRow[step];
    frame->FallbackCol = frame->IntToExtCol[step];
  }
}

}  // namespace voltaic::matrix::sparse_detail
