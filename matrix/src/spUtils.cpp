// Utilities of the sparse core: preordering for modified nodal analysis, scaling, products,
// fill-in stripping, row-and-column deletion, determinant, norms and condition estimates.
#include "spCompact.h"

#include <limits>
#include <vector>

using namespace voltaic::matrix::sparse_detail;

namespace {

// Twins of column J (whose diagonal is missing): an element of magnitude exactly 1 in row R
// of column J together with one of magnitude exactly 1 in row J of column R. Returns the
// number of pairs found (0, 1 or 2 when there are two or more); the first pair is returned
// with J stored in first->Col and R in second->Col.
int count_twins(MatrixFrame* frame, int J, MatrixElement** first, MatrixElement** second) {
    // Column lists run in increasing row order, so the search for a mirror element can stop once
    // the row reaches J. Counting ends at the second pair because the caller needs to tell a lone
    // pair from a choice, not how many pairs there are.
    int twins = 0;
    for (MatrixElement* e = frame->ColumnHead[J]; e != nullptr; e = e->NextInCol) {
        // The test is exact: 1.0 and -1.0 qualify, 0.999 does not. For a complex frame the
        // imaginary part is not looked at.
        if (std::fabs(e->Real) != 1.0)
            continue;
        int R = e->Row;
        MatrixElement* mirror = frame->ColumnHead[R];
        while (mirror != nullptr && mirror->Row < J)
            mirror = mirror->NextInCol;
        if (mirror != nullptr && mirror->Row == J && std::fabs(mirror->Real) == 1.0) {
            if (twins++ == 0) {
                *first = e;
                *second = mirror;
                // swap_twins takes its two column numbers from these fields, so they must be set
                // before the pair is handed over.
                e->Col = J;
                mirror->Col = R;
            } else {
                break;
            }
        }
    }
    return twins;
}

// Exchanges the two columns by swapping their list heads and external numbers; no element is moved
// or renumbered. The Col fields therefore do not follow the exchange, which is why spMNA_Preorder
// calls this only while the rows are still unlinked.
void swap_twins(MatrixFrame* frame, MatrixElement* first, MatrixElement* second) {
    int c1 = first->Col, c2 = second->Col;
    MatrixElement* head = frame->ColumnHead[c1];
    frame->ColumnHead[c1] = frame->ColumnHead[c2];
    frame->ColumnHead[c2] = head;
    int ext = frame->IntToExtCol[c1];
    frame->IntToExtCol[c1] = frame->IntToExtCol[c2];
    frame->IntToExtCol[c2] = ext;
    // The external-to-internal map is kept in step only when translation is on. It reads
    // IntToExtCol after the swap above, so the order of these steps matters.
    if (frame->Translating) {
        frame->ExtToIntCol[frame->IntToExtCol[c2]] = c2;
        frame->ExtToIntCol[frame->IntToExtCol[c1]] = c1;
    }
    // With c1 = J and c2 = R, second lies in row J and its list now hangs on column J, while first
    // lies in row R of what is now column R. Both diagonals are thus filled by elements of
    // magnitude 1, and a previous diagonal of R is replaced.
    frame->Diagonal[c1] = second;
    frame->Diagonal[c2] = first;
    // A column exchange flips the sign of the determinant; spDeterminant reads this parity at its
    // end.
    frame->OddInterchanges = !frame->OddInterchanges;
}

// Unlinks every element that is_fill selects from the column and row lists.
template <typename Pred> void unlink_fills(MatrixFrame* frame, Pred is_fill) {
    // Walks with a pointer to the link rather than to the element, so the head and the inner
    // elements are removed in the same way. Records are unlinked but not freed, which lets the row
    // pass below still read their marks.
    for (int col = 1; col <= frame->Size; ++col) {
        MatrixElement** link = &frame->ColumnHead[col];
        while (*link != nullptr) {
            MatrixElement* e = *link;
            if (is_fill(e)) {
                *link = e->NextInCol;
                // A diagonal entry that was itself a fill-in must be cleared, or Diagonal would
                // point at an element that is on no list.
                if (frame->Diagonal[col] == e)
                    frame->Diagonal[col] = nullptr;
            } else {
                link = &e->NextInCol;
            }
        }
    }
    if (!frame->RowsLinked)
        return;
    for (int row = 1; row <= frame->Size; ++row) {
        MatrixElement** link = &frame->RowHead[row];
        while (*link != nullptr) {
            MatrixElement* e = *link;
            if (is_fill(e))
                *link = e->NextInRow;
            else
                link = &e->NextInRow;
        }
    }
}

struct complex_value {
    double re;
    double im;
};

// The sum of the component magnitudes stands in for the modulus and needs no square root: 3 - 4i
// gives 7, not 5.
inline double abs1(const complex_value& v) {
    return std::fabs(v.re) + std::fabs(v.im);
}
inline complex_value mul(complex_value a, double br, double bi) {
    return {a.re * br - a.im * bi, a.re * bi + a.im * br};
}

// The condition estimate on a vector type: double for real frames, complex_value otherwise.
struct real_ops {
    using value = double;
    static double mag(double v) { return std::fabs(v); }
    static double times(double a, const MatrixElement* e) { return a * e->Real; }
    static double add_real(double a, double b) { return a + b; }
    static bool negative(double v) { return v < 0.0; }
    static double scale(double v, double s) { return v * s; }
};
// Mirrors real_ops so that condition_estimate can be written once. The added value E is real, so
// add_real touches the real part alone and the sign is judged by the real part.
struct complex_ops {
    using value = complex_value;
    static double mag(const complex_value& v) { return abs1(v); }
    static complex_value times(complex_value a, const MatrixElement* e) {
        return mul(a, e->Real, e->Imag);
    }
    static complex_value add_real(complex_value a, double b) { return {a.re + b, a.im}; }
    static bool negative(const complex_value& v) { return v.re < 0.0; }
    static complex_value scale(complex_value v, double s) { return {v.re * s, v.im * s}; }
};
inline double operator_sub(double a, double b) {
    return a - b;
}
inline complex_value operator_sub(complex_value a, complex_value b) {
    return {a.re - b.re, a.im - b.im};
}

// Estimates the reciprocal condition number from the LU factors in four triangular solves. The
// diagonal holds reciprocal pivots and belongs to L, while U has an implied unit diagonal. The
// factors are only read; t carries the solution through the solves and u holds one trial update.
// Indices start at 1, and rows must be linked because the solves with U follow NextInRow.
template <typename Ops>
double condition_estimate(MatrixFrame* frame, typename Ops::value* t, typename Ops::value* u,
                          double norm) {
    using V = typename Ops::value;
    const int n = frame->Size;
    const double growth_limit = 1e4;
    MatrixElement* const* diagonal = frame->Diagonal;
    auto rescale = [&](double x, auto&&... scalars) {
        // Called when an entry exceeds 1e4. An entry of 2e4 is divided by 1e8 and becomes 2e-4,
        // one of 1e9 is divided by itself and becomes 1, so the entry ends at magnitude 1 or less.
        // The scalars passed in shrink by the same factor, which keeps the ratios formed at the
        // end unchanged.
        double s = 1.0 / (x > 1e8 ? x : 1e8);
        for (int i = 1; i <= n; ++i)
            t[i] = Ops::scale(t[i], s);
        ((scalars *= s), ...);
        return s;
    };
    auto rescale_value = [&](V& v, double s) { v = Ops::scale(v, s); };

    // Solve L w = f, choosing the signs of f for the largest growth.
    for (int i = 1; i <= n; ++i)
        t[i] = V{};
    double E = 1.0;
    for (int i = 1; i <= n; ++i) {
        const MatrixElement* d = diagonal[i];
        // The right-hand side is E or -E in each row. Em takes the sign of t[i], so a1 is the
        // trial that adds to the magnitude and a2 the one that opposes it.
        double Em = Ops::negative(t[i]) ? -E : E;
        V a1 = Ops::times(Ops::add_real(t[i], Em), d);
        double g1 = Ops::mag(Ops::add_real(t[i], Em));
        // This must come before a2 is formed: a2 is computed from t[i] and Em, and both trials
        // have to be on the same scale for g1 and g2 to be comparable. a1 is not part of t and is
        // scaled separately.
        if (Ops::mag(a1) > growth_limit) {
            double s = rescale(Ops::mag(a1), E, Em, g1);
            rescale_value(a1, s);
        }
        V a2 = Ops::times(Ops::add_real(t[i], -Em), d);
        double g2 = Ops::mag(Ops::add_real(t[i], -Em));
        for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol) {
            const int r = e->Row;
            // u must be formed first, since the next line overwrites the t[r] that both trials
            // start from.
            u[r] = operator_sub(t[r], Ops::times(a1, e));
            t[r] = operator_sub(t[r], Ops::times(a2, e));
            g2 += Ops::mag(t[r]);
            g1 += Ops::mag(u[r]);
        }
        // The trial with the larger total growth is kept. t already holds the a2 updates, so
        // choosing a1 means copying u back for the rows touched; a tie keeps a2.
        if (g1 > g2) {
            t[i] = a1;
            for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol)
                t[e->Row] = u[e->Row];
        } else {
            t[i] = a2;
        }
    }
    double sum = 0.0;
    for (int i = 1; i <= n; ++i)
        sum += Ops::mag(t[i]);
    // Brings the sum of magnitudes down to 1e-4 to leave room for growth in the next solve, unless
    // it is already at or below 2e-4. A sum of 4 gives s = 2.5e-5 and is scaled; a sum of 1.5e-4
    // gives s of about 0.67 and is left alone. E shrinks with t.
    double s = 1e-4 / sum;
    if (s < 0.5) {
        for (int i = 1; i <= n; ++i)
            t[i] = Ops::scale(t[i], s);
        E *= s;
    }

    // Solve U y = w.
    for (int i = n; i >= 1; --i) {
        // Back substitution needs no multiplication by the diagonal here because that of U is 1.
        // Row elements after the diagonal have larger column numbers, whose t values are already
        // final.
        for (const MatrixElement* e = diagonal[i]->NextInRow; e != nullptr; e = e->NextInRow)
            t[i] = operator_sub(t[i], Ops::times(t[e->Col], e));
        if (Ops::mag(t[i]) > growth_limit)
            rescale(Ops::mag(t[i]), E);
    }
    // Sy, the sum of magnitudes of y, is compared with that of z at the end. From here on it is
    // Sy, not E, that must follow later rescaling, because E is paired with My, which is fixed
    // below before v overwrites y.
    double Sy = 0.0;
    for (int i = 1; i <= n; ++i)
        Sy += Ops::mag(t[i]);
    s = 1e-4 / Sy;
    if (s < 0.5) {
        for (int i = 1; i <= n; ++i)
            t[i] = Ops::scale(t[i], s);
        Sy = 1e-4;
        E *= s;
    }
    double My = 0.0;
    for (int i = 1; i <= n; ++i)
        if (Ops::mag(t[i]) > My)
            My = Ops::mag(t[i]);

    // Solve U^T v = y.
    for (int i = 1; i <= n; ++i) {
        // Works by rows of U: once t[i] is final its contribution is pushed to the later columns,
        // so the transposed system is solved without needing column access.
        for (const MatrixElement* e = diagonal[i]->NextInRow; e != nullptr; e = e->NextInRow)
            t[e->Col] = operator_sub(t[e->Col], Ops::times(t[i], e));
        if (Ops::mag(t[i]) > growth_limit)
            rescale(Ops::mag(t[i]), Sy);
    }
    sum = 0.0;
    for (int i = 1; i <= n; ++i)
        sum += Ops::mag(t[i]);
    s = 1e-4 / sum;
    if (s < 0.5) {
        for (int i = 1; i <= n; ++i)
            t[i] = Ops::scale(t[i], s);
        Sy *= s;
    }

    // Solve L^T z = v.
    for (int i = n; i >= 1; --i) {
        const MatrixElement* d = diagonal[i];
        for (const MatrixElement* e = d->NextInCol; e != nullptr; e = e->NextInCol)
            t[i] = operator_sub(t[i], Ops::times(t[e->Row], e));
        // The multiplication by the reciprocal pivot comes after the subtractions because L, not
        // U, carries the pivots.
        t[i] = Ops::times(t[i], d);
        if (Ops::mag(t[i]) > growth_limit)
            rescale(Ops::mag(t[i]), Sy);
    }
    double Sz = 0.0;
    for (int i = 1; i <= n; ++i)
        Sz += Ops::mag(t[i]);

    // In the real case, both ratios bound the reciprocal of the inverse's row-sum norm from above:
    // E / My from A y = f, and Sy / Sz from the transposed system that gives z from y. The smaller
    // one is the sharper estimate, and dividing by norm turns it into a reciprocal condition
    // number.
    double r1 = Sy / Sz;
    double r2 = E / My;
    return (r1 < r2 ? r1 : r2) / norm;
}

} // namespace

