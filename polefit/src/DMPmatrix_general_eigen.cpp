// Eigenvalues and eigenvectors of a general real dense matrix: balancing, elimination to
// Hessenberg form with the accumulated transformation, the double-shift QR iteration on the
// full Schur form, back substitution for the vectors and the back-transformation.
#include "polefit/DMPmatrix.h"

#include "polefit/dmp_check.h"

#include <cmath>
#include <complex>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace polefit {

namespace {

// Gives (i, j) access to a contiguous n x n array without owning it or checking indices; even a
// const square can change the data.
struct square {
    double* a;
    int n;
    double& operator()(int i, int j) const { return a[static_cast<std::ptrdiff_t>(i) * n + j]; }
};

} // namespace

// Replaces a by a similar matrix, first permuted, then scaled. On return rows and columns
// low..high form the block that still needs iteration, and scal holds what reverseBalance needs: a
// scale factor inside that range and the index of the exchanged row outside it. A triangular
// matrix leaves low = 0 and high = -1, an empty block.
int DMPmatrix::balancing(int n, double* a, double* scal, int* low, int* high, int radix) {
    square const at{a, n};
    auto exchange = [&](int j, int target, int k, int m) {
        for (int i = 0; i <= k; ++i)
            swap(&at(i, j), &at(i, target));
        for (int i = m; i < n; ++i)
            swap(&at(j, i), &at(target, i));
    };
    int k = n - 1, m = 0;
    // Rows whose off-diagonal part is zero: their eigenvalue is isolated at the bottom.
    for (bool isolated = true; isolated && k >= 0;) {
        isolated = false;
        for (int j = k; j >= 0 && k >= 0; --j) {
            double sum = 0.0;
            for (int i = 0; i <= k; ++i)
                if (i != j)
                    sum += std::fabs(at(j, i));
            if (sum > 1e-20)
                continue;
            scal[k] = j;
            if (j != k)
                exchange(j, k, k, m);
            --k;
            isolated = true;
        }
    }
    // Then columns: isolated at the top.
    for (bool isolated = true; isolated && m <= k;) {
        isolated = false;
        for (int j = m; j <= k; ++j) {
            double sum = 0.0;
            for (int i = m; i <= k; ++i)
                if (i != j)
                    sum += std::fabs(at(i, j));
            if (sum > 1e-20)
                continue;
            scal[m] = j;
            if (j != m)
                exchange(j, m, k, m);
            ++m;
            isolated = true;
        }
    }
    *low = m;
    *high = k;
    for (int i = m; i <= k; ++i)
        scal[i] = 1.0;
    double const b = radix;
    double const b2 = b * b;
    // Looks for a power f of the radix that brings the off-diagonal column sum c and row sum r
    // together; powers of 2 change only exponents, so the scaling adds no rounding error. For c =
    // 1 and r = 16 the first loop reaches f = 4 and the second does not run: the column is
    // multiplied by 4, the row divided by 4, and both sums become 4.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = m; i <= k; ++i) {
            double c = 0.0, r = 0.0;
            for (int j = m; j <= k; ++j)
                if (j != i) {
                    c += std::fabs(at(j, i));
                    r += std::fabs(at(i, j));
                }
            double g = r * (1.0 / b);
            double f = 1.0;
            double const s = c + r;
            // Both loops rely on the searches above having left no zero row or column in the
            // block: with c = 0 and r > 0 this one would run forever.
            while (c < g) {
                f *= b;
                c *= b2;
            }
            g = r * b;
            while (c >= g) {
                f *= 1.0 / b;
                c *= 1.0 / b2;
            }
            // c already carries f squared, so (c + r) / f is the sum after scaling. Requiring a
            // gain of over 5 percent ends the outer loop; in the example 32 / 4 = 8 is below 0.95
            // * 17 = 16.15.
            if ((c + r) / f < 0.95 * s) {
                changed = true;
                scal[i] *= f;
                double const inv = 1.0 / f;
                for (int j = m; j < n; ++j)
                    at(i, j) *= inv;
                for (int j = 0; j <= k; ++j)
                    at(j, i) *= f;
            }
        }
    }
    return 0;
}

