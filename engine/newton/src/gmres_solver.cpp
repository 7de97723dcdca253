/*
 * Solves a linear system iteratively by GMRES, where the operator is either one matrix or a
 * weighted sum of compressed-row terms. gmres_init fixes the cycle lengths, copies the right-hand
 * side and sizes the scratch; a flow then builds a Krylov basis through precondition and apply,
 * solves a small triangular system and adds the combination to x. One flow orthogonalises by
 * Gram-Schmidt, the other by Householder reflections. Matrix products and solves use arrays whose
 * values start at index 1, while the basis and the dense vectors start at 0, hence the many
 * shifted copies. The scratch arrays are members shared by the products, so two solves on one
 * object must not overlap.
 */
#include "voltaic/newton/gmres_solver.h"

#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

namespace voltaic::solver {

namespace mx = voltaic::matrix;

namespace {

// Serves both as the floor for the tolerance and as the relative size under which a step of the
// Householder flow counts as no progress.
constexpr double csEpsilon = 2.220446049250313e-16; // 2^-52

double dot(double const* a, double const* b, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        s += a[i] * b[i];
    return s;
}

double norm(double const* a, std::size_t n) {
    return std::sqrt(dot(a, a, n));
}

// y = block^-1 rhs for the leading k x k block of h (column-major, leading dimension ld).
std::vector<double> solve_block(mx::dmp_matrix const& h, int k, double const* rhs) {
    // The solve works in place on this copy, so the caller's rotated right-hand side survives for
    // later steps. With k = 0 the result is empty and add_combination then adds nothing.
    std::vector<double> y(rhs, rhs + k);
    if (k == 0)
        return y;
    bool ok = false;
    mx::dmp_matrix block(h, k, ok);
    block.solve(y.data());
    return y;
}

// x += Z[:, 0..k-1] y.
void add_combination(double* x, mx::dmp_matrix const& z, std::vector<double> const& y,
                     std::size_t n) {
    // The length of y decides how many columns take part, so a cycle that stops early uses just
    // its leading columns.
    for (std::size_t j = 0; j < y.size(); ++j) {
        double const* col = z.get_colptr(static_cast<int>(j));
        double const c = y[j];
        for (std::size_t i = 0; i < n; ++i)
            x[i] += c * col[i];
    }
}

} // namespace

// Construction: the arguments, then gmres_init.

gmres_solver::gmres_solver(mx::matrix* a) : matrix(a), format(evGeneral) {
    // Without a right-hand side just the size is known; the flows return at once until set_rhs has
    // run gmres_init.
    set_matrix_size();
}

// A restart of 0 selects a single unrestarted cycle in gmres_init, which then also replaces the 0
// given for the maximum iterations.
gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs)
    : gmres_solver(a, b_rhs, 0, 0, 1e-6, nullptr, nullptr) {}

gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs)
    : gmres_solver(a, b_rhs, rs, 0, 1e-6, nullptr, nullptr) {}

gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs, std::uint64_t mi)
    : gmres_solver(a, b_rhs, rs, mi, 1e-6, nullptr, nullptr) {}

gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           double tol)
    : gmres_solver(a, b_rhs, rs, mi, tol, nullptr, nullptr) {}

// The guess is read from guess[1] to guess[n]; entry 0 is skipped like that of the right-hand
// side.
gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           double tol, double* guess)
    : matrix(a), rhs(b_rhs), initial_guess(guess), restart(rs), max_iterations(mi), tolerance(tol),
      format(evGeneral) {
    set_matrix_size();
    gmres_init();
}

gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           mx::matrix* left, mx::matrix* right)
    : gmres_solver(a, b_rhs, rs, mi, 1e-6, left, right) {}

gmres_solver::gmres_solver(mx::matrix* a, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           double tol, mx::matrix* left, mx::matrix* right)
    : matrix(a), rhs(b_rhs), restart(rs), max_iterations(mi), tolerance(tol),
      left_preconditioner(left), right_preconditioner(right), format(evGeneral) {
    set_matrix_size();
    gmres_init();
}

// The overloads on terms that take no cap use 10, which bounds the outer cycles when restarting
// and the inner steps otherwise.
gmres_solver::gmres_solver(term_list const& t, double* b_rhs, std::uint64_t rs, std::uint64_t mi)
    : gmres_solver(t, b_rhs, rs, mi, 1e-6, 10, nullptr, nullptr) {}

gmres_solver::gmres_solver(term_list const& t, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           std::uint64_t cap)
    : gmres_solver(t, b_rhs, rs, mi, 1e-6, cap, nullptr, nullptr) {}

