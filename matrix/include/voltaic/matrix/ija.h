// voltaic::matrix::ija: a compressed-row sparse matrix that keeps one part of the circuit
// equations and loads it into a solver matrix at every iteration.
#pragma once

// Protocol: size it (ija(n, nnz), allocate_mem, or bsmp::copyto), fill row_starts and
// col_index, map() it once onto a solver matrix (each entry gets the address of its element
// there), then load() it before every factorisation; map again whenever the solver matrix's
// element addresses change (after an ordering, after fix_diag).
//
// Rows count from 1; row_starts is zero-based (row r holds positions row_starts[r-1] up to
// row_starts[r]-1). Column numbers are the caller's numbers from 1. values[nonzeros] is a
// spare slot that absorbs every access with a row or column of 0 or less. Vectors of the
// products are indexed by the same numbers, entries 0..size-1.

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/export.h"
#include "voltaic/matrix/index_maps.h"

#include <tbb/blocked_range.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace granite::circuit {
class nodes;
}

namespace voltaic::matrix {

class dmp_matrix;
class dmp_vector;
class matrix;
class node_marker;

class VOLTAIC_MATRIX_API ija {
public:
    // Adds every value, times factor, into its target; with a non-zero (or NaN) real_factor
    // also into the double before the target (the real part of an imaginary target).
    struct load_ops {
        double** targets = nullptr;
        double real_factor = 0.0;
        double factor = 1.0;
        double* values = nullptr;
        void operator()(std::size_t first, std::size_t end) const;
        void operator()(const tbb::blocked_range<std::size_t>& range) const;
    };
    struct vector_product_ops {
        double* x = nullptr;
        double* y = nullptr;
        int* row_starts = nullptr;
        int* col_index = nullptr;
        double* values = nullptr;
        // y[r] for the rows first..end-1.
        void do_prod(int first, int end) const;
    };
    struct selective_vector_product_ops {
        double* x = nullptr;
        double* y = nullptr;
        std::vector<unsigned long long>* row_list = nullptr;
        int* row_starts = nullptr;
        int* col_index = nullptr;
        double* values = nullptr;
        // y[p] for the list positions first..end-1.
        void do_prod(std::size_t first, std::size_t end) const;
    };

    ija();
    ija(int n, int nnz);
    // Copies storage and values; the targets are not copied (map the copy again).
    ija(const ija& other);
    ija& operator=(const ija&) = delete;
    virtual ~ija();

    // Fresh arrays for n rows and nnz entries: starts 0 except row_starts[n] = nnz.
    void allocate_mem(int n, int nnz);
    // Frees the arrays; size is kept.
    void free_mem();
    // Takes other's storage (reallocating when it differs) and values.
    void copy(const ija& other);
    // Copies other's values into this matrix of equal storage, without any check.
    void clone(const ija& other);
    [[nodiscard]] bool is_same_storage(const ija& other) const;
    [[nodiscard]] std::uint64_t get_mem_usage() const;

    // The entry (row, col), the spare slot for row or column <= 0, null when absent. Rows are
    // expected sorted by column (long ones are bisected); a row out of order is still searched
    // whole before a miss. Every column entry compared is counted in `probes`.
    double* find_element(int row, int col);
    void clear();
    void clear(std::vector<bool>& marked);
    void set(double x);
    // Fills row_starts of a matrix holding only diagonal entries listed in increasing order.
    void setup_diag();
    // Adds x to the diagonal entry of every listed row that has one.
    void add_diag(std::vector<int>& list, double x);
    // Leaves in the list only the rows without a diagonal entry.
    void check_diag(std::vector<int>& list);
    // Raises the diagonals of the listed rows (sorted) to at least x, inserting missing ones
    // (and rows) with value x. The mapping is lost: map again.
    void fix_diag(std::vector<int>& list, double x);
    // After only some rows' end positions were set: trims trailing empty rows and makes the
    // rows never written empty.
    void reset_rows();
    // Appends (row, column) of every value that is NaN or infinite.
    void check_nan(std::vector<std::pair<unsigned long long, unsigned long long>>& out) const;
    // Whether every value of v[begin, end) is finite, without a branch per value: a value is
    // not when its exponent field is all ones, and adding one to that field then carries into
    // the sign bit the field's mask has cleared.
    [[nodiscard]] static bool all_finite(double const* v, std::size_t begin, std::size_t end);
    // Whether every value of rows first .. end-1 (first at least 1) is finite.
    [[nodiscard]] bool rows_finite(std::uint64_t first, std::uint64_t end) const;

