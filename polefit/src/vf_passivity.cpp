// Passivity of the fitted admittance: clipping of the constants and of very-high-frequency
// residues, a positive definite constant matrix, and the Hamiltonian test with residue
// perturbation on a block-diagonal state-space realisation.
#include "polefit/vector_fitting_analysis.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

namespace polefit {

// Level -1 changes nothing, 1 repairs the constants, 2 also drops off-diagonal residues of far
// poles, 3 adds the Hamiltonian test, and 0 or an unknown level only clips. Only level 3 can leave
// passive false; the others run no test.
void vector_fitting_analysis::enforce_passivity(dmp_vector const& kinds) {
    int const level = parameters.passivity_level;
    int const n = ports();
    int const d = num_poles * n;
    if (level == 1 || level == 2)
        state_d.resize(n, n);
    // StateEquations writes only the nonzero entries of A and B, while the Hamiltonian reads all
    // of them, so the rest must be zero by then.
    if (level == 3) {
        state_a.resize(d, d);
        state_b.resize(d, n);
        state_c.resize(n, d);
        state_d.resize(n, n);
        conductance.resize(n, n);
        conductance_eigenvalues.resize(n);
    }
    passive = level != 3;
    auto definite_constants = [&] {
        convert_vector_to_matrix(dconsts, state_d);
        enforce_positive_definity(state_d);
        convert_matrix_to_vector(state_d, dconsts);
    };
    switch (level) {
    case -1:
        break;
    case 1:
        definite_constants();
        break;
    case 2:
        definite_constants();
        enforce_passivity_offdiag_residue();
        break;
    case 3:
        enforce_passivity_dconst();
        enforce_passivity_offdiag_residue();
        // Has to follow both clipping steps: it copies constants and residues into D and C, so
        // later clipping would not reach the tested model.
        StateEquations(kinds);
        check_passivity_and_compensate();
        break;
    default:
        flag_vector_fitting_warning("unknown value for option, using default option instead!");
        [[fallthrough]];
    case 0:
        enforce_passivity_dconst();
        enforce_passivity_offdiag_residue();
        break;
    }
}

// Leaves D diagonal with no negative entry, at the price of all coupling constants. An exact 0
// stays 0, which check_strict_passivity provides for.
void vector_fitting_analysis::enforce_passivity_dconst() {
    int const n = ports();
    for (int i = 0; i < n; ++i) {
        int const diag = static_cast<int>(element_index.get(i, i));
        if (dconsts.data[diag] < 0.0)
            dconsts.data[diag] = 1e-6;
        for (int j = i + 1; j < n; ++j)
            dconsts.data[static_cast<int>(element_index.get(i, j))] = 0.0;
    }
}

// With samples up to 1e10 rad/s, a pole with imaginary part 2e11 loses its port-to-port residues
// and one with 5e10 keeps them. Real poles have imaginary part 0 and never qualify. Both poles of
// a pair have the same magnitude, so they are cleared together.
void vector_fitting_analysis::enforce_passivity_offdiag_residue() {
    double w_max = 0.0;
    for (int j = 0; j < num_freqs; ++j)
        w_max = std::max(w_max, freqs.data[j]);
    for (int k = num_poles - 1; k >= 0; --k) {
        if (!(std::fabs(pole_imag.data[k]) > 10.0 * w_max))
            continue;
        for (int e = 0; e < num_elements; ++e)
            if (is_on_diagonal(e) == 0) {
                residue_real.data[e * num_poles + k] = 0.0;
                residue_imag.data[e * num_poles + k] = 0.0;
            }
    }
}

// m must be symmetric. It is rebuilt as V diag(lambda) V' only if an eigenvalue was negative;
// otherwise it returns untouched by rounding. Eigenvalues of exactly 0 stay.
void vector_fitting_analysis::enforce_positive_definity(dmp_matrix& m) {
    int const n = m.rows;
    dmp_matrix v;
    dmp_vector lambda(n, 1);
    m.calculate_sym_eig_vector(v, lambda);
    bool changed = false;
    for (int i = 0; i < n; ++i)
        if (lambda.data[i] < 0.0) {
            // -3e-13 becomes 3e-13, while -0.2 is cut to 1e-12.
            lambda.data[i] = lambda.data[i] > -1e-12 ? -lambda.data[i] : 1e-12;
            changed = true;
        }
    if (!changed)
        return;
    // V is orthonormal: its inverse is its transpose.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += v.get(i, k) * lambda.data[k] * v.get(j, k);
            m.set(i, j, s);
        }
}

