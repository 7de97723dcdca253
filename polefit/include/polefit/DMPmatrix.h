// polefit::DMPmatrix: a dense row-ordered matrix of doubles with element access, row and
// column transfer to DMPvector, non-owning views of blocks, rows and columns, products,
// element-wise arithmetic, text input and output, kernels on raw strided arrays and the
// eigenvector layout helpers. Element (i, j) is obDataPtr[i * obLeadDim + j].
//
// Preconditions are checked in every build: a failed one prints its condition with "Vector
// Fitting Error:" and ends the run with code 24. A matrix viewed by a block, row or column
// view cannot be released or reallocated while the view lives (the same check).
#pragma once

#include "polefit/DMPvector.h"
#include "polefit/export.h"

#include <cmath>
#include <cstdint>
#include <istream>
#include <ostream>

namespace polefit {

class POLEFIT_API DMPmatrix {
public:
    DMPmatrix() = default;
    DMPmatrix(int nRow, int nCol);
    DMPmatrix(DMPmatrix const&) = delete;
    DMPmatrix& operator=(DMPmatrix const&) = delete;
    ~DMPmatrix();

    void calloc(int nRow, int nCol);
    void realloc(int newnRow, int newnCol);
    void freemem();
    [[noreturn]] static void matrix_error(char const* msg);
    static void matrix_warning(char const* msg);

    void matrix_fscanf(std::istream& in);
    void matrix_fprintf(std::ostream& out) const;
    void matrix_printf() const;
    void array_fprintf(std::ostream& out) const;
    void array_printf() const;

    [[nodiscard]] double get(int i, int j) const;
    void set(int i, int j, double value);
    void setall(double value);
    void copytoArray(double** rows) const;
    void copyfrom(DMPmatrix const& src);

    void getrow(DMPvector& v, int i) const;
    void getcol(DMPvector& v, int j) const;
    void setrow(DMPvector& v, int i);
    void setcol(DMPvector& v, int j);
    void row(DMPvector& v, int i);
    void col(DMPvector& v, int j);
    DMPmatrix& submatrix(DMPmatrix& view, int row, int col, int sizeRow, int sizeCol);

    void matrix_product(DMPmatrix& a, DMPmatrix& b);
    void matrix_vector_product(DMPvector& x, DMPvector& y) const;
    void scale(double f);
    void add(DMPmatrix& b);
    void sub(DMPmatrix& b);
    void mul(DMPmatrix& b);
    void transpose(DMPmatrix& t) const;

    static void copy(double* dst, double const* src, int ldDst, int ldSrc, int rows, int cols);
    static void copy(double* dst, double const* src, int incDst, int incSrc, int n);
    static void mat_vec_prod(double const* a, double const* x, double* y, int ldA, int incx,
                             int incy, int m, int n);
    static void addequal(double* a, double const* b, int lda, int ldb, int m, int n);
    static void subequal(double* a, double const* b, int lda, int ldb, int m, int n);
    static void mulequal(double* a, double const* b, int lda, int ldb, int m, int n);

    // The real 2r x 2c form [Xr -Xi; Xi Xr] of the complex eigenvector matrix V holds in
    // compact real form (flags[c] != 0: columns c, c+1 are the parts of a pair).
    void copyfrom_eig(DMPmatrix& v, int const* flags);
    // Every eigenvector column normalised (pairs with normalize_complex, real ones left).
    void normalize_eig(int const* flags);

