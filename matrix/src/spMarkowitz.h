// Private: the steps of the fast Markowitz ordering, run on a compact copy of the active
// matrix.
#pragma once

#include "spDefs.h"

namespace voltaic::matrix::sparse_detail {

// Runs steps 1 .. EliminationLimit-1 of the fast ordering on a frame whose start is done
// (thresholds stored, work vectors made, Markowitz counts and products current, rows linked)
// and, on success, lays the factors out in the frame's records as the column sort does.
// The active matrix lives in plain arrays while the steps run (columns of rows and values,
// rows of column numbers), positions move by swapping map entries, and the records are
// written once at the end; the pivots, fill-ins and factor values are those of the element
// lists walked in their order. On any failure (3, 4, 5, 7) the frame is given back as it
// was before the ordering: same values, same lists and maps, no fill-ins.
int fast_markowitz(MatrixFrame* frame, double* rhs, double rel_threshold, double abs_threshold, int diag_pivoting,
                   int fill_ratio);

}  // namespace voltaic::matrix::sparse_detail
