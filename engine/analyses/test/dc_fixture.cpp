/*
 * Puts a counting layer around an inner circuit that does the real evaluation, so tests can tell
 * whether a solve took place. build() must come first, because the other methods use the sizes and
 * pointers it sets up.
 */
#include "dc_fixture.h"

#include "voltaic/matrix/ija.h"

#include <algorithm>
#include <cmath>

namespace analyses_test {

// The pointers are copied after inner.build(), so both circuits work on the same matrices and
// vectors.
void dc_circuit::build() {
    inner.build();
    equation_count = inner.equation_count;
    linear_conductance = inner.linear_conductance;
    nonlinear_conductance = inner.nonlinear_conductance;
    norton_conductance = inner.norton_conductance;
    gmin_matrix = inner.gmin_matrix;
    damping_matrix = inner.damping_matrix;
    linear_capacitance = inner.linear_capacitance;
    nonlinear_capacitance = inner.nonlinear_capacitance;
    rhs = inner.rhs;
    rhs_abs = inner.rhs_abs;
    charge_rhs = inner.charge_rhs;
    charge_abs = inner.charge_abs;
    norton_pairs = inner.norton_pairs;
    kcl_checker = inner.kcl_checker;
    node_upd_checker = inner.node_upd_checker;
    branch_upd_checker = inner.branch_upd_checker;
    lte_checker = inner.lte_checker;
    op.size = equation_count;
}

void dc_circuit::evaluate(double* x, bool limiting) {
    ++full_evaluations;
    inner.evaluate(x, limiting);
}

void dc_circuit::evaluate_all(double* x, bool limiting) {
    ++full_evaluations;
    inner.evaluate_all(x, limiting);
}

void dc_circuit::map_jacobian(voltaic::matrix::matrix& m) {
    ++mappings;
    // Parts the inner circuit does not have are null and are skipped.
    for (auto* part : {linear_conductance, nonlinear_conductance, norton_conductance, gmin_matrix,
                       damping_matrix, linear_capacitance, nonlinear_capacitance})
        if (part != nullptr)
            part->map(m);
}

void dc_circuit::load_stamps_charge_rhs() {
    std::fill(charge_rhs, charge_rhs + equation_count, 0.0);
}

// Writes the entries listed in guess and leaves the rest of solution as it came in; the file name
// is ignored.
void dc_circuit::get_initial_guess(double* solution, std::string /*file*/) {
    for (auto const& [index, value] : guess)
        solution[index] = value;
}

} // namespace analyses_test
