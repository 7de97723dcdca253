/*
 * Drives the solver matrix behind jacobian: clears it, factors it and solves in place, so a vector
 * goes in as the right-hand side and comes out as the solution. These vectors count from 1. When
 * factor_mode is 2, the solves skip the factorization and use the matrix as it stands. A second
 * path finds poles and must run in order: qr_val_mat fills the eigenvalues and vectors,
 * extract_complex_poles picks pairs from them, and compute_residues uses those pairs and
 * overwrites the vectors.
 */
#include "voltaic/newton/linsys.h"

#include "voltaic/base/global_objects.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/dmp_cmplx.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/newton/internal_error.h"

#include <boost/format.hpp>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace voltaic::solver {

namespace {

// A null m also fails the cast, so an absent matrix ends in the same exception as one of another
// class.
matrix::bsmp& sparse_based(matrix::matrix* m, char const* operation) {
    auto* b = dynamic_cast<matrix::bsmp*>(m);
    if (b == nullptr)
        throw internal_error(std::string("linsys::") + operation +
                             " needs a Sparse-based solver matrix");
    return *b;
}

int to_int(std::uint64_t i) {
    return static_cast<int>(i);
}

} // namespace

conjugate_pair::conjugate_pair(double r, double i, std::int32_t k)
    : re(r), im(i), modulus(std::sqrt(r * r + i * i)), index(k) {}

linsys::linsys() : eigen_vectors(1, 1), eigen_real(1, 1), eigen_imag(1, 1), residues(1, 1) {}

linsys::~linsys() {
    plusone_column.reset();
    plusone_row.reset();
    companion.reset();
    poles.clear();
}

matrix::matrix& linsys::jac() const {
    if (jacobian == nullptr)
        throw internal_error("linsys used without a solver matrix");
    return *jacobian;
}

// Without a matrix the system counts as empty, here and in size(), where jac() would throw.
int linsys::rows() const {
    return jacobian == nullptr ? 0 : jacobian->rows();
}

std::uint64_t linsys::size() const {
    return jacobian == nullptr ? 0 : static_cast<std::uint64_t>(jacobian->rows());
}

bool linsys::is_diagonal(std::uint64_t row) const {
    return jac().is_diagonal(to_int(row));
}

void linsys::clear_jac() {
    auto& m = jac();
    m.clear();
    // Newton's solve takes the state Factorized to mean that the factors are still good, so new
    // values need the state set back.
    m.state = matrix::matrix::Loaded;
}

void linsys::clear_jac_row(std::uint64_t row) {
    jac().clear_row(to_int(row));
}

int linsys::factorize() {
    // Tested before the cast, so in this mode a matrix of another class is accepted too.
    if (factor_mode == 2)
        return 0;
    return sparse_based(jacobian, "factorize").factorize();
}

int linsys::refactorize() {
    return sparse_based(jacobian, "refactorize").order_and_factorize();
}

void linsys::solve(double* x) {
    auto& m = jac();
    if (factor_mode != 2)
        m.lu();
    m.solve(x);
}

void linsys::solve_only(double* x) {
    jac().solve(x);
}

void linsys::solve(double* x, std::int32_t* markers) {
    auto& m = jac();
    if (factor_mode != 2) {
        // The markers must reach the matrix before lu_partial. In mode 2 they are not passed on at
        // all.
        m.set_partial(markers);
        m.lu_partial();
    }
    m.solve_partial(x);
}

void linsys::solve_adjoint(double* x) {
    auto& m = jac();
    if (factor_mode != 2)
        m.lu();
    m.solve_adjoint(x);
}

void linsys::solve_adjoint_only(double* x) {
    jac().solve_adjoint(x);
}

void linsys::setup_partial(std::vector<std::int32_t> const& list) {
    auto& m = jac();
    for (auto r : list) {
        if (!m.is_diagonal(r))
            continue;
        // Turns the row into an identity row, so that its unknown simply equals its right-hand
        // side. Rows that fail the is_diagonal test keep their values.
        m.clear_row(r);
        if (double* d = m.find_element(r, r, false))
            *d = 1.0;
    }
}

// Solves a system with one more unknown t by elimination. x must already be solved; y comes in as
// the extra column and is solved here with the present factors. The result satisfies c·x + d = 0.
// With c = {1: 2}, d = -4, x[1] = 5 and y[1] = 1, sx is 6, sy is 2, t is 3 and x[1] becomes 2, and
// 2 * 2 - 4 = 0.
double linsys::solve_plus_one(double* x, double* y, std::map<std::uint32_t, double> const& c,
                              double d) {
    jac().solve(y);
    double sx = d;
    double sy = 0.0;
    for (auto const& [k, coefficient] : c) {
        sx += coefficient * x[k];
        sy += coefficient * y[k];
    }
    double const t = sx / sy;
    auto const n = size();
    for (std::uint64_t i = 1; i <= n; ++i)
        if (y[i] != 0.0)
            x[i] -= t * y[i];
    return t;
}

