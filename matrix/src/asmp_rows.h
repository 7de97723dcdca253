// Private: the inner loops over one row of a static-pattern LU core, shared by the core's
// own routines and the solver classes built on it.
#pragma once

#include "voltaic/matrix/asmp_core.h"

#include <cmath>

namespace voltaic::matrix::asmp_detail {

// Sum of v[column] * value over the slots from..to-1.
inline double range_sum(const sASMPmatrix* m, int from, int to, const double* v) {
    const int* __restrict col = m->ASMPcolNumber;
    const double* __restrict val = m->ASMPvalue;
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += v[col[k]] * val[k];
    return sum;
}

// The unit lower part of internal row r (its first slot up to the diagonal).
inline double lower_sum(const sASMPmatrix* m, int r, const double* v) {
    return range_sum(m, m->ASMProwHead[r], m->ASMPdiagPtr[r], v);
}

// The row step of a factorisation, for a row whose slots are s..t-1 with its diagonal at d:
// scatter the row into the work vector, eliminate it with the rows of its columns left of
// the diagonal (ascending), gather it back. The pivot is left for the caller to invert.
// SkipZero skips a column whose work entry is exactly 0; with WithRhs, rhs is forward-
// eliminated along (internal order). Both are template arguments so that the loops carry no
// tests for them. work is a dense vector indexed by internal column (the
// core's ASMPtargetRow, or one of the caller's per thread). Every column a row touches
// belongs to its own pattern, so the work vector never needs clearing.
template <bool SkipZero, bool WithRhs>
inline void eliminate_row(sASMPmatrix* m, int s, int d, int t, double* __restrict work,
                          double* rhs) {
    const int* __restrict col = m->ASMPcolNumber;
    const int* __restrict diag = m->ASMPdiagPtr;
    const int* __restrict target = m->ASMPtarget;
    double* __restrict val = m->ASMPvalue;
    for (int k = s; k < t; ++k)
        work[col[k]] = val[k];
    const int r = m->ASMProwNumber[s];
    for (int k = s; k < d; ++k) {
        const int c = col[k];
        // The rows met here lie anywhere in memory: fetch ahead where the next ones lie (two
        // steps ahead) and their pivot and upper part (one step ahead).
        if (k + 2 < d) {
            __builtin_prefetch(diag + col[k + 2]);
            __builtin_prefetch(target + col[k + 2]);
        }
        if (k + 1 < d) {
            const int next = diag[col[k + 1]];
            __builtin_prefetch(val + next);
            __builtin_prefetch(col + next + 1);
        }
        if (SkipZero && work[c] == 0.0)
            continue;
        const int dc = diag[c];
        const double w = work[c] * val[dc];
        work[c] = w;
        if (WithRhs)
            rhs[r] -= w * rhs[c];
        const int end = target[c];
#pragma GCC unroll 4
        for (int j = dc + 1; j < end; ++j)
            work[col[j]] -= val[j] * w;
    }
    for (int k = s; k < t; ++k)
        val[k] = work[col[k]];
}

// One row of asmp's factorisation: the row step when the row has elements left of its
// diagonal, then its pivot inverted, floored to floor in magnitude (1 / floor stored, whatever
// the sign) unless it is NaN, which is kept and spreads. s is the row's first slot; true when
// the pivot was floored.
template <bool WithRhs>
inline bool factor_row(sASMPmatrix* m, double floor, int s, double* __restrict work, double* rhs) {
    const int r = m->ASMProwNumber[s];
    const int d = m->ASMPdiagPtr[r];
    if (m->ASMPsource[r] != 0)
        eliminate_row<false, WithRhs>(m, s, d, m->ASMPtarget[r], work, rhs);
    double* val = m->ASMPvalue;
    const double h = val[d];
    if (std::fabs(h) >= floor || std::isnan(h)) {
        val[d] = 1.0 / h;
        return false;
    }
    val[d] = 1.0 / floor;
    return true;
}

} // namespace voltaic::matrix::asmp_detail
