// The fast Markowitz ordering in its list form: rows and columns move by relabelling their
// elements, fill-ins go to the front of their lists and every walk follows the element links.
// The library runs the same steps on compact arrays; this form is kept for the tests, which
// compare the two exactly.
#include "reference_ordering.h"

#include "../src/spCompact.h"
#include "../src/spMarkowitz.h"
#include "../src/spPivot.h"

#include <cstdio>
#include <memory>
#include <vector>

using namespace voltaic::matrix::sparse_detail;

namespace {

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

// Moves rows s and r past each other by relabelling their elements; the lists stay as they
// are (unsorted), only heads and maps swap.
void relabel_rows(MatrixFrame* frame, int s, int r) {
    for (MatrixElement* e = frame->RowHead[s]; e != nullptr; e = e->NextInRow)
        e->Row = r;
    for (MatrixElement* e = frame->RowHead[r]; e != nullptr; e = e->NextInRow)
        e->Row = s;
    swap_ptr(frame->RowHead[s], frame->RowHead[r]);
    if (frame->WorkVectorsReady)
        swap_int(frame->RowCount[s], frame->RowCount[r]);
    swap_int(frame->IntToExtRow[s], frame->IntToExtRow[r]);
    if (frame->Translating) {
        frame->ExtToIntRow[frame->IntToExtRow[s]] = s;
        frame->ExtToIntRow[frame->IntToExtRow[r]] = r;
    }
}

// Elements of rows already eliminated, taken out of their column lists during the ordering
// so that the updates walk only the active part of a column; put back before it returns.
// Their Col fields are not kept current: nothing reads them until the lists are rebuilt.
struct settled_lists {
    std::vector<MatrixElement*> head;

