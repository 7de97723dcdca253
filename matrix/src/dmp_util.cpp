/*
 * Does complex matrix arithmetic with real matrices, keeping the real and imaginary parts apart. A
 * product is put together from four real products, and an inverse comes from one real linear
 * system of twice the order.
 */
#include "voltaic/matrix/dmp_util.h"

#include "voltaic/matrix/dmp_matrix.h"

namespace voltaic::matrix {

// Forms cr = ar*br - ai*bi and ci = ar*bi + ai*br. The inputs are still read after cr is written,
// so the results must not share storage with them. For (1+2i)(3+4i) this gives 3-8 = -5 and 4+6 =
// 10.
void dmp_util::multiply_complex_matrices(const dmp_matrix& ar, const dmp_matrix& ai,
                                         const dmp_matrix& br, const dmp_matrix& bi, dmp_matrix& cr,
                                         dmp_matrix& ci) {
    dmp_matrix work(ar.rows, br.cols);
    cr.mult_matrix(ar, br);
    work.mult_matrix(ai, bi);
    cr.sub(work);
    ci.mult_matrix(ar, bi);
    work.mult_matrix(ai, br);
    ci.add(work);
}

int dmp_util::inverse_complex_matrix(const dmp_matrix& ar, const dmp_matrix& ai, dmp_matrix& rr,
                                     dmp_matrix& ri) {
    const int n = ar.rows;
    // Solves [A -B; B A][X; Y] = [I; 0], the real form of (A+iB)(X+iY) = I. For 3+4i the solution
    // is X = 0.12, Y = -0.16.
    dmp_matrix big(2 * n, 2 * n);
    dmp_matrix(big, 0, 0, n, n).copy_from(ar);
    dmp_matrix(big, n, n, n, n).copy_from(ar);
    dmp_matrix(big, n, 0, n, n).copy_from(ai);
    dmp_matrix upper_right(big, 0, n, n, n);
    upper_right.copy_from(ai);
    upper_right.scale(-1.0);
    dmp_matrix rhs(2 * n, n);
    for (int i = 0; i < n; ++i)
        rhs.set(i, i, 1.0);
    // The solution replaces rhs, with the real part in its top n rows and the imaginary part
    // below. Both are copied out even when info is nonzero, so callers must check it.
    const int info = big.solve_mrhs(rhs);
    if (rr.rows != n || rr.cols != n)
        rr.resize(n, n);
    if (ri.rows != n || ri.cols != n)
        ri.resize(n, n);
    rr.copy_from(dmp_matrix(rhs, 0, 0, n, n));
    ri.copy_from(dmp_matrix(rhs, n, 0, n, n));
    return info;
}

} // namespace voltaic::matrix
