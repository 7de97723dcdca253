// voltaic::matrix::dmp_matrix: a dense real column-major matrix on BLAS and LAPACKE, for the
// small dense problems around the circuit Jacobian (pole-zero pencils, least squares,
// projection bases, inverses, eigenvalues).
#pragma once

// Element (i, j), zero-based, lies at data[i + j * ld]. A matrix owns its storage (sized
// constructor, the copying constructor, resize) or views a block of another (view
// constructors, attach); the parent must outlive its views.
//
// Factor reuse: the first lu(), solve*() factors the matrix in place (its values become the
// LU factors, factored is set); later solves reuse the factors. A caller that changes the
// values of a factored matrix resizes it or uses a fresh one. inverse() leaves this matrix
// as it is (with its factors, when it had them).
//
// LAPACK's result: every routine that calls LAPACK keeps its info in `info` and returns it
// (0 success, > 0 singular or not converged, < 0 a bad argument); nothing is printed. A solve
// on the factors of a singular matrix returns the factorisation's info again.
// The eigenvalue routines overwrite this matrix (and the second matrix of a pencil).

#include "voltaic/matrix/export.h"

#include <complex>
#include <iosfwd>
#include <vector>

namespace voltaic::matrix {

class dmp_vector;
class ija;

class VOLTAIC_MATRIX_API dmp_matrix {
public:
    // Empty, without storage (a holder for views made by attach).
    dmp_matrix();
    // Owned and zero-filled, ld = r.
    dmp_matrix(int r, int c);
    // An owned n x n copy of a's leading block; ok false (and this matrix empty, 0 x 0) when a
    // is smaller than n in either direction.
    dmp_matrix(const dmp_matrix& a, int n, bool& ok);
    // Views of the r x c block at (r0, c0), and of the block from (r0, c0) to the end.
    dmp_matrix(const dmp_matrix& a, int r0, int c0, int r, int c);
    dmp_matrix(const dmp_matrix& a, int r0, int c0);
    dmp_matrix(const dmp_matrix&) = delete;
    dmp_matrix& operator=(const dmp_matrix&) = delete;
    ~dmp_matrix();

    // Turns this matrix into a view (only for a matrix that owns no storage; otherwise false).
    bool attach(const dmp_matrix& a, int r0, int c0, int r, int c);
    // Frees owned storage, allocates r x c zero-filled (owned, ld = r, not factored).
    void resize(int r, int c);

    [[nodiscard]] double get(int i, int j) const { return data[i + j * ld]; }
    void set(int i, int j, double v) { data[i + j * ld] = v; }
    void add(int i, int j, double v) { data[i + j * ld] += v; }
    void set_all(double v);
    void set_identity();
    [[nodiscard]] double* get_colptr(int j) const { return data + j * ld; }
    // Make v a view of row i (size cols, stride ld) or of column j (size rows, stride 1).
    void get_row(dmp_vector& v, int i) const;
    void get_col(dmp_vector& v, int j) const;
    void copy_row(dmp_vector& v, int i) const;
    void copy_col(dmp_vector& v, int j) const;
    void set_row(const dmp_vector& v, int i);
    void set_col(const dmp_vector& v, int j);
    // Copies rows x cols of this matrix's shape from a.
    void copy_from(const dmp_matrix& a);
    // Packed column-major (leading dimension rows) into the caller's array *p.
    void copy_to_array(double** p) const;
    // b(j, i) = this(i, j).
    void transpose(dmp_matrix& b) const;

    void scale(double x);
    void add(const dmp_matrix& b);
    void sub(const dmp_matrix& b);
    // Element-wise product this(i, j) * b(i, j) (not a matrix product).
    void mult_matrix(const dmp_matrix& b);
    // this = a b; this = a' b.
    void mult_matrix(const dmp_matrix& a, const dmp_matrix& b);
    void transpose_mult_matrix(const dmp_matrix& a, const dmp_matrix& b);
    // y = this x; y = this' x.
    void mult_vector(const dmp_vector& x, dmp_vector& y) const;
    void transpose_mult_vector(const dmp_vector& x, dmp_vector& y) const;
    // Each column c becomes c + f A c.
    void mult_add_matrix(const ija& a, double f);

    int lu();
    int solve(double* b);
    int solve_rhs(dmp_vector& b);
    // B is replaced by this^-1 B.
    int solve_mrhs(dmp_matrix& b);
    // r = this^-1 (r is resized to this shape when it differs and is not a view).
    int inverse(dmp_matrix& r);
    // Householder QR in place (tau needs min(rows, cols) entries); then Q's first cols columns.
    int qr_fact(dmp_vector& tau);
    int orqqr(dmp_vector& tau);

    // Eigenvalues of this square matrix (no balancing) into wr, wi.
    int calculate_eig_value(dmp_vector& wr, dmp_vector& wi);
    // Appends every eigenvalue whose squared magnitude exceeds 1e-32 (zero ones are dropped).
    int calculate_eig_value(std::vector<std::complex<double>>& out);
    // Balanced, with right eigenvectors into v in LAPACK's real form (a complex pair in two
    // adjacent columns, real then imaginary part).
    int calculate_eig_value_vector(dmp_matrix& v, dmp_vector& wr, dmp_vector& wi);
    // Eigenvalues of a symmetric matrix from its upper triangle, ascending.
    int calculate_sym_eig_value(dmp_vector& w);
    // Eigenvalues (ascending, into w) and orthonormal eigenvectors (columns of v, resized to
    // this shape) of a symmetric matrix from its upper triangle, at full accuracy (divide and
    // conquer); this matrix is left as it is.
    int calculate_sym_eig_vector(dmp_matrix& v, dmp_vector& w) const;
    // Finite generalised eigenvalues of the pencil (this, b) by balanced QZ: eigenvalue
    // alpha / beta is kept when |beta| > 1e-14 (|Re alpha| + |Im alpha|). The first form compacts
    // them to the front of re, im and sets their size; the second appends them to out; the
    // third also moves each kept eigenvector to its position in v and sets v's cols. With
    // balance false the second form runs QZ on the pencil as it stands: the balancing's scaling
    // can cost a graded pencil (a Krylov projection) most digits of its smallest eigenvalues.
    int calculate_qz_eig_value(const dmp_matrix& b, dmp_vector& re, dmp_vector& im);
    int calculate_qz_eig_value(const dmp_matrix& b, std::vector<std::complex<double>>& out,
                               bool balance = true);
    int calculate_qz_eig_value_vector(const dmp_matrix& b, dmp_vector& re, dmp_vector& im,
                                      dmp_matrix& v);

    // Standard output with w digits in scientific notation (print() is print(6)); a new file
    // with 16 digits.
    void print() const;
    void print(int w) const;
    void print(const char* path) const;

    int rows = 0;
    int cols = 0;
    int ld = 0;
    double* data = nullptr;
    bool owns_data = false;
    bool factored = false;
    std::vector<int> pivots;
    int info = 0;        // LAPACK's info of the last call
    int factor_info = 0; // info of the factorisation the stored factors came from

private:
    void release();
    int factor_solve(double* b, int nrhs, int ldb);
};

// One line per row, values in scientific notation with 18 digits, each followed by a blank.
VOLTAIC_MATRIX_API std::ostream& operator<<(std::ostream& out, const dmp_matrix& m);

} // namespace voltaic::matrix
