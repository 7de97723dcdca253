// voltaic::matrix::pbsmp: a square sparse matrix factored and solved in the bordered block
// form of a partition map: one Sparse LU matrix per part and one for the border (Schur)
// system; the parts are loaded, ordered, factored and solved in parallel.
#pragma once

// Recipe (after part_map::setup on the preordered solver matrix's hypergraph):
//   pbsmp m(&map); m.setup_submatrices();        loads the parts from the source's values
//   m.reorder(0.5, abs, diag)                     orders and factors every part up to its
//                                                 internal columns, then the border system
//   m.solve(b) as often as needed;                b in the source matrix's external numbers
//   new values: clear(), get_element(...) = value, lu()    (same orders; a refactorisation)
//   p_asmp::init(m) takes the factored patterns for the Newton iterations.
// Part p's matrix holds its rows_p rows and its cols_p internal columns followed by all B
// border columns; only its internal columns are eliminated. Its leftover rows (the row border)
// then hold its share of the Schur complement, which is copied into the border matrix.
// Element numbers of get_element and find_element are the source matrix's internal numbers.
// Not thread-safe: the parallel loops run inside one call.

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/export.h"
#include "voltaic/matrix/matrix.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace voltaic::matrix {

class ija;
class p_asmp;
class part_map;
class pbsmp_par_ops;

class VOLTAIC_MATRIX_API pbsmp : public matrix {
public:
    // The map must be set up and outlive the matrix.
    explicit pbsmp(part_map* map);
    pbsmp(const pbsmp&) = delete;
    pbsmp& operator=(const pbsmp&) = delete;
    ~pbsmp() override;

    using matrix::find_element;
    using matrix::lu;
    using matrix::solve;

    [[nodiscard]] int rows() const override;
    // Elements of the part matrices (fill-ins included), plus the border matrix's.
    [[nodiscard]] int nonzeros() const override;
    // The value of (row, col), created when missing; null outside 1..n or when the column is
    // internal to another part than the row (no such entry exists in the block form).
    double* get_element(int row, int col) override;
    // The value of an existing (row, col), or null.
    double* find_element(int row, int col);
    // The part matrices' entries by source row, in source numbering (throws std::length_error
    // when m is too small). The border matrix is not written.
    void copyto(ija& m) override;
    // Zeroes the part matrices (the border matrix is refilled by lu()).
    void clear() override;
    // Refactors with the existing orders: each part that is not factored refactors up to its
    // internal columns, then the border matrix is refilled from the reduced rows and factored.
    // Does nothing when the matrix is factored. A failure leaves it unfactored (get_error).
    void lu() override;
    // Solves in place (b 1-based, n+1 entries). Refused when the matrix is not factored: the
    // message "MATRIX-1" or "MATRIX-2" on "vlt/error" and b filled with NaN.
    void solve(double* b) override;
    // The part matrices' entries in block numbering; the border matrix is not written.
    void print_matlab(const std::string& path, bool complex) override;
    [[nodiscard]] std::uint64_t get_mem_usage() const override;

    // Loads every part matrix from the source matrix's current values, into fresh part and
    // border matrices when anything was loaded before.
    void setup_submatrices();
    // Orders and factors every part (elimination limited to its internal columns) and then the
    // border system; true when all succeeded and the parts made no more than part_fill_limit
    // times n fill-ins together. Otherwise false (get_error: the failing block's code, 7 for
    // the fill test), and the border matrix is left untouched when a part failed or the fill
    // test did. The first form orders each block with the fill-in factor 4 and allows 15 n.
    [[nodiscard]] bool reorder(double rel_threshold, double abs_threshold, bool diag_pivoting);
    [[nodiscard]] bool reorder(double rel_threshold, double abs_threshold, int fill_factor,
                               bool diag_pivoting, double part_fill_limit = 15.0);
    void strip_fills();
    // Fill-ins of the part matrices plus the border matrix's.
    [[nodiscard]] int fills() const;
    // "evGENERAL <rows> <nonzeros>" and the print_matlab lines in default number format.
    void dump_for_testing(const char* path, bool append);
    // Fills the core of a partitioned static-pattern matrix (allocated for rows() rows and
    // nonzeros() slots) and its block records from the ordered and factored blocks. Throws
    // std::out_of_range when the source's external numbers go beyond n + 1.
    void setup(p_asmp& target);

    [[nodiscard]] part_map* get_map() const { return map; }
    [[nodiscard]] int get_num_parts() const { return num_parts; }
    // Part p's matrix (p < P), or the border matrix (p == P; null when B is 0).
    [[nodiscard]] bsmp* get_block(int p) const { return blocks[static_cast<std::size_t>(p)].get(); }
    [[nodiscard]] bool get_has_int2ext() const { return has_int2ext; }
    [[nodiscard]] const std::vector<int>& get_row_int2ext() const { return row_int2ext; }
    [[nodiscard]] const std::vector<int>& get_col_int2ext() const { return col_int2ext; }
    // The Schur row (border matrix row) of row-border row j (0-based) of part p.
    [[nodiscard]] int schur_row(int p, int j) const;
    // The code of the last failed reorder or lu (the core's codes), 0 after success.
    [[nodiscard]] int get_error() const { return error; }

private:
    void create_blocks();
    // Local (row, column) of part p for a source entry; false outside the block form.
    bool local_position(int row, int col, int& p, int& local_row, int& local_col) const;
    // Copies the reduced rows of every part into a fresh border matrix.
    void copyto_schur();
    // Copies them into the existing border pattern (after a refactorisation); false when the
    // pattern lacks one of them.
    bool refill_border();

    void refuse_solve(double* b) const;
    void write_lines(std::ostream& out);

    part_map* map;
    std::vector<std::unique_ptr<bsmp>> blocks;
    bool has_int2ext = false;
    std::vector<int> row_int2ext;
    std::vector<int> col_int2ext;
    std::vector<double> work;
    std::unique_ptr<pbsmp_par_ops> ops;
    int num_parts;

    int error = 0;
    bool loaded = false;
    // (part element, border element) of every reduced value, built by the first refill after
    // an ordering of the border (the ordering moves values between the border's records).
    std::vector<std::pair<MatrixElement*, MatrixElement*>> border_links;
    bool border_links_valid = false;
};

} // namespace voltaic::matrix