    // Points every entry at its element of m (real or imaginary part). An entry that m does
    // not hold is pointed at a private junk slot, so that loads stay safe; see get_unmapped.
    // A store already mapped onto the same part of a static-pattern matrix whose core is still
    // the one it was mapped onto (asmp::layout_stamp) keeps its targets: they are what a new
    // map would give.
    void map(matrix& m);
    void map_img(matrix& m);
    // Forgets what the targets were mapped onto, so that the next map looks every entry up.
    // The members that change the pattern (allocate_mem, copy, clone, setup_diag, fix_diag,
    // reset_rows, free_mem) do it themselves; a caller that writes row_starts or col_index
    // of a mapped store in place calls it.
    void forget_mapping() { mapped_layout = 0; }
    // Maps several stores onto one matrix in turn, as map and map_img would, with one position
    // index of a sparse-core matrix shared among them instead of one built for each store. The
    // index holds while m's pattern stays as it was at the first map: loads between the maps
    // are fine; a pattern change (assembly, ordering, fill-ins, preorder) needs a new mapper.
    //
    // After an ordering of a sparse-core matrix that kept its moves (bsmp::keep_moves), follow
    // and follow_img give a store that was mapped onto the matrix as the ordering found it the
    // targets that map and map_img would give it now, by following each entry to its new
    // record; a store that cannot follow (an entry it did not find, a target the ordering did
    // not see, no moves kept) is mapped again.
    class mapper {
    public:
        explicit mapper(matrix& m) : target(m) {}
        void map(ija& store) { store.map_parts(target, false, &index); }
        void map_img(ija& store) { store.map_parts(target, true, &index); }
        void follow(ija& store) {
            if (!store.follow_moves(target))
                map(store);
        }
        void follow_img(ija& store) {
            if (!store.follow_moves(target))
                map_img(store);
        }

    private:
        matrix& target;
        std::optional<bsmp::element_index> index;
    };
    // Entries of the last map that m did not hold.
    [[nodiscard]] int get_unmapped() const { return unmapped; }
    // Adds f times every value (and rf times it to the real part beside an imaginary target) to
    // its target; in parallel pieces on long matrices whose targets are all distinct.
    void load();
    void load(double f);
    void load(double rf, double f);
    // Raises every target below g to g; returns one past the last position raised, 0 if none.
    unsigned int load_gmin(double g);
    // The entries of rows first .. end-1 (first at least 1) of load(f) and load_gmin(g) on the
    // calling thread, for a caller's own parallel pass by rows over several stores mapped onto
    // one matrix. Only when loads_by_rows(): every entry has an element of its own, and no load
    // writes the real part beside it, so different rows never write the same element.
    [[nodiscard]] bool loads_by_rows() const {
        return nonzeros <= 0 || (targets_distinct && loader.real_factor == 0.0);
    }
    void load_rows(double f, std::uint64_t first, std::uint64_t end) const;
    void load_gmin_rows(double g, std::uint64_t first, std::uint64_t end) const;

