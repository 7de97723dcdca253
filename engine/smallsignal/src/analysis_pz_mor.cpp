// The reduced-order solver of the pole-zero analysis: an orthonormal Krylov basis of G^-1 C
// started at G^-1 b, and the poles and zeros of the pencils projected onto it. Only G is ever
// factored; each Krylov step costs two store products and one pair of triangular solves.
#include "voltaic/smallsignal/analysis_pz.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/dmp_vector.h"
#include "voltaic/matrix/sparse.h"
#include "voltaic/solver/circuit.h"

#include "osprey/mem_info.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltaic::analysis {

namespace {

// The Krylov iteration ends when a new direction is this short after orthogonalisation.
constexpr double csBreakdown = 1e-20;
// Below this ratio of the orthogonalised to the original length the vector is
// orthogonalised once more (the first pass lost too many digits).
constexpr double csReorthogonalise = 0.001;

// y = (a + b) x over node indices 1..n-1; x[0] is not read.
void product(matrix::ija& a, matrix::ija& b, double* x, std::vector<double>& y,
             std::vector<double>& work) {
    std::fill(y.begin(), y.end(), 0.0);
    std::fill(work.begin(), work.end(), 0.0);
    a.vector_product(x, y.data());
    b.vector_product(x, work.data());
    for (std::size_t i = 1; i < y.size(); ++i)
        y[i] += work[i];
}

// w -= (v_i . w) v_i for the columns 0..k of the basis.
void orthogonalise(matrix::dmp_matrix const& basis, std::uint64_t k, std::vector<double>& w) {
    auto const rows = static_cast<std::size_t>(basis.rows);
    for (std::uint64_t i = 0; i <= k; ++i) {
        double const* v = basis.get_colptr(static_cast<int>(i));
        double dot = 0.0;
        for (std::size_t r = 0; r < rows; ++r)
            dot += v[r] * w[r];
        for (std::size_t r = 0; r < rows; ++r)
            w[r] -= dot * v[r];
    }
}

double norm2(std::vector<double> const& w) {
    double s = 0.0;
    for (double x : w)
        s += x * x;
    return std::sqrt(s);
}

void scale(std::vector<double>& w, double f) {
    for (double& x : w)
        x *= f;
}

} // namespace

bool analysis_pz::mor_solver() {
    // A negative size is taken as 0: no Krylov step, so no pole and no zero.
    auto const m = static_cast<std::uint64_t>(std::max(0, parameters.get_int(evPzromsize)));
    // The basis is (N - 1) x (m + 1) and the bordered pencils (m + 1)^2 each: sized first.
    std::uint64_t const n = engine_circuit()->num_nodes();
    long double const basis =
        static_cast<long double>(n) * static_cast<long double>(m + 1) * sizeof(double);
    std::uint64_t const physical = osprey::mem_info::physical_memory();
    if (physical != 0 && basis + static_cast<long double>(dense_bytes(m + 1)) >
                             static_cast<long double>(physical / 2)) {
        glStdoutStr.output("----- Dense G matrix is too large. Memory allocation failure\n");
        return false;
    }
    std::uint64_t const q = generate_projection_matrix(m);
    std::string const out = selector(evPzout);
    if (out == "pol" || out == "bot") {
        std::size_t const from = poles.size();
        mor_pole_solver(poles, q);
        map_roots(poles, from);
        num_poles = poles.size();
    }
    if (out == "zer" || out == "bot") {
        std::size_t const from = zeros.size();
        mor_zero_solver(zeros, q);
        map_roots(zeros, from);
        num_zeros = zeros.size();
    }
    if (out == "bot")
        return qz_const_factor();
    return true;
}

std::uint64_t analysis_pz::generate_projection_matrix(std::uint64_t m) {
    solver::circuit& c = *engine_circuit();
    std::uint64_t const n = c.num_nodes();
    std::size_t const rows = n > 0 ? static_cast<std::size_t>(n - 1) : 0;
    projection.resize(static_cast<int>(rows), static_cast<int>(m + 1));
    std::vector<double> w(rows, 0.0);

    // Factor G alone, in the order the complex set-up chose when it still serves.
    matrix::bsmp& g = c.system_matrix;
    spSetReal(g.get_frame());
    auto load_g = [&] {
        g.clear();
        g.strip_fills();
        c.ija_linear_static.load();
        c.ija_nonlinear_static.load();
    };
    load_g();
    if (g.factorize() == 2) {
        load_g();
        (void)g.order_and_factorize();
        c.map_jacobian(g);
    }

    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    std::vector<double> work(static_cast<std::size_t>(n), 0.0);
    x[in_pos] = 1.0;
    x[in_neg] = -1.0;
    x[0] = 0.0;
    g.solve(x.data());
    std::copy(x.begin() + 1, x.end(), w.begin());
    double const start = norm2(w);
    if (start > 0.0)
        scale(w, 1.0 / start);
    std::copy(w.begin(), w.end(), projection.get_colptr(0));
    if (m == 0)
        return 0;

    for (std::uint64_t k = 0;; ++k) {
        double const* v = projection.get_colptr(static_cast<int>(k));
        x[0] = 0.0;
        std::copy(v, v + rows, x.begin() + 1);
        product(c.ija_linear_dynamic, c.ija_nonlinear_dynamic, x.data(), y, work);
        y[0] = 0.0;
        g.solve(y.data());
        std::copy(y.begin() + 1, y.end(), w.begin());
        double const h0 = norm2(w);
        orthogonalise(projection, k, w);
        double const s = norm2(w);
        if (!(s >= csBreakdown))
            return k + 1;
        scale(w, 1.0 / s);
        if (s / h0 < csReorthogonalise) {
            orthogonalise(projection, k, w);
            double const again = norm2(w);
            if (again > 0.0)
                scale(w, 1.0 / again);
        }
        std::copy(w.begin(), w.end(), projection.get_colptr(static_cast<int>(k + 1)));
        if (k + 1 == m)
            return m;
    }
}

