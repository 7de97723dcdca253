/*
 * Holds a dense matrix of doubles in row-major order that either owns its storage or looks into
 * another matrix's. Element (i, j) sits at i * obLeadDim + j; an owner has obLeadDim equal to its
 * column count, while a view from submatrix keeps its parent's. A view raises the parent's views_
 * count and release_view lowers it, and freemem and the destructor check that the count is zero
 * before they delete, so views must go before their parent. The member arithmetic goes through get
 * and set, which check the indices, whereas the static routines take bare pointers and strides and
 * check nothing.
 */
#include "polefit/DMPmatrix.h"

#include "polefit/dmp_check.h"

#include <osprey/main.h>

#include <iostream>
#include <limits>

namespace polefit {

namespace {

char const* const csWhere = "DMPmatrix";

// Widening to 64 bits before multiplying lets the check see a product that would overflow: 46340 x
// 46340 = 2147395600 passes, 46341 x 46341 = 2147488281 exceeds 2147483647 and is refused.
std::size_t element_count(int r, int c) {
    // The count is a 32-bit product.
    POLEFIT_DENSE_CHECK(
        static_cast<std::int64_t>(r) * c <= std::numeric_limits<std::int32_t>::max(), csWhere);
    return static_cast<std::size_t>(r) * static_cast<std::size_t>(c);
}

} // namespace

DMPmatrix::DMPmatrix(int nRow, int nCol) {
    POLEFIT_DENSE_CHECK(nRow > 0 && nCol > 0, csWhere);
    obDataPtr = new double[element_count(nRow, nCol)];
    obSizeRow = nRow;
    obSizeCol = nCol;
    obLeadDim = nCol;
    obOwner = 1;
}

DMPmatrix::~DMPmatrix() {
    release_view();
    if (obOwner == 1 && obDataPtr != nullptr) {
        refuse_while_viewed(csWhere);
        delete[] obDataPtr;
    }
}

void DMPmatrix::refuse_while_viewed(char const* where) const {
    POLEFIT_DENSE_CHECK(views_ == 0, where);
}

void DMPmatrix::release_view() {
    if (parent_views_ != nullptr) {
        --*parent_views_;
        parent_views_ = nullptr;
    }
}

// The trailing () zeroes the new elements. The old pointer is overwritten, not deleted, so storage
// the matrix owns has to go through freemem first, as realloc does; a view just detaches from its
// parent.
void DMPmatrix::calloc(int nRow, int nCol) {
    POLEFIT_DENSE_CHECK(nRow > 0 && nCol > 0, csWhere);
    release_view();
    obDataPtr = new double[element_count(nRow, nCol)]();
    obSizeRow = nRow;
    obSizeCol = nCol;
    obLeadDim = nCol;
    obOwner = 1;
}

// No old values survive: the result is all zeros in the new shape. On a view freemem does nothing
// and calloc then gives the matrix storage of its own.
void DMPmatrix::realloc(int newnRow, int newnCol) {
    POLEFIT_DENSE_CHECK(newnRow > 0 && newnCol > 0, csWhere);
    freemem();
    calloc(newnRow, newnCol);
}

// A view leaves at the first test, and so does a repeated call. The sizes keep their old values;
// the null pointer is what marks the matrix as empty.
void DMPmatrix::freemem() {
    if (obOwner != 1)
        return;
    refuse_while_viewed("DMPmatrix::freemem");
    delete[] obDataPtr;
    obDataPtr = nullptr;
    obOwner = 0;
}

void DMPmatrix::matrix_error(char const* msg) {
    std::cerr << "Vector Fitting Error:" << msg << std::endl;
    osprey::main::exit(24);
}

void DMPmatrix::matrix_warning(char const* msg) {
    std::cerr << "Vector Fitting Warning: " << msg << std::endl;
}

// Fills the storage in row order as one run of rows x columns elements, so it expects obLeadDim to
// equal the column count.
void DMPmatrix::matrix_fscanf(std::istream& in) {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    std::size_t const n = element_count(obSizeRow, obSizeCol);
    for (std::size_t k = 0; k < n; ++k) {
        double v = 0.0;
        in >> v;
        // A failed stream stays failed, so everything after the first bad token becomes 0: a 2 x 2
        // matrix read from "1 2 x 4" holds 1, 2, 0, 0.
        obDataPtr[k] = in ? v : 0.0; // a failed read stores 0
    }
}

void DMPmatrix::matrix_fprintf(std::ostream& out) const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    std::size_t const n = element_count(obSizeRow, obSizeCol);
    for (std::size_t k = 0; k < n; ++k)
        out << " " << obDataPtr[k];
}

