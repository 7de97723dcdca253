// voltaic::matrix::p_asmp: the static-pattern LU in bordered block form, refactored and
// solved in parallel, one task per part, with the border rows in between.
#pragma once

// Recipe:
//   p_asmp m;                      (with the simulation task)
//   m.init(x);                     x: a pbsmp ordered and factored by reorder(); state 3
//   map the loaders through find_element (again after every init);
//   per Newton step: clear(), load, state = Initial, lu(), solve(b).
// Internal numbering: part p's pivot rows and internal columns are col_start[p] ..
// col_start[p+1]-1 (in part p's pivot order), the border rows and columns come last (in the
// border matrix's pivot order). A border row's slots are its part run (its entries in its
// part's internal columns) followed by its border run (its row of the factored border
// matrix). lu() factors each part's rows and reduces its row-border rows by them in
// parallel, then finishes the border rows on the calling thread; solve() substitutes
// forward per part, solves the border, and substitutes backward per part.
// A pivot below the floor is floored as for asmp and sets small_pivot. Not thread-safe.

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/export.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace voltaic::matrix {

class pasmp_par_ops;
class pbsmp;

// One block of a partitioned static-pattern matrix: the first slots of a part's pivot rows,
// and of its row-border rows with the end of each one's part run. The border record holds
// the first slot of every border row's border run.
class VOLTAIC_MATRIX_API sub_asmp {
public:
    sub_asmp() = default;

    // Sets the row count and sizes the row list to n + 1 entries.
    void set_block_size(int n);
    // Sets the row-border count and sizes both row-border lists to n entries.
    void set_rowborder_size(int n);

    [[nodiscard]] int get_block_size() const { return block_size; }
    [[nodiscard]] std::vector<int>& get_row_head_vec() { return row_head_vec; }
    [[nodiscard]] int get_rowborder_size() const { return rowborder_size; }
    [[nodiscard]] std::vector<int>& get_rowborder_head_vec() { return rowborder_head_vec; }
    [[nodiscard]] std::vector<unsigned>& get_rowborder_tail_vec() { return rowborder_tail_vec; }
    // No row-border rows.
    [[nodiscard]] bool is_interconnect() const { return rowborder_size == 0; }
    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    int block_size = 0;
    int rowborder_size = 0;
    std::vector<int> row_head_vec;
    std::vector<int> rowborder_head_vec;
    std::vector<unsigned> rowborder_tail_vec;
};

class VOLTAIC_MATRIX_API p_asmp : public asmp {
public:
    p_asmp();
    p_asmp(const p_asmp&) = delete;
    p_asmp& operator=(const p_asmp&) = delete;
    ~p_asmp() override;

    using asmp::lu;
    using asmp::solve;

    // Builds the core and the block records from the factored blocks of x; state 3, so that
    // solve works at once. Replaces an earlier core.
    void init(pbsmp& x);

    void set_num_blocks(unsigned parts);
    [[nodiscard]] unsigned get_num_blocks() const { return num_blocks; }
    // The P + 1 block records (the last one the border's).
    [[nodiscard]] std::vector<sub_asmp>& get_sub_asmp() { return blocks_info; }

    // Refactors the loaded values; does nothing in state 3.
    void lu() override;
    // Solves in place: b by external row in, by external column out (entry 0 unused).
    void solve(double* b) override;

    // One part's step of the factorisation with its own work vector (n + 1 doubles): its pivot
    // rows, then its row-border rows reduced by them. True when a pivot was floored.
    bool lu(sub_asmp& block, double* work);
    // Reduces each listed row by the pivot rows of its part run (slots heads[i] ..
    // tails[i] - 1); the rest of the row, its border run, is updated but not pivoted.
    void factorize_rowborder(int* heads, unsigned* tails, double* work, int count);

    [[nodiscard]] std::uint64_t get_mem_usage() const override;

private:
    std::vector<sub_asmp> blocks_info;
    std::unique_ptr<pasmp_par_ops> ops;
    unsigned num_blocks = 0;
};

} // namespace voltaic::matrix
