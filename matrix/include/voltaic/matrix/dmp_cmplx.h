// voltaic::matrix::dmp_cmplx_matrix and dmp_cmplx_vector: dense complex (double) matrices and
// vectors in LAPACK's layout, for eigenvector bases and complex solves.
#pragma once

// Column-major, zero-based, always owning their storage. Factor reuse and LAPACK's info as
// for dmp_matrix: the first lu() or solve factors in place, later solves reuse the factors.

#include "voltaic/matrix/export.h"

#include <complex>
#include <vector>

namespace voltaic::matrix {

class dmp_matrix;
class dmp_vector;

class VOLTAIC_MATRIX_API dmp_cmplx_vector {
public:
    // Zero-filled.
    explicit dmp_cmplx_vector(int n);
    dmp_cmplx_vector(const dmp_cmplx_vector&) = delete;
    dmp_cmplx_vector& operator=(const dmp_cmplx_vector&) = delete;
    ~dmp_cmplx_vector();

    [[nodiscard]] std::complex<double>* get(int i) const { return data + i; }
    // One line per entry: real part, "+ j", imaginary part.
    void print() const;

    int size = 0;
    std::complex<double>* data = nullptr;
};

class VOLTAIC_MATRIX_API dmp_cmplx_matrix {
public:
    // Zero-filled.
    dmp_cmplx_matrix(int r, int c);
    // Complex eigenvectors from LAPACK's real form: a column j with wi[j] = 0 is real; a pair
    // j, j + 1 becomes v(:, j) + i v(:, j + 1) and its conjugate.
    dmp_cmplx_matrix(const dmp_matrix& v, const dmp_vector& wi);
    dmp_cmplx_matrix(const dmp_cmplx_matrix&) = delete;
    dmp_cmplx_matrix& operator=(const dmp_cmplx_matrix&) = delete;
    ~dmp_cmplx_matrix();

    void set(int i, int j, std::complex<double> z) { data[i + j * ld] = z; }
    [[nodiscard]] std::complex<double>* get(int i, int j) const { return data + i + j * ld; }
    // y = this' x (plain transpose, no conjugation).
    void transpose_mult_vector(const dmp_cmplx_vector& x, dmp_cmplx_vector& y) const;
    // this = a b.
    void mult_matrix(const dmp_cmplx_matrix& a, const dmp_cmplx_matrix& b);
    int lu();
    int solve_rhs(dmp_cmplx_vector& b);
    int solve_mrhs(dmp_cmplx_matrix& b);
    void print(int w) const;

    int rows = 0;
    int cols = 0;
    int ld = 0;
    bool factored = false;
    std::complex<double>* data = nullptr;
    std::vector<int> pivots;
    int info = 0;
    int factor_info = 0;

private:
    int factor_solve(std::complex<double>* b, int nrhs, int ldb);
};

} // namespace voltaic::matrix