// Maps a pole to its block of n states, in the order StateEquations lays down: real poles, first
// halves of pairs, second halves. Kinds are 0 for real, 1 for the first of a pair, else its
// partner. Kinds 0, 1, 2, 0 give blocks 0, 2, 3, 1.
int vector_fitting_analysis::state_block_of(dmp_vector const& kinds, int k) const {
    int reals = 0, pairs = 0, real_rank = 0, pair_rank = 0;
    for (int i = 0; i < num_poles; ++i) {
        int const kind = static_cast<int>(kinds.data[i]);
        if (kind == 0) {
            if (i < k)
                ++real_rank;
            ++reals;
        } else if (kind == 1) {
            if (i < k)
                ++pair_rank;
            ++pairs;
        }
    }
    int const kind = static_cast<int>(kinds.data[k]);
    if (kind == 0)
        return real_rank;
    if (kind == 1)
        return reals + pair_rank;
    return reals + pairs + pair_rank - 1; // the partner: second half of its pair
}

// Builds real matrices with D + C (sI - A)^-1 B equal to the pole-residue sum. state_kinds_ is
// kept for perturb_residues, which must find the same blocks.
void vector_fitting_analysis::StateEquations(dmp_vector const& kinds) {
    int const n = ports();
    int const np = num_poles;
    state_kinds_.resize(np);
    state_kinds_.copy_from(kinds);
    // Both totals are needed first, since pair blocks start after all the real ones and second
    // halves after all first halves.
    int reals = 0, pairs = 0;
    for (int k = 0; k < np; ++k) {
        if (kinds.data[k] == 0.0)
            ++reals;
        else if (kinds.data[k] == 1.0)
            ++pairs;
    }
    auto residue_block = [&](int k, int first_state, bool imaginary) {
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                int const e =
                    static_cast<int>(i <= j ? element_index.get(i, j) : element_index.get(j, i));
                double const r =
                    imaginary ? residue_imag.data[e * np + k] : residue_real.data[e * np + k];
                state_c.set(i, first_state + j, r);
            }
    };
    int real_rank = 0, pair_rank = 0;
    for (int k = 0; k < np; ++k) {
        int const kind = static_cast<int>(kinds.data[k]);
        if (kind == 0) {
            int const j = real_rank++ * n;
            for (int m = 0; m < n; ++m) {
                state_a.set(j + m, j + m, pole_real.data[k]);
                state_b.set(j + m, m, 1.0);
            }
            residue_block(k, j, false);
        } else if (kind == 1) {
            int const r = (reals + pair_rank) * n;
            int const t = (reals + pairs + pair_rank) * n;
            ++pair_rank;
            // A pair with residue Rr + j Ri sums to 2 (Rr (s - a) - Ri b) / ((s - a)^2 + b^2). The
            // block [a b; -b a], input 2 on its first half and [Rr Ri] in C reproduce that, so the
            // partner pole adds nothing more.
            double const a = pole_real.data[k];
            double const b = pole_imag.data[k];
            for (int m = 0; m < n; ++m) {
                state_a.set(r + m, r + m, a);
                state_a.set(t + m, t + m, a);
                state_a.set(r + m, t + m, b);
                state_a.set(t + m, r + m, -b);
                state_b.set(r + m, m, 2.0);
            }
            residue_block(k, r, false);
            residue_block(k, t, true);
        }
    }
    convert_vector_to_matrix(dconsts, state_d);
}

