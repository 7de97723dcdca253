/*
 * Provides dense complex vectors and matrices that allocate zero-filled storage and hand products,
 * factorisation and solves to BLAS and LAPACK. Entry (i, j) sits at data[i + j * ld]. One
 * constructor turns the packed real eigenvectors of the real eigenvalue routines into complex
 * columns. Factorisation and solves share the factors, pivots and info kept in the matrix and
 * overwrite its coefficients, so a product with the original matrix has to be taken before them.
 */
#include "voltaic/matrix/dmp_cmplx.h"

#include "dmp_blas.h"
#include "dmp_factors.h"

#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace voltaic::matrix {

using cplx = std::complex<double>;

dmp_cmplx_vector::dmp_cmplx_vector(int n) : size(std::max(n, 0)) {
    if (size > 0)
        data = new cplx[static_cast<std::size_t>(size)]();
}

dmp_cmplx_vector::~dmp_cmplx_vector() {
    delete[] data;
}

void dmp_cmplx_vector::print() const {
    for (int i = 0; i < size; ++i)
        std::cout << data[i].real() << "+ j" << data[i].imag() << std::endl;
}

dmp_cmplx_matrix::dmp_cmplx_matrix(int r, int c)
    : rows(std::max(r, 0)), cols(std::max(c, 0)), ld(rows) {
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    if (n > 0)
        data = new cplx[n]();
}

dmp_cmplx_matrix::dmp_cmplx_matrix(const dmp_matrix& v, const dmp_vector& wi)
    : dmp_cmplx_matrix(v.rows, v.cols) {
    for (int j = 0; j < cols; ++j) {
        // The second test keeps a last column from reading a partner beyond the matrix. With wi =
        // {0, 2, -2}, column 0 is copied as real, and columns 1 and 2 become v1 + i v2 and v1 - i
        // v2.
        if (wi.data[j * wi.stride] == 0.0 || j + 1 >= cols) {
            for (int i = 0; i < rows; ++i)
                set(i, j, cplx(v.get(i, j), 0.0));
            continue;
        }
        // A conjugate pair: real part in column j, imaginary part in column j + 1.
        for (int i = 0; i < rows; ++i) {
            set(i, j, cplx(v.get(i, j), v.get(i, j + 1)));
            set(i, j + 1, cplx(v.get(i, j), -v.get(i, j + 1)));
        }
        // Together with the loop's own step this passes over the partner column, which is already
        // filled.
        ++j;
    }
}

dmp_cmplx_matrix::~dmp_cmplx_matrix() {
    delete[] data;
}

void dmp_cmplx_matrix::transpose_mult_vector(const dmp_cmplx_vector& x, dmp_cmplx_vector& y) const {
    if (cols <= 0)
        return;
    // A matrix without rows has ld 0, which BLAS rejects, so the zero result is written here.
    if (rows <= 0) {
        std::fill(y.data, y.data + cols, cplx(0.0));
        return;
    }
    // 'T' is the plain transpose: the entries are not conjugated.
    const char t = 'T';
    const int one = 1;
    const cplx alpha(1.0), beta(0.0);
    dmp_detail::dense().zgemv(&t, &rows, &cols, &alpha, data, &ld, x.data, &one, &beta, y.data,
                              &one);
}

// The destination must already have a.rows rows and b.cols columns, and must not share storage
// with a or b.
void dmp_cmplx_matrix::mult_matrix(const dmp_cmplx_matrix& a, const dmp_cmplx_matrix& b) {
    const int m = a.rows, n = b.cols, k = a.cols;
    if (m <= 0 || n <= 0)
        return;
    if (k <= 0) {
        for (int j = 0; j < n; ++j)
            std::fill(data + j * ld, data + j * ld + m, cplx(0.0));
        return;
    }
    const char t = 'N';
    const cplx alpha(1.0), beta(0.0);
    dmp_detail::dense().zgemm(&t, &t, &m, &n, &k, &alpha, a.data, &a.ld, b.data, &b.ld, &beta, data,
                              &ld);
}

int dmp_cmplx_matrix::lu() {
    return dmp_detail::lu_once(*this, dmp_detail::dense().zgetrf);
}

// On return b holds the solution in place of the right-hand sides. Further calls reuse the factors
// left by the first.
int dmp_cmplx_matrix::factor_solve(cplx* b, int nrhs, int ldb) {
    return dmp_detail::factor_solve(*this, b, nrhs, ldb, dmp_detail::dense().zgesv,
                                    dmp_detail::dense().zgetrs);
}

int dmp_cmplx_matrix::solve_rhs(dmp_cmplx_vector& b) {
    return factor_solve(b.data, 1, rows);
}

int dmp_cmplx_matrix::solve_mrhs(dmp_cmplx_matrix& b) {
    return factor_solve(b.data, b.cols, b.ld);
}

void dmp_cmplx_matrix::print(int w) const {
    std::cout << std::scientific << std::setprecision(w);
    std::cout << "\n    ";
    for (int j = 0; j < cols; ++j)
        std::cout << std::setw(j == 0 ? w + 7 : 2 * (w + 7)) << j << " ";
    std::cout << "\n";
    for (int i = 0; i < rows; ++i) {
        std::cout << "\n" << std::setw(2) << i << "  ";
        for (int j = 0; j < cols; ++j) {
            const cplx z = data[i + j * ld];
            // The width w + 7 covers sign, digit, point, w decimals and a four-character exponent.
            // A negative imaginary part brings its own sign, so only the others get a plus.
            std::cout << std::setw(w + 7) << z.real() << (z.imag() >= 0.0 ? "+" : "") << z.imag()
                      << "i ";
        }
    }
    std::cout << "\n" << std::endl;
}

} // namespace voltaic::matrix
