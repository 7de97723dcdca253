// voltaic::newton::newton: the Newton-Raphson solver of one solver circuit's nonlinear
// equations, and the base of every Newton variant (the operating-point, continuation,
// transient, turbo, latency, partial and coupled solvers).
#pragma once

// Recipe:
//   newton nr(results);                 results: level 0 of its solutions is the solution x
//   nr.init(&circuit, &linear_system);  binds, allocates the work vectors, resets the status
//   nr.vntol = ...; nr.max_iterations = ...;
//   nr.setup_node_tolerance_source("pointlocal", "pointlocal");
//   bool ok = nr.loop();                once per point; nr.status says how it ended
// One iteration: evaluate the nonlinear devices at x, build the right-hand side (the negated
// residual) and the Jacobian, solve J dx = rhs, x += dx, test KCL on the right-hand side and
// the update on dx against the circuit's per-node tolerances. A run converges when the update,
// KCL and sanity bits are all set; it never evaluates more than max_iterations times. The
// base loop is undamped: damping is the devices' own limiting.
//
// Vectors are indexed 1..n (n the linear system's size); the solver's own vectors hold the
// circuit's equation count of entries. An iteration allocates nothing. A solver is used by one
// thread at a time. Failures are reported only through the result of loop and the status.

#include "voltaic/base/export.h"
#include "voltaic/newton/newton_status.h"

#include "osprey/options.h"

#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace osprey {
class mem_info;
}
namespace voltaic::matrix {
class asmp;
class dmp_matrix;
class ija;
} // namespace voltaic::matrix
namespace voltaic::solver {
class gmres_solver;
class linsys;
class newton_circuit;
class node_checker;
class results;
} // namespace voltaic::solver

namespace voltaic::newton {

namespace detail {
struct jacobian_load;
} // namespace detail

struct solver_profiles;

class VOLTAIC_SOLVER_API newton {
public:
    // Control switches (`control`).
    enum et_control : std::uint32_t {
        debug_failed_nodes = 0x001, // print the failing nodes after a non-converged iteration
        debug_matrices = 0x002,     // print gl and gnl after every solve
        debug_vectors = 0x004,      // print the vectors after every solve
        skip_kcl = 0x010,           // KCL counts as passed; branch updates are not tested
        plain_evaluation = 0x020,   // the next evaluation without limiting
        stick_slip = 0x040,         // stick-slip limiting
        parallel_gmin = 0x100,      // gmin times the gmin matrix joins J and rhs
        norton_part = 0x200,        // the Norton conductances and currents join J and rhs
        best_history = 0x400,       // check_update records the best-solution history
    };

    explicit newton(solver::results& r);
    newton(newton const&) = delete;
    newton& operator=(newton const&) = delete;
    virtual ~newton();

    // The operations every variant may replace, in their fixed order.
    virtual void init(solver::newton_circuit* c, solver::linsys* l);
    virtual void initialize();
    virtual void finalize();
    virtual void evaluate_nl_dev();
    virtual void form_rhs();
    virtual void form_jac();
    virtual void check_kcl();
    virtual void check_update();
    virtual void check_solution();
    virtual void solve_linsys();
    // The solve with an explicit factorisation (the arguments are not used).
    virtual void solve_linsys_for_test(std::string const& file, int first, int second);
    virtual void compute_residue();
    virtual void synch_ams();
    virtual bool loop();
    virtual void form_ef_jac();
    virtual void solve_gmres();
    virtual bool loop_krylov();
    virtual void form_krylov_jac();
    [[nodiscard]] virtual bool is_limiting();
    [[nodiscard]] virtual bool is_converged();
    [[nodiscard]] virtual std::uint64_t get_self_size() const;
    [[nodiscard]] virtual std::uint64_t get_newton_size() const;
    virtual void print_timer();

    // Copies bits 0 to 2 of the set into the debug switches.
    void set_debug_mode(std::bitset<11> bits);
    void free_mem();
    // Resets the five "Solver: ..." profiles and the solve and factorisation totals.
    void reset_timer();
    void extract_mem_usage(osprey::mem_info& info) const;
    // Option "cml::ef".
    [[nodiscard]] bool is_ef_enabled() const;