// Gives t = Q B, A Q B or A Q^2 B for power 0, 1 or 2: the factors of the imaginary part, the real
// part and its slope. Row s + m is set only in column m, which lets the sums over states step by
// n.
void vector_fitting_analysis::apply_state_q(double w, int power, dmp_matrix& t) const {
    // A is a direct sum of 1 x 1 blocks (real poles) and 2 x 2 blocks [a b; -b a] on the
    // states (r + m, t + m) of a pair, which act as the complex number a - j b: so
    // Q(w) = (A^2 + w^2 I)^-1 is found block by block, O(d) in all.
    int const n = ports();
    int const d = state_a.rows;
    t.resize(d, n);
    int const blocks = n > 0 ? d / n : 0;
    std::vector<char> done(static_cast<std::size_t>(blocks), 0);
    for (int blk = 0; blk < blocks; ++blk) {
        if (done[static_cast<std::size_t>(blk)] != 0)
            continue;
        int const s = blk * n;
        // The partner block of a pair holds the coupling A(s, s2) != 0 for some s2.
        int partner = -1;
        for (int other = 0; other < blocks && partner < 0; ++other)
            if (other != blk && state_a.get(s, other * n) != 0.0)
                partner = other;
        if (partner < 0) {
            double const p = state_a.get(s, s);
            double const den = p * p + w * w;
            double const value = power == 0 ? 1.0 / den : power == 1 ? p / den : p / (den * den);
            for (int m = 0; m < n; ++m)
                t.set(s + m, m, value * state_b.get(s + m, m));
            done[static_cast<std::size_t>(blk)] = 1;
            continue;
        }
        int const s2 = partner * n;
        // First half holds the input: B(s + m, m) = 2.
        int const first = state_b.get(s, 0) != 0.0 || n == 0 ? s : s2;
        int const second = first == s ? s2 : s;
        // With a = -1, b = 2, w = 1: mu = -1 - 2j, mu^2 + 1 = -2 + 4j, q = -0.1 - 0.2j. For power
        // 0, input 2 then gives -0.2 in the first half and -0.4 in the second.
        std::complex<double> const mu(state_a.get(first, first), -state_a.get(first, second));
        std::complex<double> const q = 1.0 / (mu * mu + w * w);
        std::complex<double> const value = power == 0 ? q : power == 1 ? mu * q : mu * q * q;
        for (int m = 0; m < n; ++m) {
            double const in = state_b.get(first + m, m);
            t.set(first + m, m, value.real() * in);
            t.set(second + m, m, value.imag() * in);
        }
        done[static_cast<std::size_t>(blk)] = 1;
        done[static_cast<std::size_t>(partner)] = 1;
    }
}

// G = D - C t, the real part of the admittance when t = A Q B.
void vector_fitting_analysis::conductance_from(dmp_matrix const& t, dmp_matrix& g) const {
    int const n = ports();
    int const d = state_a.rows;
    g.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int m = 0; m < n; ++m) {
            double s = 0.0;
            for (int st = m; st < d; st += n)
                s += state_c.get(i, st) * t.get(st, m);
            g.set(i, m, state_d.get(i, m) - s);
        }
}

void vector_fitting_analysis::MatrixOperation_1(dmp_matrix& q, double w) const {
    int const n = ports();
    int const d = state_a.rows;
    q.resize(d, d);
    // Q for unit inputs: columns of the block inverse.
    for (int s = 0; s < d; ++s) {
        int const blk = s / n;
        int partner = -1;
        for (int other = 0; other < d / n && partner < 0; ++other)
            if (other != blk && state_a.get(blk * n, other * n) != 0.0)
                partner = other;
        if (partner < 0) {
            double const p = state_a.get(s, s);
            q.set(s, s, 1.0 / (p * p + w * w));
            continue;
        }
        int const s2 = partner * n + s % n;
        // For s in a second half A(s, s2) is -b, so mu becomes a + jb and the imaginary part goes
        // to the first half with the right sign.
        std::complex<double> const mu(state_a.get(s, s), -state_a.get(s, s2));
        std::complex<double> const inv = 1.0 / (mu * mu + w * w);
        q.set(s, s, inv.real());
        q.set(s2, s, inv.imag());
    }
}

