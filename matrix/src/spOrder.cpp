// The classic Markowitz ordering, which keeps every list sorted at all times: sorted row and
// column exchanges, the singleton search and the row-column elimination with sorted fill-ins.
#include "spCompact.h"
#include "spPivot.h"

using namespace voltaic::matrix::sparse_detail;

namespace {

// Exchanges the elements of rows r1 < r2 within one column list, keeping it sorted by row.
// e1 is the element of row r1 (or null), e2 that of row r2 (or null).
void exchange_in_column(MatrixFrame* frame, int col, int r1, MatrixElement* e1, int r2,
                        MatrixElement* e2) {
    // Works on the address of a link rather than on a record, so the column head and a NextInCol
    // field are rewritten the same way and the first entry needs no special case.
    MatrixElement** link = &frame->ColumnHead[col];
    if (e1 != nullptr) {
        // There is no null test here: e1 has to be in this column's list, and so does e2 in the
        // walks below, or the loop runs off the end.
        while (*link != e1)
            link = &(*link)->NextInCol;
        if (e2 != nullptr) {
            // Swap the two records' places in the list.
            MatrixElement** link2 = &e1->NextInCol;
            while (*link2 != e2)
                link2 = &(*link2)->NextInCol;
            MatrixElement* after2 = e2->NextInCol;
            // Neighbours need their own branch. With e2 directly after e1, the general branch
            // would read after1 as e2 itself and link e2 to itself, closing the list into a loop.
            if (link2 == &e1->NextInCol) {
                *link = e2;
                e2->NextInCol = e1;
                e1->NextInCol = after2;
            } else {
                MatrixElement* after1 = e1->NextInCol;
                *link = e2;
                e2->NextInCol = after1;
                *link2 = e1;
                e1->NextInCol = after2;
            }
            // The row numbers change only once the links are in place. Entries between r1 and r2
            // keep both their places and their numbers, so the list is still increasing.
            e1->Row = r2;
            e2->Row = r1;
            return;
        }
        // e1 moves down to the place of row r2.
        *link = e1->NextInCol;
        // The walk goes on from where e1 was taken out, since r2 lies further down. With rows 2,
        // 4, 7 and r1 = 2, r2 = 5, it stops at 7 and the list becomes 4, 5, 7.
        while (*link != nullptr && (*link)->Row < r2)
            link = &(*link)->NextInCol;
        e1->NextInCol = *link;
        *link = e1;
        e1->Row = r2;
        return;
    }
    // e2 moves up to the place of row r1.
    while (*link != nullptr && (*link)->Row < r1)
        link = &(*link)->NextInCol;
    // If e2 is already the first entry at or below r1, nothing lies between the two rows and only
    // its number changes. Otherwise it is unlinked first, while its NextInCol still leads to the
    // rest of the list, and then put in at link.
    if (*link != e2) {
        MatrixElement** link2 = link;
        while (*link2 != e2)
            link2 = &(*link2)->NextInCol;
        *link2 = e2->NextInCol;
        e2->NextInCol = *link;
        *link = e2;
    }
    e2->Row = r1;
}

// The mirror image within one row list.
void exchange_in_row(MatrixFrame* frame, int row, int c1, MatrixElement* e1, int c2,
                     MatrixElement* e2) {
    // Same three cases as exchange_in_column, with c1 < c2 and the row list sorted by column: both
    // entries present, only e1 moving right, or only e2 moving left.
    MatrixElement** link = &frame->RowHead[row];
    if (e1 != nullptr) {
        while (*link != e1)
            link = &(*link)->NextInRow;
        if (e2 != nullptr) {
            MatrixElement** link2 = &e1->NextInRow;
            while (*link2 != e2)
                link2 = &(*link2)->NextInRow;
            MatrixElement* after2 = e2->NextInRow;
            // As in the column version, adjacent entries are relinked separately so that e2 does
            // not end up pointing to itself.
            if (link2 == &e1->NextInRow) {
                *link = e2;
                e2->NextInRow = e1;
                e1->NextInRow = after2;
            } else {
                MatrixElement* after1 = e1->NextInRow;
                *link = e2;
                e2->NextInRow = after1;
                *link2 = e1;
                e1->NextInRow = after2;
            }
            e1->Col = c2;
            e2->Col = c1;
            return;
        }
        *link = e1->NextInRow;
        while (*link != nullptr && (*link)->Col < c2)
            link = &(*link)->NextInRow;
        e1->NextInRow = *link;
        *link = e1;
        e1->Col = c2;
        return;
    }
    while (*link != nullptr && (*link)->Col < c1)
        link = &(*link)->NextInRow;
    // An e2 that already stands at the place for c1 keeps its links and is only renumbered.
    if (*link != e2) {
        MatrixElement** link2 = link;
        while (*link2 != e2)
            link2 = &(*link2)->NextInRow;
        *link2 = e2->NextInRow;
        e2->NextInRow = *link;
        *link = e2;
    }
    e2->Col = c1;
}

inline void swap_int(int& a, int& b) {
    int t = a;
    a = b;
    b = t;
}
inline void swap_ptr(MatrixElement*& a, MatrixElement*& b) {
    MatrixElement* t = a;
    a = b;
    b = t;
}

// Moves ZeroProducts along with a recomputed product of position i.
void recompute_product(MatrixFrame* frame, int i) {
    // ZeroProducts changes only when the product crosses between zero and nonzero, so calling this
    // again for an unchanged position does no harm. The stored product must still be the one that
    // was last counted.
    int old = frame->MarkowitzProduct[i];
    int now = markowitz_product(frame->RowCount[i], frame->ColCount[i]);
    frame->MarkowitzProduct[i] = now;
    if (old == 0 && now != 0)
        --frame->ZeroProducts;
    if (old != 0 && now == 0)
        ++frame->ZeroProducts;
}

// Returns the leftmost entry of the row at or right of step, or null. Entries left of step belong
// to columns already eliminated; the sorted list lets the walk stop at the first match.
MatrixElement* first_active_in_row(MatrixFrame* frame, int row, int step) {
    MatrixElement* e = frame->RowHead[row];
    while (e != nullptr && e->Col < step)
        e = e->NextInRow;
    return e;
}
// The column counterpart: the topmost entry at or below step, or null when the column has no
// active entry.
MatrixElement* first_active_in_col(MatrixFrame* frame, int col, int step) {
    MatrixElement* e = frame->ColumnHead[col];
    while (e != nullptr && e->Row < step)
        e = e->NextInCol;
    return e;
}

// Both comparisons are strict, so an entry just equal to a threshold is refused, and a zero entry
// is refused even with both thresholds at zero. A NaN magnitude fails as well.
bool acceptable(const pivot_search& search, MatrixElement* e, int step) {
    double m = magnitude(e);
    return m > search.abs_threshold &&
           m > search.rel_threshold * largest_other_in_column(search.frame, e->Col, e->Row, step);
}

// Rows or columns with no other active element give a pivot without any fill-in.
MatrixElement* singleton_search(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    int* product = frame->MarkowitzProduct;
    const int size = frame->Size;
    // Two sentinels frame the downward scan. The copy at size + 1 makes position step the first
    // one looked at, and the zero at step - 1 guarantees that the inner loop stops.
    product[size + 1] = product[step];
    product[step - 1] = 0;
    // The count is lowered in advance for the position the pivot will use up; the exit without a
    // pivot gives it back. The old value limits how many zero products are looked at.
    int singletons = frame->ZeroProducts--;

    int p = size + 2;
    while (singletons-- > 0) {
        do {
            --p;
        } while (product[p] != 0);
        if (p < step)
            break;
        // Positions from the limit on, among them the copy at size + 1, stand for the current
        // step.
        int i = p >= search.limit ? step : p;
        MatrixElement* chosen = nullptr;
        if (frame->Diagonal[i] != nullptr) {
            if (acceptable(search, frame->Diagonal[i], step))
                return frame->Diagonal[i];
            continue;
        }
        // The product is zero but the column count is not, so it is the row that has no other
        // active entry. That entry may be in any column, hence the walk along the row.
        if (frame->ColCount[i] != 0) {
            // Row singleton.
            chosen = first_active_in_row(frame, i, step);
            // A pivot column has to lie below the elimination limit. A row whose entry is beyond
            // it ends the whole search, not just this candidate, and the caller goes on to its
            // other searches.
            if (chosen == nullptr || chosen->Col >= search.limit)
                break;
            if (acceptable(search, chosen, step))
                return chosen;
            continue;
        }
        // Column singleton.
        chosen = first_active_in_col(frame, i, step);
        if (chosen == nullptr)
            break;
        if (acceptable(search, chosen, step))
            return chosen;
        // With both counts zero the position is a row singleton too, so the row's entry gets a try
        // after the column's entry failed the thresholds.
        if (frame->RowCount[i] == 0) {
            chosen = first_active_in_row(frame, i, step);
            if (chosen == nullptr || chosen->Col >= search.limit)
                break;
            if (acceptable(search, chosen, step))
                return chosen;
        }
    }
    ++frame->ZeroProducts;
    return nullptr;
}

// Brings the pivot to position (s, s) and refreshes the diagonal pointers, products and parity
// that the exchanges leave alone. A pivot at (5, 7) with s = 3 swaps rows 3 and 5, then columns 3
// and 7; positions 3, 5 and 7 are then refreshed and the parity flips twice.
void move_pivot_sorted(MatrixFrame* frame, MatrixElement* pivot, int s) {
    const int r = pivot->Row, c = pivot->Col;
    if (r == s && c == s)
        return;
    // A diagonal pivot moves by a symmetric exchange. Both counts of the two positions trade
    // places, so products and diagonals can simply be swapped, ZeroProducts stays right, and the
    // two interchanges cancel in the parity.
    if (r == c) {
        spcRowExchange(frame, s, r);
        spcColExchange(frame, s, r);
        swap_int(frame->MarkowitzProduct[s], frame->MarkowitzProduct[r]);
        swap_ptr(frame->Diagonal[s], frame->Diagonal[r]);
        return;
    }
    // Row r now holds the old row s, so its product is out of date. Its diagonal is looked up here
    // only if no column exchange follows; otherwise the lookup waits until the columns have moved.
    if (r != s) {
        spcRowExchange(frame, s, r);
        frame->OddInterchanges = !frame->OddInterchanges;
        recompute_product(frame, r);
        if (c == s)
            frame->Diagonal[r] = spcFindDiag(frame, r);
    }
    if (r == s || c != s) {
        spcColExchange(frame, s, c);
        frame->OddInterchanges = !frame->OddInterchanges;
        recompute_product(frame, c);
        frame->Diagonal[c] = spcFindDiag(frame, c);
        if (r != s)
            frame->Diagonal[r] = spcFindDiag(frame, r);
    }
    // Position s comes last because both exchanges may have changed its row count and its column
    // count.
    frame->Diagonal[s] = spcFindDiag(frame, s);
    recompute_product(frame, s);
}

// Takes the eliminated row and column out of the counts: each row with an entry below the pivot
// loses one, and each column with an entry to its right loses one. The pivot must already be at
// its final place, so that its links lead only to active entries.
void update_counts(MatrixFrame* frame, MatrixElement* pivot) {
    int* row_count = frame->RowCount;
    int* col_count = frame->ColCount;
    int* product = frame->MarkowitzProduct;
    for (MatrixElement* e = pivot->NextInCol; e != nullptr; e = e->NextInCol) {
        int row = e->Row;
        --row_count[row];
        product[row] = markowitz_product(row_count[row], col_count[row]);
        if (row_count[row] == 0)
            ++frame->ZeroProducts;
    }
    for (MatrixElement* e = pivot->NextInRow; e != nullptr; e = e->NextInRow) {
        int col = e->Col;
        --col_count[col];
        product[col] = markowitz_product(row_count[col], col_count[col]);
        // A position whose row count is zero has been counted already. If position 6 has counts 1
        // and 1 and entries in both the pivot row and column, the first loop counts it and this
        // test keeps it from being counted twice.
        if (col_count[col] == 0 && row_count[col] != 0)
            ++frame->ZeroProducts;
    }
}

// One right-looking step: the pivot is replaced by its reciprocal, the pivot row is scaled by it,
// and column entry times scaled row entry is subtracted from the rest. With pivot 4, row entry 8,
// column entry 2 and target 10, these become 0.25, 2, 2 and 10 - 2 * 2 = 6.
template <bool Complex> void row_col_elimination(MatrixFrame* frame, MatrixElement* pivot) {
    if (pivot->Real == 0.0 && pivot->Imag == 0.0) {
        frame->SingularRow = frame->IntToExtRow[pivot->Row];
        frame->SingularCol = frame->IntToExtCol[pivot->Row];
        frame->Error = spSINGULAR;
        return;
    }
    double pr, pi = 0.0;
    if (Complex) {
        complex_reciprocal(pivot->Real, pivot->Imag, pr, pi);
    } else {
        pr = 1.0 / pivot->Real;
    }
    // A tiny nonzero pivot can still overflow here: 1 / 1e-310 is infinite in double. The test
    // precedes the store, so the pivot keeps its value on failure.
    if (non_finite(pr) || non_finite(pi)) {
        fail_non_finite(frame, pivot->Row, pivot->Col);
        return;
    }
    if (Complex)
        pivot->Imag = pi;
    pivot->Real = pr;

    for (MatrixElement* u = pivot->NextInRow; u != nullptr; u = u->NextInRow) {
        double ur, ui = 0.0;
        if (Complex) {
            // Both parts are computed from the old values before either is stored.
            ur = u->Real * pr - u->Imag * pi;
            ui = u->Real * pi + u->Imag * pr;
            u->Imag = ui;
        } else {
            ur = u->Real * pr;
        }
        u->Real = ur;

        // The pivot column and the column of u are both sorted by row, so one link moves down the
        // latter for all x, as in a merge, instead of searching from the top each time.
        MatrixElement** link = &u->NextInCol;
        for (MatrixElement* x = pivot->NextInCol; x != nullptr; x = x->NextInCol) {
            while (*link != nullptr && (*link)->Row < x->Row)
                link = &(*link)->NextInCol;
            MatrixElement* target = *link;
            if (target == nullptr || target->Row != x->Row) {
                // No entry exists at this place, so a fill-in is made. The column link is the
                // exact insertion point; the row link starts at x, which lies left of the new
                // entry in the same row.
                target = spcCreateElement(frame, x->Row, u->Col, &x->NextInRow, link, 1);
                if (target == nullptr) {
                    frame->Error = spNO_MEMORY;
                    return;
                }
            }
            if (Complex) {
                target->Real -= x->Real * ur - x->Imag * ui;
                target->Imag -= x->Real * ui + x->Imag * ur;
            } else {
                target->Real -= x->Real * ur;
            }
            link = &target->NextInCol;
        }
    }
}

} // namespace