extern "C" {

// Fills missing diagonals by exchanging columns. For a 2 by 2 matrix with 1 in (1,2) and (2,1) and
// nothing at (2,2), column 2 has one twin pair, and swapping columns 1 and 2 puts those ones on
// the diagonal. Each swap fills at least one gap and opens none, so the passes come to an end.
void spMNA_Preorder(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);
    // The swaps repair column lists only; with linked rows, the row lists and Col fields would no
    // longer agree with them, so the matrix is left as it is.
    if (frame->RowsLinked)
        return;
    frame->Reordered = 1;
    compact_invalidate(frame);
    const int size = frame->Size;
    int start = 1;
    for (;;) {
        if (start > size)
            return;
        bool swapped = false, another_pass = false;
        for (int J = start; J <= size; ++J) {
            if (frame->Diagonal[J] != nullptr)
                continue;
            MatrixElement *first = nullptr, *second = nullptr;
            int twins = count_twins(frame, J, &first, &second);
            if (twins == 1) {
                swap_twins(frame, first, second);
                swapped = true;
            } else if (twins > 1 && !another_pass) {
                // Columns with several pairs are postponed, since swapping the lone pairs first
                // may settle which pair remains for them. The next pass starts at the first
                // postponed column.
                another_pass = true;
                start = J;
            }
        }
        if (!another_pass)
            return;
        if (swapped)
            continue;
        // No column had a lone pair: swap the first pair of the first column with several.
        int J = start;
        while (J <= size && frame->Diagonal[J] != nullptr)
            ++J;
        if (J > size)
            continue;
        MatrixElement *first = nullptr, *second = nullptr;
        // The search is repeated because the pass above may have gone on to later columns after
        // this one. With no swap made in that pass, the same pairs are found again.
        if (count_twins(frame, J, &first, &second) == 0)
            return;
        swap_twins(frame, first, second);
    }
}

