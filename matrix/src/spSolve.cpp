// Forward and back substitution with the LU factors: plain, transposed, and in two halves
// for the blocks of a partitioned matrix.
#include "spCompact.h"

using namespace voltaic::matrix::sparse_detail;

namespace {

// Solves with factors where L carries the pivots and U has an implied unit diagonal. Each Diagonal
// element holds the reciprocal of its pivot, so the forward pass multiplies by it and the backward
// pass needs no diagonal factor. For the matrix rows (4, 2) and (3, 5.5) the stored values are
// 0.25, U12 = 0.5, L21 = 3 and 0.25. The right side (8, 14) becomes 2, then (14 - 3 * 2) * 0.25 =
// 2, and the backward pass gives 2 - 0.5 * 2 = 1, so the solution is (1, 2).
void solve_real(MatrixFrame* frame, const double* rhs, double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    MatrixElement* const* diagonal = frame->Diagonal;

    // The right side is gathered into internal pivot order through the row map, while the result
    // leaves through the column map, because pivoting may permute rows and columns differently.
    for (int i = 1; i <= n; ++i)
        x[i] = rhs[row_map[i]];
    for (int i = 1; i <= n; ++i) {
        double t = x[i];
        // A zero entry changes nothing further down, so its whole column is skipped, which pays
        // off for sparse right sides. A NaN compares unequal to zero and is therefore still
        // carried on.
        if (t != 0.0) {
            const MatrixElement* d = diagonal[i];
            t *= d->Real;
            x[i] = t;
            // Starting after the diagonal visits exactly the L part, which relies on the column
            // being sorted by row. In an unsorted list, rows above i could be changed after they
            // were finished.
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol)
                x[e->Row] -= t * e->Real;
        }
    }
    // U by columns: the upper part of column j is the run of its list before the diagonal,
    // which the column sort laid out contiguously.
    for (int j = n; j >= 1; --j) {
        const double t = x[j];
        if (t != 0.0)
            for (const MatrixElement* e = frame->ColumnHead[j]; e != nullptr && e->Row < j;
                 e = e->NextInCol)
                x[e->Row] -= e->Real * t;
    }
    // The solution is written only after the whole right side has been read into the scratch
    // vector, so rhs and solution may be the same array.
    for (int i = n; i >= 1; --i)
        solution[col_map[i]] = x[i];
}

// Follows the same passes as solve_real with every product written out in real and imaginary
// parts. The stored diagonal is the complex reciprocal of the pivot, so scaling is a
// multiplication here too.
void solve_complex(MatrixFrame* frame, const double* rhs, double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch; // interleaved: real part at 2i, imaginary at 2i+1
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    MatrixElement* const* diagonal = frame->Diagonal;

    for (int i = 1; i <= n; ++i) {
        x[2 * i] = rhs[2 * row_map[i]];
        x[2 * i + 1] = rhs[2 * row_map[i] + 1];
    }
    for (int i = 1; i <= n; ++i) {
        double tr = x[2 * i], ti = x[2 * i + 1];
        // Both parts must be zero for the column to be skipped; a purely imaginary entry still has
        // to update the rows below.
        if (tr != 0.0 || ti != 0.0) {
            const MatrixElement* d = diagonal[i];
            // The new real part waits in r because the next line still needs the old tr. With t =
            // 1 + 2i and d = 3 + 4i, r is 3 - 8 = -5 and ti is 4 + 6 = 10; overwriting tr first
            // would give -20 + 6 = -14 instead.
            double r = tr * d->Real - ti * d->Imag;
            ti = tr * d->Imag + ti * d->Real;
            tr = r;
            x[2 * i] = tr;
            x[2 * i + 1] = ti;
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
                x[2 * e->Row] -= tr * e->Real - ti * e->Imag;
                x[2 * e->Row + 1] -= tr * e->Imag + ti * e->Real;
            }
        }
    }
    for (int j = n; j >= 1; --j) {
        const double tr = x[2 * j], ti = x[2 * j + 1];
        if (tr != 0.0 || ti != 0.0)
            for (const MatrixElement* e = frame->ColumnHead[j]; e != nullptr && e->Row < j;
                 e = e->NextInCol) {
                x[2 * e->Row] -= e->Real * tr - e->Imag * ti;
                x[2 * e->Row + 1] -= e->Real * ti + e->Imag * tr;
            }
    }
    for (int i = n; i >= 1; --i) {
        solution[2 * col_map[i]] = x[2 * i];
        solution[2 * col_map[i] + 1] = x[2 * i + 1];
    }
}

