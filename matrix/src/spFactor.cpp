// The fast Markowitz ordering (its start and finish; the steps are in spMarkowitz.cpp) and the
// numeric refactorisation in a known pivot order.
#include "spCompact.h"
#include "spMarkowitz.h"
#include "spPivot.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace voltaic::matrix::sparse_detail;

namespace voltaic::matrix::sparse_detail {

// Orders and factors a sparse matrix, or refactors it in a pivot order already known.
// order_and_factor and order_into both run fast_markowitz and end in finish_ordering, which
// rebuilds the external-to-internal maps and marks the frame factored. factor_frame sends a frame
// that still needs ordering down that path; otherwise it partitions the columns once and refactors
// on the compact arrays, or on the element lists when those cannot be made. The work vectors are
// shared: partitioning reuses the Markowitz counts as scratch, and the list refactorisations keep
// their dense column in Scratch. Failures come back as a code.
int rebuild_external_maps(MatrixFrame* frame) {
    const int n = frame->Size;
    int largest = n;
    for (int i = 1; i <= n; ++i) {
        if (frame->IntToExtRow[i] > largest)
            largest = frame->IntToExtRow[i];
        if (frame->IntToExtCol[i] > largest)
            largest = frame->IntToExtCol[i];
    }
    // Slots 0 to largest are needed, since external numbers may exceed the size: rows numbered 1,
    // 2 and 7 in a matrix of size 3 take 8 slots. Both arrays are made before the old ones go, so
    // running out of memory leaves the old maps whole.
    int* rows = allocate<int>(largest + 1L);
    int* cols = allocate<int>(largest + 1L);
    if (rows == nullptr || cols == nullptr) {
        std::free(rows);
        std::free(cols);
        frame->Error = spNO_MEMORY;
        return spNO_MEMORY;
    }
    // -1 marks an external number that no internal row or column has: in the example above 3 to 6
    // stay -1 while 7 maps to 3.
    for (int i = 1; i <= largest; ++i)
        rows[i] = cols[i] = -1;
    rows[0] = cols[0] = 0;
    for (int i = 1; i <= n; ++i) {
        rows[frame->IntToExtRow[i]] = i;
        cols[frame->IntToExtCol[i]] = i;
    }
    std::free(frame->ExtToIntRow);
    std::free(frame->ExtToIntCol);
    frame->ExtToIntRow = rows;
    frame->ExtToIntCol = cols;
    frame->ExtCapacity = largest;
    frame->LargestExternal = largest;
    frame->InternalCount = n;
    return spOKAY;
}

namespace {

// The common end of a successful ordering: the numbering is the pivot order from now on.
int finish_ordering(MatrixFrame* frame, element_moves* moves) {
    frame->Translating = 1;
    // When this fails the three flags below keep their values, so the frame does not pass as
    // factored, and the list of moves is emptied rather than left without its index.
    if (rebuild_external_maps(frame) != spOKAY) {
        if (moves != nullptr)
            moves->clear();
        return spNO_MEMORY;
    }
    if (moves != nullptr)
        moves->index();
    frame->OrderingNeeded = 0;
    frame->Reordered = 1;
    frame->Factored = 1;
    // The frame's own code is returned rather than a fixed spOKAY, so that a code the steps left
    // there reaches the caller.
    return frame->Error;
}

} // namespace

// Orders the frame in place. The moves are emptied before anything can fail and again on a failed
// ordering, so a caller never reads moves of an earlier ordering as this one's. The frame must be
// valid, free of errors and not yet factored.
int order_and_factor(MatrixFrame* frame, double* rhs, double rel_threshold, double abs_threshold,
                     int diag_pivoting, int fill_ratio, element_moves* moves) {
    if (moves != nullptr)
        moves->clear();
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);

