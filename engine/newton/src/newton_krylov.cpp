// The Krylov Newton run: the Newton step solved by restarted GMRES on the weighted sum of the
// circuit's compressed-row matrices, preconditioned with the factors an earlier direct solve
// left in the linear system.
#include "voltaic/newton/newton.h"

#include "newton_profiles.h"
#include "voltaic/circuit/results.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/newton/gmres_solver.h"
#include "voltaic/newton/linsys.h"
#include "voltaic/newton/newton_circuit.h"

#include <algorithm>

namespace voltaic::newton {

void newton::form_krylov_jac() {
    // The term list must be the sum form_jac would load, so the nonlinear part is brought up
    // to date from the devices' slots first (the solver matrix and its factors stay as they
    // are: they are the preconditioner).
    circuit->load_stamps_jac();
    krylov_terms.clear();
    if (gl != nullptr)
        krylov_terms.emplace_back(1.0, gl);
    if (gnl != nullptr)
        krylov_terms.emplace_back(1.0, gnl);
    if ((control & parallel_gmin) != 0 && circuit->gmin_matrix != nullptr)
        krylov_terms.emplace_back(gmin, circuit->gmin_matrix);
    if ((control & norton_part) != 0 && gnorton != nullptr && gnorton->nonzeros > 0)
        krylov_terms.emplace_back(1.0, gnorton);
}

void newton::solve_gmres() {
    std::size_t const n = unknowns();
    std::copy(rhs + 1, rhs + 1 + n, dx.begin() + 1);
    // The system covers rows 1..n whatever rows the terms store.
    gmres = std::make_unique<solver::gmres_solver>(krylov_terms, n, dx.data(), 40, 300, 1e-8, 400,
                                                   linsys->jacobian, nullptr);
    gmres->gmres_flow();
    std::copy(gmres->solution.begin() + 1,
              gmres->solution.begin() + 1 + static_cast<std::ptrdiff_t>(n), dx.begin() + 1);
    periodic_rounding_check();
    ++solutions;
}

bool newton::loop_krylov() {
    auto p = solver_profiles::fetch();
    // GMRES mode reuses the factors of an earlier iteration while the step changes by at
    // most a factor of 4 either way; a NaN ratio (no step history) selects direct mode.
    bool krylov = false;
    if (results.levels >= 2 && results.steps != nullptr && krylov_iterations != 0) {
        double const ratio = results.steps[0] / results.steps[1];
        krylov = ratio >= 0.25 && ratio <= 4.0;
    }
    initialize();
    while (iterations < max_iterations && iterate(p, false, krylov))
        ++krylov_iterations;
    if (time_phases)
        p.check.stop_timer();
    finalize();
    return is_converged();
}

} // namespace voltaic::newton
