// The Sparse-based solver matrix against KLU on the same circuit-shaped matrices: entries of
// the factors (fill), first order-and-factor, refactorisation and solve times.
//
//   bench/voltaic_matrix_bench                         default sizes (a few minutes)
//   bench/voltaic_matrix_bench --matrix_sizes=large    1e6 unknowns, 1000^2 and 50^3 grids (hours:
//                                                      the first ordering grows fast with fill)
//   bench/voltaic_matrix_bench --matrix_sizes=all      both sets
//   bench/voltaic_matrix_bench --matrix_sizes=ordering the ordering's set: every family at its
//                                                      default sizes, the RC mesh (grid_2d) at
//                                                      10^4, 10^5 and 10^6 nodes (the last takes
//                                                      minutes and some GB)
//   bench/voltaic_matrix_bench --benchmark_filter=grid_2d
//   bench/voltaic_matrix_bench --markowitz_only        the engine's default ordering (the
//                                                      Markowitz search at every step, no
//                                                      minimum-degree turns) instead
//
// Each benchmark runs both solvers once through the whole sequence and reports, as
// counters, the factor entries and the best time (thread CPU time) over repeats of each
// phase, and the ratios ours / KLU. The first order-and-factor is timed twice: in place, and
// the engine's way ("engine": ordered into a matrix of its own whose factors go straight
// into the static-pattern core the engine solves with, real matrices only). A table of all cases
// follows the benchmark output.
#include "circuit_matrices.h"
#include "klu_support.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using voltaic::matrix::asmp;
using voltaic::matrix::bsmp;
using namespace voltaic::matrix::bench;

struct result {
    std::string name;
    int n = 0;
    long nnz = 0;
    long ours_entries = 0, klu_entries = 0;
    double ours_order = 0, klu_order = 0;
    // The engine's set-up of a real matrix: ordered from the system matrix into a matrix of
    // its own, its factors laid out straight in the static-pattern core (reorder_from,
    // asmp::init); 0 for complex matrices.
    double ours_engine_order = 0;
    double ours_refactor = 0, klu_refactor = 0;
    double ours_solve = 0, klu_solve = 0;
    double ours_residual = 0, klu_residual = 0;
    int fallbacks = 0;
    double ours_flops = 0, klu_flops = 0; // 2 per multiply-add of the numeric factorisation
};
std::vector<result> gResults;
// The minimum-degree turns of large matrices ("matrix_ordering" "minimum_degree"); off with
// --markowitz_only, the engine's default.
bool gMinimumDegreeFirst = true;

// Runs of the first order-and-factor: the best of up to this many, each on a fresh matrix,
// fewer once this many seconds are spent.
constexpr int csOrderRuns = 3;
constexpr double csOrderBudget = 2.0;

