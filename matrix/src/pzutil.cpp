/*
 * Helpers that work directly on the linked element lists of a MatrixFrame, in internal row and
 * column numbers. An element is treated as a pair, Real and Imag, standing for Real + s * Imag.
 * The permutation moves rows and columns that can be split off to the two ends and reports the
 * range that remains; the diagonal solver then reads the values s from the positions outside that
 * range, and the dense copy can extract a block for other work. Functions that walk by row link
 * the rows first if needed, while those that walk by column can start at once.
 */
#include "voltaic/matrix/pzutil.h"

#include "spDefs.h"

#include "voltaic/matrix/dmp_matrix.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace voltaic::matrix {

namespace {

void link_rows(MatrixFrame* m) {
    if (!m->RowsLinked)
        spcLinkRows(m);
}

// Gives the copy's external-to-internal maps room for every external number of the source
// (their capacity follows the copy's own size otherwise).
bool reserve_external(MatrixFrame* m, int largest) {
    if (largest <= m->ExtCapacity)
        return true;
    // Each grown map is stored at once, and ExtCapacity is raised only when both have grown, so
    // after a failure it still describes what both maps can hold.
    int* rows = sparse_detail::reallocate(m->ExtToIntRow, largest + 1L);
    if (rows == nullptr)
        return false;
    m->ExtToIntRow = rows;
    int* cols = sparse_detail::reallocate(m->ExtToIntCol, largest + 1L);
    if (cols == nullptr)
        return false;
    m->ExtToIntCol = cols;
    // -1 marks an external number that has no internal one.
    for (int i = m->ExtCapacity + 1; i <= largest; ++i)
        m->ExtToIntRow[i] = m->ExtToIntCol[i] = -1;
    m->ExtCapacity = largest;
    return true;
}

// Searches from the heads of both lists, so an element already present is returned as it is; the
// final 0 asks for an ordinary element, not a fill-in.
MatrixElement* element_at(MatrixFrame* m, int row, int col) {
    return spcCreateElement(m, row, col, &m->RowHead[row], &m->ColumnHead[col], 0);
}

// Looks both diagonals up again in the column lists; an entry becomes null where the position
// holds no element.
void refresh_diagonals(MatrixFrame* m, int i, int j) {
    m->Diagonal[i] = spcFindDiag(m, i);
    m->Diagonal[j] = spcFindDiag(m, j);
}

} // namespace

// Returns a new complex, translating frame with room for extra more rows and columns, or null when
// memory runs out. The caller owns it and releases it with spDestroy. Fill-ins of the source
// become ordinary elements of the copy.
MatrixFrame* pzutil::copy_qz(MatrixFrame* m, int extra) {
    link_rows(m);
    const int n = m->Size;
    int error = 0;
    MatrixFrame* copy = spCreate(n + extra, 1, &error, 1);
    if (copy == nullptr)
        return nullptr;
    // Indices n + 1 to n + extra keep the identity numbering that spCreate gave them.
    for (int i = 0; i <= n; ++i) {
        copy->IntToExtRow[i] = m->IntToExtRow[i];
        copy->IntToExtCol[i] = m->IntToExtCol[i];
    }
    // The external maps: every number the source uses (at least 0..n).
    const int largest =
        m->ExtToIntRow != nullptr ? std::max(n, std::min(m->LargestExternal, m->ExtCapacity)) : 0;
    // For n = 5, LargestExternal = 9 and ExtCapacity = 8, largest is 8: the copy loop must not
    // read past the source's maps.
    if (!reserve_external(copy, largest)) {
        spDestroy(copy);
        return nullptr;
    }
    if (m->ExtToIntRow != nullptr)
        for (int i = 0; i <= largest; ++i) {
            copy->ExtToIntRow[i] = m->ExtToIntRow[i];
            copy->ExtToIntCol[i] = m->ExtToIntCol[i];
        }
    copy->LargestExternal = std::max(copy->LargestExternal, largest);
    // Marks the still empty copy as linked, so that each element created below is threaded into
    // its row list as well.
    spcLinkRows(copy);
    for (int r = 1; r <= n; ++r)
        for (MatrixElement* e = m->RowHead[r]; e != nullptr; e = e->NextInRow) {
            MatrixElement* c = element_at(copy, e->Row, e->Col);
            if (c == nullptr) {
                spDestroy(copy);
                return nullptr;
            }
            c->Real = e->Real;
            c->Imag = e->Imag;
        }
    return copy;
}

// Gives the column of the only element of the row within a..b, or -1 when there is none or more
// than one. Presence in the list is what counts, so a stored zero is an entry too. The bounds may
// come in either order.
int pzutil::nonzero_entry_in_row(MatrixFrame* m, int row, int a, int b) {
    link_rows(m);
    const int lo = std::min(a, b), hi = std::max(a, b);
    int found = -1, count = 0;
    for (MatrixElement* e = m->RowHead[row]; e != nullptr; e = e->NextInRow) {
        if (e->Col < lo || e->Col > hi)
            continue;
        if (++count > 1)
            return -1;
        found = e->Col;
    }
    return found;
}

int pzutil::nonzero_entry_in_col(MatrixFrame* m, int col, int a, int b) {
    const int lo = std::min(a, b), hi = std::max(a, b);
    int found = -1, count = 0;
    for (MatrixElement* e = m->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
        if (e->Row < lo || e->Row > hi)
            continue;
        if (++count > 1)
            return -1;
        found = e->Row;
    }
    return found;
}

