// Private: the pivot searches shared by the fast and the classic Markowitz orderings.
#pragma once

#include "spDefs.h"
#include "voltaic/matrix/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::matrix::sparse_detail {

// Pivot positions by Markowitz product for the quick diagonal search of large matrices: a
// minimum tree over positions 1..n holding the product of each position whose diagonal is
// a usable pivot (present, above the absolute threshold), csLargestInt otherwise. It finds
// the same pivot as the search's walk over all positions, in logarithmic time per step.
class VOLTAIC_MATRIX_API product_tree {
public:
    explicit product_tree(int positions);
    void set(int position, int value);
    // Positions 1 .. values.size() - 1 take their values at once (values[0] is not used), the
    // others csLargestInt: the tree the same sets one by one would leave, in linear time.
    void assign(const std::vector<int>& values);
    // The largest position in [lo, hi] whose value is below bound; 0 when there is none.
    [[nodiscard]] int rightmost_below(int lo, int hi, int bound) const;
    // The largest position in [lo, hi] of the least value there, when that value is below
    // bound; 0 when there is none. It is where a walk ends that asks rightmost_below again with
    // each answer's value as the bound, in one pass.
    [[nodiscard]] int rightmost_least_below(int lo, int hi, int bound) const;
    // The smallest position in [lo, hi] whose value is below bound; 0 when there is none.
    [[nodiscard]] int leftmost_below(int lo, int hi, int bound) const;
    // Nodes the walks of rightmost_below have visited, for the orderings' work counts.
    [[nodiscard]] long long nodes_visited() const { return visited; }

private:
    int leaves = 1;
    mutable long long visited = 0;
    std::vector<int> minimum; // minimum[1] is the root; leaf of position p at leaves + p - 1
};

// A set of positions 1..n as bits with a summary bit per word and a top bit per summary
// word: membership changes in constant time, and the largest member of a range is found in a
// few word operations however far below the range's end it lies. The
// fast ordering keeps the positions of Markowitz product 0 and of product 0 or 1 in two of
// them, which answers most quick diagonal searches without the product tree.
class VOLTAIC_MATRIX_API position_set {
public:
    explicit position_set(int positions);
    [[gnu::always_inline]] void assign(int position, bool member) {
        const size_t w = static_cast<size_t>(position) >> 6;
        const std::uint64_t bit = std::uint64_t{1} << (position & 63);
        const std::uint64_t was = words[w];
        const std::uint64_t now = member ? was | bit : was & ~bit;
        if (now == was)
            return;
        words[w] = now;
        if (was == 0 || now == 0) {
            std::uint64_t& marks = summary[w >> 6];
            const bool had = marks != 0;
            marks ^= std::uint64_t{1} << (w & 63);
            if (had != (marks != 0))
                top[w >> 12] ^= std::uint64_t{1} << ((w >> 6) & 63);
        }
    }
    // The largest member in [lo, hi]; 0 when there is none.
    [[nodiscard]] int rightmost(int lo, int hi) const;
    // Words rightmost has read, for the orderings' work counts.
    [[nodiscard]] long long words_visited() const { return visited; }

private:
    mutable long long visited = 0;
    std::vector<std::uint64_t> words;   // bit p % 64 of word p / 64 for position p
    std::vector<std::uint64_t> summary; // bit w % 64 of summary w / 64: word w is not empty
    std::vector<std::uint64_t> top;     // bit s % 64 of top s / 64: summary s is not empty
};

// From this many rows on, the fast ordering indexes its quick diagonal search by a
// product_tree and lets its entire-matrix search pass over columns by a row-count bound;
// below it walks everything. Tests lower or raise it to compare the two.
VOLTAIC_MATRIX_API extern int glIndexedSearchFrom;

// The common start of both orderings: the elimination limit defaults to the whole matrix, the
// error is cleared, thresholds out of range are replaced by the frame's (and stored in it),
// the fallback-pivot record is reset and the compact factor copy is dropped.
VOLTAIC_MATRIX_API void begin_ordering(MatrixFrame* frame, double& rel_threshold,
                                       double& abs_threshold);

// Settings of one ordering run.
struct VOLTAIC_MATRIX_API pivot_search {
    MatrixFrame* frame;
    double rel_threshold;
    double abs_threshold;
    int limit;   // EliminationLimit: pivot positions are step..limit-1
    bool sorted; // lists are sorted (classic ordering) rather than in arbitrary order
    MatrixElement** buffer = nullptr; // Size pointers for the entire-matrix search, made once
    bool fallback = false;            // the last search had to invent a 1e-12 pivot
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
    if (d == nullptr || magnitude(d) <= abs_threshold)
        return csLargestInt;
    return frame->MarkowitzProduct[position];
}

