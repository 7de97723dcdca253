// Private: the rows of a static-pattern LU core in dependency levels, and the factorisation
// and full solve that run the rows of one level in parallel pieces.
#pragma once

// A row's factorisation and its forward substitution read only the rows of its columns left
// of the diagonal; its backward substitution only the rows of its columns right of it. A
// row's forward level is one more than the highest forward level among its left columns (0
// without any), its backward level likewise over its right columns. The rows of one level
// need nothing of each other, so they can be done at the same time once the levels before
// are complete. Each row still takes exactly the serial steps in the serial order of its own
// slots, so factors and solutions are the serial ones bit for bit, whatever the threads.
//
// A bank of independent stages (one node shared by all, each stage a few rows of its own)
// has a handful of levels of many rows each; a ladder or chain has one row per level, and
// stays serial. So does a mesh: its first levels are wide, but they are its cheap rows (a few
// elements each), and most of the elimination's work lies in the long rows of its narrow last
// levels, which one thread does anyway.
//
// A level is worth splitting when its pieces outweigh the cost of handing them out. Through a
// fresh parallel loop each level pays the scheduler's start; inside a thread region
// (osprey/slot_region.h) its held threads wait for the pieces, which go to them in home
// ranges, and a bank of 10^4 stages already pays on eight threads.
//
// In a region, a wide level whose rows read, of the level before it, only rows of their own
// home range (a bank stage's second row reads the stage's first, at the same place in its
// level) runs in one loop with that level: each home part does its range of the one level,
// then its range of the next. The rows and their order within each part are those of the
// level by level loops; only the wait for the whole level between them goes.
//
// A solve into a vector of its own (x not b) in a region can take the last wide backward
// level into the forward pass's last loop when that level is backward level 1 and each of its
// rows reads, and is read by, only rows that the same home part finished in that loop: each
// part then ends with the backward steps of its rows of the level and maps its rows out to x
// (the forward steps that read a row are done by then, and so are the rows it reads). A bank
// stage's inner row reads only its own output row: its backward pass keeps no loop of its own.

#include "voltaic/matrix/asmp_core.h"
#include "voltaic/matrix/export.h"

#include <tbb/enumerable_thread_specific.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace voltaic::matrix::asmp_detail {

// Below this many rows in wide levels the whole matrix stays serial. Tests lower it to run
// the levels on smaller matrices.
VOLTAIC_MATRIX_API extern std::size_t glParallelRows;
// The same inside a thread region (osprey/slot_region.h) of the calling thread, whose held
// tasks run the wide levels as home ranges.
VOLTAIC_MATRIX_API extern std::size_t glRegionRows;

// The threads a parallel loop here can use: the arena's, within the global limit.
VOLTAIC_MATRIX_API int worker_threads();

class VOLTAIC_MATRIX_API level_schedule {
public:
    // The levels of the core's pattern (after ASMPinit).
    explicit level_schedule(const sASMPmatrix* m);

    // Whether parallel levels are worth their cost on this pattern with the current thread
    // count: enough rows in levels wide enough to split (fewer inside a thread region), and
    // more than one thread. Never for a pattern with a row lacking elements or its diagonal
    // (such rows share the spare slot).
    [[nodiscard]] bool worthwhile() const;

