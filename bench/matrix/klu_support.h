// What the matrix benchmarks that compare with KLU share: timing helpers, the
// column-compressed form KLU reads, KLU's side of a real case, and the relative residual.
#pragma once

#include "circuit_matrices.h"

#include <functional>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace voltaic::matrix::bench {

// Seconds of CPU time (of the calling thread) taken by one call of f.
double seconds(const std::function<void()>& f);
// Best time of repeats of f: at least min_repeats, and until about budget seconds are spent.
double best_time(const std::function<void()>& f, int min_repeats, double budget);

// Column-compressed form with duplicates summed (zero-based; complex values interleaved).
struct csc {
    std::vector<int> p, i;
    std::vector<double> x;
};
csc to_csc(const circuit_matrix& m);

// KLU on one real or complex case: the best of order_runs analyses with factorisations, then
// the best refactorisation (from the column-compressed values) and solve times. x is the
// solution (1-based, like b). With alongside, that function is timed in turn with each KLU
// refactorisation (its best time in alongside_time), so that both see the same load of a
// shared machine.
struct klu_times {
    bool ok = false;
    long nnz = 0;     // entries of the matrix, duplicates summed
    long entries = 0; // entries of L and U (the diagonal once) and the off-diagonal blocks
    double order = 0, refactor = 0, solve = 0;
    double flops = 0; // of the numeric factorisation, as KLU counts them
    double alongside_time = 0;
    std::vector<double> x;
};
klu_times run_klu(const circuit_matrix& m, const std::vector<double>& b, int order_runs = 1,
                  const std::function<void()>& alongside = {});

// |A x - b| / (|A| |x| + |b|) in the infinity norm, x and b 1-based.
double residual(const circuit_matrix& m, const std::vector<double>& x,
                const std::vector<double>& b);

// A family of generated cases with its default and large sizes.
struct family {
    std::string name;
    std::function<circuit_matrix(long)> make;
    std::vector<long> small, large;
};
// The real families every solver benchmark runs (ladders, 2-D and 3-D grids, rail and hub,
// random transistor stamps).
std::vector<family> real_families();
// Registers one single-iteration benchmark per case of the families for the size set
// ("small", "large" or "all"); run gets the state (to loop over and report to) and the
// case's generator.
using case_runner = std::function<void(benchmark::State&, const std::function<circuit_matrix()>&)>;
void register_families(const std::vector<family>& families, const std::string& sizes,
                       const case_runner& run);
// The benchmark program: reads --matrix_sizes=small|large|all, sets the options the ordering
// consults, registers the cases, runs them, then prints the summary table.
int run_program(int argc, char** argv,
                const std::function<void(const std::string&)>& register_cases,
                const std::function<void()>& print_table);

} // namespace voltaic::matrix::bench