void DMPmatrix::matrix_printf() const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    std::size_t const n = element_count(obSizeRow, obSizeCol);
    for (std::size_t k = 0; k < n; ++k)
        std::cout << " " << obDataPtr[k] << " ";
}

void DMPmatrix::array_fprintf(std::ostream& out) const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSizeRow; ++i) {
        for (int j = 0; j < obSizeCol; ++j)
            out << " " << obDataPtr[static_cast<std::size_t>(i) * obSizeCol + j];
        out << "\n";
    }
}

void DMPmatrix::array_printf() const {
    POLEFIT_DENSE_CHECK(obDataPtr, csWhere);
    for (int i = 0; i < obSizeRow; ++i) {
        for (int j = 0; j < obSizeCol; ++j)
            std::cout << " " << obDataPtr[static_cast<std::size_t>(i) * obSizeCol + j] << " ";
        std::cout << "\n";
    }
}

double DMPmatrix::get(int i, int j) const {
    POLEFIT_DENSE_CHECK(i >= 0 && j >= 0 && i < obSizeRow && j < obSizeCol, csWhere);
    return obDataPtr[static_cast<std::ptrdiff_t>(i) * obLeadDim + j];
}

void DMPmatrix::set(int i, int j, double value) {
    POLEFIT_DENSE_CHECK(i >= 0 && j >= 0 && i < obSizeRow && j < obSizeCol, csWhere);
    obDataPtr[static_cast<std::ptrdiff_t>(i) * obLeadDim + j] = value;
}

void DMPmatrix::setall(double value) {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, value);
}

void DMPmatrix::copytoArray(double** rows) const {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            rows[i][j] = get(i, j);
}

void DMPmatrix::copyfrom(DMPmatrix const& src) {
    POLEFIT_DENSE_CHECK(obSizeRow == src.obSizeRow && obSizeCol == src.obSizeCol, csWhere);
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, src.get(i, j));
}

void DMPmatrix::getrow(DMPvector& v, int i) const {
    POLEFIT_DENSE_CHECK(v.obSize == obSizeCol, csWhere);
    for (int k = 0; k < obSizeCol; ++k)
        v.set(k, get(i, k));
}

void DMPmatrix::getcol(DMPvector& v, int j) const {
    POLEFIT_DENSE_CHECK(v.obSize == obSizeRow, csWhere);
    for (int k = 0; k < obSizeRow; ++k)
        v.set(k, get(k, j));
}

void DMPmatrix::setrow(DMPvector& v, int i) {
    POLEFIT_DENSE_CHECK(v.obSize == obSizeCol, csWhere);
    for (int k = 0; k < obSizeCol; ++k)
        set(i, k, v.get(k));
}

void DMPmatrix::setcol(DMPvector& v, int j) {
    POLEFIT_DENSE_CHECK(v.obSize == obSizeRow, csWhere);
    for (int k = 0; k < obSizeRow; ++k)
        set(k, j, v.get(k));
}

// Attaches v to the row in place, so writes through v change this matrix. A vector that owns
// storage is refused, because pointing it elsewhere would lose that storage.
void DMPmatrix::row(DMPvector& v, int i) {
    POLEFIT_DENSE_CHECK(i >= 0 && i < obSizeRow, csWhere);
    POLEFIT_DENSE_CHECK(v.obOwner != 1, "DMPmatrix::row");
    v.attach_view(obDataPtr + static_cast<std::ptrdiff_t>(i) * obLeadDim, obSizeCol, 1, &views_);
}