gmres_solver::gmres_solver(term_list const& t, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           double tol, mx::matrix* left, mx::matrix* right)
    : gmres_solver(t, b_rhs, rs, mi, tol, 10, left, right) {}

gmres_solver::gmres_solver(term_list const& t, double* b_rhs, std::uint64_t rs, std::uint64_t mi,
                           double tol, std::uint64_t cap, mx::matrix* left, mx::matrix* right)
    : terms(t), rhs(b_rhs), restart(rs), max_iterations(mi), tolerance(tol), iteration_cap(cap),
      left_preconditioner(left), right_preconditioner(right), format(evIJAMat) {
    set_terms_size();
    gmres_init();
}

// Takes the system size from the caller instead of deriving it from the terms' row counts.
gmres_solver::gmres_solver(term_list const& t, std::uint64_t n, double* b_rhs, std::uint64_t rs,
                           std::uint64_t mi, double tol, std::uint64_t cap, mx::matrix* left,
                           mx::matrix* right)
    : terms(t), rhs(b_rhs), restart(rs), max_iterations(mi), tolerance(tol), iteration_cap(cap),
      left_preconditioner(left), right_preconditioner(right), format(evIJAMat), system_size(n) {
    gmres_init();
}

gmres_solver::~gmres_solver() = default;

void gmres_solver::set_matrix_size() {
    system_size = matrix != nullptr ? static_cast<std::uint64_t>(std::max(matrix->rows(), 0)) : 0;
}

// The system is as large as the largest term: terms of 5 and 8 rows give 8. At least one term is
// required.
void gmres_solver::set_terms_size() {
    std::uint64_t n = static_cast<std::uint64_t>(std::max(terms.at(0).second->rows, 0));
    for (auto const& [c, m] : terms)
        n = std::max<std::uint64_t>(n, static_cast<std::uint64_t>(std::max(m->rows, 0)));
    system_size = n;
}

// The first call runs the whole set-up. Later calls replace just b, so x and solution keep the
// previous result and the next solve starts from it. Entry 0 of the caller's array is overwritten
// with 0.
void gmres_solver::set_rhs(double* b_rhs) {
    rhs = b_rhs;
    if (!initialised_) {
        gmres_init();
        return;
    }
    rhs[0] = 0.0;
    b.copy_from_array(rhs + 1);
}

void gmres_solver::gmres_init() {
    if (rhs == nullptr)
        return; // a matrix alone: waits for set_rhs
    // Exactly one of the matrix and the term list is expected, with the format that matches it. A
    // mismatch is reported on the console and the set-up continues.
    bool const has_matrix = matrix != nullptr;
    bool const has_terms = !terms.empty();
    if (has_matrix == has_terms)
        std::cout << "Matrix format is problematic !" << std::endl;
    else if (has_matrix && format != evGeneral)
        std::cout << "Matrix format should be evGeneral !" << std::endl;
    else if (has_terms && format != evIJAMat)
        std::cout << "Matrix format should be evIJAMat !" << std::endl;

    // Keeps the tolerance within 2^-52 and 1 - 2^-52. At 1 or more, a zero starting vector, whose
    // relative residual is 1, would already pass as solved.
    if (tolerance < csEpsilon) {
        tolerance = csEpsilon;
        std::cout << "Too small tolerance for GMRES." << std::endl;
    } else if (tolerance >= 1.0) {
        tolerance = 0.9999999999999998;
        std::cout << "Too big tolerance for GMRES." << std::endl;
    }
    // These two belong to the row tests, limit = |b| * 0.001 + 1e-9, and are independent of the
    // tolerance given to the constructor.
    abs_tolerance = 1e-9;
    rel_tolerance = 0.001;

    std::uint64_t const n = system_size;
    // A restart equal to n is the same as none, since a full cycle already spans the whole space.
    if (restart != 0 && restart != n) {
        restarted = true;
        // With n = 100, restart 30 and a cap of 10 this gives min(10, 100 / 30 + 1) = 4 cycles of
        // 30 steps. The caller's maximum counts here when the cap is 0.
        outer_count =
            iteration_cap != 0 ? std::min(iteration_cap, n / restart + 1) : max_iterations;
        max_iterations = outer_count;
        // The cycle must not exceed n, because the Householder flow indexes vectors of length n by
        // the step number.
        if (restart > n) {
            std::cout << "Too many inner iterations of Restart" << std::endl;
            restart = n;
        }
        inner_count = restart;
    } else {
        // One cycle without restart: n = 100 and a cap of 10 give 10 inner steps. The caller's
        // maximum is overwritten.
        restarted = false;
        max_iterations = std::min(iteration_cap, n);
        outer_count = 1;
        inner_count = std::min(iteration_cap, n);
    }

    auto const rows_of = [](mx::matrix* m) { return static_cast<std::uint64_t>(m->rows()); };
    if (left_preconditioner != nullptr && rows_of(left_preconditioner) != n)
        std::cout << "L Preconditioner size mismatch" << std::endl;
    if (right_preconditioner != nullptr && rows_of(right_preconditioner) != n)
        std::cout << "R Preconditioner size mismatch" << std::endl;

    auto const ni = static_cast<int>(n);
    rhs[0] = 0.0;
    b.resize(ni);
    b.copy_from_array(rhs + 1);
    r.resize(ni);
    x.resize(ni);
    work.assign(n + 1, 0.0);
    solution.assign(n + 1, 0.0);
    // The guess goes into both x and solution: the flows update x, but gmres_residue() reads
    // solution.
    if (initial_guess != nullptr) {
        x.copy_from_array(initial_guess + 1);
        std::copy(initial_guess + 1, initial_guess + 1 + n, solution.begin() + 1);
    }

    // Scratch of the products: the compressed-row products write every entry up to the size
    // their matrix was built for, the preconditioners up to their own row count.
    std::size_t length = n + 1;
    for (auto const& t : terms)
        length = std::max<std::size_t>(length, t.second->size);
    for (auto* m : {matrix, left_preconditioner, right_preconditioner})
        if (m != nullptr)
            length = std::max<std::size_t>(length, static_cast<std::size_t>(m->rows()) + 1);
    in_.assign(length, 0.0);
    out_.assign(length, 0.0);
    term_.assign(length, 0.0);
    initialised_ = true;
}

