// voltaic::matrix::bsmp: the solver matrix on the sparse LU core, where the circuit
// Jacobian's pattern is collected, assembled, preordered, ordered with threshold pivoting
// under a fill-in limit, factored and solved.
#pragma once

// Protocol:
//   insert_element for the whole pattern (no search: one append per stamp entry), assemble();
//   clear(), load values through find_element addresses (or ija::map / ija::load);
//   preorder(); reorder(...) or order_and_factorize()        -> factored, state 3;
//   solve(b) as often as needed;
//   next values: clear(), load, factorize() in the same order; after a structure change or a
//   failed factorisation: clear(), strip_fills(), load, reorder again;
//   free_memory() for a new pattern.
// Error codes are the core's (voltaic/matrix/sparse.h): 0 success, 2 zero pivot, 3 singular,
// 4 a NaN or infinite value, 5 out of memory, 7 fill-in limit. A failed ordering or
// factorisation leaves the matrix unfactored until clear(): factorize and reorder return the
// stored code, and solve refuses (message "MATRIX-1" on "vlt/error", the vector filled with
// NaN) instead of computing.
//
// Singular matrices: a step without any usable pivot (a floating node, an empty row, two
// parallel voltage sources, a duplicated row) is given a 1e-12 pivot and the factorisation
// succeeds, so that the rest of the circuit can still be solved and looked at; but it is
// never silent: small_pivot is set and substituted_pivots() names the external rows and
// columns of every substituted step, after the ordering and after every refactorisation
// alike (the same values give the same substitutions and the same solution). The owner warns
// with the node names of those rows and must not accept a solution whose residual check
// fails.
//
// Fill-in limit: reorder returns false with code 7 when the fill-ins pass fill_factor times
// the other elements. The values are then partly eliminated (the element lists stay sorted
// and the maps current), so the owner clears, strips the fill-ins, reloads and calls reorder
// again with a larger factor. An owner that would do so anyway sets grow_fill_limit: the
// ordering then doubles its limit when the fill-ins pass it and goes on from the step it is
// at, which gives the result of ordering again with the doubled limit without repeating the
// steps (fill_limit_raises() tells how often it doubled).

#include "voltaic/matrix/element_moves.h"
#include "voltaic/matrix/export.h"
#include "voltaic/matrix/index_maps.h"
#include "voltaic/matrix/mapped_allocator.h"
#include "voltaic/matrix/matrix.h"
#include "voltaic/matrix/sparse.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct sASMPmatrix;

namespace voltaic::matrix {

class hypergraph;
class ija;

class VOLTAIC_MATRIX_API bsmp : public matrix {
public:
    explicit bsmp(bool translate);
    bsmp(int size, bool translate);
    bsmp(const bsmp& other);
    bsmp& operator=(const bsmp&) = delete;
    ~bsmp() override;

    using matrix::lu;
    using matrix::solve;

    [[nodiscard]] int rows() const override;
    // Elements of the frame, fill-ins included until strip_fills.
    [[nodiscard]] int nonzeros() const override;
    // The element (created when missing; row or column 0 give the frame's ground element).
    double* get_element(int row, int col) override;
    double* get_element_imag(int row, int col);
    // Appends one element of the pattern (row or column 0 is ignored); no lookup or merge.
    void insert_element(int row, int col, double value) override;
    // An insertion waiting for assemble: its internal numbers and its value. A circuit's set-up
    // inserts about twice as many entries as its pattern holds, so they wait in a third of an
    // element record's room; only the merged positions become records.
    struct insertion {
        double value;
        int row;
        int col;
    };
    // Room for this many insertions in all, taken before a long series of them.
    void reserve_insertions(std::size_t count) { inserted.reserve(count); }
    // The insertions since the last assemble, in insertion order.
    [[nodiscard]] const sparse_detail::mapped_vector<insertion>& insertions() const {
        return inserted;
    }
    // Address of an existing element's real or imaginary value, translated through the
    // frame's maps; null for row or column <= 0, a number never inserted, or no element.
    double* find_element(int row, int col, bool imag) override;
    // The internal (row, column) of the caller's numbers as find_element translates them;
    // false where find_element answers null (no such number, row or column <= 0, or beyond
    // the frame).
    [[nodiscard]] bool internal_position(int& row, int& col) const;

