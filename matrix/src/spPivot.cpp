// Pivot searches of the Markowitz orderings: quick diagonal, diagonal, entire matrix and the
// fallbacks for steps without a usable pivot.
#include "spPivot.h"

#include "spCompact.h"

#include <algorithm>
#include <bit>

namespace voltaic::matrix::sparse_detail {

int glIndexedSearchFrom = 1024;

product_tree::product_tree(int positions) {
    while (leaves < positions)
        leaves *= 2;
    minimum.assign(2 * static_cast<size_t>(leaves), csLargestInt);
}

void product_tree::set(int position, int value) {
    size_t i = static_cast<size_t>(leaves + position - 1);
    if (minimum[i] == value)
        return; // the nodes above already hold their minima
    minimum[i] = value;
    for (i /= 2; i >= 1; i /= 2) {
        int m = std::min(minimum[2 * i], minimum[2 * i + 1]);
        if (minimum[i] == m)
            break;
        minimum[i] = m;
    }
}

void product_tree::assign(const std::vector<int>& values) {
    std::fill(minimum.begin(), minimum.end(), csLargestInt);
    const size_t first = static_cast<size_t>(leaves) - 1;
    for (size_t p = 1; p < values.size() && p <= static_cast<size_t>(leaves); ++p)
        minimum[first + p] = values[p];
    for (size_t i = static_cast<size_t>(leaves) - 1; i >= 1; --i)
        minimum[i] = std::min(minimum[2 * i], minimum[2 * i + 1]);
}

int product_tree::rightmost_below(int lo, int hi, int bound) const {
    if (lo > hi)
        return 0;
    // From the leaf of hi leftwards: climb while the node is a left child, step to the left
    // sibling, and descend into the first sibling that holds a value below the bound. The
    // walk costs the logarithm of the distance to the answer, not of the whole tree.
    size_t i = static_cast<size_t>(leaves + hi - 1);
    ++visited;
    if (minimum[i] < bound)
        return hi;
    const size_t first = static_cast<size_t>(leaves + lo - 1);
    size_t width = 1; // leaves under node i
    for (;;) {
        while ((i & 1) == 0) {
            i /= 2;
            width *= 2;
        }
        if (i == 1)
            return 0;
        --i;
        ++visited;
        if (minimum[i] < bound) {
            while (i < static_cast<size_t>(leaves)) {
                i = minimum[2 * i + 1] < bound ? 2 * i + 1 : 2 * i;
                ++visited;
            }
            return i >= first ? static_cast<int>(i - static_cast<size_t>(leaves)) + 1 : 0;
        }
        if (i * width <= first)
            return 0;
    }
}

int product_tree::rightmost_least_below(int lo, int hi, int bound) const {
    if (lo > hi)
        return 0;
    // The nodes that make up [lo, hi], right to left: climbing from the leaf of hi as
    // rightmost_below does, then down the left edge of the node that holds lo. Each one below
    // the bound lowers it, so a tie keeps the node to the right.
    const size_t first = static_cast<size_t>(leaves + lo - 1);
    size_t i = static_cast<size_t>(leaves + hi - 1);
    size_t width = 1; // leaves under node i
    size_t best = 0;
    auto look = [&](size_t node) {
        ++visited;
        if (minimum[node] < bound) {
            bound = minimum[node];
            best = node;
        }
    };
    look(i);
    if (i != first) {
        for (;;) {
            while ((i & 1) == 0) {
                i /= 2;
                width *= 2;
            }
            --i;
            if (i * width >= first) {
                look(i);
                if (i * width == first)
                    break;
                continue;
            }
            // Node i holds lo and leaves before it: its right child lies within the range or
            // holds lo itself.
            for (;;) {
                width /= 2;
                i = 2 * i + 1;
                if (i * width >= first) {
                    look(i);
                    if (i * width == first)
                        break;
                    --i;
                }
            }
            break;
        }
    }
    if (best == 0)
        return 0;
    while (best < static_cast<size_t>(leaves)) {
        best = minimum[2 * best + 1] == minimum[best] ? 2 * best + 1 : 2 * best;
        ++visited;
    }
    return static_cast<int>(best - static_cast<size_t>(leaves)) + 1;
}

int product_tree::leftmost_below(int lo, int hi, int bound) const {
    if (lo > hi)
        return 0;
    // The mirror of rightmost_below: from the leaf of lo rightwards.
    size_t i = static_cast<size_t>(leaves + lo - 1);
    ++visited;
    if (minimum[i] < bound)
        return lo;
    const size_t last = static_cast<size_t>(leaves + hi - 1);
    size_t width = 1; // leaves under node i
    for (;;) {
        while ((i & 1) == 1) {
            i /= 2;
            width *= 2;
        }
        if (i == 0)
            return 0;
        ++i;
        ++visited;
        if (minimum[i] < bound) {
            while (i < static_cast<size_t>(leaves)) {
                i = minimum[2 * i] < bound ? 2 * i : 2 * i + 1;
                ++visited;
            }
            return i <= last ? static_cast<int>(i - static_cast<size_t>(leaves)) + 1 : 0;
        }
        if (i * width > last)
            return 0;
    }
}

position_set::position_set(int positions)
    : words(static_cast<size_t>(positions) / 64 + 1, 0), summary(words.size() / 64 + 1, 0),
      top(summary.size() / 64 + 1, 0) {}

namespace {

// The bits of word at or below bit b.
inline std::uint64_t at_or_below(std::uint64_t word, size_t b) {
    return word & (~std::uint64_t{0} >> (63 - (b & 63)));
}
inline size_t highest(std::uint64_t word) {
    return 63 - static_cast<size_t>(std::countl_zero(word));
}

} // namespace

int position_set::rightmost(int lo, int hi) const {
    if (lo > hi || hi <= 0)
        return 0;
    size_t w = static_cast<size_t>(hi) >> 6;
    ++visited;
    std::uint64_t bits = at_or_below(words[w], static_cast<size_t>(hi));
    if (bits == 0) {
        // The last non-empty word before w: by its summary word, or by the top bits the last
        // non-empty summary word before that.
        if (w == 0)
            return 0;
        const size_t before = w - 1;
        size_t s = before >> 6;
        ++visited;
        std::uint64_t marks = at_or_below(summary[s], before);
        if (marks == 0) {
            if (s == 0 || (s << 12) <= static_cast<size_t>(lo))
                return 0; // nothing left at or above lo
            const size_t summary_before = s - 1;
            size_t t = summary_before >> 6;
            std::uint64_t tops = at_or_below(top[t], summary_before);
            ++visited;
            while (tops == 0) {
                if (t == 0 || (t << 18) <= static_cast<size_t>(lo))
                    return 0;
                tops = top[--t];
                ++visited;
            }
            s = (t << 6) + highest(tops);
            marks = summary[s];
            ++visited;
        }
        w = (s << 6) + highest(marks);
        bits = words[w];
    }
    const int p = static_cast<int>((w << 6) + highest(bits));
    return p >= lo ? p : 0;
}

void begin_ordering(MatrixFrame* frame, double& rel_threshold, double& abs_threshold) {
    if (frame->EliminationLimit == -1)
        frame->EliminationLimit = frame->Size + 1;
    frame->Error = spOKAY;
    if (rel_threshold <= 0.0 || rel_threshold > 1.0)
        rel_threshold = frame->RelativeThreshold;
    frame->RelativeThreshold = rel_threshold;
    if (abs_threshold < 0.0)
        abs_threshold = frame->AbsoluteThreshold;
    frame->AbsoluteThreshold = abs_threshold;
    reset_fallback_record(frame, true);
    compact_invalidate(frame);
}

bool reserve_fallback_steps(MatrixFrame* frame) {
    const int needed = frame->Size + 1;
    if (frame->FallbackSteps != nullptr && frame->FallbackStepsLength >= needed)
        return true;
    int* steps = reallocate(frame->FallbackSteps, needed);
    if (steps == nullptr) {
        frame->Error = spNO_MEMORY;
        return false;
    }
    for (int i = frame->FallbackSteps ? frame->FallbackStepsLength : 0; i < needed; ++i)
        steps[i] = 0;
    frame->FallbackSteps = steps;
    frame->FallbackStepsLength = needed;
    return true;
}

void reset_fallback_record(MatrixFrame* frame, bool new_ordering) {
    frame->FallbackPivots = 0;
    frame->FallbackRow = 0;
    frame->FallbackCol = 0;
    if (frame->FallbackSteps == nullptr)
        return;
    const int keep = new_ordering ? 0 : csSubstitutedByOrdering;
    for (int i = 0; i < frame->FallbackStepsLength; ++i)
        frame->FallbackSteps[i] &= keep;
}

bool values_are_finite(MatrixFrame* frame) {
    const bool complex = frame->IsComplex != 0;
    for (int col = 1; col <= frame->Size; ++col)
        for (const MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol)
            if (non_finite(e->Real) || (complex && non_finite(e->Imag))) {
                fail_non_finite(frame, e->Row, col);
                return false;
            }
    return true;
}

double largest_other_in_column(const MatrixFrame* frame, int col, int row, int step) {
    // Rows from the elimination limit on are never pivot rows, so they do not take part in the
    // threshold test either: a border row larger than every pivot row of its column must not
    // make the column look singular.
    const int limit = frame->EliminationLimit > 0 ? frame->EliminationLimit : frame->Size + 1;
    double largest = 0.0;
    for (const MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
        if (e->Row >= step && e->Row < limit && e->Row != row) {
            double m = magnitude(e);
            if (m > largest)
                largest = m;
        }
    }
    return largest;
}

namespace {

// The only other active element of a row (or column) of Markowitz product 1, for the
// mirrored test of the quick diagonal search; null when there is none.
const MatrixElement* first_other_in_row(const MatrixFrame* frame, int row, int step) {
    for (const MatrixElement* e = frame->RowHead[row]; e != nullptr; e = e->NextInRow)
        if (e->Col >= step && e->Col != row)
            return e;
    return nullptr;
}
const MatrixElement* first_other_in_col(const MatrixFrame* frame, int col, int step) {
    for (const MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol)
        if (e->Row >= step && e->Row != col)
            return e;
    return nullptr;
}

} // namespace

namespace {

// The quick search's test of a position of product 1: its one other active element in the
// row and the one in the column mirror each other across the diagonal, and the diagonal is
// at least as large as both. Returns 1 to take the diagonal at once, 0 not to, and -1 in the
// classic ordering when exactly one of the two lies beyond the diagonal (a plain candidate).
int product_one_test(const pivot_search& search, const MatrixElement* d, int position, int step) {
    const MatrixFrame* frame = search.frame;
    const MatrixElement* in_row;
    const MatrixElement* in_col;
    if (search.sorted) {
        in_row = d->NextInRow;
        in_col = d->NextInCol;
        if (in_row == nullptr && in_col == nullptr) {
            in_row = first_other_in_row(frame, position, step);
            in_col = first_other_in_col(frame, position, step);
        } else if (in_row == nullptr || in_col == nullptr) {
            return -1;
        }
    } else {
        in_row = first_other_in_row(frame, position, step);
        in_col = first_other_in_col(frame, position, step);
    }
    if (in_row != nullptr && in_col != nullptr && in_col->Row == in_row->Col) {
        double a = magnitude(in_row), b = magnitude(in_col);
        if (magnitude(d) >= (a > b ? a : b))
            return 1;
    }
    return 0;
}

MatrixElement* accept_candidate(const pivot_search& search, MatrixElement* candidate, int step) {
    if (candidate == nullptr)
        return nullptr;
    double largest = largest_other_in_column(search.frame, candidate->Col, candidate->Row, step);
    return magnitude(candidate) > search.rel_threshold * largest ? candidate : nullptr;
}

// The walk's result found through the product tree: position step first, then the record
// lows of the positions from limit-1 down to step+1, the largest position first among equal
// products.
MatrixElement* indexed_quick_search(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    const int* product = frame->MarkowitzProduct;
    int minimum = csLargestInt;
    MatrixElement* candidate = nullptr;
    if (product_value(frame, search.abs_threshold, step) < minimum) {
        MatrixElement* d = frame->Diagonal[step];
        if (product[step] == 1 && product_one_test(search, d, step, step) == 1)
            return d;
        candidate = d;
        minimum = product[step];
    }
    int hi = search.limit - 1;
    while (minimum > 0) {
        int p = search.tree->rightmost_below(step + 1, hi, minimum);
        if (p == 0)
            break;
        MatrixElement* d = frame->Diagonal[p];
        if (product[p] == 1 && product_one_test(search, d, p, step) == 1)
            return d;
        candidate = d;
        minimum = product[p];
        hi = p - 1;
    }
    return accept_candidate(search, candidate, step);
}

} // namespace

MatrixElement* quick_diagonal_search(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    int* product = frame->MarkowitzProduct;
    const int limit = search.limit;
    product[limit] = product[step]; // position limit stands for step, so step is looked at first
    product[step - 1] = -1;         // sentinel that ends the walk
    if (search.tree != nullptr)
        return indexed_quick_search(search, step);

    int minimum = csLargestInt;
    MatrixElement* candidate = nullptr;
    int p = limit + 1;
    for (;;) {
        do {
            --p;
        } while (product[p] >= minimum);
        if (p == step - 1)
            break;
        int position = p == limit ? step : p;
        MatrixElement* d = frame->Diagonal[position];
        if (d == nullptr)
            continue;
        if (magnitude(d) <= search.abs_threshold)
            continue;
        if (product[p] == 1) {
            int test = product_one_test(search, d, position, step);
            if (test == 1)
                return d;
            if (test == -1) {
                candidate = d;
                minimum = 1;
                continue;
            }
        }
        candidate = d;
        minimum = product[p];
    }
    return accept_candidate(search, candidate, step);
}

MatrixElement* diagonal_search(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    int* product = frame->MarkowitzProduct;
    const int limit = search.limit;
    product[limit] = product[step];

    int minimum = csLargestInt;
    long ties = 0;
    double best_ratio = 0.0;
    MatrixElement* choice = nullptr;
    for (int p = limit; p > step; --p) {
        int P = product[p];
        if (P > minimum)
            continue;
        int position = p == limit ? step : p;
        MatrixElement* d = frame->Diagonal[position];
        if (d == nullptr)
            continue;
        double d_mag = magnitude(d);
        if (d_mag <= search.abs_threshold)
            continue;
        double largest = largest_other_in_column(frame, position, position, step);
        if (!(d_mag > search.rel_threshold * largest))
            continue;
        double ratio = largest / d_mag;
        if (P < minimum) {
            minimum = P;
            choice = d;
            best_ratio = ratio;
            ties = 0;
        } else {
            ++ties;
            if (ratio < best_ratio)
                choice = d;
            if (ties >= 5L * minimum)
                break;
            if (ratio < best_ratio)
                best_ratio = ratio;
        }
    }
    return choice;
}

MatrixElement* entire_matrix_search(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    const int size = frame->Size;
    const int limit = search.limit;
    if (search.buffer == nullptr) {
        search.buffer = allocate<MatrixElement*>(size + 1L);
        if (search.buffer == nullptr) {
            frame->Error = spNO_MEMORY;
            return nullptr;
        }
    }
    MatrixElement** collected = search.buffer;
    const int* row_count = frame->RowCount;
    const int* col_count = frame->ColCount;

    // Once a candidate exists, a column whose product bound exceeds the running minimum can
    // hold no candidate and is passed over; the largest element only matters when there is
    // no candidate at all, so the choice is the same as with a full walk.
    const int least_row_count = search.least_row_count;

    int minimum = csLargestInt;
    long ties = 0;
    double best_ratio = 0.0;
    MatrixElement* choice = nullptr;
    MatrixElement* largest_element = nullptr;
    double largest_mag = 0.0;

    for (int col = step; col < limit; ++col) {
        if (choice != nullptr && markowitz_product(least_row_count, col_count[col]) > minimum)
            continue;
        int count = 0;
        double column_max = 0.0;
        // The threshold is relative to the rows that may be pivots (as in the diagonal searches).
        for (MatrixElement* e = frame->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
            if (e->Row >= step && e->Row < limit) {
                collected[count++] = e;
                double m = magnitude(e);
                if (m > column_max)
                    column_max = m;
            }
        }
        if (count == 0 || column_max == 0.0)
            continue;
        const double rel_bound = search.rel_threshold * column_max;
        const int cc = col_count[col];
        for (int k = 0; k < count; ++k) {
            MatrixElement* e = collected[k];
            double m = magnitude(e);
            if (m > largest_mag) {
                largest_mag = m;
                largest_element = e;
            }
            int P = markowitz_product(row_count[e->Row], cc);
            if (P <= minimum && m > rel_bound && m > search.abs_threshold) {
                double ratio = column_max / m;
                if (P < minimum) {
                    minimum = P;
                    choice = e;
                    best_ratio = ratio;
                    ties = 0;
                } else {
                    ++ties;
                    if (ratio < best_ratio)
                        choice = e;
                    if (ties >= 5L * minimum)
                        return choice;
                    if (ratio < best_ratio)
                        best_ratio = ratio;
                }
            }
        }
    }
    if (choice != nullptr)
        return choice;
    if (largest_element != nullptr && largest_mag > 0.0) {
        // Nothing passes the thresholds: the largest element is replaced by a tiny pivot. The
        // matrix is numerically singular here; the fallback is recorded for the caller.
        largest_element->Real = 1e-12;
        largest_element->Imag = 0.0;
        search.fallback = true;
        return largest_element;
    }
    return nullptr;
}

MatrixElement* empty_step_pivot(pivot_search& search, int step) {
    MatrixFrame* frame = search.frame;
    frame->Error = spOKAY;
    int row = step, col = step;
    if (frame->Translating) {
        row = frame->IntToExtRow[step];
        col = frame->IntToExtCol[step];
    }
    MatrixElement* e = spGetElementInternal(frame, row, col);
    if (e != nullptr)
        e->Real = 1e-12;
    search.fallback = true;
    return spFindElement(frame, step, step);
}

} // namespace voltaic::matrix::sparse_detail