    const int n = frame->Size;
    begin_ordering(frame, rel_threshold, abs_threshold);
    // The steps run from 1 to EliminationLimit - 1: a limit of 4 gives three steps, a limit of 1
    // none.
    if (frame->EliminationLimit > 1) {
        // The ordering's own first walk of the lists checks the values and makes the counts.
        int result = fast_markowitz(frame, frame, false, rhs, rel_threshold, abs_threshold,
                                    diag_pivoting, fill_ratio, moves);
        if (result != spOKAY) {
            if (moves != nullptr)
                moves->clear();
            return result;
        }
    } else {
        // With no step to run, this branch does what the ordering's first walk would have done: it
        // checks the values, makes the counts and products, and leaves sorted lists. The rows are
        // linked first because CountMarkowitz walks them.
        if (!values_are_finite(frame))
            return spMANGLED;
        if (!frame->RowsLinked)
            spcLinkRows(frame);
        if (!frame->WorkVectorsReady)
            spcCreateInternalVectors(frame);
        // Codes up to spSMALL_PIVOT do not stop an ordering; a higher one, such as a failed
        // allocation just above, does.
        if (frame->Error > spSMALL_PIVOT)
            return frame->Error;
        CountMarkowitz(frame, rhs, 1);
        for (int i = 1; i <= n; ++i)
            frame->MarkowitzProduct[i] = markowitz_product(frame->RowCount[i], frame->ColCount[i]);
        frame->MaxLowerRowCount = -1;
        spSort(frame);
    }
    return finish_ordering(frame, moves);
}

// Orders the entries of source and lays the result out in target, leaving source unwritten; the
// two must be different frames of one size. No moves are passed on, as the result goes into new
// records. Besides the error codes the result can be csUnassembledLists, when fresh is set and the
// source's lists are not in increasing row order; target is then not marked factored.
int order_into(const MatrixFrame* source, MatrixFrame* target, double* rhs, double rel_threshold,
               double abs_threshold, int diag_pivoting, int fill_ratio, bool fresh, bool map_steps,
               sASMPmatrix** core) {
    SP_CHECK_VALID(source);
    SP_CHECK_VALID(target);
    SP_CHECK(source != target && source->Size == target->Size,
             "Ordering into a frame of another size");
    SP_CHECK_NO_ERROR(target);
    SP_CHECK_NOT_FACTORED(target);
    begin_ordering(target, rel_threshold, abs_threshold);
    // Without elimination steps the walk and the lay-out still make the sorted lists of the
    // entries, as the list form's sort does in place.
    const int result = fast_markowitz(target, source, fresh, rhs, rel_threshold, abs_threshold,
                                      diag_pivoting, fill_ratio, nullptr, map_steps, core);
    if (result != spOKAY)
        return result;
    return finish_ordering(target, nullptr);
}

} // namespace voltaic::matrix::sparse_detail

extern "C" {

// Makes only the vectors still missing. If one allocation fails the others are kept and
// WorkVectorsReady stays unset, so a later call tries again for just the rest.
void spcCreateInternalVectors(MatrixFrame* frame) {
    // Sized by the capacity rather than the current size, so that a matrix that grows within
    // its capacity after the vectors were made still fits them.
    const long n = frame->Capacity;
    if (frame->RowCount == nullptr)
        frame->RowCount = allocate<int>(n + 1);
    if (frame->ColCount == nullptr)
        frame->ColCount = allocate<int>(n + 1);
    // One slot more than the others: the quick diagonal search copies the step's product into
    // position EliminationLimit, which can be one past the last row.
    if (frame->MarkowitzProduct == nullptr)
        frame->MarkowitzProduct = allocate<int>(n + 2);
    if (frame->RealDirect == nullptr)
        frame->RealDirect = allocate<int>(n + 1);
    if (frame->ComplexDirect == nullptr)
        frame->ComplexDirect = allocate<int>(n + 1);
    // Two doubles per row, for the complex dense column: row 5 uses slots 10 and 11. The real
    // refactorisation and the pointer tables use one slot per row of the same block.
    if (frame->Scratch == nullptr)
        frame->Scratch = allocate<double>(2 * (n + 1));
    if (frame->ScatterValues == nullptr)
        frame->ScatterValues = allocate<spScatterPair>(n + 1);
    // Left unset, as the other vectors: no slot is read before it is written (the fast
    // ordering keeps a scatter of its own), and setting every slot here made each new frame's
    // first ordering touch 8 bytes a row.
    if (frame->ScatterIndex == nullptr)
        frame->ScatterIndex = allocate<int>(2 * (n + 1));
    if (!frame->RowCount || !frame->ColCount || !frame->MarkowitzProduct || !frame->RealDirect ||
        !frame->ComplexDirect || !frame->Scratch || !frame->ScatterValues || !frame->ScatterIndex) {
        frame->Error = spNO_MEMORY;
        return;
    }
    frame->WorkVectorsReady = 1;
}

// Counts the other active elements of each row and column from step on. Counting starts at -1 to
// leave out the pivot candidate itself: a row with three active elements gets 2, an empty one -1.
// The rows must be linked.
void CountMarkowitz(MatrixFrame* frame, double* rhs, int step) {
    const int n = frame->Size;
    for (int i = step; i <= n; ++i) {
        int count = -1;
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow)
            if (e->Col >= step)
                ++count;
        // A nonzero right-hand side entry counts as one more element of its row, not of any
        // column. rhs goes by external row number, with pairs for a complex frame: external row 4
        // is read at 8 and 9.
        if (rhs != nullptr) {
            int ext = frame->IntToExtRow[i];
            bool nonzero = frame->IsComplex ? (rhs[2 * ext] != 0.0 || rhs[2 * ext + 1] != 0.0)
                                            : rhs[ext] != 0.0;
            if (nonzero)
                ++count;
        }
        frame->RowCount[i] = count;
    }
    for (int i = step; i <= n; ++i) {
        int count = -1;
        for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol)
            if (e->Row >= step)
                ++count;
        frame->ColCount[i] = count;
    }
}