// Computes y = A v on entries 1 to n and leaves y[0] alone. The product goes through scratch
// arrays because a matrix may be larger than the system.
void gmres_solver::apply(double const* v, double* y) {
    std::uint64_t const n = system_size;
    if (format == evGeneral) {
        if (matrix == nullptr)
            return;
        std::copy(v + 1, v + 1 + n, in_.begin() + 1);
        in_[0] = 0.0;
        matrix->multiply_vector(in_.data(), out_.data());
        std::copy(out_.begin() + 1, out_.begin() + 1 + static_cast<std::ptrdiff_t>(n), y + 1);
    } else if (format == evIJAMat) {
        std::copy(v + 1, v + 1 + n, in_.begin() + 1);
        in_[0] = 0.0;
        // The terms accumulate into y, so it has to start at zero. With coefficients 2 and 0.5 and
        // row products 3 and 4, the row ends at 6 + 2 = 8.
        std::fill(y + 1, y + 1 + n, 0.0);
        for (auto const& [c, m] : terms) {
            m->vector_product(in_.data(), term_.data());
            for (std::uint64_t i = 1; i <= n; ++i)
                y[i] += c * term_[i];
        }
    }
}

// Wraps apply for dense vectors with arrays of its own, so the member scratch of a running flow is
// touched only inside apply. An unknown format leaves out unchanged.
void gmres_solver::gmres_mat_vec_product(mx::dmp_vector const& in, mx::dmp_vector& out) {
    if (format != evGeneral && format != evIJAMat)
        return;
    std::vector<double> v(system_size + 1, 0.0), y(system_size + 1, 0.0);
    in.copy_to_array(v.data() + 1);
    apply(v.data(), y.data());
    out.copy_from_array(y.data() + 1);
}

// Solves with one preconditioner, or copies the input when there is none. The buffer covers the
// larger of the two sizes; entries past the system size start at 0.
void gmres_solver::gmres_precondi(mx::dmp_vector const& in, mx::matrix* m, mx::dmp_vector& out) {
    if (m == nullptr) {
        out.copy_from(in);
        return;
    }
    std::vector<double> v(
        std::max<std::size_t>(system_size, static_cast<std::size_t>(m->rows())) + 1, 0.0);
    in.copy_to_array(v.data() + 1);
    if (m->state != mx::matrix::Factorized)
        m->lu();
    m->solve(v.data());
    out.copy_from_array(v.data() + 1);
}

