// voltaic::matrix::matrix: the abstract solver matrix through which the engine loads,
// factors and solves its linear systems without knowing the storage.
#pragma once

// Protocol: insert or map the elements (insert_element, find_element), prepare the pattern
// (preorder; for a Sparse-based matrix also its assembly and ordering), load values through
// the addresses find_element returns, then lu() and solve(b); clear() zeroes the values for
// the next load. A matrix whose lu() sees state 3 (Factorized) treats its factors as current
// and does nothing, so the owner clears it (or otherwise leaves state 3) before refactoring.
//
// Row and column numbers are the caller's (external) numbers from 1; 0 is ground. Vectors
// are indexed by the same numbers with entry 0 unused; a complex vector interleaves real and
// imaginary parts (entry i at 2i and 2i+1).

#include "voltaic/matrix/export.h"

#include <cstdint>
#include <string>
#include <vector>

namespace voltaic::matrix {

class ija;

class VOLTAIC_MATRIX_API matrix {
public:
    // Values of state.
    enum et_state { Empty = 0, Initial = 1, Preordered = 2, Factorized = 3, Loaded = 4 };

    matrix() = default;
    matrix(const matrix&) = default;
    matrix& operator=(const matrix&) = default;

    // The virtual operations in their slot order (the destructors come last).
    [[nodiscard]] virtual int rows() const = 0;
    // Stored elements, fill-ins included where the implementation keeps them.
    [[nodiscard]] virtual int nonzeros() const = 0;
    // Whether row i holds its pivot on the diagonal; the base answers i > 0.
    [[nodiscard]] virtual bool is_diagonal(int i) const;
    // Address of the element's real value (the imaginary value follows it), created when
    // missing; null in the base.
    virtual double* get_element(int row, int col);
    virtual void insert_element(int row, int col, double value);
    // Address of the real (imag false) or imaginary (imag true) value of an existing element;
    // null when there is none, and always null in the base.
    virtual double* find_element(int row, int col, bool imag);
    virtual void copyfrom(ija& m);
    // Writes the matrix into a compressed-row matrix.
    virtual void copyto(ija& m);
    virtual void preorder();
    // y = A x.
    virtual void multiply_vector(double* x, double* y);
    // Zeroes every value.
    virtual void clear();
    virtual void clear_row(int row);
    // Marks the rows of the partial mode (static-pattern matrices only).
    virtual void set_partial(int* flags);
    // Factorises.
    virtual void lu();
    virtual void lu(double* b);
    virtual void lu(double* col, double* row, int& index);
    virtual void lu(std::vector<int>& rows);
    virtual void lu_partial();
    virtual void add(ija& m);
    // Solves A x = b in place.
    virtual void solve(double* b);
    virtual void solve(double* b, double& h, double* col, double* row, int index);
    virtual void solve(double* b, std::vector<int>& rows);
    virtual void solve_partial(double* b);
    // Solves the transposed system in place.
    virtual void solve_adjoint(double* b);
    // Largest absolute row sum; 0.0 in the base.
    virtual double norm_inf();
    // Estimate of the condition number (not its reciprocal) of the factored matrix, given its
    // infinity norm from before the factorisation: 1 for a perfectly conditioned matrix,
    // growing towards infinity (which a singular matrix gives). 0.0 means "no estimate" (the
    // base, or a matrix that has never been factored).
    virtual double get_condition_number(double norm);
    virtual double get_pivot();
    virtual void print();
    virtual void print_matlab(const std::string& path, bool complex);
    virtual void print_for_test(const char* path, bool append);
    virtual void dump_asmp_struct(const char* path, bool append);
    // Bytes used by the matrix and what it owns; the base object's own size in the base.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    virtual ~matrix() = default;

    // Writes "matrix state: " and the state's name ("Something wrong" when out of range).
    void print_state() const;

    // Set by the derived classes; the owner may reset state to make lu() factor again.
    int state = Empty;
    // A factorisation had to replace a pivot by a floor value (the matrix is numerically
    // singular there); the owner can warn.
    bool small_pivot = false;
};

} // namespace voltaic::matrix