// Largest magnitude among the active elements of column col that may be pivots (rows from
// step up to the elimination limit), row row excepted.
VOLTAIC_MATRIX_API double largest_other_in_column(const MatrixFrame* frame, int col, int row,
                                                  int step);

// Each returns the chosen pivot or null when the search yields none.
VOLTAIC_MATRIX_API MatrixElement* quick_diagonal_search(pivot_search& search, int step);
VOLTAIC_MATRIX_API MatrixElement* diagonal_search(pivot_search& search, int step);
// Includes the fallback of a 1e-12 value for the largest element when no element passes
// the thresholds. Null with Error 5 when the work array cannot be made.
VOLTAIC_MATRIX_API MatrixElement* entire_matrix_search(pivot_search& search, int step);
// The empty-step fallback: element (step, step) made 1e-12. Null when it cannot be made.
VOLTAIC_MATRIX_API MatrixElement* empty_step_pivot(pivot_search& search, int step);

// Bits of MatrixFrame::FallbackSteps.
VOLTAIC_MATRIX_API inline constexpr int csSubstitutedByOrdering = 1;
VOLTAIC_MATRIX_API inline constexpr int csSubstitutedLast = 2;

// Makes FallbackSteps hold Size + 1 entries; false (Error 5) when it cannot.
VOLTAIC_MATRIX_API bool reserve_fallback_steps(MatrixFrame* frame);

// Records a pivot substituted by the factorisation at internal step (after the pivot has
// been moved there); by_ordering also marks the step for later refactorisations. False
// (Error 5) when the record cannot be made.
inline bool note_fallback(MatrixFrame* frame, int step, bool by_ordering) {
    if (!reserve_fallback_steps(frame))
        return false;
    frame->FallbackSteps[step] |= csSubstitutedLast | (by_ordering ? csSubstitutedByOrdering : 0);
    if (frame->FallbackPivots++ == 0) {
        frame->FallbackRow = frame->IntToExtRow[step];
        frame->FallbackCol = frame->IntToExtCol[step];
    }
    return true;
}

// Starts the substitution record of a factorisation: the count and first position are
// reset, the marks of the last factorisation cleared (and the ordering's too when a new
// ordering starts).
VOLTAIC_MATRIX_API void reset_fallback_record(MatrixFrame* frame, bool new_ordering);

// Scans every stored value for NaN and infinity; on the first one found sets SingularRow and
// SingularCol to its external position and Error to 4 and returns false.
VOLTAIC_MATRIX_API bool values_are_finite(MatrixFrame* frame);

// A NaN or infinite number.
inline bool non_finite(double v) {
    return !(v - v == 0.0);
}
// Either of two values NaN or infinite, in one test: v - v is 0 for a finite v and NaN for
// any other, and a sum with a NaN is NaN.
inline bool either_non_finite(double a, double b) {
    return !((a - a) + (b - b) == 0.0);
}

// The pivot rule of a refactorisation at step k (pivot re + j im, im 0 for real frames):
// a pivot not above the absolute threshold at a step the ordering substituted is
// substituted again (recorded); then 0, 2 for an exact zero, 4 for a non-finite pivot, or
// 5 when the record cannot be made.
inline int refactor_pivot(MatrixFrame* frame, int k, double& re, double& im) {
    if (either_non_finite(re, im))
        return spMANGLED;
    if (frame->FallbackSteps != nullptr && k < frame->FallbackStepsLength &&
        (frame->FallbackSteps[k] & csSubstitutedByOrdering) != 0 &&
        !(std::fabs(re) + std::fabs(im) > frame->AbsoluteThreshold)) {
        re = 1e-12;
        im = 0.0;
        return note_fallback(frame, k, false) ? spOKAY : spNO_MEMORY;
    }
    if (re == 0.0 && im == 0.0)
        return spZERO_DIAG;
    return spOKAY;
}

// Ends a refactorisation that failed at step k with code (2, 4 or 5): the frame's error and,
// for 2 and 4, the external position of the step.
inline int fail_refactor(MatrixFrame* frame, int k, int code) {
    if (code == spNO_MEMORY)
        return frame->Error = spNO_MEMORY;
    frame->SingularRow = frame->IntToExtRow[k];
    frame->SingularCol = frame->IntToExtCol[k];
    frame->Error = code;
    return code;
}

// Marks a non-finite value at internal (row, col): Error 4 with its external position.
inline int fail_non_finite(MatrixFrame* frame, int row, int col) {
    frame->SingularRow = frame->IntToExtRow[row];
    frame->SingularCol = frame->IntToExtCol[col];
    frame->Error = spMANGLED;
    return spMANGLED;
}

} // namespace voltaic::matrix::sparse_detail