// Turns eigenvectors of the balanced matrix into those of the matrix given to balancing by working
// on whole rows, so vector lengths change.
int DMPmatrix::reverseBalance(int n, int low, int high, double const* scal, double* eivec) {
    square const at{eivec, n};
    for (int i = low; i <= high; ++i)
        for (int j = 0; j < n; ++j)
            at(i, j) *= scal[i];
    auto exchange_back = [&](int i) {
        int const k = static_cast<int>(scal[i]);
        if (k != i)
            for (int j = 0; j < n; ++j)
                swap(&at(i, j), &at(k, j));
    };
    // The exchanges are undone in reverse of the order balancing made them: its last one, at low -
    // 1, comes first, and its first one, at n - 1, comes last.
    for (int i = low - 1; i >= 0; --i)
        exchange_back(i);
    for (int i = high + 1; i < n; ++i)
        exchange_back(i);
    return 0;
}

// Reduces the block to upper Hessenberg form by elimination with row pivoting. Each multiplier is
// kept in the place of the element it removes and each pivot row in perm, from which elmHessTrans
// rebuilds the transformation.
int DMPmatrix::elmHess(int n, int low, int high, double* a, int* perm) {
    square const at{a, n};
    for (int m = low + 1; m < high; ++m) {
        int i = m;
        double x = 0.0;
        // Taking the largest element as pivot keeps every multiplier at or below 1 in size: for 2
        // and -4 the pivot is -4 and the multiplier 2 / -4 = -0.5.
        for (int j = m; j <= high; ++j)
            if (std::fabs(at(j, m - 1)) > std::fabs(x)) {
                x = at(j, m - 1);
                i = j;
            }
        perm[m] = i;
        // The row exchange starts at column m - 1, so multipliers stored in earlier columns stay
        // where they were written, and elmHessTrans counts on that. The column exchange that
        // follows keeps the matrix similar.
        if (i != m) {
            for (int j = m - 1; j < n; ++j)
                swap(&at(i, j), &at(m, j));
            for (int j = 0; j <= high; ++j)
                swap(&at(j, i), &at(j, m));
        }
        if (x == 0.0)
            continue;
        for (int r = m + 1; r <= high; ++r) {
            double y = at(r, m - 1);
            if (y == 0.0)
                continue;
            y *= 1.0 / x;
            at(r, m - 1) = y;
            for (int j = m; j < n; ++j)
                at(r, j) -= y * at(m, j);
            for (int j = 0; j <= high; ++j)
                at(j, m) += y * at(j, r);
        }
    }
    return 0;
}

