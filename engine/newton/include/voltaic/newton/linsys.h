// voltaic::solver::linsys: the layer through which every analysis factors and solves the
// circuit matrix, with reuse of the factors, partial and bordered solves, and the dense
// eigenvalue, pole and residue work of the low-frequency pole analysis.
#pragma once

// Recipe: linsys ls; ls.jacobian = &solver_matrix;
// per Newton step: load the matrix, ls.solve(rhs) (factors, solves); with factor_mode 2 the
// held factors are reused (the chord iterations). clear_jac() zeroes the matrix and marks it
// unfactored (state 4), so the next solve factors again; an unchanged matrix is factored once.
// AC: factorize(); on status 2 reload, refactorize(), solve_only().
// Poles: qr_val_mat(gl, gnl, cl, cnl); extract_complex_poles(ratio, fmax); compute_residues.
//
// Vectors are indexed 1..n (n = size()); entry 0 is ground and is never solved for. The
// linsys never owns the matrix. Operations that need it throw internal_error while none is
// attached, and factorize/refactorize throw it when the matrix is not Sparse-based.

#include "voltaic/base/export.h"
#include "voltaic/matrix/dmp_matrix.h"
#include "voltaic/matrix/dmp_vector.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace voltaic::matrix {
class matrix;
class ija;
} // namespace voltaic::matrix

namespace voltaic::solver {

// One complex pole kept by the pole extraction.
struct VOLTAIC_SOLVER_API conjugate_pair {
    conjugate_pair(double r, double i, std::int32_t k);
    double re;
    double im;
    double modulus;     // sqrt(re^2 + im^2)
    std::int32_t index; // column of the eigenvalue and of its eigenvector pair
};

// Something an owner keeps with the linear system and wants destroyed with it.
class VOLTAIC_SOLVER_API linsys_companion {
public:
    linsys_companion() = default;
    linsys_companion(linsys_companion const&) = delete;
    linsys_companion& operator=(linsys_companion const&) = delete;
    virtual ~linsys_companion() = default;
};

class VOLTAIC_SOLVER_API linsys {
public:
    linsys();
    linsys(linsys const&) = delete;
    linsys& operator=(linsys const&) = delete;
    virtual ~linsys();

    // The matrix's row count, 0 without a matrix.
    [[nodiscard]] std::uint64_t size() const;
    [[nodiscard]] bool is_diagonal(std::uint64_t row) const;
    // Zeroes the matrix and sets its state to 4 (cleared, not factored).
    void clear_jac();
    void clear_jac_row(std::uint64_t row);
    // Numeric LU in the existing pivot order; 0 at once in mode 2. Status 2 asks for a reload
    // and refactorize().
    [[nodiscard]] int factorize();
    // New pivot order and LU, whatever the mode; 3 for a singular matrix.
    [[nodiscard]] int refactorize();
    // Factors (unless mode 2) and solves in place.
    void solve(double* x);
    void solve_only(double* x);
    // Partial solve: markers[1..n] non-zero for the rows that take part.
    void solve(double* x, std::int32_t* markers);
    void solve_adjoint(double* x);
    void solve_adjoint_only(double* x);
    // Turns each listed row whose diagonal test holds into a unit row (only the diagonal, 1).
    void setup_partial(std::vector<std::int32_t> const& rows);

    // Bordered correction for one extra unknown t of [A y; c' 0] [x; t] = [b; -d], given
    // x = A^-1 b from the held factors: y (the bordering column) is solved with them too,
    // then t = (d + c.x) / (c.y) and x -= t y where y is not exactly 0, so that c.x = -d.
    // Returns t (infinite or NaN when c.y is 0).
    double solve_plus_one(double* x, double* y, std::map<std::uint32_t, double> const& c, double d);
    // The bordering column (n + 1 doubles) and row (n + 2, the corner at n + 1), zeroed.
    void setup_plusone();
    // Zeroes the bordering row, keeps its row number and stores the corner value.
    void load_plusone_rowvec(std::int32_t row, double corner);
    // Solves the bordered system: x the first n values, extra the (n + 1)-th.
    void solve_plusone(double* x, double& extra);
    // Records the four matrices of a Krylov solve; nothing here reads them.
    void setup_krylov(matrix::ija* g, matrix::ija* gnl, matrix::ija* c, matrix::ija* cnl);

    // m(r - 1, c - 1) += every entry (r, c) of a.
    static void add_ija_to_dmp(matrix::ija& a, matrix::dmp_matrix& m);
    // m <- (a + b) m, column by column.
    static void multiply_ija_to_dmp(matrix::ija& a, matrix::ija& b, matrix::dmp_matrix& m);
    // Eigenvalues and right eigenvectors of G^-1 C, G = gl + gnl (loaded into the solver
    // matrix, which it factors), C = cl + cnl.
    void qr_val_mat(matrix::ija& gl, matrix::ija& gnl, matrix::ija& cl, matrix::ija& cnl);
    // The complex poles below 2 pi fmax whose real part over modulus is below ratio_max, as
    // reciprocals of the eigenvalues; real eigenvalues are skipped, a pair is kept or
    // dropped with its partner.
    void extract_complex_poles(double ratio_max, double fmax);
    // The residues of every pole at the given output rows (from 1): 2P rows (real and
    // imaginary part per pole) by one column per row.
    void compute_residues(matrix::ija& gl, matrix::ija& gnl, std::vector<std::int32_t> const& rows);
    // Index, real and imaginary part of every eigenvalue on "vlt/stdout_string".
    void print_eig() const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    std::int32_t factor_mode = 0; // 0 factor when needed, 2 reuse the held factors
    matrix::matrix* jacobian = nullptr;
    matrix::dmp_matrix eigen_vectors;
    matrix::dmp_vector eigen_real;
    matrix::dmp_vector eigen_imag;
    std::vector<std::unique_ptr<conjugate_pair>> poles;
    matrix::dmp_matrix residues;
    bool plusone_ready = false;
    std::unique_ptr<double[]> plusone_column; // n + 1
    std::unique_ptr<double[]> plusone_row;    // n + 2, the corner at n + 1
    std::int32_t plusone_row_index = 0;
    bool krylov_ready = false;
    std::unique_ptr<linsys_companion> companion;
    matrix::ija* krylov_g = nullptr;
    matrix::ija* krylov_gnl = nullptr;
    matrix::ija* krylov_c = nullptr;
    matrix::ija* krylov_cnl = nullptr;

private:
    matrix::matrix& jac() const;
    [[nodiscard]] int rows() const;
};

} // namespace voltaic::solver
