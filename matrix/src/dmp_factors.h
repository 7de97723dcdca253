// Private: LU factor reuse shared by the real and the complex dense matrix (both have the
// public fields rows, cols, ld, data, factored, pivots, info and factor_info).
#pragma once

#include "dmp_blas.h"

#include <algorithm>

namespace voltaic::matrix::dmp_detail {

// Factors in place unless already factored; a negative info (a bad argument or a NaN entry:
// LAPACK did nothing) leaves the matrix unfactored.
template <class Matrix, class Getrf> int lu_once(Matrix& m, Getrf getrf) {
    if (m.factored)
        return m.factor_info;
    m.pivots.resize(static_cast<std::size_t>(std::max(m.rows, 1)));
    if (m.rows <= 0 || m.cols <= 0) {
        m.factored = true;
        return m.info = m.factor_info = 0;
    }
    m.info = getrf(LAPACK_COL_MAJOR, m.rows, m.cols, m.data, m.ld, m.pivots.data());
    m.factored = m.info >= 0;
    m.factor_info = m.info;
    return m.info;
}

// Solves for nrhs right-hand sides at b (leading dimension ldb): the first call factors and
// solves in one (gesv), later ones reuse the factors (getrs). The factors of a singular
// matrix solve to infinities: their info is returned again.
template <class Matrix, class T, class Gesv, class Getrs>
int factor_solve(Matrix& m, T* b, int nrhs, int ldb, Gesv gesv, Getrs getrs) {
    if (m.rows <= 0 || nrhs <= 0) {
        m.factored = true;
        return m.info = 0;
    }
    if (!m.factored) {
        m.pivots.resize(static_cast<std::size_t>(m.rows));
        m.info = gesv(LAPACK_COL_MAJOR, m.rows, nrhs, m.data, m.ld, m.pivots.data(), b,
                      std::max(ldb, 1));
        m.factored = m.info >= 0;
        m.factor_info = m.info;
        return m.info;
    }
    m.info = getrs(LAPACK_COL_MAJOR, 'N', m.rows, nrhs, m.data, m.ld, m.pivots.data(), b,
                   std::max(ldb, 1));
    if (m.info == 0 && m.factor_info > 0)
        m.info = m.factor_info;
    return m.info;
}

} // namespace voltaic::matrix::dmp_detail