    // Where every element of the frame sits, for looking up many elements at once. Walking a
    // row or column per look-up is quadratic when one node (a supply, a ground bus) is shared
    // by many elements; this index is built in two walks of the frame's lists and answers each
    // look-up with a binary search in the element's row. It answers exactly as find_element
    // and holds until the pattern changes (insertion, assembly, ordering, fill-ins, stripping).
    class element_index {
    public:
        explicit element_index(const bsmp& m);
        [[nodiscard]] double* find(int row, int col, bool imag) const;

    private:
        const bsmp& owner;
        std::vector<int> row_starts;           // row r's entries: row_starts[r] .. [r+1]-1
        std::vector<int> cols;                 // internal columns, increasing within a row
        std::vector<MatrixElement*> positions; // the elements, in the same order
    };

    // State 1 or 2: external numbering, columns sorted; otherwise internal numbering.
    void copyto(ija& m) override;
    void preorder() override;
    // y = A x of the unfactored matrix.
    void multiply_vector(double* x, double* y) override;
    void transposed_multiply_vector(double* x, double* y);
    void clear() override;
    // Numeric factorisation unless already factored; the code is kept (see get_error).
    void lu() override;
    // In place; refused when the matrix is not factored (see the header comment).
    void solve(double* b) override;
    void solve_adjoint(double* b) override;
    // Largest absolute row sum of the unfactored matrix; NaN when the values are factors or
    // spoiled by a failed factorisation.
    double norm_inf() override;
    // The condition number of the factored matrix for the given infinity norm (the reciprocal
    // of the core's estimate); +infinity after a failed factorisation or for a zero norm;
    // 0.0 when the matrix has not been factored.
    double get_condition_number(double norm) override;
    void print() override;
    void print_matlab(const std::string& path, bool complex) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // A new empty frame with the same translation flag; state 1.
    void free_memory();
    // Merges the inserted elements (duplicates summed) into the frame's column lists.
    void assemble();
    void strip_fills();

    // Orders and factors; true on success. Reads the options "cml::matrix_testing" and
    // "cml::matrix_dump_format" (a missing one raises osprey::invalid_option). Error 7 returns
    // false and keeps the state.
    bool reorder(double rel_threshold, double abs_threshold, int fill_factor, bool diag_pivoting);
    bool reorder(double rel_threshold, double abs_threshold, bool diag_pivoting);
    // Whether the orderings of reorder and reorder_from double a fill-in limit that is passed
    // instead of failing with code 7 (off by default), and how often the last one did.
    void set_grow_fill_limit(bool on) { grow_fill_limit = on; }
    [[nodiscard]] int fill_limit_raises() const { return frame->FillLimitRaises; }
    // Whether the orderings of reorder and reorder_from with diagonal pivoting take, on large
    // matrices, the diagonals in approximate-minimum-degree order of the symmetrised pattern
    // first (each still held to the thresholds) instead of searching every step: on meshes
    // far less fill, found in near-linear time. Off by default: the pivots then are those of
    // the Markowitz search.
    void set_minimum_degree_first(bool on) { minimum_degree_first = on; }
    // Orders and factors other's elements here as reorder with the same arguments orders a copy
    // of other (the copy constructor), and leaves this matrix as that copy is left: the same
    // result, error, state, maps, lists, fill-ins and values, bit for bit. The copy is not made:
    // the ordering reads other's lists, never changing them, and lays its result out in a new
    // frame of this matrix, so that other's records are not held twice while it runs. What this
    // matrix held before is dropped (its kept moves too). After a failure this matrix holds
    // other's elements with their values, as the failed copy would. Reads the options reorder
    // reads; while the test dump is on, the copy is made and ordered. With map_steps false the
    // ordering's large work arrays come from the heap instead of pages of their own (for a caller
    // that knows the heap holds enough freed room for them).
    bool reorder_from(const bsmp& other, double rel_threshold, double abs_threshold,
                      int fill_factor, bool diag_pivoting, bool map_steps = true);
    // Whether a successful reorder_from of real values writes its factors straight into a
    // static-pattern core (the one setup would fill) instead of records (off by default). The
    // records and the core then never coexist: this matrix keeps its maps, counts and pivot
    // records, but no elements, and serves only to hand the core to asmp::init (which takes it
    // with take_laid_out_core) before it is dropped. While the test dump is on, or for complex
    // values, the records are made as before.
    void set_lay_out_core(bool on) { lay_out_core = on; }
    // The core the last reorder_from wrote, handed over to the caller (who frees it with
    // ASMPfree); null when it wrote records.
    [[nodiscard]] sASMPmatrix* take_laid_out_core() { return laid_out_core.release(); }
    // Orders and factors with relative threshold 0.01, no diagonal preference, fill factor 4.
    int order_and_factorize();
    // Numeric factorisation in the existing order; in state 3 the stored code without work.
    int factorize();

