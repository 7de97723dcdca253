// voltaic::matrix::pzutil: the sparse-matrix steps of the pole-zero analysis on the complex
// pencil G + sC held in one Sparse frame (real parts G, imaginary parts C).
#pragma once

// Poles: m2 = copy_qz(m, 0); qz_permute(m2, &first, &last); eigen_solve_in_diagonal for the
// rows outside first..last; when first <= last, copy_to_dense the core block's real part
// (part 1) and imaginary part (part 2) into two zeroed dense matrices for the QZ solver.
// Zeros: copy_qz(m, 1), add_element_for_zero_analysis with the input and output positions,
// then the same steps. The caller owns each copy and destroys it with spDestroy.
// Row and column numbers are the frame's internal numbers, from 1. Nothing here keeps an
// element address between calls: every call walks the frame as it stands (so a reordered
// source needs nothing special). Operations that walk rows link them first when needed.

#include "voltaic/matrix/export.h"
#include "voltaic/matrix/sparse.h"

#include <cstdio>

namespace voltaic::matrix {

class dmp_matrix;

class VOLTAIC_MATRIX_API pzutil {
public:
    pzutil() = default;
    virtual ~pzutil() = default;

    // A new complex, translating frame of size(m) + extra with m's elements (both parts) and
    // maps; the extra rows and columns are empty. Null when memory runs out.
    MatrixFrame* copy_qz(MatrixFrame* m, int extra);
    // The column (row) of the only element of the row (column) within [min(a,b), max(a,b)];
    // -1 for none or more than one.
    int nonzero_entry_in_row(MatrixFrame* m, int row, int a, int b);
    int nonzero_entry_in_col(MatrixFrame* m, int col, int a, int b);
    // Moves rows with a single element in the remaining columns to the bottom, then columns
    // with a single element in the remaining rows to the top, by exchanges; the remaining
    // core block is first..last (empty when first > last).
    void qz_permute(MatrixFrame* m, int* first, int* last);
    // d(i - r0, j - c0) = real part (part 1) or imaginary part (otherwise) of every element
    // in rows r0..r1, columns c0..c1; other entries of d are left as they are.
    void copy_to_dense(MatrixFrame* m, dmp_matrix* d, int r0, int r1, int c0, int c1, int part);
    // -g / c of the diagonal elements of rows 1..first-1 and last+1..size with c != 0 and
    // |-g / c| < limit, into values (room for size entries); returns how many.
    int eigen_solve_in_diagonal(MatrixFrame* m, int first, int last, double* values, double limit);
    // Input and output stamps in the last row and column (n = size): (in_pos, n) = 1,
    // (in_neg, n) = -1, (n, out_pos) = -1, (n, out_neg) = 1, real parts; 0 (ground) adds nothing.
    void add_element_for_zero_analysis(MatrixFrame* m, int in_pos, int in_neg, int out_pos,
                                       int out_neg);
    // One line per element to standard output, by rows or by columns; or by columns to f.
    void print_sparse_by_row(MatrixFrame* m);
    void print_sparse(MatrixFrame* m);
    void print_sparse(MatrixFrame* m, FILE* f);
};

} // namespace voltaic::matrix