int spFastOrderAndFactor(MatrixFrame* frame, double* rhs, double rel_threshold,
                         double abs_threshold, int diag_pivoting, int fill_ratio) {
    return order_and_factor(frame, rhs, rel_threshold, abs_threshold, diag_pivoting, fill_ratio,
                            nullptr);
}

// Chooses for each column how the list refactorisation updates it: through a dense vector (1) or
// through pointers to its elements (0). The choice is made once; while Partitioned is set, a call
// with another mode changes nothing. If the work vectors cannot be made, Partitioned stays unset,
// which is how factor_frame sees the failure.
void spPartition(MatrixFrame* frame, int mode) {
    SP_CHECK_VALID(frame);
    if (frame->Partitioned)
        return;
    if (!frame->WorkVectorsReady) {
        spcCreateInternalVectors(frame);
        if (!frame->WorkVectorsReady)
            return;
    }
    frame->Partitioned = 1;
    const int n = frame->Size;
    if (mode == spDIRECT_PARTITION || mode == spINDIRECT_PARTITION) {
        int flag = mode == spDIRECT_PARTITION ? 1 : 0;
        for (int k = 1; k <= n; ++k)
            frame->RealDirect[k] = frame->ComplexDirect[k] = flag;
        return;
    }
    SP_CHECK(mode == spDEFAULT_PARTITION || mode == spAUTO_PARTITION, "Invalid partition code");

    // Operation counts per column: Nc elements, Nm above the diagonal, No the lower-factor
    // elements that those upper entries bring into play.
    int* total = frame->RowCount;
    // The default mode overwrites the Markowitz counts and products, which hold operation counts
    // from here on.
    int* above = frame->ColCount;
    int* operations = frame->MarkowitzProduct;
    for (int k = 1; k <= n; ++k) {
        int nc = 0, nm = 0;
        for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol) {
            ++nc;
            if (e->Row < k)
                ++nm;
        }
        total[k] = nc;
        above[k] = nm;
    }
    for (int k = 1; k <= n; ++k) {
        int no = 0;
        // Stopping at the first row not above the diagonal relies on the column's list being in
        // increasing row order.
        for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr && e->Row < k;
             e = e->NextInCol) {
            int i = e->Row;
            no += total[i] - above[i] - 1; // elements below the diagonal of column i
        }
        operations[k] = no;
    }
    for (int k = 1; k <= n; ++k) {
        int nc = total[k], nm = above[k], no = operations[k];
        // With 6 elements, 3 of them above the diagonal, and 10 lower-factor elements brought in,
        // 3 + 10 = 13 exceeds 18 - 6 = 12, so the real column goes direct; the complex test, 13
        // against 42 - 12 = 30, keeps it indirect.
        frame->RealDirect[k] = (nm + no > 3 * nc - 2 * nm) ? 1 : 0;
        frame->ComplexDirect[k] = (nm + no > 7 * nc - 4 * nm) ? 1 : 0;
    }
}

} // extern "C"