// The combined preconditioner on dense arrays from 0: the left, then the right.
void gmres_solver::precondition(double const* in, double* out) {
    // Both factors act between the basis vector and A, so the flows solve A M^-1 u = b and their
    // residual norms are those of the unpreconditioned system. A null factor is skipped.
    std::uint64_t const n = system_size;
    std::copy(in, in + n, out);
    for (auto* m : {left_preconditioner, right_preconditioner}) {
        if (m == nullptr)
            continue;
        in_[0] = 0.0;
        std::copy(out, out + n, in_.begin() + 1);
        // Factorisation happens on first use; a preconditioner that is already factorised costs
        // just the solve at each step.
        if (m->state != mx::matrix::Factorized)
            m->lu();
        m->solve(in_.data());
        std::copy(in_.begin() + 1, in_.begin() + 1 + static_cast<std::ptrdiff_t>(n), out);
    }
}

// Reads solution, not x, so refresh_solution has to follow every change of x before this is
// called.
void gmres_solver::gmres_residue() {
    gmres_residue(solution.data());
}

// Leaves b - A v in r, using work for the product; v holds its values from index 1. For b = 5 and
// a product of 3 the entry is -(3 - 5) = 2.
void gmres_solver::gmres_residue(double const* v) {
    apply(v, work.data());
    for (std::uint64_t i = 0; i < system_size; ++i)
        r.data[i * r.stride] = -(work[i + 1] - b.data[i * b.stride]);
}

void gmres_solver::refresh_solution() {
    solution[0] = 0.0;
    x.copy_to_array(solution.data() + 1);
}

// Finds c and s so that c*a + s*bb is the length of (a, bb) and c*bb - s*a is 0. For a = 3, bb =
// 4: t = 0.75, s = 0.8, c = 0.6, giving 5 and 0. Dividing the smaller by the larger magnitude
// keeps t within 1, so its square cannot overflow.
void gmres_solver::gmres_rotmat(double a, double bb, double& c, double& s) {
    if (bb == 0.0) {
        c = 1.0;
        s = 0.0;
    } else if (std::fabs(bb) > std::fabs(a)) {
        double const t = a / bb;
        s = 1.0 / std::sqrt(1.0 + t * t);
        c = t * s;
    } else {
        double const t = bb / a;
        c = 1.0 / std::sqrt(1.0 + t * t);
        s = t * c;
    }
}

// Every row must pass by itself: with b = 2 the limit is 0.002 + 1e-9. The comparison is negated
// so that a NaN residual fails the test.
bool gmres_solver::row_base_tol_eval() const {
    for (int i = 0; i < r.size; ++i)
        if (!(std::fabs(r.data[i * r.stride]) <=
              std::fabs(b.data[i * b.stride]) * rel_tolerance + abs_tolerance))
            return false;
    return true;
}

// The same limits applied to whole-vector norms, so a poor row can be hidden by a large b
// elsewhere. A NaN norm yields false.
bool gmres_solver::norm_base_tol_eval() const {
    return r.norm2() <= abs_tolerance + rel_tolerance * b.norm2();
}

void gmres_solver::gmres_flow() {
    rotation_flow(false);
}

void gmres_solver::gmres_flow_2() {
    rotation_flow(true);
}

