// voltaic::analysis::acflow: the complex small-signal solve of the circuit at one frequency,
// (G + jωC) x = b around an operating point, and its adjoint with a unit excitation between
// two nodes. It owns no matrix: the complex matrix (the circuit's system matrix after
// setup_complex_matrix), its pivot order and the stores belong to the solver circuit, the
// factors to the linear system here.
//
//   acflow flow(ac_results, circuit);        // ac_results: n entries of width 2
//   circuit.input.frequency = f;             // the devices read it
//   flow.solve(dc_results, f);               // x in ac_results.solutions[0], re/im interleaved
//   if (flow.non_finite) ...                 // a NaN or an infinity somewhere in x
//
// The pivot order of the previous frequency is kept until it meets a zero pivot; the matrix
// is then reloaded and ordered anew. Two debug options act at every solve: "cml::ac_testmode"
// (1 and above prints ω and the nonlinear stores) and "cml::matrix_testing" (the dumps of
// dump_for_complex_matrix_testing within the window of "cml::matrix_dump_format",
// "ac:<fmin>:<fmax>").
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/newton/linsys.h"

#include <cstdint>
#include <string>

namespace voltaic::solver {
class circuit;
class results;
} // namespace voltaic::solver

namespace voltaic::analysis {

class VOLTAIC_SOLVER_API acflow {
public:
    acflow(solver::results& ac_results, solver::circuit& c);
    acflow(acflow const&) = delete;
    acflow& operator=(acflow const&) = delete;
    ~acflow();

    // The complex matrix at f (Hz): the six stores (linear and nonlinear static, linear and
    // nonlinear dynamic times ω, the frequency-dependent pair) after the devices evaluated
    // their small-signal part at the operating point of dc.
    void load_ac_matrix(solver::results const& dc, double f);
    // The sources' AC excitations as right-hand side, solved at f; sets non_finite.
    void solve(solver::results const& dc, double f);
    // The transposed system with -1 at p and +1 at q (q wins when p == q); non_finite is
    // left as it was.
    void solve_adjoint(solver::results const& dc, std::uint64_t p, std::uint64_t q, double f);
    // Whether some value of the solution but the real part of ground is NaN or infinite.
    void check_solution_nan();
    // The stores and the right-hand side of a solve at f, appended to the file when
    // fmin <= f <= fmax and numbered by a process-wide counter; a file left from an earlier
    // run is removed at the first call.
    void dump_for_complex_matrix_testing(std::string const& file, bool append, double fmin,
                                         double fmax, double f);

    // The process-wide dump counter back to 0 (tests).
    static void reset_dump_counter();

    solver::results& results;
    solver::circuit& circuit;
    solver::linsys lin_sys;
    bool non_finite = false;

private:
    [[nodiscard]] std::uint64_t entries() const;
    void zero_vector();
    // Factors in the held order; on a zero pivot reloads (through `reload`), orders anew and
    // maps the stores onto the matrix again.
    template <class Reload> void factor(Reload const& reload);
    void matrix_testing_dump(double f);

    static std::uint64_t csDumpCounter;
};

} // namespace voltaic::analysis