// Multiplies each element by the factor of its row and then by that of its column; both arrays are
// indexed by external numbers. A 2.0 with row factor 3 and column factor 0.5 becomes 3.0. The
// arrays themselves are not changed.
void spScale(MatrixFrame* frame, double* row_factors, double* col_factors) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);
    if (!frame->RowsLinked)
        spcLinkRows(frame);
    // Only values change here, not the pattern, so this is a different call from the
    // compact_invalidate used where elements are unlinked or columns exchanged.
    compact_values_stale(frame);
    const bool complex = frame->IsComplex;
    for (int i = 1; i <= frame->Size; ++i) {
        double f = row_factors[frame->IntToExtRow[i]];
        if (f == 1.0)
            continue;
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow) {
            e->Real *= f;
            if (complex)
                e->Imag *= f;
        }
    }
    for (int i = 1; i <= frame->Size; ++i) {
        double f = col_factors[frame->IntToExtCol[i]];
        if (f == 1.0)
            continue;
        for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol) {
            e->Real *= f;
            if (complex)
                e->Imag *= f;
        }
    }
}

// Computes the matrix times input, with both vectors indexed by external numbers from 1. The whole
// input is first gathered into Scratch in internal column order, so result and input may be the
// same array. If the work vectors cannot be created, result is left untouched.
void spMultiply(MatrixFrame* frame, double* result, double* input) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NOT_FACTORED(frame);
    if (!frame->RowsLinked)
        spcLinkRows(frame);
    if (!frame->WorkVectorsReady) {
        spcCreateInternalVectors(frame);
        if (!frame->WorkVectorsReady)
            return;
    }
    double* x = frame->Scratch;
    const int n = frame->Size;
    if (!frame->IsComplex) {
        for (int i = n; i >= 1; --i)
            x[i] = input[frame->IntToExtCol[i]];
        for (int i = n; i >= 1; --i) {
            double sum = 0.0;
            for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow)
                sum += e->Real * x[e->Col];
            result[frame->IntToExtRow[i]] = sum;
        }
    } else {
        for (int i = n; i >= 1; --i) {
            // Complex vectors hold pairs: the number with index k has its real part at 2k and its
            // imaginary part at 2k + 1, so the pair at index 0 is unused.
            x[2 * i] = input[2 * frame->IntToExtCol[i]];
            x[2 * i + 1] = input[2 * frame->IntToExtCol[i] + 1];
        }
        for (int i = n; i >= 1; --i) {
            double re = 0.0, im = 0.0;
            for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow) {
                re += e->Real * x[2 * e->Col] - e->Imag * x[2 * e->Col + 1];
                im += e->Real * x[2 * e->Col + 1] + e->Imag * x[2 * e->Col];
            }
            result[2 * frame->IntToExtRow[i]] = re;
            result[2 * frame->IntToExtRow[i] + 1] = im;
        }
    }
}

