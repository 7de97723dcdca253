// The fast Markowitz ordering in its list form, as the tests' reference for the library's
// compact form: the same arguments, results and effects on the frame as spFastOrderAndFactor.
#pragma once

#include "voltaic/matrix/sparse.h"

namespace voltaic::matrix::test {

int reference_fast_order(MatrixFrame* frame, double* rhs, double rel_threshold,
                         double abs_threshold, int diag_pivoting, int fill_ratio);

} // namespace voltaic::matrix::test