// Accumulates the eliminations of elmHess into h, starting from the identity and going from the
// last step to the first. Rows and columns outside low..high stay those of the identity, which
// hqr2 and hqrVec use.
int DMPmatrix::elmHessTrans(int n, int low, int high, double const* a, int const* perm, double* h) {
    square const hat{h, n};
    auto aat = [a, n](int i, int j) { return a[static_cast<std::ptrdiff_t>(i) * n + j]; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            hat(i, j) = i == j ? 1.0 : 0.0;
    for (int m = high - 1; m >= low + 1; --m) {
        for (int i = m + 1; i <= high; ++i)
            hat(i, m) = aat(i, m - 1);
        int const j = perm[m];
        if (j != m) {
            for (int k = m; k <= high; ++k) {
                hat(m, k) = hat(j, k);
                hat(j, k) = 0.0;
            }
            hat(j, m) = 1.0;
        }
    }
    return 0;
}

// Divides by the larger part of the divisor first, so that no square is formed that could
// overflow. For (1 + 2j) / (3 + 4j): t = 3 / 4 = 0.75, d = 4 + 0.75 * 3 = 6.25, giving 0.44 +
// 0.08j. The divisor must not be zero.
void DMPmatrix::ComplexDiv(double ar, double ai, double br, double bi, double* cr, double* ci) {
    if (std::fabs(br) > std::fabs(bi)) {
        double const t = bi / br, d = br + t * bi;
        *cr = (ar + t * ai) / d;
        *ci = (ai - t * ar) / d;
    } else {
        double const t = br / bi, d = bi + t * br;
        *cr = (t * ar + ai) / d;
        *ci = (t * ai - ar) / d;
    }
}

// Finds the eigenvalues of the Hessenberg matrix h from the bottom up, splitting off one or two
// whenever a subdiagonal element becomes negligible. With vec nonzero it applies each step to
// eivec too and ends in hqrVec. It returns 0 on success, 99 when hqrVec fails, and en when 100
// sweeps did not suffice; en is at least 2 there, so it cannot be taken for success.
int DMPmatrix::hqr2(int vec, int n, int low, int high, double* h, double* wr, double* wi,
                    double* eivec, int* cnt) {
    square const at{h, n};
    square const ev{eivec, n};
    for (int i = 0; i < n; ++i)
        if (i < low || i > high) {
            wr[i] = at(i, i);
            wi[i] = 0.0;
            cnt[i] = 0;
        }
    // t collects the exceptional shifts taken off the diagonal; each eigenvalue gets it back when
    // it splits off.
    double t = 0.0;
    int en = high;
    while (en >= low) {
        int count = 0;
        for (;;) {
            int l = low;
            for (int k = en; k >= low + 1; --k)
                if (std::fabs(at(k, k - 1)) <=
                    1e-20 * (std::fabs(at(k - 1, k - 1)) + std::fabs(at(k, k)))) {
                    at(k, k - 1) = 0.0;
                    l = k;
                    break;
                }
            double x = at(en, en);
            if (l == en) {
                at(en, en) = x + t;
                wr[en] = x + t;
                wi[en] = 0.0;
                cnt[en] = count;
                --en;
                break;
            }
            double y = at(en - 1, en - 1);
            double w = at(en, en - 1) * at(en - 1, en);
            // A 2 x 2 block is solved directly: its roots are x + p +- sqrt(q). For the rows 4 1
            // and 2 3, x = 3, w = 2, p = 0.5, q = 2.25 and sqrt(q) = 1.5, which gives 5 and 2.
            if (l == en - 1) {
                double const p = (y - x) / 2.0;
                double const q = p * p + w;
                double z = std::sqrt(std::fabs(q));
                at(en, en) = x + t;
                x = at(en, en);
                at(en - 1, en - 1) = y + t;
                cnt[en] = -count;
                cnt[en - 1] = count;
                if (q >= 0.0) {
                    // z takes the sign of p, so the sum cannot cancel; the second root follows
                    // because the two offsets from x multiply to -w: in the example z = 0.5 + 1.5
                    // = 2 and 3 - 2 / 2 = 2.
                    z = p >= 0.0 ? p + z : p - z;
                    wr[en - 1] = x + z;
                    wr[en] = z != 0.0 ? x - w / z : x + z;
                    wi[en - 1] = wi[en] = 0.0;
                    if (vec != 0) {
                        // The rotation that makes the real pair's block triangular.
                        double const hx = at(en, en - 1);
                        double const rr = std::sqrt(hx * hx + z * z);
                        double const pp = hx / rr, qq = z / rr;
                        // Rows are combined out to column n - 1 and columns from row 0, not just
                        // inside the block, because hqrVec needs the whole triangular form.
                        for (int j = en - 1; j < n; ++j) {
                            double const g = at(en - 1, j);
                            at(en - 1, j) = qq * g + pp * at(en, j);
                            at(en, j) = qq * at(en, j) - pp * g;
                        }
                        for (int i = 0; i <= en; ++i) {
                            double const g = at(i, en - 1);
                            at(i, en - 1) = qq * g + pp * at(i, en);
                            at(i, en) = qq * at(i, en) - pp * g;
                        }
                        for (int i = low; i <= high; ++i) {
                            double const g = ev(i, en - 1);
                            ev(i, en - 1) = qq * g + pp * ev(i, en);
                            ev(i, en) = qq * ev(i, en) - pp * g;
                        }
                    }
                } else {
                    wr[en - 1] = wr[en] = x + p;
                    // The member with the positive imaginary part comes first; hqrVec recognises a
                    // pair's second member by wi < 0.
                    wi[en - 1] = z;
                    wi[en] = -z;
                }
                en -= 2;
                break;
            }
            if (count == 100) {
                cnt[en] = 101;
                return en;
            }
            // After 20, 40, 60 and 80 sweeps without a split an artificial shift breaks a possible
            // cycle. The diagonal gives up x, which t remembers.
            if (count == 20 || count == 40 || count == 60 || count == 80) {
                t += x;
                for (int i = low; i <= en; ++i)
                    at(i, i) -= x;
                double const s = std::fabs(at(en, en - 1)) + std::fabs(at(en - 1, en - 2));
                x = y = 0.75 * s;
                w = -0.4375 * s * s;
            }
            // Looks for the lowest row m where the sweep may begin because the element to its left
            // has a negligible effect. p, q and r are proportional to the first column of the
            // double-shifted product, divided by their summed sizes to keep them in range.
            int m = en - 2;
            double p = 0.0, q = 0.0, r = 0.0, z = 0.0;
            for (; m >= l; --m) {
                z = at(m, m);
                double const rr = x - z, ss = y - z;
                p = (rr * ss - w) / at(m + 1, m) + at(m, m + 1);
                q = at(m + 1, m + 1) - z - rr - ss;
                r = at(m + 2, m + 1);
                double const scale = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= scale;
                q /= scale;
                r /= scale;
                if (m == l)
                    break;
                if (std::fabs(at(m, m - 1)) * (std::fabs(q) + std::fabs(r)) <=
                    1e-20 * std::fabs(p) *
                        (std::fabs(at(m - 1, m - 1)) + std::fabs(z) + std::fabs(at(m + 1, m + 1))))
                    break;
            }
            // Elements two and three places below the diagonal must start at zero since the sweep
            // builds its bulge there; elmHess left multipliers in them.
            for (int i = m + 2; i <= en; ++i)
                at(i, i - 2) = 0.0;
            for (int i = m + 3; i <= en; ++i)
                at(i, i - 3) = 0.0;
            ++count;
            // Each step reflects rows and columns k to k + 2, the last one only k and k + 1, and
            // moves the bulge down by one until the block is Hessenberg again.
            for (int k = m; k <= en - 1; ++k) {
                bool const last = k == en - 1;
                if (k != m) {
                    p = at(k, k - 1);
                    q = at(k + 1, k - 1);
                    r = last ? 0.0 : at(k + 2, k - 1);
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    if (x == 0.0)
                        continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                double const s = sign_ab(std::sqrt(p * p + q * q + r * r), p);
                if (k != m)
                    at(k, k - 1) = -s * x;
                else if (l != m)
                    at(k, k - 1) = -at(k, k - 1);
                p += s;
                x = p / s;
                y = q / s;
                z = r / s;
                q /= p;
                r /= p;
                for (int j = k; j < n; ++j) {
                    double g = at(k, j) + q * at(k + 1, j);
                    if (!last) {
                        g += r * at(k + 2, j);
                        at(k + 2, j) -= g * z;
                    }
                    at(k + 1, j) -= g * y;
                    at(k, j) -= g * x;
                }
                int const top = std::min(en, k + 3);
                for (int i = 0; i <= top; ++i) {
                    double g = x * at(i, k) + y * at(i, k + 1);
                    if (!last) {
                        g += z * at(i, k + 2);
                        at(i, k + 2) -= g * r;
                    }
                    at(i, k + 1) -= g * q;
                    at(i, k) -= g;
                }
                if (vec != 0)
                    for (int i = low; i <= high; ++i) {
                        double g = x * ev(i, k) + y * ev(i, k + 1);
                        if (!last) {
                            g += z * ev(i, k + 2);
                            ev(i, k + 2) -= g * r;
                        }
                        ev(i, k + 1) -= g * q;
                        ev(i, k) -= g;
                    }
            }
        }
    }
    if (vec != 0 && hqrVec(n, low, high, h, wr, wi, eivec) != 0)
        return 99;
    return 0;
}

// Solves for the eigenvectors of the quasi-triangular h, overwriting its columns, then multiplies
// them by the transformation in eivec. An all-zero upper triangle gives no scale for tiny and
// returns 1 with eivec unchanged.
int DMPmatrix::hqrVec(int n, int low, int high, double* h, double const* wr, double const* wi,
                      double* eivec) {
    if (n <= 0)
        return 1;
    square const at{h, n};
    square const ev{eivec, n};
    double norm = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = i; j < n; ++j)
            norm += std::fabs(at(i, j));
    if (norm == 0.0)
        return 1;
    double const tiny = 1e-20 * norm;
    using cplx = std::complex<double>;
    // Going from right to left lets column en be overwritten: the columns further left never need
    // it.
    for (int en = n - 1; en >= 0; --en) {
        double const p = wr[en], q = wi[en];
        if (q > 0.0)
            continue; // a pair is solved at its second member
        if (q == 0.0) {
            // Real: (H - p) v = 0 upwards from v[en] = 1, kept in column en.
            at(en, en) = 1.0;
            auto sum = [&](int i) {
                double s = 0.0;
                for (int j = i + 1; j <= en; ++j)
                    s += at(i, j) * at(j, en);
                return s;
            };
            for (int i = en - 1; i >= 0;) {
                if (i > 0 && wi[i] < 0.0) {
                    // A 2 x 2 block at rows i - 1, i.
                    int const u = i - 1;
                    double const w = at(u, u) - p;
                    double const z = at(i, i) - p;
                    double const s = sum(i);
                    double ru = 0.0;
                    for (int j = i + 1; j <= en; ++j)
                        ru += at(u, j) * at(j, en);
                    double const x = at(u, i), y = at(i, u);
                    // qq is the determinant of the block minus p, taken from its eigenvalues wr[u]
                    // +- j wi[u], and is positive because wi[u] is not zero. For the rows 1 2 and
                    // -2 1 with p = 1 it is 0 + 4, the same as w * z - x * y.
                    double const qq = (wr[u] - p) * (wr[u] - p) + wi[u] * wi[u];
                    double const tt = (x * s - z * ru) / qq;
                    at(u, en) = tt;
                    at(i, en) =
                        std::fabs(x) > std::fabs(z) ? (-ru - w * tt) / x : (-s - y * tt) / z;
                    i -= 2;
                } else {
                    double w = at(i, i) - p;
                    // Equal eigenvalues make this pivot zero; tiny, scaled to the matrix, stands
                    // in for it in the division.
                    if (w == 0.0)
                        w = tiny;
                    at(i, en) = -sum(i) / w;
                    i -= 1;
                }
            }
            continue;
        }
        // Complex, second member of the pair at en - 1, en: the vector of p - j q (the first
        // member's eigenvalue), real parts in column en - 1, imaginary parts in column en,
        // with its last component 1.
        cplx const lambda(p, -q);
        auto put = [&](int i, cplx v) {
            at(i, en - 1) = v.real();
            at(i, en) = v.imag();
        };
        auto value = [&](int j) { return cplx(at(j, en - 1), at(j, en)); };
        cplx last;
        if (std::fabs(at(en, en - 1)) > std::fabs(at(en - 1, en)))
            last = cplx(p - at(en, en), -q) / at(en, en - 1);
        else
            last = -at(en - 1, en) / cplx(at(en - 1, en - 1) - p, q);
        put(en - 1, last);
        put(en, cplx(1.0, 0.0));
        auto sum = [&](int i) {
            cplx s(0.0, 0.0);
            for (int j = i + 1; j <= en; ++j)
                s += at(i, j) * value(j);
            return s;
        };
        for (int i = en - 2; i >= 0;) {
            if (i > 0 && wi[i] < 0.0) {
                int const u = i - 1;
                double const x = at(u, i), y = at(i, u);
                cplx const a11 = at(u, u) - lambda, a22 = at(i, i) - lambda;
                cplx s_u(0.0, 0.0);
                for (int j = i + 1; j <= en; ++j)
                    s_u += at(u, j) * value(j);
                cplx const s_i = sum(i);
                cplx det = a11 * a22 - x * y;
                if (det == cplx(0.0, 0.0))
                    det = tiny * (std::abs(a11) + std::fabs(q) + std::fabs(x) + std::fabs(y) +
                                  std::abs(a22));
                put(u, (-s_u * a22 + x * s_i) / det);
                put(i, (-a11 * s_i + y * s_u) / det);
                i -= 2;
            } else {
                cplx d = at(i, i) - lambda;
                if (d == cplx(0.0, 0.0))
                    d = tiny;
                put(i, -sum(i) / d);
                i -= 1;
            }
        }
    }
    // Outside low..high the transformation is the identity, so these rows of the product are
    // simply those of h; the 1 on the diagonal is there already.
    for (int i = 0; i < n; ++i)
        if (i < low || i > high)
            for (int j = i + 1; j < n; ++j)
                ev(i, j) = at(i, j);
    std::vector<double> old(static_cast<std::size_t>(n));
    // Column j of the product uses columns up to j of eivec, so working from right to left meets
    // only columns not yet replaced.
    for (int j = n - 1; j >= low; --j) {
        int const m = std::min(j, high);
        if (wi[j] > 0.0)
            continue;
        bool const pair = wi[j] < 0.0;
        for (int i = low; i <= high; ++i) {
            for (int k = 0; k < n; ++k)
                old[static_cast<std::size_t>(k)] = ev(i, k);
            double s1 = 0.0, s2 = 0.0;
            for (int k = low; k <= m; ++k) {
                s2 += old[static_cast<std::size_t>(k)] * at(k, j);
                if (pair)
                    s1 += old[static_cast<std::size_t>(k)] * at(k, j - 1);
            }
            ev(i, j) = s2;
            if (pair)
                ev(i, j - 1) = s1;
        }
    }
    return 0;
}

// Destroys this matrix, which must be square and stored without gaps, and leaves unnormalised
// vectors in v: a real one in its column, a pair as real parts in column k and imaginary parts in
// k + 1, for the eigenvalue with wi[k] > 0.
void DMPmatrix::eig2(DMPmatrix& v, DMPvector& wr, DMPvector& wi) {
    int const n = obSizeRow;
    if (n < 1)
        matrix_error("Numerical error Occurs in DMPmatrix::eig2");
    POLEFIT_DENSE_CHECK(obSizeCol == n && obLeadDim == n && wr.obSize >= n && wi.obSize >= n &&
                            static_cast<std::int64_t>(v.obSizeRow) * v.obSizeCol >=
                                static_cast<std::int64_t>(n) * n,
                        "DMPmatrix::eig2");
    // counts first carries the row exchanges from elmHess to elmHessTrans; hqr2 then overwrites it
    // with sweep counts, so the calls cannot be reordered.
    std::vector<int> counts(static_cast<std::size_t>(n), 0);
    if (n == 1) {
        v.obDataPtr[0] = 1.0;
        wr.obDataPtr[0] = obDataPtr[0];
        wi.obDataPtr[0] = 0.0;
        return;
    }
    std::vector<double> scal(static_cast<std::size_t>(n));
    int low = 0, high = 0;
    balancing(n, obDataPtr, scal.data(), &low, &high, 2);
    elmHess(n, low, high, obDataPtr, counts.data());
    elmHessTrans(n, low, high, obDataPtr, counts.data(), v.obDataPtr);
    if (hqr2(1, n, low, high, obDataPtr, wr.obDataPtr, wi.obDataPtr, v.obDataPtr, counts.data()) !=
        0)
        std::cerr << "Numerical error is larger than expected. Results might be inaccurate";
    reverseBalance(n, low, high, scal.data(), v.obDataPtr);
}

// The same path as eig2 on bare n x n arrays, with an error code: 1 for n < 1, otherwise a step's
// own code plus 100, 200, 300 or 500. A failed hqr2 only prints a message. eivec[0] is written for
// n = 1 even when vec is 0.
int DMPmatrix::eigen(int vec, int n, double* a, double* eivec, double* wr, double* wi, int* cnt) {
    if (n < 1)
        return 1;
    for (int i = 0; i < n; ++i)
        cnt[i] = 0;
    if (n == 1) {
        eivec[0] = 1.0;
        wr[0] = a[0];
        wi[0] = 0.0;
        return 0;
    }
    std::vector<double> scal(static_cast<std::size_t>(n));
    int low = 0, high = 0;
    if (int const r = balancing(n, a, scal.data(), &low, &high, 2); r != 0)
        return r + 100;
    if (int const r = elmHess(n, low, high, a, cnt); r != 0)
        return r + 200;
    if (vec != 0)
        if (int const r = elmHessTrans(n, low, high, a, cnt, eivec); r != 0)
            return r + 300;
    if (hqr2(vec, n, low, high, a, wr, wi, eivec, cnt) != 0)
        std::cerr << "Numerical error is larger than expected. Results might be inaccurate";
    if (vec != 0)
        if (int const r = reverseBalance(n, low, high, scal.data(), eivec); r != 0)
            return r + 500;
    return 0;
}

} // namespace polefit