// The transpose of spMultiply: row and column maps change places and the sums run down the
// columns, so the rows need not be linked. Complex values are not conjugated.
void spMultTransposed(MatrixFrame* frame, double* result, double* input) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NOT_FACTORED(frame);
    if (!frame->WorkVectorsReady) {
        spcCreateInternalVectors(frame);
        if (!frame->WorkVectorsReady)
            return;
    }
    double* x = frame->Scratch;
    const int n = frame->Size;
    if (!frame->IsComplex) {
        for (int i = n; i >= 1; --i)
            x[i] = input[frame->IntToExtRow[i]];
        for (int i = n; i >= 1; --i) {
            double sum = 0.0;
            for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol)
                sum += e->Real * x[e->Row];
            result[frame->IntToExtCol[i]] = sum;
        }
    } else {
        for (int i = n; i >= 1; --i) {
            x[2 * i] = input[2 * frame->IntToExtRow[i]];
            x[2 * i + 1] = input[2 * frame->IntToExtRow[i] + 1];
        }
        for (int i = n; i >= 1; --i) {
            double re = 0.0, im = 0.0;
            for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol) {
                re += e->Real * x[2 * e->Row] - e->Imag * x[2 * e->Row + 1];
                im += e->Real * x[2 * e->Row + 1] + e->Imag * x[2 * e->Row];
            }
            result[2 * frame->IntToExtCol[i]] = re;
            result[2 * frame->IntToExtCol[i] + 1] = im;
        }
    }
}

