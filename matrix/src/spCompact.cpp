#include "spCompact.h"

#include "spPivot.h"

#include <cstddef>
#include <cstring>
#include <new>

#include <emmintrin.h>

namespace voltaic::matrix::sparse_detail {

void compact_invalidate(MatrixFrame* frame) {
    compact_records(frame);
    delete frame->Compact;
    frame->Compact = nullptr;
}

namespace {

// Fills the pattern arrays from the lists; false when a list is not in factored form
// (unsorted, or without its diagonal).
bool build_pattern(const MatrixFrame* frame, spCompactFactors* c) {
    const int n = frame->Size;
    c->ustart.assign(static_cast<size_t>(n) + 2, 0);
    c->lstart.assign(static_cast<size_t>(n) + 2, 0);
    c->urow.reserve(static_cast<size_t>(frame->Elements));
    c->lrow.reserve(static_cast<size_t>(frame->Elements));
    c->record.reserve(static_cast<size_t>(frame->Elements));
    for (int k = 1; k <= n; ++k) {
        c->ustart[static_cast<size_t>(k)] = static_cast<int>(c->urow.size());
        c->lstart[static_cast<size_t>(k)] = static_cast<int>(c->lrow.size());
        bool diagonal = false;
        int last = 0;
        for (MatrixElement* e = frame->ColumnHead[k]; e != nullptr; e = e->NextInCol) {
            if (e->Row <= last)
                return false;
            last = e->Row;
            c->record.push_back(e);
            if (e->Row < k)
                c->urow.push_back(e->Row);
            else if (e->Row == k)
                diagonal = true;
            else
                c->lrow.push_back(e->Row);
        }
        if (!diagonal)
            return false;
    }
    c->ustart[static_cast<size_t>(n) + 1] = static_cast<int>(c->urow.size());
    c->lstart[static_cast<size_t>(n) + 1] = static_cast<int>(c->lrow.size());
    // Each row array had room for every element; they stay through the analysis (a ladder
    // uses a third of each). Copying them to their length costs less than a counting walk.
    c->urow.shrink_to_fit();
    c->lrow.shrink_to_fit();
    const size_t width = frame->IsComplex ? 2 : 1;
    c->uval.resize(c->urow.size() * width);
    c->lval.resize(c->lrow.size() * width);
    c->dval.resize((static_cast<size_t>(n) + 1) * width);
    return true;
}

} // namespace

spCompactFactors* compact_structure(MatrixFrame* frame) {
    spCompactFactors* c = frame->Compact;
    if (c != nullptr && c->size == frame->Size && c->elements == frame->Elements &&
        c->fillins == frame->Fillins && c->complex == frame->IsComplex)
        return c;
    compact_invalidate(frame);
    c = new (std::nothrow) spCompactFactors;
    if (c == nullptr)
        return nullptr;
    c->size = frame->Size;
    c->elements = frame->Elements;
    c->fillins = frame->Fillins;
    c->complex = frame->IsComplex;
    bool built = false;
    try {
        built = build_pattern(frame, c);
    } catch (const std::bad_alloc&) {
        built = false;
    }
    if (!built) {
        delete c;
        return nullptr;
    }
    c->values_current = false;
    frame->Compact = c;
    return c;
}

namespace {

// Column k's records, its upper-part count and its lower-part count.
struct column_view {
    MatrixElement* const* record;
    int upper;
    int lower;
};
inline column_view column_of(const spCompactFactors* c, int k) {
    const int ub = c->ustart[static_cast<size_t>(k)], lb = c->lstart[static_cast<size_t>(k)];
    return {c->record.data() + ub + lb + (k - 1), c->ustart[static_cast<size_t>(k) + 1] - ub,
            c->lstart[static_cast<size_t>(k) + 1] - lb};
}

// Copies the values of column k's records into the compact slots.
template <bool Complex> void load_values(spCompactFactors* c, int k) {
    constexpr size_t w = Complex ? 2 : 1;
    const column_view col = column_of(c, k);
    double* u = c->uval.data() + static_cast<size_t>(c->ustart[static_cast<size_t>(k)]) * w;
    double* l = c->lval.data() + static_cast<size_t>(c->lstart[static_cast<size_t>(k)]) * w;
    for (int j = 0; j < col.upper; ++j) {
        u[w * static_cast<size_t>(j)] = col.record[j]->Real;
        if (Complex)
            u[w * static_cast<size_t>(j) + 1] = col.record[j]->Imag;
    }
    c->dval[static_cast<size_t>(k) * w] = col.record[col.upper]->Real;
    if (Complex)
        c->dval[static_cast<size_t>(k) * w + 1] = col.record[col.upper]->Imag;
    for (int j = 0; j < col.lower; ++j) {
        l[w * static_cast<size_t>(j)] = col.record[col.upper + 1 + j]->Real;
        if (Complex)
            l[w * static_cast<size_t>(j) + 1] = col.record[col.upper + 1 + j]->Imag;
    }
}

// Writes column k of the compact factors back into its records; adds 0 times every value
// to check, which stays 0 unless a value is NaN or infinite.
template <bool Complex> void store_column(const spCompactFactors* c, int k, double& check) {
    constexpr size_t w = Complex ? 2 : 1;
    const int ub = c->ustart[static_cast<size_t>(k)], ue = c->ustart[static_cast<size_t>(k) + 1];
    const int lb = c->lstart[static_cast<size_t>(k)], le = c->lstart[static_cast<size_t>(k) + 1];
    MatrixElement* const* record = c->record.data() + ub + lb + (k - 1);
    const double* u = c->uval.data() + static_cast<size_t>(ub) * w;
    const double* l = c->lval.data() + static_cast<size_t>(lb) * w;
    double sum = 0.0;
    for (int j = 0; j < ue - ub; ++j, ++record, u += w) {
        (*record)->Real = u[0];
        sum += u[0];
        if (Complex) {
            (*record)->Imag = u[1];
            sum += u[1];
        }
    }
    (*record)->Real = c->dval[static_cast<size_t>(k) * w];
    if (Complex)
        (*record)->Imag = c->dval[static_cast<size_t>(k) * w + 1];
    ++record;
    for (int j = 0; j < le - lb; ++j, ++record, l += w) {
        (*record)->Real = l[0];
        sum += l[0];
        if (Complex) {
            (*record)->Imag = l[1];
            sum += l[1];
        }
    }
    check += sum * 0.0;
}

// Scatters the input values of column k's records into the dense vector by row.
template <bool Complex> void scatter_column(const spCompactFactors* c, int k, double* dense) {
    constexpr size_t w = Complex ? 2 : 1;
    const column_view col = column_of(c, k);
    const int* urow = c->urow.data() + c->ustart[static_cast<size_t>(k)];
    const int* lrow = c->lrow.data() + c->lstart[static_cast<size_t>(k)];
    for (int j = 0; j < col.upper; ++j) {
        dense[w * static_cast<size_t>(urow[j])] = col.record[j]->Real;
        if (Complex)
            dense[w * static_cast<size_t>(urow[j]) + 1] = col.record[j]->Imag;
    }
    dense[w * static_cast<size_t>(k)] = col.record[col.upper]->Real;
    if (Complex)
        dense[w * static_cast<size_t>(k) + 1] = col.record[col.upper]->Imag;
    for (int j = 0; j < col.lower; ++j) {
        dense[w * static_cast<size_t>(lrow[j])] = col.record[col.upper + 1 + j]->Real;
        if (Complex)
            dense[w * static_cast<size_t>(lrow[j]) + 1] = col.record[col.upper + 1 + j]->Imag;
    }
}

int refactor_real(MatrixFrame* frame, spCompactFactors* c, int& zero_step, double& check) {
    const int n = frame->Size;
    const int limit = frame->EliminationLimit > 0 ? frame->EliminationLimit : n + 1;
    double* dense = frame->Scratch;
    auto** target = reinterpret_cast<double**>(frame->Scratch);
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    double* uval = c->uval.data();
    double* lval = c->lval.data();
    double* dval = c->dval.data();

    for (int k = 1; k <= n; ++k) {
        double pivot;
        // Columns from the elimination limit on may lack fill-ins of the border steps: the
        // direct method, which writes only into the dense vector, stays safe there.
        if (frame->RealDirect[k] || k >= limit) {
            scatter_column<false>(c, k, dense);
            for (int p = ustart[k]; p < ustart[k + 1]; ++p) {
                const int i = urow[p];
                const double mult = dense[i] * dval[i];
                uval[p] = mult;
                for (int q = lstart[i], end = lstart[i + 1]; q < end; ++q)
                    dense[lrow[q]] -= lval[q] * mult;
            }
            pivot = dense[k];
            for (int q = lstart[k]; q < lstart[k + 1]; ++q)
                lval[q] = dense[lrow[q]];
        } else {
            load_values<false>(c, k);
            for (int p = ustart[k]; p < ustart[k + 1]; ++p)
                target[urow[p]] = &uval[p];
            target[k] = &dval[k];
            for (int q = lstart[k]; q < lstart[k + 1]; ++q)
                target[lrow[q]] = &lval[q];
            for (int p = ustart[k]; p < ustart[k + 1]; ++p) {
                const int i = urow[p];
                const double mult = uval[p] * dval[i];
                uval[p] = mult;
                for (int q = lstart[i], end = lstart[i + 1]; q < end; ++q)
                    *target[lrow[q]] -= lval[q] * mult;
            }
            pivot = dval[k];
        }
        double none = 0.0;
        if (int code = refactor_pivot(frame, k, pivot, none); code != spOKAY) {
            zero_step = k;
            return code;
        }
        dval[k] = 1.0 / pivot;
        if (non_finite(dval[k])) {
            zero_step = k;
            return spMANGLED;
        }
        store_column<false>(c, k, check);
    }
    return spOKAY;
}

// Column k by the direct method: its values scattered into the dense vector by row, the
// eliminations done there and the results gathered back; returns the pivot's value. Out of
// line, since few columns take it and the usual column's walk needs the registers.
struct complex_value {
    double re, im;
};
[[gnu::noinline]] complex_value direct_column_complex(spCompactFactors* c, int k, double* dense) {
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    double* uval = c->uval.data();
    double* lval = c->lval.data();
    const double* dval = c->dval.data();
    scatter_column<true>(c, k, dense);
    for (int p = ustart[k]; p < ustart[k + 1]; ++p) {
        const int i = urow[p];
        const double ar = dense[2 * i], ai = dense[2 * i + 1];
        const double dr = dval[2 * i], di = dval[2 * i + 1];
        const double mr = ar * dr - ai * di, mi = ar * di + ai * dr;
        uval[2 * p] = mr;
        uval[2 * p + 1] = mi;
        for (int q = lstart[i], end = lstart[i + 1]; q < end; ++q) {
            const double lr = lval[2 * q], li = lval[2 * q + 1];
            dense[2 * lrow[q]] -= lr * mr - li * mi;
            dense[2 * lrow[q] + 1] -= lr * mi + li * mr;
        }
    }
    for (int q = lstart[k]; q < lstart[k + 1]; ++q) {
        lval[2 * q] = dense[2 * lrow[q]];
        lval[2 * q + 1] = dense[2 * lrow[q] + 1];
    }
    return {dense[2 * k], dense[2 * k + 1]};
}

// The factors stay in the compact arrays: the caller writes them into the records (all of
// them, or on a failure those of the columns before the failing step).
int refactor_complex(MatrixFrame* frame, spCompactFactors* c, int& zero_step) {
    const int n = frame->Size;
    const int limit = frame->EliminationLimit > 0 ? frame->EliminationLimit : n + 1;
    double* dense = frame->Scratch; // two doubles per row
    auto** target = reinterpret_cast<double**>(frame->Scratch);
    const int* ustart = c->ustart.data();
    const int* lstart = c->lstart.data();
    const int* urow = c->urow.data();
    const int* lrow = c->lrow.data();
    double* uval = c->uval.data();
    double* lval = c->lval.data();
    double* dval = c->dval.data();
    const int* direct = frame->ComplexDirect;
    const int* marks = frame->FallbackSteps; // steps whose pivot the ordering substituted

    // Column k's slots, rows and records start where column k - 1's end, so the walk carries
    // its places from column to column instead of working them out from the bounds: this loop
    // is most of an AC point on a long ladder, whose columns hold one entry a part.
    MatrixElement* const* const records = c->record.data();
    MatrixElement* const* record = records + ustart[1] + lstart[1];
    double* u_begin = uval + 2 * static_cast<size_t>(ustart[1]);
    double* l_begin = lval + 2 * static_cast<size_t>(lstart[1]);
    const int* u_rows = urow + ustart[1];
    const int* l_rows = lrow + lstart[1];
    for (int k = 1; k <= n; ++k) {
        double pr, pi;
        const int ue = ustart[k + 1], le = lstart[k + 1];
        double* const u_end = uval + 2 * static_cast<size_t>(ue);
        double* const l_end = lval + 2 * static_cast<size_t>(le);
        double* const d = dval + 2 * static_cast<size_t>(k);
        MatrixElement* const* const column = record;
        if (direct[k] || k >= limit) {
            const complex_value pivot = direct_column_complex(c, k, dense);
            pr = pivot.re;
            pi = pivot.im;
        } else {
            // The column's values into the compact slots, each slot the target of its row.
            MatrixElement* const* from = column;
            const int* row = u_rows;
            for (double* u = u_begin; u != u_end; u += 2, ++from, ++row) {
                u[0] = (*from)->Real;
                u[1] = (*from)->Imag;
                target[*row] = u;
            }
            d[0] = (*from)->Real;
            d[1] = (*from)->Imag;
            target[k] = d;
            ++from;
            row = l_rows;
            for (double* l = l_begin; l != l_end; l += 2, ++from, ++row) {
                l[0] = (*from)->Real;
                l[1] = (*from)->Imag;
                target[*row] = l;
            }
            row = u_rows;
            for (double* u = u_begin; u != u_end; u += 2, ++row) {
                const int i = *row;
                const double ar = u[0], ai = u[1];
                const double dr = dval[2 * i], di = dval[2 * i + 1];
                const double mr = ar * dr - ai * di, mi = ar * di + ai * dr;
                u[0] = mr;
                u[1] = mi;
                const int lb_i = lstart[i], le_i = lstart[i + 1];
                const int* lr_row = lrow + lb_i;
                const double* lv = lval + 2 * static_cast<size_t>(lb_i);
                const double* const lv_end = lval + 2 * static_cast<size_t>(le_i);
                for (; lv != lv_end; lv += 2, ++lr_row) {
                    const double lr = lv[0], li = lv[1];
                    double* t = target[*lr_row];
                    t[0] -= lr * mr - li * mi;
                    t[1] -= lr * mi + li * mr;
                }
            }
            pr = d[0];
            pi = d[1];
        }
        // The pivot rule (refactor_pivot) with its test for an exact zero moved behind the
        // reciprocal: a zero pivot has a NaN reciprocal, and a usual pivot passes one test.
        if (either_non_finite(pr, pi)) {
            zero_step = k;
            return spMANGLED;
        }
        if (marks != nullptr && k < frame->FallbackStepsLength &&
            (marks[k] & csSubstitutedByOrdering) != 0 &&
            !(std::fabs(pr) + std::fabs(pi) > frame->AbsoluteThreshold)) {
            pr = 1e-12;
            pi = 0.0;
            const bool noted = note_fallback(frame, k, false);
            marks = frame->FallbackSteps; // the record may have grown
            if (!noted) {
                zero_step = k;
                return spNO_MEMORY;
            }
        }
        complex_reciprocal(pr, pi, d[0], d[1]);
        if (either_non_finite(d[0], d[1])) {
            zero_step = k;
            return pr == 0.0 && pi == 0.0 ? spZERO_DIAG : spMANGLED;
        }
        record = records + ue + le + k;
        u_rows = urow + ue;
        l_rows = lrow + le;
        u_begin = u_end;
        l_begin = l_end;
    }
    return spOKAY;
}

} // namespace

spCompactFactors* compact_factors(MatrixFrame* frame) {
    spCompactFactors* c = compact_structure(frame);
    if (c == nullptr || c->values_current)
        return c;
    const int n = frame->Size;
    for (int k = 1; k <= n; ++k) {
        if (frame->IsComplex)
            load_values<true>(c, k);
        else
            load_values<false>(c, k);
    }
    c->values_current = true;
    return c;
}

bool compact_clear(MatrixFrame* frame, bool both_parts) {
    spCompactFactors* c = frame->Compact;
    if (c == nullptr || c->size != frame->Size || c->elements != frame->Elements ||
        c->fillins != frame->Fillins)
        return false;
    if (both_parts) {
        // Both parts are the records' first 16 bytes: one store each, four records a turn (this
        // runs before every complex load).
        MatrixElement* const* r = c->record.data();
        const size_t count = c->record.size();
        constexpr size_t parts = offsetof(MatrixElement, Row);
        static_assert(parts == 2 * sizeof(double));
        size_t j = 0;
        for (; j + 4 <= count; j += 4) {
            std::memset(r[j], 0, parts);
            std::memset(r[j + 1], 0, parts);
            std::memset(r[j + 2], 0, parts);
            std::memset(r[j + 3], 0, parts);
        }
        for (; j < count; ++j)
            std::memset(r[j], 0, parts);
    } else {
        for (MatrixElement* e : c->record)
            e->Real = 0.0;
    }
    c->values_current = false;
    c->records_behind = false;
    return true;
}

namespace {

// The sum of 0 times every value: 0 unless one is NaN or infinite, in any order of adding
// (each term is 0 or NaN). Two pairs of values a turn into two vector sums: this pass runs
// over every factor at every complex refactorisation.
double non_finite_probe(const std::vector<double>& values) {
    const double* v = values.data();
    const size_t count = values.size();
    const __m128d zero = _mm_setzero_pd();
    __m128d a = zero, b = zero;
    size_t j = 0;
    for (; j + 4 <= count; j += 4) {
        a = _mm_add_pd(a, _mm_mul_pd(_mm_loadu_pd(v + j), zero));
        b = _mm_add_pd(b, _mm_mul_pd(_mm_loadu_pd(v + j + 2), zero));
    }
    double rest = 0.0;
    for (; j < count; ++j)
        rest += v[j] * 0.0;
    double lanes[2];
    _mm_storeu_pd(lanes, _mm_add_pd(a, b));
    return (lanes[0] + lanes[1]) + rest;
}

} // namespace

void compact_write_back(spCompactFactors* c) {
    double check = 0.0;
    for (int k = 1; k <= c->size; ++k) {
        if (c->complex)
            store_column<true>(c, k, check);
        else
            store_column<false>(c, k, check);
    }
    c->records_behind = false;
}

int compact_refactor(MatrixFrame* frame, spCompactFactors* c, int& zero_step,
                     bool keep_records_behind) {
    c->values_current = false;
    c->records_behind = false;
    double check = 0.0;
    if (!frame->IsComplex) {
        const int result = refactor_real(frame, c, zero_step, check);
        if (result != spOKAY)
            return result;
    } else {
        const int result = refactor_complex(frame, c, zero_step);
        if (result != spOKAY) {
            // The records as a column-by-column write-back leaves them: the columns before the
            // failing step factored, the others as loaded.
            for (int k = 1; k < zero_step; ++k)
                store_column<true>(c, k, check);
            return result;
        }
        check = non_finite_probe(c->uval) + non_finite_probe(c->lval);
        if (check == 0.0 && keep_records_behind) {
            c->values_current = true;
            c->records_behind = true;
            return spOKAY;
        }
        compact_write_back(c);
    }
    if (check != 0.0) { // NaN: a factor overflowed or came from a NaN or infinite entry
        values_are_finite(frame);
        zero_step = 0;
        return spMANGLED;
    }
    c->values_current = true;
    return spOKAY;
}

} // namespace voltaic::matrix::sparse_detail