// Since A = LU, the transposed system is solved with U^T first and L^T second, so the same columns
// now serve as rows. Each step gathers a dot product instead of scattering updates. With the
// factors 0.25, U12 = 0.5, L21 = 3, 0.25 and right side (10, 13), the first pass gives (10, 8),
// then x2 = 8 * 0.25 = 2 and x1 = (10 - 3 * 2) * 0.25 = 1.
void solve_transposed_real(MatrixFrame* frame, const double* rhs, double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    MatrixElement* const* diagonal = frame->Diagonal;

    // The maps trade places against the plain solve: the equations of the transposed system are
    // the columns of the matrix, and its unknowns are the rows.
    for (int i = 1; i <= n; ++i)
        x[i] = rhs[col_map[i]];
    // U^T y = b: row i of U^T is the upper part of column i.
    for (int i = 1; i <= n; ++i) {
        // There is no test for zero here: the entry is a sum still to be gathered, so a zero start
        // says nothing about its final value.
        double t = x[i];
        for (const MatrixElement* e = frame->ColumnHead[i]; e != nullptr && e->Row < i;
             e = e->NextInCol)
            t -= e->Real * x[e->Row];
        x[i] = t;
    }
    // Walking from the last row up means that every x[e->Row] below the diagonal is already final
    // when row i reads it. The pivot's reciprocal is applied last, to the complete sum; applying
    // it earlier would leave the gathered terms unscaled.
    for (int i = n; i >= 1; --i) {
        const MatrixElement* d = diagonal[i];
        double t = x[i];
        for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol)
            t -= e->Real * x[e->Row];
        x[i] = t * d->Real;
    }
    for (int i = n; i >= 1; --i)
        solution[row_map[i]] = x[i];
}

// This is the plain transpose, not the conjugate one: the imaginary parts of the factors enter
// with their stored sign.
void solve_transposed_complex(MatrixFrame* frame, const double* rhs, double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    MatrixElement* const* diagonal = frame->Diagonal;

    for (int i = 1; i <= n; ++i) {
        x[2 * i] = rhs[2 * col_map[i]];
        x[2 * i + 1] = rhs[2 * col_map[i] + 1];
    }
    for (int i = 1; i <= n; ++i) {
        double tr = x[2 * i], ti = x[2 * i + 1];
        for (const MatrixElement* e = frame->ColumnHead[i]; e != nullptr && e->Row < i;
             e = e->NextInCol) {
            const double xr = x[2 * e->Row], xi = x[2 * e->Row + 1];
            tr -= e->Real * xr - e->Imag * xi;
            ti -= e->Real * xi + e->Imag * xr;
        }
        x[2 * i] = tr;
        x[2 * i + 1] = ti;
    }
    for (int i = n; i >= 1; --i) {
        const MatrixElement* d = diagonal[i];
        double tr = x[2 * i], ti = x[2 * i + 1];
        for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
            const double xr = x[2 * e->Row], xi = x[2 * e->Row + 1];
            tr -= e->Real * xr - e->Imag * xi;
            ti -= e->Real * xi + e->Imag * xr;
        }
        x[2 * i] = tr * d->Real - ti * d->Imag;
        x[2 * i + 1] = tr * d->Imag + ti * d->Real;
    }
    for (int i = n; i >= 1; --i) {
        solution[2 * row_map[i]] = x[2 * i];
        solution[2 * row_map[i] + 1] = x[2 * i + 1];
    }
}

