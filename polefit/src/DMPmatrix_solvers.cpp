// The dense matrix's decompositions and solvers: Gram-Schmidt and Householder QR, Crout LU
// with its solves, and the eigenvalue-only path (balancing, Hessenberg reduction, shifted QR).
#include "polefit/DMPmatrix.h"

#include "polefit/dmp_check.h"

#include <cmath>
#include <vector>

namespace polefit {

namespace {
char const* const csWhere = "DMPmatrix";
}

// Modified Gram-Schmidt: column i is copied into q, then has its components along the finished
// columns 0..i-1 removed one at a time, and what remains is normalised. Only the upper triangle of
// r is written, so r must arrive cleared if its lower part is to read as zero. Columns must be
// linearly independent, since the remaining length is used as a divisor.
void DMPmatrix::qr(DMPmatrix& q, DMPmatrix& r) const {
    int const m = obSizeRow;
    int const n = obSizeCol;
    POLEFIT_DENSE_CHECK_TEXT(q.obSizeCol >= n, "i < obSizeCol", csWhere);
    POLEFIT_DENSE_CHECK_TEXT(q.obSizeRow == m, "v.obSize == obSizeRow", csWhere);
    POLEFIT_DENSE_CHECK_TEXT(r.obSizeRow >= n && r.obSizeCol >= n, "i < obSizeRow && j < obSizeCol",
                             csWhere);
    DMPvector t;
    t.calloc(m);
    for (int i = 0; i < n; ++i) {
        DMPvector qi;
        q.col(qi, i);
        getcol(qi, i);
        for (int j = 0; j < i; ++j) {
            DMPvector qj;
            q.col(qj, j);
            // The projection is taken against qi as already reduced by the earlier j, not against
            // the original column; this keeps the result closer to orthogonal in rounded
            // arithmetic.
            double const proj = qj.part_product(qi, 0, m);
            r.set(j, i, proj);
            // The scaling is done in the scratch vector t because qj is a finished column of q and
            // must keep its unit length for later i.
            t.copyfrom(qj);
            t.scale(proj);
            qi.sub(t);
        }
        // s is the squared length. A first column (3, 4) gives s = 25, r(0,0) = 5 and q column
        // (0.6, 0.8).
        double const s = qi.part_product(0, m);
        r.set(i, i, std::sqrt(s));
        qi.scale(1.0 / std::sqrt(s));
    }
}

// Householder QR in place. On return the strict upper triangle of a holds R, d holds R's diagonal,
// and column k from row k down holds the reflection vector v, with c[k] = v.v / 2. The diagonal
// needs its own array because v occupies that slot in a.
void DMPmatrix::qrdcmp(double* a, double* q, int m, int n, double* c, double* d, int* sing) const {
    int const ld = obLeadDim;
    auto at = [ld](double* p, int i, int j) -> double& {
        // The row index is widened before the multiplication so that large matrices do not
        // overflow int.
        return p[static_cast<std::ptrdiff_t>(i) * ld + j];
    };
    *sing = 0;
    std::vector<double> tau(static_cast<std::size_t>(n));
    for (int k = 0; k + 1 < n; ++k) {
        double scale = 0.0;
        if (k < m)
            for (int i = k; i < m; ++i)
                scale = std::max(scale, std::fabs(at(a, i, k)));
        // A column that is zero from the diagonal down, or a k beyond the last row, gives no
        // reflection; sing reports it to the caller.
        if (k >= m || scale == 0.0) {
            *sing = 1;
            c[k] = d[k] = 0.0;
            continue;
        }
        double sum = 0.0;
        for (int i = k; i < m; ++i) {
            at(a, i, k) /= scale;
            sum += at(a, i, k) * at(a, i, k);
        }
        // Giving sigma the sign of the diagonal element makes the addition below free of
        // cancellation. For a column (3, 4): scale is 4, the scaled column (0.75, 1), sigma 1.25,
        // v = (2, 1), c = 2.5 and d = -5.
        double const sigma = sign_ab(std::sqrt(sum), at(a, k, k));
        at(a, k, k) += sigma;
        c[k] = sigma * at(a, k, k);
        d[k] = -scale * sigma;
        reflect(a, a, k, k + 1, m, n, c[k], tau.data());
    }
    d[n - 1] = at(a, n - 1, n - 1);
    if (d[n - 1] == 0.0)
        *sing = 1;
    accumulateQ(a, q, c, m, n);
}

// Computes target -= v * (v^T target) / ck, with v in column k of a. Target may be a itself as
// long as first is greater than k, because then column k is only read. tau is scratch with room
// for n entries; both matrices must share this object's leading dimension.
void DMPmatrix::reflect(double const* a, double* target, int k, int first, int m, int n, double ck,
                        double* tau) const {
    // Applies the reflection of column k of a to the columns first..n-1 of target. Each
    // column's inner product sums its rows in ascending order as a column-by-column loop
    // would, but both loops run along the rows of the row-major storage.
    int const ld = obLeadDim;
    for (int j = first; j < n; ++j)
        tau[j] = 0.0;
    for (int i = k; i < m; ++i) {
        double const v = a[static_cast<std::ptrdiff_t>(i) * ld + k];
        double const* __restrict const row = target + static_cast<std::ptrdiff_t>(i) * ld;
        for (int j = first; j < n; ++j)
            tau[j] += v * row[j];
    }
    for (int j = first; j < n; ++j)
        tau[j] /= ck;
    for (int i = k; i < m; ++i) {
        double const v = a[static_cast<std::ptrdiff_t>(i) * ld + k];
        double* __restrict const row = target + static_cast<std::ptrdiff_t>(i) * ld;
        for (int j = first; j < n; ++j)
            row[j] -= tau[j] * v;
    }
}

void DMPmatrix::accumulateQ(double* a, double* q, double* c, int m, int n) const {
    std::vector<double> tau(static_cast<std::size_t>(n));
    // Running the reflections from last to first lets step k start at column k: with q the
    // identity on entry, rows k and below are still zero to the left of that column, so there is
    // nothing to update there.
    for (int k = n - 2; k >= 0; --k) {
        if (k >= m)
            continue;
        reflect(a, q, k, k, m, n, c[k], tau.data());
    }
}

// Overwrites this matrix with the factorisation. Only the diagonal of q is set here, so its other
// entries must be zero on entry, and r's entries below the diagonal are left as they were.
void DMPmatrix::qrdcmp_driver(DMPmatrix& q, DMPmatrix& r) {
    int const m = obSizeRow;
    int const n = obSizeCol;
    // q needs the same leading dimension because the helpers index both buffers with one stride.
    POLEFIT_DENSE_CHECK_TEXT(q.obSizeRow == m && q.obSizeCol == n && q.obLeadDim == obLeadDim,
                             "i < obSizeRow && j < obSizeCol", csWhere);
    std::vector<double> c(static_cast<std::size_t>(n)), d(static_cast<std::size_t>(n));
    for (int i = 0; i < std::min(m, n); ++i)
        q.set(i, i, 1.0);
    int sing = 0;
    qrdcmp(obDataPtr, q.obDataPtr, m, n, c.data(), d.data(), &sing);
    for (int k = 0; k < n; ++k) {
        for (int j = k + 1; j < n; ++j)
            r.set(k, j, get(k, j));
        r.set(k, k, d[static_cast<std::size_t>(k)]);
    }
}

// Back substitution for R x = b, with R's diagonal taken from d as qrdcmp leaves it; a's own
// diagonal is not read. The solution replaces b. It needs n of at least 1 and nonzero entries in
// d.
void DMPmatrix::rsolv(double const* a, int n, double const* d, double* b) const {
    int const ld = obLeadDim;
    b[n - 1] /= d[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= a[static_cast<std::ptrdiff_t>(i) * ld + j] * b[j];
        b[i] = s / d[i];
    }
}

// Factors a in place into a unit lower triangle, whose ones are not stored, and an upper triangle.
// pivots[j] records the row swapped with row j at step j, so it is a sequence of swaps rather than
// a permutation. parity flips with each real swap and ends as the permutation's sign.
void DMPmatrix::ludcmp(double* a, int n, int* pivots, int* parity) const {
    int const ld = obLeadDim;
    auto at = [a, ld](int i, int j) -> double& {
        return a[static_cast<std::ptrdiff_t>(i) * ld + j];
    };
    char const* const warning = "matrix close to singular, results may be not accurate";
    std::vector<double> vv(static_cast<std::size_t>(n));
    *parity = 1;
    for (int i = 0; i < n; ++i) {
        double big = 0.0;
        for (int j = 0; j < n; ++j)
            big = std::max(big, std::fabs(at(i, j)));
        if (big == 0.0) {
            matrix_warning(warning);
            vv[static_cast<std::size_t>(i)] = 1e16;
        } else {
            // Row scales make the pivot choice independent of how rows were multiplied. With rows
            // (1, 1000) and (1, 1), the first-column candidates weigh 0.001 and 1, so the second
            // row is picked although both entries equal 1.
            vv[static_cast<std::size_t>(i)] = 1.0 / big;
        }
        pivots[i] = i;
    }
    // Right-looking elimination: after step k every element has had the terms of rows 0..k
    // subtracted, in that order, which is the order Crout's inner products use; the result
    // and the pivots are the same bit for bit, but the inner loops run along rows.
    for (int j = 0; j < n; ++j) {
        double big = 0.0;
        int imax = j;
        for (int i = j; i < n; ++i) {
            double const weighted = vv[static_cast<std::size_t>(i)] * std::fabs(at(i, j));
            if (weighted >= big) { // ties go to the later row
                big = weighted;
                imax = i;
            }
        }
        if (imax != j) {
            for (int k = 0; k < n; ++k)
                swap(&at(imax, k), &at(j, k));
            *parity = -*parity;
            // Only the scale of the row moved down is still needed; later steps look at rows below
            // j only.
            vv[static_cast<std::size_t>(imax)] = vv[static_cast<std::size_t>(j)];
        }
        pivots[j] = imax;
        if (at(j, j) == 0.0) {
            matrix_warning(warning);
            // A tiny pivot replaces an exact zero so that the division below stays finite; the
            // warning is the only sign of it.
            at(j, j) = 1e-16;
        }
        if (j == n - 1)
            break;
        double const inv = 1.0 / at(j, j);
        int const rest = n - j - 1;
        double const* __restrict const pivot_row = &at(j, j + 1);
        for (int i = j + 1; i < n; ++i) {
            at(i, j) *= inv;
            double const l = at(i, j);
            double* __restrict const row = &at(i, j + 1);
            for (int k = 0; k < rest; ++k)
                row[k] -= l * pivot_row[k];
        }
    }
}

// Solves with the factors from ludcmp, replacing b by the solution. The forward pass applies the
// recorded swaps as it goes, so pivots must be the untouched array from the same factorisation.
void DMPmatrix::lubksb(double const* a, int n, int const* pivots, double* b) const {
    int const ld = obLeadDim;
    auto at = [a, ld](int i, int j) { return a[static_cast<std::ptrdiff_t>(i) * ld + j]; };
    // first marks the first nonzero right-hand side entry; the products before it are all zero and
    // are skipped, which pays off for the unit vectors used by inverse.
    int first = -1;
    for (int i = 0; i < n; ++i) {
        int const p = pivots[i];
        double s = b[p];
        b[p] = b[i];
        if (first != -1) {
            for (int j = first; j < i; ++j)
                s -= at(i, j) * b[j];
        } else if (s != 0.0) {
            first = i;
        }
        b[i] = s;
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = b[i];
        for (int j = i + 1; j < n; ++j)
            s -= at(i, j) * b[j];
        b[i] = s / at(i, i);
    }
}

void DMPmatrix::lu(int* pivots) {
    int parity = 0;
    ludcmp(obDataPtr, obSizeRow, pivots, &parity);
}

void DMPmatrix::solve(double* b, int* pivots) {
    lubksb(obDataPtr, obSizeRow, pivots, b);
}

// Solves for v in place. The matrix is replaced by its LU factors, so a second call on the same
// object would factor those factors; use block_solver for several right-hand sides.
void DMPmatrix::linear_solver(DMPvector& v) {
    int const n = obSizeRow;
    POLEFIT_DENSE_CHECK(v.obSize == n && obSizeCol >= n, csWhere);
    std::vector<double> b(static_cast<std::size_t>(n));
    std::vector<int> pivots(static_cast<std::size_t>(n));
    v.copytoArray(b.data());
    lu(pivots.data());
    solve(b.data(), pivots.data());
    v.copyfromArray(b.data());
}

void DMPmatrix::block_solver(DMPmatrix& b) {
    int const n = obSizeRow;
    POLEFIT_DENSE_CHECK(b.obSizeRow == n && obSizeCol >= n, csWhere);
    std::vector<double> column(static_cast<std::size_t>(n));
    std::vector<int> pivots(static_cast<std::size_t>(n));
    // One factorisation serves every column of b, which then costs only a pair of triangular
    // solves.
    lu(pivots.data());
    for (int i = 0; i < b.obSizeCol; ++i) {
        DMPvector view;
        b.col(view, i);
        view.copytoArray(column.data());
        solve(column.data(), pivots.data());
        view.copyfromArray(column.data());
    }
}

// Solves against the unit vectors column by column. Only the 1 on the diagonal is written
// beforehand, so y must be zero on entry. This matrix ends up holding its LU factors.
void DMPmatrix::inverse(DMPmatrix& y) {
    int const n = obSizeRow;
    POLEFIT_DENSE_CHECK_TEXT(y.obSizeCol == n && y.obSizeRow == n, "i < obSizeCol", csWhere);
    POLEFIT_DENSE_CHECK(obSizeCol >= n, csWhere);
    std::vector<double> column(static_cast<std::size_t>(n));
    std::vector<int> pivots(static_cast<std::size_t>(n));
    lu(pivots.data());
    for (int i = 0; i < n; ++i) {
        DMPvector view;
        y.col(view, i);
        view.set(i, 1.0);
        view.copytoArray(column.data());
        solve(column.data(), pivots.data());
        view.copyfromArray(column.data());
    }
}

// Eigenvalues only; the contents are destroyed. wr and wi need n entries each and come in no
// sorted order. The three steps must run in this sequence, since QRiter assumes Hessenberg form.
void DMPmatrix::eig(double* wr, double* wi) {
    int const n = obSizeRow;
    // The helpers use n itself as the row stride, so the storage must be square and without
    // padding.
    POLEFIT_DENSE_CHECK(obSizeCol == n && obLeadDim == n && obOwner == 1, csWhere);
    precondition(obDataPtr, n);
    hessenberg(obDataPtr, n);
    QRiter(obDataPtr, n, wr, wi);
}

// Balances by diagonal similarity transforms, which leave the eigenvalues unchanged: row i is
// divided by f and column i multiplied by it until no row and column pair improves noticeably.
// Powers of two keep the scaling free of rounding error.
void DMPmatrix::precondition(double* a, int n) {
    auto at = [a, n](int i, int j) -> double& { return a[static_cast<std::ptrdiff_t>(i) * n + j]; };
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 0; i < n; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = 0; j < n; ++j)
                if (j != i) {
                    c += std::fabs(at(j, i));
                    r += std::fabs(at(i, j));
                }
            // Without this exit a zero c would keep the first loop below running forever.
            if (c == 0.0 || r == 0.0)
                continue;
            double const s = c + r;
            double f = 1.0;
            while (c < r / 2.0) {
                f *= 2.0;
                // c grows by four because it tracks c * f * f, so that (c + r) / f is the new norm
                // sum. With c = 1 and r = 16, f becomes 4 and c 16; the sum drops from 17 to 8,
                // well under the 0.95 limit, and the scaling is applied.
                c *= 4.0;
            }
            while (c > 2.0 * r) {
                f /= 2.0;
                c /= 4.0;
            }
            if ((c + r) / f < 0.95 * s) {
                changed = true;
                double const g = 1.0 / f;
                for (int j = 0; j < n; ++j)
                    at(i, j) *= g;
                for (int j = 0; j < n; ++j)
                    at(j, i) *= f;
            }
        }
    }
}

