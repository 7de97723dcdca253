/*
 * Turns an assignment of rows to parts into the row and column numbering of a bordered block form.
 * Columns that lie wholly within one part are numbered part by part, and the others go last as the
 * border; rows stay with their part, those beyond its column count becoming its row border. The
 * constructor copies the assignment and sizes the maps, and setup must succeed before they mean
 * anything. New and old numbers in the maps count from 1, while part and the working lists count
 * from 0.
 */
#include "voltaic/matrix/part_map.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/hypergraph.h"

namespace voltaic::matrix {

namespace {

using index = std::size_t;

index at(int i) {
    return static_cast<index>(i);
}

} // namespace

part_map::part_map(hypergraph* graph, int parts, const int* assignment)
    : num_parts(parts), size(graph->get_num_vertices()), hgraph(graph) {
    part.assign(assignment, assignment + size);
    row_new2old.assign(at(size) + 1, 0);
    col_new2old.assign(at(size) + 1, 0);
    row_old2new.assign(at(size) + 1, 0);
    col_old2new.assign(at(size) + 1, 0);
    row_start.assign(at(parts) + 1, 0);
    // One entry more than row_start, because the border columns follow the parts as a group of
    // their own.
    col_start.assign(at(parts) + 2, 0);
    row_start[0] = 1;
    col_start[0] = 1;
}

part_map::~part_map() = default;

// Returns false when the hypergraph is not square and stored by columns, a part number is out of
// range, or a column is empty or starts with a bad row number. All checks that can fail come
// before the first write to the maps, so a failed call leaves them as they were.
bool part_map::setup() {
    const int n = size, P = num_parts;
    const std::vector<int>& starts = hgraph->get_vtxedge();
    const std::vector<unsigned>& pins = hgraph->get_pins();
    if (P < 1 || hgraph->get_storage_format() != hypergraph::compressed_edge ||
        hgraph->get_num_edges() != n || starts.size() < at(n) + 1 ||
        pins.size() < at(starts[at(n)]))
        return false;
    for (int v : part)
        if (v < 0 || v >= P)
            return false;

    // 1-2. Columns per part (index P: the border), in increasing column order. A column goes
    // to part q only when all its entries and its own row lie in q.
    std::vector<std::vector<int>> cols(at(P) + 1);
    for (int p = 0; p < P; ++p)
        cols[at(p)].reserve(at(n / P + 10));
    for (int j = 0; j < n; ++j) {
        const int first = starts[at(j)], end = starts[at(j) + 1];
        if (first >= end || first < 0)
            return false; // no entry: nothing says where it belongs
        const unsigned pin = pins[at(first)];
        if (pin < 1 || pin > static_cast<unsigned>(n))
            return false;
        const int q = part[pin - 1];
        // The column's own row must agree too: a column j with entries only in part 0 still goes
        // to the border if row j is in part 1. This lets a preordered matrix keep its diagonal
        // inside the part.
        bool internal = part[at(j)] == q;
        for (int k = first + 1; internal && k < end; ++k) {
            const unsigned r = pins[at(k)];
            if (r < 1 || r > static_cast<unsigned>(n))
                return false;
            internal = part[r - 1] == q;
        }
        cols[at(internal ? q : P)].push_back(j);
    }
    // 3-4. Column numbering.
    for (int p = 0; p <= P; ++p)
        col_start[at(p) + 1] = col_start[at(p)] + static_cast<int>(cols[at(p)].size());
    // Groups of 3, 2 and 1 columns give starts 1, 4, 6, 7: the single border column is number 6,
    // and the last start is n + 1.
    for (int p = 0; p <= P; ++p) {
        int k = col_start[at(p)];
        for (int c : cols[at(p)])
            col_new2old[at(k++)] = c + 1;
    }
    for (int k = 1; k <= n; ++k)
        col_old2new[at(col_new2old[at(k)])] = k;

    // 5. Row lists. Preordered: each internal column's own row is its diagonal row, then the
    // own rows of the part's border columns, each with its border position (rank among all
    // border columns).
    const bsmp* source = hgraph->get_bsmp();
    const bool preordered = source != nullptr && source->state == matrix::Preordered;
    std::vector<std::vector<int>> rows(at(P));
    std::vector<std::vector<int>> positions(preordered ? at(P) : 0);
    if (preordered) {
        // Using the column list as the row list puts each internal column's diagonal entry on the
        // diagonal of the part's block. The border columns' own rows follow, so every row still
        // appears exactly once.
        for (int p = 0; p < P; ++p)
            rows[at(p)] = cols[at(p)];
        int position = 0;
        for (int c : cols[at(P)]) {
            ++position;
            const int p = part[at(c)];
            rows[at(p)].push_back(c);
            positions[at(p)].push_back(position);
        }
    } else {
        for (int r = 0; r < n; ++r)
            rows[at(part[at(r)])].push_back(r);
    }
    // 6-7. Row numbering.
    for (int p = 0; p < P; ++p)
        row_start[at(p) + 1] = row_start[at(p)] + static_cast<int>(rows[at(p)].size());
    for (int p = 0; p < P; ++p) {
        int k = row_start[at(p)];
        for (int r : rows[at(p)])
            row_new2old[at(k++)] = r + 1;
    }
    for (int k = 1; k <= n; ++k)
        row_old2new[at(row_new2old[at(k)])] = k;

    // 8. Row borders, numbered part after part.
    rowborder_start.assign(at(P) + 1, 0);
    // A part with 5 rows and 3 columns has 2 row-border rows: if it comes first they are 1 and 2,
    // and the next part's start at 3.
    rowborder_start[0] = 1;
    for (int p = 0; p < P; ++p)
        rowborder_start[at(p) + 1] =
            rowborder_start[at(p)] + static_cast<unsigned>(get_part_rows(p) - get_part_cols(p));

    // 9. Schur row i keeps its own column: border_row2col[i] is that column's border position.
    border_row2col.clear();
    border_col2row.clear();
    if (preordered) {
        const int B = get_border_size();
        border_row2col.reserve(at(B) + 1);
        // Entry 0 is a filler that makes the positions count from 1.
        border_row2col.push_back(0);
        for (int p = 0; p < P; ++p)
            border_row2col.insert(border_row2col.end(), positions[at(p)].begin(),
                                  positions[at(p)].end());
        // The inverse map. If border columns 1 and 2 have their own rows in parts 1 and 0, the
        // parts' lists join to border_row2col = 0, 2, 1, so column 2 belongs to Schur row 1 and
        // column 1 to row 2.
        border_col2row.assign(at(B) + 1, 0);
        for (int i = 1; i <= B; ++i)
            border_col2row[at(border_row2col[at(i)])] = static_cast<unsigned>(i);
    }
    return true;
}

std::uint64_t part_map::get_mem_usage() const {
    const std::uint64_t entries = row_new2old.capacity() + col_new2old.capacity() +
                                  row_old2new.capacity() + col_old2new.capacity() +
                                  row_start.capacity() + rowborder_start.capacity() +
                                  border_col2row.capacity() + border_row2col.capacity() +
                                  col_start.capacity() + part.capacity();
    // Every counted entry is taken as 4 bytes, int and unsigned alike.
    return sizeof(*this) + 4 * entries;
}

} // namespace voltaic::matrix