int spGetTrans(MatrixFrame* frame) {
    return frame->Translating;
}

// Returns the matrix to its elements without fill-ins and asks for a new ordering. Elements must
// be reduced before Fillins is cleared, since the reduction uses that count.
void spStripFills(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    if (frame->Fillins == 0)
        return;
    frame->OrderingNeeded = 1;
    frame->Elements -= frame->Fillins;
    frame->Fillins = 0;
    compact_invalidate(frame);
    // The column sort after a fast ordering moves values (and fill-in marks) between records,
    // so a record of the fill-in pool may hold a stamped element: fill-ins are found by their
    // mark, and the pool is handed out again only when every record it has handed out still
    // holds a fill-in, that is when none of them is in use any more.
    unlink_fills(frame, [](const MatrixElement* e) { return e->IsFillin == 1; });
    bool reusable = true;
    for (spFillinListNode* node = frame->FillinBlocks; node != nullptr && reusable;
         node = node->Next) {
        // The last block in use is only partly handed out: with Count 100 and FillinsLeft 30,
        // records 0 to 69 are examined. Earlier blocks are checked in full, and blocks after the
        // last one are not looked at.
        int used = node == frame->LastFillinBlock ? node->Count - frame->FillinsLeft : node->Count;
        for (int i = 0; i < used; ++i)
            if (node->Block[i].IsFillin != 1) {
                reusable = false;
                break;
            }
        if (node == frame->LastFillinBlock)
            break;
    }
    // Leaving the pool position alone means later fill-ins take records beyond those handed out so
    // far, and a record that now holds a real element is not overwritten.
    if (!reusable)
        return;
    frame->LastFillinBlock = frame->FillinBlocks;
    frame->FillinsLeft = frame->FillinBlocks->Count;
    frame->NextFillin = frame->FillinBlocks->Block;
}