void linsys::setup_plusone() {
    plusone_ready = true;
    auto const n = size();
    // Both arrays start at zero and count from 1; the row has one place more, n + 1, for the
    // corner value.
    plusone_column = std::make_unique<double[]>(n + 1);
    plusone_row = std::make_unique<double[]>(n + 2);
}

void linsys::load_plusone_rowvec(std::int32_t row, double corner) {
    if (!plusone_row)
        setup_plusone();
    auto const n = size();
    // Row entries written before this call are lost; the corner has its own place past them.
    std::fill(plusone_row.get(), plusone_row.get() + n + 1, 0.0);
    plusone_row_index = row;
    plusone_row[n + 1] = corner;
}

void linsys::solve_plusone(double* x, double& extra) {
    auto& m = jac();
    if (!plusone_row)
        setup_plusone();
    std::cout << "df/dh_lte = " << plusone_row[size() + 1] << std::endl;
    m.print();
    // The border is passed to the factorization and again to the solve, so it must not change
    // between the two.
    if (factor_mode != 2)
        m.lu(plusone_column.get(), plusone_row.get(), plusone_row_index);
    m.solve(x, extra, plusone_column.get(), plusone_row.get(), plusone_row_index);
}

// Keeps only the pointers, which the destructor does not free, so the four matrices must outlive
// their use here.
void linsys::setup_krylov(matrix::ija* g, matrix::ija* gnl, matrix::ija* c, matrix::ija* cnl) {
    krylov_g = g;
    krylov_gnl = gnl;
    krylov_c = c;
    krylov_cnl = cnl;
    krylov_ready = true;
}

void linsys::add_ija_to_dmp(matrix::ija& a, matrix::dmp_matrix& m) {
    a.add_to_dmp(m, 1.0);
}

// Replaces each column of m by (a + b) times that column. The column is first copied to w, shifted
// by one place because the products count from 1, so writing the result back cannot disturb the
// input.
void linsys::multiply_ija_to_dmp(matrix::ija& a, matrix::ija& b, matrix::dmp_matrix& m) {
    auto const k = static_cast<std::size_t>(m.rows);
    // The products write every entry up to the size each matrix was built for.
    std::size_t const length =
        std::max({k + 1, static_cast<std::size_t>(a.size), static_cast<std::size_t>(b.size)});
    std::vector<double> w(length, 0.0), u(length, 0.0), v(length, 0.0);
    for (int j = 0; j < m.cols; ++j) {
        double* col = m.get_colptr(j);
        std::copy(col, col + k, w.begin() + 1);
        a.vector_product(w.data(), u.data());
        b.vector_product(w.data(), v.data());
        for (std::size_t i = 0; i < k; ++i)
            col[i] = u[i + 1] + v[i + 1];
    }
}

// Loads G = gl + gnl into the solver matrix, replacing its values, and builds C = cl + cnl as a
// dense matrix. Solving G for each column of C turns d into the inverse of G times C, whose
// eigenvalues and vectors are kept.
void linsys::qr_val_mat(matrix::ija& gl, matrix::ija& gnl, matrix::ija& cl, matrix::ija& cnl) {
    auto& jm = jac();
    // The size counts the unused place 0, so a size of 4 means 3 rows.
    int const m = cl.size > 0 ? static_cast<int>(cl.size) - 1 : 0;
    matrix::dmp_matrix d(m, m);
    // Long enough for whichever is larger, the columns of d or the rows that the solve works on.
    std::vector<double> w(static_cast<std::size_t>(std::max(m, jm.rows())) + 1, 0.0);

    gl.map(jm);
    gnl.map(jm);
    jm.clear();
    jm.state = matrix::matrix::Loaded;
    gl.load();
    gnl.load();

    add_ija_to_dmp(cl, d);
    add_ija_to_dmp(cnl, d);
    for (int j = 0; j < m; ++j) {
        double* col = d.get_colptr(j);
        std::copy(col, col + m, w.begin() + 1);
        if (factor_mode != 2)
            jm.lu();
        jm.solve(w.data());
        std::copy(w.begin() + 1, w.begin() + 1 + m, col);
    }

    eigen_vectors.resize(m, m);
    eigen_real.resize(m, 1);
    eigen_imag.resize(m, 1);
    d.calculate_eig_value_vector(eigen_vectors, eigen_real, eigen_imag);
}

