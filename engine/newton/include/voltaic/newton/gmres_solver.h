// voltaic::solver::gmres_solver: restarted, preconditioned GMRES for A x = b, with A one
// solver matrix or a weighted sum of compressed-row matrices applied without assembling it.
#pragma once

// Recipe (the Krylov Newton's use):
//   gmres_solver g(terms, n, rhs, 40, 300, 1e-8, 400, &factored_matrix, nullptr);
//   g.gmres_flow();  then g.status (0 converged, 1 not, 3 stagnated), g.solution[1..n].
// The constructor checks and derives the run parameters (gmres_init) and prints on standard
// output what it corrects: "Too small tolerance for GMRES." (below 2^-52), "Too big tolerance
// for GMRES." (1 or more), "Too many inner iterations of Restart" (restart above n). A
// solver made from a matrix alone initialises when set_rhs gives it a right-hand side; until
// then the flows do nothing.
//
// Caller vectors (rhs, initial guess, solution) are indexed 0..n with entry 0 the ground,
// which is never solved for; inside, dense vectors of n entries from 0. Preconditioners are
// solver matrices applied through their factors (factored first when not in state 3): the
// left one, then the right one, on the right of A. Progress and failures are printed on
// standard output. One solver serves one system and may run several times, each run
// starting from the present solution. The caller keeps the matrices and vectors alive.

#include "voltaic/base/export.h"
#include "voltaic/matrix/dmp_vector.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace voltaic::matrix {
class matrix;
class ija;
class dmp_matrix;
} // namespace voltaic::matrix

namespace voltaic::solver {

class VOLTAIC_SOLVER_API gmres_solver {
public:
    enum td_mat_format { evGeneral = 0, evIJAMat = 1 };
    using term_list = std::vector<std::pair<double, voltaic::matrix::ija*>>;

    explicit gmres_solver(voltaic::matrix::matrix* a);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance, double* initial_guess);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, voltaic::matrix::matrix* left,
                 voltaic::matrix::matrix* right);
    gmres_solver(voltaic::matrix::matrix* a, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance, voltaic::matrix::matrix* left,
                 voltaic::matrix::matrix* right);
    // Term lists: n is the largest row count among the terms; an empty list throws
    // std::out_of_range.
    gmres_solver(term_list const& terms, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations);
    gmres_solver(term_list const& terms, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, std::uint64_t iteration_cap);
    gmres_solver(term_list const& terms, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance, voltaic::matrix::matrix* left,
                 voltaic::matrix::matrix* right);
    gmres_solver(term_list const& terms, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance, std::uint64_t iteration_cap,
                 voltaic::matrix::matrix* left, voltaic::matrix::matrix* right);
    // A term list over exactly n unknowns (rows 1..n), whatever rows the terms store: the
    // circuit's matrices may end before row n when their last rows are empty.
    gmres_solver(term_list const& terms, std::uint64_t n, double* rhs, std::uint64_t restart,
                 std::uint64_t max_iterations, double tolerance, std::uint64_t iteration_cap,
                 voltaic::matrix::matrix* left, voltaic::matrix::matrix* right);
    gmres_solver(gmres_solver const&) = delete;
    gmres_solver& operator=(gmres_solver const&) = delete;
    virtual ~gmres_solver();

    // Gives a solver made from a matrix alone its right-hand side and initialises it; later
    // calls only replace the right-hand side.
    void set_rhs(double* rhs);
    void gmres_init();
    // Modified Gram-Schmidt with Givens rotations and the relative residual test.
    void gmres_flow();
    // The same iteration with the element-wise and absolute tests.
    void gmres_flow_2();
    // Householder orthogonalisation with stagnation detection and the best iterate kept.
    void gmres_householder_flow();

    // out = A in (n entries each).
    void gmres_mat_vec_product(voltaic::matrix::dmp_vector const& in,
                               voltaic::matrix::dmp_vector& out);
    // out = M^-1 in; a null M copies.
    void gmres_precondi(voltaic::matrix::dmp_vector const& in, voltaic::matrix::matrix* m,
                        voltaic::matrix::dmp_vector& out);
    // r = b - A solution; r = b - A v (v indexed 0..n).
    void gmres_residue();
    void gmres_residue(double const* v);
    static void gmres_rotmat(double a, double b, double& c, double& s);
    // Solves through m directly: in term-list form m is loaded with the sum first and v is
    // solved in place; in matrix form the right-hand side array is solved in place.
    void gmres_direct_solve(double* v, voltaic::matrix::matrix& m);
    static void gmres_dense_mat_solve(voltaic::matrix::dmp_matrix& d,
                                      voltaic::matrix::dmp_vector const& in,
                                      voltaic::matrix::dmp_vector& out);
    // out = in with entries first..last (inclusive, when last >= first) set to 0.
    static void gmres_clear_vec(voltaic::matrix::dmp_vector& out,
                                voltaic::matrix::dmp_vector const& in, int first, int last);
    [[nodiscard]] static bool gmres_scalarsign(double value) { return value >= 0.0; }
    [[nodiscard]] bool row_base_tol_eval() const;
    [[nodiscard]] bool norm_base_tol_eval() const;
    void gmres_print_sol() const;
    [[nodiscard]] voltaic::matrix::dmp_vector& gmres_get_sol() { return x; }
    void set_matrix_format(td_mat_format f) { format = f; }

    voltaic::matrix::matrix* matrix = nullptr;
    term_list terms;
    voltaic::matrix::dmp_vector b;
    voltaic::matrix::dmp_vector x;
    voltaic::matrix::dmp_vector r;
    double* rhs = nullptr;
    double* initial_guess = nullptr;
    std::vector<double> solution; // n + 1, the iterate in caller layout
    std::vector<double> work;     // n + 1, A times the iterate
    std::uint64_t restart = 0;
    std::uint64_t max_iterations = 0;
    double tolerance = 1e-6;
    double abs_tolerance = 1e-9;
    double rel_tolerance = 0.001;
    std::uint64_t iteration_cap = 10;
    voltaic::matrix::matrix* left_preconditioner = nullptr;
    voltaic::matrix::matrix* right_preconditioner = nullptr;
    double error = 0.0;
    std::uint64_t outer_at_exit = 0;
    std::uint64_t inner_at_exit = 0;
    std::int32_t status = 1;
    td_mat_format format = evGeneral;
    std::uint64_t system_size = 0;
    bool restarted = false;
    std::uint64_t outer_count = 0;
    std::uint64_t inner_count = 0;

private:
    void set_matrix_size();
    void set_terms_size();
    // y = A v over arrays indexed from 1.
    void apply(double const* v, double* y);
    void precondition(double const* in, double* out);
    void refresh_solution();
    // Runs the Givens-rotation iteration; row_tests selects the tests of gmres_flow_2.
    void rotation_flow(bool row_tests);

    bool initialised_ = false;
    std::vector<double> in_;   // product input, indexed from 1
    std::vector<double> out_;  // product output
    std::vector<double> term_; // one term's product
};

} // namespace voltaic::solver