// Restarted GMRES with Gram-Schmidt and Givens rotations. row_tests replaces the relative
// tolerance by the row limits at the start and after each cycle, and by the same limits on the
// norm inside a cycle.
void gmres_solver::rotation_flow(bool row_tests) {
    if (!initialised_)
        return;
    auto const n = static_cast<std::size_t>(system_size);
    auto const m = static_cast<std::size_t>(inner_count);
    auto const mi = static_cast<int>(m);
    // Errors are relative to this norm. For a zero right-hand side 1 stands in, which avoids a
    // division by 0 and makes the error the absolute residual.
    double beta_b = b.norm2();
    if (beta_b == 0.0)
        beta_b = 1.0;

    // A starting point that already passes is kept. Leaving here also means an exact start never
    // reaches the division by a zero residual norm below.
    gmres_residue();
    error = r.norm2() / beta_b;
    if (row_tests ? row_base_tol_eval() : tolerance > error)
        return;

    // v holds the orthonormal basis, z the preconditioned columns and h the projected matrix.
    // Keeping z costs n values per step but lets x be updated without applying the preconditioners
    // again.
    mx::dmp_matrix v(static_cast<int>(n), mi + 1);
    mx::dmp_matrix z(static_cast<int>(n), mi + 1);
    mx::dmp_matrix h(mi + 1, std::max(mi, 1));
    std::vector<double> cs(m, 0.0), sn(m, 0.0), g(m + 1, 0.0), w(n, 0.0);
    auto const converged = [&](std::uint64_t k, std::uint64_t j) {
        status = 0;
        outer_at_exit = k;
        inner_at_exit = j;
        std::cout << "GMRES solver is converged at " << k + 1 << "(" << j + 1 << ") with error "
                  << error << "." << std::endl;
    };

    for (std::uint64_t k = 0; k < outer_count; ++k) {
        gmres_residue();
        double const beta = r.norm2();
        double* v0 = v.get_colptr(0);
        for (std::size_t i = 0; i < n; ++i)
            v0[i] = r.data[i * r.stride] / beta;
        // The projected right-hand side is beta times the first unit vector, because the first
        // basis vector is the scaled residual.
        std::fill(g.begin(), g.end(), 0.0);
        g[0] = beta;

        for (std::size_t j = 0; j < m; ++j) {
            auto const jj = static_cast<int>(j);
            double* zj = z.get_colptr(jj);
            precondition(v.get_colptr(jj), zj);
            std::copy(zj, zj + n, in_.begin() + 1);
            in_[0] = 0.0;
            apply(in_.data(), out_.data());
            std::copy(out_.begin() + 1, out_.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                      w.begin());
            // Each coefficient is taken from w after the earlier projections have been removed,
            // which loses less orthogonality to rounding than projecting the original w.
            for (std::size_t i = 0; i <= j; ++i) {
                double const* vi = v.get_colptr(static_cast<int>(i));
                double const hij = dot(w.data(), vi, n);
                h.set(static_cast<int>(i), jj, hij);
                for (std::size_t q = 0; q < n; ++q)
                    w[q] -= hij * vi[q];
            }
            double const hnext = norm(w.data(), n);
            h.set(jj + 1, jj, hnext);
            double* vnext = v.get_colptr(jj + 1);
            // If hnext is 0 this column is unusable, but the rotation then has s = 0, the estimate
            // becomes 0 and the loop ends before the column is read.
            for (std::size_t q = 0; q < n; ++q)
                vnext[q] = w[q] / hnext;
            // The new column first goes through the earlier rotations in their original order; the
            // rotation for this step must be computed from the result.
            for (std::size_t i = 0; i < j; ++i) {
                auto const ii = static_cast<int>(i);
                double const a = h.get(ii, jj);
                double const c = h.get(ii + 1, jj);
                h.set(ii, jj, cs[i] * a + sn[i] * c);
                h.set(ii + 1, jj, cs[i] * c - sn[i] * a);
            }
            gmres_rotmat(h.get(jj, jj), h.get(jj + 1, jj), cs[j], sn[j]);
            // g[j + 1] has to be set before g[j] is overwritten. With g[j] = 10, c = 0.6 and s =
            // 0.8 they become -8 and 6, and 8 is the new residual norm, known without forming x.
            g[j + 1] = -sn[j] * g[j];
            g[j] = cs[j] * g[j];
            h.set(jj, jj, cs[j] * h.get(jj, jj) + sn[j] * h.get(jj + 1, jj));
            h.set(jj + 1, jj, 0.0);
            error = std::fabs(g[j + 1]) / beta_b;
            // Single rows are unknown until x is formed, so within a cycle the row variant can
            // test just the norm.
            bool const done = row_tests
                                  ? std::fabs(g[j + 1]) <= rel_tolerance * beta_b + abs_tolerance
                                  : tolerance >= error;
            if (done) {
                auto const y = solve_block(h, jj + 1, g.data());
                add_combination(x.data, z, y, n);
                refresh_solution();
                converged(k, j);
                return;
            }
        }
        // The cycle ran out of steps: its best combination still goes into x, and the next cycle
        // starts from there.
        if (m > 0) {
            auto const y = solve_block(h, mi, g.data());
            add_combination(x.data, z, y, n);
            refresh_solution();
        }
        // Decides on the residual of the actual solution rather than on the rotated estimate,
        // which can drift from it.
        gmres_residue();
        error = r.norm2() / beta_b;
        if (row_tests ? row_base_tol_eval() : tolerance >= error) {
            converged(k, m > 0 ? m - 1 : 0);
            return;
        }
    }
    status = 1;
    outer_at_exit = max_iterations;
    inner_at_exit = m;
    std::cout << "GMRES solver cannot be converged at " << max_iterations << "(" << m
              << ") with error " << error << "." << std::endl;
}