void run_ours(const circuit_matrix& m, result& out, const std::vector<double>& b) {
    auto load = [&](bsmp& matrix, std::vector<double*>& targets) {
        matrix.clear();
        for (size_t k = 0; k < targets.size(); ++k) {
            targets[k][0] += m.values[k].real();
            if (m.complex)
                targets[k][1] += m.values[k].imag();
        }
    };
    std::vector<double*> targets(m.rows.size());
    auto fresh = [&](bsmp& matrix) {
        for (size_t k = 0; k < m.rows.size(); ++k)
            matrix.insert_element(m.rows[k], m.cols[k], 0.0);
        matrix.assemble();
        if (m.complex)
            matrix.get_frame()->IsComplex = 1;
        for (size_t k = 0; k < m.rows.size(); ++k)
            targets[k] = matrix.find_element(m.rows[k], m.cols[k], false);
        load(matrix, targets);
        matrix.preorder();
    };
    // The engine's ordering (relative threshold 1e-3, diagonal pivots, minimum-degree turns
    // first on large matrices unless --markowitz_only), with a fill-in limit wide enough for
    // the 3-D grids.
    out.ours_order = 1e300;
    double spent = 0.0;
    std::unique_ptr<bsmp> ordered;
    for (int run = 0; run < csOrderRuns && spent < csOrderBudget; ++run) {
        auto trial = std::make_unique<bsmp>(true);
        fresh(*trial);
        trial->set_minimum_degree_first(gMinimumDegreeFirst);
        const double t = seconds([&] { trial->reorder(1e-3, 0.0, 1000, true); });
        out.ours_order = std::min(out.ours_order, t);
        spent += t;
        ordered = std::move(trial);
    }
    if (!m.complex) {
        out.ours_engine_order = 1e300;
        spent = 0.0;
        for (int run = 0; run < csOrderRuns && spent < csOrderBudget; ++run) {
            bsmp source(true);
            fresh(source);
            bsmp laid(true);
            laid.set_minimum_degree_first(gMinimumDegreeFirst);
            laid.set_lay_out_core(true);
            asmp solver;
            const double t = seconds([&] {
                if (laid.reorder_from(source, 1e-3, 0.0, 1000, true))
                    solver.init(laid);
            });
            out.ours_engine_order = std::min(out.ours_engine_order, t);
            spent += t;
        }
    }
    bsmp& matrix = *ordered;
    if (matrix.get_error() != 0) {
        std::fprintf(stderr, "%s: ordering failed with %d\n", m.name.c_str(), matrix.get_error());
        return;
    }
    out.ours_entries = matrix.nonzeros();
    out.fallbacks = matrix.get_fallback_pivots();
    {
        // Multiply-adds of the left-looking refactorisation: per upper entry (i, k), the lower
        // entries of column i.
        MatrixFrame* f = matrix.get_frame();
        std::vector<double> lower(static_cast<size_t>(f->Size) + 1, 0.0);
        for (int i = 1; i <= f->Size; ++i)
            for (MatrixElement* e = f->Diagonal[i]->NextInCol; e != nullptr; e = e->NextInCol)
                lower[static_cast<size_t>(i)] += 1;
        for (int k = 1; k <= f->Size; ++k)
            for (MatrixElement* e = f->ColumnHead[k]; e->Row < k; e = e->NextInCol)
                out.ours_flops += 2 * lower[static_cast<size_t>(e->Row)];
    }
    // After the ordering the element records hold new positions: map again.
    for (size_t k = 0; k < m.rows.size(); ++k)
        targets[k] = matrix.find_element(m.rows[k], m.cols[k], false);
    int status = 0;
    out.ours_refactor = best_time(
        [&] {
            load(matrix, targets);
            status = matrix.factorize();
        },
        3, 0.5);
    if (status != 0)
        std::fprintf(stderr, "%s: refactorisation failed with %d\n", m.name.c_str(), status);
    std::vector<double> x(b.size());
    out.ours_solve = best_time(
        [&] {
            std::copy(b.begin(), b.end(), x.begin());
            matrix.solve(x.data());
        },
        5, 0.3);
    out.ours_residual = residual(m, x, b);
}

void run_klu(const circuit_matrix& m, result& out, const std::vector<double>& b) {
    const klu_times klu = voltaic::matrix::bench::run_klu(m, b, csOrderRuns);
    out.nnz = klu.nnz;
    if (!klu.ok) {
        std::fprintf(stderr, "%s: KLU failed\n", m.name.c_str());
        return;
    }
    out.klu_entries = klu.entries;
    out.klu_flops = klu.flops;
    out.klu_order = klu.order;
    out.klu_refactor = klu.refactor;
    out.klu_solve = klu.solve;
    out.klu_residual = residual(m, klu.x, b);
}