// The same four substitutions on the compact factors: identical arithmetic in the same order,
// over plain arrays.
void compact_solve_real(MatrixFrame* frame, const spCompactFactors* c, const double* rhs,
                        double* solution) {
    // Column i of L occupies the half-open range lstart[i] to lstart[i + 1], and ustart does the
    // same for U, so both start arrays must be readable at index n + 1. The diagonal is kept apart
    // in dval, again as reciprocals, which is why neither range has to step over it.
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    const double* uval = c->uval.data();
    const double* lval = c->lval.data();
    const double* dval = c->dval.data();
    for (int i = 1; i <= n; ++i)
        x[i] = rhs[row_map[i]];
    for (int i = 1; i <= n; ++i) {
        double t = x[i];
        if (t != 0.0) {
            t *= dval[i];
            x[i] = t;
            // Equal start and end mean an empty column, and the loop then does nothing.
            for (int q = lstart[i], end = lstart[i + 1]; q < end; ++q)
                x[lrow[q]] -= t * lval[q];
        }
    }
    for (int j = n; j >= 1; --j) {
        const double t = x[j];
        if (t != 0.0)
            for (int p = ustart[j], end = ustart[j + 1]; p < end; ++p)
                x[urow[p]] -= uval[p] * t;
    }
    for (int i = n; i >= 1; --i)
        solution[col_map[i]] = x[i];
}

void compact_solve_complex(MatrixFrame* frame, const spCompactFactors* c, const double* rhs,
                           double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* row_map = frame->IntToExtRow;
    const int* col_map = frame->IntToExtCol;
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    const double* uval = c->uval.data();
    const double* lval = c->lval.data();
    const double* dval = c->dval.data();
    for (int i = 1; i <= n; ++i) {
        x[2 * i] = rhs[2 * row_map[i]];
        x[2 * i + 1] = rhs[2 * row_map[i] + 1];
    }
    for (int i = 1; i <= n; ++i) {
        double tr = x[2 * i], ti = x[2 * i + 1];
        if (tr != 0.0 || ti != 0.0) {
            // Values of complex factors are interleaved like the scratch vector, with the real
            // part at twice the index, while the row arrays keep one integer per entry.
            const double dr = dval[2 * i], di = dval[2 * i + 1];
            const double r = tr * dr - ti * di;
            ti = tr * di + ti * dr;
            tr = r;
            x[2 * i] = tr;
            x[2 * i + 1] = ti;
            // Walked by pointer: columns hold one or two entries, so the loop's set-up is most of
            // it.
            const int* row = lrow + lstart[i];
            // The start is widened before it is doubled, so the offset cannot overflow an int:
            // entry 1200000000 lies at double 2400000000, beyond the int range. The row pointer
            // advances by one for every two doubles, and the two must stay in step.
            for (const double *l = lval + 2 * static_cast<size_t>(lstart[i]),
                              *l_end = lval + 2 * static_cast<size_t>(lstart[i + 1]);
                 l != l_end; l += 2, ++row) {
                const double lr = l[0], li = l[1];
                double* t = x + 2 * static_cast<size_t>(*row);
                t[0] -= tr * lr - ti * li;
                t[1] -= tr * li + ti * lr;
            }
        }
    }
    // Entry j is final when the backward walk reaches it (only later columns change it), so it
    // goes out to the solution there; the right side is no longer read, so the two may be one.
    for (int j = n; j >= 1; --j) {
        const double tr = x[2 * j], ti = x[2 * j + 1];
        solution[2 * col_map[j]] = tr;
        solution[2 * col_map[j] + 1] = ti;
        if (tr != 0.0 || ti != 0.0) {
            const int* row = urow + ustart[j];
            for (const double *u = uval + 2 * static_cast<size_t>(ustart[j]),
                              *u_end = uval + 2 * static_cast<size_t>(ustart[j + 1]);
                 u != u_end; u += 2, ++row) {
                const double ur = u[0], ui = u[1];
                double* t = x + 2 * static_cast<size_t>(*row);
                t[0] -= ur * tr - ui * ti;
                t[1] -= ur * ti + ui * tr;
            }
        }
    }
}

