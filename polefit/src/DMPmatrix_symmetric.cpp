// Eigenvalues and eigenvectors of a symmetric dense matrix: reduction to tridiagonal form by
// Householder reflections, then the QL iteration with implicit shifts.
#include "polefit/DMPmatrix.h"

#include "polefit/dmp_check.h"

#include <cmath>
#include <vector>

namespace polefit {

double DMPmatrix::pythag(double a, double b) {
    double const x = std::fabs(a), y = std::fabs(b);
    if (x > y)
        return x * std::sqrt(1.0 + (y / x) * (y / x));
    if (y == 0.0)
        return 0.0;
    return y * std::sqrt(1.0 + (x / y) * (x / y));
}

void DMPmatrix::tred2(double* a, int n, double* d, double* e) const {
    int const ld = obLeadDim;
    auto at = [a, ld](int i, int j) -> double& {
        return a[static_cast<std::ptrdiff_t>(i) * ld + j];
    };
    for (int i = n - 1; i >= 1; --i) {
        int const l = i - 1;
        double h = 0.0;
        if (l > 0) {
            double scale = 0.0;
            for (int k = 0; k <= l; ++k)
                scale += std::fabs(at(i, k));
            if (scale == 0.0) {
                e[i] = at(i, l);
            } else {
                // The reflection that zeroes row i left of its subdiagonal.
                for (int k = 0; k <= l; ++k) {
                    at(i, k) /= scale;
                    h += at(i, k) * at(i, k);
                }
                double f = at(i, l);
                double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                at(i, l) = f - g;
                // e = A u / h over the lower triangle. Row j gives the terms k <= j of e[j]
                // and the term k = j of every e[c], c < j, so each sum still runs over k in
                // ascending order while the loops run along rows.
                double const* const u = &at(i, 0);
                for (int j = 0; j <= l; ++j) {
                    at(j, i) = u[j] / h;
                    double const* __restrict const row = &at(j, 0);
                    g = 0.0;
                    for (int k = 0; k <= j; ++k)
                        g += row[k] * u[k];
                    double const uj = u[j];
                    for (int c = 0; c < j; ++c)
                        e[c] += row[c] * uj;
                    e[j] = g;
                }
                f = 0.0;
                for (int j = 0; j <= l; ++j) {
                    e[j] /= h;
                    f += e[j] * u[j];
                }
                double const hh = f / (h + h);
                for (int j = 0; j <= l; ++j) {
                    double const fj = at(i, j);
                    double const gj = e[j] - hh * fj;
                    e[j] = gj;
                    for (int k = 0; k <= j; ++k)
                        at(j, k) -= fj * e[k] + gj * at(i, k);
                }
            }
        } else {
            e[i] = at(i, l);
        }
        d[i] = h;
    }
    d[0] = 0.0;
    e[0] = 0.0;
    // Accumulate the transformations into a.
    std::vector<double> work(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        int const l = i - 1;
        if (d[i] != 0.0) {
            // g = row i times the leading block, then the block less column i times g: the
            // block is not changed until every g is known, and each sum runs over k in order.
            double* __restrict const w = work.data();
            for (int j = 0; j <= l; ++j)
                w[j] = 0.0;
            for (int k = 0; k <= l; ++k) {
                double const aik = at(i, k);
                double const* __restrict const row = &at(k, 0);
                for (int j = 0; j <= l; ++j)
                    w[j] += aik * row[j];
            }
            for (int k = 0; k <= l; ++k) {
                double const aki = at(k, i);
                double* __restrict const row = &at(k, 0);
                for (int j = 0; j <= l; ++j)
                    row[j] -= w[j] * aki;
            }
        }
        d[i] = at(i, i);
        at(i, i) = 1.0;
        for (int j = 0; j <= l; ++j)
            at(j, i) = at(i, j) = 0.0;
    }
}

void DMPmatrix::tqli(double* d, double* e, int n, double* z) const {
    int const ld = obLeadDim;
    auto zat = [z, ld](int i, int j) -> double& {
        return z[static_cast<std::ptrdiff_t>(i) * ld + j];
    };
    for (int i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0.0;
    // The rotations mix two columns of z; on the transpose they mix two rows, which lie
    // contiguous in memory. The arithmetic is the same.
    transpose_square(z, n);
    for (int l = 0; l < n; ++l) {
        int iterations = 0;
        int m = l;
        for (;;) {
            for (m = l; m < n - 1; ++m) {
                double const dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
                if (e[m] == 0.0 || std::fabs(e[m]) < 1e-30 * dd)
                    break;
            }
            if (m == l)
                break; // d[l] has converged
            if (iterations == 30)
                matrix_error("Too many iterations in tqli");
            ++iterations;
            double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
            double r = pythag(g, 1.0);
            g = d[m] - d[l] + e[l] / (g + sign_ab(r, g));
            double s = 1.0, c = 1.0, p = 0.0;
            bool underflow = false;
            for (int i = m - 1; i >= l; --i) {
                double const f = s * e[i];
                double const b = c * e[i];
                r = pythag(f, g);
                e[i + 1] = r;
                if (r == 0.0) {
                    // A rotation of length 0: recover and start the iteration again.
                    d[i + 1] -= p;
                    e[m] = 0.0;
                    underflow = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = g + p;
                g = c * r - b;
                double* __restrict const zi = &zat(i, 0);
                double* __restrict const zi1 = &zat(i + 1, 0);
                for (int k = 0; k < n; ++k) {
                    double const zf = zi1[k];
                    zi1[k] = s * zi[k] + c * zf;
                    zi[k] = c * zi[k] - s * zf;
                }
            }
            if (underflow)
                continue;
            d[l] -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
    transpose_square(z, n);
}

void DMPmatrix::transpose_square(double* z, int n) const {
    int const ld = obLeadDim;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < i; ++j)
            swap(&z[static_cast<std::ptrdiff_t>(i) * ld + j],
                 &z[static_cast<std::ptrdiff_t>(j) * ld + i]);
}

void DMPmatrix::symmeig(DMPvector& w) {
    int const n = obSizeRow;
    POLEFIT_DENSE_CHECK(n >= 1 && obSizeCol == n && w.obSize >= n, "DMPmatrix::symmeig");
    std::vector<double> d(static_cast<std::size_t>(n)), e(static_cast<std::size_t>(n));
    tred2(obDataPtr, n, d.data(), e.data());
    tqli(d.data(), e.data(), n, obDataPtr);
    for (int i = 0; i < n; ++i)
        w.set(i, d[static_cast<std::size_t>(i)]);
}

} // namespace polefit