void run_case(benchmark::State& state, const std::function<circuit_matrix()>& make) {
    circuit_matrix m = make();
    result r;
    r.name = m.name + (m.complex ? "_complex" : "");
    r.n = m.n;
    const size_t w = m.complex ? 2 : 1;
    std::vector<double> b(w * (static_cast<size_t>(m.n) + 1), 0.0);
    for (size_t i = w; i < b.size(); ++i)
        b[i] = std::sin(0.37 * static_cast<double>(i)) + 0.5;
    for (auto _ : state) {
        run_klu(m, r, b);
        run_ours(m, r, b);
        state.SetIterationTime(r.ours_order);
    }
    auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
    state.counters["n"] = r.n;
    state.counters["entries_ours"] = static_cast<double>(r.ours_entries);
    state.counters["entries_klu"] = static_cast<double>(r.klu_entries);
    state.counters["flops_ratio"] = ratio(r.ours_flops, r.klu_flops);
    state.counters["fill_ratio"] =
        ratio(static_cast<double>(r.ours_entries), static_cast<double>(r.klu_entries));
    state.counters["order_ratio"] = ratio(r.ours_order, r.klu_order);
    state.counters["engine_order_ratio"] = ratio(r.ours_engine_order, r.klu_order);
    state.counters["refactor_ratio"] = ratio(r.ours_refactor, r.klu_refactor);
    state.counters["solve_ratio"] = ratio(r.ours_solve, r.klu_solve);
    gResults.push_back(r);
}

void register_cases(const std::string& chosen) {
    std::vector<family> families = real_families();
    std::string sizes = chosen;
    if (chosen == "ordering") {
        // The first ordering and factor against KLU's analysis and factor on the circuit
        // matrices and on RC meshes of 10^4 to 10^6 nodes.
        for (family& f : families)
            if (f.name == "grid_2d")
                f.small = {100, 316, 1000};
        sizes = "small";
    }
    families.push_back({"rc_ladder_complex",
                        [](long n) { return rc_ladder(static_cast<int>(n), true); },
                        {10000},
                        {1000000}});
    families.push_back({"grid_2d_complex",
                        [](long k) { return grid_2d(static_cast<int>(k), true); },
                        {100},
                        {300}});
    families.push_back(
        {"grid_3d_complex", [](long k) { return grid_3d(static_cast<int>(k), true); }, {15}, {30}});
    register_families(families, sizes, run_case);
}

void print_table() {
    std::printf(
        "\n%-22s %9s %10s | %11s %11s %6s | %9s %9s %6s | %9s %6s | %9s %9s %6s | %9s %9s %6s | "
        "%8s %8s\n",
        "case", "n", "nnz", "LU ours", "LU klu", "ratio", "order ms", "klu ms", "ratio",
        "engine ms", "ratio", "refac ms", "klu ms", "ratio", "solve ms", "klu ms", "ratio", "resid",
        "klu res");
    std::printf("%-22s %9s %10s   (flops ours / KLU in the last column)\n", "", "", "");
    for (const result& r : gResults) {
        auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
        std::printf("%-22s %9d %10ld | %11ld %11ld %6.2f | %9.2f %9.2f %6.2f | %9.2f %6.2f | "
                    "%9.3f %9.3f %6.2f | %9.3f %9.3f %6.2f | %8.1e %8.1e  flops %.2f%s\n",
                    r.name.c_str(), r.n, r.nnz, r.ours_entries, r.klu_entries,
                    ratio(static_cast<double>(r.ours_entries), static_cast<double>(r.klu_entries)),
                    1e3 * r.ours_order, 1e3 * r.klu_order, ratio(r.ours_order, r.klu_order),
                    1e3 * r.ours_engine_order, ratio(r.ours_engine_order, r.klu_order),
                    1e3 * r.ours_refactor, 1e3 * r.klu_refactor,
                    ratio(r.ours_refactor, r.klu_refactor), 1e3 * r.ours_solve, 1e3 * r.klu_solve,
                    ratio(r.ours_solve, r.klu_solve), r.ours_residual, r.klu_residual,
                    ratio(r.ours_flops, r.klu_flops), r.fallbacks ? "  (fallback pivots)" : "");
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i)
        if (std::string(argv[i]) == "--markowitz_only")
            gMinimumDegreeFirst = false;
        else
            args.push_back(argv[i]);
    return run_program(static_cast<int>(args.size()), args.data(), register_cases, print_table);
}