namespace {

// Each column k is updated by the finished columns i of its upper entries: the entry is scaled by
// the reciprocal pivot of i, then that multiple of i's lower part is subtracted. For rows (4, 2)
// and (2, 5) the first pivot is stored as 0.25, the multiplier is 2 * 0.25 = 0.5, the second pivot
// 5 - 2 * 0.5 = 4, stored as 0.25. The factors overwrite the loaded values, so a failure midway
// leaves a mixture of both.
int refactor_real(MatrixFrame* frame) {
    const int n = frame->Size;
    MatrixElement** diagonal = frame->Diagonal;
    double* dense = frame->Scratch;
    // The same memory seen as pointers. A column uses only one of the two views and fills its own
    // rows' slots first, so leftovers of the column before never reach a factor.
    auto** target = reinterpret_cast<MatrixElement**>(frame->Scratch);
    // Columns from the elimination limit on may lack fill-ins of the border steps; the direct
    // method, which writes only into the dense vector, stays safe there.
    const int limit = frame->EliminationLimit > 0 ? frame->EliminationLimit : n + 1;

    for (int k = 1; k <= n; ++k) {
        double pivot;
        if (k == 1) {
            pivot = diagonal[1]->Real;
        } else if (frame->RealDirect[k] || k >= limit) {
            for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol)
                dense[e->Row] = e->Real;
            MatrixElement* e = frame->ColumnHead[k];
            // Rows must increase, because each multiplier needs the updates of all earlier ones.
            // The loop has no null test: the column must hold its diagonal element.
            for (; e->Row < k; e = e->NextInCol) {
                const int i = e->Row;
                // The multiplier comes from the dense vector, since the element itself still has
                // its value from before the updates.
                const double mult = dense[i] * diagonal[i]->Real;
                e->Real = mult;
                for (const MatrixElement* l = diagonal[i]->NextInCol; l != nullptr;
                     l = l->NextInCol)
                    dense[l->Row] -= l->Real * mult;
            }
            // e rests on the diagonal here, which is passed over: it takes the reciprocal further
            // down.
            for (MatrixElement* l = e->NextInCol; l != nullptr; l = l->NextInCol)
                l->Real = dense[l->Row];
            pivot = dense[k];
        } else {
            // Here the updates go straight into the elements, with nothing to copy back. Every row
            // an update touches must already have an element in this column, fill-ins included, or
            // its slot would hold a stale pointer.
            for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol)
                target[e->Row] = e;
            MatrixElement* e = frame->ColumnHead[k];
            for (; e->Row < k; e = e->NextInCol) {
                const int i = e->Row;
                const double mult = e->Real * diagonal[i]->Real;
                e->Real = mult;
                for (const MatrixElement* l = diagonal[i]->NextInCol; l != nullptr;
                     l = l->NextInCol)
                    target[l->Row]->Real -= l->Real * mult;
            }
            pivot = diagonal[k]->Real;
        }
        double none = 0.0;
        if (int code = refactor_pivot(frame, k, pivot, none); code != spOKAY)
            return fail_refactor(frame, k, code);
        diagonal[k]->Real = 1.0 / pivot;
        // A pivot that is not zero can still overflow when inverted: 1 / 1e-310 is infinite.
        if (non_finite(diagonal[k]->Real))
            return fail_refactor(frame, k, spMANGLED);
    }
    // The test above sees only the diagonals; this sweep finds an overflow in the other factors.
    return values_are_finite(frame) ? spOKAY : spMANGLED;
}