namespace polefit {

// Needs Amat.dat with 201 x 201 = 40401 numbers in the working directory, then runs the
// decompositions on a 4 x 4 matrix.
void DMPmatrix::unittest() {
    int const n = 201;
    DMPmatrix a(n, n), v(n, n);
    DMPvector wr(n), wi(n);
    {
        std::ifstream in("Amat.dat");
        long read = 0;
        for (int i = 0; in && i < n; ++i)
            for (int j = 0; j < n; ++j) {
                double x = 0.0;
                if (!(in >> x))
                    break;
                a.set(i, j, x);
                ++read;
            }
        if (read < static_cast<long>(n) * n) {
            std::string const why = "unittest: Amat.dat holds " + std::to_string(read) +
                                    " numbers of the " + std::to_string(n * n) + " needed";
            matrix_error(why.c_str());
        }
    }
    a.eig2(v, wr, wi);

    // Refills m between the routines, so that none starts from what another left; the diagonal is
    // 1, 3, 5, 7 and the other elements are i + j, such as 5 at (2, 3).
    auto four = [](DMPmatrix& m) {
        double const diag[] = {1, 3, 5, 7};
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                m.set(i, j, i == j ? diag[i] : i + j);
    };
    DMPmatrix m(4, 4);
    four(m);
    double b[4] = {1, 2, 3, 4};
    int pivots[4] = {0, 0, 0, 0};
    int parity = 0;
    double* rows[4];
    std::vector<double> storage(16);
    for (int i = 0; i < 4; ++i)
        rows[i] = storage.data() + 4 * i;
    m.copytoArray(rows);
    DMPmatrix work(4, 4);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            work.set(i, j, rows[i][j]);
    work.ludcmp(work.obDataPtr, 4, pivots, &parity);
    work.lubksb(work.obDataPtr, 4, pivots, b);
    DMPvector x(4);
    x.copyfromArray(b);
    four(m);
    DMPmatrix y;
    y.calloc(4, 4);
    m.inverse(y);
    four(m);
    DMPvector er(4), ei(4);
    // The three calls share m's storage, each starting from what the one before left there.
    precondition(m.obDataPtr, 4);
    hessenberg(m.obDataPtr, 4);
    QRiter(m.obDataPtr, 4, er.obDataPtr, ei.obDataPtr);
    four(m);
    DMPmatrix q, r;
    q.calloc(4, 4);
    r.calloc(4, 4);
    m.qr(q, r);
}

} // namespace polefit