    void copyto_original(ija& m);
    void copyto_reordered(ija& m);
    void print_original();
    void dump_for_testing(const char* path, bool append, bool complex, bool internal);
    // Appends the "<jacobian type='G'>" element to path; strips the fill-ins (the matrix must
    // be ordered again afterwards).
    void dump_xml(std::string& path, index_map& index, node_name_map& names);

    // Fills a static-pattern LU core (created for rows() + 1 rows and nonzeros() + 1 slots) from
    // the ordered, factored frame: row slots in row-chain order with the factor values, the
    // diagonal slots, column chains in increasing row order and the four maps. Throws
    // std::out_of_range when an external number goes beyond rows() + 1 (the maps' extent).
    void setup(sASMPmatrix* core);
    // The four maps of setup alone, for a core the ordering laid out (take_laid_out_core).
    void setup_maps(sASMPmatrix* core) const;
    // The hypergraph of the pattern (one net per internal column, its rows as pins), owned by
    // the caller; the engine builds it on the preordered matrix before any ordering.
    [[nodiscard]] hypergraph* create_hypergraph();

    // Whether the orderings record where they move the entries among the element records (off
    // by default): while on, a successful ordering keeps its moves until the pattern changes
    // (assembly, insertion, strip_fills, preorder, the next ordering); turning it off drops them.
    void keep_moves(bool on);
    // The moves of the last ordering; empty when none were kept or the pattern changed since.
    [[nodiscard]] const element_moves& last_moves() const { return moves; }

    // The frame, its records holding the factors of the last factorisation.
    [[nodiscard]] MatrixFrame* get_frame() const;
    [[nodiscard]] int get_error() const { return error; }
    // True after a failed ordering or factorisation, until clear().
    [[nodiscard]] bool needs_reload() const { return reload_needed; }
    // Steps of the last factorisation (ordering or refactorisation) that had to substitute a
    // 1e-12 pivot, and the external row and column of the first of them (0 when none).
    [[nodiscard]] int get_fallback_pivots() const { return frame->FallbackPivots; }
    [[nodiscard]] int get_fallback_row() const { return frame->FallbackRow; }
    [[nodiscard]] int get_fallback_col() const { return frame->FallbackCol; }
    // The external (row, column) of every step whose pivot the last factorisation substituted,
    // in pivot order; empty when none was.
    [[nodiscard]] std::vector<std::pair<int, int>> substituted_pivots() const;