    // Decompositions and solvers. Raw-array routines address element (i, j) at
    // i * obLeadDim + j (qrdcmp, accumulateQ, rsolv, ludcmp, lubksb) or i * n + j
    // (precondition, hessenberg, QRiter).
    // Modified Gram-Schmidt: this (m x n) = Q R; Q m x n, R at least n x n.
    void qr(DMPmatrix& q, DMPmatrix& r) const;
    // Householder QR of the m x n array a in place; q (identity on entry) becomes the product
    // of the reflections; sing = 1 for a zero column or a zero last diagonal element.
    void qrdcmp(double* a, double* q, int m, int n, double* c, double* d, int* sing) const;
    void accumulateQ(double* a, double* q, double* c, int m, int n) const;
    // One Householder reflection (column k of a, scaled by ck) applied to columns first..n-1
    // of target; tau is a work array of n entries.
    void reflect(double const* a, double* target, int k, int first, int m, int n, double ck,
                 double* tau) const;
    // Householder QR of this matrix into a zero-filled Q (this shape) and R (n x n at least).
    void qrdcmp_driver(DMPmatrix& q, DMPmatrix& r);
    // R x = b in place; R is the strict upper triangle of a with diagonal d.
    void rsolv(double const* a, int n, double const* d, double* b) const;
    // LU with implicit partial pivoting, eliminated row by row (Crout's pivots and results,
    // bit for bit); a zero row or pivot is warned about and taken as scale 1e16 or pivot 1e-16.
    void ludcmp(double* a, int n, int* pivots, int* parity) const;
    void lubksb(double const* a, int n, int const* pivots, double* b) const;
    void lu(int* pivots);
    void solve(double* b, int* pivots);
    void linear_solver(DMPvector& v);
    void block_solver(DMPmatrix& b);
    // Y (n x n, zero on entry) = this^-1; this matrix keeps its LU factors.
    void inverse(DMPmatrix& y);
    // Eigenvalues of this square matrix (its contents are destroyed); a complex pair takes two
    // positions, the negative imaginary part first. No convergence in 100 iterations: exit 24.
    void eig(double* wr, double* wi);
    static void precondition(double* a, int n);
    static void hessenberg(double* a, int n);
    static void QRiter(double* a, int n, double* wr, double* wi);
    static double sign_ab(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }
    static void swap(double* p, double* q) {
        double const t = *p;
        *p = *q;
        *q = t;
    }

    // Symmetric eigensystems: Householder tridiagonalisation (tred2, rows obLeadDim apart)
    // and the implicit-shift QL iteration (tqli; more than 30 iterations for one eigenvalue:
    // exit 24). symmeig: the eigenvalues (unsorted) into w and the orthonormal eigenvectors
    // as the columns of this matrix.
    void tred2(double* a, int n, double* d, double* e) const;
    static double pythag(double a, double b);
    void tqli(double* d, double* e, int n, double* z) const;
    // In-place transpose of the leading n x n block of z (rows obLeadDim apart).
    void transpose_square(double* z, int n) const;
    void symmeig(DMPvector& w);

    // General eigensystems (raw n x n arrays, rows n apart): balancing, reduction to
    // Hessenberg form by elimination with its accumulated transformation, the double-shift QR
    // iteration with eigenvectors, and the back-transformation through the balancing. eig2:
    // eigenvalues into wr, wi (a pair: positive imaginary part first) and eigenvectors into V
    // (a pair: real and imaginary part in two columns); no rows: exit 24.
    static int balancing(int n, double* a, double* scal, int* low, int* high, int radix);
    static int reverseBalance(int n, int low, int high, double const* scal, double* eivec);
    static int elmHess(int n, int low, int high, double* a, int* perm);
    static int elmHessTrans(int n, int low, int high, double const* a, int const* perm, double* h);
    static void ComplexDiv(double ar, double ai, double br, double bi, double* cr, double* ci);
    static int hqr2(int vec, int n, int low, int high, double* h, double* wr, double* wi,
                    double* eivec, int* cnt);
    static int hqrVec(int n, int low, int high, double* h, double const* wr, double const* wi,
                      double* eivec);
    void eig2(DMPmatrix& v, DMPvector& wr, DMPvector& wi);
    static int eigen(int vec, int n, double* a, double* eivec, double* wr, double* wi, int* cnt);

    // The library's self-exercise: eig2 on the 201 x 201 matrix of "Amat.dat" (working
    // directory; a missing, short or non-numeric file: one "Vector Fitting Error:" message with
    // the count read, exit 24), then LU, inverse, the eigenvalue path and Gram-Schmidt on a
    // 4 x 4 matrix. Prints nothing otherwise.
    static void unittest();

    std::int32_t obSizeRow = 0;
    std::int32_t obSizeCol = 0;
    std::int32_t obLeadDim = 0;
    std::int32_t obOwner = 0;
    double* obDataPtr = nullptr;

private:
    void refuse_while_viewed(char const* where) const;
    void release_view();
    int views_ = 0;
    int* parent_views_ = nullptr;
};

} // namespace polefit
