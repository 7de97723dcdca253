// Factorisations and solves of the dense real matrix.
#include "voltaic/matrix/dmp_matrix.h"

#include "dmp_blas.h"
#include "dmp_factors.h"

#include "voltaic/matrix/debug.h"
#include "voltaic/matrix/dmp_vector.h"

#include <algorithm>
#include <iostream>
#include <vector>

namespace voltaic::matrix {

// A matrix that is already factored answers with the stored factor_info, so repeated calls neither
// factor its data again nor write the trace again.
int dmp_matrix::lu() {
    if (factored)
        return factor_info;
    if (trace_enabled())
        std::cerr << "obRow = " << rows << "\n"
                  << "obCol = " << cols << "\n"
                  << "obDim = " << ld << "\n"
                  << "size = " << std::max(rows, 1) << "\n";
    return dmp_detail::lu_once(*this, dmp_detail::dense().dgetrf);
}

// The other solves here end in this call. It hands over both LAPACK routines: dgesv factors and
// solves in one step, while dgetrs solves from factors that already exist.
int dmp_matrix::factor_solve(double* b, int nrhs, int ldb) {
    return dmp_detail::factor_solve(*this, b, nrhs, ldb, dmp_detail::dense().dgesv,
                                    dmp_detail::dense().dgetrs);
}

int dmp_matrix::solve(double* b) {
    return factor_solve(b, 1, rows);
}

int dmp_matrix::solve_rhs(dmp_vector& b) {
    if (b.stride == 1)
        return factor_solve(b.data, 1, rows);
    // LAPACK wants the right-hand side contiguous.
    std::vector<double> work(static_cast<std::size_t>(std::max(rows, 0)));
    b.copy_to_array(work.data());
    const int result = factor_solve(work.data(), 1, rows);
    // The work array is copied back whatever the result, so the caller must check the returned
    // value before using b.
    b.copy_from_array(work.data());
    return result;
}

int dmp_matrix::solve_mrhs(dmp_matrix& b) {
    return factor_solve(b.data, b.cols, b.ld);
}

int dmp_matrix::inverse(dmp_matrix& r) {
    // Only r may change shape, and a view cannot be resized because its storage belongs to another
    // matrix.
    if (r.rows != rows || r.cols != cols) {
        if (!r.owns_data && r.data != nullptr)
            return info = -1; // a view of the wrong shape
        r.resize(rows, cols);
    }
    if (rows <= 0)
        return info = 0;
    r.copy_from(*this);
    // r is about to hold an inverse. A flag left from its earlier use would make a later solve
    // read these entries as LU factors.
    r.factored = false;
    if (factored) {
        // This matrix already holds its factors: invert from them.
        if (factor_info != 0)
            return info = factor_info;
        std::vector<int> piv = pivots;
        // The copy in r holds the LU factors, which dgetri overwrites with the inverse; this
        // matrix keeps its own.
        return info = dmp_detail::dense().dgetri(LAPACK_COL_MAJOR, rows, r.data, r.ld, piv.data());
    }
    std::vector<int> piv(static_cast<std::size_t>(rows));
    // The factorisation runs on the copy in r, so this matrix keeps its entries. A positive info
    // means an exactly zero pivot: there is no inverse, and r is left holding the factors.
    info = dmp_detail::dense().dgetrf(LAPACK_COL_MAJOR, rows, cols, r.data, r.ld, piv.data());
    if (info != 0)
        return info;
    return info = dmp_detail::dense().dgetri(LAPACK_COL_MAJOR, rows, r.data, r.ld, piv.data());
}

int dmp_matrix::qr_fact(dmp_vector& tau) {
    if (rows <= 0 || cols <= 0)
        return info = 0;
    // R replaces the upper triangle, and the reflectors go below the diagonal with their scalars
    // in tau. LAPACK gets no stride, so tau must be contiguous with min(rows, cols) entries.
    return info = dmp_detail::dense().dgeqrf(LAPACK_COL_MAJOR, rows, cols, data, ld, tau.data);
}

// Expands the reflectors left by qr_fact into the explicit columns of Q, in place. This overwrites
// R, so copy R out first. dorgqr requires cols <= rows.
int dmp_matrix::orqqr(dmp_vector& tau) {
    if (rows <= 0 || cols <= 0)
        return info = 0;
    return info =
               dmp_detail::dense().dorgqr(LAPACK_COL_MAJOR, rows, cols, cols, data, ld, tau.data);
}

} // namespace voltaic::matrix