    MatrixFrame* frame = nullptr;
    int singular_row = -1;
    int singular_col = -1;
    // The element records; once assembled, the merged ones in column and row order, which the
    // frame's chains link.
    std::vector<MatrixElement> elements;
    std::vector<int> row_index_map{-1};
    std::vector<int> col_index_map{-1};
    int translated_count = 0;
    bool translate = false;
    std::vector<int> preorder_cols;
    int error = 0;

private:
    // A mapping of its own: freed at assemble, before the set-up's peak, it leaves no hole.
    sparse_detail::mapped_vector<insertion> inserted;
    void create_frame(int size, int translation);
    // This matrix made again as the copy constructor makes a copy of other, its elements taken
    // or not.
    void become_copy_of(const bsmp& other, bool with_elements);
    void take_elements_of(const bsmp& other);
    void take_imaginary_parts_of(const bsmp& other);
    void hold_elements_after_failure(const bsmp& other);
    // Links the (merged) element vector into the frame's column chains and diagonals.
    void link_columns();
    // Whether reorder writes its test dump (the option "cml::matrix_testing").
    static bool reorder_dumps();
    void drop_moves() {
        if (!moves.empty())
            moves.clear();
    }
    void grow_frame(int size, int largest_external);
    // Cuts the frame's per-index vectors to its rows and its external maps to the largest
    // external number, once the pattern is complete (see assemble).
    void fit_frame();
    // Common tail of the orderings.
    int order(double rel_threshold, double abs_threshold, int fill_factor, bool diag_pivoting);
    bool factored() const;
    void refuse_solve(double* b) const;
    // The last factorisation may leave complex factors in the frame's compact copy only (the
    // solves read them there); this writes them into the records, which every other reader
    // reaches. Called first by every member that reads the records or hands them out.
    void records_current() const;

    struct core_release {
        void operator()(sASMPmatrix* core) const;
    };
    std::unique_ptr<sASMPmatrix, core_release> laid_out_core;
    // The ordering's result went into a core instead of the records (see set_lay_out_core).
    bool records_in_core = false;
    bool lay_out_core = false;
    bool reload_needed = false;
    bool keeping_moves = false;
    bool grow_fill_limit = false;
    bool minimum_degree_first = false;
    element_moves moves;
};

// Inline: every store entry mapped onto the matrix asks it once.
inline bool bsmp::internal_position(int& row, int& col) const {
    if (row <= 0 || col <= 0)
        return false;
    if (!translate && !frame->Translating && !preorder_cols.empty()) {
        // Without translation the preorder's column exchanges are the only renumbering.
        if (static_cast<std::size_t>(col) >= preorder_cols.size())
            return false;
        col = preorder_cols[static_cast<std::size_t>(col)];
        if (col <= 0)
            return false;
    }
    if (translate || frame->Translating) {
        if (row > frame->ExtCapacity || col > frame->ExtCapacity)
            return false;
        row = frame->ExtToIntRow[row];
        col = frame->ExtToIntCol[col];
        if (row <= 0 || col <= 0)
            return false;
    }
    return row <= frame->Size && col <= frame->Size;
}

// Inline as well: a store's map asks the index once per entry.
inline double* bsmp::element_index::find(int row, int col, bool imag) const {
    if (!owner.internal_position(row, col))
        return nullptr;
    MatrixElement* e = nullptr;
    if (row == col) {
        e = owner.frame->Diagonal[row];
    } else {
        const auto first = cols.begin() + row_starts[static_cast<std::size_t>(row)];
        const auto last = cols.begin() + row_starts[static_cast<std::size_t>(row) + 1];
        const auto at = std::lower_bound(first, last, col);
        if (at != last && *at == col)
            e = positions[static_cast<std::size_t>(at - cols.begin())];
    }
    if (e == nullptr)
        return nullptr;
    return imag ? &e->Imag : &e->Real;
}

} // namespace voltaic::matrix
