// Private: the parallel loop bodies of the partitioned Sparse matrix, one index per part.
#pragma once

#include "voltaic/matrix/pbsmp.h"

#include <tbb/blocked_range.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace voltaic::matrix {

// Loads the internal columns of each part matrix from the source matrix.
struct pbsmp_set_submat {
    pbsmp* m;
    void operator()(const tbb::blocked_range<int>& range) const;
};

// Orders and factors (mode 1) or refactors (mode 0) each part up to its internal columns.
struct pbsmp_fact_int_blocks {
    pbsmp* m;
    const double* rel_threshold = nullptr;
    const double* abs_threshold = nullptr;
    const int* fill_factor = nullptr;
    const bool* diag_pivoting = nullptr;
    bool* block_ok = nullptr;
    int mode = 0;
    void operator()(const tbb::blocked_range<int>& range) const;
};

struct pbsmp_clear {
    pbsmp* m;
    void operator()(const tbb::blocked_range<int>& range) const;
};

struct pbsmp_strip_fills {
    pbsmp* m;
    void operator()(const tbb::blocked_range<int>& range) const;
};

// Forward elimination of each part; its row-border entries go into the Schur vector.
struct pbsmp_solve_fwd {
    pbsmp* m;
    double* b = nullptr;
    std::vector<std::vector<double>>* part_work = nullptr;
    std::vector<double>* schur_vec = nullptr;
    const std::vector<int>* rowborder_offsets = nullptr;
    void operator()(const tbb::blocked_range<int>& range) const;
};

// Back substitution of each part with the border unknowns in place.
struct pbsmp_solve_bwd {
    pbsmp* m;
    double* b = nullptr;
    std::vector<std::vector<double>>* part_work = nullptr;
    std::vector<double>* schur_vec = nullptr;
    void operator()(const tbb::blocked_range<int>& range) const;
};

// The solver: forward steps in parallel, the border system, backward steps in parallel.
class pbsmp_solve {
public:
    pbsmp_solve(pbsmp* m, const std::vector<int>* offsets, int parts, int border);
    void solve(double* b);
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    pbsmp* m;
    std::unique_ptr<pbsmp_solve_fwd> fwd;
    std::unique_ptr<pbsmp_solve_bwd> bwd;
    // Allocated on first use, one per part.
    std::vector<std::vector<double>> part_work;
    std::vector<double> schur_vec; // entries 1..B
    const std::vector<int>* rowborder_offsets;
    int num_parts;
};

class pbsmp_par_ops {
public:
    explicit pbsmp_par_ops(pbsmp* m);
    pbsmp_par_ops(const pbsmp_par_ops&) = delete;
    pbsmp_par_ops& operator=(const pbsmp_par_ops&) = delete;

    void set_submatrices();
    // Mode 1: order and factor; mode 0: refactor. True when every part succeeded.
    bool factor_parts(int mode, double rel_threshold, double abs_threshold, int fill_factor,
                      bool diag_pivoting);
    void clear();
    void strip_fills();
    void solve(double* b) { solver->solve(b); }

    [[nodiscard]] const std::vector<int>& get_rowborder_offsets() const {
        return rowborder_offsets;
    }
    [[nodiscard]] bool* get_block_ok() { return block_ok.get(); }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    pbsmp* m;
    std::unique_ptr<pbsmp_set_submat> set_submat;
    std::unique_ptr<pbsmp_fact_int_blocks> fact_int_blocks;
    std::unique_ptr<pbsmp_solve> solver;
    std::unique_ptr<pbsmp_clear> clear_body;
    pbsmp_strip_fills strip_fills_body;
    std::vector<int> rowborder_offsets;
    std::unique_ptr<bool[]> block_ok;
};

// Refactors a part matrix in its existing pivot order over the steps before its elimination
// limit; the columns from the limit on receive the reduced values. work holds Size + 1 zeros
// and is left so. 0, 2 for a zero pivot or 4 for a NaN or infinite one (the frame's
// SingularRow/SingularCol then name it).
int refactor_to_limit(bsmp& part, std::vector<double>& work);

} // namespace voltaic::matrix