void vector_fitting_analysis::MatrixOperation_2(dmp_matrix& caq, double w) const {
    dmp_matrix q;
    MatrixOperation_1(q, w);
    dmp_matrix aq(state_a.rows, state_a.rows);
    aq.mult_matrix(state_a, q);
    caq.resize(state_c.rows, state_a.rows);
    caq.mult_matrix(state_c, aq);
}

void vector_fitting_analysis::RealPartAdmittance(double w) {
    dmp_matrix t;
    apply_state_q(w, 1, t);
    conductance_from(t, conductance);
}

// Imaginary part of C (jwI - A)^-1 B, that is -w C Q B; D is real and drops out.
void vector_fitting_analysis::ImagPartAdmittance(dmp_matrix& im, double w) const {
    int const n = ports();
    int const d = state_a.rows;
    dmp_matrix t;
    apply_state_q(w, 0, t);
    im.resize(n, n);
    for (int i = 0; i < n; ++i)
        for (int m = 0; m < n; ++m) {
            double s = 0.0;
            for (int st = m; st < d; st += n)
                s += state_c.get(i, st) * t.get(st, m);
            im.set(i, m, -w * s);
        }
}

void vector_fitting_analysis::HsFromStateEquation(dmp_matrix& re, dmp_matrix& im, double w) {
    RealPartAdmittance(w);
    re.resize(conductance.rows, conductance.cols);
    re.copy_from(conductance);
    ImagPartAdmittance(im, w);
}

void vector_fitting_analysis::print_state_matrix() const {
    state_a.print();
    state_b.print();
    state_c.print();
    state_d.print();
    freqs.print();
}

// Trapezoids over the first count points: x = 0, 1, 3 and y = 2, 4, 0 give 3 + 4 = 7. Fewer than
// two points give 0.
double vector_fitting_analysis::trapz(dmp_vector const& x, dmp_vector const& y, int count) {
    double s = 0.0;
    for (int i = 1; i < count; ++i)
        s += (x.data[i * x.stride] - x.data[(i - 1) * x.stride]) *
             (y.data[(i - 1) * y.stride] + y.data[i * y.stride]) / 2.0;
    return s;
}

