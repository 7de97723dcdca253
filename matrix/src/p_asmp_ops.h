// Private: the parallel loop bodies of the partitioned static-pattern matrix.
#pragma once

#include "voltaic/matrix/p_asmp.h"

#include <tbb/blocked_range.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace voltaic::matrix {

// Factors part p's rows and reduces its row-border rows, with work vector p.
class pasmp_fact_diag_blocks {
public:
    explicit pasmp_fact_diag_blocks(p_asmp* matrix) : m(matrix) {}
    void set_working_array(double* work) { block_work = work; }
    void set_working_array(bool* ok) { block_ok = ok; }
    void operator()(const tbb::blocked_range<int>& range) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const { return sizeof(*this); }

private:
    p_asmp* m;
    double* block_work = nullptr;
    bool* block_ok = nullptr;
};

// Forward substitution of part p's rows and its row-border rows' part runs.
struct pasmp_solve_fwd {
    p_asmp* m;
    void operator()(const tbb::blocked_range<int>& range) const;
};

// Back substitution of part p's rows (the border entries are final by then).
struct pasmp_solve_bwd {
    p_asmp* m;
    void operator()(const tbb::blocked_range<int>& range) const;
};

class pasmp_solve {
public:
    explicit pasmp_solve(p_asmp* matrix);
    void solve(double* b);

private:
    p_asmp* m;
    std::unique_ptr<pasmp_solve_fwd> fwd;
    std::unique_ptr<pasmp_solve_bwd> bwd;
};

class pasmp_par_ops {
public:
    explicit pasmp_par_ops(p_asmp* matrix);
    pasmp_par_ops(const pasmp_par_ops&) = delete;
    pasmp_par_ops& operator=(const pasmp_par_ops&) = delete;

    // The parallel factorisation and the border rows; true when any pivot was floored.
    bool lu();

    void solve(double* b) { solver->solve(b); }
    // k work vectors of n + 1 zeros and k + 1 flags.
    void set_working_array_size(int k);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    p_asmp* m;
    std::unique_ptr<pasmp_fact_diag_blocks> factor;
    std::unique_ptr<pasmp_solve> solver;
    // Factors the border rows: row by row when there are few, otherwise pipelined over the
    // worker threads (each row waits only for the rows it is reduced by); the values are the
    // same either way.
    bool factor_border();
    // One border row of the pipeline, with the pivot floor of the row-by-row factorisation.
    bool factor_border_row(int s, double* work);

    std::vector<double> block_work;
    std::unique_ptr<bool[]> block_ok;
    int flags = 0;
    std::vector<std::vector<double>> thread_work; // one dense work vector per worker thread
    std::unique_ptr<std::atomic<int>[]> row_done; // per internal row, during the pipeline
};

} // namespace voltaic::matrix