// Reduces to upper Hessenberg form by elimination with pivoting. Each row operation is paired with
// the inverse column operation, which makes it a similarity transform and preserves the
// eigenvalues.
void DMPmatrix::hessenberg(double* a, int n) {
    auto at = [a, n](int i, int j) -> double& { return a[static_cast<std::ptrdiff_t>(i) * n + j]; };
    for (int m = 1; m + 1 < n; ++m) {
        double x = 0.0;
        int p = m;
        // Picking the largest element as pivot keeps the multipliers y at magnitude 1 or less.
        for (int j = m; j < n; ++j)
            if (std::fabs(at(j, m - 1)) > std::fabs(x)) {
                x = at(j, m - 1);
                p = j;
            }
        if (p != m) {
            for (int j = m - 1; j < n; ++j)
                swap(&at(p, j), &at(m, j));
            for (int j = 0; j < n; ++j)
                swap(&at(j, p), &at(j, m));
        }
        if (x == 0.0)
            continue;
        for (int i = m + 1; i < n; ++i) {
            double y = at(i, m - 1);
            if (y == 0.0)
                continue;
            y /= x;
            at(i, m - 1) = 0.0;
            for (int j = m; j < n; ++j)
                at(i, j) -= y * at(m, j);
            // The matching column step: subtracting y times row m from row i requires adding y
            // times column i to column m.
            for (int j = 0; j < n; ++j)
                at(j, m) += y * at(j, i);
        }
    }
}

