/*
 * Implements a dense real matrix stored by columns, entry (i, j) at data[i + j * ld], which either
 * owns its storage or views another matrix's. The flag owns_data separates the two: resize
 * allocates zeroed storage, while attach and the sub-matrix constructors borrow, so the viewed
 * matrix must outlive them. In a view ld can exceed rows, which is why the operations go column by
 * column and not over one block. Copies and products use BLAS and expect a destination of the
 * right size.
 */
#include "voltaic/matrix/dmp_matrix.h"

#include "dmp_blas.h"

#include "voltaic/matrix/dmp_vector.h"
#include "voltaic/matrix/ija.h"

#include <algorithm>

namespace voltaic::matrix {

dmp_matrix::dmp_matrix() = default;

dmp_matrix::dmp_matrix(int r, int c) {
    resize(r, c);
}

dmp_matrix::dmp_matrix(const dmp_matrix& a, int n, bool& ok) {
    // When the leading block does not fit in a, ok is false and the matrix stays
    // default-constructed.
    ok = n >= 0 && a.rows >= n && a.cols >= n;
    if (!ok)
        return;
    resize(n, n);
    // copy_from takes its extent from the destination, so only the leading n by n block of a is
    // read.
    copy_from(a);
}

// Keeping a's ld lets the view step over the rows it leaves out. With ld 4, a block at row 1,
// column 2 starts at offset 1 + 2 * 4 = 9.
dmp_matrix::dmp_matrix(const dmp_matrix& a, int r0, int c0, int r, int c)
    : rows(r), cols(c), ld(a.ld), data(a.data + r0 + c0 * a.ld) {}

dmp_matrix::dmp_matrix(const dmp_matrix& a, int r0, int c0)
    : dmp_matrix(a, r0, c0, a.rows - r0, a.cols - c0) {}

dmp_matrix::~dmp_matrix() {
    release();
}

// Only the storage is dropped; rows, cols and ld keep their values. Clearing data and the flag
// makes a repeated call harmless.
void dmp_matrix::release() {
    if (owns_data)
        delete[] data;
    data = nullptr;
    owns_data = false;
}

bool dmp_matrix::attach(const dmp_matrix& a, int r0, int c0, int r, int c) {
    // Owned storage would leak if its pointer were replaced, so an owning matrix refuses and is
    // left unchanged.
    if (owns_data)
        return false;
    rows = r;
    cols = c;
    ld = a.ld;
    data = a.data + r0 + c0 * a.ld;
    // Factors belong to the data they were computed in, so a new target must count as unfactored.
    factored = false;
    return true;
}

void dmp_matrix::resize(int r, int c) {
    // The old contents are lost even when the shape stays the same. An empty shape leaves data
    // null.
    release();
    rows = std::max(r, 0);
    cols = std::max(c, 0);
    ld = rows;
    factored = false;
    factor_info = 0;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (n > 0) {
        data = new double[n]();
        owns_data = true;
    }
}

void dmp_matrix::set_all(double v) {
    for (int j = 0; j < cols; ++j)
        std::fill(data + j * ld, data + j * ld + rows, v);
}

void dmp_matrix::set_identity() {
    set_all(0.0);
    // A matrix that is not square gets ones on its leading diagonal only.
    for (int j = 0; j < cols && j < rows; ++j)
        set(j, j, 1.0);
}

void dmp_matrix::get_row(dmp_vector& v, int i) const {
    // This is a view, not a copy: neighbours in a row lie ld apart, and writes through v change
    // the matrix. copy_row is the counterpart that fills v's own storage.
    v.view(data + i, cols, ld);
}

void dmp_matrix::get_col(dmp_vector& v, int j) const {
    v.view(data + j * ld, rows, 1);
}

void dmp_matrix::copy_row(dmp_vector& v, int i) const {
    if (cols > 0)
        dmp_detail::dense().dcopy(&cols, data + i, &ld, v.data, &v.stride);
}

void dmp_matrix::copy_col(dmp_vector& v, int j) const {
    const int one = 1;
    if (rows > 0)
        dmp_detail::dense().dcopy(&rows, data + j * ld, &one, v.data, &v.stride);
}

void dmp_matrix::set_row(const dmp_vector& v, int i) {
    if (cols > 0)
        dmp_detail::dense().dcopy(&cols, v.data, &v.stride, data + i, &ld);
}

void dmp_matrix::set_col(const dmp_vector& v, int j) {
    const int one = 1;
    if (rows > 0)
        dmp_detail::dense().dcopy(&rows, v.data, &v.stride, data + j * ld, &one);
}

void dmp_matrix::copy_from(const dmp_matrix& a) {
    const int one = 1;
    if (rows <= 0)
        return;
    for (int j = 0; j < cols; ++j)
        dmp_detail::dense().dcopy(&rows, a.data + j * a.ld, &one, data + j * ld, &one);
}

void dmp_matrix::copy_to_array(double** p) const {
    // The target is packed, with columns rows apart and not ld apart. With rows 2 and ld 5, column
    // 1 is read from offset 5 and written to offset 2.
    for (int j = 0; j < cols; ++j)
        std::copy(data + j * ld, data + j * ld + rows, *p + j * rows);
}

// b must already be cols by rows and have storage of its own, since an in-place run would read
// entries it had just replaced.
void dmp_matrix::transpose(dmp_matrix& b) const {
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            b.set(j, i, get(i, j));
}

void dmp_matrix::scale(double x) {
    const int one = 1;
    if (rows <= 0)
        return;
    for (int j = 0; j < cols; ++j)
        dmp_detail::dense().dscal(&rows, &x, data + j * ld, &one);
}

void dmp_matrix::add(const dmp_matrix& b) {
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            data[i + j * ld] += b.get(i, j);
}

void dmp_matrix::sub(const dmp_matrix& b) {
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            data[i + j * ld] -= b.get(i, j);
}

// This overload multiplies entry by entry; the one with two arguments forms the matrix product.
void dmp_matrix::mult_matrix(const dmp_matrix& b) {
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            data[i + j * ld] *= b.get(i, j);
}

namespace {

// C = op(A) B with beta 0; BLAS is not called for an empty product (it would reject the
// leading dimensions), and an empty inner dimension gives zeros.
void gemm(const char* ta, int m, int n, int k, const dmp_matrix& a, const dmp_matrix& b,
          dmp_matrix& c) {
    if (m <= 0 || n <= 0)
        return;
    if (k <= 0) {
        for (int j = 0; j < n; ++j)
            std::fill(c.data + j * c.ld, c.data + j * c.ld + m, 0.0);
        return;
    }
    const char tb = 'N';
    const double alpha = 1.0, beta = 0.0;
    dmp_detail::dense().dgemm(ta, &tb, &m, &n, &k, &alpha, a.data, &a.ld, b.data, &b.ld, &beta,
                              c.data, &c.ld);
}

} // namespace

void dmp_matrix::mult_matrix(const dmp_matrix& a, const dmp_matrix& b) {
    const char n = 'N';
    gemm(&n, a.rows, b.cols, a.cols, a, b, *this);
}

void dmp_matrix::transpose_mult_matrix(const dmp_matrix& a, const dmp_matrix& b) {
    const char t = 'T';
    // The transpose swaps a's dimensions: a 3 by 2 and b 3 by 4 give a 2 by 4 result with inner
    // dimension 3.
    gemm(&t, a.cols, b.cols, a.rows, a, b, *this);
}

void dmp_matrix::mult_vector(const dmp_vector& x, dmp_vector& y) const {
    if (rows <= 0)
        return;
    // BLAS returns without touching y when a dimension is zero, so the zero product is written
    // here.
    if (cols <= 0) {
        for (int i = 0; i < rows; ++i)
            y.data[i * y.stride] = 0.0;
        return;
    }
    const char t = 'N';
    const double alpha = 1.0, beta = 0.0;
    dmp_detail::dense().dgemv(&t, &rows, &cols, &alpha, data, &ld, x.data, &x.stride, &beta, y.data,
                              &y.stride);
}

void dmp_matrix::transpose_mult_vector(const dmp_vector& x, dmp_vector& y) const {
    if (cols <= 0)
        return;
    if (rows <= 0) {
        for (int i = 0; i < cols; ++i)
            y.data[i * y.stride] = 0.0;
        return;
    }
    const char t = 'T';
    const double alpha = 1.0, beta = 0.0;
    dmp_detail::dense().dgemv(&t, &rows, &cols, &alpha, data, &ld, x.data, &x.stride, &beta, y.data,
                              &y.stride);
}

// Updates the matrix one column at a time. The product goes to a separate work vector because the
// column is its input and must stay intact until the product is complete. As column is a view,
// daxpy then adds the result straight into the matrix.
void dmp_matrix::mult_add_matrix(const ija& a, double f) {
    dmp_vector work(ld, 1);
    dmp_vector column;
    const int one = 1;
    const double alpha = 1.0;
    for (int j = 0; j < cols; ++j) {
        get_col(column, j);
        a.vector_product(work, column, f);
        if (rows > 0)
            dmp_detail::dense().daxpy(&rows, &alpha, work.data, &one, column.data, &one);
    }
}

} // namespace voltaic::matrix
