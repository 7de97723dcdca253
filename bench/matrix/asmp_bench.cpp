// The static-pattern LU (the Newton loop's refactor and solve) against KLU on the same
// circuit-shaped matrices. The pattern and pivot order come from the Sparse-based matrix
// (relative threshold 1e-3, diagonal pivots); the refactorisation time includes loading the
// values (clear, then one add per stamp entry through the mapped addresses), as KLU's
// refactorisation includes reading its column-compressed values. The two refactorisations
// are timed in turn (thread CPU time, best of the repeats), so that a shared machine's load
// weighs on both alike.
//
//   bench/voltaic_asmp_bench                         default sizes
//   bench/voltaic_asmp_bench --matrix_sizes=large    1e6 unknowns and the big grids (slow: the
//                                                    first ordering dominates)
//   bench/voltaic_asmp_bench --benchmark_filter=grid_2d
#include "circuit_matrices.h"
#include "klu_support.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using voltaic::matrix::asmp;
using voltaic::matrix::bsmp;
using namespace voltaic::matrix::bench;

struct result {
    std::string name;
    int n = 0;
    long entries = 0, klu_entries = 0;
    double order = 0, init = 0, refactor = 0, solve = 0, resid = 0;
    double flops = 0; // 2 per multiply-add of the numeric refactorisation
    klu_times klu;
    double klu_resid = 0;
    bool small_pivot = false;
};
std::vector<result> gResults;

// Orders with the Sparse-based matrix, takes the pattern over, then times the refactorisation
// in turn with KLU's (the same load for both) and the solves.
void run_case(benchmark::State& state, const std::function<circuit_matrix()>& make) {
    const circuit_matrix m = make();
    result out;
    out.name = m.name;
    out.n = m.n;
    std::vector<double> b(static_cast<std::size_t>(m.n) + 1, 0.0);
    for (std::size_t i = 1; i < b.size(); ++i)
        b[i] = std::sin(0.37 * static_cast<double>(i)) + 0.5;
    for (auto _ : state) {
        bsmp sparse(true);
        for (std::size_t k = 0; k < m.rows.size(); ++k)
            sparse.insert_element(m.rows[k], m.cols[k], 0.0);
        sparse.assemble();
        for (std::size_t k = 0; k < m.rows.size(); ++k)
            *sparse.find_element(m.rows[k], m.cols[k], false) += m.values[k].real();
        sparse.preorder();
        out.order = seconds([&] { sparse.reorder(1e-3, 0.0, 1000, true); });
        if (sparse.get_error() != 0) {
            std::fprintf(stderr, "%s: ordering failed with %d\n", m.name.c_str(),
                         sparse.get_error());
            return;
        }
        asmp a;
        out.init = seconds([&] { a.init(sparse); });
        out.entries = a.nonzeros() - 1;
        {
            // Per lower entry (r, c): the upper entries of row c.
            const sASMPmatrix* c = a.core;
            for (int r = 1; r <= c->ASMPsize; ++r)
                for (int k = c->ASMProwHead[r]; k < c->ASMPdiagPtr[r]; ++k) {
                    const int col = c->ASMPcolNumber[k];
                    out.flops += 2.0 * (c->ASMPtarget[col] - c->ASMPdiagPtr[col] - 1);
                }
        }
        std::vector<double*> targets(m.rows.size());
        for (std::size_t k = 0; k < m.rows.size(); ++k)
            targets[k] = a.find_element(m.rows[k], m.cols[k], false);
        auto refactor = [&] {
            a.clear();
            for (std::size_t k = 0; k < targets.size(); ++k)
                *targets[k] += m.values[k].real();
            a.state = voltaic::matrix::matrix::Initial;
            a.lu();
        };
        out.klu = run_klu(m, b, 1, refactor);
        if (out.klu.ok)
            out.klu_resid = residual(m, out.klu.x, b);
        out.refactor = out.klu.alongside_time;
        out.small_pivot = a.small_pivot;
        std::vector<double> x(b.size());
        out.solve = best_time(
            [&] {
                std::copy(b.begin(), b.end(), x.begin());
                a.solve(x.data());
            },
            5, 0.3);
        out.resid = residual(m, x, b);
        state.SetIterationTime(out.refactor);
    }
    auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
    state.counters["n"] = out.n;
    state.counters["fill_ratio"] =
        ratio(static_cast<double>(out.entries), static_cast<double>(out.klu.entries));
    state.counters["refactor_ratio"] = ratio(out.refactor, out.klu.refactor);
    state.counters["solve_ratio"] = ratio(out.solve, out.klu.solve);
    gResults.push_back(out);
}

void print_table() {
    std::printf("\n%-18s %8s | %9s %9s %5s %5s | %9s %9s | %9s %9s %5s | %8s %8s %5s | %8s %8s\n",
                "case", "n", "LU ours", "LU klu", "ratio", "flops", "order ms", "init ms",
                "refac ms", "klu ms", "ratio", "solve ms", "klu ms", "ratio", "resid", "klu res");
    for (const result& r : gResults) {
        auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
        std::printf("%-18s %8d | %9ld %9ld %5.2f %5.2f | %9.2f %9.3f | %9.3f %9.3f %5.2f | %8.3f "
                    "%8.3f %5.2f | %8.1e %8.1e%s\n",
                    (r.name + "/" + std::to_string(r.n)).c_str(), r.n, r.entries, r.klu.entries,
                    ratio(static_cast<double>(r.entries), static_cast<double>(r.klu.entries)),
                    ratio(r.flops, r.klu.flops), 1e3 * r.order, 1e3 * r.init, 1e3 * r.refactor,
                    1e3 * r.klu.refactor, ratio(r.refactor, r.klu.refactor), 1e3 * r.solve,
                    1e3 * r.klu.solve, ratio(r.solve, r.klu.solve), r.resid, r.klu_resid,
                    r.small_pivot ? "  (floored pivots)" : "");
    }
}

} // namespace

int main(int argc, char** argv) {
    return run_program(
        argc, argv,
        [](const std::string& sizes) { register_families(real_families(), sizes, run_case); },
        print_table);
}