// GMRES with the basis held as Householder reflections. It also confirms convergence on real
// residuals, detects stagnation and remembers the best iterate. status ends as 0 for converged, 1
// for not converged and 3 for stagnated.
void gmres_solver::gmres_householder_flow() {
    if (!initialised_)
        return;
    auto const n = static_cast<std::size_t>(system_size);
    auto const m = static_cast<std::size_t>(inner_count);
    auto const mi = static_cast<int>(m);
    // A zero right-hand side has the exact solution 0, whatever the starting guess.
    double const beta_b = b.norm2();
    if (beta_b == 0.0) {
        std::fill(x.data, x.data + n, 0.0);
        refresh_solution();
        status = 0;
        outer_at_exit = inner_at_exit = 0;
        return;
    }
    status = 1;
    std::vector<double> x_min(x.data, x.data + n), x_m(n, 0.0);
    // Limits the steps taken after the estimate first passes while the real residual does not: n =
    // 200 gives min(5, 4) = 4. Below n = 50 it is 0, and the first failed check already ends the
    // run.
    std::uint64_t max_more_steps = std::min<std::uint64_t>(5, system_size / 50);
    if (system_size >= max_iterations)
        max_more_steps = std::min(max_more_steps, system_size - max_iterations);
    gmres_residue();
    double rho = r.norm2();
    if (rho <= tolerance * beta_b) {
        status = 0;
        outer_at_exit = inner_at_exit = 0;
        error = rho / beta_b;
        return;
    }
    double const tol_b = tolerance * beta_b;
    double rho_min = rho;
    std::uint64_t stagnation = 0;
    std::uint64_t extra_steps = 0;
    bool have_trial = false;
    std::uint64_t best_outer = 0;
    std::uint64_t best_inner = 0;

    mx::dmp_matrix u_vecs(static_cast<int>(n), mi + 1);
    mx::dmp_matrix rr(std::max(mi, 1), std::max(mi, 1));
    mx::dmp_matrix z(static_cast<int>(n), mi + 1);
    std::vector<double> cs(m, 0.0), sn(m, 0.0), w(m + 1, 0.0), u(n, 0.0), v(n, 0.0);
    bool converged = false;

    // v <- v - 2 (U_i . v) U_i
    auto const reflect = [&](std::size_t i) {
        // Acts on the captured v and relies on U_i having unit length. A reflection is its own
        // inverse, so the same code serves both directions.
        double const* ui = u_vecs.get_colptr(static_cast<int>(i));
        double const f = 2.0 * dot(ui, v.data(), n);
        for (std::size_t q = 0; q < n; ++q)
            v[q] -= f * ui[q];
    };
    auto const residual_of = [&](std::vector<double> const& iterate) {
        // Leaves solution untouched but overwrites r, in_ and work, so r holds the trial's
        // residual until it is computed again.
        std::vector<double>& arr = in_;
        arr[0] = 0.0;
        std::copy(iterate.begin(), iterate.end(), arr.begin() + 1);
        apply(arr.data(), work.data());
        for (std::size_t i = 0; i < n; ++i)
            r.data[i * r.stride] = b.data[i * b.stride] - work[i + 1];
        return r.norm2();
    };

    // Each cycle expects r to hold the residual of the current x, from the start above or from the
    // end of the previous cycle.
    for (std::uint64_t k = 0; k < outer_count && !converged && status != 3; ++k) {
        for (std::size_t i = 0; i < n; ++i)
            u[i] = r.data[i * r.stride];
        double beta = r.norm2();
        // beta takes the sign of the first entry so that the addition cannot cancel. For r = (3,
        // 4), beta is 5 and u is (8, 4); the reflection turns r into (-5, 0), hence w[0] = -beta.
        if (!(r.data[0] >= 0.0))
            beta = -beta;
        u[0] += beta;
        double const un = norm(u.data(), n);
        for (auto& e : u)
            e /= un;
        std::copy(u.begin(), u.end(), u_vecs.get_colptr(0));
        std::fill(w.begin(), w.end(), 0.0);
        w[0] = -beta;
        bool best_in_cycle = false;
        std::size_t steps = 0;
        std::size_t last_step = m;

        for (std::size_t j = 0; j < m; ++j) {
            auto const jj = static_cast<int>(j);
            steps = j + 1;
            double const* uj = u_vecs.get_colptr(jj);
            // Builds basis vector j from the reflections: first reflection j applied to unit
            // vector j, written out directly, then the earlier ones from j - 1 down to 0.
            // Normalising afterwards curbs rounding drift.
            for (std::size_t q = 0; q < n; ++q)
                v[q] = -2.0 * uj[j] * uj[q];
            v[j] += 1.0;
            for (std::size_t i = j; i-- > 0;)
                reflect(i);
            double const vn = norm(v.data(), n);
            for (auto& e : v)
                e /= vn;

            double* zj = z.get_colptr(jj);
            precondition(v.data(), zj);
            in_[0] = 0.0;
            std::copy(zj, zj + n, in_.begin() + 1);
            apply(in_.data(), out_.data());
            std::copy(out_.begin() + 1, out_.begin() + 1 + static_cast<std::ptrdiff_t>(n),
                      v.begin());
            // The product is taken into the reflected coordinates, so the order here is ascending,
            // the reverse of the one that built the basis vector.
            for (std::size_t i = 0; i <= j; ++i)
                reflect(i);

            // On step n nothing lies below the diagonal, so no further reflection is needed.
            if (j + 1 < n) {
                std::copy(v.begin(), v.end(), u.begin());
                // Clearing the leading j + 1 entries makes the new reflection leave them alone,
                // which keeps the finished part of the column valid.
                std::fill(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(j + 1), 0.0);
                double alpha = norm(u.data(), n);
                if (alpha != 0.0) {
                    if (!(v[j + 1] >= 0.0))
                        alpha = -alpha;
                    u[j + 1] += alpha;
                    double const nn = norm(u.data(), n);
                    for (auto& e : u)
                        e /= nn;
                    std::copy(u.begin(), u.end(), u_vecs.get_colptr(jj + 1));
                    // The effect of the new reflection on v is known, -alpha followed by zeros, so
                    // it is written instead of computed.
                    v[j + 1] = -alpha;
                    std::fill(v.begin() + static_cast<std::ptrdiff_t>(j + 2), v.end(), 0.0);
                }
            }
            for (std::size_t i = 0; i < j; ++i) {
                double const a = v[i];
                double const c = v[i + 1];
                v[i] = cs[i] * a + sn[i] * c;
                v[i + 1] = cs[i] * c - sn[i] * a;
            }
            // Rotates the subdiagonal entry away: 3 and 4 become 5 and 0. On step n this is
            // skipped and w[j + 1] is still 0 from the fill, so the estimate is 0 and the real
            // residual gets checked.
            if (j + 1 < n) {
                double const rho_r = std::sqrt(v[j] * v[j] + v[j + 1] * v[j + 1]);
                cs[j] = v[j] / rho_r;
                sn[j] = v[j + 1] / rho_r;
                w[j + 1] = -sn[j] * w[j];
                w[j] = cs[j] * w[j];
                v[j] = rho_r;
                v[j + 1] = 0.0;
            }
            for (std::size_t i = 0; i < m; ++i)
                rr.set(static_cast<int>(i), jj, v[i]);
            rho = std::fabs(w[j + 1]);

            // Forming a trial solution costs an extra product, so it waits until the estimate
            // passes or progress stalls. After the first trial every step makes one.
            if (rho <= tol_b || stagnation > 2 || extra_steps > 0) {
                double x_norm = 0.0;
                if (!have_trial) {
                    auto const y = solve_block(rr, jj + 1, w.data());
                    std::vector<double> d(n, 0.0);
                    add_combination(d.data(), z, y, n);
                    x_norm = norm(x.data, n);
                    stagnation = norm(d.data(), n) < csEpsilon * x_norm ? stagnation + 1 : 0;
                    for (std::size_t q = 0; q < n; ++q)
                        x_m[q] = x.data[q] + d[q];
                    have_trial = true;
                } else {
                    // Extends the previous trial by one column instead of solving again. For R =
                    // (2 1; 0 4) and w = (6, 8) the old coefficient is 3; eta = 2 and q = 0.5 give
                    // changes -1 and 2, so the coefficients become 2 and 2, as a full solve would
                    // give.
                    std::vector<double> col(j, 0.0);
                    for (std::size_t i = 0; i < j; ++i)
                        col[i] = rr.get(static_cast<int>(i), jj);
                    auto q = solve_block(rr, jj, col.data());
                    double const eta = w[j] / rr.get(jj, jj);
                    std::vector<double> coef(j + 1, 0.0);
                    // The norm of the coefficient changes stands for the size of the update, which
                    // saves forming the update vector.
                    double sq = eta * eta;
                    for (std::size_t i = 0; i < j; ++i) {
                        coef[i] = -eta * q[i];
                        sq += coef[i] * coef[i];
                    }
                    coef[j] = eta;
                    x_norm = norm(x_m.data(), n);
                    stagnation = std::sqrt(sq) < csEpsilon * x_norm ? stagnation + 1 : 0;
                    add_combination(x_m.data(), z, coef, n);
                }
                // From here rho is the real residual norm, replacing the estimate in the
                // comparisons that follow.
                rho = residual_of(x_m);
                if (rho <= tol_b) {
                    std::copy(x_m.begin(), x_m.end(), x.data);
                    refresh_solution();
                    status = 0;
                    outer_at_exit = k;
                    inner_at_exit = j;
                    converged = true;
                    last_step = j;
                    break;
                }
                if (rho <= rho_min) {
                    x_min = x_m;
                    rho_min = rho;
                    best_outer = k;
                    best_inner = j;
                    best_in_cycle = true;
                }
                // A stall noticed before the first extra step is forgiven once, so the extra steps
                // get a chance to make progress.
                if (stagnation > 2 && extra_steps == 0)
                    stagnation = 0;
                ++extra_steps;
                if (extra_steps >= max_more_steps) {
                    std::cout << "gmres solver with too small tolerance ..." << std::endl;
                    status = 3;
                    outer_at_exit = k;
                    inner_at_exit = j;
                    last_step = j;
                    break;
                }
            }
            if (rho <= rho_min) {
                rho_min = rho;
                best_outer = k;
                best_inner = j;
                best_in_cycle = true;
            }
            if (stagnation > 2) {
                status = 3;
                last_step = j;
                break;
            }
        }

        if (!converged) {
            // Uses the columns up to the best step of this cycle, so a best_inner of 4 takes 5, or
            // all steps taken when none improved on the minimum.
            std::size_t const p = best_in_cycle ? static_cast<std::size_t>(best_inner) + 1 : steps;
            auto const y = solve_block(rr, static_cast<int>(p), w.data());
            add_combination(x.data, z, y, n);
            refresh_solution();
            x_min.assign(x.data, x.data + n);
            // Gives the real residual for the checks below and leaves r ready for the next cycle.
            gmres_residue();
            rho = r.norm2();
        }
        if (rho <= rho_min) {
            x_min.assign(x.data, x.data + n);
            rho_min = rho;
            best_outer = k;
            best_inner = last_step > 0 ? last_step - 1 : 0;
        }
        if (status == 3)
            break;
        if (!converged && rho <= tol_b) {
            status = 0;
            outer_at_exit = k;
            inner_at_exit = last_step;
            converged = true;
        }
    }

    error = rho / beta_b;
    if (status == 0) {
        std::cout << "GMRES solver is converged at " << outer_at_exit + 1 << "("
                  << inner_at_exit + 1 << ") with error " << error << "." << std::endl;
        return;
    }
    // Without convergence the caller gets the kept iterate in both x and solution, with the exit
    // counters at the recorded best step.
    std::copy(x_min.begin(), x_min.end(), x.data);
    refresh_solution();
    outer_at_exit = best_outer;
    inner_at_exit = best_inner;
    std::cout << "GMRES solver cannot be converged with minimum error " << error << " at "
              << best_outer + 1 << "(" << best_inner + 1 << ")." << std::endl;
    std::cout << (status == 3 ? "Gmres solver is in State of Stagnated."
                              : "Gmres solver is in State of NonConverged.")
              << std::endl;
}

