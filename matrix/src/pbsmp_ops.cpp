/*
 * Runs the per-part work of the partitioned matrix as TBB loops over part numbers. Tasks need no
 * locks, because each works on its own part's block, work vector and result slot and on separate
 * entries of the shared vectors. A solve goes forward through the parts, then solves the border
 * system on the calling thread, then goes backward, and each stage needs the one before it
 * finished. refactor_to_limit does the numeric refactorisation of a single block.
 */
#include "pbsmp_ops.h"

#include "spCompact.h"
#include "voltaic/matrix/hypergraph.h"
#include "voltaic/matrix/part_map.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <cmath>

namespace voltaic::matrix {

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

tbb::blocked_range<int> all_parts(const pbsmp* m) {
    return {0, m->get_num_parts(), 1};
}

} // namespace

void pbsmp_set_submat::operator()(const tbb::blocked_range<int>& range) const {
    const part_map& map = *m->get_map();
    const MatrixFrame* source = map.get_hypergraph()->get_bsmp()->get_frame();
    const std::vector<int>& col_new2old = map.get_col_new2old();
    const std::vector<int>& row_old2new = map.get_row_old2new();
    for (int p = range.begin(); p != range.end(); ++p) {
        bsmp& part = *m->get_block(p);
        const int first_col = map.get_col_start()[at(p)];
        const int first_row = map.get_row_start()[at(p)];
        // Needs a partition in which an internal column has entries only in its own part's rows,
        // since the local row comes from a subtraction: with first_row = 11, rows 11 to 15 become
        // 1 to 5.
        for (int j = 1; j <= map.get_part_cols(p); ++j)
            for (const MatrixElement* e = source->ColumnHead[col_new2old[at(first_col + j - 1)]];
                 e != nullptr; e = e->NextInCol)
                *part.get_element(row_old2new[at(e->Row)] - first_row + 1, j) = e->Real;
    }
}

void pbsmp_fact_int_blocks::operator()(const tbb::blocked_range<int>& range) const {
    const part_map& map = *m->get_map();
    for (int p = range.begin(); p != range.end(); ++p) {
        bsmp& part = *m->get_block(p);
        MatrixFrame* f = part.get_frame();
        // With 3 internal columns the limit is 4: steps 1 to 3 pivot, and the columns from 4 on
        // keep reduced values for the border.
        f->EliminationLimit = map.get_part_cols(p) + 1;
        if (mode == 1) {
            block_ok[p] =
                part.reorder(*rel_threshold, *abs_threshold, *fill_factor, *diag_pivoting);
        } else if (part.state == matrix::Factorized) {
            block_ok[p] = true;
        } else if (part.needs_reload() || f->Error > spSMALL_PIVOT) {
            block_ok[p] = false; // spoiled values: clear and reload first
        } else if (f->OrderingNeeded) {
            // Orders with the limit in force, as the core's factorisation does for a new structure.
            block_ok[p] = part.factorize() == spOKAY;
        } else {
            std::vector<double> work(at(f->Size) + 1, 0.0);
            const int code = refactor_to_limit(part, work);
            part.error = code;
            if (code == spOKAY)
                part.state = matrix::Factorized;
            block_ok[p] = code == spOKAY;
        }
    }
}

void pbsmp_clear::operator()(const tbb::blocked_range<int>& range) const {
    for (int p = range.begin(); p != range.end(); ++p)
        m->get_block(p)->clear();
}

void pbsmp_strip_fills::operator()(const tbb::blocked_range<int>& range) const {
    for (int p = range.begin(); p != range.end(); ++p)
        m->get_block(p)->strip_fills();
}

void pbsmp_solve_fwd::operator()(const tbb::blocked_range<int>& range) const {
    const part_map& map = *m->get_map();
    const std::vector<int>& row_new2old = map.get_row_new2old();
    for (int p = range.begin(); p != range.end(); ++p) {
        MatrixFrame* f = m->get_block(p)->get_frame();
        std::vector<double>& x = (*part_work)[at(p)];
        if (x.empty())
            x.resize(at(f->Size) + 1);
        const int cols = map.get_part_cols(p), rows = map.get_part_rows(p);
        f->EliminationLimit = cols + 1;
        const int first_row = map.get_row_start()[at(p)];
        for (int k = 1; k <= rows; ++k)
            x[at(k)] = b[row_new2old[at(first_row + k - 1)]];
        // An earlier backward step left border values here. With 5 rows in a block of size 7,
        // entries 6 and 7 are set to zero.
        std::fill(x.begin() + rows + 1, x.end(), 0.0);
        spSolveForward(f, x.data(), x.data());
        // The entries after the internal columns are the reduced right side of the leftover rows;
        // schur_row places them where copyto_schur put the matching matrix rows.
        for (int j = 0; j < rows - cols; ++j)
            (*schur_vec)[at(m->schur_row(p, j))] = x[at(cols + 1 + j)];
    }
}

