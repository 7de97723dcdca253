/*
 * Runs the numeric factorisation and the triangular solves in parallel over the parts, with the
 * border as the step that joins them. In lu, the parts are factored independently, each with its
 * own slice of block_work, and then the border rows are factored from what the parts left in them.
 * A solve goes forward through the parts, forward and back through the border, and back through
 * the parts. ASMPtargetRow serves as scratch for both the solve and the row-by-row border
 * factorisation, so the two must not overlap on one matrix.
 */
#include "p_asmp_ops.h"

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace voltaic::matrix {

namespace {

std::size_t at(int i) {
    return static_cast<std::size_t>(i);
}

// One task per part, in a task group context of its own.
template <class Body> void for_each_part(p_asmp* m, const Body& body) {
    // The isolated context keeps a cancelled outer loop from cancelling this one. Grain size 1
    // with the simple partitioner gives ranges of exactly one part.
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(tbb::blocked_range<int>(0, static_cast<int>(m->get_num_blocks()), 1), body,
                      tbb::simple_partitioner(), context);
}

} // namespace

void pasmp_fact_diag_blocks::operator()(const tbb::blocked_range<int>& range) const {
    // Work vectors are indexed from 1, hence n + 1 entries each: with n = 100, part 2 starts at
    // entry 202. The flag stored per part is true when a pivot was floored.
    const std::size_t stride = at(m->rows()) + 1;
    for (int p = range.begin(); p != range.end(); ++p)
        block_ok[p] = m->lu(m->get_sub_asmp()[at(p)], block_work + at(p) * stride);
}

void pasmp_solve_fwd::operator()(const tbb::blocked_range<int>& range) const {
    // All parts share this vector without locks, so a part may write only the entries of its own
    // rows. The part's rows come before its row-border rows, which use their results.
    double* v = m->core->ASMPtargetRow;
    for (int p = range.begin(); p != range.end(); ++p) {
        sub_asmp& block = m->get_sub_asmp()[at(p)];
        ASMPfwdSubBlock(m->core, block.get_row_head_vec().data(), block.get_block_size(), v);
        ASMPfwdSubRowBlock(m->core, block.get_rowborder_head_vec().data(),
                           block.get_rowborder_tail_vec().data(), block.get_rowborder_size(), v);
    }
}

void pasmp_solve_bwd::operator()(const tbb::blocked_range<int>& range) const {
    double* v = m->core->ASMPtargetRow;
    for (int p = range.begin(); p != range.end(); ++p) {
        sub_asmp& block = m->get_sub_asmp()[at(p)];
        ASMPbckSubBlock(m->core, block.get_row_head_vec().data(), block.get_block_size(), v);
    }
}

pasmp_solve::pasmp_solve(p_asmp* matrix)
    : m(matrix), fwd(std::make_unique<pasmp_solve_fwd>(pasmp_solve_fwd{matrix})),
      bwd(std::make_unique<pasmp_solve_bwd>(pasmp_solve_bwd{matrix})) {}

void pasmp_solve::solve(double* b) {
    sASMPmatrix* core = m->core;
    const int n = core->ASMPsize;
    double* v = core->ASMPtargetRow;
    // Moves b into internal row order; the result goes back through the column map, as the
    // unknowns follow the column order.
    for (int i = 1; i <= n; ++i)
        v[i] = b[core->ASMProwMapOut[i]];
    const unsigned parts = m->get_num_blocks();
    if (parts > 0)
        for_each_part(m, *fwd);
    // The border system, on its border runs only.
    sub_asmp& border = m->get_sub_asmp()[parts];
    // The border can start only when every part has made its forward contribution, and the parts'
    // back substitution needs the border unknowns. With no parts, this is the whole solve.
    ASMPfwdSubBlock(core, border.get_rowborder_head_vec().data(), border.get_rowborder_size(), v);
    ASMPbckSubBlock(core, border.get_rowborder_head_vec().data(), border.get_rowborder_size(), v);
    if (parts > 0)
        for_each_part(m, *bwd);
    for (int i = 1; i <= n; ++i)
        b[core->ASMPcolMapOut[i]] = v[i];
}

pasmp_par_ops::pasmp_par_ops(p_asmp* matrix)
    : m(matrix), factor(std::make_unique<pasmp_fact_diag_blocks>(matrix)),
      solver(std::make_unique<pasmp_solve>(matrix)) {}

// Sizes everything that depends on the row count or the number of parts, so it must run before the
// first lu. The factor body holds raw pointers into these arrays and gets them again after each
// reallocation. Thread vectors and row flags are dropped here and rebuilt when the pipeline next
// needs them.
void pasmp_par_ops::set_working_array_size(int k) {
    block_work.assign(at(k) * (at(m->rows()) + 1), 0.0);
    block_ok = std::make_unique<bool[]>(at(k) + 1);
    flags = k + 1;
    factor->set_working_array(block_work.data());
    factor->set_working_array(block_ok.get());
    thread_work.clear();
    row_done.reset();
}

bool pasmp_par_ops::factor_border_row(int s, double* work) {
    sASMPmatrix* core = m->core;
    const int* col = core->ASMPcolNumber;
    const int* diag = core->ASMPdiagPtr;
    const int* target = core->ASMPtarget;
    double* val = core->ASMPvalue;
    const int r = core->ASMProwNumber[s];
    const int d = diag[r];
    if (core->ASMPsource[r] != 0) {
        const int t = target[r];
        for (int k = s; k < t; ++k)
            work[col[k]] = val[k];
        // Columns left of the diagonal name the rows that reduce this one, and their order
        // matters: each step changes the entries that later steps read.
        for (int k = s; k < d; ++k) {
            const int c = col[k];
            // Row c is an earlier border row: its factors must be complete.
            while (row_done[c].load(std::memory_order_acquire) == 0)
                std::this_thread::yield();
            const int dc = diag[c];
            const double w = work[c] * val[dc];
            work[c] = w;
            for (int j = dc + 1, end = target[c]; j < end; ++j)
                work[col[j]] -= val[j] * w;
        }
        for (int k = s; k < t; ++k)
            val[k] = work[col[k]];
    }
    const double h = val[d];
    bool floored = false;
    // A pivot smaller in magnitude than the floor, zero included, is replaced by the positive
    // floor whatever its sign. A NaN fails the comparison, so it is let through explicitly and
    // stays visible in the factors instead of being hidden by the floor.
    if (std::fabs(h) >= m->pivot_floor || std::isnan(h)) {
        val[d] = 1.0 / h;
    } else {
        val[d] = 1.0 / m->pivot_floor;
        floored = true;
    }
    // Release pairs with the acquire in the waiting loop: a thread that sees 1 also sees the row's
    // final values and inverted pivot. It must therefore follow the last write to the row.
    row_done[r].store(1, std::memory_order_release);
    return floored;
}

bool pasmp_par_ops::factor_border() {
    // Below this many rows the pipeline costs more than it saves.
    constexpr int csPipelineFrom = 64;
    sASMPmatrix* core = m->core;
    sub_asmp& border = m->get_sub_asmp()[m->get_num_blocks()];
    const int count = border.get_rowborder_size();
    int* heads = border.get_rowborder_head_vec().data();
    // At least 16 rows per claiming loop: 100 border rows give at most 6 loops, however many
    // threads the arena has.
    const int threads = std::min(tbb::this_task_arena::max_concurrency(), count / 16);
    if (count < csPipelineFrom || threads < 2)
        return m->factorize(heads, core->ASMPtargetRow, count);

    const int n = m->rows();
    if (!row_done)
        row_done = std::make_unique<std::atomic<int>[]>(at(n) + 1);
    // Flags from the previous factorisation would let a row use factors that are not yet
    // recomputed. Relaxed order is enough, as the tasks start only afterwards.
    for (int i = 0; i < count; ++i)
        row_done[core->ASMProwNumber[heads[i]]].store(0, std::memory_order_relaxed);
    // Vectors are picked by the thread's index in the arena, which can exceed the number of loops,
    // so there is one for each possible index.
    if (thread_work.size() < at(tbb::this_task_arena::max_concurrency()))
        thread_work.resize(at(tbb::this_task_arena::max_concurrency()),
                           std::vector<double>(at(n) + 1, 0.0));
    // Rows are claimed in order, so a row only ever waits for rows that threads are working
    // on or have finished: the first unfinished row never waits.
    std::atomic<int> next(0);
    std::atomic<bool> floored(false);
    // Isolation keeps a thread waiting for this loop from picking up unrelated outer tasks in the
    // meantime.
    tbb::this_task_arena::isolate([&] {
        tbb::task_group_context context(tbb::task_group_context::isolated);
        tbb::parallel_for(
            tbb::blocked_range<int>(0, threads, 1),
            [&](const tbb::blocked_range<int>& range) {
                double* work = thread_work[at(tbb::this_task_arena::current_thread_index())].data();
                for (int t = range.begin(); t != range.end(); ++t)
                    for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                        if (factor_border_row(heads[i], work))
                            floored.store(true, std::memory_order_relaxed);
            },
            tbb::simple_partitioner(), context);
    });
    return floored.load();
}

bool pasmp_par_ops::lu() {
    const unsigned parts = m->get_num_blocks();
    if (parts > 0)
        for_each_part(m, *factor);
    // The border's flag takes the extra slot after the parts, so one scan covers both.
    block_ok[parts] = factor_border();
    return std::any_of(block_ok.get(), block_ok.get() + parts + 1,
                       [](bool floored) { return floored; });
}

std::uint64_t pasmp_par_ops::get_mem_usage() const {
    std::uint64_t bytes = sizeof(*this) + factor->get_mem_usage() + sizeof(*solver) +
                          sizeof(pasmp_solve_fwd) + sizeof(pasmp_solve_bwd) +
                          block_work.capacity() * sizeof(double) + at(flags) * sizeof(bool);
    for (const auto& w : thread_work)
        bytes += w.capacity() * sizeof(double);
    if (row_done)
        bytes += (at(m->rows()) + 1) * sizeof(std::atomic<int>);
    return bytes;
}

} // namespace voltaic::matrix