// Solves by factorisation instead of iteration. For the term format, m is cleared and rebuilt from
// the terms with their coefficients, so its earlier contents are lost, and v is solved in place.
void gmres_solver::gmres_direct_solve(double* v, mx::matrix& m) {
    if (format == evIJAMat) {
        m.clear();
        for (auto const& [c, t] : terms) {
            t->map(m);
            t->load(c);
        }
        if (m.state <= 2)
            m.lu();
        m.solve(v);
    } else if (format == evGeneral) {
        if (m.state <= 2)
            m.lu();
        m.solve(rhs);
    } else {
        std::cout << "----- Format is incorrect!" << std::endl;
    }
}

void gmres_solver::gmres_dense_mat_solve(mx::dmp_matrix& d, mx::dmp_vector const& in,
                                         mx::dmp_vector& out) {
    // The dense solve overwrites its argument, so it runs on a copy and the input stays intact.
    out.copy_from(in);
    d.solve_rhs(out);
}

// Both bounds are inclusive and count from 0: first = 2 and last = 3 clear two entries. When first
// exceeds last, out is a plain copy.
void gmres_solver::gmres_clear_vec(mx::dmp_vector& out, mx::dmp_vector const& in, int first,
                                   int last) {
    out.copy_from(in);
    for (int i = first; i <= last; ++i)
        out.data[i * out.stride] = 0.0;
}

// The heading depends on the status left by the last flow; the values come from x and are numbered
// from 0.
void gmres_solver::gmres_print_sol() const {
    if (status != 0)
        std::cout << "GMRES solver cannot find an accurate solution. The approximate solution is:"
                  << std::endl;
    else
        std::cout << "GMRES solver has the solution: " << std::endl;
    for (int i = 0; i < x.size; ++i)
        std::cout << "sol[" << i << "] = " << x.data[i * x.stride] << std::endl;
}

} // namespace voltaic::solver