namespace {

// r = V' (a + b) V over the first p columns of the basis.
void project(matrix::ija& a, matrix::ija& b, matrix::dmp_matrix const& basis, int p,
             matrix::dmp_matrix& r, std::uint64_t n) {
    matrix::dmp_matrix w(basis.rows, p);
    std::vector<double> x(static_cast<std::size_t>(n), 0.0);
    std::vector<double> y(static_cast<std::size_t>(n), 0.0);
    std::vector<double> work(static_cast<std::size_t>(n), 0.0);
    auto const rows = static_cast<std::size_t>(basis.rows);
    for (int i = 0; i < p; ++i) {
        double const* v = basis.get_colptr(i);
        x[0] = 0.0;
        std::copy(v, v + rows, x.begin() + 1);
        product(a, b, x.data(), y, work);
        std::copy(y.begin() + 1, y.end(), w.get_colptr(i));
    }
    matrix::dmp_matrix const v(basis, 0, 0, basis.rows, p);
    r.resize(p, p);
    r.transpose_mult_matrix(v, w);
}

// The eigenvalues of the pencil (g, c) by the method, in the dense solver's raw form. QZ runs
// without balancing: the projected pencils are graded (V' G V spans the conductances of the
// slowest to the fastest mode the basis reaches), and the balancing's scaling of such a pencil
// cost the lowest poles of a 2000-section ladder 5e-4 of their value at 500 Krylov steps,
// against 1e-10 unbalanced.
void pencil_eigenvalues(std::string const& method, matrix::dmp_matrix& g, matrix::dmp_matrix& c,
                        std::vector<std::complex<double>>& values) {
    if (g.rows == 0)
        return;
    if (method == "qz") {
        (void)g.calculate_qz_eig_value(c, values, false);
    } else if (method == "qr") {
        (void)g.solve_mrhs(c);
        (void)c.calculate_eig_value(values);
    } else if (method == "q2") {
        (void)c.calculate_qz_eig_value(g, values, false);
    }
}

} // namespace

void analysis_pz::mor_pole_solver(std::vector<cplx>& values, std::uint64_t q) {
    solver::circuit& c = *engine_circuit();
    auto const m = static_cast<std::uint64_t>(std::max(0, parameters.get_int(evPzromsize)));
    int const p = static_cast<int>(std::min(q, m + 1));
    if (p == 0)
        return;
    matrix::dmp_matrix gr;
    matrix::dmp_matrix cr;
    project(c.ija_linear_static, c.ija_nonlinear_static, projection, p, gr, c.num_nodes());
    project(c.ija_linear_dynamic, c.ija_nonlinear_dynamic, projection, p, cr, c.num_nodes());
    pencil_eigenvalues(parameters.get_str(evMethod).substr(0, 2), gr, cr, values);
}

void analysis_pz::mor_zero_solver(std::vector<cplx>& values, std::uint64_t q) {
    solver::circuit& c = *engine_circuit();
    auto const m = static_cast<std::uint64_t>(std::max(0, parameters.get_int(evPzromsize)));
    int const p = static_cast<int>(std::min(q, m + 1));
    matrix::dmp_matrix gr;
    matrix::dmp_matrix cr;
    if (p > 0) {
        project(c.ija_linear_static, c.ija_nonlinear_static, projection, p, gr, c.num_nodes());
        project(c.ija_linear_dynamic, c.ija_nonlinear_dynamic, projection, p, cr, c.num_nodes());
    }
    matrix::dmp_matrix ga(p + 1, p + 1);
    matrix::dmp_matrix ca(p + 1, p + 1);
    // Entry of basis column j at node index k (0 for ground).
    auto basis = [this](std::uint64_t k, int j) {
        return k == 0 ? 0.0 : projection.get(static_cast<int>(k - 1), j);
    };
    for (int i = 0; i < p; ++i) {
        for (int j = 0; j < p; ++j) {
            ga.set(i, j, gr.get(i, j));
            ca.set(i, j, cr.get(i, j));
        }
        ga.set(i, p, basis(in_pos, i) - basis(in_neg, i));
        ga.set(p, i, -basis(out_pos, i) + basis(out_neg, i));
    }
    pencil_eigenvalues(parameters.get_str(evMethod).substr(0, 2), ga, ca, values);
}

} // namespace voltaic::analysis