// The matrix columns are read as rows of the transpose, as in solve_transposed_real, but from the
// contiguous ranges of the compact arrays.
void compact_solve_transposed_real(MatrixFrame* frame, const spCompactFactors* c, const double* rhs,
                                   double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    const double* uval = c->uval.data();
    const double* lval = c->lval.data();
    const double* dval = c->dval.data();
    for (int i = 1; i <= n; ++i)
        x[i] = rhs[frame->IntToExtCol[i]];
    for (int i = 1; i <= n; ++i) {
        double t = x[i];
        for (int p = ustart[i], end = ustart[i + 1]; p < end; ++p)
            t -= uval[p] * x[urow[p]];
        x[i] = t;
    }
    // Row i takes only entries that later rows have already finished, then scales the complete sum
    // by the reciprocal pivot.
    for (int i = n; i >= 1; --i) {
        double t = x[i];
        for (int q = lstart[i], end = lstart[i + 1]; q < end; ++q)
            t -= lval[q] * x[lrow[q]];
        x[i] = t * dval[i];
    }
    for (int i = n; i >= 1; --i)
        solution[frame->IntToExtRow[i]] = x[i];
}

// Combines the gathering passes of the transposed solve with the interleaved pointer walk. The
// sums stay in tr and ti until the row is complete, and x is written once per row and pass.
void compact_solve_transposed_complex(MatrixFrame* frame, const spCompactFactors* c,
                                      const double* rhs, double* solution) {
    const int n = frame->Size;
    double* x = frame->Scratch;
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    const double* uval = c->uval.data();
    const double* lval = c->lval.data();
    const double* dval = c->dval.data();
    for (int i = 1; i <= n; ++i) {
        x[2 * i] = rhs[2 * frame->IntToExtCol[i]];
        x[2 * i + 1] = rhs[2 * frame->IntToExtCol[i] + 1];
    }
    for (int i = 1; i <= n; ++i) {
        double tr = x[2 * i], ti = x[2 * i + 1];
        const int* row = urow + ustart[i];
        for (const double *u = uval + 2 * static_cast<size_t>(ustart[i]),
                          *u_end = uval + 2 * static_cast<size_t>(ustart[i + 1]);
             u != u_end; u += 2, ++row) {
            const double ur = u[0], ui = u[1];
            const double* s = x + 2 * static_cast<size_t>(*row);
            const double xr = s[0], xi = s[1];
            tr -= ur * xr - ui * xi;
            ti -= ur * xi + ui * xr;
        }
        x[2 * i] = tr;
        x[2 * i + 1] = ti;
    }
    for (int i = n; i >= 1; --i) {
        double tr = x[2 * i], ti = x[2 * i + 1];
        const int* row = lrow + lstart[i];
        for (const double *l = lval + 2 * static_cast<size_t>(lstart[i]),
                          *l_end = lval + 2 * static_cast<size_t>(lstart[i + 1]);
             l != l_end; l += 2, ++row) {
            const double lr = l[0], li = l[1];
            const double* s = x + 2 * static_cast<size_t>(*row);
            const double xr = s[0], xi = s[1];
            tr -= lr * xr - li * xi;
            ti -= lr * xi + li * xr;
        }
        // The pivot factor is applied straight into x from tr and ti, which stay unchanged, so no
        // temporary is needed for the real part.
        const double dr = dval[2 * i], di = dval[2 * i + 1];
        x[2 * i] = tr * dr - ti * di;
        x[2 * i + 1] = tr * di + ti * dr;
    }
    for (int i = n; i >= 1; --i) {
        solution[2 * frame->IntToExtRow[i]] = x[2 * i];
        solution[2 * frame->IntToExtRow[i] + 1] = x[2 * i + 1];
    }
}

