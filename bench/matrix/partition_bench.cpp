// The partitioned solvers against the serial static-pattern LU on 2-D grids: hypergraph
// partitioning into P = 2, 4 and 8 parts, the partitioned Sparse ordering, and the Newton
// loop's refactor (loading included) and solve of the partitioned static-pattern matrix
// against those of the unpartitioned one. MPI's start-up is timed on its own (the first
// partitioner of the process).
//
//   bench/voltaic_partition_bench                         grids of 200^2 and 300^2
//   bench/voltaic_partition_bench --matrix_sizes=large    500^2 and 1000^2 (1e6 unknowns: the
//                                                         orderings take minutes and several GB)
//   bench/voltaic_partition_bench --threads=8             worker threads (default 8)
//   bench/voltaic_partition_bench --grid=700              one grid of the given side instead
#include "circuit_matrices.h"
#include "klu_support.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/p_asmp.h"
#include "voltaic/matrix/part_map.h"
#include "voltaic/matrix/partitioner_zoltan.h"
#include "voltaic/matrix/pbsmp.h"

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace voltaic::matrix;
using namespace voltaic::matrix::bench;

// Times an LU refactor and solve of the same 2-D grid matrix along two paths, one serial and one
// split into parts. main registers one benchmark per grid side, and run_case sends each grid
// through run_serial and then run_partitioned for 2, 4 and 8 parts. Both paths load the matrix
// with loaded, order it, build a static-pattern matrix from the ordered one and hand that to
// time_newton. Rows collect in gResults and gSerial, and print_table joins them by name, so a
// partitioned row needs its serial row to be shown.
struct result {
    std::string name;
    int n = 0, parts = 0, border = 0, largest_part = 0;
    long entries = 0;
    double partition = 0, order = 0, refactor = 0, solve = 0, resid = 0;
    // Set only once the timings are done; after an early return the row is still stored, and
    // print_table lists it as not partitioned.
    bool ok = false;
};
struct serial_result {
    std::string name;
    int n = 0;
    long entries = 0;
    double order = 0, refactor = 0, solve = 0, resid = 0;
};
std::vector<result> gResults;
std::vector<serial_result> gSerial;
// Negative until the first partitioned run measures it, which makes that measurement happen once
// per process.
double gMpiStart = -1;

// The solver matrix of the engine, loaded and preordered.
std::unique_ptr<bsmp> loaded(const circuit_matrix& m) {
    auto a = std::make_unique<bsmp>(true);
    // The first pass only creates the positions, with zeros; the values follow after assemble.
    for (std::size_t k = 0; k < m.rows.size(); ++k)
        a->insert_element(m.rows[k], m.cols[k], 0.0);
    a->assemble();
    // Adding rather than assigning lets several stamp entries at one position sum up.
    for (std::size_t k = 0; k < m.rows.size(); ++k)
        *a->find_element(m.rows[k], m.cols[k], false) += m.values[k].real();
    a->preorder();
    return a;
}

// Refactor (clear, one add per stamp entry, lu) and solve times of a static-pattern matrix.
void time_newton(asmp& a, const circuit_matrix& m, const std::vector<double>& b, double& refactor,
                 double& solve, double& resid) {
    // The element addresses are looked up once, outside the timing, so the refactor measures
    // clearing, adding and factoring but no searching.
    std::vector<double*> targets(m.rows.size());
    for (std::size_t k = 0; k < m.rows.size(); ++k)
        targets[k] = a.find_element(m.rows[k], m.cols[k], false);
    refactor = best_time(
        [&] {
            // The adds accumulate, so without clearing each repetition would stack its values on
            // those of the one before.
            a.clear();
            for (std::size_t k = 0; k < targets.size(); ++k)
                *targets[k] += m.values[k].real();
            a.state = matrix::Initial;
            a.lu();
        },
        3, 1.0);
    std::vector<double> x(b.size());
    solve = best_time(
        [&] {
            // solve works in place: x goes in as the right-hand side and comes out as the
            // solution, so every repetition needs a fresh copy of b. The copy is part of the
            // measured time.
            std::copy(b.begin(), b.end(), x.begin());
            a.solve(x.data());
        },
        5, 0.5);
    // x still holds the solution of the last repetition, so the residual checks the factors that
    // were timed.
    resid = residual(m, x, b);
}

// Vectors are 1-based: n + 1 entries with index 0 left at zero. The values are deterministic, for
// example b[1] = sin(0.37) + 0.5, about 0.862, so both paths solve the same system.
std::vector<double> right_hand_side(int n) {
    std::vector<double> b(static_cast<std::size_t>(n) + 1, 0.0);
    for (std::size_t i = 1; i < b.size(); ++i)
        b[i] = std::sin(0.37 * static_cast<double>(i)) + 0.5;
    return b;
}

void run_serial(const circuit_matrix& m) {
    serial_result r;
    r.name = m.name + "/" + std::to_string(m.n);
    r.n = m.n;
    const std::vector<double> b = right_hand_side(m.n);
    std::unique_ptr<bsmp> sparse = loaded(m);
    // The engine's serial ordering: relative threshold "pivrel" (1e-3), diagonal pivots.
    r.order = seconds([&] { sparse->reorder(1e-3, 0.0, 1000, true); });
    asmp a;
    // Must follow reorder, since the static pattern is taken from the ordered matrix. That matrix
    // is then released before the Newton timing.
    a.init(*sparse);
    r.entries = a.nonzeros() - 1;
    sparse.reset();
    time_newton(a, m, b, r.refactor, r.solve, r.resid);
    gSerial.push_back(r);
}

