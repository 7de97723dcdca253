// voltaic::analysis::dcflow: the DC operating point (bias point) of the solver circuit.
//
//   dcflow flow(results, circuit, &matrix);   // three solvers on one linear system
//   analysis fills flow.nodesets / flow.initial_conditions (node sets, initial conditions)
//   flow.set_tols(vabstol, iabstol, reltol);  // before every run
//   circuit's device input: analysis kind, phase, sweep position (first point 0 or 3)
//   if (flow.run_all(keep_op)) ...            // the solution is results.solutions[0]
//
// A first point runs Phase I (node sets and initial conditions held by Norton circuits,
// self-heating off unless forced; the algorithm of "algdc", then with "autodc" the others in
// the order 0, 3, 8, 7, then a last-resort sequence), Phase II (node sets released) and, for
// self-heating circuits, Phase III (self-heating back on); a middle or last point continues
// from the previous solution (Phase III). A failed run always ends with "SOLVER-3" (and
// "ANAL-3" / "ANAL-4" when the limit check recorded a node); the solution vector is then no
// solution. With keep_op the circuit's saved operating point is reused while the tolerances
// are not tighter and the circuit's values have not changed, and the new one is saved.
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/initial_values.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_op.h"
#include "voltaic/newton/newton_ptc.h"
#include "voltaic/newton/pst.h"

#include "osprey/options.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace osprey {
class mem_info;
}
namespace voltaic::matrix {
class matrix;
}
namespace voltaic::solver {
class results;
}

namespace voltaic::analysis {

class circuit_link;

class VOLTAIC_SOLVER_API dcflow {
public:
    enum et_flags : std::uint32_t {
        evCheckLimits = 0x2, // the solution against "voltmax" and "curmax"
        evStats = 0x20,      // statistics and trace output ("cml::stats")
    };

    dcflow(solver::results& r, circuit_link& c, voltaic::matrix::matrix* m);
    dcflow(dcflow const&) = delete;
    dcflow& operator=(dcflow const&) = delete;
    ~dcflow();

    // True when a solution was found; it is then in the results' first vector.
    bool run_all(bool keep_op);
    // "DC algorithms converged (#iter=N).\n" or the failure messages ("ANAL-4", "ANAL-3",
    // "SOLVER-3").
    void finalize_run_all(bool converged);
    // (vabstol, iabstol, iabstol, reltol) or the four one to one, into every solver.
    void set_tols(double vabs, double iabs, double rel);
    void set_tols(double vabs, double iabs, double kcl, double rel);
    void restore_matrix();
    // Frees the solvers' work vectors (dx, work, residue) once the operating point is taken:
    // the init of the next run allocates them again.
    void release_work_vectors();
    void extract_mem_usage(osprey::mem_info& report) const;

    // One solver run: true when it converged and passed the limit check.
    bool run_dc_alg(voltaic::newton::newton_op* solver, bool keep_solution, bool reorder,
                    bool check_limits);
    // From the current solution: Newton, then pseudo-transient from the same start, then a
    // pseudo-transient from zero; at a middle or last point the last-resort sequence.
    bool run_subsequent_phase(bool reorder);
    bool run_kitchen_sink();
    // False when some node voltage lies beyond "voltmax" or branch current beyond "curmax".
    bool check_maximum();
    // Clamps every linear static value slot into [1/rmax, 1/rmin] ("RESISTOR-19" with rmin
    // when some was too high, with rmax when some was too low) and reloads the linear
    // conductances; true when a value was clamped. No step of the flow calls it. The slots
    // of the linear static entries are taken as conductances: entries of other meaning (the
    // unit couplings of a voltage source) are clamped alike.
    bool fix_extreme_stamps(double rmin, double rmax);
    // The Jacobian at the solution, capacitances times 4e12, into "jac.dat".
    void matrix_dump();
    // Forces the solution to the one of the file named by "cml::matrix_debug" and writes the
    // Jacobian there through the node mapping into "<name less its last 10 characters>
    // forced.xml" (a name of fewer than 10 characters gets "forced.xml" appended).
    void matrix_debug();
    // The output name of matrix_debug for a reference file name.
    [[nodiscard]] static std::string forced_file_name(std::string const& reference);

    solver::initial_values nodesets;
    solver::initial_values initial_conditions;
    circuit_link* circuit;
    voltaic::matrix::matrix* matrix;
    solver::linsys lin_sys;
    voltaic::newton::newton_op newton;
    voltaic::newton::newton_ptc gmin_stepping;
    voltaic::newton::pst pseudo_transient;
    std::map<int, voltaic::newton::newton_op*> algorithms;
    solver::results* results;
    std::unique_ptr<double[]> saved_solution;
    std::uint32_t flags = 0;
    std::vector<int> algorithm_order;
    double max_voltage = 0.0;
    double max_current = 0.0;
    std::uint32_t max_voltage_node = 0;
    std::uint32_t max_current_node = 0;

private:
    [[nodiscard]] bool trace() const { return (flags & evStats) != 0; }
    [[nodiscard]] bool first_point() const;
    [[nodiscard]] double* solution() const;
    [[nodiscard]] std::uint64_t equations() const;
    void save_solution();
    void restore_saved_solution();
    // The flow proper; run_all wraps it to put back the options the last resort writes.
    bool run_flow(bool keep_op);
    bool run_phase_one();
    // Keeps the present value of an option the last-resort sequence is about to write.
    void remember_option(std::string const& name);
    void restore_options();
    [[nodiscard]] static bool has_entries(solver::initial_values const& set);

    std::vector<std::pair<std::string, std::optional<osprey::option>>> saved_options_;
};

} // namespace voltaic::analysis