void pbsmp_solve_bwd::operator()(const tbb::blocked_range<int>& range) const {
    const part_map& map = *m->get_map();
    const std::vector<int>& col_new2old = map.get_col_new2old();
    const int border = map.get_border_size();
    for (int p = range.begin(); p != range.end(); ++p) {
        MatrixFrame* f = m->get_block(p)->get_frame();
        std::vector<double>& x = (*part_work)[at(p)];
        const int cols = map.get_part_cols(p);
        f->EliminationLimit = cols + 1;
        // Entries 1 to cols still hold the forward result, so this must follow pbsmp_solve_fwd on
        // the same work vector. The border solution goes behind them: with 3 internal and 4 border
        // columns it fills entries 4 to 7.
        if (border > 0)
            std::copy(schur_vec->begin() + 1, schur_vec->begin() + border + 1,
                      x.begin() + cols + 1);
        spSolveBackward(f, x.data(), x.data());
        const int first_col = map.get_col_start()[at(p)];
        for (int j = 1; j <= cols; ++j)
            b[col_new2old[at(first_col + j - 1)]] = x[at(j)];
    }
}

// The loop bodies point at part_work and schur_vec inside this object, so it must stay at one
// address.
pbsmp_solve::pbsmp_solve(pbsmp* matrix, const std::vector<int>* offsets, int parts, int border)
    : m(matrix), fwd(std::make_unique<pbsmp_solve_fwd>()), bwd(std::make_unique<pbsmp_solve_bwd>()),
      part_work(at(parts)), schur_vec(at(border) + 1, 0.0), rowborder_offsets(offsets),
      num_parts(parts) {
    fwd->m = bwd->m = m;
    fwd->part_work = bwd->part_work = &part_work;
    fwd->schur_vec = bwd->schur_vec = &schur_vec;
    fwd->rowborder_offsets = rowborder_offsets;
}

// The work vectors and the bodies' b pointers are shared by all calls, so two solves on one object
// must not overlap.
void pbsmp_solve::solve(double* b) {
    fwd->b = bwd->b = b;
    tbb::parallel_for(all_parts(m), *fwd, tbb::simple_partitioner());
    const part_map& map = *m->get_map();
    if (bsmp* border = m->get_block(num_parts)) {
        border->solve(schur_vec.data());
        const std::vector<int>& col_new2old = map.get_col_new2old();
        const int border_start = map.get_col_start()[at(num_parts)];
        // Writing to b can start here because the forward loop has returned and so has read its
        // right-side entries.
        for (int k = border_start; k <= map.get_size(); ++k)
            b[col_new2old[at(k)]] = schur_vec[at(k - border_start + 1)];
    }
    tbb::parallel_for(all_parts(m), *bwd, tbb::simple_partitioner());
}

std::uint64_t pbsmp_solve::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + sizeof(*fwd) + sizeof(*bwd);
    bytes += schur_vec.capacity() * sizeof(double) + part_work.capacity() * sizeof(part_work[0]);
    for (const auto& w : part_work)
        bytes += w.capacity() * sizeof(double);
    return bytes;
}

pbsmp_par_ops::pbsmp_par_ops(pbsmp* matrix)
    : m(matrix), set_submat(std::make_unique<pbsmp_set_submat>(pbsmp_set_submat{matrix})),
      fact_int_blocks(std::make_unique<pbsmp_fact_int_blocks>()),
      clear_body(std::make_unique<pbsmp_clear>(pbsmp_clear{matrix})), strip_fills_body{matrix} {
    const part_map& map = *m->get_map();
    const int parts = map.get_num_parts();
    // Running sums of the leftover rows, starting at 1: parts of 5 rows by 3 columns and 4 rows by
    // 3 columns give 1, 3, 4.
    rowborder_offsets.assign(at(parts) + 1, 1);
    for (int p = 0; p < parts; ++p)
        rowborder_offsets[at(p) + 1] =
            rowborder_offsets[at(p)] + map.get_part_rows(p) - map.get_part_cols(p);
    // Plain bools, because tasks write neighbouring entries at the same time and std::vector<bool>
    // may pack those into one word. The extra slot is for the border.
    block_ok = std::make_unique<bool[]>(at(parts) + 1);
    fact_int_blocks->m = m;
    fact_int_blocks->block_ok = block_ok.get();
    fact_int_blocks->mode = 0;
    solver = std::make_unique<pbsmp_solve>(m, &rowborder_offsets, parts, map.get_border_size());
}

void pbsmp_par_ops::set_submatrices() {
    tbb::parallel_for(all_parts(m), *set_submat, tbb::auto_partitioner());
}