    explicit settled_lists(int n) : head(static_cast<size_t>(n) + 1, nullptr) {}
    void put(int col, MatrixElement* e) {
        e->NextInCol = head[static_cast<size_t>(col)];
        head[static_cast<size_t>(col)] = e;
    }
    // Appends every settled element to its column again.
    void restore(MatrixFrame* frame) {
        for (size_t c = 1; c < head.size(); ++c) {
            MatrixElement* first = head[c];
            if (first == nullptr)
                continue;
            MatrixElement* last = first;
            while (last->NextInCol != nullptr)
                last = last->NextInCol;
            last->NextInCol = frame->ColumnHead[c];
            frame->ColumnHead[c] = first;
            head[c] = nullptr;
        }
    }
};

void relabel_cols(MatrixFrame* frame, int s, int c, settled_lists& settled) {
    for (MatrixElement* e = frame->ColumnHead[s]; e != nullptr; e = e->NextInCol)
        e->Col = c;
    for (MatrixElement* e = frame->ColumnHead[c]; e != nullptr; e = e->NextInCol)
        e->Col = s;
    swap_ptr(frame->ColumnHead[s], frame->ColumnHead[c]);
    swap_ptr(settled.head[static_cast<size_t>(s)], settled.head[static_cast<size_t>(c)]);
    if (frame->WorkVectorsReady)
        swap_int(frame->ColCount[s], frame->ColCount[c]);
    swap_int(frame->IntToExtCol[s], frame->IntToExtCol[c]);
    if (frame->Translating) {
        frame->ExtToIntCol[frame->IntToExtCol[s]] = s;
        frame->ExtToIntCol[frame->IntToExtCol[c]] = c;
    }
}

void move_pivot(MatrixFrame* frame, MatrixElement* pivot, int s, settled_lists& settled) {
    const int r = pivot->Row, c = pivot->Col;
    int* product = frame->MarkowitzProduct;
    if (r == s && c == s)
        return;
    if (r == c) {
        // Symmetric exchange: the diagonal stays a diagonal and the sign of the determinant
        // does not change.
        relabel_rows(frame, s, r);
        relabel_cols(frame, s, r, settled);
        swap_int(product[s], product[r]);
        swap_ptr(frame->Diagonal[s], frame->Diagonal[r]);
        return;
    }
    if (r != s) {
        relabel_rows(frame, s, r);
        frame->OddInterchanges = !frame->OddInterchanges;
        product[r] = markowitz_product(frame->RowCount[r], frame->ColCount[r]);
    }
    if (r != s && c == s) {
        frame->Diagonal[r] = spcFastFindDiag(frame, r);
    } else {
        relabel_cols(frame, s, c, settled);
        frame->OddInterchanges = !frame->OddInterchanges;
        product[c] = markowitz_product(frame->RowCount[c], frame->ColCount[c]);
        frame->Diagonal[c] = spcFastFindDiag(frame, c);
        if (r != s)
            frame->Diagonal[r] = spcFastFindDiag(frame, r);
    }
    frame->Diagonal[s] = spcFastFindDiag(frame, s);
    product[s] = markowitz_product(frame->RowCount[s], frame->ColCount[s]);
}

// One elimination step of the fast ordering with the pivot at (s, s): the pivot becomes its
// reciprocal, row s the unit upper factor, column s stays as the lower factor, and the
// active part is updated through a dense scatter of column s. The Markowitz counts of the
// rows and columns touched are kept current on the way.
template <bool Complex>
int eliminate(MatrixFrame* frame, int s, const progress& report, row_count_census& census,
              settled_lists& settled, std::vector<int>* touched) {
    MatrixElement* pivot = frame->Diagonal[s];
    if (pivot->Real == 0.0 && pivot->Imag == 0.0) {
        frame->SingularRow = frame->IntToExtRow[s];
        frame->SingularCol = frame->IntToExtCol[s];
        frame->Error = spSINGULAR;
        report.not_finished();
        return spSINGULAR;
    }
    double pr, pi = 0.0;
    if (Complex) {
        complex_reciprocal(pivot->Real, pivot->Imag, pr, pi);
    } else {
        pr = 1.0 / pivot->Real;
    }
    // A pivot that overflowed, or whose reciprocal does, would spread through every factor.
    if (non_finite(pr) || non_finite(pi)) {
        report.not_finished();
        return fail_non_finite(frame, s, s);
    }
    if (Complex)
        pivot->Imag = pi;
    pivot->Real = pr;

    const int n = frame->Size;
    spScatterPair* values = frame->ScatterValues;
    int* slots = frame->ScatterIndex;
    int* slot_of = slots + n;
    int* row_count = frame->RowCount;
    int* col_count = frame->ColCount;
    int* product = frame->MarkowitzProduct;

    int k = 0;
    for (MatrixElement* e = frame->ColumnHead[s]; e != nullptr; e = e->NextInCol) {
        const int row = e->Row;
        if (row < s)
            continue;
        --row_count[row];
        census.change(row_count[row] + 1, row_count[row]);
        product[row] = markowitz_product(row_count[row], col_count[row]);
        if (row > s) {
            if (touched)
                touched->push_back(row);
            ++k;
            values[k].Real = e->Real;
            if (Complex)
                values[k].Imag = e->Imag;
            slots[k] = row;
            slot_of[row] = k;
        }
    }

    for (MatrixElement* u = frame->RowHead[s]; u != nullptr; u = u->NextInRow) {
        const int col = u->Col;
        if (col < s)
            continue;
        --col_count[col];
        product[col] = markowitz_product(row_count[col], col_count[col]);
        if (col == s)
            continue;
        if (touched)
            touched->push_back(col);

        double ur, ui = 0.0;
        if (Complex) {
            ur = u->Real * pr - u->Imag * pi;
            ui = u->Real * pi + u->Imag * pr;
            u->Imag = ui;
        } else {
            ur = u->Real * pr;
        }
        u->Real = ur;
        if (k == 0)
            continue;

        // Update the elements of this column that meet the pivot column and mark their slots;
        // elements of eliminated rows (u among them) move to the settled part of the column.
        for (MatrixElement** link = &frame->ColumnHead[col]; *link != nullptr;) {
            MatrixElement* x = *link;
            if (x->Row <= s) {
                *link = x->NextInCol;
                settled.put(col, x);
                continue;
            }
            link = &x->NextInCol;
            const int t = slot_of[x->Row];
            if (t > 0) {
                if (Complex) {
                    x->Real -= ur * values[t].Real - ui * values[t].Imag;
                    x->Imag -= ur * values[t].Imag + ui * values[t].Real;
                } else {
                    x->Real -= ur * values[t].Real;
                }
                slot_of[x->Row] = -t;
            }
        }
        // Rows of the pivot column not met above get a fill-in in this column.
        for (int t = 1; t <= k; ++t) {
            const int row = slots[t];
            const int mark = slot_of[row];
            if (mark < 0) {
                slot_of[row] = -mark;
                continue;
            }
            MatrixElement* fill = spcGetFillin(frame);
            if (fill == nullptr) {
                report.not_finished();
                return spNO_MEMORY;
            }
            fill->Row = row;
            fill->Col = col;
            if (row == col)
                frame->Diagonal[row] = fill;
            ++frame->Fillins;
            ++frame->Elements;
            ++row_count[row];
            census.change(row_count[row] - 1, row_count[row]);
            ++col_count[col];
            product[row] = markowitz_product(row_count[row], col_count[row]);
            product[col] = markowitz_product(row_count[col], col_count[col]);
            if (Complex) {
                fill->Real = -(ur * values[t].Real - ui * values[t].Imag);
                fill->Imag = -(ur * values[t].Imag + ui * values[t].Real);
            } else {
                fill->Real = -ur * values[t].Real;
            }
            fill->NextInRow = frame->RowHead[row];
            frame->RowHead[row] = fill;
            fill->NextInCol = frame->ColumnHead[col];
            frame->ColumnHead[col] = fill;
        }
    }
    for (int t = 1; t <= k; ++t)
        slot_of[slots[t]] = -1;
    census.remove(row_count[s]); // row s leaves the active part
    return spOKAY;
}

// After a failed ordering the values are partly eliminated and useless, but the caller
// clears, strips and reloads them through element look-ups, which need sorted lists and
// current maps: sort the lists (finding the diagonals again) and make the external maps the
// inverses of the permutation reached.
void finish_failed_ordering(MatrixFrame* frame) {
    const int error = frame->Error;
    spSort(frame);
    if (rebuild_external_maps(frame) == spOKAY)
        frame->Translating = 1;
    frame->Error = error;
}

} // namespace