    // Convergence tests on the circuit's node checkers.
    void check_kcl_lazy();
    void check_looser_kcl(double factor);
    void check_update_lazy();
    void check_looser_update(double factor);
    void check_update_worst();
    void check_rounding();
    // Chooses the reference modes ("pointlocal", "alllocal", "sigglobal") of the LTE and
    // node-update checkers and fills the tolerance tables from vntol, abstol, kcl_abstol and
    // reltol ("temp_scale_tol" scales vntol at the nodes flagged for it).
    void setup_node_tolerance_source(std::string const& lte_setting,
                                     std::string const& node_setting);
    void set_node_reltol(double value);
    void restore_node_reltol();
    void form_rhs_norton();
    void form_rhs_norton(double factor);
    // Each entry becomes the diagonal element of the inverse Jacobian at its node.
    void compute_node_resist(std::map<std::uint64_t, double>& nodes);

    // Diagnostics on standard output.
    void print_status();
    void print_failed_nodes(std::int64_t count);
    void print_vectors();
    void print_residue_norm();
    void print_failure_history();
    void print_best_solution_history() const;
    void check_jac_nan(matrix::ija& m, std::string const& label);
    void check_rhs_nan();
    void dump_bsmp_for_matrix_testing();
    void dump_bsmp_for_matrix_testing(std::string const& file, bool first, bool second);
    void dump_for_matrix_testing() {}
    void dump_for_matrix_testing(std::string const&) {}
    void dump_for_matrix_testing(std::string const&, bool) {}
    void dump_for_solution_testing() {}
    void dump_for_solution_testing(std::string const&) {}
    void dump_for_solution_testing(std::string const&, bool) {}
    void matrix_test() {}
    void solution_test() {}
    // Walks the devices on the node's net and looks up their pin-current outputs; writes
    // nothing.
    void debug_device_currents(std::uint64_t node) const;

    // The solution x (level 0 of the results).
    [[nodiscard]] double* solution() const;
    // n, the linear system's size.
    [[nodiscard]] std::uint64_t unknowns() const;
    // From this many unknowns a point's parallel passes run in a thread region
    // (osprey/slot_region.h); below it one thread is quicker than waking the others.
    static constexpr std::uint64_t csRegionUnknowns = 16384;