// Keeps the reciprocals of the complex eigenvalues that pass both limits. For 3 + 4i, g is 1/25 =
// 0.04 and the reciprocal is 0.12 - 0.16i; it is kept if limit exceeds 0.04 and ratio_max exceeds
// 0.12 / 0.2 = 0.6.
void linsys::extract_complex_poles(double ratio_max, double fmax) {
    poles.clear();
    double const limit = fmax * fmax * 39.478418;
    int const m = eigen_real.size;
    for (int i = 0; i < m;) {
        double const im = eigen_imag.data[i * eigen_imag.stride];
        if (im == 0.0) {
            ++i;
            continue;
        }
        double const re = eigen_real.data[i * eigen_real.stride];
        double const g = 1.0 / (re * re + im * im);
        if (limit > g && ratio_max > re * g / std::sqrt(g))
            poles.push_back(std::make_unique<conjugate_pair>(re * g, -(im * g), i));
        // The next place holds the conjugate, which the stored pair already covers.
        i += 2;
    }
}

void linsys::compute_residues(matrix::ija& gl, matrix::ija& gnl,
                              std::vector<std::int32_t> const& rows_out) {
    auto const p_count = static_cast<int>(poles.size());
    auto const k_count = static_cast<int>(rows_out.size());
    residues.resize(2 * p_count, k_count);
    for (int k = 0; k < k_count; ++k)
        for (int p = 0; p < p_count; ++p) {
            int const c = poles[static_cast<std::size_t>(p)]->index;
            int const r = rows_out[static_cast<std::size_t>(k)] - 1;
            // The vector of a complex pair lies in two columns, real part in c and imaginary part
            // in c + 1. These entries must be saved now, because the multiplication below
            // overwrites eigen_vectors.
            residues.set(2 * p, k, eigen_vectors.get(r, c));
            residues.set(2 * p + 1, k, eigen_vectors.get(r, c + 1));
        }

    multiply_ija_to_dmp(gl, gnl, eigen_vectors);
    matrix::dmp_cmplx_matrix x(eigen_vectors, eigen_imag);
    int const m = gl.size > 0 ? static_cast<int>(gl.size) - 1 : 0;
    matrix::dmp_cmplx_matrix y(m, k_count);
    // One unit right-hand side for each requested row; rows_out counts from 1, the dense matrices
    // from 0.
    for (int k = 0; k < k_count; ++k)
        y.set(rows_out[static_cast<std::size_t>(k)] - 1, k, {1.0, 0.0});
    x.solve_mrhs(y);

    for (int k = 0; k < k_count; ++k)
        for (int p = 0; p < p_count; ++p) {
            double const a = residues.get(2 * p, k);
            double const b = residues.get(2 * p + 1, k);
            std::complex<double> const q = *y.get(poles[static_cast<std::size_t>(p)]->index, k);
            // Complex product (a + bi) * q, with a and b read beforehand because their places are
            // overwritten. For 1 + 2i and q = 3 + 4i it gives -5 and 10.
            residues.set(2 * p, k, q.real() * a - q.imag() * b);
            residues.set(2 * p + 1, k, b * q.real() + a * q.imag());
        }
}

void linsys::print_eig() const {
    for (int i = 0; i < eigen_real.size; ++i) {
        glStdoutStr.output((boost::format("%|5|") % i).str());
        glStdoutStr.output(
            (boost::format("%|15.6|") % eigen_real.data[i * eigen_real.stride]).str());
        glStdoutStr.output(
            (boost::format("%|15.6|") % eigen_imag.data[i * eigen_imag.stride]).str() + "\n");
    }
}

std::uint64_t linsys::get_mem_usage() const {
    auto const dense = [](matrix::dmp_matrix const& m) {
        std::uint64_t bytes = sizeof(m);
        // Widening rows first makes the whole product 64-bit, so a large matrix does not overflow
        // int.
        if (m.data != nullptr)
            bytes += static_cast<std::uint64_t>(m.rows) * m.cols * sizeof(double);
        return bytes + m.pivots.capacity() * sizeof(int);
    };
    auto const vec = [](matrix::dmp_vector const& v) {
        std::uint64_t bytes = sizeof(v);
        // A vector that only refers to storage elsewhere adds nothing for its elements.
        if (v.owns_data)
            bytes += static_cast<std::uint64_t>(v.size) * v.stride * sizeof(double);
        return bytes;
    };
    return sizeof(*this) + dense(eigen_vectors) + dense(residues) + vec(eigen_real) +
           vec(eigen_imag) + poles.capacity() * sizeof(conjugate_pair);
}

} // namespace voltaic::solver