// Neighbours in a column are one full row apart in memory, hence the stride obLeadDim where row
// uses 1.
void DMPmatrix::col(DMPvector& v, int j) {
    int const i = j; // the condition names the column index i
    POLEFIT_DENSE_CHECK(i >= 0 && i < obSizeCol, csWhere);
    POLEFIT_DENSE_CHECK(v.obOwner != 1, "DMPmatrix::col");
    v.attach_view(obDataPtr + j, obSizeRow, obLeadDim, &views_);
}

DMPmatrix& DMPmatrix::submatrix(DMPmatrix& view, int row, int col, int sizeRow, int sizeCol) {
    POLEFIT_DENSE_CHECK(row >= 0 && col >= 0 && sizeRow > 0 && sizeCol > 0, csWhere);
    // Tests the last row and column of the block: in a 4 x 4 matrix a 3 x 2 block at (1, 2) ends
    // at row 3, column 3 and fits, starting at offset 1 * 4 + 2 = 6.
    POLEFIT_DENSE_CHECK(row + (sizeRow - 1) < obSizeRow && col + (sizeCol - 1) < obSizeCol,
                        csWhere);
    POLEFIT_DENSE_CHECK(view.obOwner != 1, "DMPmatrix::submatrix");
    // A reused view first leaves its former parent; otherwise that parent's count would never
    // return to zero and its storage could not be freed.
    view.release_view();
    view.obSizeRow = sizeRow;
    view.obSizeCol = sizeCol;
    view.obLeadDim = obLeadDim;
    view.obDataPtr = obDataPtr + static_cast<std::ptrdiff_t>(row) * obLeadDim + col;
    view.parent_views_ = &views_;
    ++views_;
    return view;
}

// Stores a * b in this matrix, which must be neither operand, since results are written while a
// and b are still being read. Rows of this matrix beyond those of a keep their values.
void DMPmatrix::matrix_product(DMPmatrix& a, DMPmatrix& b) {
    POLEFIT_DENSE_CHECK(b.obSizeRow >= a.obSizeCol && obSizeRow >= a.obSizeRow, csWhere);
    for (int i = 0; i < obSizeCol; ++i) {
        POLEFIT_DENSE_CHECK_TEXT(i < b.obSizeCol, "i < obSizeCol", csWhere);
        for (int j = 0; j < a.obSizeRow; ++j) {
            double s = 0.0;
            for (int k = 0; k < a.obSizeCol; ++k)
                s += a.get(j, k) * b.get(k, i);
            set(j, i, s);
        }
    }
}

// x and y must not share storage, or y.set would alter values of x that later rows need. Surplus
// entries of y are left alone.
void DMPmatrix::matrix_vector_product(DMPvector& x, DMPvector& y) const {
    POLEFIT_DENSE_CHECK(x.obSize >= obSizeCol && y.obSize >= obSizeRow, csWhere);
    for (int i = 0; i < obSizeRow; ++i) {
        double s = 0.0;
        for (int k = 0; k < obSizeCol; ++k)
            s += get(i, k) * x.get(k);
        y.set(i, s);
    }
}

void DMPmatrix::scale(double f) {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, get(i, j) * f);
}

void DMPmatrix::add(DMPmatrix& b) {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, get(i, j) + b.get(i, j));
}

void DMPmatrix::sub(DMPmatrix& b) {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, get(i, j) - b.get(i, j));
}

void DMPmatrix::mul(DMPmatrix& b) {
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            set(i, j, get(i, j) * b.get(i, j));
}

void DMPmatrix::transpose(DMPmatrix& t) const {
    POLEFIT_DENSE_CHECK(obSizeCol == t.obSizeRow && obSizeRow == t.obSizeCol, csWhere);
    for (int i = 0; i < obSizeRow; ++i)
        for (int j = 0; j < obSizeCol; ++j)
            t.set(j, i, get(i, j));
}

void DMPmatrix::copy(double* dst, double const* src, int ldDst, int ldSrc, int rows, int cols) {
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            dst[static_cast<std::ptrdiff_t>(i) * ldDst + j] =
                src[static_cast<std::ptrdiff_t>(i) * ldSrc + j];
}