// The entry points call this before they look at the size, so an empty frame goes through the same
// checks as any other.
void check_solvable(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_FACTORED(frame);
}

} // namespace

extern "C" {

// The vectors are indexed by external number; for a complex frame, number k takes the slots 2k and
// 2k + 1. The work is done in the frame's own scratch vector, so two solves on one frame must not
// run at the same time.
void spSolve(MatrixFrame* frame, double* rhs, double* solution) {
    check_solvable(frame);
    if (frame->Size == 0)
        return;
    // A null result selects the walk over the element lists, which needs no compact copy.
    if (const spCompactFactors* c = compact_factors(frame)) {
        if (frame->IsComplex)
            compact_solve_complex(frame, c, rhs, solution);
        else
            compact_solve_real(frame, c, rhs, solution);
        return;
    }
    if (frame->IsComplex)
        solve_complex(frame, rhs, solution);
    else
        solve_real(frame, rhs, solution);
}

void spSolveTransposed(MatrixFrame* frame, double* rhs, double* solution) {
    check_solvable(frame);
    if (frame->Size == 0)
        return;
    if (const spCompactFactors* c = compact_factors(frame)) {
        if (frame->IsComplex)
            compact_solve_transposed_complex(frame, c, rhs, solution);
        else
            compact_solve_transposed_real(frame, c, rhs, solution);
        return;
    }
    if (frame->IsComplex)
        solve_transposed_complex(frame, rhs, solution);
    else
        solve_transposed_real(frame, rhs, solution);
}

// Eliminates with the pivots before EliminationLimit only. The result stays in internal order,
// unlike a full solution: the interior entries are finished, and the border entries hold the right
// side reduced by the interior, ready for the border's own system.
void spSolveForward(MatrixFrame* frame, double* rhs, double* intermediate) {
    check_solvable(frame);
    const int n = frame->Size;
    if (n == 0)
        return;
    double* x = frame->Scratch;
    MatrixElement* const* diagonal = frame->Diagonal;
    for (int i = 1; i <= n; ++i)
        x[i] = rhs[frame->IntToExtRow[i]];
    // With Size 5 and a limit of 4, pivots 1 to 3 are applied; rows 4 and 5 receive their updates
    // but are not scaled. A limit of Size + 1 leaves no border, and the pass is then the complete
    // forward substitution.
    const int last = frame->EliminationLimit - 1;
    for (int i = 1; i <= last; ++i) {
        double t = x[i];
        if (t != 0.0) {
            const MatrixElement* d = diagonal[i];
            t *= d->Real;
            x[i] = t;
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol)
                x[e->Row] -= t * e->Real;
        }
    }
    for (int i = 1; i <= n; ++i)
        intermediate[i] = x[i];
}

// Expects the internal order that spSolveForward writes, with the entries from the limit on
// already replaced by the border's solution. The input array is copied first and is itself left
// unchanged unless it also serves as the solution.
void spSolveBackward(MatrixFrame* frame, double* intermediate, double* solution) {
    check_solvable(frame);
    const int n = frame->Size;
    if (n == 0)
        return;
    double* x = frame->Scratch;
    for (int i = 1; i <= n; ++i)
        x[i] = intermediate[i];
    // Every column's upper part updates the rows before the limit only: the border rows pass
    // through, and the border's solution feeds the interior.
    const int limit = frame->EliminationLimit;
    // With Size 5 and a limit of 4, an element of column 5 in row 2 updates x[2], while one in row
    // 4 is passed over, since x[4] is already a solved border value.
    for (int j = n; j >= 1; --j) {
        const double t = x[j];
        if (t != 0.0)
            for (const MatrixElement* e = frame->ColumnHead[j]; e != nullptr && e->Row < j;
                 e = e->NextInCol)
                if (e->Row < limit)
                    x[e->Row] -= e->Real * t;
    }
    // Border values are written out along with the interior ones, and only here does the result
    // return to external column numbers.
    for (int i = 1; i <= n; ++i)
        solution[frame->IntToExtCol[i]] = x[i];
}

} // extern "C"