// On return, rows and columns first..last are what could not be split off. If everything splits
// off in the first stage the result is first = 1, last = 0; in general first = last + 1 means
// nothing is left.
void pzutil::qz_permute(MatrixFrame* m, int* first, int* last) {
    link_rows(m);
    int e = m->Size;
    // Rows with one element among the remaining columns go to the bottom.
    while (e > 0) {
        bool moved = false;
        for (int j = 1; j <= e; ++j) {
            const int c = nonzero_entry_in_row(m, j, 1, e);
            if (c < 0)
                continue;
            // Puts the single element at (e, e). Row e then has nothing in columns 1..e-1, and
            // later exchanges stay within 1..e-1, so they cannot undo this.
            if (j != e)
                spcRowExchange(m, j, e);
            if (c != e)
                spcColExchange(m, c, e);
            // The row exchange disturbs diagonals j and e, the column exchange c and e; when c
            // equals j one refresh covers both.
            refresh_diagonals(m, j, e);
            if (c != j)
                refresh_diagonals(m, c, e);
            // Dropping column e can leave a row already scanned with a single element, so the scan
            // starts again from row 1.
            --e;
            moved = true;
            break;
        }
        if (!moved)
            break;
    }
    // Columns with one element among the remaining rows go to the top.
    int a = 1;
    while (a <= e) {
        bool moved = false;
        for (int k = a; k <= e; ++k) {
            const int r = nonzero_entry_in_col(m, k, a, e);
            if (r < 0)
                continue;
            // Mirror of the first stage: the element goes to (a, a), and column a has nothing in
            // the rows below it.
            if (r != a)
                spcRowExchange(m, r, a);
            if (k != a)
                spcColExchange(m, k, a);
            refresh_diagonals(m, r, a);
            if (k != r)
                refresh_diagonals(m, k, a);
            ++a;
            moved = true;
            break;
        }
        if (!moved)
            break;
    }
    *first = a;
    *last = e;
}

// Both ranges are inclusive and map to 0-based dense indices: with r0 = 3 and c0 = 4, element (5,
// 7) lands at (2, 3). Only stored elements are written, so the other entries of d keep what they
// held.
void pzutil::copy_to_dense(MatrixFrame* m, dmp_matrix* d, int r0, int r1, int c0, int c1,
                           int part) {
    link_rows(m);
    for (int i = r0; i <= r1; ++i)
        for (MatrixElement* e = m->RowHead[i]; e != nullptr; e = e->NextInRow)
            if (e->Col >= c0 && e->Col <= c1)
                d->set(i - r0, e->Col - c0, part == 1 ? e->Real : e->Imag);
}

// Returns how many values were stored. The array needs room for (first - 1) + (Size - last) of
// them: for Size 10 and the range 3..8 that is 4.
int pzutil::eigen_solve_in_diagonal(MatrixFrame* m, int first, int last, double* values,
                                    double limit) {
    link_rows(m);
    int count = 0;
    auto row = [&](int j) {
        MatrixElement* e = m->RowHead[j];
        while (e != nullptr && e->Col < j)
            e = e->NextInRow;
        // With no diagonal element, or a zero Imag, there is no finite s to report.
        if (e == nullptr || e->Col != j || e->Imag == 0.0)
            return;
        // Solves Real + s * Imag = 0: Real 6 and Imag 2 give s = -3. Values whose magnitude
        // reaches limit are left out.
        const double s = -e->Real / e->Imag;
        if (std::fabs(s) < limit)
            values[count++] = s;
    };
    for (int j = 1; j < first; ++j)
        row(j);
    for (int j = last + 1; j <= m->Size; ++j)
        row(j);
    return count;
}

// The last row and column of the matrix take the stamps: the input nodes get entries in column n,
// the output nodes in row n. Node 0 is skipped, and a value replaces the Real already there
// instead of adding to it.
void pzutil::add_element_for_zero_analysis(MatrixFrame* m, int in_pos, int in_neg, int out_pos,
                                           int out_neg) {
    const int n = m->Size;
    auto stamp = [&](int row, int col, double value) {
        if (row == 0 || col == 0)
            return;
        if (MatrixElement* e = element_at(m, row, col))
            e->Real = value;
    };
    stamp(in_pos, n, 1.0);
    stamp(in_neg, n, -1.0);
    stamp(n, out_pos, -1.0);
    stamp(n, out_neg, 1.0);
}

void pzutil::print_sparse_by_row(MatrixFrame* m) {
    link_rows(m);
    for (int r = 1; r <= m->Size; ++r)
        for (MatrixElement* e = m->RowHead[r]; e != nullptr; e = e->NextInRow)
            std::cout << "Row:  " << e->Row << "  Col:  " << e->Col << "  Real:  " << e->Real
                      << "  Imag:  " << e->Imag << std::endl;
}

void pzutil::print_sparse(MatrixFrame* m) {
    for (int c = 1; c <= m->Size; ++c)
        for (MatrixElement* e = m->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            std::cout << "Row:  " << e->Row << "  Col:  " << e->Col << "  Real:  " << e->Real
                      << "  Imag:  " << e->Imag << std::endl;
}

// Every record begins with its line break, so the text ends without one.
void pzutil::print_sparse(MatrixFrame* m, FILE* f) {
    for (int c = 1; c <= m->Size; ++c)
        for (MatrixElement* e = m->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            std::fprintf(f, "\n %5d   %5d   %22.14e  %22.14e", e->Row, e->Col, e->Real, e->Imag);
}

} // namespace voltaic::matrix