// Fills r as it goes, so a failure part-way leaves the fields reached so far and ok false.
void run_partitioned(const circuit_matrix& m, int parts, result& r) {
    r.name = m.name + "/" + std::to_string(m.n);
    r.n = m.n;
    r.parts = parts;
    const std::vector<double> b = right_hand_side(m.n);
    std::unique_ptr<bsmp> source = loaded(m);
    std::unique_ptr<hypergraph> graph(source->create_hypergraph());
    if (gMpiStart < 0) {
        // The partitioner is built and dropped at once, just to take the start-up cost before the
        // one used below.
        gMpiStart = seconds([] { partitioner_zoltan first(2); });
    }
    partitioner_zoltan zoltan(parts);
    std::unique_ptr<part_map> map;
    // The time covers the setup of the map too, and a failed setup is treated like a map that was
    // never made.
    r.partition = seconds([&] {
        map.reset(graph->create_part_map(&zoltan));
        if (map && !map->setup())
            map.reset();
    });
    if (!map)
        return;
    r.border = map->get_border_size();
    for (int p = 0; p < parts; ++p)
        r.largest_part = std::max(r.largest_part, map->get_part_cols(p));
    // blocks gets a bare pointer while map keeps ownership; map is declared earlier and therefore
    // destroyed later.
    pbsmp blocks(map.get());
    bool ordered = false;
    // The engine's partitioned ordering: relative threshold 0.5; no fill limits here.
    r.order = seconds([&] {
        blocks.setup_submatrices();
        ordered = blocks.reorder(0.5, 0.0, 1000, true, 1e9);
    });
    if (!ordered) {
        std::fprintf(stderr, "%s P=%d: partitioned ordering failed with %d\n", r.name.c_str(),
                     parts, blocks.get_error());
        return;
    }
    p_asmp a;
    a.init(blocks);
    r.entries = a.nonzeros() - 1;
    time_newton(a, m, b, r.refactor, r.solve, r.resid);
    r.ok = true;
}

void run_case(benchmark::State& state, int k) {
    const circuit_matrix m = grid_2d(k, false);
    for (auto _ : state) {
        run_serial(m);
        for (int parts : {2, 4, 8}) {
            result r;
            run_partitioned(m, parts, r);
            gResults.push_back(r);
        }
        // The benchmark's own reported time is just the serial refactor; the comparison appears in
        // print_table.
        state.SetIterationTime(gSerial.back().refactor);
    }
}

void print_table() {
    std::printf("\nMPI and Zoltan start-up (first partitioner): %.3f s\n", gMpiStart);
    std::printf("\n%-16s %8s %2s %6s %8s | %10s %10s | %9s %9s | %9s %9s %6s | %8s %8s %6s | %8s\n",
                "case", "n", "P", "border", "largest", "LU entries", "serial", "part+ord", "serial",
                "refac ms", "serial", "speed", "solve ms", "serial", "speed", "resid");
    for (const result& r : gResults) {
        const serial_result* s = nullptr;
        // There is no break, so the last serial row of that name wins if a grid was run more than
        // once.
        for (const serial_result& x : gSerial)
            if (x.name == r.name)
                s = &x;
        if (s == nullptr)
            continue;
        if (!r.ok) {
            std::printf("%-16s %8d %2d  (not partitioned)\n", r.name.c_str(), r.n, r.parts);
            continue;
        }
        // Serial time over partitioned time: 30 ms against 10 ms prints 3.00, and a value below 1
        // means the partitioned matrix was slower. A zero divisor gives 0.
        auto ratio = [](double a, double c) { return c > 0 ? a / c : 0.0; };
        std::printf("%-16s %8d %2d %6d %8d | %10ld %10ld | %8.2fs %8.2fs | %9.2f %9.2f %6.2f | "
                    "%8.2f %8.2f %6.2f | %8.1e\n",
                    r.name.c_str(), r.n, r.parts, r.border, r.largest_part, r.entries, s->entries,
                    r.partition + r.order, s->order, 1e3 * r.refactor, 1e3 * s->refactor,
                    ratio(s->refactor, r.refactor), 1e3 * r.solve, 1e3 * s->solve,
                    ratio(s->solve, r.solve), r.resid);
    }
}

} // namespace

int main(int argc, char** argv) {
    int threads = 8, grid = 0;
    std::vector<char*> args;
    // The two options handled here are taken out, and everything else, the program name included,
    // goes on to run_program.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--threads=", 10) == 0)
            threads = std::atoi(argv[i] + 10);
        else if (std::strncmp(argv[i], "--grid=", 7) == 0)
            grid = std::atoi(argv[i] + 7);
        else
            args.push_back(argv[i]);
    }
    // The limit holds as long as this object lives, so it has to stay in scope until run_program
    // returns.
    tbb::global_control workers(tbb::global_control::max_allowed_parallelism,
                                static_cast<std::size_t>(threads));
    auto register_cases = [grid](const std::string& sizes) {
        std::vector<int> grids = {200, 300};
        if (sizes == "large")
            grids = {500, 1000};
        if (sizes == "all")
            grids = {200, 300, 500, 1000};
        // A positive grid side overrides the size lists; 0, which atoi also gives for text that is
        // no number, keeps them.
        if (grid > 0)
            grids = {grid};
        // k is captured by value because the benchmark body runs after this loop has ended. One
        // iteration keeps each case to a single set of rows.
        for (int k : grids)
            benchmark::RegisterBenchmark(("grid_2d/" + std::to_string(k)).c_str(),
                                         [k](benchmark::State& st) { run_case(st, k); })
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    };
    return run_program(static_cast<int>(args.size()), args.data(), register_cases, print_table);
}