    // y = A x over the rows, then y[rows+1 .. size-1] = 0; parallel from 1500 rows on.
    void vector_product(double* x, double* y);
    [[nodiscard]] double vector_product(double* x, int r);
    // Rows first .. end-1 (first at least 1) of vector_product(x, y) on the calling thread, each
    // the same sum: for a caller's own parallel pass that uses each row's result at once.
    void vector_product_rows(const double* x, double* y, std::uint64_t first,
                             std::uint64_t end) const;
    // y[r] += row r of A x for the rows first .. end-1 (below size), each sum as
    // vector_product_rows makes it; a row past the stored ones adds the product's 0.
    void add_vector_product_rows(const double* x, double* y, std::uint64_t first,
                                 std::uint64_t end) const;
    void vector_product(double* x, double* y, std::vector<bool>& skip);
    // y[p] = product of the row at zero-based position list[p], p = 1..length-1.
    void vector_product(double* x, double* y, std::vector<unsigned long long>& list);
    void vector_product_abs(double* x, double* y);
    void vector_product_abs(double* x, double f, double* y);
    // Rows first .. end-1 (first at least 1) of vector_product_abs(x, f, y) on the calling
    // thread, x[c] read as column(c): for a caller's own parallel pass over the rows.
    template <class Column>
    void add_vector_product_abs_rows(Column const& column, double f, double* y, std::uint64_t first,
                                     std::uint64_t end) const {
        const std::uint64_t stored = static_cast<std::uint64_t>(std::max(rows, 0)) + 1;
        const int* __restrict const starts = row_starts;
        const int* __restrict const cols = col_index;
        const double* __restrict const vals = values;
        for (std::uint64_t r = first; r < end && r < stored; ++r) {
            double sum = 0.0;
            for (int k = starts[r - 1], last = starts[r]; k < last; ++k)
                sum += std::fabs(vals[k] * column(cols[k]));
            y[r] += f * sum;
        }
    }
    // vector_product(x, y) and, in the same pass, s[r] for every stored row r: the row's sum of
    // |a_rk x_k|, the very sum vector_product_abs(x, f, y) scales by f and adds.
    void vector_product_and_abs(const double* x, double* y, double* s) const;
    // Rows first .. end-1 (first at least 1) of vector_product_and_abs on the calling thread;
    // rows past the stored ones get y 0 and leave s alone.
    void vector_product_rows_abs(const double* x, double* y, double* s, std::uint64_t first,
                                 std::uint64_t end) const;

    // Products with dense vectors (zero-based: row r and column c are entries r-1 and c-1):
    // y = f A x; y = f A' x over the rows whose x entry is non-zero or NaN, a NaN product
    // adding 0. y is zeroed first.
    void vector_product(dmp_vector& y, const dmp_vector& x, double f) const;
    void row_vector_product(dmp_vector& y, const dmp_vector& x, double f) const;
    // d(r-1, c-1) = f value (set) or += f value (add) for every entry.
    void copy_to_dmp(dmp_matrix& d, double f) const;
    void add_to_dmp(dmp_matrix& d, double f) const;

    // Flags (type 0..15) the nodes of every non-empty row and of every column number used;
    // a type above 15 raises std::out_of_range.
    void mark_nodes(node_marker& circuit, unsigned type);
    // The same on a flattened circuit's node table (through circuit_node_marker).
    void mark_nodes(granite::circuit::nodes& circuit, unsigned type);

    void print();
    void print(const char* path);
    void print_matlab();
    void print_raw(int* starts, int* cols, double* vals, int n);
    void print_raw();
    void dump_for_testing(const char* path, bool append, double tol, std::string label, int tag_a,
                          int tag_b);
    // Appends the "<jacobian type='G'>" element of g + c, in reference numbering, to path.
    static void dump(const std::string& path, ija& g, ija& c, index_map& index,
                     node_name_map& names);

    bool flag = false;
    int rows = 0;
    int allocated_rows = 0;
    std::uint64_t size = 0;
    int nonzeros = 0;
    // Column entries find_element compared since the store was made: the work of binding
    // entries to their slots, which a test bounds as the circuit grows.
    std::uint64_t probes = 0;
    int* row_starts = nullptr;
    int* col_index = nullptr;
    double* values = nullptr;
    double** targets = nullptr;
    load_ops loader;
    vector_product_ops product;
    selective_vector_product_ops selective_product;

private:
    void point_bodies();
    void run_load();
    // shared: an index built by an earlier store of the same mapper (or to be built here).
    void map_parts(matrix& m, bool imag, std::optional<bsmp::element_index>* shared = nullptr);
    // The targets through m's kept moves; false, with the targets to be mapped again, when an
    // entry was not mapped or a target has no move.
    [[nodiscard]] bool follow_moves(matrix& m);

    int unmapped = 0;
    // Every entry of the last map has an element of its own (none unmapped, none on the spare
    // slot, no column twice in a row), so a load may add in parallel pieces.
    bool targets_distinct = false;
    double junk[2] = {0.0, 0.0}; // target of entries the solver matrix does not hold
    // The static-pattern core the targets point into (its layout stamp; 0: none known) and the
    // part they were mapped onto.
    std::uint64_t mapped_layout = 0;
    bool mapped_imag = false;
};

} // namespace voltaic::matrix
