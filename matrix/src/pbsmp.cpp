/*
 * Keeps a sparse matrix in bordered block form: one block per part, plus a border block for the
 * columns internal to no part. Loading fills the part blocks from the source matrix, reorder or lu
 * eliminates their internal columns in parallel, and the reduced rows left over form the border
 * system, which is factored last. solve needs the Factorized state, which a successful reorder or
 * lu sets; loading, clear and strip_fills go back to Initial. Rows and columns count from 1, parts
 * from 0.
 */
#include "voltaic/matrix/pbsmp.h"

#include "pbsmp_ops.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/ija.h"
#include "voltaic/matrix/part_map.h"

#include <osprey/output/proxy.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace voltaic::matrix {

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

} // namespace

pbsmp::pbsmp(part_map* partition) : map(partition), num_parts(partition->get_num_parts()) {
    create_blocks();
    const int n = map->get_size();
    const bsmp* source = map->get_hypergraph()->get_bsmp();
    // The internal numbers of such a source can differ from the caller's, so solve needs its
    // frame's maps to translate the vectors.
    if (source != nullptr && (source->state == Preordered || source->translate)) {
        const MatrixFrame* f = source->get_frame();
        row_int2ext.assign(f->IntToExtRow, f->IntToExtRow + n + 1);
        col_int2ext.assign(f->IntToExtCol, f->IntToExtCol + n + 1);
        has_int2ext = true;
    }
    work.assign(std::max(at(10) * at(n), at(n) + 1), 0.0);
    ops = std::make_unique<pbsmp_par_ops>(this);
    state = Initial;
}

pbsmp::~pbsmp() = default;

void pbsmp::create_blocks() {
    const int B = map->get_border_size();
    blocks.clear();
    blocks.resize(at(num_parts) + 1);
    for (int p = 0; p < num_parts; ++p) {
        // A block holds the part's internal columns, then all B border columns, and must also have
        // room for the part's rows. With 3 internal columns, 5 rows and B = 4 its size is max(7,
        // 5) = 7.
        const int size = std::max(map->get_part_cols(p) + B, map->get_part_rows(p));
        blocks[at(p)] = std::make_unique<bsmp>(size, false);
        // refactor_to_limit takes a limit that is not positive as none; the real one is set before
        // each factorisation.
        blocks[at(p)]->get_frame()->EliminationLimit = -1;
    }
    if (B > 0)
        blocks[at(num_parts)] = std::make_unique<bsmp>(B, false);
    // The links point at elements of the blocks just replaced.
    border_links.clear();
    border_links_valid = false;
}

int pbsmp::rows() const {
    return map->get_size();
}

int pbsmp::nonzeros() const {
    int count = 0;
    for (int p = 0; p < num_parts; ++p)
        count += blocks[at(p)]->nonzeros();
    if (const bsmp* border = blocks[at(num_parts)].get())
        count += border->nonzeros();
    return count;
}

int pbsmp::fills() const {
    int count = 0;
    for (const auto& b : blocks)
        if (b)
            count += b->get_frame()->Fillins;
    return count;
}

// The row alone decides the part p. A border column goes behind the internal ones: with 3 internal
// columns, the second border column is local column 5. False for an index outside 1..n or a column
// internal to another part; the outputs may then be partly set.
bool pbsmp::local_position(int row, int col, int& p, int& local_row, int& local_col) const {
    const int n = map->get_size();
    if (row < 1 || row > n || col < 1 || col > n)
        return false;
    p = map->get_part()[at(row) - 1];
    const std::vector<int>& col_start = map->get_col_start();
    const int c = map->get_col_old2new()[at(col)];
    const int border_start = col_start[at(num_parts)];
    if (c >= border_start)
        local_col = map->get_part_cols(p) + (c - border_start + 1);
    else if (c >= col_start[at(p)] && c < col_start[at(p) + 1])
        local_col = c - col_start[at(p)] + 1;
    else
        return false; // internal to another part: not in the block form
    local_row = map->get_row_old2new()[at(row)] - map->get_row_start()[at(p)] + 1;
    return true;
}

double* pbsmp::get_element(int row, int col) {
    int p = 0, r = 0, c = 0;
    if (!local_position(row, col, p, r, c))
        return nullptr;
    return blocks[at(p)]->get_element(r, c);
}

double* pbsmp::find_element(int row, int col) {
    int p = 0, r = 0, c = 0;
    if (!local_position(row, col, p, r, c))
        return nullptr;
    return blocks[at(p)]->find_element(r, c, false);
}