// Unlinks the fill-ins as spStripFills does but does not rewind the pool, so the records taken out
// of the lists are not offered again by this call.
void spFastStripFills(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    if (frame->Fillins == 0)
        return;
    frame->OrderingNeeded = 1;
    frame->Elements -= frame->Fillins;
    frame->Fillins = 0;
    compact_invalidate(frame);
    unlink_fills(frame, [](const MatrixElement* e) { return e->IsFillin == 1; });
}

// Takes external numbers, moves the row and column to the last internal position and shortens the
// matrix by one there, so the remaining internal numbers stay contiguous. The internal numbers are
// read before the exchanges, which change the ordering.
void spDeleteRowAndCol(MatrixFrame* frame, int row, int col) {
    SP_CHECK_VALID(frame);
    SP_CHECK(row > 0 && col > 0, "Nonpositive row or column number");
    SP_CHECK(row <= frame->LargestExternal && col <= frame->LargestExternal,
             "Row or column number too large");
    if (!frame->RowsLinked)
        spcLinkRows(frame);
    int Row = frame->ExtToIntRow[row];
    int Col = frame->ExtToIntCol[col];
    SP_ASSERT(Row > 0 && Col > 0);
    compact_invalidate(frame);

    const int n = frame->Size;
    if (Row != n)
        spcRowExchange(frame, Row, n);
    if (Col != n)
        spcColExchange(frame, Col, n);
    // When both exchanges involve the same pair of positions, the two diagonal elements simply
    // trade places. Otherwise other elements may have landed on the diagonals of Row and Col, and
    // they have to be looked up.
    if (Row == Col) {
        MatrixElement* d = frame->Diagonal[Row];
        frame->Diagonal[Row] = frame->Diagonal[n];
        frame->Diagonal[n] = d;
    } else {
        frame->Diagonal[Row] = spcFindDiag(frame, Row);
        frame->Diagonal[Col] = spcFindDiag(frame, Col);
    }

    // After the exchanges the elements of row n are the last of their columns and those of
    // column n the last of their rows: cutting the lists there removes exactly them.
    for (MatrixElement* e = frame->RowHead[n]; e != nullptr; e = e->NextInRow) {
        // Lists are singly linked, so the link to the element is found by walking from the head.
        // This changes only the column link, and the outer loop can still follow NextInRow.
        MatrixElement** link = &frame->ColumnHead[e->Col];
        while (*link != nullptr && *link != e)
            link = &(*link)->NextInCol;
        *link = nullptr;
    }
    for (MatrixElement* e = frame->ColumnHead[n]; e != nullptr; e = e->NextInCol) {
        MatrixElement** link = &frame->RowHead[e->Row];
        while (*link != nullptr && *link != e)
            link = &(*link)->NextInRow;
        *link = nullptr;
    }
    frame->Size = n - 1;
    frame->Diagonal[n] = nullptr;
    frame->RowHead[n] = nullptr;
    frame->ColumnHead[n] = nullptr;
    --frame->InternalCount;
    // -1 marks the external number as no longer mapped; the assertion on Row and Col above tests
    // for it if the same number is given again.
    frame->ExtToIntRow[row] = -1;
    frame->ExtToIntCol[col] = -1;
    frame->OrderingNeeded = 1;
}

