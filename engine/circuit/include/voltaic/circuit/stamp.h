// The entries a device reserves in the stamps store (voltaic/circuit/stamps.h): matrix entries
// (singleton, negated singleton, row and column doublets, quartet) and right-hand-side entries
// (pair, single, negated single). Each keeps the address of a double its device owns (the
// value slot) and adds that double's current value wherever the entry lies.
//
// An entry's life: its positions enter a sparse pattern (insert_elements); it is bound to the
// storage of those positions (find_elements or get_elements); from then on load() adds the
// slot's value there. Nonlinear and right-hand-side entries may instead hand their slots to
// the Newton loaders (setup). Loading an entry before its lookup succeeded (is_valid()) is a
// caller's fault and is not checked.
//
// Node indices are unsigned with 0 the ground node; vectors indexed by node (x, rhs, abs, sums)
// keep a slot at index 0 that absorbs ground contributions. The entries keep them in 32 bits
// (a large circuit holds a few entries per device, and no matrix reaches 2^32 rows): they are
// handed in and read back as 64-bit values, and an index beyond 32 bits is refused
// (std::length_error) rather than cut. The value slot's address and the kind share one word in
// the same way (a kind beyond 16 bits is refused).
#pragma once

#include "voltaic/base/export.h"
#include "voltaic/circuit/slot_word.h"
#include "voltaic/circuit/stamp_id.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace voltaic::matrix {
class matrix;
class ija;
} // namespace voltaic::matrix

namespace voltaic::solver {

struct matrix_pair;
class vector_loader_base;
class rhs_pair;

// A node index as an entry keeps it.
using entry_index = std::uint32_t;
// Raises std::length_error for an index an entry cannot keep.
[[noreturn]] VOLTAIC_SOLVER_API void throw_entry_index_too_large(std::uint64_t index);
// The index in 32 bits; std::length_error for one beyond them.
[[nodiscard]] inline entry_index to_entry_index(std::uint64_t index) {
    if (index > std::numeric_limits<entry_index>::max()) {
        throw_entry_index_too_large(index);
    }
    return static_cast<entry_index>(index);
}

// A matrix entry. The plain class contributes nothing: every operation does nothing,
// is_valid() is true, the indices are 0, update() is 0 and is_related() false.
class VOLTAIC_SOLVER_API stamp {
public:
    // Type codes of get_stamp_type().
    enum et_stamp_type : std::int32_t {
        type_singleton = 0,
        type_neg_singleton = 1,
        type_row_doublet = 2,
        type_col_doublet = 3,
        type_quartet = 4,
        type_plain = 5
    };

    stamp(double* value_slot, stamp_id::et_kind k) : value{slot_word::pack(value_slot, k)} {}
    stamp(stamp const&) = delete;
    stamp& operator=(stamp const&) = delete;
    virtual ~stamp();

    [[nodiscard]] virtual std::int32_t get_stamp_type() const;
    // True when every element address of the entry has been found.
    [[nodiscard]] virtual bool is_valid() const;
    [[nodiscard]] virtual std::uint64_t get_row1() const;
    [[nodiscard]] virtual std::uint64_t get_row2() const;
    [[nodiscard]] virtual std::uint64_t get_col1() const;
    [[nodiscard]] virtual std::uint64_t get_col2() const;
    // Bytes for the memory report: the entry's size plus its base class's figure.
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;
    // Appends one pair per element on a non-ground row, for a matrix loader.
    virtual void setup(std::vector<matrix_pair>& pairs);
    virtual void load();
    virtual void unload();
    // Takes f times the value off where load() adds it.
    virtual void unload(double f);
    // Counts the columns of a row doublet or quartet.
    virtual void mark(std::vector<std::uint64_t>& counts);
    // Sets the marks of the rows (columns) the entry uses; an index not below the vector's
    // length throws std::out_of_range, leaving the marks set so far.
    virtual void mark_row(std::vector<std::uint64_t>& marks);
    // Sets to true the rows that are keys of the map; others are left alone.
    virtual void mark_row(std::map<std::uint64_t, bool>& marks);
    virtual void mark_col(std::vector<std::uint64_t>& marks);
    virtual void load_small_signal();
    // Binds the elements through the matrix's get_element (which may create them).
    virtual void get_elements(matrix::matrix& m);
    // Records the entry's positions, with their signed values, in the matrix's pattern.
    virtual void insert_elements(matrix::matrix& m);
    // Binds the elements to existing positions only; a missing one stays null.
    virtual void find_elements(matrix::matrix& m);
    // Binds the elements in a compressed store: ground positions go to its spare slot,
    // positions outside its pattern stay null.
    virtual void find_elements(matrix::ija& m);
    // Binds the elements as find_elements(m) would, from the places the store gave this
    // entry's insertions: `places` holds, in insertion order, the place in m's values of every
    // insertion off ground, and is moved past this entry's.
    virtual void bind_elements(matrix::ija& m, std::uint32_t const*& places);
    // Whether the entry lies on the nodes of the pair (a column doublet may note that it
    // lies on them in reverse order, which negates its update() from then on).
    virtual bool is_related(rhs_pair const& pair);
    // The entry's contribution to its row(s) for the solution x.
    [[nodiscard]] virtual double update(double const* x) const;
    // Adds the entry's product with x into sums by row.
    virtual void rhs_sum(double const* x, double* sums) const;
    // One line on standard output naming the indices.
    virtual void print() const;
    // One line "kind type indices... value" written to path (appended when append is set).
    virtual void dump(std::string const& path, bool append) const;

