// Private: the steps of the fast Markowitz ordering, run on a compact copy of the active
// matrix.
#pragma once

#include "spDefs.h"
#include "voltaic/matrix/export.h"

#include "voltaic/matrix/element_moves.h"

#include <cstddef>
#include <cstdio>
#include <vector>

struct sASMPmatrix;

namespace voltaic::matrix::sparse_detail {

using voltaic::matrix::element_moves;

// Progress lines of long orderings on standard output.
struct VOLTAIC_MATRIX_API progress {
    bool on = false;
    int interval = 0;
    int counter = 0;
    int percent = 0;

    void start(int steps) {
        if (steps > 99999) {
            on = true;
            interval = steps / 10;
            std::printf("Reordering");
            std::fflush(stdout);
        }
    }
    void step() {
        if (!on)
            return;
        if (counter == interval) {
            percent += 10;
            std::printf("...%d%%", percent);
            std::fflush(stdout);
            counter = 1;
        } else {
            ++counter;
        }
    }
    void not_finished() const {
        if (on)
            std::printf("...Not finished\n");
    }
    void done() const {
        if (on)
            std::printf("...Done\n");
    }
};

// Counts of the active rows per Markowitz row count, for a running lower bound of the
// smallest count (values -1..n; -1, a row without active elements, is not counted).
class VOLTAIC_MATRIX_API row_count_census {
public:
    explicit row_count_census(int n)
        : rows_per_count(static_cast<size_t>(n) + 2, 0), least(n + 1) {}
    void add(int count) {
        if (count < 0)
            return;
        ++rows_per_count[static_cast<size_t>(count)];
        if (count < least)
            least = count;
    }
    void remove(int count) {
        if (count >= 0)
            --rows_per_count[static_cast<size_t>(count)];
    }
    void change(int from, int to) {
        remove(from);
        add(to);
    }
    int smallest() {
        while (least + 1 < static_cast<int>(rows_per_count.size()) &&
               rows_per_count[static_cast<size_t>(least)] == 0) {
            ++least;
            ++visited;
        }
        return least;
    }
    // Counts smallest has passed over, for the orderings' work counts.
    [[nodiscard]] long long counts_visited() const { return visited; }

private:
    std::vector<int> rows_per_count;
    int least;
    long long visited = 0;
};

// What the steps of the fast orderings run on the calling thread have visited, summed over
// those orderings until the caller resets it: the positions, column entries, index nodes and
// words the pivot searches looked at (searched), and the column entries the eliminations
// walked (eliminated), and the orderings started. Tests bound the ordering's work by these
// counts, never by its time.
struct VOLTAIC_MATRIX_API ordering_work {
    long long searched = 0;
    long long eliminated = 0;
    long long orderings = 0;
    // Steps the minimum-degree order factored column by column, and orderings that gave that
    // up for the steps' search (a diagonal that failed the thresholds twice).
    long long preset_steps = 0;
    long long preset_waits = 0; // turns that failed once and were taken at the end
    long long preset_given_up = 0;
    long long turns_into_core = 0;  // orderings whose turns went into a core as they were made
    long long pool_compactions = 0; // column and row pools slid together instead of grown
    long long row_compactions = 0;  // of those, row pools
    long long dense_steps = 0;      // steps taken on a dense copy of a full active block
};
VOLTAIC_MATRIX_API ordering_work& thread_ordering_work();

// Rebuilds both external-to-internal maps as the inverses of the internal-to-external ones;
// 5 (Error set) when they cannot be made.
VOLTAIC_MATRIX_API int rebuild_external_maps(MatrixFrame* frame);

// Runs steps 1 .. EliminationLimit-1 of the fast ordering on a frame whose thresholds are
// stored and, on success, lays the factors out in the frame's records as the column sort
// does. Its first walk of the column lists checks the values (4, the first value that is not
// finite in column order recorded, and nothing else done) and gives the Markowitz counts of
// the start (the right-hand side's entries counted as CountMarkowitz counts them); it makes
// the work vectors and needs no row lists.
// The active matrix lives in plain arrays while the steps run (columns of rows and values,
// rows of column numbers), positions move by swapping map entries, and the records are
// written once at the end; the pivots, fill-ins and factor values are those of the element
// lists walked in their order. On any other failure (3, 4, 5, 7) the frame is given back as
// it was before the ordering: same values, same lists and maps, no fill-ins, and the rows
// linked.
// With moves, a successful ordering also records where each entry went (element_moves),
// unindexed.
//
// The lists may be another frame's (input): its ordering is then laid out in the frame, in
// one new block of records, and input is never written. The frame must be input's size, its
// maps and counts those the ordering starts from; its own lists, if any, are left behind.
// With fresh, the entries are taken as a copy of input would hold them (no fill-in marks, no
// caller's data, the element count the entries found); lists that a copy would have sorted or
// merged first (rows not increasing) give csUnassembledLists, with nothing done. The steps'
// large arrays of an ordering into another frame are mapped pages unless map_steps is false.
// With core, a successful ordering of real values into another frame, its steps' arrays
// mapped, lays its result out in a new static-pattern core instead of records: *core is set to
// it (the caller frees it with ASMPfree), filled as bsmp::setup fills one from the records but
// without the maps, and the frame's lists are left empty. Otherwise *core stays as it was.
VOLTAIC_MATRIX_API int fast_markowitz(MatrixFrame* frame, const MatrixFrame* input, bool fresh,
                                      double* rhs, double rel_threshold, double abs_threshold,
                                      int diag_pivoting, int fill_ratio, element_moves* moves,
                                      bool map_steps = true, sASMPmatrix** core = nullptr);

// An ordering in place keeps the records it finds as runs of records adjacent in memory
// while there are no more runs than this, else one by one. Tests lower or raise it to run
// both.
VOLTAIC_MATRIX_API extern std::size_t glRecordRunsKept;

// The fewest steps from which an ordering of a frame with MinimumDegreeFirst set takes its
// diagonal pivots in minimum-degree order: below it the Markowitz search is cheap. Tests lower
// it to run small matrices so.
VOLTAIC_MATRIX_API extern int glMinimumDegreeFrom;
// Whether the steps from the one the minimum-degree order is made at go column by column in its
// turns (a give-up falls back to the steps' search); off, every step is searched for, each
// trying its turn first. Tests and the matrix benchmark compare the two.
VOLTAIC_MATRIX_API extern bool glPresetByColumns;

// Into another frame, the steps' arrays of this many bytes and more are pages of their own,
// given back to the system when done with. 64 KB: at 10^4 rows every pool of the steps is
// below a megabyte, and on the heap their freed pages stayed resident under the lay-out's
// sequence, 2-3 MB of a 57 MB run. Tests lower it to run every array so.
VOLTAIC_MATRIX_API extern std::size_t glMappedBytes;

// Slots per band when the minimum-degree turns' factors are written into a core: they move
// into bands of consecutive slots before they go into it, so that the core fills band by band
// as the turns' arrays go. Tests lower it to run many bands.
VOLTAIC_MATRIX_API extern std::size_t glCoreBandSlots;

// Whether the pool of the columns, or of the rows' lists, that runs out of room first slides
// them together over the room that moved and eliminated ones left (it grows only when that
// would leave it over two thirds full). Tests turn it off to compare.
VOLTAIC_MATRIX_API extern bool glCompactPools;

// Whether the turns of the minimum-degree order, when the result goes into a static-pattern
// core, keep their columns for the core instead of writing them into the factor table by id
// (off, they write the table as the steps do: the same core, for comparisons of the two).
VOLTAIC_MATRIX_API extern bool glTurnsIntoCore;

// Whether the steps, when the result goes into a static-pattern core without the
// minimum-degree order, log their factors by runs of a column or a row instead of writing the
// factor table by id (off: the table, the same core, for comparisons of the two).
VOLTAIC_MATRIX_API extern bool glFactorLog;

// The least active size at which the default ordering's steps, once the active matrix is a full
// block, finish on a dense copy of it (the same pivots and factors); 0: never. Tests set it to
// compare the two ways and to reach small blocks.
VOLTAIC_MATRIX_API extern int glDenseTailFrom;
// Into a static-pattern core (the factors logged), the least share in percent of the active
// block's places holding an entry from which its steps go on a dense copy that follows the
// fill-ins; 100: full blocks only. Tests set it to compare the two starts.
VOLTAIC_MATRIX_API extern int glDenseSharePercent;
// The same share for a block of more than glDenseLargeFrom rows. Meshes and grids whose block
// still holds that share at such a size spend their steps walking columns of hundreds of
// entries, which the copy does in passes over whole columns. Smaller blocks keep the higher
// share: a copy started earlier there (a double and a bit a place) is larger than the pools beside
// it and raises the ordering's peak.
VOLTAIC_MATRIX_API extern int glDenseLargeFrom;
VOLTAIC_MATRIX_API extern int glDenseLargeSharePercent;
// How many steps of the dense copy wait to update the columns right of them in one pass over the
// block (1: each step at once). Same pivots and factors whatever the count; tests set it to
// compare counts.
VOLTAIC_MATRIX_API extern int glDenseDelaySteps;
// Whether the dense copy's updates over runs of consecutive rows go four entries at a time (on
// by default where the processor has the wider registers). Each entry's product and difference
// are those of two at a time, so the factors are the same either way; tests turn it off to
// compare.
VOLTAIC_MATRIX_API extern bool glWideRuns;

// The result of an ordering into another frame whose input lists are not in assembled form.
VOLTAIC_MATRIX_API inline constexpr int csUnassembledLists = -1;

// spFastOrderAndFactor of source's lists, laid out in target and source left unchanged: target
// ends as source would (ordered in place), or as a copy of it would with fresh (see
// fast_markowitz). Target is a frame of source's size, not factored and without an error,
// whose maps (and element and fill-in counts) are those the ordering starts from. A failure
// leaves target's maps and counts as they were, its lists empty, and source as it was;
// csUnassembledLists (fresh only) does nothing at all. map_steps and core: as for
// fast_markowitz.
VOLTAIC_MATRIX_API int order_into(const MatrixFrame* source, MatrixFrame* target, double* rhs,
                                  double rel_threshold, double abs_threshold, int diag_pivoting,
                                  int fill_ratio, bool fresh, bool map_steps = true,
                                  sASMPmatrix** core = nullptr);

// spFastOrderAndFactor, recording the moves of the entries in moves (cleared first; left
// empty when the ordering fails or the frame needs no elimination steps).
VOLTAIC_MATRIX_API int order_and_factor(MatrixFrame* frame, double* rhs, double rel_threshold,
                                        double abs_threshold, int diag_pivoting, int fill_ratio,
                                        element_moves* moves);

} // namespace voltaic::matrix::sparse_detail
