// Building the matrix: finding and creating elements, the stamping operations, growth,
// linking of the row lists, clearing and initialisation through a callback.
#include "spCompact.h"

using namespace voltaic::matrix::sparse_detail;

namespace {

// Grows the per-index vectors so that the matrix holds new_size rows; false (Error 5)
// when memory runs out, in which case Size and the vectors stay as they were.
bool enlarge(MatrixFrame* frame, int new_size) {
    // Entries up to Capacity were initialised when they were allocated, so only Size has to move.
    if (new_size <= frame->Capacity) {
        frame->Size = new_size;
        return true;
    }
    int old_capacity = frame->Capacity;
    int grown = static_cast<int>(old_capacity * 1.5);
    // Growing by at least half keeps repeated small enlargements cheap: from 6, a request for 7
    // gives 9, while a request for 20 gives 20.
    int capacity = new_size > grown ? new_size : grown;

    // Indices start at 1, hence capacity + 1 entries. Each grown vector is stored before the next
    // is attempted, so that a failure part way leaves the frame pointing at blocks it still owns;
    // Capacity stays at the old value until all five have grown.
    int* int_to_ext_col = reallocate(frame->IntToExtCol, capacity + 1L);
    if (int_to_ext_col == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->IntToExtCol = int_to_ext_col;
    int* int_to_ext_row = reallocate(frame->IntToExtRow, capacity + 1L);
    if (int_to_ext_row == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->IntToExtRow = int_to_ext_row;
    MatrixElement** diagonal = reallocate(frame->Diagonal, capacity + 1L);
    if (diagonal == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->Diagonal = diagonal;
    MatrixElement** column_head = reallocate(frame->ColumnHead, capacity + 1L);
    if (column_head == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->ColumnHead = column_head;
    MatrixElement** row_head = reallocate(frame->RowHead, capacity + 1L);
    if (row_head == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->RowHead = row_head;

    // The ordering vectors are made again at the new size by the next ordering, and the next
    // refactorisation chooses its methods again.
    release_work_vectors(frame);
    compact_invalidate(frame);
    // New indices start with identity numbering and empty lists, the same state create_frame gives
    // the first ones.
    for (int i = old_capacity + 1; i <= capacity; ++i) {
        frame->IntToExtCol[i] = i;
        frame->IntToExtRow[i] = i;
        frame->Diagonal[i] = nullptr;
        frame->RowHead[i] = nullptr;
        frame->ColumnHead[i] = nullptr;
    }
    frame->Capacity = capacity;
    frame->Size = new_size;
    return true;
}

// Grows both external-to-internal maps to hold external number needed.
bool enlarge_external(MatrixFrame* frame, int needed) {
    // Same growth rule as for the internal vectors, but with its own capacity, since external
    // numbers may have gaps and run well past Size.
    int old_capacity = frame->ExtCapacity;
    int grown = static_cast<int>(old_capacity * 1.5);
    int capacity = needed > grown ? needed : grown;
    int* rows = reallocate(frame->ExtToIntRow, capacity + 1L);
    if (rows == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->ExtToIntRow = rows;
    int* cols = reallocate(frame->ExtToIntCol, capacity + 1L);
    if (cols == nullptr)
        return frame->Error = spNO_MEMORY, false;
    frame->ExtToIntCol = cols;
    // -1 is what assign_internal tests for, so it has to be in place before a new number is looked
    // up.
    for (int i = old_capacity + 1; i <= capacity; ++i) {
        frame->ExtToIntRow[i] = -1;
        frame->ExtToIntCol[i] = -1;
    }
    frame->ExtCapacity = capacity;
    return true;
}

// Gives external number ext an internal number (the same as row and as column) when it has
// none yet; false when memory ran out.
bool assign_internal(MatrixFrame* frame, int ext, int* map) {
    // Either map can be passed, because both receive the same number at the same moment. External
    // 0 is preset to 0 and so counts as assigned.
    if (map[ext] != -1)
        return true;
    // Numbers are given in order of first use: if external 7 is seen first and 3 next, they become
    // internal 1 and 2.
    int internal = ++frame->InternalCount;
    frame->ExtToIntRow[ext] = internal;
    frame->ExtToIntCol[ext] = internal;
    if (frame->Size < internal && !enlarge(frame, internal))
        return false;
    // Written after enlarge, because until then the vectors may have no entry for this index.
    frame->IntToExtRow[internal] = ext;
    frame->IntToExtCol[internal] = ext;
    return true;
}

// Creates a stamped element at internal (row, col), inserting it into the column list
// behind *col_link and, while rows are linked, into the row list at its sorted place.
MatrixElement* create_stamped(MatrixFrame* frame, int row, int col, MatrixElement** col_link,
                              MatrixElement** row_link) {
    MatrixElement* element = spcGetElement(frame);
    // A new stamped element changes the pattern, so a pivot order chosen earlier no longer counts
    // as settled.
    frame->OrderingNeeded = 1;
    if (element == nullptr)
        return nullptr;
    // The compact form was built for the old set of elements and is dropped before the lists
    // change.
    compact_invalidate(frame);
    ++frame->Elements;
    element->Row = row;
    element->Col = col;
    if (row == col)
        frame->Diagonal[row] = element;
    // col_link is the address of the pointer that has to lead to the new element, either a list
    // head or some NextInCol, so inserting at the front and in the middle is the same step.
    element->NextInCol = *col_link;
    *col_link = element;
    // Unlinked row lists are left alone; row_link is null in that case, and spcLinkRows will pick
    // the element up from its column later.
    if (frame->RowsLinked) {
        element->NextInRow = *row_link;
        *row_link = element;
    }
    return element;
}

// The element at internal (row, col), created when missing.
MatrixElement* get_internal(MatrixFrame* frame, int row, int col) {
    // Diagonal elements are the ones found without a walk; a null entry falls through to the
    // search.
    if (row == col && frame->Diagonal[row] != nullptr)
        return frame->Diagonal[row];
    // Stops at the first element whose row is not smaller, which is either the one wanted or the
    // place where it must go to keep the column ascending.
    MatrixElement** col_link = &frame->ColumnHead[col];
    while (*col_link != nullptr && (*col_link)->Row < row)
        col_link = &(*col_link)->NextInCol;
    if (*col_link != nullptr && (*col_link)->Row == row)
        return *col_link;
    MatrixElement** row_link = nullptr;
    // The second walk is mainly for the insertion point in the row list and is needed only while
    // that list is maintained.
    if (frame->RowsLinked) {
        row_link = &frame->RowHead[row];
        while (*row_link != nullptr && (*row_link)->Col < col)
            row_link = &(*row_link)->NextInRow;
        if (*row_link != nullptr && (*row_link)->Col == col)
            return *row_link;
    }
    return create_stamped(frame, row, col, col_link, row_link);
}

} // namespace

extern "C" {

// Finds or creates the element at the given external position and returns null when memory runs
// out. Growth moves only the per-index vectors, not the element records, so pointers handed out
// earlier still hold after the matrix is enlarged.
MatrixElement* spGetElement(MatrixFrame* frame, int row, int col) {
    SP_CHECK_VALID(frame);
    SP_CHECK(row >= 0 && col >= 0, "Negative row or column number");
    // Row or column 0 is ground: such stamps all collect in one element outside the lists, so
    // callers need no special case.
    if (row == 0 || col == 0)
        return &frame->GroundElement;

    if (frame->Translating) {
        int largest = row > col ? row : col;
        if (largest > frame->ExtCapacity) {
            frame->LargestExternal = largest;
            if (!enlarge_external(frame, largest))
                return nullptr;
        }
        if (largest > frame->LargestExternal)
            frame->LargestExternal = largest;
        // The row gets its number before the column, which fixes the numbering order. When both
        // are the same external number, the second call finds it already assigned.
        if (!assign_internal(frame, row, frame->ExtToIntRow))
            return nullptr;
        row = frame->ExtToIntRow[row];
        if (!assign_internal(frame, col, frame->ExtToIntCol))
            return nullptr;
        col = frame->ExtToIntCol[col];
    } else {
        // Without translation the caller's numbers are used as internal ones, and that holds only
        // until rows or columns have been exchanged.
        SP_CHECK(!frame->Reordered, "Set TRANSLATE to add elements to a reordered matrix");
        int largest = row > col ? row : col;
        if (largest > frame->Size && !enlarge(frame, largest))
            return nullptr;
    }
    return get_internal(frame, row, col);
}

// Translates the numbers too when translation is on, but assigns none and grows nothing, so both
// must already be known to the matrix.
MatrixElement* spGetElementInternal(MatrixFrame* frame, int row, int col) {
    SP_CHECK_VALID(frame);
    SP_CHECK(row >= 0 && col >= 0, "Negative row or column number");
    if (row == 0 || col == 0)
        return &frame->GroundElement;
    if (frame->Translating) {
        row = frame->ExtToIntRow[row];
        col = frame->ExtToIntCol[col];
    }
    return get_internal(frame, row, col);
}

// Takes internal numbers and only searches: a missing element gives null and nothing is created.
MatrixElement* spFindElement(MatrixFrame* frame, int row, int col) {
    if (row == col)
        return frame->Diagonal[row];

    // Take the shortest of the available walks.
    bool col_from_diag = row > col && frame->Diagonal[col] != nullptr;
    // Distances are upper bounds on the steps of each walk, taken from the index gaps. For row 2,
    // column 9 with Diagonal[2] present, the row walk may need 7 steps and the column walk from
    // its head 2, so the column is taken.
    if (frame->RowsLinked) {
        bool row_from_diag = col > row && frame->Diagonal[row] != nullptr;
        int row_distance = row_from_diag ? col - row : col;
        if (col_from_diag && row - col < row_distance) {
            // column walk from the diagonal
        } else if (row < row_distance) {
            col_from_diag = false;
        } else {
            // For row 9, column 2 with Diagonal[2] present, the column walk could take 7 steps
            // from the diagonal, but the row walk from its head at most 2, so the row list is
            // used.
            MatrixElement* e = row_from_diag ? frame->Diagonal[row] : frame->RowHead[row];
            while (e != nullptr && e->Col < col)
                e = e->NextInRow;
            return (e != nullptr && e->Col == col) ? e : nullptr;
        }
    }
    MatrixElement* e = col_from_diag ? frame->Diagonal[col] : frame->ColumnHead[col];
    while (e != nullptr && e->Row < row)
        e = e->NextInCol;
    // The walk stops at the first row not smaller than the target, so a mismatch here means the
    // element is absent.
    return (e != nullptr && e->Row == row) ? e : nullptr;
}

// Collects pointers to the four positions of a two-node stamp without writing values. On failure,
// elements created by the earlier calls remain in the matrix.
int spGetAdmittance(MatrixFrame* frame, int node1, int node2, StampTemplate* stamp) {
    stamp->Positive1 = spGetElement(frame, node1, node1);
    stamp->Positive2 = spGetElement(frame, node2, node2);
    stamp->Negative1 = spGetElement(frame, node2, node1);
    stamp->Negative2 = spGetElement(frame, node1, node2);
    if (!stamp->Positive1 || !stamp->Positive2 || !stamp->Negative1 || !stamp->Negative2)
        return spNO_MEMORY;
    // With node1 = 0 and node2 = 5, Positive1 would be the ground element; after the swap it is
    // (5, 5). It stays ground only when both nodes are 0.
    if (node1 == 0) {
        MatrixElement* swap = stamp->Positive1;
        stamp->Positive1 = stamp->Positive2;
        stamp->Positive2 = swap;
    }
    return spOKAY;
}

int spGetQuad(MatrixFrame* frame, int row1, int row2, int col1, int col2, StampTemplate* stamp) {
    stamp->Positive1 = spGetElement(frame, row1, col1);
    stamp->Positive2 = spGetElement(frame, row2, col2);
    stamp->Negative1 = spGetElement(frame, row2, col1);
    stamp->Negative2 = spGetElement(frame, row1, col2);
    if (!stamp->Positive1 || !stamp->Positive2 || !stamp->Negative1 || !stamp->Negative2)
        return spNO_MEMORY;
    // Compared by address, because ground can come from row1 or from col1 being 0.
    if (stamp->Positive1 == &frame->GroundElement) {
        MatrixElement* swap = stamp->Positive1;
        stamp->Positive1 = stamp->Positive2;
        stamp->Positive2 = swap;
    }
    return spOKAY;
}

// Unlike the other two template calls, this one also adds the values. With pos = 3, neg = 0 and
// eqn = 7, elements (7, 3) and (3, 7) gain 1 and the ground element absorbs both subtractions.
int spGetOnes(MatrixFrame* frame, int pos, int neg, int eqn, StampTemplate* stamp) {
    stamp->Negative2 = spGetElement(frame, neg, eqn);
    stamp->Negative1 = spGetElement(frame, eqn, neg);
    stamp->Positive2 = spGetElement(frame, pos, eqn);
    stamp->Positive1 = spGetElement(frame, eqn, pos);
    if (!stamp->Positive1 || !stamp->Positive2 || !stamp->Negative1 || !stamp->Negative2)
        return spNO_MEMORY;
    // Nothing is written until all four pointers are known to be good, so a failed call leaves the
    // values as they were.
    stamp->Positive1->Real += 1.0;
    stamp->Positive2->Real += 1.0;
    stamp->Negative1->Real -= 1.0;
    stamp->Negative2->Real -= 1.0;
    return spOKAY;
}

// Works on internal numbers. The links may start at the list heads or at any later pointer that
// still lies before the wanted position, which shortens the walks. An element already present is
// returned unchanged, whatever fillin says.
MatrixElement* spcCreateElement(MatrixFrame* frame, int row, int col, MatrixElement** row_link,
                                MatrixElement** col_link, int fillin) {
    while (*col_link != nullptr && (*col_link)->Row < row)
        col_link = &(*col_link)->NextInCol;
    if (*col_link != nullptr && (*col_link)->Row == row)
        return *col_link;
    // While rows are not linked, row_link is not followed and may lag behind the columns.
    if (frame->RowsLinked) {
        while (*row_link != nullptr && (*row_link)->Col < col)
            row_link = &(*row_link)->NextInRow;
        if (*row_link != nullptr && (*row_link)->Col == col)
            return *row_link;
    }

    MatrixElement* element;
    // The fill-in path updates the ordering counts, so those vectors must exist; it leaves
    // OrderingNeeded alone, since fill-ins arise from the elimination itself.
    if (fillin) {
        element = spcGetFillin(frame);
        if (element == nullptr)
            return nullptr;
        ++frame->Fillins;
        // A fill-in ends the singleton state of its row and of its column.
        int* row_count = frame->RowCount;
        int* col_count = frame->ColCount;
        int* product = frame->MarkowitzProduct;
        ++row_count[row];
        product[row] = markowitz_product(row_count[row], col_count[row]);
        // A zero product can end here only when this count has just gone from 0 to 1 and the other
        // count is not 0; if the other is still 0, the step stays among the zero products.
        if (row_count[row] == 1 && col_count[row] != 0)
            --frame->ZeroProducts;
        ++col_count[col];
        product[col] = markowitz_product(row_count[col], col_count[col]);
        if (row_count[col] != 0 && col_count[col] == 1)
            --frame->ZeroProducts;
    } else {
        element = spcGetElement(frame);
        // An ordinary element changes the original pattern, so a new ordering is requested, even
        // if the allocation then fails.
        frame->OrderingNeeded = 1;
        if (element == nullptr)
            return nullptr;
    }
    compact_invalidate(frame);
    // Elements counts fill-ins as well; Fillins above counts them separately.
    ++frame->Elements;
    element->Row = row;
    element->Col = col;
    if (row == col)
        frame->Diagonal[row] = element;
    element->NextInCol = *col_link;
    *col_link = element;
    if (frame->RowsLinked) {
        element->NextInRow = *row_link;
        *row_link = element;
    }
    return element;
}

// Relies on the column being in ascending row order and gives up as soon as the diagonal's row is
// passed.
MatrixElement* spcFindDiag(MatrixFrame* frame, int index) {
    MatrixElement* e = frame->ColumnHead[index];
    while (e != nullptr && e->Row < index)
        e = e->NextInCol;
    return (e != nullptr && e->Row == index) ? e : nullptr;
}

// Tests for equality only, so it finds the diagonal even in a column that is not in row order, but
// reads to the end when there is none.
MatrixElement* spcFastFindDiag(MatrixFrame* frame, int index) {
    MatrixElement* e = frame->ColumnHead[index];
    while (e != nullptr && e->Row != index)
        e = e->NextInCol;
    return e;
}

// Rebuilds every row list from the column lists, which are the ones that count: whatever the row
// links held before is discarded.
void spcLinkRows(MatrixFrame* frame) {
    MatrixElement** row_head = frame->RowHead;
    for (int i = 1; i <= frame->Size; ++i)
        row_head[i] = nullptr;
    // Each element is pushed on the front of its row, so taking columns from last to first leaves
    // the rows ascending: with elements in columns 1 and 5, 5 goes in first and 1 then in front of
    // it.
    for (int col = frame->Size; col >= 1; --col) {
        for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
            // Col is set again from the list the element is found in, so a stale value is
            // corrected here.
            e->Col = col;
            e->NextInRow = row_head[e->Row];
            row_head[e->Row] = e;
        }
    }
    frame->RowsLinked = 1;
}

// Reports nothing to the caller; a failure shows only in the frame's Error.
void EnlargeMatrix(MatrixFrame* frame, int new_size) {
    enlarge(frame, new_size);
}

// Zeroes the values and the factored and error state but keeps the elements, so pointers held by
// callers can be stamped again.
void spClear(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    const bool both_parts = frame->WasComplex || frame->IsComplex;
    // With compact factors the records are reached through their table, without following
    // the lists.
    if (!compact_clear(frame, both_parts)) {
        for (int col = frame->Size; col >= 1; --col)
            for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
                e->Real = 0.0;
                if (both_parts)
                    e->Imag = 0.0;
            }
    }
    // The ground element is in no column list, so it needs its own reset or stamps would pile up
    // in it.
    frame->GroundElement.Real = 0.0;
    frame->GroundElement.Imag = 0.0;
    frame->Error = spOKAY;
    frame->Factored = 0;
    frame->SingularRow = 0;
    frame->SingularCol = 0;
    // Recorded last, as both_parts above needed the earlier mode: a matrix just switched to real
    // may still hold imaginary values.
    frame->WasComplex = frame->IsComplex;
    compact_values_stale(frame);
}

int spInitialize(MatrixFrame* frame, spInitializeCallback callback) {
    SP_CHECK_VALID(frame);
    compact_records(frame); // the callbacks may read the factors
    // After a switch from complex to real the old imaginary parts are cleared first, so a callback
    // that sets only Real leaves none behind.
    if (frame->WasComplex && !frame->IsComplex) {
        for (int col = frame->Size; col >= 1; --col)
            for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol)
                e->Imag = 0.0;
    }
    for (int col = frame->Size; col >= 1; --col) {
        for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
            if (e->InitInfo != nullptr) {
                // The callback gets the element in place together with its external row and
                // column, so it need not know about reordering.
                int result =
                    callback(e, e->InitInfo, frame->IntToExtRow[e->Row], frame->IntToExtCol[col]);
                // A nonzero result ends the pass at once and is returned as it is. Columns run
                // from last to first, so those with higher numbers are already initialised, the
                // rest are not, and the resets below are skipped.
                if (result != 0) {
                    frame->Error = spMANGLED;
                    return result;
                }
            } else {
                // Elements without installed information, fill-ins among them unless given some,
                // start from zero.
                e->Real = 0.0;
                e->Imag = 0.0;
            }
        }
    }
    frame->GroundElement.Real = 0.0;
    frame->GroundElement.Imag = 0.0;
    frame->Error = spOKAY;
    frame->Factored = 0;
    frame->SingularRow = 0;
    frame->SingularCol = 0;
    frame->WasComplex = frame->IsComplex;
    compact_values_stale(frame);
    return 0;
}

// Stores the pointer only; a null info puts the element back among those that spInitialize sets to
// zero.
void spInstallInitInfo(MatrixElement* element, void* info) {
    SP_CHECK(element != nullptr, "Invalid element pointer");
    element->InitInfo = info;
}

// Null for an element that was given no information, since records are zeroed when handed out.
void* spGetInitInfo(MatrixElement* element) {
    SP_CHECK(element != nullptr, "Invalid element pointer");
    return element->InitInfo;
}

} // extern "C"