    // The value slot and the kind share one word (voltaic/circuit/slot_word.h): both views read
    // it, and neither changes after construction.
    union {
        slot_view value;
        kind_view kind;
    };
};

// The sign a row or a column of a shape gives the value.
template <std::size_t N> using entry_signs = std::array<int, N>;

// The frame of the five matrix-entry shapes below. A shape is a few rows and columns, each
// with a sign: the element at (row i, column j) receives sign(row i) * sign(column j) * v, so a
// quartet is the rows (row1 +, row2 -) across the columns (col1 +, col2 -). A shape names its
// type code (csType) and its signs (csRowSigns, csColSigns); every operation of the entry is
// written once here from them. The elements are kept column by column, the order in which
// they are inserted into a pattern and looked up in a matrix.
//
// The index accessors report rows[0] as row1, rows[1] as row2 (0 for a one-row shape), and the
// columns alike; print and dump name the indices the shape has. The loops over a shape's two to
// four elements, rows or columns are unrolled (GCC unroll), so that each element's sign is a
// constant and an entry costs what a hand-written shape cost.
template <class Shape, std::size_t Rows, std::size_t Cols>
class VOLTAIC_SOLVER_API shaped_stamp : public stamp {
public:
    static constexpr std::size_t csElements = Rows * Cols;

    shaped_stamp(std::array<std::uint64_t, Rows> const& r, std::array<std::uint64_t, Cols> const& c,
                 double* value_slot, stamp_id::et_kind k)
        : stamp(value_slot, k) {
#pragma GCC unroll 2
        for (std::size_t i = 0; i < Rows; ++i)
            rows[i] = to_entry_index(r[i]);
#pragma GCC unroll 2
        for (std::size_t j = 0; j < Cols; ++j)
            cols[j] = to_entry_index(c[j]);
    }

    [[nodiscard]] std::int32_t get_stamp_type() const override {
        return Shape::csType;
    }
    [[nodiscard]] bool is_valid() const override {
        bool found = true;
#pragma GCC unroll 4
        for (double* e : elements)
            found = found && e != nullptr;
        return found;
    }
    [[nodiscard]] std::uint64_t get_row1() const override {
        return rows.front();
    }
    [[nodiscard]] std::uint64_t get_row2() const override {
        return Rows == 2 ? rows.back() : 0;
    }
    [[nodiscard]] std::uint64_t get_col1() const override {
        return cols.front();
    }
    [[nodiscard]] std::uint64_t get_col2() const override {
        return Cols == 2 ? cols.back() : 0;
    }
    [[nodiscard]] std::uint64_t get_mem_usage() const override {
        return sizeof(Shape) + stamp::get_mem_usage();
    }
    // Each non-ground row's added elements before its subtracted ones.
    void setup(std::vector<matrix_pair>& pairs) override;
    void load() override {
        add_signed(*value);
    }
    void unload() override {
        add_signed(-*value);
    }
    void unload(double f) override {
        add_signed(-(f * *value));
    }
    // A shape across two columns (a conductance between two node voltages) counts both; the
    // others count nothing.
    void mark(std::vector<std::uint64_t>& counts) override {
        if constexpr (Cols == 2) {
            ++counts.at(cols[0]);
            ++counts.at(cols[1]);
        }
    }
    void mark_row(std::vector<std::uint64_t>& marks) override {
#pragma GCC unroll 2
        for (entry_index r : rows)
            marks.at(r) = 1;
    }
    void mark_row(std::map<std::uint64_t, bool>& marks) override;
    void mark_col(std::vector<std::uint64_t>& marks) override {
#pragma GCC unroll 2
        for (entry_index c : cols)
            marks.at(c) = 1;
    }
    void get_elements(matrix::matrix& m) override;
    void insert_elements(matrix::matrix& m) override;
    void find_elements(matrix::matrix& m) override;
    void find_elements(matrix::ija& m) override;
    void bind_elements(matrix::ija& m, std::uint32_t const*& places) override;
    // One row: a pair between that row and ground, in either order. Two rows: a pair on both,
    // in either order.
    bool is_related(rhs_pair const& pair) override;
    // v times the signed sum of the columns' solution values, with the first row's sign.
    [[nodiscard]] double update(double const* x) const override;
    void rhs_sum(double const* x, double* sums) const override;
    void print() const override;
    void dump(std::string const& path, bool append) const override;

