// The numerical kernel of one iteration: the pole basis, the sigma identification solved by
// block QR, the relocation to the zeros of sigma and the residue solve.
#include "polefit/vector_fitting_analysis.h"

#include <cmath>
#include <vector>

namespace polefit {

namespace {

double dot(double const* a, double const* b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

void axpy(double alpha, double const* x, double* y, int n) {
    for (int i = 0; i < n; ++i)
        y[i] += alpha * x[i];
}

} // namespace

// Marks a real pole with 0 and the two members of a complex pair with 1 and 2, so imaginary parts
// 0, 5, -5 give 0, 1, 2. Pairing goes by position alone: the slot after a complex pole is taken as
// its conjugate without comparing the values.
void vector_fitting_analysis::calculate_complex_pole_index(dmp_vector& kinds) const {
    int const np = num_poles;
    // The vector is reused after the poles have moved, so marks from the previous set must be
    // cleared.
    for (int k = 0; k < np; ++k)
        kinds.data[k] = 0.0;
    for (int k = 0; k < np; ++k) {
        if (pole_imag.data[k] == 0.0)
            continue;
        if (k > 0 && kinds.data[k - 1] == 1.0)
            continue;
        if (k + 1 >= np)
            continue; // a complex pole without partner cannot be realised: kept as real
        kinds.data[k] = 1.0;
        kinds.data[k + 1] = 2.0;
    }
}

// Builds the basis with real unknowns. A pair with residues u + jv and u - jv contributes u times
// the sum of its two basis functions plus v times j times their difference, and these two
// combinations become columns k and k + 1. The matrix a then holds the real parts in its first ns
// rows and the imaginary parts in the next ns.
void vector_fitting_analysis::form_M_matrix(dmp_vector const& kinds, dmp_vector const& w,
                                            dmp_matrix& mre, dmp_matrix& mim, dmp_matrix& a) const {
    int const ns = num_freqs;
    int const np = num_poles;
    auto u = [&](int j, int k, double& re, double& im) {
        get_real_imag_of_s(freqs.data[j], pole_real.data[k], pole_imag.data[k], re, im);
    };
    for (int k = 0; k < np; ++k) {
        int const kind = static_cast<int>(kinds.data[k]);
        // The second member of a pair has its column filled together with the first.
        if (kind == 2)
            continue;
        for (int j = 0; j < ns; ++j) {
            double const wj = w.data[j * w.stride];
            double r1 = 0.0, i1 = 0.0;
            u(j, k, r1, i1);
            if (kind == 0) {
                mre.set(j, k, wj * r1);
                mim.set(j, k, wj * i1);
            } else {
                double r2 = 0.0, i2 = 0.0;
                u(j, k + 1, r2, i2);
                mre.set(j, k, wj * (r1 + r2));
                mim.set(j, k, wj * (i1 + i2));
                mre.set(j, k + 1, wj * (i2 - i1));
                mim.set(j, k + 1, wj * (r1 - r2));
            }
        }
    }
    for (int k = 0; k < np; ++k)
        for (int j = 0; j < ns; ++j) {
            a.set(j, k, mre.get(j, k));
            a.set(ns + j, k, mim.get(j, k));
        }
    // The last column belongs to the constant term, which is real and so adds nothing to the
    // imaginary rows.
    for (int j = 0; j < ns; ++j) {
        a.set(j, np, w.data[j * w.stride]);
        a.set(ns + j, np, 0.0);
    }
}

// Despite the name, no sum is formed: row r of m is multiplied in place by entry r of v.
void vector_fitting_analysis::compute_dot_product(dmp_matrix& m, dmp_vector const& v) {
    for (int c = 0; c < m.cols; ++c)
        for (int r = 0; r < m.rows; ++r)
            m.set(r, c, m.get(r, c) * v.data[r * v.stride]);
}

// Fills the columns for the unknowns of sigma with minus the data times the basis, split into real
// and imaginary rows. The weights are already contained in mre and mim and must not be applied
// again.
void vector_fitting_analysis::form_B_matrix(dmp_matrix const& mre, dmp_matrix const& mim,
                                            dmp_matrix& b, int n) const {
    int const ns = num_freqs;
    int g = 0;
    for (int e = 0; e < num_elements; ++e) {
        // g advances for accepted elements only, so their blocks are packed without gaps. The
        // right-hand side uses the same test and order, which keeps its rows aligned with b.
        if (ident_band != 0 && check_diagonal(e) != 1)
            continue;
        double const* fre = data_real.data + e * ns;
        double const* fim = data_imag.data + e * ns;
        for (int k = 0; k < n; ++k)
            for (int j = 0; j < ns; ++j) {
                double const pr = mre.get(j, k);
                double const pi = mim.get(j, k);
                b.set(2 * g * ns + j, k, -fre[j] * pr + fim[j] * pi);
                b.set((2 * g + 1) * ns + j, k, -fim[j] * pr - fre[j] * pi);
            }
        ++g;
    }
}

// Sets up the linear form of sigma times data = fitted numerator. The constant of sigma is fixed
// at 1, which moves the plain data to the right-hand side and rules out the trivial solution of
// all zeros.
void vector_fitting_analysis::form_matrix_for_first_least_square(dmp_vector const& w, dmp_matrix& a,
                                                                 dmp_matrix& b, dmp_vector& rhs,
                                                                 dmp_vector& kinds) const {
    int const ns = num_freqs;
    calculate_complex_pole_index(kinds);
    dmp_matrix mre(ns, num_poles), mim(ns, num_poles);
    form_M_matrix(kinds, w, mre, mim, a);
    form_B_matrix(mre, mim, b, num_poles);
    int f = 0;
    for (int e = 0; e < num_elements; ++e) {
        if (ident_band != 0 && check_diagonal(e) != 1)
            continue;
        for (int j = 0; j < ns; ++j) {
            double const wj = w.data[j * w.stride];
            rhs.data[2 * f * ns + j] = wj * data_real.data[e * ns + j];
            rhs.data[(2 * f + 1) * ns + j] = wj * data_imag.data[e * ns + j];
        }
        ++f;
    }
}

// Here the poles are fixed, so all elements share the matrix a and differ in their right-hand side
// alone. Every element takes part, whatever ident_band says, and each occupies 2 * ns consecutive
// rows of rhs, as least_square_solver_2 expects.
void vector_fitting_analysis::form_matrix_for_second_least_square(dmp_vector const& w,
                                                                  dmp_matrix& a, dmp_vector& rhs,
                                                                  dmp_vector& kinds) const {
    int const ns = num_freqs;
    calculate_complex_pole_index(kinds);
    dmp_matrix mre(ns, num_poles), mim(ns, num_poles);
    form_M_matrix(kinds, w, mre, mim, a);
    for (int e = 0; e < num_elements; ++e)
        for (int j = 0; j < ns; ++j) {
            double const wj = w.data[j * w.stride];
            rhs.data[2 * e * ns + j] = wj * data_real.data[e * ns + j];
            rhs.data[(2 * e + 1) * ns + j] = wj * data_imag.data[e * ns + j];
        }
}

// Brings each column to length 1 and keeps the factor so that a solution can be scaled back. A
// column (3, 4) gets the factor 0.2. A column of zeros has no such factor and must not occur.
void vector_fitting_analysis::scale_matrix(dmp_matrix& m, dmp_vector& factors) {
    for (int c = 0; c < m.cols; ++c) {
        double* col = m.get_colptr(c);
        double const factor = 1.0 / std::sqrt(dot(col, col, m.rows));
        for (int r = 0; r < m.rows; ++r)
            col[r] *= factor;
        factors.data[c * factors.stride] = factor;
    }
}

// Factors a into orthonormal columns q and an upper triangular r, leaving a unchanged. Columns (3,
// 4) and (1, 2) give r(0,0) = 5, r(0,1) = 2.2 and r(1,1) = 0.4. Entries below the diagonal are not
// written, and the columns must be independent because each is divided by its remaining length.
void vector_fitting_analysis::fast_qr_dcomp(dmp_matrix const& a, dmp_matrix& q, dmp_matrix& r) {
    int const rows = a.rows;
    for (int k = 0; k < a.cols; ++k) {
        double* v = q.get_colptr(k);
        double const* src = a.get_colptr(k);
        for (int i = 0; i < rows; ++i)
            v[i] = src[i];
        // Modified Gram-Schmidt, run twice: the second pass restores the orthogonality that
        // nearly dependent columns (close poles, more poles than the data needs) cost the
        // first, and adds its small corrections to R.
        for (int pass = 0; pass < 2; ++pass)
            for (int j = 0; j < k; ++j) {
                double const* qj = q.get_colptr(j);
                double const proj = dot(qj, v, rows);
                r.set(j, k, (pass == 0 ? 0.0 : r.get(j, k)) + proj);
                axpy(-proj, qj, v, rows);
            }
        double const norm = std::sqrt(dot(v, v, rows));
        r.set(k, k, norm);
        for (int i = 0; i < rows; ++i)
            v[i] /= norm;
    }
}

// Gives the row range where a column of the combined Q can be nonzero. With 100 rows, 5 columns
// and 3 blocks, column 7 lies in block 1 and covers rows 100 to 199, while columns from 15 on span
// all 300.
void vector_fitting_analysis::get_nonzero_index_of_Q(int rows, int cols, int blocks, int column,
                                                     int& first, int& end) {
    if (column < cols * blocks) {
        first = rows * (column / cols);
        end = first + rows;
    } else {
        first = 0;
        end = rows * blocks;
    }
}

// Solves from the last unknown upwards, since each row needs those after it. For rows (2, 1) and
// (0, 4) with y = (5, 8), x is (1.5, 2). No diagonal entry may be zero.
void vector_fitting_analysis::perform_back_substitution(dmp_matrix const& r, dmp_vector const& y,
                                                        dmp_vector& x) {
    int const n = r.cols;
    for (int i = n - 1; i >= 0; --i) {
        double s = y.data[i * y.stride];
        for (int k = i + 1; k < n; ++k)
            s -= r.get(i, k) * x.data[k * x.stride];
        x.data[i * x.stride] = s / r.get(i, i);
    }
}

// Solves for the coefficients of sigma alone. The numerator unknowns of the elements are
// eliminated by projecting a out of every block of b, which needs one factorization of a instead
// of one of the whole system. Both matrices are overwritten: a ends up scaled, and b ends up
// holding the orthonormal columns of the reduced problem.
std::int32_t vector_fitting_analysis::least_square_solver_QR(dmp_matrix& a, dmp_matrix& b,
                                                             dmp_vector const& rhs,
                                                             dmp_vector& x) const {
    int const rb = a.rows;
    int const c = a.cols;
    int const np = b.cols;
    int const blocks = rb > 0 ? b.rows / rb : 0;
    int const total = b.rows;
    dmp_vector fa(c, 1), fb(np, 1);
    // The factors in fa are not needed later, because scaling the columns of a does not change the
    // space they span and its unknowns are never recovered.
    scale_matrix(a, fa);
    scale_matrix(b, fb);
    dmp_matrix q(rb, c), r(c, c);
    fast_qr_dcomp(a, q, r);
    dmp_matrix r2(np, np);
    std::int32_t ok = 1;
    for (int t = 0; t < np; ++t) {
        double* v = b.get_colptr(t);
        for (int pass = 0; pass < 2; ++pass) { // twice, as in fast_qr_dcomp
            // Against the common block, repeated once per element, each touching its own rows.
            for (int g = 0; g < blocks; ++g)
                for (int k = 0; k < c; ++k) {
                    double const* qk = q.get_colptr(k);
                    double* part = v + g * rb;
                    axpy(-dot(qk, part, rb), qk, part, rb);
                }
            for (int i = 0; i < t; ++i) {
                double const* qi = b.get_colptr(i);
                double const proj = dot(qi, v, total);
                r2.set(i, t, (pass == 0 ? 0.0 : r2.get(i, t)) + proj);
                axpy(-proj, qi, v, total);
            }
        }
        double const rho = std::sqrt(dot(v, v, total));
        if (rho != 0.0) {
            for (int i = 0; i < total; ++i)
                v[i] /= rho;
        } else {
            flag_vector_fitting_error("Rank deficient matrix detected in Block QR solver");
            // The caller sees 0 as a failed solve and adds its penalty to the error of this
            // iteration.
            ok = 0;
        }
        r2.set(t, t, rho);
    }
    // The projections of the right-hand side, taken one after the other from what the
    // earlier columns left (the modified form of Q' rhs: the same in exact arithmetic, and
    // accurate when the columns are nearly dependent).
    std::vector<double> rest(rhs.data, rhs.data + total);
    for (int g = 0; g < blocks; ++g)
        for (int k = 0; k < c; ++k) {
            double const* qk = q.get_colptr(k);
            double* part = rest.data() + g * rb;
            axpy(-dot(qk, part, rb), qk, part, rb);
        }
    dmp_vector y(np, 1);
    for (int t = 0; t < np; ++t) {
        double const* bt = b.get_colptr(t);
        y.data[t] = dot(bt, rest.data(), total);
        axpy(-y.data[t], bt, rest.data(), total);
    }
    perform_back_substitution(r2, y, x);
    // The solution refers to the scaled columns of b: with a factor of 0.2, a scaled unknown of 10
    // stands for 2.
    for (int t = 0; t < np; ++t)
        x.data[t * x.stride] *= fb.data[t];
    return ok;
}

void vector_fitting_analysis::update_rhs(dmp_matrix const& q, dmp_vector const& rhs,
                                         dmp_vector& y) {
    // Q' rhs in the modified form: each projection from what the earlier columns left.
    std::vector<double> rest(static_cast<std::size_t>(q.rows));
    for (int i = 0; i < q.rows; ++i)
        rest[static_cast<std::size_t>(i)] = rhs.data[i * rhs.stride];
    for (int k = 0; k < q.cols; ++k) {
        double const* qk = q.get_colptr(k);
        double const proj = dot(qk, rest.data(), q.rows);
        y.data[k * y.stride] = proj;
        axpy(-proj, qk, rest.data(), q.rows);
    }
}

// Factors a once and reuses q and r for every element. The solutions lie one after the other in x,
// each with its pole coefficients first and its constant last, the layout get_residues reads. They
// arrive there through out, which therefore has to be a view of x.
void vector_fitting_analysis::least_square_solver_2(dmp_matrix const& a, dmp_vector const& rhs,
                                                    dmp_vector& x) const {
    int const rows = a.rows;
    int const c = a.cols;
    dmp_matrix q(rows, c), r(c, c);
    fast_qr_dcomp(a, q, r);
    dmp_vector y(c, 1);
    for (int e = 0; e < num_elements; ++e) {
        dmp_vector part(rhs, e * rows, rows);
        update_rhs(q, part, y);
        dmp_vector out(x, e * c, c);
        perform_back_substitution(r, y, out);
    }
}

// The zeros of sigma = 1 + sum of c times basis are the eigenvalues of the pole matrix minus b
// times c transposed. One real pole at -2 with c = 3 gives -2 - 1 * 3 = -5, and 1 + 3 / (s + 2) is
// indeed zero there.
void vector_fitting_analysis::compute_zeros(dmp_vector const& c, dmp_vector const& kinds,
                                            dmp_vector& zr, dmp_vector& zi) const {
    int const np = num_poles;
    if (np == 0)
        return;
    dmp_matrix h(np, np);
    std::vector<double> b(static_cast<std::size_t>(np), 1.0);
    for (int k = 0; k < np; ++k) {
        int const kind = static_cast<int>(kinds.data[k]);
        if (kind == 0) {
            h.set(k, k, pole_real.data[k]);
        } else if (kind == 1) {
            // A complex pair becomes a real 2 by 2 block, with 2 and 0 as its entries in b. This
            // matches the sum and difference columns of form_M_matrix, so the two must be changed
            // together.
            h.set(k, k, pole_real.data[k]);
            h.set(k + 1, k + 1, pole_real.data[k]);
            h.set(k, k + 1, pole_imag.data[k]);
            h.set(k + 1, k, -pole_imag.data[k]);
            b[static_cast<std::size_t>(k)] = 2.0;
            b[static_cast<std::size_t>(k + 1)] = 0.0;
        }
    }
    for (int i = 0; i < np; ++i)
        for (int j = 0; j < np; ++j)
            h.add(i, j, -b[static_cast<std::size_t>(i)] * c.data[j * c.stride]);
    // The pairing in the next step relies on conjugate eigenvalues ending up in neighbouring
    // slots.
    h.calculate_eig_value(zr, zi);
}

// Mirrors poles from the right half plane into the left and keeps their imaginary part: 3 + 4j
// becomes -3 + 4j. A real part of zero stays as it is.
void vector_fitting_analysis::enforce_stability() {
    for (int k = 0; k < num_poles; ++k)
        if (pole_real.data[k] > 0.0)
            pole_real.data[k] = -pole_real.data[k];
}

// Turns the real unknowns back into residues: the values u and v of a pair become u + jv and u -
// jv. The kinds must be those of the relocated poles used in the second solve. With 2 poles,
// element 1 starts at x[3] and its constant is x[5].
void vector_fitting_analysis::get_residues(dmp_vector const& x, dmp_vector const& kinds) {
    int const np = num_poles;
    for (int e = 0; e < num_elements; ++e) {
        int const base = e * (np + 1);
        for (int k = 0; k < np; ++k) {
            int const kind = static_cast<int>(kinds.data[k]);
            double const u = x.data[base + k];
            if (kind == 0) {
                residue_real.data[e * np + k] = u;
                residue_imag.data[e * np + k] = 0.0;
            } else if (kind == 1) {
                double const v = x.data[base + k + 1];
                residue_real.data[e * np + k] = u;
                residue_imag.data[e * np + k] = v;
                residue_real.data[e * np + k + 1] = u;
                residue_imag.data[e * np + k + 1] = -v;
            }
        }
        dconsts.data[e] = x.data[base + np];
    }
}

} // namespace polefit
