// The compressed-row matrix's operations on dense vectors and matrices.
#include "voltaic/matrix/ija.h"

#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"

#include <cmath>

namespace voltaic::matrix {

namespace {

void zero(dmp_vector& y) {
    for (int i = 0; i < y.size; ++i)
        y.data[i * y.stride] = 0.0;
}

double entry(const dmp_vector& x, int i) {
    return x.data[i * x.stride];
}

} // namespace

// Sets y to f times the matrix times x. Column numbers are stored from 1 while row_starts holds
// offsets from 0, hence col_index[k] - 1. y is zeroed first, so it must not share storage with x.
void ija::vector_product(dmp_vector& y, const dmp_vector& x, double f) const {
    zero(y);
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            y.add_single(r - 1, values[k] * f * entry(x, col_index[k] - 1));
}

void ija::row_vector_product(dmp_vector& y, const dmp_vector& x, double f) const {
    zero(y);
    for (int r = 1; r <= rows; ++r) {
        const double xr = entry(x, r - 1);
        if (xr == 0.0)
            continue; // NaN is not equal to 0 and goes on
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k) {
            const double term = values[k] * f * xr;
            // A NaN term, such as an infinite value with f = 0, counts as 0; with a NaN xr the
            // whole row therefore adds nothing.
            y.add_single(col_index[k] - 1, std::isnan(term) ? 0.0 : term);
        }
    }
}

// Visits the stored entries only and does not clear d first, so positions without an entry are not
// touched.
void ija::copy_to_dmp(dmp_matrix& d, double f) const {
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            d.set(r - 1, col_index[k] - 1, values[k] * f);
}

void ija::add_to_dmp(dmp_matrix& d, double f) const {
    for (int r = 1; r <= rows; ++r)
        for (int k = row_starts[r - 1]; k < row_starts[r]; ++k)
            d.add(r - 1, col_index[k] - 1, values[k] * f);
}

} // namespace voltaic::matrix