    // Element k lies at (rows[k % Rows], cols[k / Rows]); null until it is bound.
    std::array<double*, csElements> elements{};
    std::array<entry_index, Rows> rows{};
    std::array<entry_index, Cols> cols{};

protected:
    // v times the signed sum of the columns' solution values: the product update() and
    // rhs_sum() share.
    [[nodiscard]] double column_product(double const* x) const;

private:
    // The row and the column of element k, and whether it receives +v.
    [[nodiscard]] static constexpr std::size_t row_of(std::size_t k) {
        return k % Rows;
    }
    [[nodiscard]] static constexpr std::size_t col_of(std::size_t k) {
        return k / Rows;
    }
    [[nodiscard]] static constexpr bool adds(std::size_t k) {
        return Shape::csRowSigns[row_of(k)] * Shape::csColSigns[col_of(k)] > 0;
    }
    // Adds v to the elements that receive +v and -v to the others (adding -v is taking v
    // off, to the bit).
    void add_signed(double v) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k < csElements; ++k)
            *elements[k] += adds(k) ? v : -v;
    }
};

// +v at (row, col).
class VOLTAIC_SOLVER_API singleton : public shaped_stamp<singleton, 1, 1> {
public:
    static constexpr et_stamp_type csType = type_singleton;
    static constexpr entry_signs<1> csRowSigns{+1};
    static constexpr entry_signs<1> csColSigns{+1};

    singleton(std::uint64_t r, std::uint64_t c, double* value_slot, stamp_id::et_kind k)
        : shaped_stamp({r}, {c}, value_slot, k) {}
};

// -v at (row, col). Its indices are reported as the second row and column (get_row2,
// get_col2, and so printed), the first ones as 0.
class VOLTAIC_SOLVER_API neg_singleton : public shaped_stamp<neg_singleton, 1, 1> {
public:
    static constexpr et_stamp_type csType = type_neg_singleton;
    static constexpr entry_signs<1> csRowSigns{-1};
    static constexpr entry_signs<1> csColSigns{+1};

    neg_singleton(std::uint64_t r, std::uint64_t c, double* value_slot, stamp_id::et_kind k)
        : shaped_stamp({r}, {c}, value_slot, k) {}

    [[nodiscard]] std::uint64_t get_row1() const override;
    [[nodiscard]] std::uint64_t get_row2() const override;
    [[nodiscard]] std::uint64_t get_col1() const override;
    [[nodiscard]] std::uint64_t get_col2() const override;
    void print() const override;
};

// +v at (row, col1), -v at (row, col2).
class VOLTAIC_SOLVER_API row_doublet : public shaped_stamp<row_doublet, 1, 2> {
public:
    static constexpr et_stamp_type csType = type_row_doublet;
    static constexpr entry_signs<1> csRowSigns{+1};
    static constexpr entry_signs<2> csColSigns{+1, -1};

    row_doublet(std::uint64_t r, std::uint64_t c1, std::uint64_t c2, double* value_slot,
                stamp_id::et_kind k)
        : shaped_stamp({r}, {c1, c2}, value_slot, k) {}
};

// +v at (row1, col), -v at (row2, col).
class VOLTAIC_SOLVER_API col_doublet : public shaped_stamp<col_doublet, 2, 1> {
public:
    static constexpr et_stamp_type csType = type_col_doublet;
    static constexpr entry_signs<2> csRowSigns{+1, -1};
    static constexpr entry_signs<1> csColSigns{+1};

    col_doublet(std::uint64_t r1, std::uint64_t r2, std::uint64_t c, double* value_slot,
                stamp_id::et_kind k)
        : shaped_stamp({r1, r2}, {c}, value_slot, k) {}

    // A pair on (row2, row1) sets the reversed flag, which is never cleared.
    bool is_related(rhs_pair const& pair) override;
    // Negated once the entry has met its pair in reverse.
    [[nodiscard]] double update(double const* x) const override;

    bool reversed = false;
};

