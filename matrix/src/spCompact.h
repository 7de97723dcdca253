// Private: the compact factors, a copy of the LU pattern and values in plain arrays per
// column. The element records stay the matrix that callers load and read; the compact
// arrays let the refactorisation and the solves stream through a few bytes per entry instead
// of following 56-byte records.
#pragma once

#include "spDefs.h"
#include "voltaic/matrix/export.h"

#include <vector>

struct VOLTAIC_MATRIX_API spCompactFactors {
    // The structure they were built from; a mismatch makes them rebuild.
    int size = 0;
    int elements = 0;
    int fillins = 0;
    int complex = 0;
    bool values_current = false; // values equal the factor values in the records
    // The factors of the last refactorisation are here only: the records still hold the
    // values loaded before it, until compact_records writes the factors into them.
    bool records_behind = false;
    // Column k's upper entries (rows above the diagonal, increasing) are ustart[k] to
    // ustart[k+1]-1, its lower entries likewise by lstart; entries in list order.
    std::vector<int> ustart, lstart;
    std::vector<int> urow, lrow;
    std::vector<double> uval, lval, dval; // two doubles per entry for complex frames
    // The records of column k in list order (upper part, diagonal, lower part) are
    // record[ustart[k] + lstart[k] + k - 1 ...]: column k starts at ustart[k] + lstart[k] + k - 1.
    std::vector<MatrixElement*> record;
};

namespace voltaic::matrix::sparse_detail {

// The structure changed: the compact factors are dropped (their factors written into the
// records first when those are behind). Called before any record moves or goes.
VOLTAIC_MATRIX_API void compact_invalidate(MatrixFrame* frame);
// Brings the records up to date with factors held in the compact arrays only (see
// records_behind); nothing when they are current.
VOLTAIC_MATRIX_API void compact_write_back(spCompactFactors* c);
inline void compact_records(MatrixFrame* frame) {
    if (frame->Compact != nullptr && frame->Compact->records_behind)
        compact_write_back(frame->Compact);
}
// The values in the records changed (a clear, a load): the compact values are stale, and
// factors kept here only are superseded.
inline void compact_values_stale(MatrixFrame* frame) {
    if (frame->Compact != nullptr) {
        frame->Compact->values_current = false;
        frame->Compact->records_behind = false;
    }
}
// Compact factors of the current (ordered) structure, built when missing; null when they
// cannot be made (memory, or a column without its diagonal), in which case the caller works
// on the records.
VOLTAIC_MATRIX_API spCompactFactors* compact_structure(MatrixFrame* frame);
// The same, with the values brought up to date from the records.
VOLTAIC_MATRIX_API spCompactFactors* compact_factors(MatrixFrame* frame);
// Zeroes every element through the record table; false when there are no valid compact
// factors (the caller walks the lists).
VOLTAIC_MATRIX_API bool compact_clear(MatrixFrame* frame, bool both_parts);
// Numeric refactorisation on the compact arrays, the results written back into the records;
// with keep_records_behind, a complex frame's successful factors stay in the compact arrays
// (records_behind) for an owner that brings the records up to date before they are read.
// 0; or the failing code of the pivot rule (2, 4 or 5, see refactor_pivot) with the step in
// zero_step, for the caller to record; or 4 for a non-finite factor, already recorded
// (Error and the position set) with zero_step 0.
VOLTAIC_MATRIX_API int compact_refactor(MatrixFrame* frame, spCompactFactors* c, int& zero_step,
                                        bool keep_records_behind);

// spFactor; with keep_records_behind, complex factors may stay in the compact arrays only
// (see compact_refactor), for an owner that calls compact_records before any record is read.
VOLTAIC_MATRIX_API int factor_frame(MatrixFrame* frame, bool keep_records_behind);

} // namespace voltaic::matrix::sparse_detail