// Returns the determinant as a mantissa and a power of ten, which avoids overflow for large
// matrices. Pivots 200 and 30 give 6000, returned as mantissa 6 and exponent 3. For a real matrix
// *imag_mantissa is not written.
void spDeterminant(MatrixFrame* frame, int* exponent, double* real_mantissa,
                   double* imag_mantissa) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_FACTORED(frame);
    *exponent = 0;
    const int n = frame->Size;
    if (!frame->IsComplex) {
        double det = 1.0;
        for (int i = 1; i <= n; ++i) {
            // The diagonal stores reciprocal pivots, so dividing by it multiplies by the pivot.
            det /= frame->Diagonal[i]->Real;
            // The product is kept between 1e-12 and 1e12 as it grows, moving factors into the
            // exponent. Zero has to be excluded, because scaling it up would not end the second
            // loop.
            if (det != 0.0) {
                while (std::fabs(det) >= 1e12) {
                    det *= 1e-12;
                    *exponent += 12;
                }
                while (std::fabs(det) < 1e-12) {
                    det *= 1e12;
                    *exponent -= 12;
                }
            }
        }
        if (det != 0.0) {
            while (std::fabs(det) >= 10.0) {
                det *= 0.1;
                ++*exponent;
            }
            while (std::fabs(det) < 1.0) {
                det *= 10.0;
                --*exponent;
            }
        }
        if (frame->OddInterchanges)
            det = -det;
        *real_mantissa = det;
        return;
    }
    double re = 1.0, im = 0.0;
    auto norm = [&] { return std::fabs(re) > std::fabs(im) ? std::fabs(re) : std::fabs(im); };
    for (int i = 1; i <= n; ++i) {
        double pr, pi;
        complex_reciprocal(frame->Diagonal[i]->Real, frame->Diagonal[i]->Imag, pr, pi);
        // The new real part goes through r because the next line still needs the old re.
        double r = re * pr - im * pi;
        im = re * pi + im * pr;
        re = r;
        if (norm() != 0.0) {
            while (norm() >= 1e12) {
                re *= 1e-12;
                im *= 1e-12;
                *exponent += 12;
            }
            while (norm() < 1e-12) {
                re *= 1e12;
                im *= 1e12;
                *exponent -= 12;
            }
        }
    }
    // The larger of the two components is brought into the range from 1 up to 10; the other may be
    // smaller than 1.
    if (norm() != 0.0) {
        while (norm() >= 10.0) {
            re *= 0.1;
            im *= 0.1;
            ++*exponent;
        }
        while (norm() < 1.0) {
            re *= 10.0;
            im *= 10.0;
            --*exponent;
        }
    }
    if (frame->OddInterchanges) {
        re = -re;
        im = -im;
    }
    *real_mantissa = re;
    *imag_mantissa = im;
}

// The largest row sum of magnitudes: rows (1, -4) and (2, 1) give 5. spCondition needs this value
// but runs on a factored matrix, so a caller has to obtain it before factoring.
double spNorm(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_NOT_FACTORED(frame);
    if (!frame->RowsLinked)
        spcLinkRows(frame);
    double largest = 0.0;
    for (int i = frame->Size; i >= 1; --i) {
        double sum = 0.0;
        for (MatrixElement* e = frame->RowHead[i]; e != nullptr; e = e->NextInRow)
            sum += frame->IsComplex ? magnitude(e) : std::fabs(e->Real);
        if (sum > largest)
            largest = sum;
    }
    return largest;
}

// Before factoring, this is the largest magnitude present. Afterwards it is an estimate built from
// the factors: the largest element of L times the largest column sum of U. With 4 in L and a
// column of U holding 0.5, the result is 4 * 1.5 = 6. Complex magnitudes use the larger component.
double spLargestElement(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    const bool complex = frame->IsComplex;
    auto mag = [complex](double re, double im) {
        if (!complex)
            return std::fabs(re);
        return std::fabs(re) > std::fabs(im) ? std::fabs(re) : std::fabs(im);
    };
    const int n = frame->Size;
    if (!frame->Factored) {
        double largest = 0.0;
        for (int i = 1; i <= n; ++i)
            for (MatrixElement* e = frame->ColumnHead[i]; e != nullptr; e = e->NextInCol)
                if (mag(e->Real, e->Imag) > largest)
                    largest = mag(e->Real, e->Imag);
        return largest;
    }
    if (frame->Error == spSINGULAR)
        return 0.0;
    double max_row = 0.0, max_col = 0.0;
    for (int i = 1; i <= n; ++i) {
        const MatrixElement* d = frame->Diagonal[i];
        double pr, pi = 0.0;
        if (complex)
            complex_reciprocal(d->Real, d->Imag, pr, pi);
        else
            pr = 1.0 / d->Real;
        // The pivot itself is an element of L, so it is recovered from its stored reciprocal
        // before being compared.
        if (mag(pr, pi) > max_row)
            max_row = mag(pr, pi);
        for (MatrixElement* e = frame->RowHead[i]; e != d && e != nullptr; e = e->NextInRow)
            if (mag(e->Real, e->Imag) > max_row)
                max_row = mag(e->Real, e->Imag);
        // Starts at 1 for the unit diagonal of U, which is not stored; the elements above the
        // diagonal are added to it.
        double column = 1.0;
        for (MatrixElement* e = frame->ColumnHead[i]; e != d && e != nullptr; e = e->NextInCol)
            column += mag(e->Real, e->Imag);
        if (column > max_col)
            max_col = column;
    }
    return max_row * max_col;
}

