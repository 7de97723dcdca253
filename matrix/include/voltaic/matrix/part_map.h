// voltaic::matrix::part_map: the bordered block structure that a partition of the rows gives a
// square sparse matrix: which columns are internal to each part and which form the border,
// how rows are grouped per part, which rows of a part feed the border (Schur) system, and the
// maps between the input numbering and the block numbering.
#pragma once

// Numbering: n rows and columns, P parts, all indexes 1-based. "Input" numbers are the source
// matrix's internal numbers (the hypergraph's vertices and nets); "new" numbers are the
// block numbering. Part p owns new rows row_start[p] .. row_start[p+1]-1 and internal
// columns col_start[p] .. col_start[p+1]-1; the B = n+1-col_start[P] border columns come last.
// Every entry of an internal column of part p lies in a row of part p, so a part's rows touch
// only its internal columns and the border. Its rows_p - cols_p rows left over after one pivot
// per internal column are its row border; rowborder_start numbers them as the rows of the
// border system, part after part.

#include "voltaic/matrix/export.h"

#include <cstdint>
#include <vector>

namespace voltaic::matrix {

class hypergraph;

class VOLTAIC_MATRIX_API part_map {
public:
    // parts holds the part (0..P-1) of every vertex, entry v-1 for vertex v; it is copied.
    part_map(hypergraph* graph, int num_parts, const int* parts);
    part_map(const part_map&) = delete;
    part_map& operator=(const part_map&) = delete;
    ~part_map();

    // Builds the block structure. When the source matrix is in state Preordered, each part's
    // rows start with the own rows of its internal columns (in column order) and each border
    // row keeps its own column on the diagonal of the border system (border_row2col and
    // border_col2row); otherwise the rows of a part are in increasing order and those two lists
    // stay empty. False, with the map unusable, when a column has no entries, a pin is not a
    // vertex, or the hypergraph is not stored one list per column.
    [[nodiscard]] bool setup();

    [[nodiscard]] int get_num_parts() const { return num_parts; }
    [[nodiscard]] int get_size() const { return size; }
    // B, the number of border columns.
    [[nodiscard]] int get_border_size() const {
        return size + 1 - col_start[static_cast<std::size_t>(num_parts)];
    }
    // cols_p and rows_p.
    [[nodiscard]] int get_part_cols(int p) const {
        return col_start[static_cast<std::size_t>(p) + 1] - col_start[static_cast<std::size_t>(p)];
    }
    [[nodiscard]] int get_part_rows(int p) const {
        return row_start[static_cast<std::size_t>(p) + 1] - row_start[static_cast<std::size_t>(p)];
    }
    [[nodiscard]] const std::vector<int>& get_row_new2old() const { return row_new2old; }
    [[nodiscard]] const std::vector<int>& get_col_new2old() const { return col_new2old; }
    [[nodiscard]] const std::vector<int>& get_row_old2new() const { return row_old2new; }
    [[nodiscard]] const std::vector<int>& get_col_old2new() const { return col_old2new; }
    [[nodiscard]] const std::vector<int>& get_row_start() const { return row_start; }
    [[nodiscard]] const std::vector<unsigned>& get_rowborder_start() const {
        return rowborder_start;
    }
    [[nodiscard]] const std::vector<unsigned>& get_border_col2row() const { return border_col2row; }
    [[nodiscard]] const std::vector<int>& get_border_row2col() const { return border_row2col; }
    [[nodiscard]] const std::vector<int>& get_col_start() const { return col_start; }
    [[nodiscard]] const std::vector<int>& get_part() const { return part; }
    [[nodiscard]] hypergraph* get_hypergraph() const { return hgraph; }
    // The source matrix was in state Preordered at setup (the border lists are filled).
    [[nodiscard]] bool is_preordered() const { return !border_row2col.empty(); }

    [[nodiscard]] std::uint64_t get_mem_usage() const;

private:
    int num_parts;
    int size;
    std::vector<int> row_new2old;
    std::vector<int> col_new2old;
    std::vector<int> row_old2new;
    std::vector<int> col_old2new;
    std::vector<int> row_start;
    std::vector<unsigned> rowborder_start;
    std::vector<unsigned> border_col2row;
    std::vector<int> border_row2col;
    std::vector<int> col_start;
    std::vector<int> part;
    hypergraph* hgraph;
};

} // namespace voltaic::matrix
