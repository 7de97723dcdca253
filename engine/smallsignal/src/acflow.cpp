/*
 * Solves a circuit's complex small-signal system at one frequency, either from its AC sources or
 * as an adjoint from a unit excitation between two nodes. Both paths load the matrix around a
 * given DC solution, put the right-hand side into results.solutions[0], factor, and solve in
 * place, so that vector ends up holding the answer. Node i has its real part at word 2i and its
 * imaginary part at 2i + 1, with ground at words 0 and 1. Test options print the stores or write
 * the system to text files.
 */
#include "voltaic/smallsignal/acflow.h"

#include "voltaic/circuit/results.h"
#include "voltaic/solver/circuit.h"

#include "osprey/options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <vector>

namespace voltaic::analysis {

std::uint64_t acflow::csDumpCounter = 0;

namespace {

constexpr double nsTwoPi = 6.283185307179586;

osprey::options& opts() {
    return osprey::options::instance();
}

// Fields of the text between every ':' and ' ' (adjacent separators give empty fields).
std::vector<std::string> split_fields(std::string const& text) {
    // Starting with one empty field keeps front() valid for an empty text; "ac:1e3:1e6" gives the
    // three fields matrix_testing_dump expects.
    std::vector<std::string> fields(1);
    for (char const ch : text) {
        if (ch == ':' || ch == ' ')
            fields.emplace_back();
        else
            fields.back() += ch;
    }
    return fields;
}

} // namespace

acflow::acflow(solver::results& ac_results, solver::circuit& c) : results(ac_results), circuit(c) {
    lin_sys.jacobian = &circuit.system_matrix;
}

acflow::~acflow() = default;

void acflow::reset_dump_counter() {
    csDumpCounter = 0;
}

std::uint64_t acflow::entries() const {
    return circuit.fc != nullptr ? circuit.num_nodes() : 0;
}

void acflow::zero_vector() {
    if (circuit.fc == nullptr || results.solutions == nullptr)
        return;
    std::fill_n(results.solutions[0], 2 * entries(), 0.0);
}

// The devices are evaluated at the DC solution before the two loaders run, and the stores are
// loaded after both. The linear and nonlinear dynamic stores are scaled by omega (about 6283 at 1
// kHz); the frequency-dependent ones load without a factor.
void acflow::load_ac_matrix(solver::results const& dc, double f) {
    double const omega = nsTwoPi * f;
    lin_sys.clear_jac();
    circuit.ija_nonlinear_static.clear();
    circuit.ija_nonlinear_dynamic.clear();
    circuit.evaluate_ac(dc.solutions[0]);
    circuit.nonlinear_static_loader.load();
    circuit.nonlinear_dynamic_loader.load();
    circuit.load_stamps_freq();
    circuit.ija_linear_static.load();
    circuit.ija_nonlinear_static.load();
    circuit.ija_linear_dynamic.load(omega);
    circuit.ija_nonlinear_dynamic.load(omega);
    circuit.ija_freq_static.load();
    circuit.ija_freq_dynamic.load();
    if (opts().get_option_as<int>("cml::ac_testmode") >= 1) {
        std::cout << "omega = " << omega << '\n' << "Gnl = \n";
        circuit.ija_nonlinear_static.print();
        std::cout << "Cnl = \n";
        circuit.ija_nonlinear_dynamic.print();
    }
}

// When factorize() returns 2, matrix and right-hand side have to be loaded afresh before
// refactorize(), so callers pass in their whole loading step; the AC mapping is renewed last.
template <class Reload> void acflow::factor(Reload const& reload) {
    if (lin_sys.factorize() != 2)
        return;
    reload();
    (void)lin_sys.refactorize();
    circuit.map_ac_jacobian(circuit.system_matrix);
}

void acflow::solve(solver::results const& dc, double f) {
    auto const load = [&] {
        zero_vector();
        circuit.update_ac_sources(results.solutions[0]);
        load_ac_matrix(dc, f);
    };
    load();
    // Has to precede the in-place solve, because the dump writes this vector as the right-hand
    // side.
    if (opts().get_option_as<bool>("cml::matrix_testing"))
        matrix_testing_dump(f);
    factor(load);
    lin_sys.solve_only(results.solutions[0]);
    results.solutions[0][0] = 0.0;
    results.solutions[0][1] = 0.0;
    check_solution_nan();
}

void acflow::solve_adjoint(solver::results const& dc, std::uint64_t p, std::uint64_t q, double f) {
    auto const excite = [&] {
        zero_vector();
        // With p = 3 and q = 5, words 6 and 10 are set; the imaginary words stay 0.
        results.solutions[0][2 * p] = -1.0;
        results.solutions[0][2 * q] = 1.0;
    };
    load_ac_matrix(dc, f);
    excite();
    factor([&] {
        load_ac_matrix(dc, f);
        excite();
    });
    lin_sys.solve_adjoint_only(results.solutions[0]);
    results.solutions[0][0] = 0.0;
    results.solutions[0][1] = 0.0;
}

void acflow::check_solution_nan() {
    non_finite = false;
    std::uint64_t const words = 2 * entries();
    if (words <= 1 || results.solutions == nullptr)
        return;
    double const* x = results.solutions[0];
    // x * 0 is 0 for a finite x and NaN for an infinite or NaN one: sums of those, four at a
    // time so that the pass does not wait on one chain of additions, with no test per word.
    double probe[4] = {0.0, 0.0, 0.0, 0.0};
    // Word 0 is skipped, as solve has just zeroed it. Five nodes make 10 words: the blocks cover 1
    // to 4 and 5 to 8, the tail loop word 9.
    std::uint64_t k = 1;
    for (; k + 4 <= words; k += 4)
        for (std::uint64_t j = 0; j < 4; ++j)
            probe[j] += x[k + j] * 0.0;
    for (; k < words; ++k)
        probe[0] += x[k] * 0.0;
    // NaN compares unequal to 0, so the negated equality catches it. This needs IEEE arithmetic:
    // under -ffast-math the compiler may fold x * 0.0 to 0.
    non_finite = !((probe[0] + probe[1]) + (probe[2] + probe[3]) == 0.0);
}

void acflow::matrix_testing_dump(double f) {
    std::vector<std::string> const fields =
        split_fields(opts().get_option_as<std::string>("cml::matrix_dump_format"));
    if (fields.front() != "ac")
        return;
    double fmin = 0.0;
    double fmax = 0.0;
    if (fields.size() == 3) {
        fmin = std::atof(fields[1].c_str());
        fmax = std::atof(fields[2].c_str());
    } else {
        std::cout << "Input format is incorrect for ac testing !" << '\n';
    }
    if (f < fmin)
        circuit.system_matrix.dump_for_testing("complex_bsmp_data.txt", false, true, false);
    dump_for_complex_matrix_testing("data_for_complx_mat_testing.txt", true, fmin, fmax, f);
}

void acflow::dump_for_complex_matrix_testing(std::string const& file, bool append, double fmin,
                                             double fmax, double f) {
    // Until a point has been dumped, an existing file is deleted, even when f then falls outside
    // the window.
    if (csDumpCounter == 0 && std::ifstream(file).good())
        std::remove(file.c_str());
    if (f < fmin || f > fmax)
        return;
    ++csDumpCounter;
    double const omega = nsTwoPi * f;
    int const tag = static_cast<int>(csDumpCounter);
    char const* path = file.c_str();
    circuit.ija_linear_static.dump_for_testing(path, append, 1.0, "Gl", tag, -1);
    circuit.ija_nonlinear_static.dump_for_testing(path, append, 1.0, "Gnl", tag, -1);
    circuit.ija_linear_dynamic.dump_for_testing(path, append, omega, "Cl", tag, -1);
    circuit.ija_nonlinear_dynamic.dump_for_testing(path, append, omega, "Cnl", tag, -1);
    circuit.ija_freq_static.dump_for_testing(path, append, 1.0, "Gf", tag, -1);
    circuit.ija_freq_dynamic.dump_for_testing(path, append, 1.0, "Cf", tag, -1);
    std::ofstream out(file, append ? std::ios::app : std::ios::trunc);
    if (!out)
        return;
    auto const r = static_cast<std::uint64_t>(circuit.system_matrix.rows());
    double const* x = results.solutions[0];
    // Indices count from 1 and match the words of x: with r = 4 the header announces 9 values,
    // index 1 is written as 0, and nodes 1 to 4 fill 2 to 9.
    out << "evRHS " << csDumpCounter << ' ' << 2 * r + 1 << '\n' << "1 0.0\n";
    for (std::uint64_t i = 1; i <= r; ++i) {
        out << 2 * i << ' ' << x[2 * i] << '\n';
        out << 2 * i + 1 << ' ' << x[2 * i + 1] << '\n';
    }
}

} // namespace voltaic::analysis