    solver::results& results;
    solver::newton_circuit* circuit = nullptr;
    solver::linsys* linsys = nullptr;
    std::unique_ptr<solver::gmres_solver> gmres;
    matrix::ija* gl = nullptr;
    matrix::ija* gnl = nullptr;
    matrix::ija* gnorton = nullptr;
    std::unique_ptr<matrix::dmp_matrix> ef_dense[2];
    std::unique_ptr<matrix::ija> ef_sparse[2];
    std::vector<double> dx;
    double* rhs = nullptr;
    double* rhs_abs = nullptr;
    std::vector<double> residue;
    std::uint64_t iterations = 0;
    std::uint64_t solutions = 0;
    std::uint64_t max_iterations = 10;
    // Whether the iterations time their phases ("Solver: Eval" ... "Solver: Solve"). The clock
    // reads are a tenth of a small circuit's transient; an owner that reports no phase times
    // clears it.
    bool time_phases = true;
    std::uint64_t rounding_check_limit = 0;
    std::uint64_t rounding_check_period = 10000;
    std::uint64_t total_evaluations = 0;
    std::uint64_t total_solutions = 0;
    std::uint64_t total_lus = 0;
    std::vector<std::pair<double, matrix::ija*>> krylov_terms;
    std::vector<double> work;
    double vntol = 1e-6;
    double abstol = 1e-12;
    double kcl_abstol = 1e-12;
    double reltol = 0.001;
    double saved_reltol = 0.001;
    double round_reltol = 0.01;
    double round_abstol = 1e-14;
    double gmin = 1e-12;
    std::uint32_t control = norton_part;
    newton_status status;
    // Iterations loop_krylov has run on this solver, in either mode: GMRES mode needs factors
    // that an earlier iteration left in the linear system.
    std::uint64_t krylov_iterations = 0;

protected:
    // Options read at every point and iteration: read by name again only after an option
    // changed (a lookup by name costs more than a small circuit's point bookkeeping).
    osprey::cached_option<bool> parallel_gmin_option{"parallel_gmin"};
    osprey::cached_option<bool> mat_cond_option{"cml::mat_cond"};
    mutable osprey::cached_option<bool> ef_option{"cml::ef"};
    // Set only between an iteration's update and its check_solution: the sanity of the
    // right-hand side and the updated solution, found by the update's own pass.
    enum et_update_scan : std::uint8_t { scan_none, scan_sane, scan_insane };
    et_update_scan update_scan = scan_none;
    // Set by a direct solve whose held thread scanned the right-hand side (the update's pass
    // then reads only the solution and the update), up to that update; nothing writes the
    // right-hand side in between.
    et_update_scan rhs_scan = scan_none;
    // Set only between an iteration's update and its check_solution, when wants_update_norm
    // asked for it: the largest magnitude of the update (norm_inf), found by the update's pass.
    bool update_norm_found = false;
    double update_norm = 0.0;
    // Set when an iteration ends converged on its update, whose pass found the solution within
    // the sane bound (so finite), up to the loop's finalize, which takes it as its finite test's
    // answer: nothing writes the solution in between (a step change that rewrites it after the
    // scan leaves the iteration unconverged). A convergence on the KCL check after an
    // evaluation, which a device may write the solution through, leaves it unset.
    bool solution_scanned = false;
    // Whether this iteration's check_solution reads the update's norm.
    [[nodiscard]] virtual bool wants_update_norm() const { return false; }
    // The checker whose renewal and test this iteration's check_update may take from a trial in
    // the update's pass (node_checker::open_trial), with the second vector of that renewal;
    // null for none.
    [[nodiscard]] virtual solver::node_checker* wants_update_trial(double const*& w) {
        w = nullptr;
        return nullptr;
    }
    // The checker whose renewal (from v, and w when not null; none when v is null) and worst
    // ratio of the solution against p this iteration's check_solution may take from a trial in
    // the update's pass (node_checker::open_worst_trial); null for none.
    [[nodiscard]] virtual solver::node_checker*
    wants_worst_trial(double const*& v, double const*& w, double const*& p) {
        v = w = p = nullptr;
        return nullptr;
    }

    // One iteration (steps 3 to 11 of loop), with the Krylov Jacobian and solve when krylov
    // is set; false when the run ends.
    bool iterate(solver_profiles& p, bool form_ef, bool krylov);
    // The convergence decision of a check step: KCL (unless limiting) then converged and
    // synchronised.
    bool kcl_step_converged();
    [[nodiscard]] std::uint64_t vector_length() const;
    // Whether the direct solve runs on the calling thread alone (a serial matrix).
    [[nodiscard]] bool solves_alone() const;
    // Whether the direct solve runs in parallel levels (inside a region, on its held tasks).
    [[nodiscard]] bool solves_in_levels() const;
    // The rounding check after a solve, when the period and limit allow it.
    void periodic_rounding_check();
    // form_jac in its two steps: the device stamps into the stores (and their finite test),
    // then the matrix cleared and loaded from the stores.
    void load_jac_stamps();
    void load_jac_matrix();
    // Called by solve_linsys right after a solve that factored the matrix.
    virtual void jacobian_factored() {}
    // The solver matrix when form_jac may skip a repeated Jacobian (a static-pattern LU, flat or
    // partitioned, and no damped diagonals, whose gmin is raised in the matrix itself); null
    // otherwise.
    [[nodiscard]] matrix::asmp* repeat_target() const;
    // The loads of load_jac_matrix in its order (each store with its factor) into loads, which
    // has room for csBaseLoads; their count.
    static constexpr std::size_t csBaseLoads = 4;
    std::size_t base_loads(detail::jacobian_load* loads) const;
    // Records the failure of a scan: node, kind and signed value.
    void record_failure(std::uint64_t node, std::int32_t kind, double value);
    // The update test proper (node part rotating, branch part plain) with a factor.
    bool update_test(double factor, bool branches);
    // The same once the node part's scan has found the node that fails (0 for none).
    bool update_verdict(std::uint64_t failing, double factor, bool branches);
    // The KCL scan with a factor.
    void kcl_test(double factor);
    // The KCL test's outcome from the node its scan found to fail (0 for none).
    void kcl_verdict(std::uint64_t failing);
};

} // namespace voltaic::newton