    // Every row refactored as asmp::factorize over all rows in order; true when a pivot was
    // floored (magnitude below floor: 1 / floor stored; a NaN pivot is kept).
    bool factor(sASMPmatrix* m, double floor);
    // ASMPsolve of the core for b into x, both in external numbering: b is only read (x may
    // be b, in place) and ASMPvec keeps the permuted b. True when every |b[i]| <= bound (a NaN
    // is not), tested as each row is read.
    bool solve(sASMPmatrix* m, const double* b, double* x, double bound) const;
    // factor(m, floor) and then solve(m, b, x, bound), each row's steps the same, in the loops
    // of one solve where the solve takes backward level 1 into its forward loop (see above):
    // each part factors its rows there before it solves them. Then true, with floored as
    // factor's result and within as solve's; false (nothing done) anywhere else, without a
    // region or with x = b.
    bool factor_and_solve(sASMPmatrix* m, double floor, const double* b, double* x, double bound,
                          bool& floored, bool& within);
    // Bytes of the levels and the work vectors.
    [[nodiscard]] std::uint64_t get_mem_usage() const;
    // How many rows the forward pass finishes (see below).
    [[nodiscard]] std::size_t finished_in_forward() const;
    // Inside a region of `parts` home parts: true for each forward level that runs in one
    // loop with the level before it (see above); false for the first and for narrow levels.
    [[nodiscard]] std::vector<bool> joined_levels(const sASMPmatrix* m, std::size_t parts) const;
    // How many rows of backward level 1 a solve into another vector takes in its forward loop
    // (see above): 0 until a factorisation in a region of as many parts as now made the plan,
    // and 0 for a pattern whose levels do not allow it.
    [[nodiscard]] std::size_t backward_in_forward() const;

private:
    // Rows (internal numbers) grouped by level: level g is rows[starts[g]] .. rows[starts[g+1]-1],
    // ascending within a level.
    struct levels {
        std::vector<int> rows;
        std::vector<std::size_t> starts;
    };
    static levels group(const std::vector<int>& level_of, int n);
    // The pattern's part of worthwhile: at least rows rows in wide levels, at least half the
    // factorisation's work in them, every row complete.
    [[nodiscard]] bool pays(std::size_t rows) const;
    static std::size_t wide_rows(const levels& l);
    // The factorisation's multiply-adds (each left element's pivot row right of its diagonal)
    // plus the slots, of every row and of the rows in wide levels.
    void count_work(const sASMPmatrix* m);

    int size = 0;
    bool complete = true; // every row has elements and a diagonal
    std::size_t wide = 0; // rows in forward levels wide enough to split
    std::uint64_t work_total = 0;
    std::uint64_t work_wide = 0;
    levels forward;
    levels backward;
    // The last backward level wide enough to split (csNoLevel: none), and by row whether the
    // solve maps the row out in that level's pass (done before it, or in it) or after it.
    static constexpr std::size_t csNoLevel = static_cast<std::size_t>(-1);
    enum et_stage : char { csMappedBefore, csMappedWithin, csMappedAfter };
    std::size_t last_wide_backward = csNoLevel;
    std::vector<char> backward_stage;
    // The rows of backward level 0 (nothing right of their diagonal) that no row reads in its
    // forward step are finished by the forward pass at once (by row: 1) when a wide backward
    // level comes after level 0 (the last wide level's pass maps its own rows out; without one
    // every level goes in turn). The rest of level 0 (first_backward_rest) is done before the
    // other levels, on the calling thread when few. A bank's stage outputs are all of the first
    // kind and its source row of the second: its backward pass has one loop fewer.
    std::vector<char> finished_forward;
    std::vector<int> first_backward_rest;
    // Work vectors of the row step, one per thread (rows of one level scatter at once):
    // scratch, which a solve that factors too takes as well.
    mutable tbb::enumerable_thread_specific<std::vector<double>> work;
    // The plan of a forward loop that takes backward level 1 (see above) for the joined
    // levels, or an empty one (fused_starts empty) where the levels do not allow it.
    void plan_fused(const sASMPmatrix* m);
    // joined and the fused plan for the region's part count, made once for each count.
    void plan_parts(const sASMPmatrix* m);
    // solve; with a floor (the fused plan applying) each part factors its rows first.
    bool solve_with(sASMPmatrix* m, const double* b, double* x, double bound, const double* floor,
                    std::atomic<bool>* floored) const;
    // joined_levels for joined_parts home parts (0: not made yet), made by the first
    // factorisation in a region (the part count follows the arena's threads).
    std::vector<bool> joined;
    std::size_t joined_parts = 0;
    // The fused loop takes the forward levels from fused_from on; part p then maps out
    // fused_rows[fused_starts[p]] .. fused_rows[fused_starts[p + 1] - 1] (its finished rows and
    // its rows of backward level 1, which take their backward step first). fused_tail holds
    // the other rows of backward levels 0 and 1 (the rest of level 0, finished rows outside
    // the loop), done on the calling thread after it.
    std::size_t fused_from = 0;
    std::vector<int> fused_rows;
    std::vector<std::size_t> fused_starts;
    std::vector<int> fused_tail;
};

} // namespace voltaic::matrix::asmp_detail