void DMPmatrix::copy(double* dst, double const* src, int incDst, int incSrc, int n) {
    for (int k = 0; k < n; ++k)
        dst[static_cast<std::ptrdiff_t>(k) * incDst] = src[static_cast<std::ptrdiff_t>(k) * incSrc];
}

void DMPmatrix::mat_vec_prod(double const* a, double const* x, double* y, int ldA, int incx,
                             int incy, int m, int n) {
    for (int i = 0; i < m; ++i) {
        double s = 0.0;
        for (int k = 0; k < n; ++k)
            s += a[static_cast<std::ptrdiff_t>(i) * ldA + k] *
                 x[static_cast<std::ptrdiff_t>(k) * incx];
        y[static_cast<std::ptrdiff_t>(i) * incy] = s;
    }
}

void DMPmatrix::addequal(double* a, double const* b, int lda, int ldb, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<std::ptrdiff_t>(i) * lda + j] +=
                b[static_cast<std::ptrdiff_t>(i) * ldb + j];
}

void DMPmatrix::subequal(double* a, double const* b, int lda, int ldb, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<std::ptrdiff_t>(i) * lda + j] -=
                b[static_cast<std::ptrdiff_t>(i) * ldb + j];
}

void DMPmatrix::mulequal(double* a, double const* b, int lda, int ldb, int m, int n) {
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < n; ++j)
            a[static_cast<std::ptrdiff_t>(i) * lda + j] *=
                b[static_cast<std::ptrdiff_t>(i) * ldb + j];
}

// Expands packed eigenvectors into the real 2r x 2c form [Re -Im; Im Re]. In v a pair has its real
// parts in column k and its imaginary parts in k + 1, marked by a nonzero flags[k]. A pair 1 +- 2j
// with r = 1 gives the rows 1 1 -2 2 and 2 -2 1 1. Real columns write nothing into the
// off-diagonal blocks, so these must be zero beforehand.
void DMPmatrix::copyfrom_eig(DMPmatrix& v, int const* flags) {
    int const r = v.obSizeRow;
    int const c = v.obSizeCol;
    POLEFIT_DENSE_CHECK(obSizeRow >= 2 * r && obSizeCol >= 2 * c, csWhere);
    DMPvector t(r);
    for (int i = 0; i < r; ++i)
        for (int k = 0; k < c; ++k)
            set(i, k, v.get(i, k));
    for (int k = 0; k != c;) {
        if (flags[k] != 0) {
            POLEFIT_DENSE_CHECK(k + 1 < c, csWhere); // a pair never starts on the last column
            for (int i = 0; i < r; ++i)
                set(i, k + 1, get(i, k));
            // The imaginary parts come from v because column k + 1 here has just been overwritten
            // with the real parts.
            v.getcol(t, k + 1);
            for (int i = 0; i < r; ++i) {
                set(i, c + k + 1, t.get(i));
                set(r + i, k, t.get(i));
            }
            t.scale(-1.0);
            for (int i = 0; i < r; ++i) {
                set(i, c + k, t.get(i));
                set(r + i, k + 1, t.get(i));
            }
            k += 2;
        } else {
            k += 1;
        }
    }
    // This copy has to follow the loop, which replaces imaginary parts in the upper left block by
    // real ones.
    for (int i = 0; i < r; ++i)
        for (int k = 0; k < c; ++k)
            set(r + i, c + k, get(i, k));
}

// Works on copies of the columns and writes them back. A pair goes to normalize_complex as one
// vector, because scaling its real and imaginary parts separately would change its direction.
void DMPmatrix::normalize_eig(int const* flags) {
    if (obSizeCol == 0 || obSizeRow == 0)
        return;
    DMPvector u(obSizeRow), w(obSizeRow);
    for (int k = 0; k != obSizeCol;) {
        if (flags[k] != 0) {
            POLEFIT_DENSE_CHECK(k + 1 < obSizeCol, csWhere);
            getcol(u, k);
            getcol(w, k + 1);
            u.normalize_complex(w);
            setcol(u, k);
            setcol(w, k + 1);
            k += 2;
        } else {
            getcol(u, k);
            u.normalize();
            setcol(u, k);
            k += 1;
        }
    }
}

} // namespace polefit