extern "C" {

// Only the column lists need relinking: entries keep their columns, so each row list stays in
// order and the two heads are swapped whole. Products, diagonal pointers and the interchange
// parity are left to the caller, as move_pivot_sorted does.
void spcRowExchange(MatrixFrame* frame, int row1, int row2) {
    if (row1 == row2)
        return;
    compact_invalidate(frame);
    // exchange_in_column relies on row1 being the smaller, as it searches downward from one place
    // to the other.
    if (row1 > row2)
        swap_int(row1, row2);
    MatrixElement* a = frame->RowHead[row1];
    MatrixElement* b = frame->RowHead[row2];
    // Walks both rows together by column, so each column with an entry in either row is handled
    // exactly once, with null for the side that has none.
    while (a != nullptr || b != nullptr) {
        if (b == nullptr || (a != nullptr && a->Col < b->Col)) {
            MatrixElement* next = a->NextInRow;
            exchange_in_column(frame, a->Col, row1, a, row2, nullptr);
            a = next;
        } else if (a == nullptr || b->Col < a->Col) {
            MatrixElement* next = b->NextInRow;
            exchange_in_column(frame, b->Col, row1, nullptr, row2, b);
            b = next;
        } else {
            MatrixElement* next_a = a->NextInRow;
            MatrixElement* next_b = b->NextInRow;
            exchange_in_column(frame, a->Col, row1, a, row2, b);
            a = next_a;
            b = next_b;
        }
    }
    if (frame->WorkVectorsReady)
        swap_int(frame->RowCount[row1], frame->RowCount[row2]);
    swap_ptr(frame->RowHead[row1], frame->RowHead[row2]);
    swap_int(frame->IntToExtRow[row1], frame->IntToExtRow[row2]);
    // The inverse map is set from the internal-to-external entries just swapped, so it has to come
    // after them.
    if (frame->Translating) {
        frame->ExtToIntRow[frame->IntToExtRow[row1]] = row1;
        frame->ExtToIntRow[frame->IntToExtRow[row2]] = row2;
    }
}

// Mirrors spcRowExchange: the row lists are relinked, the column heads are swapped whole, and the
// same bookkeeping is left to the caller.
void spcColExchange(MatrixFrame* frame, int col1, int col2) {
    if (col1 == col2)
        return;
    compact_invalidate(frame);
    if (col1 > col2)
        swap_int(col1, col2);
    MatrixElement* a = frame->ColumnHead[col1];
    MatrixElement* b = frame->ColumnHead[col2];
    while (a != nullptr || b != nullptr) {
        if (b == nullptr || (a != nullptr && a->Row < b->Row)) {
            MatrixElement* next = a->NextInCol;
            exchange_in_row(frame, a->Row, col1, a, col2, nullptr);
            a = next;
        } else if (a == nullptr || b->Row < a->Row) {
            MatrixElement* next = b->NextInCol;
            exchange_in_row(frame, b->Row, col1, nullptr, col2, b);
            b = next;
        } else {
            MatrixElement* next_a = a->NextInCol;
            MatrixElement* next_b = b->NextInCol;
            exchange_in_row(frame, a->Row, col1, a, col2, b);
            a = next_a;
            b = next_b;
        }
    }
    if (frame->WorkVectorsReady)
        swap_int(frame->ColCount[col1], frame->ColCount[col2]);
    swap_ptr(frame->ColumnHead[col1], frame->ColumnHead[col2]);
    swap_int(frame->IntToExtCol[col1], frame->IntToExtCol[col2]);
    if (frame->Translating) {
        frame->ExtToIntCol[frame->IntToExtCol[col1]] = col1;
        frame->ExtToIntCol[frame->IntToExtCol[col2]] = col2;
    }
}

void RealRowColElimination(MatrixFrame* frame, MatrixElement* pivot) {
    row_col_elimination<false>(frame, pivot);
}

void ComplexRowColElimination(MatrixFrame* frame, MatrixElement* pivot) {
    row_col_elimination<true>(frame, pivot);
}

// Runs in two phases: unless a new order is needed, it first reuses the present one as far as its
// diagonals pass, then searches for pivots from the first step that failed. Steps already
// eliminated are kept.
int spOrderAndFactor(MatrixFrame* frame, double* rhs, double rel_threshold, double abs_threshold,
                     int diag_pivoting) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);

    const int n = frame->Size;
    begin_ordering(frame, rel_threshold, abs_threshold);
    if (!values_are_finite(frame))
        return spMANGLED;
    const int limit = frame->EliminationLimit;
    auto eliminate = [frame](MatrixElement* pivot) {
        if (frame->IsComplex)
            ComplexRowColElimination(frame, pivot);
        else
            RealRowColElimination(frame, pivot);
    };

    int start = 1;
    if (frame->OrderingNeeded) {
        if (!frame->RowsLinked)
            spcLinkRows(frame);
        if (!frame->WorkVectorsReady)
            spcCreateInternalVectors(frame);
        if (frame->Error > spSMALL_PIVOT)
            return frame->Error;
    } else {
        // Keep the existing order while its pivots stay acceptable.
        if (!frame->WorkVectorsReady)
            spcCreateInternalVectors(frame);
        if (frame->Error > spSMALL_PIVOT)
            return frame->Error;
        if (limit <= 1)
            goto done;
        // Only entries below the diagonal are compared, since those above belong to finished rows.
        for (start = 1; start < limit; ++start) {
            MatrixElement* d = frame->Diagonal[start];
            if (d == nullptr)
                break;
            double largest = 0.0;
            for (MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
                double m = magnitude(e);
                if (m > largest)
                    largest = m;
            }
            // Written as a negation so that a NaN also ends the reuse. With a relative threshold
            // of 0.001 and a largest entry of 5, the diagonal must exceed 0.005; a zero diagonal
            // never passes.
            if (!(magnitude(d) > rel_threshold * largest))
                break;
            eliminate(d);
        }
        if (start >= limit)
            goto done;
        // Stays set on the error returns below, so a later call searches afresh instead of
        // trusting a half-made order.
        frame->OrderingNeeded = 1;
    }

    {
        CountMarkowitz(frame, rhs, start);
        frame->ZeroProducts = 0;
        for (int i = start; i <= n; ++i) {
            frame->MarkowitzProduct[i] = markowitz_product(frame->RowCount[i], frame->ColCount[i]);
            if (frame->MarkowitzProduct[i] == 0)
                ++frame->ZeroProducts;
        }
        frame->MaxLowerRowCount = -1;

        pivot_search search{frame, rel_threshold, abs_threshold, limit, true};
        // Diagonal searches run when asked for, when elimination stops before the last step, or
        // for fewer than 150 rows. Otherwise a step without a singleton goes straight to the
        // search of the whole active matrix.
        const bool diagonal_first = diag_pivoting || limit != n + 1 || n < 150;
        for (int s = start; s < limit; ++s) {
            search.fallback = false;
            MatrixElement* pivot = nullptr;
            if (frame->ZeroProducts > 0)
                pivot = singleton_search(search, s);
            if (pivot == nullptr && diagonal_first) {
                pivot = quick_diagonal_search(search, s);
                if (pivot == nullptr)
                    pivot = diagonal_search(search, s);
            }
            if (pivot == nullptr) {
                pivot = entire_matrix_search(search, s);
                if (frame->Error == spNO_MEMORY)
                    return spNO_MEMORY;
            }
            if (pivot == nullptr) {
                pivot = empty_step_pivot(search, s);
                if (pivot == nullptr) {
                    frame->SingularRow = frame->IntToExtRow[s];
                    frame->SingularCol = frame->IntToExtCol[s];
                    frame->Error = spSINGULAR;
                    return spSINGULAR;
                }
            }
            // The move has to come before the elimination, which follows the pivot's own links and
            // would otherwise meet entries of finished rows and columns.
            move_pivot_sorted(frame, pivot, s);
            if (search.fallback && !note_fallback(frame, s, true))
                return spNO_MEMORY;
            eliminate(pivot);
            if (frame->Error > spSMALL_PIVOT)
                return frame->Error;
            update_counts(frame, pivot);
        }
    }

done:
    // Elimination can overflow even from finite input, so the values are checked again. This
    // return comes before the flags are set, so the frame is not marked as factored.
    if (frame->Error <= spSMALL_PIVOT && !values_are_finite(frame))
        return spMANGLED;
    frame->OrderingNeeded = 0;
    frame->Reordered = 1;
    // A failed elimination in the reuse phase shows only here; such a frame is not factored.
    frame->Factored = frame->Error <= spSMALL_PIVOT ? 1 : 0;
    return frame->Error;
}

} // extern "C"