// Shifted QR on a Hessenberg matrix, finding eigenvalues from the bottom up. nn is the last row of
// the active block and shrinks by one or two as roots split off.
void DMPmatrix::QRiter(double* a, int n, double* wr, double* wi) {
    auto at = [a, n](int i, int j) -> double& { return a[static_cast<std::ptrdiff_t>(i) * n + j]; };
    double anorm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = std::max(i - 1, 0); j < n; ++j)
            anorm += std::fabs(at(i, j));
    double t = 0.0; // shifts accumulated by the exceptional steps
    int nn = n - 1;
    while (nn >= 0) {
        int its = 0;
        for (;;) {
            // The lowest row l from which the active block splits off.
            int l = 0;
            for (int k = nn; k >= 1; --k) {
                double s = std::fabs(at(k - 1, k - 1)) + std::fabs(at(k, k));
                if (s == 0.0)
                    s = anorm;
                // True when the subdiagonal element is lost to rounding beside its diagonal
                // neighbours: with s = 1, 1e-17 counts as zero but 1e-15 does not.
                if (std::fabs(at(k, k - 1)) + s == s) {
                    at(k, k - 1) = 0.0;
                    l = k;
                    break;
                }
            }
            double x = at(nn, nn);
            if (l == nn) { // one root
                wr[nn] = x + t;
                wi[nn] = 0.0;
                --nn;
                break;
            }
            double y = at(nn - 1, nn - 1);
            double w = at(nn, nn - 1) * at(nn - 1, nn);
            if (l == nn - 1) { // two roots
                double const p = 0.5 * (y - x);
                double const q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                x += t;
                if (q >= 0.0) {
                    // Adding with matching signs avoids cancellation; the other root follows from
                    // the product. For the block (4, 1; 2, 3): p = 0.5, q = 2.25, z = 2, giving
                    // the roots 5 and 2.
                    z = p + sign_ab(z, p);
                    wr[nn - 1] = wr[nn] = x + z;
                    if (z != 0.0)
                        wr[nn] = x - w / z;
                    wi[nn - 1] = wi[nn] = 0.0;
                } else {
                    wr[nn - 1] = wr[nn] = x + p;
                    wi[nn] = z;
                    wi[nn - 1] = -z;
                }
                nn -= 2;
                break;
            }
            if (its == 100)
                matrix_error("Too many iterations in QRiter when solving eigenvalue problem");
            // Exceptional shift for a stalled block. The amount taken off the diagonal is kept in
            // t and added back when a root is stored.
            if (its == 20 || its == 40 || its == 60 || its == 80) {
                t += x;
                for (int i = 0; i <= nn; ++i)
                    at(i, i) -= x;
                double const s = std::fabs(at(nn, nn - 1)) + std::fabs(at(nn - 1, nn - 2));
                x = y = 0.75 * s;
                w = -0.4375 * s * s;
            }
            ++its;
            // Two consecutive small subdiagonal elements: where the double step starts.
            int m = nn - 2;
            double p = 0.0, q = 0.0, r = 0.0, z = 0.0;
            for (; m >= l; --m) {
                z = at(m, m);
                double const rr = x - z;
                double const ss = y - z;
                // p, q and r are proportional to the first column of the double-shifted matrix
                // product, which stays real even for a complex shift pair. The divisor is nonzero,
                // because a negligible element would have split the block above.
                p = (rr * ss - w) / at(m + 1, m) + at(m, m + 1);
                q = at(m + 1, m + 1) - z - rr - ss;
                r = at(m + 2, m + 1);
                double const scale = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= scale;
                q /= scale;
                r /= scale;
                // Must come before the test below, which reads column m - 1 and would step outside
                // the matrix at m = 0.
                if (m == l)
                    break;
                double const u = std::fabs(at(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                double const v = std::fabs(p) * (std::fabs(at(m - 1, m - 1)) + std::fabs(z) +
                                                 std::fabs(at(m + 1, m + 1)));
                if (u + v == v)
                    break;
            }
            // The sweep leaves old values below the subdiagonal, so they are cleared before a new
            // one begins.
            for (int i = m + 2; i <= nn; ++i) {
                at(i, i - 2) = 0.0;
                if (i != m + 2)
                    at(i, i - 3) = 0.0;
            }
            // The double-shift sweep of Householder reflections down the block.
            for (int k = m; k <= nn - 1; ++k) {
                bool const last = k == nn - 1;
                // After the first step, the reflection is built from the entries the previous one
                // pushed below the subdiagonal in column k - 1.
                if (k != m) {
                    p = at(k, k - 1);
                    q = at(k + 1, k - 1);
                    r = last ? 0.0 : at(k + 2, k - 1);
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x != 0.0) {
                        p /= x;
                        q /= x;
                        r /= x;
                    }
                }
                double const s = sign_ab(std::sqrt(p * p + q * q + r * r), p);
                if (s == 0.0)
                    continue;
                if (k == m) {
                    if (l != m)
                        at(k, k - 1) = -at(k, k - 1);
                } else {
                    at(k, k - 1) = -s * x;
                }
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                // Columns past nn and rows above l are left alone, as they do not affect the
                // eigenvalues of the active block.
                for (int j = k; j <= nn; ++j) {
                    double h = at(k, j) + q * at(k + 1, j);
                    if (!last) {
                        h += r * at(k + 2, j);
                        at(k + 2, j) -= h * z;
                    }
                    at(k + 1, j) -= h * y;
                    at(k, j) -= h * x;
                }
                // Rows below k + 3 hold only zeros in the columns being combined.
                int const top = std::min(nn, k + 3);
                for (int i = l; i <= top; ++i) {
                    double h = x * at(i, k) + y * at(i, k + 1);
                    if (!last) {
                        h += z * at(i, k + 2);
                        at(i, k + 2) -= h * r;
                    }
                    at(i, k + 1) -= h * q;
                    at(i, k) -= h;
                }
            }
        }
    }
}

} // namespace polefit
