// voltaic::matrix::dmp_util: complex matrix products and inverses for complex matrices held
// as separate real and imaginary dmp_matrix parts.
#pragma once

#include "voltaic/matrix/export.h"

namespace voltaic::matrix {

class dmp_matrix;

class VOLTAIC_MATRIX_API dmp_util {
public:
    // c = a b: cr = ar br - ai bi, ci = ar bi + ai br. c must not share storage with a or b.
    static void multiply_complex_matrices(const dmp_matrix& ar, const dmp_matrix& ai,
                                          const dmp_matrix& br, const dmp_matrix& bi,
                                          dmp_matrix& cr, dmp_matrix& ci);
    // r = a^-1 by the real system of order 2n [ar -ai; ai ar] [rr; ri] = [I; 0]; returns
    // LAPACK's info (non-zero for a singular a). rr and ri are resized to n x n when they differ.
    static int inverse_complex_matrix(const dmp_matrix& ar, const dmp_matrix& ai, dmp_matrix& rr,
                                      dmp_matrix& ri);
};

} // namespace voltaic::matrix