bool pbsmp_par_ops::factor_parts(int mode, double rel_threshold, double abs_threshold,
                                 int fill_factor, bool diag_pivoting) {
    // These point at this call's own parameters, so they are valid only until it returns.
    fact_int_blocks->rel_threshold = &rel_threshold;
    fact_int_blocks->abs_threshold = &abs_threshold;
    fact_int_blocks->fill_factor = &fill_factor;
    fact_int_blocks->diag_pivoting = &diag_pivoting;
    fact_int_blocks->mode = mode;
    const int parts = m->get_num_parts();
    for (int p = 0; p < parts; ++p)
        block_ok[at(p)] = false;
    tbb::parallel_for(all_parts(m), *fact_int_blocks, tbb::simple_partitioner());
    bool ok = true;
    for (int p = 0; p < parts; ++p)
        ok = ok && block_ok[at(p)];
    return ok;
}

void pbsmp_par_ops::clear() {
    tbb::parallel_for(all_parts(m), *clear_body, tbb::simple_partitioner());
}

void pbsmp_par_ops::strip_fills() {
    tbb::parallel_for(all_parts(m), strip_fills_body, tbb::simple_partitioner());
}

std::uint64_t pbsmp_par_ops::get_mem_usage() const {
    std::uint64_t bytes =
        sizeof(*this) + sizeof(*set_submat) + sizeof(*fact_int_blocks) + sizeof(*clear_body);
    bytes += solver->get_mem_usage();
    bytes += rowborder_offsets.capacity() * sizeof(int);
    bytes += (at(m->get_num_parts()) + 1) * sizeof(bool);
    return bytes;
}

// Take columns (4, 2) and (6, 5). Column 1 stores the reciprocal pivot 0.25 and keeps the 2. In
// column 2 the multiplier is 6 * 0.25 = 1.5 and the last entry becomes 5 - 2 * 1.5 = 2. With limit
// 3 that is a pivot, stored as 0.5; with limit 2 it stays as the reduced value 2.
int refactor_to_limit(bsmp& part, std::vector<double>& work) {
    MatrixFrame* f = part.get_frame();
    const int n = f->Size;
    const int limit = f->EliminationLimit > 0 ? std::min(f->EliminationLimit, n + 1) : n + 1;
    MatrixElement* const* diagonal = f->Diagonal;
    double* dense = work.data();
    auto fail = [&](int step, int code) {
        // Column k may still be spread out in dense, which must go back to the caller as zeros.
        // Earlier columns already hold factors, so the values have to be loaded again before
        // another try.
        for (int k = 1; k <= n; ++k)
            dense[k] = 0.0;
        f->SingularRow = f->IntToExtRow[step];
        f->SingularCol = f->IntToExtCol[step];
        f->Error = code;
        f->Factored = 0;
        return code;
    };
    // Left-looking, column by column, in the stored pivot order: the same arithmetic as the
    // ordering's elimination, so the factors (unit upper part, lower part, reciprocal pivots)
    // and the reduced trailing block come out in the form the solves read.
    for (int k = 1; k <= n; ++k) {
        MatrixElement* head = f->ColumnHead[k];
        for (const MatrixElement* e = head; e != nullptr; e = e->NextInCol)
            dense[e->Row] = e->Real;
        const int last_pivot_row = std::min(k, limit);
        MatrixElement* e = head;
        // Relies on column lists sorted by row. Updates go only downward, so dense[i] is final
        // when its row is reached.
        for (; e != nullptr && e->Row < last_pivot_row; e = e->NextInCol) {
            const int i = e->Row;
            const double mult = dense[i] * diagonal[i]->Real;
            e->Real = mult;
            // Nothing checks that column k has an element in the updated row, so the stored
            // pattern must already include the ordering's fill-ins. The zeroing at the end of the
            // step depends on this too.
            for (const MatrixElement* l = diagonal[i]->NextInCol; l != nullptr; l = l->NextInCol)
                dense[l->Row] -= l->Real * mult;
        }
        if (k < limit) {
            MatrixElement* d = diagonal[k];
            if (d == nullptr)
                return fail(k, spZERO_DIAG);
            const double pivot = dense[k];
            // Tested apart from zero because a NaN compares unequal to 0.0 and would pass the next
            // test.
            if (!std::isfinite(pivot))
                return fail(k, spMANGLED);
            if (pivot == 0.0)
                return fail(k, spZERO_DIAG);
            d->Real = 1.0 / pivot;
            for (MatrixElement* l = d->NextInCol; l != nullptr; l = l->NextInCol)
                l->Real = dense[l->Row];
        } else {
            // The trailing block: reduced values, no pivot.
            for (; e != nullptr; e = e->NextInCol)
                e->Real = dense[e->Row];
        }
        for (const MatrixElement* x = head; x != nullptr; x = x->NextInCol)
            dense[x->Row] = 0.0;
    }
    f->Error = spOKAY;
    f->Factored = 1;
    sparse_detail::compact_values_stale(f);
    return spOKAY;
}

} // namespace voltaic::matrix