// A conductance v between row1 and row2 controlled by the voltage from col1 to col2:
// +v at (row1, col1) and (row2, col2), -v at (row1, col2) and (row2, col1).
class VOLTAIC_SOLVER_API quartet : public shaped_stamp<quartet, 2, 2> {
public:
    static constexpr et_stamp_type csType = type_quartet;
    static constexpr entry_signs<2> csRowSigns{+1, -1};
    static constexpr entry_signs<2> csColSigns{+1, -1};

    quartet(std::uint64_t r1, std::uint64_t r2, std::uint64_t c1, std::uint64_t c2,
            double* value_slot, stamp_id::et_kind k)
        : shaped_stamp({r1, r2}, {c1, c2}, value_slot, k) {}
};

// The five shapes' operations are compiled once, in stamp.cpp.
extern template class shaped_stamp<singleton, 1, 1>;
extern template class shaped_stamp<neg_singleton, 1, 1>;
extern template class shaped_stamp<row_doublet, 1, 2>;
extern template class shaped_stamp<col_doublet, 2, 1>;
extern template class shaped_stamp<quartet, 2, 2>;

// The elements insert_elements of the entries of list appends to a matrix, for reserving the
// room the pattern of a large circuit takes before it is inserted.
[[nodiscard]] VOLTAIC_SOLVER_API std::size_t inserted_elements(std::vector<stamp*> const& list);

// A right-hand-side entry. Every right-hand-side list holds one class only, so the loads are
// plain members of the classes below.
class VOLTAIC_SOLVER_API rhs {
public:
    // Type codes of get_rhs_type().
    enum et_rhs_type : std::int32_t {
        type_pair = 0,
        type_single = 1,
        type_neg_single = 2,
        type_plain = 3
    };

    rhs(double* value_slot, stamp_id::et_kind k) : value{slot_word::pack(value_slot, k)} {}
    rhs(rhs const&) = delete;
    rhs& operator=(rhs const&) = delete;
    virtual ~rhs();

    [[nodiscard]] virtual std::int32_t get_rhs_type() const;
    // Registers the slot with the loader, by row; nothing in the plain class.
    virtual void setup(vector_loader_base* loader);
    [[nodiscard]] virtual std::uint64_t get_mem_usage() const;

    // The value slot and the kind in one word, as in stamp.
    union {
        slot_view value;
        kind_view kind;
    };
};

// -v at row1, +v at row2: a current v flowing from row1 into row2.
class VOLTAIC_SOLVER_API rhs_pair : public rhs {
public:
    rhs_pair(std::uint64_t r1, std::uint64_t r2, double* value_slot, stamp_id::et_kind k)
        : rhs(value_slot, k), row1(to_entry_index(r1)), row2(to_entry_index(r2)) {}

    [[nodiscard]] std::int32_t get_rhs_type() const override;
    void setup(vector_loader_base* loader) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void load(double* b) const {
        b[row1] -= *value;
        b[row2] += *value;
    }
    // As load, also adding |v| to both nodes' absolute sums.
    void load_sum(double* b, double* abs) const;
    // As load_sum, with |f v| added to the absolute sums.
    void load_sum_charge(double* b, double* abs, double f) const;
    // Writes v as the difference x[row2] - x[row1] (the first node ground: x[row2] = v; the
    // second ground: x[row1] = -v; otherwise x[row2] = x[row1] + v).
    void load_solution(double* x) const;
    void load_solution(double* x, double f) const;
    void print() const;

    entry_index row1, row2;
};

// +v at row.
class VOLTAIC_SOLVER_API rhs_single : public rhs {
public:
    rhs_single(std::uint64_t r, double* value_slot, stamp_id::et_kind k)
        : rhs(value_slot, k), row(to_entry_index(r)) {}

    [[nodiscard]] std::int32_t get_rhs_type() const override;
    void setup(vector_loader_base* loader) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void load(double* b) const { b[row] += *value; }
    void load_sum(double* b, double* abs) const;
    void load_sum_charge(double* b, double* abs, double f) const;
    void load_solution(double* x) const { x[row] = *value; }

    entry_index row;
};

// -v at row.
class VOLTAIC_SOLVER_API rhs_neg_single : public rhs {
public:
    rhs_neg_single(std::uint64_t r, double* value_slot, stamp_id::et_kind k)
        : rhs(value_slot, k), row(to_entry_index(r)) {}

    [[nodiscard]] std::int32_t get_rhs_type() const override;
    void setup(vector_loader_base* loader) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    void load(double* b) const { b[row] -= *value; }
    void load_sum(double* b, double* abs) const;
    void load_sum_charge(double* b, double* abs, double f) const;

    entry_index row;
};

} // namespace voltaic::solver
