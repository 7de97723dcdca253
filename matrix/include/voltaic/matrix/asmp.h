// voltaic::matrix::asmp: the static-pattern LU that the Newton iterations refactor. It takes
// the pattern (fill-ins included), the pivot order and the factors of an ordered Sparse-based
// matrix and refactors new values row by row over flat arrays, with no pivot search.
#pragma once

// Protocol:
//   b.preorder(); b.reorder(...) succeeded            (bsmp, ordered and factored)
//   a.init(b);                                         (state 3, b's factors converted)
//   addresses = a.find_element(r, c, false) for every loaded entry (map again after every
//   init: a new ordering means new slots);
//   per iteration: a.clear(); load through the addresses; a.state = Initial; a.lu();
//   a.solve(b) as often as needed.
// Partial mode: set_partial(flags) after the load decouples the flagged variables (identity
// row, empty column), lu_partial() refactors only the other rows, solve_partial(b) gives 0
// for the flagged variables and the reduced system's solution for the rest.
// Bordered solve with one extra variable: lu(col) (factor and forward-eliminate the bordering
// column, which comes back in internal order), lu(col, row, index), solve(b, s, col, row, index).
//
// Numbering: external numbers are the caller's, internal numbers the pivot order. Vectors
// of solve are indexed by external number (entry 0 unused); multiply_vector and the bordering
// column and row work in internal numbers. lu and its variants do nothing in state 3: the
// owner resets the state before refactoring new values.
// A full lu() and solve(b) on a large pattern of wide independent levels (a bank of stages
// on one shared node) run the rows of each level in parallel pieces, with the serial steps of
// every row: the factors and solutions are the serial ones bit for bit.
// A full lu() whose loaded values equal those of the previous full lu() bit for bit (a linear
// circuit at a constant step) takes that lu()'s factors and small_pivot again instead of
// eliminating: the same values give the same factors.
// Nothing is reported as an error: a pivot of magnitude below pivot_floor is replaced by
// pivot_floor (positive, stored as its reciprocal) and small_pivot is set. Trace lines of the
// factorisation with a right-hand side and of the bordered pair appear only while the
// library's debug switch is on (voltaic/matrix/debug.h).

#include "voltaic/matrix/asmp_core.h"
#include "voltaic/matrix/export.h"
#include "voltaic/matrix/matrix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace voltaic::matrix {

class bsmp;

namespace asmp_detail {
class factor_reuse;
class level_schedule;
} // namespace asmp_detail

class VOLTAIC_MATRIX_API asmp : public matrix {
public:
    // Empty, without core; pivot floor 5e-13.
    asmp();
    // With an unfilled core for the given rows and stored elements; pivot floor 1e-12.
    asmp(int rows, int nonzeros);
    asmp(const asmp&) = delete;
    asmp& operator=(const asmp&) = delete;
    ~asmp() override;

    using matrix::copyto;