// Gives the border row of leftover row j of part p, with j from 0. If two parts leave 2 and 1
// rows, the offsets are 1, 3, 4, so part 1 starts at border row 3. A preordered map sends that
// number on through border_row2col.
int pbsmp::schur_row(int p, int j) const {
    const int a = ops->get_rowborder_offsets()[at(p)] + j;
    return map->is_preordered() ? map->get_border_row2col()[at(a)] : a;
}

void pbsmp::setup_submatrices() {
    // Values loaded before (and perhaps factored or spoiled by a failed ordering) are not a
    // place to load new ones: start from empty blocks.
    if (loaded)
        create_blocks();
    loaded = true;
    error = 0;
    small_pivot = false;
    state = Initial;
    ops->set_submatrices();

    // The border columns, on this thread.
    const int n = map->get_size();
    const MatrixFrame* source = map->get_hypergraph()->get_bsmp()->get_frame();
    const std::vector<int>& col_new2old = map->get_col_new2old();
    const std::vector<int>& row_old2new = map->get_row_old2new();
    const std::vector<int>& row_start = map->get_row_start();
    const std::vector<int>& part = map->get_part();
    const int border_start = map->get_col_start()[at(num_parts)];
    // A border column can have entries in several parts, so in the parallel loop two tasks could
    // alter the same block at once.
    for (int k = border_start; k <= n; ++k) {
        for (const MatrixElement* e = source->ColumnHead[col_new2old[at(k)]]; e != nullptr;
             e = e->NextInCol) {
            const int p = part[at(e->Row) - 1];
            const int r = row_old2new[at(e->Row)] - row_start[at(p)] + 1;
            *blocks[at(p)]->get_element(r, map->get_part_cols(p) + (k - border_start + 1)) =
                e->Real;
        }
    }
}

bool pbsmp::reorder(double rel_threshold, double abs_threshold, bool diag_pivoting) {
    return reorder(rel_threshold, abs_threshold, 4, diag_pivoting);
}

// Chooses new pivot orders for the parts, then for the border. State stays Initial on each failing
// path, so solve refuses. When parts fail, error takes the code of the lowest-numbered one.
bool pbsmp::reorder(double rel_threshold, double abs_threshold, int fill_factor, bool diag_pivoting,
                    double part_fill_limit) {
    state = Initial;
    const bool parts_ok =
        ops->factor_parts(1, rel_threshold, abs_threshold, fill_factor, diag_pivoting);
    small_pivot = false;
    error = 0;
    for (int p = 0; p < num_parts; ++p) {
        small_pivot = small_pivot || blocks[at(p)]->small_pivot;
        if (error == 0 && !ops->get_block_ok()[p])
            error = blocks[at(p)]->get_error();
    }
    // A failed part has no usable reduced rows: the border is not built from it.
    if (!parts_ok)
        return false;
    long part_fills = 0;
    for (int p = 0; p < num_parts; ++p)
        part_fills += blocks[at(p)]->get_frame()->Fillins;
    // With a limit of 10 and n = 1000, 10000 fill-ins in the parts pass and 10001 fail.
    if (part_fill_limit * map->get_size() < static_cast<double>(part_fills)) {
        error = spFILL_LIMIT;
        return false;
    }
    copyto_schur();
    bool border_ok = true;
    if (bsmp* border = blocks[at(num_parts)].get()) {
        border_ok = border->reorder(rel_threshold, abs_threshold, fill_factor, diag_pivoting);
        small_pivot = small_pivot || border->small_pivot;
        if (!border_ok)
            error = border->get_error() != 0 ? border->get_error() : spPANIC;
    }
    ops->get_block_ok()[num_parts] = border_ok;
    border_links_valid = false;
    if (!border_ok)
        return false;
    state = Factorized;
    return true;
}

// Builds the border matrix from the parts' reduced rows, so the parts must be factored first. In
// the rows after the internal columns, entries from column cols + 1 on are what elimination left;
// those further left are factors and are skipped.
void pbsmp::copyto_schur() {
    bsmp* border = blocks[at(num_parts)].get();
    if (border == nullptr)
        return;
    // A fresh border: its pattern is the reduced rows' pattern of this ordering.
    if (border->nonzeros() > 0) {
        blocks[at(num_parts)] = std::make_unique<bsmp>(map->get_border_size(), false);
        border = blocks[at(num_parts)].get();
    }
    for (int p = 0; p < num_parts; ++p) {
        MatrixFrame* f = blocks[at(p)]->get_frame();
        const int cols = map->get_part_cols(p);
        f->EliminationLimit = cols + 1;
        if (!f->RowsLinked)
            spcLinkRows(f);
        const int leftover = map->get_part_rows(p) - cols;
        for (int j = 0; j < leftover; ++j) {
            const int a = schur_row(p, j);
            for (const MatrixElement* e = f->RowHead[cols + 1 + j]; e != nullptr; e = e->NextInRow)
                if (e->Col > cols)
                    border->insert_element(a, e->Col - cols, e->Real);
        }
    }
    border->assemble();
}