// The scheme of refactor_real on pairs of doubles, with its own choice of method per column from
// ComplexDirect.
int refactor_complex(MatrixFrame* frame) {
    const int n = frame->Size;
    MatrixElement** diagonal = frame->Diagonal;
    double* dense = frame->Scratch; // two doubles per row
    auto** target = reinterpret_cast<MatrixElement**>(frame->Scratch);
    const int limit = frame->EliminationLimit > 0 ? frame->EliminationLimit : n + 1;

    for (int k = 1; k <= n; ++k) {
        double pr, pi;
        if (k == 1) {
            pr = diagonal[1]->Real;
            pi = diagonal[1]->Imag;
        } else if (frame->ComplexDirect[k] || k >= limit) {
            for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol) {
                dense[2 * e->Row] = e->Real;
                dense[2 * e->Row + 1] = e->Imag;
            }
            MatrixElement* e = frame->ColumnHead[k];
            for (; e->Row < k; e = e->NextInCol) {
                const int i = e->Row;
                const double ar = dense[2 * i], ai = dense[2 * i + 1];
                const double dr = diagonal[i]->Real, di = diagonal[i]->Imag;
                // The complex product of the entry and the reciprocal pivot: 1 + 2j times 0.5 -
                // 0.5j gives 1.5 + 0.5j.
                const double mr = ar * dr - ai * di, mi = ar * di + ai * dr;
                e->Real = mr;
                e->Imag = mi;
                for (const MatrixElement* l = diagonal[i]->NextInCol; l != nullptr;
                     l = l->NextInCol) {
                    dense[2 * l->Row] -= l->Real * mr - l->Imag * mi;
                    dense[2 * l->Row + 1] -= l->Real * mi + l->Imag * mr;
                }
            }
            for (MatrixElement* l = e->NextInCol; l != nullptr; l = l->NextInCol) {
                l->Real = dense[2 * l->Row];
                l->Imag = dense[2 * l->Row + 1];
            }
            pr = dense[2 * k];
            pi = dense[2 * k + 1];
        } else {
            for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol)
                target[e->Row] = e;
            MatrixElement* e = frame->ColumnHead[k];
            for (; e->Row < k; e = e->NextInCol) {
                const int i = e->Row;
                const double dr = diagonal[i]->Real, di = diagonal[i]->Imag;
                // Both parts are computed before either is stored, since each needs the old real
                // and imaginary values.
                const double mr = e->Real * dr - e->Imag * di, mi = e->Real * di + e->Imag * dr;
                e->Real = mr;
                e->Imag = mi;
                for (const MatrixElement* l = diagonal[i]->NextInCol; l != nullptr;
                     l = l->NextInCol) {
                    MatrixElement* t = target[l->Row];
                    t->Real -= l->Real * mr - l->Imag * mi;
                    t->Imag -= l->Real * mi + l->Imag * mr;
                }
            }
            pr = diagonal[k]->Real;
            pi = diagonal[k]->Imag;
        }
        if (int code = refactor_pivot(frame, k, pr, pi); code != spOKAY)
            return fail_refactor(frame, k, code);
        // For a pivot of 3 + 4j the ratio is 0.75 and the divisor 4 + 3 * 0.75 = 6.25, which gives
        // 0.12 - 0.16j.
        complex_reciprocal(pr, pi, diagonal[k]->Real, diagonal[k]->Imag);
        if (non_finite(diagonal[k]->Real) || non_finite(diagonal[k]->Imag))
            return fail_refactor(frame, k, spMANGLED);
    }
    return values_are_finite(frame) ? spOKAY : spMANGLED;
}

} // namespace

namespace voltaic::matrix::sparse_detail {

// Factors the loaded values, ordering first if that is still needed. keep_records_behind matters
// only on the compact path; the list path writes its factors into the records. Factored is set
// only on success, so a failed call leaves the frame unfactored.
int factor_frame(MatrixFrame* frame, bool keep_records_behind) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);
    if (frame->OrderingNeeded)
        return spFastOrderAndFactor(frame, nullptr, 0.001, 0.0, 1, 4);

    if (frame->Size == 0) {
        frame->Factored = 1;
        frame->Error = spOKAY;
        return spOKAY;
    }
    if (!frame->Partitioned)
        spPartition(frame, spDEFAULT_PARTITION);
    if (!frame->Partitioned)
        return frame->Error; // the work vectors could not be made

    reset_fallback_record(frame, false);
    int result;
    if (spCompactFactors* compact = compact_structure(frame)) {
        int step = 0;
        result = compact_refactor(frame, compact, step, keep_records_behind);
        // A positive step means that the code has not been recorded yet, so fail_refactor does it
        // with that position; step 0 means that the error and its position are already in the
        // frame.
        if (result != spOKAY)
            return step > 0 ? fail_refactor(frame, step, result) : result;
    } else {
        result = frame->IsComplex ? refactor_complex(frame) : refactor_real(frame);
        if (result != spOKAY)
            return result;
    }
    frame->Factored = 1;
    frame->Error = spOKAY;
    return spOKAY;
}

} // namespace voltaic::matrix::sparse_detail

// Passing false makes the records hold the factors on return, so callers may read the elements
// directly.
extern "C" int spFactor(MatrixFrame* frame) {
    return voltaic::matrix::sparse_detail::factor_frame(frame, false);
}