    // ASMPsize and ASMPnonZero (stored elements + 1) of the core; 0 without core.
    [[nodiscard]] int rows() const override;
    [[nodiscard]] int nonzeros() const override;
    // External row i and column i map to the same internal number (false without core).
    [[nodiscard]] bool is_diagonal(int i) const override;
    // Address of the value of element (external r, external c); null outside the pattern (that
    // element is not loadable) or without core. The matrix is real: imag is ignored.
    double* find_element(int r, int c, bool imag) override;
    // y = A x over the stored values, x and y in internal numbers; on a factored matrix it
    // first writes a warning line to standard output and carries on.
    void multiply_vector(double* x, double* y) override;
    void clear() override;
    void clear_row(int r) override;
    // flags[i] != 0 (external row i, 1..rows()) holds variable i fixed.
    void set_partial(int* flags) override;
    void lu() override;
    // Factors and forward-eliminates b; b comes back in internal row order.
    void lu(double* b) override;
    // Bordered factor step; index is the external column of the bordering row's unit entry
    // and comes back as its internal number, to be passed to the bordered solve.
    void lu(double* col, double* row, int& index) override;
    // Holds the given external rows fixed and factors the others.
    void lu(std::vector<int>& fixed) override;
    void lu_partial() override;
    void solve(double* b) override;
    void solve(double* b, double& s, double* col, double* row, int index) override;
    void solve(double* b, std::vector<int>& fixed) override;
    void solve_partial(double* b) override;
    // solve(x) with x[1..rows()] = b[1..rows()] first, b left as it is: a solve in levels
    // reads b where each row goes in, so it needs no copy of its own first. True when every
    // |b[i]| <= bound (a NaN is not), tested as b is read.
    bool solve_from(const double* b, double* x, double bound);
    // lu() then solve_from(b, x, bound), the same factors and solution; a factorisation in
    // levels inside a thread region solves in its own loops where it can (asmp_levels.h).
    bool lu_solve_from(const double* b, double* x, double bound);
    // Largest absolute row sum of the stored values (the infinity norm before factoring).
    double norm_inf() override;
    // LINPACK-style estimate of the condition number of the factored matrix for the given
    // infinity norm of the unfactored one.
    double get_condition_number(double norm) override;
    // 1.0 when factored, otherwise the core's pivot ratio.
    double get_pivot() override;
    // Core listing to standard error.
    void print() override;
    void print_matlab(const std::string& path, bool complex) override;
    void print_for_test(const char* path, bool append) override;
    // Every field of the core to a text file.
    void dump_asmp_struct(const char* path, bool append) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // A fresh unfilled core for rows and stored elements (the old one is freed).
    void allocate_mem(int rows, int nonzeros);
    void free_mem();
    // Builds the core from an ordered and factored Sparse-based matrix; state 3. When b cannot
    // fill a core (its exception passes through), this matrix is left without core, state 0.
    void init(bsmp& b);
    // Turns the Sparse factors (reciprocal pivots in the lower factor, unit upper factor)
    // into this class's form (unit lower factor, pivots in the upper factor).
    void convert_bsmp_values();
    // Writes every stored value back into b through b's element lookup.
    void copyto(bsmp& b);
    // nonzeros() doubles of the value array from slot 0.
    void save(double* dst) const;
    void restore(const double* src);
    // Row-by-row factorisation of the listed rows (first slots), work a dense vector of
    // rows() + 2 doubles; the second form also forward-eliminates rhs (internal order).
    // True when a pivot was floored.
    bool factorize(int* starts, double* work, int count);
    bool factorize(int* starts, double* work, int count, double* rhs);
    // Regression-test listing: "evGENERAL" with the sizes, then one line per slot.
    void dump_for_testing(const char* path, bool append);
    // Grows whenever this class changes the value array or the core (a clear, a factorisation,
    // a new core, restored values). Values written through element addresses do not count:
    // the protocol writes them only after a clear. An owner that saw a count right after its
    // own factorisation and sees it again knows the core still holds those factors.
    [[nodiscard]] std::uint64_t value_version() const { return version; }
    // Names the core whose element addresses find_element hands out: a number of its own,
    // never 0 and never given to another core of any matrix, taken whenever a core is made or
    // freed. A store mapped onto this matrix that sees the same number knows its addresses
    // still hold. 0 before the first core.
    [[nodiscard]] std::uint64_t layout_stamp() const { return layout; }
    // Whether a full lu() keeps its values and factors to take them again for equal values
    // (on by default). An owner that skips repeated factorisations itself turns it off: the
    // copies would only cost passes and memory.
    void set_factor_reuse(bool on);
    // Gives back what only speeds up lu() and solve() (the dependency levels and the last
    // factorisation's copies of values and factors; two doubles a slot and more): an owner
    // that will not factor for a while (a frequency sweep on a fixed operating point) lets
    // them go, and the next lu() or solve() that wants them makes them again. The core, its
    // values and factors stay; results do not change.
    void release_speedups();
    // Bytes of those stores (0 once released). They are not part of get_mem_usage, which
    // counts the object, its partial-mode lists and the core.
    [[nodiscard]] std::uint64_t speedup_bytes() const;

    std::vector<int> partial_rows; // first slots of the rows the partial mode processes
    std::vector<int> fixed_rows;   // internal rows of the fixed variables, sorted
    sASMPmatrix* core = nullptr;
    double pivot_floor = 5e-13;

    // Whether lu() and solve() run in parallel levels on the arena's threads (false: on the
    // calling thread alone). Builds the level schedule, as the first lu() after init would.
    [[nodiscard]] bool solves_in_levels() { return parallel_levels() != nullptr; }

protected:
    // Decouples internal row a: its values and its column zeroed, diagonal 1.
    void decouple(int a);
    // partial_rows = the first slots of every row not in the sorted list.
    void rebuild_partial_rows(const std::vector<int>& excluded);
    // factorize over the list with small_pivot and the state handled.
    void factor_rows(int* starts, int count, double* rhs);
    // The rows in dependency levels when their parallel pieces pay (built on first use after
    // each init); null otherwise.
    asmp_detail::level_schedule* parallel_levels();

private:
    std::unique_ptr<asmp_detail::level_schedule> levels;
    bool levels_built = false;
    // The last full factorisation's values and factors (made on the first lu()).
    std::unique_ptr<asmp_detail::factor_reuse> reuse;
    bool reuse_enabled = true;
    // The full lu(); with x given, a factorisation in levels that solved for b into x in its
    // own loops returns true, within as solve_from's result.
    bool full_lu(const double* b, double* x, double bound, bool& within);

protected:
    std::uint64_t version = 0;
    // Gives the present core (or its absence) a new stamp.
    void new_layout();

private:
    std::uint64_t layout = 0;
};

} // namespace voltaic::matrix