// Puts new reduced values into the border while keeping its pattern and pivot order. The first
// call after an ordering pairs each reduced element with its border element; later calls just walk
// the pairs. False means that a reduced element found no partner.
bool pbsmp::refill_border() {
    bsmp* border = blocks[at(num_parts)].get();
    if (border == nullptr)
        return true;
    if (!border_links_valid) {
        // Every border element by (external row, external column) of the border matrix.
        MatrixFrame* bf = border->get_frame();
        const int B = bf->Size;
        std::vector<std::vector<std::pair<int, MatrixElement*>>> by_row(at(B) + 1);
        // Ordering can permute the border, so elements are filed under their external numbers, the
        // ones copyto_schur inserted them with.
        for (int c = 1; c <= B; ++c)
            for (MatrixElement* e = bf->ColumnHead[c]; e != nullptr; e = e->NextInCol)
                by_row[at(bf->IntToExtRow[e->Row])].emplace_back(bf->IntToExtCol[c], e);
        for (auto& row : by_row)
            std::sort(row.begin(), row.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
        border_links.clear();
        for (int p = 0; p < num_parts; ++p) {
            MatrixFrame* f = blocks[at(p)]->get_frame();
            const int cols = map->get_part_cols(p);
            if (!f->RowsLinked)
                spcLinkRows(f);
            const int leftover = map->get_part_rows(p) - cols;
            for (int j = 0; j < leftover; ++j) {
                const auto& targets = by_row[at(schur_row(p, j))];
                for (MatrixElement* e = f->RowHead[cols + 1 + j]; e != nullptr; e = e->NextInRow) {
                    if (e->Col <= cols)
                        continue;
                    // Binary search in the sorted row. With cols = 3, an element in block column 5
                    // looks for border column 2.
                    auto it =
                        std::lower_bound(targets.begin(), targets.end(), e->Col - cols,
                                         [](const auto& x, int col) { return x.first < col; });
                    if (it == targets.end() || it->first != e->Col - cols)
                        return false;
                    border_links.emplace_back(e, it->second);
                }
            }
        }
        border_links_valid = true;
    }
    // Fill-ins of the border have no link and get no value below, so old factors must be gone
    // before the copy.
    border->clear();
    for (const auto& [from, to] : border_links)
        to->Real = from->Real;
    return true;
}

// Refactors in the pivot orders already chosen and orders again only when a part needs it. Does
// nothing when already Factorized. The outcome is left in state and error.
void pbsmp::lu() {
    if (state == Factorized)
        return;
    bool reordered = false;
    // Read before factoring, because a part that is ordered there may no longer report the need.
    for (int p = 0; p < num_parts; ++p)
        reordered = reordered || blocks[at(p)]->get_frame()->OrderingNeeded != 0;
    // Mode 0 does not read the thresholds, so their values have no effect here.
    const bool parts_ok = ops->factor_parts(0, 0.001, 0.0, 4, true);
    small_pivot = false;
    error = 0;
    for (int p = 0; p < num_parts; ++p) {
        small_pivot = small_pivot || blocks[at(p)]->small_pivot;
        if (error == 0 && !ops->get_block_ok()[p])
            error = blocks[at(p)]->get_error();
    }
    if (!parts_ok)
        return;
    bool border_ok = true;
    if (bsmp* border = blocks[at(num_parts)].get()) {
        if (reordered) {
            // A part was ordered again: the border pattern is new as well.
            copyto_schur();
            border = blocks[at(num_parts)].get();
            border_links_valid = false;
            border_ok = border->reorder(0.001, 0.0, 4, true);
        } else if (!refill_border()) {
            border_ok = false;
            border->error = spPANIC;
        } else {
            border_ok = border->factorize() == spOKAY;
        }
        small_pivot = small_pivot || border->small_pivot;
        if (!border_ok)
            error = border->get_error() != 0 ? border->get_error() : spPANIC;
    }
    ops->get_block_ok()[num_parts] = border_ok;
    if (border_ok)
        state = Factorized;
}

void pbsmp::clear() {
    ops->clear();
    error = 0;
    state = Initial;
}

void pbsmp::strip_fills() {
    ops->strip_fills();
    state = Initial;
}

// Fills b with NaN so that the old right side cannot pass for a solution. External numbers may
// exceed n: with n = 3 and numbers 2, 5 and 7, entries 1 to 7 are filled.
void pbsmp::refuse_solve(double* b) const {
    osprey::output::proxy channel("vlt/error");
    if (error != 0)
        channel.do_named_packet("MATRIX-1", static_cast<std::uint64_t>(error), std::uint64_t{0},
                                std::uint64_t{0});
    else
        channel.do_named_packet("MATRIX-2");
    int extent = map->get_size();
    for (int v : row_int2ext)
        extent = std::max(extent, v);
    for (int v : col_int2ext)
        extent = std::max(extent, v);
    for (int i = 1; i <= extent; ++i)
        b[i] = std::numeric_limits<double>::quiet_NaN();
}

void pbsmp::solve(double* b) {
    if (state != Factorized)
        return refuse_solve(b);
    const int n = map->get_size();
    if (!has_int2ext) {
        ops->solve(b);
        return;
    }
    // Right sides are numbered by external row and solutions by external column. Going through
    // work keeps a solution entry from overwriting a right-side entry not yet read.
    for (int i = 1; i <= n; ++i)
        work[at(i)] = b[row_int2ext[at(i)]];
    ops->solve(work.data());
    for (int i = 1; i <= n; ++i)
        b[col_int2ext[at(i)]] = work[at(i)];
}

// Writes the part blocks as one compressed-row matrix. Offsets in row_starts count from 0, while
// column numbers are those of the source and start at 1. A target that is too small throws before
// anything is changed.
void pbsmp::copyto(ija& m) {
    const int n = map->get_size();
    if (m.rows < n || m.nonzeros < nonzeros())
        throw std::length_error(
            "voltaic::matrix::pbsmp::copyto: the compressed-row matrix is too small");
    m.forget_mapping();
    const std::vector<int>& col_new2old = map->get_col_new2old();
    const std::vector<int>& col_start = map->get_col_start();
    const int border_start = col_start[at(num_parts)];
    std::vector<char> linked(at(num_parts), 0);
    for (int p = 0; p < num_parts; ++p) {
        MatrixFrame* f = blocks[at(p)]->get_frame();
        // The walk below needs row links; the flag is remembered so that it can be put back at the
        // end.
        linked[at(p)] = static_cast<char>(f->RowsLinked);
        if (!f->RowsLinked)
            spcLinkRows(f);
    }
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        const int p = map->get_part()[at(i) - 1];
        const MatrixFrame* f = blocks[at(p)]->get_frame();
        const int cols = map->get_part_cols(p);
        m.row_starts[i - 1] = count;
        int r = map->get_row_old2new()[at(i)] - map->get_row_start()[at(p)] + 1;
        // Ordering may have permuted the block, so the row is turned into its internal number here
        // and each column back into its external one below.
        if (f->Translating)
            r = f->ExtToIntRow[r];
        for (const MatrixElement* e = f->RowHead[r]; e != nullptr; e = e->NextInRow, ++count) {
            const int c = f->Translating ? f->IntToExtCol[e->Col] : e->Col;
            // With cols = 3, block column 2 is the part's second internal column and block column
            // 5 the second border column.
            m.col_index[count] = c <= cols ? col_new2old[at(col_start[at(p)] + c - 1)]
                                           : col_new2old[at(border_start + c - cols - 1)];
            m.values[count] = e->Real;
        }
    }
    m.row_starts[n] = count;
    for (int p = 0; p < num_parts; ++p)
        if (!linked[at(p)])
            blocks[at(p)]->get_frame()->RowsLinked = 0;
}

std::uint64_t pbsmp::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this);
    for (const auto& b : blocks)
        if (b)
            bytes += b->get_mem_usage();
    bytes += ops->get_mem_usage();
    bytes += (row_int2ext.capacity() + col_int2ext.capacity()) * sizeof(int) +
             work.capacity() * sizeof(double);
    bytes +=
        border_links.capacity() * sizeof(border_links[0]) + blocks.capacity() * sizeof(blocks[0]);
    return bytes;
}

} // namespace voltaic::matrix