namespace voltaic::matrix::test {

int reference_fast_order(MatrixFrame* frame, double* rhs, double rel_threshold,
                         double abs_threshold, int diag_pivoting, int fill_ratio) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);

    const int n = frame->Size;
    begin_ordering(frame, rel_threshold, abs_threshold);
    if (!values_are_finite(frame))
        return spMANGLED;

    if (!frame->RowsLinked)
        spcLinkRows(frame);
    if (!frame->WorkVectorsReady)
        spcCreateInternalVectors(frame);
    if (frame->Error > spSMALL_PIVOT)
        return frame->Error;
    for (int i = n + 1; i <= 2 * n; ++i)
        frame->ScatterIndex[i] = -1;

    CountMarkowitz(frame, rhs, 1);
    for (int i = 1; i <= n; ++i)
        frame->MarkowitzProduct[i] = markowitz_product(frame->RowCount[i], frame->ColCount[i]);
    frame->MaxLowerRowCount = -1;

    const int limit = frame->EliminationLimit;
    const int steps = limit - 1;
    progress report;
    if (steps > 0) {
        report.start(steps);
        pivot_search search{frame, rel_threshold, abs_threshold, limit, false};
        row_count_census census(n);
        for (int i = 1; i <= n; ++i)
            census.add(frame->RowCount[i]);
        settled_lists settled(n);
        const bool diagonal_first = diag_pivoting || limit != n + 1 || n < 150;
        const long ratio = fill_ratio;

        // Large matrices index the quick diagonal search by product; the tree is kept current
        // for every position whose product or diagonal a step changes.
        std::unique_ptr<product_tree> tree;
        std::vector<int> touched;
        if (diagonal_first && n >= glIndexedSearchFrom) {
            tree = std::make_unique<product_tree>(n);
            for (int i = 1; i < limit; ++i)
                tree->set(i, product_value(frame, abs_threshold, i));
            search.tree = tree.get();
        }
        auto refresh = [&](int position) {
            if (position > 0 && position < limit)
                tree->set(position, product_value(frame, abs_threshold, position));
        };
        auto stop = [&](int code) {
            settled.restore(frame);
            finish_failed_ordering(frame);
            return code;
        };

        for (int s = 1; s <= steps; ++s) {
            report.step();
            search.fallback = false;
            MatrixElement* pivot = nullptr;
            if (diagonal_first) {
                pivot = quick_diagonal_search(search, s);
                if (pivot == nullptr)
                    pivot = diagonal_search(search, s);
            }
            if (pivot == nullptr) {
                // The column bound of the entire-matrix search, on the same footing as the tree.
                search.least_row_count = n >= glIndexedSearchFrom ? census.smallest() : 0;
                pivot = entire_matrix_search(search, s);
                if (frame->Error == spNO_MEMORY) {
                    report.not_finished();
                    return stop(spNO_MEMORY);
                }
            }
            if (pivot == nullptr) {
                pivot = empty_step_pivot(search, s);
                if (pivot == nullptr) {
                    report.not_finished();
                    frame->SingularRow = frame->IntToExtRow[s];
                    frame->SingularCol = frame->IntToExtCol[s];
                    frame->Error = spSINGULAR;
                    return stop(spSINGULAR);
                }
            }

            const int pivot_row = pivot->Row, pivot_col = pivot->Col;
            move_pivot(frame, pivot, s, settled);
            if (search.fallback && !note_fallback(frame, s, true)) {
                report.not_finished();
                return stop(spNO_MEMORY);
            }

            touched.clear();
            std::vector<int>* track = tree ? &touched : nullptr;
            int result = frame->IsComplex
                             ? eliminate<true>(frame, s, report, census, settled, track)
                             : eliminate<false>(frame, s, report, census, settled, track);
            if (result != spOKAY)
                return stop(result);
            if (tree) {
                refresh(pivot_row);
                refresh(pivot_col);
                for (int position : touched)
                    refresh(position);
                tree->set(s, csLargestInt);
            }

            if (s == steps)
                report.done();
            long fills = frame->Fillins;
            long others = frame->Elements - frame->Fillins;
            if (fills > ratio * others) {
                std::printf(
                    "\n\n Warning: Fill-in (%ld) is greater than %ld times of nonzeros (%ld).",
                    fills, ratio, others);
                std::printf("  [ Fillins=%ld, Elements=%ld, Nonzeros=(Elements-Fillins)=%ld ]\n",
                            fills, static_cast<long>(frame->Elements), others);
                return stop(spFILL_LIMIT);
            }
        }
        settled.restore(frame);
    }

    // Finite values can still overflow on the way; such factors are no result.
    if (!values_are_finite(frame)) {
        finish_failed_ordering(frame);
        return spMANGLED;
    }
    spSort(frame);
    frame->Translating = 1;
    if (rebuild_external_maps(frame) != spOKAY)
        return spNO_MEMORY;
    frame->OrderingNeeded = 0;
    frame->Reordered = 1;
    frame->Factored = 1;
    return frame->Error;
}

} // namespace voltaic::matrix::test