// Bounds the rounding error of the factorization as rho times the double precision unit times the
// smaller of two factors. A negative rho asks for spLargestElement to supply it.
double spRoundoff(MatrixFrame* frame, double rho) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_FACTORED(frame);
    if (rho < 0.0)
        rho = spLargestElement(frame);
    // A negative count means it has not been computed yet; the result is kept in the frame for
    // later calls. It is the largest number of elements left of the diagonal in one row.
    if (frame->MaxLowerRowCount < 0) {
        int largest = 0;
        for (int i = frame->Size; i >= 1; --i) {
            int count = 0;
            for (MatrixElement* e = frame->RowHead[i]; e != nullptr && e->Col < i; e = e->NextInRow)
                ++count;
            if (count > largest)
                largest = count;
        }
        frame->MaxLowerRowCount = largest;
    }
    const int m = frame->MaxLowerRowCount;
    // For m = 2, a threshold of 0.001 and size 100, bound1 is 1.003 * 4.04, about 4.05, and wins
    // over 301. For m = 20, bound1 exceeds 404 and the size-based bound is used.
    double bound1 = ((m + 1) * frame->RelativeThreshold + 1.0) * (1.01 * (m * m));
    double bound2 = 3.01 * frame->Size;
    double unit = rho * 2.220446049250313e-16;
    return bound2 > bound1 ? unit * bound1 : unit * bound2;
}

double spPseudoCondition(MatrixFrame* frame) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_FACTORED(frame);
    // An empty matrix has no pivots to compare; its ratio is taken as 1.
    if (frame->Size == 0)
        return 1.0;
    // The diagonal holds reciprocals, but the ratio of largest to smallest is the same: pivots 2
    // and 50 are stored as 0.5 and 0.02, and both forms give 25.
    double MaxPivot = magnitude(frame->Diagonal[1]);
    double MinPivot = MaxPivot;
    for (int i = 2; i <= frame->Size; ++i) {
        double m = magnitude(frame->Diagonal[i]);
        if (m > MaxPivot)
            MaxPivot = m;
        else if (m < MinPivot)
            MinPivot = m;
    }
    SP_ASSERT(MaxPivot > 0.0);
    return MaxPivot / MinPivot;
}

// Returns the reciprocal of the condition number, so values near 0 mean ill-conditioned. norm is
// that of the matrix before factoring. A zero norm is reported as singular, and failing to get
// memory also returns 0, so *error must be read with the result.
double spCondition(MatrixFrame* frame, double norm, int* error) {
    SP_CHECK_VALID(frame);
    SP_CHECK_NO_ERROR(frame);
    SP_CHECK_FACTORED(frame);
    *error = frame->Error;
    if (norm == 0.0) {
        *error = spSINGULAR;
        return 0.0;
    }
    const int n = frame->Size;
    if (!frame->IsComplex) {
        if (n < 1)
            return std::numeric_limits<double>::infinity() / norm;
        // Both vectors are used from index 1: for n = 3, t occupies Scratch[1] to Scratch[3] and u
        // occupies Scratch[4] to Scratch[6], so they do not overlap.
        double* t = frame->Scratch;
        double* u = frame->Scratch + n;
        return condition_estimate<real_ops>(frame, t, u, norm);
    }
    // A complex t takes two doubles per entry of Scratch, up to index 2n + 1, so u gets its own
    // memory here. The extra entry is for indexing from 1, and each path below frees it.
    auto* u = allocate<complex_value>(n + 1L);
    if (u == nullptr) {
        *error = spNO_MEMORY;
        return 0.0;
    }
    if (n < 1) {
        std::free(u);
        return std::numeric_limits<double>::infinity() / norm;
    }
    auto* t = reinterpret_cast<complex_value*>(frame->Scratch);
    double result = condition_estimate<complex_ops>(frame, t, u, norm);
    std::free(u);
    return result;
}

} // extern "C"