// Lists the frequencies at which an eigenvalue of the conductance reaches zero: they are the
// purely imaginary eigenvalues of a Hamiltonian of twice the order of A. The size of crossings,
// set by the caller, caps the list. No states or no ports give an empty one.
void vector_fitting_analysis::check_strict_passivity(dmp_vector& crossings, std::int32_t* count) {
    int const n = ports();
    int const d = state_a.rows;
    *count = 0;
    if (d == 0 || n == 0)
        return;
    // R = D + D' = 2 D. A diagonal constant of exactly 0 (kept by the clipping) would make it
    // singular: the test then runs with 1e-12 there, the model's behaviour at infinity.
    dmp_matrix r(n, n), rinv(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            r.set(i, j, 2.0 * state_d.get(i, j));
    for (int i = 0; i < n; ++i)
        if (!(r.get(i, i) > 0.0))
            r.set(i, i, 2e-12);
    r.inverse(rinv);
    dmp_matrix bt(n, d), ct(d, n);
    state_b.transpose(bt);
    state_c.transpose(ct);
    dmp_matrix rc(n, d), rbt(n, d);
    rc.mult_matrix(rinv, state_c);
    rbt.mult_matrix(rinv, bt);
    dmp_matrix brc(d, d), brbt(d, d), ctrc(d, d), ctrbt(d, d);
    brc.mult_matrix(state_b, rc);
    brbt.mult_matrix(state_b, rbt);
    ctrc.mult_matrix(ct, rc);
    ctrbt.mult_matrix(ct, rbt);
    // H = [A - B Rinv C, B Rinv B'; -C' Rinv C, -A' + C' Rinv B']. Its eigenvalues are mirrored at
    // the imaginary axis, which the filter below uses.
    dmp_matrix h(2 * d, 2 * d);
    for (int i = 0; i < d; ++i)
        for (int j = 0; j < d; ++j) {
            h.set(i, j, state_a.get(i, j) - brc.get(i, j));
            h.set(i, d + j, brbt.get(i, j));
            h.set(d + i, j, -ctrc.get(i, j));
            h.set(d + i, d + j, -state_a.get(j, i) + ctrbt.get(i, j));
        }
    dmp_vector lr(2 * d, 1), li(2 * d, 1);
    h.calculate_eig_value(lr, li);
    double w_max = 0.0;
    for (int j = 0; j < num_freqs; ++j)
        w_max = std::max(w_max, freqs.data[j]);
    std::vector<char> marked(static_cast<std::size_t>(2 * d), 0);
    for (int m = 0; m < 2 * d; ++m) {
        if (li.data[m] == 0.0 || marked[static_cast<std::size_t>(m)] != 0)
            continue;
        // Off the axis, eigenvalues come with a mirror image, such as 3 + 5j and -3 + 5j; both are
        // dropped as no crossing. A real part of exactly 0 fails the strict comparison, so an
        // exact crossing is never paired away.
        bool partner = false;
        for (int m2 = m + 1; m2 < 2 * d; ++m2) {
            if (marked[static_cast<std::size_t>(m2)] != 0)
                continue;
            if (li.data[m2] == 0.0) {
                marked[static_cast<std::size_t>(m2)] = 1;
                continue;
            }
            if (std::fabs(li.data[m] - li.data[m2]) < 1e-8 * std::fabs(li.data[m]) &&
                std::fabs(lr.data[m2] + lr.data[m]) < 1e-8 * std::fabs(lr.data[m])) {
                marked[static_cast<std::size_t>(m2)] = 1;
                partner = true;
                break;
            }
        }
        if (partner)
            continue;
        // What is left is on the axis if its real part is below 1e-8 of the imaginary one. Both
        // +jw and -jw are stored as w, so a frequency can appear twice.
        if (std::fabs(li.data[m]) <= 10.0 * w_max &&
            std::fabs(lr.data[m]) < 1e-8 * std::fabs(li.data[m]) && *count < crossings.size)
            crossings.data[(*count)++] = std::fabs(li.data[m]);
    }
}

// Sign of the slope of the smallest eigenvalue, or 0 if that eigenvalue is not below 1e-14.
// conductance and conductance_eigenvalues stay at w, and the steps of a compensation read them
// next.
std::int32_t vector_fitting_analysis::compute_slope_of_eigen_values(double w) {
    int const n = ports();
    dmp_matrix t, t2;
    apply_state_q(w, 1, t);
    conductance_from(t, conductance);
    apply_state_q(w, 2, t2);
    int const d = state_a.rows;
    dmp_matrix dg(n, n);
    for (int i = 0; i < n; ++i)
        for (int m = 0; m < n; ++m) {
            double s = 0.0;
            for (int st = m; st < d; st += n)
                s += state_c.get(i, st) * t2.get(st, m);
            // dQ/dw = -2 w Q^2, so the derivative of D - C A Q B is +2 w C A Q^2 B.
            dg.set(i, m, 2.0 * w * s);
        }
    dmp_matrix v;
    conductance_eigenvalues.resize(n);
    conductance.calculate_sym_eig_vector(v, conductance_eigenvalues);
    if (n == 0 || !(conductance_eigenvalues.data[0] < 1e-14))
        return 0;
    // For a unit eigenvector v the eigenvalue moves at the rate v' dG v; entry 0 is taken as the
    // smallest.
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s += v.get(i, 0) * dg.get(i, j) * v.get(j, 0);
    return s > 0.0 ? 1 : s < 0.0 ? -1 : 0;
}

// Bisects for the lowest point of the smallest eigenvalue: a rising slope moves the upper bound
// down, a falling one the lower bound up. Halving to 0.5 % of the band takes at most 8 steps, as
// 1/256 is below 0.005. The last point tried is w, so conductance still matches it.
void vector_fitting_analysis::compute_maximum_violation(double lo, double hi, double& w,
                                                        double& lambda) {
    double e = lo, u = hi;
    w = (u + e) / 2.0;
    do {
        double const f = (u + e) / 2.0;
        w = f;
        int const s = compute_slope_of_eigen_values(f);
        if (s > 0)
            u = f;
        else if (s < 0)
            e = f;
        else
            break;
    } while (u - e > 0.005 * (hi - lo));
    double value = 0.0;
    int index = 0;
    conductance_eigenvalues.find_min(&value, &index);
    lambda = value;
}

// Compares poles by the integral of the squared real part of their term over the band, using the
// residues of the first element only. A pair counts as one and is returned by its first index; if
// every integral is 0, the result is pole 0.
std::int32_t vector_fitting_analysis::compute_maximum_contribution_from_pole(double lo,
                                                                             double hi) const {
    int const np = num_poles;
    dmp_vector x(101, 1), g2(101, 1);
    for (int i = 0; i <= 100; ++i)
        x.data[i] = lo + i * (hi - lo) / 100.0;
    double best = 0.0;
    int best_k = 0;
    for (int k = 0; k < np; ++k) {
        bool const pair = pole_imag.data[k] != 0.0 && k + 1 < np;
        for (int i = 0; i <= 100; ++i) {
            double re = 0.0, im = 0.0;
            get_real_imag_of_ks(x.data[i], pole_real.data[k], pole_imag.data[k],
                                residue_real.data[k], residue_imag.data[k], re, im);
            double g = re;
            if (pair) {
                get_real_imag_of_ks(x.data[i], pole_real.data[k + 1], pole_imag.data[k + 1],
                                    residue_real.data[k + 1], residue_imag.data[k + 1], re, im);
                g += re;
            }
            g2.data[i] = g * g;
        }
        double const energy = trapz(x, g2, 101);
        if (energy > best) {
            best = energy;
            best_k = k;
        }
        if (pair)
            ++k;
    }
    return best_k;
}

// Raises the conductance eigenvalues at w by 1.01 |lambda_min| through the diagonal residues of
// pole g: from -0.02 the smallest goes to 0.0002. conductance must still hold the matrix at w,
// which is why compute_maximum_violation runs first.
void vector_fitting_analysis::perturb_residues(double w, std::int32_t g) {
    int const n = ports();
    int const np = num_poles;
    dmp_matrix v;
    conductance_eigenvalues.resize(n);
    conductance.calculate_sym_eig_vector(v, conductance_eigenvalues);
    double const lambda_min = conductance_eigenvalues.data[0];
    dmp_matrix t;
    apply_state_q(w, 1, t);
    dmp_matrix tv(t.rows, n);
    tv.mult_matrix(t, v);
    int const b = state_block_of(state_kinds_, g);
    dmp_matrix wt(n, n); // W transposed
    // Adding x(i) to C(i, b n + i) changes eigenvalue m by minus the sum of wt(m, i) x(i). The
    // right-hand side is negative for a violation, so the change comes out positive.
    for (int i = 0; i < n; ++i)
        for (int m = 0; m < n; ++m)
            wt.set(m, i, v.get(i, m) * tv.get(b * n + i, m));
    dmp_vector x(n, 1);
    for (int i = 0; i < n; ++i)
        x.data[i] = 1.01 * lambda_min;
    wt.solve_rhs(x);
    for (int i = 0; i < n; ++i) {
        // C moves with the stored residue, so the next test needs no new StateEquations call.
        state_c.add(i, b * n + i, x.data[i]);
        int const e = static_cast<int>(element_index.get(i, i));
        double const old = residue_real.data[e * np + g];
        residue_real.data[e * np + g] = old + x.data[i];
        // The partner holds the same real residue and must follow to stay conjugate.
        if (g + 1 < np && residue_real.data[e * np + g + 1] == old)
            residue_real.data[e * np + g + 1] = old + x.data[i];
    }
}

// Repairs one band at most and returns 1, or 0 if none was found. New residues move the other
// crossings too, so the caller must test again before the next repair.
std::int32_t vector_fitting_analysis::do_passivity_compensation(dmp_vector const& crossings,
                                                                std::int32_t count) {
    auto compensate = [&](double lo, double hi) {
        double w = 0.0, lambda = 0.0;
        compute_maximum_violation(lo, hi, w, lambda);
        std::int32_t const g = compute_maximum_contribution_from_pole(lo, hi);
        perturb_residues(w, g);
    };
    int c = 0;
    double b = 0.0;
    for (int i = 0; i < count; ++i) {
        double const x = crossings.data[i];
        int const s = compute_slope_of_eigen_values(x);
        if (s == 0)
            continue;
        // A rising eigenvalue marks the upper end of a violation, a falling one the lower.
        // Crossings 5, 5, 3, 3 take c through 1, 2, 1, 0 with b = 5, and the band from 3 to 5 is
        // repaired.
        if (s > 0) {
            if (c == 0)
                b = x;
            ++c;
        } else {
            --c;
        }
        if (c == 0 && b - x > 0.005 * x) {
            compensate(x, b);
            return 1;
        }
    }
    // A violation that starts at DC has no crossing below it: look at the stretches between
    // the crossings, from 0 up, for one whose middle is not passive.
    std::vector<double> points(crossings.data, crossings.data + count);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    double lo = 0.0;
    for (double hi : points) {
        if (hi - lo > 0.005 * hi) {
            // An eigenvalue changes sign only at a crossing, so the middle speaks for the whole
            // stretch.
            RealPartAdmittance((lo + hi) / 2.0);
            dmp_matrix v;
            dmp_vector lambda(ports(), 1);
            conductance.calculate_sym_eig_vector(v, lambda);
            if (ports() > 0 && lambda.data[0] < 0.0) {
                compensate(lo, hi);
                return 1;
            }
        }
        lo = hi;
    }
    return 0;
}

// Ends with passive true once a test finds no crossing, and with false if no band can be repaired
// or crossings show up in all ten tests. Residues changed on the way stay changed.
void vector_fitting_analysis::check_passivity_and_compensate() {
    int const d = state_a.rows;
    dmp_vector crossings(std::max(d, 1), 1);
    for (int round = 0; round < 10; ++round) {
        std::int32_t count = 0;
        check_strict_passivity(crossings, &count);
        if (count == 0) {
            passive = true;
            return;
        }
        if (do_passivity_compensation(crossings, count) == 0) {
            passive = false;
            return;
        }
    }
    passive = false;
}

// Runs the test alone: the state matrices are rebuilt from the current poles, residues and
// constants, and no residue is altered.
void vector_fitting_analysis::check_passivity() {
    int const n = ports();
    int const d = num_poles * n;
    state_a.resize(d, d);
    state_b.resize(d, n);
    state_c.resize(n, d);
    state_d.resize(n, n);
    conductance.resize(n, n);
    conductance_eigenvalues.resize(n);
    dmp_vector kinds(num_poles, 1);
    calculate_complex_pole_index(kinds);
    StateEquations(kinds);
    dmp_vector crossings(std::max(d, 1), 1);
    std::int32_t count = 0;
    check_strict_passivity(crossings, &count);
    passive = count < 1;
}

} // namespace polefit
