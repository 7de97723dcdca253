// The fast ordering on compact arrays against its list form: the same pivots, fill-ins,
// factors (bit for bit), fallback records, codes and printed lines, whether it orders a frame
// in place or lays the ordering of a frame's lists out in another frame.
#include "circuit_matrices.h"
#include "reference_ordering.h"
#include "sparse_fixtures.h"

#include "../src/spMarkowitz.h"
#include "../src/spPivot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <map>
#include <random>
#include <sstream>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;
using cplx = std::complex<double>;

struct matrix_case {
    int nodes, sources, stamps;
    unsigned seed;
    bool complex;
    bool integers;    // values +-1: equal magnitudes everywhere, so ties decide
    int zero_entries; // stored elements whose value is 0 (empty steps, zero pivots)
    double rel, abs;
    int diag;
    int border; // rows and columns kept out of the elimination (a partitioned block)
    int fill_ratio;
    int indexed_from;  // glIndexedSearchFrom for the run
    int rhs_every = 0; // a right-hand side with every rhs_every-th entry set, counted by the start
    bool linked = false;     // the rows linked before the ordering (a frame ordered before is)
    int not_finite = 0;      // entries made NaN (from the last column back) and infinite
    int info_every = 0;      // every info_every-th entry (in column order) carries a caller's datum
    int elements_shown = 0;  // the frame's element count divided by this, so that the room the
                             // ordering makes from it falls short and must grow
    int huge_every = 0;      // every huge_every-th entry times 1e300: finite values whose products
                             // overflow during the elimination
    bool cycles = false;     // instead of a circuit: a diagonal and one entry per row and column
                             // (i, next(i)) along cycles of two (entries that face each other)
                             // and longer, so that most products are 1, facing or not
    bool reordered = false;  // ordered once before, its fill-ins kept (marked in their records)
                             // and the values of the start loaded again (0 in the fill-ins)
    int hollow = 0;          // rows and columns with zeros only, stored along a cycle among
                             // themselves and none on the diagonal: they are left to the last
                             // steps, which find no pivot and make their own diagonal
    int ladder_gaps = 0;     // instead of a circuit: an RC ladder of nodes sections (numbered at
                             // random, a source's branch at its first node), without the
                             // diagonal of every ladder_gaps-th inner node, so that nearly every
                             // step is a pivot of product 1 facing its neighbour, whose diagonal
                             // it updates or makes
    int rows_disordered = 0; // with linked rows: each row's list reversed (1), or the first
                             // entry of every third row left out of its row's list (2), so that
                             // a row's list cannot be taken from the lists; the result is that
                             // of the rows linked in order
    int mesh = 0;            // instead of a circuit: the benchmarks' k x k resistor grid (k =
                             // mesh) or k x k x k grid (k = -mesh), whose last steps are a
                             // full block
};

// The dense matrix of a ladder case: conductances of 1 along the chain, a capacitance of
// 1e-3 (imaginary in a complex case) at every inner node, the branch at node 0 last.
std::vector<cplx> ladder_matrix(int sections, int gaps, bool complex, std::mt19937& rng) {
    const int n = sections + 2;
    std::vector<int> number(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        number[static_cast<size_t>(i)] = i;
    std::shuffle(number.begin(), number.end(), rng);
    std::vector<cplx> a(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    const auto at = [&](int r, int c) -> cplx& {
        return a[static_cast<size_t>(number[static_cast<size_t>(r)]) * static_cast<size_t>(n) +
                 static_cast<size_t>(number[static_cast<size_t>(c)])];
    };
    for (int i = 0; i < sections; ++i) {
        at(i, i) += 1.0;
        at(i + 1, i + 1) += 1.0;
        at(i, i + 1) -= 1.0;
        at(i + 1, i) -= 1.0;
        at(i + 1, i + 1) += complex ? cplx(0.0, 1e-3) : cplx(1e-3, 0.0);
    }
    if (gaps > 0)
        for (int i = gaps; i < sections; i += gaps)
            at(i, i) = 0.0;
    at(0, n - 1) = at(n - 1, 0) = 1.0;
    return a;
}

// The dense matrix of a cycles case: nodes + sources rows, values of both signs whose
// magnitudes span two decades, so that a diagonal is as often smaller as larger than the
// entries of its row and column.
std::vector<cplx> cycles_matrix(int n, bool complex, std::mt19937& rng) {
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[static_cast<size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), rng);
    std::vector<int> next(static_cast<size_t>(n));
    std::uniform_int_distribution<int> length(2, 5);
    for (int at = 0; at < n;) {
        int len = std::min(length(rng), n - at);
        if (len == 1) { // a last one alone joins the cycle before it
            --at;
            len = 2;
        }
        for (int k = 0; k < len; ++k)
            next[static_cast<size_t>(order[static_cast<size_t>(at + k)])] =
                order[static_cast<size_t>(at + (k + 1) % len)];
        at += len;
    }
    std::uniform_real_distribution<double> mag(0.1, 10.0);
    std::bernoulli_distribution negative(0.5);
    auto value = [&]() {
        const double re = negative(rng) ? -mag(rng) : mag(rng);
        return cplx(re, complex ? mag(rng) : 0.0);
    };
    std::vector<cplx> a(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) {
        a[static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(i)] = value();
        a[static_cast<size_t>(i) * static_cast<size_t>(n) +
          static_cast<size_t>(next[static_cast<size_t>(i)])] += value();
    }
    return a;
}

// The data the entries carry; each entry's datum must stay with its entry.
int gl_data[64];

// A frame of the case; the same call gives the same frame.
frame_ptr make_case(const matrix_case& c, int& n) {
    std::mt19937 rng(c.seed);
    n = c.nodes + c.sources;
    std::vector<cplx> a;
    if (c.mesh != 0) {
        const bench::circuit_matrix m =
            c.mesh > 0 ? bench::grid_2d(c.mesh, c.complex) : bench::grid_3d(-c.mesh, c.complex);
        n = m.n;
        a.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
        for (size_t k = 0; k < m.rows.size(); ++k)
            a[static_cast<size_t>(m.rows[k] - 1) * static_cast<size_t>(n) +
              static_cast<size_t>(m.cols[k] - 1)] += m.values[k];
    } else if (c.ladder_gaps > 0) {
        n = c.nodes + 2;
        a = ladder_matrix(c.nodes, c.ladder_gaps, c.complex, rng);
    } else if (c.cycles) {
        a = cycles_matrix(n, c.complex, rng);
    } else if (c.complex) {
        a = random_complex_circuit(c.nodes, c.sources, c.stamps, rng);
    } else {
        std::vector<double> r = random_circuit(c.nodes, c.sources, c.stamps, rng);
        a.assign(r.begin(), r.end());
    }
    if (c.integers)
        for (cplx& v : a)
            if (v != 0.0)
                v = cplx(std::real(v) < 0 ? -1.0 : 1.0, c.complex ? 1.0 : 0.0);
    // Every seventh diagonal made small, so that thresholds reject some of them.
    for (int i = 0; i < n; i += 7)
        a[static_cast<size_t>(i * n + i)] *= 1e-3;
    std::vector<int> hollow;
    for (int k = 0; k < c.hollow; ++k)
        hollow.push_back(1 + (k * 7 + n / 3) % n);
    for (int i : hollow)
        for (int k = 0; k < n; ++k) {
            a[static_cast<size_t>((i - 1) * n + k)] = 0.0;
            a[static_cast<size_t>(k * n + i - 1)] = 0.0;
        }
    frame_ptr f = make_frame(0, c.complex, true);
    for (size_t k = 0; k < hollow.size(); ++k)
        spGetElement(f.get(), hollow[k], hollow[(k + 1) % hollow.size()]);
    for (int r = 1; r <= n; ++r)
        for (int col = 1; col <= n; ++col) {
            cplx v = a[static_cast<size_t>((r - 1) * n + col - 1)];
            if (v == 0.0)
                continue;
            MatrixElement* e = spGetElement(f.get(), r, col);
            e->Real += v.real();
            e->Imag += v.imag();
        }
    std::uniform_int_distribution<int> pick(1, n);
    for (int k = 0; k < c.zero_entries; ++k) {
        int r = pick(rng), col = pick(rng);
        MatrixElement* e = spGetElement(f.get(), r, col);
        e->Real = 0.0;
        e->Imag = 0.0;
        if (k % 3 == 0) {
            // A whole zero row and column around an existing diagonal.
            for (MatrixElement* x = f->ColumnHead[f->ExtToIntCol[col]]; x != nullptr;
                 x = x->NextInCol)
                x->Real = x->Imag = 0.0;
        }
    }
    for (int k = 0; k < c.not_finite; ++k) {
        MatrixElement* e = f->ColumnHead[f->Size - 3 * k];
        if (e == nullptr)
            continue;
        (k % 2 == 0 ? e->Real : (c.complex ? e->Imag : e->Real)) =
            k % 2 == 0 ? std::numeric_limits<double>::quiet_NaN()
                       : std::numeric_limits<double>::infinity();
    }
    if (c.info_every > 0) {
        int k = 0;
        for (int col = 1; col <= f->Size; ++col)
            for (MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol, ++k)
                if (k % c.info_every == 0)
                    spInstallInitInfo(e, &gl_data[k % 64]);
    }
    if (c.huge_every > 0) {
        int k = 0;
        for (int col = 1; col <= f->Size; ++col)
            for (MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol, ++k)
                if (k % c.huge_every == 0) {
                    e->Real *= 1e300;
                    e->Imag *= 1e300;
                }
    }
    if (c.reordered) {
        std::vector<cplx> by_place(static_cast<size_t>(n + 1) * static_cast<size_t>(n + 1), 0.0);
        const auto at = [n](int row, int col) {
            return static_cast<size_t>(row) * static_cast<size_t>(n + 1) + static_cast<size_t>(col);
        };
        for (int col = 1; col <= f->Size; ++col)
            for (MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol)
                by_place[at(f->IntToExtRow[e->Row], f->IntToExtCol[col])] = cplx(e->Real, e->Imag);
        EXPECT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.001, 0.0, 1, 100), 0);
        for (int col = 1; col <= f->Size; ++col)
            for (MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol) {
                const cplx v = by_place[at(f->IntToExtRow[e->Row], f->IntToExtCol[col])];
                e->Real = v.real();
                e->Imag = v.imag();
            }
        f->Factored = 0;
        f->OrderingNeeded = 1;
        EXPECT_GT(f->Fillins, 0);
    }
    if (c.elements_shown > 0)
        f->Elements /= c.elements_shown;
    if (c.border > 0)
        f->EliminationLimit = f->Size - c.border + 1;
    if (c.linked)
        spcLinkRows(f.get());
    if (c.rows_disordered > 0)
        for (int r = 1; r <= f->Size; ++r) {
            if (c.rows_disordered == 2) {
                if (r % 3 == 0 && f->RowHead[r] != nullptr)
                    f->RowHead[r] = f->RowHead[r]->NextInRow;
                continue;
            }
            MatrixElement* reversed = nullptr;
            for (MatrixElement* e = f->RowHead[r]; e != nullptr;) {
                MatrixElement* next = e->NextInRow;
                e->NextInRow = reversed;
                reversed = e;
                e = next;
            }
            f->RowHead[r] = reversed;
        }
    return f;
}

// Everything an ordering leaves that later operations read.
std::string outcome(const MatrixFrame* f, int code, const std::string& printed) {
    std::ostringstream out;
    out.precision(17);
    out << "code " << code << " printed [" << printed << "]\n";
    // A failure leaves the rows linked as the list form links them, unless the values failed
    // before anything was made.
    out << "linked " << f->RowsLinked << " vectors " << f->WorkVectorsReady << " error " << f->Error
        << "\n";
    if (code != 0) {
        out << "at " << f->SingularRow << " " << f->SingularCol << "\n";
        return out.str();
    }
    out << "fillins " << f->Fillins << " elements " << f->Elements << " odd " << f->OddInterchanges
        << " fallbacks " << f->FallbackPivots << " " << f->FallbackRow << " " << f->FallbackCol
        << "\n";
    for (int i = 1; i <= f->Size; ++i) {
        out << i << ": " << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " |";
        for (const MatrixElement* e = f->ColumnHead[i]; e != nullptr; e = e->NextInCol)
            out << " (" << e->Row << " " << e->IsFillin << " " << e->Real << " " << e->Imag << " "
                << (e->InitInfo == nullptr ? -1 : static_cast<const int*>(e->InitInfo) - gl_data)
                << ")";
        out << "\n";
    }
    if (f->FallbackSteps != nullptr)
        for (int i = 1; i <= f->Size; ++i)
            if (f->FallbackSteps[i] != 0)
                out << "substituted " << i << " " << f->FallbackSteps[i] << "\n";
    return out.str();
}

// Everything of a frame that an ordering of its lists into another frame must leave as it was.
std::string whole_state(const MatrixFrame* f) {
    std::ostringstream out;
    out.precision(17);
    out << f->Size << " " << f->Elements << " " << f->Fillins << " " << f->RowsLinked << " "
        << f->Factored << " " << f->OrderingNeeded << " " << f->Error << " " << f->EliminationLimit
        << " " << f->WorkVectorsReady << " " << f->Translating << " " << f->ExtCapacity << "\n";
    for (int i = 1; i <= f->Size; ++i)
        out << f->IntToExtRow[i] << " " << f->IntToExtCol[i] << " ";
    for (int i = 0; i <= f->ExtCapacity; ++i)
        out << f->ExtToIntRow[i] << " " << f->ExtToIntCol[i] << " ";
    out << "\n";
    for (int c = 1; c <= f->Size; ++c) {
        out << c << (f->Diagonal[c] != nullptr ? " d" : " -") << ":";
        for (const MatrixElement* e = f->ColumnHead[c]; e != nullptr; e = e->NextInCol)
            out << " " << e << " " << e->Row << " " << e->Col << " " << e->IsFillin << " "
                << e->Real << " " << e->Imag << " " << e->InitInfo << " " << e->NextInRow;
        out << "\n";
    }
    if (f->RowsLinked)
        for (int r = 1; r <= f->Size; ++r)
            out << f->RowHead[r] << " ";
    return out.str();
}

// A frame as f would be without its lists, for an ordering of f's lists into it: f's size,
// maps, counts, border and linked rows.
frame_ptr frame_without_lists(const MatrixFrame* f) {
    frame_ptr t = make_frame(f->Size, f->IsComplex != 0, f->Translating != 0);
    MatrixFrame* g = t.get();
    std::copy(f->IntToExtRow, f->IntToExtRow + f->Size + 1, g->IntToExtRow);
    std::copy(f->IntToExtCol, f->IntToExtCol + f->Size + 1, g->IntToExtCol);
    g->ExtToIntRow = sparse_detail::reallocate(g->ExtToIntRow, f->ExtCapacity + 1L);
    g->ExtToIntCol = sparse_detail::reallocate(g->ExtToIntCol, f->ExtCapacity + 1L);
    std::copy(f->ExtToIntRow, f->ExtToIntRow + f->ExtCapacity + 1, g->ExtToIntRow);
    std::copy(f->ExtToIntCol, f->ExtToIntCol + f->ExtCapacity + 1, g->ExtToIntCol);
    g->ExtCapacity = f->ExtCapacity;
    g->LargestExternal = f->LargestExternal;
    g->InternalCount = f->InternalCount;
    g->Elements = f->Elements;
    g->Fillins = f->Fillins;
    g->EliminationLimit = f->EliminationLimit;
    g->RowsLinked = f->RowsLinked;
    return t;
}

enum et_form { evListForm, evInPlace, evIntoAnother };

std::string run(const matrix_case& c, et_form form) {
    int n = 0;
    frame_ptr f = make_case(c, n);
    int saved = sparse_detail::glIndexedSearchFrom;
    sparse_detail::glIndexedSearchFrom = c.indexed_from;
    std::vector<double> rhs;
    if (c.rhs_every > 0) {
        rhs.assign(2 * static_cast<size_t>(n) + 4, 0.0);
        for (int i = 1; i <= n; i += c.rhs_every)
            rhs[c.complex ? 2 * static_cast<size_t>(i) + 1 : static_cast<size_t>(i)] = 0.5;
    }
    double* b = rhs.empty() ? nullptr : rhs.data();
    if (form == evIntoAnother) {
        // Ordered into two frames one after the other: the lists read stay as they were, so the
        // second ordering is the first again. The second keeps the steps' arrays on the heap,
        // where the factor table gives no pages back.
        const std::string before = whole_state(f.get());
        std::string first;
        for (int round = 0; round < 2; ++round) {
            frame_ptr target = frame_without_lists(f.get());
            CaptureStdout();
            const int code = sparse_detail::order_into(f.get(), target.get(), b, c.rel, c.abs,
                                                       c.diag, c.fill_ratio, false, round == 0);
            const std::string printed = GetCapturedStdout();
            EXPECT_EQ(whole_state(f.get()), before);
            if (code == 0) {
                EXPECT_EQ(check_lists(target.get()), "");
            }
            const std::string result = outcome(target.get(), code, printed);
            if (round == 0)
                first = result;
            else
                EXPECT_EQ(result, first);
        }
        sparse_detail::glIndexedSearchFrom = saved;
        return first;
    }
    // Each record's entry (external row and column) before the ordering, for its moves.
    std::map<const MatrixElement*, std::pair<int, int>> held;
    for (int col = 1; col <= f->Size; ++col)
        for (const MatrixElement* e = f->ColumnHead[col]; e != nullptr; e = e->NextInCol)
            held[e] = {f->IntToExtRow[e->Row], f->IntToExtCol[col]};
    element_moves moves;
    CaptureStdout();
    int code = form == evInPlace
                   ? sparse_detail::order_and_factor(f.get(), b, c.rel, c.abs, c.diag, c.fill_ratio,
                                                     &moves)
                   : reference_fast_order(f.get(), b, c.rel, c.abs, c.diag, c.fill_ratio);
    std::string printed = GetCapturedStdout();
    sparse_detail::glIndexedSearchFrom = saved;
    if (form == evInPlace && code == 0) {
        EXPECT_EQ(check_lists(f.get()), "");
        // Every record that held an entry, in address order, and the record that holds it now
        // (none recorded when there is no elimination step).
        EXPECT_EQ(moves.from.size(), c.border < n ? held.size() : 0);
        EXPECT_TRUE(std::is_sorted(moves.from.begin(), moves.from.end()));
        int wrong = 0;
        for (size_t k = 0; k < moves.from.size() && k < moves.to.size(); ++k) {
            const auto was = held.find(moves.from[k]);
            const MatrixElement* now = moves.to[k];
            wrong += was == held.end() ||
                     was->second !=
                         std::pair<int, int>{f->IntToExtRow[now->Row], f->IntToExtCol[now->Col]};
        }
        EXPECT_EQ(wrong, 0);
    }
    return outcome(f.get(), code, printed);
}

TEST(CompactOrdering, EqualsTheListFormExactly) {
    // Fault caught: any difference in counts, products, candidate order or tie resolution
    // between the two forms shows as another pivot, another fill-in or another last bit.
    const int big = std::numeric_limits<int>::max();
    const matrix_case cases[] = {
        {40, 4, 60, 1, false, false, 0, 0.001, 0.0, 1, 0, 100, big},
        {150, 10, 300, 2, false, false, 0, 0.001, 0.0, 0, 0, 100, big}, // entire-matrix search only
        {150, 10, 300, 2, false, false, 0, 0.001, 0.0, 0, 0, 100, 1},
        {220, 30, 200, 3, false, false, 0, 0.01, 0.0, 1, 0, 100, 1},   // product tree
        {180, 20, 600, 4, false, false, 0, 0.5, 0.5, 1, 0, 100, 1},    // thresholds reject
        {120, 12, 240, 5, false, true, 0, 0.001, 0.0, 0, 0, 100, big}, // ties decide
        {120, 12, 240, 6, false, true, 0, 0.001, 0.0, 1, 0, 100, 1},
        {90, 9, 150, 7, false, false, 12, 0.001, 0.0, 1, 0, 100, big}, // zeros: empty steps
        {90, 9, 150, 8, false, true, 12, 0.001, 0.0, 0, 0, 100, big},
        {100, 10, 200, 9, false, false, 0, 0.001, 0.0, 1, 15, 100, big}, // a border left alone
        {100, 10, 200, 10, false, false, 0, 0.001, 0.0, 0, 15, 100, 1},
        {100, 10, 300, 11, false, false, 0, 0.001, 0.0, 1, 0, 1, big}, // fill-in limit
        {80, 8, 160, 12, true, false, 0, 0.001, 0.0, 1, 0, 100, big},  // complex
        {160, 8, 320, 13, true, true, 6, 0.001, 0.0, 0, 0, 100, 1},
        {80, 8, 160, 14, true, false, 0, 0.001, 0.0, 1, 10, 100, 1},
        // The start's counts: a right-hand side, rows linked before, and both.
        {120, 12, 240, 15, false, false, 0, 0.001, 0.0, 0, 0, 100, big, 3},
        {120, 12, 240, 16, true, false, 0, 0.001, 0.0, 1, 0, 100, 1, 2},
        {150, 10, 300, 17, false, false, 4, 0.001, 0.0, 1, 0, 100, 1, 0, true},
        {100, 10, 300, 18, false, false, 0, 0.001, 0.0, 1, 0, 1, big, 0, true}, // fill-in limit
        {80, 8, 160, 19, true, false, 0, 0.001, 0.0, 0, 10, 100, 1, 4, true},
        // Values that are not finite: the first in column order is reported, nothing is made.
        {60, 6, 120, 20, false, false, 0, 0.001, 0.0, 1, 0, 100, big, 0, false, 1},
        {60, 6, 120, 21, true, false, 0, 0.001, 0.0, 1, 0, 100, big, 0, false, 2},
        {60, 6, 120, 22, false, false, 0, 0.001, 0.0, 1, 0, 100, big, 0, true, 3},
        // Entries that carry the caller's data, through fill-ins and a border.
        {150, 10, 300, 23, false, false, 0, 0.001, 0.0, 1, 0, 100, 1, 0, false, 0, 3},
        {100, 10, 200, 24, true, false, 4, 0.001, 0.0, 0, 12, 100, 1, 0, true, 0, 5},
        // An element count too small for the entries: the copy's room grows on the way.
        {150, 10, 300, 25, false, false, 0, 0.001, 0.0, 1, 0, 100, 1, 0, false, 0, 4, 6},
        {100, 10, 200, 26, true, false, 4, 0.001, 0.0, 0, 12, 100, 1, 2, true, 0, 0, 6},
        // Finite entries whose factors overflow: the first factor made that is not finite is
        // the one reported.
        {60, 6, 120, 27, false, false, 0, 0.001, 0.0, 1, 0, 100, big, 0, false, 0, 0, 0, 3},
        {60, 6, 120, 28, true, false, 0, 0.001, 0.0, 0, 0, 100, 1, 0, false, 0, 0, 0, 2},
        {150, 10, 300, 29, false, false, 0, 0.001, 0.0, 1, 8, 100, 1, 0, false, 0, 0, 0, 5},
        // Products of 1 everywhere: the quick search's test of the one row and column entry.
        {300, 0, 0, 30, false, false, 0, 0.001, 0.0, 1, 0, 100, big, 0, false, 0, 0, 0, 0, true},
        {300, 0, 0, 31, false, false, 0, 0.001, 0.0, 1, 0, 100, 1, 0, false, 0, 0, 0, 0, true},
        {300, 0, 0, 32, true, false, 0, 0.001, 0.0, 1, 0, 100, 1, 0, false, 0, 0, 0, 0, true},
        {200, 0, 0, 33, true, false, 0, 0.001, 0.0, 1, 10, 100, big, 4, false, 0, 0, 0, 0, true},
        // A frame ordered before, its fill-ins kept: the marks of the records the ordering
        // finds stay with their entries.
        {150, 10, 300, 34,    false, false, 0, 0.001, 0.0,   1,   0,
         100, 1,  0,   false, 0,     3,     0, 0,     false, true},
        {100, 10, 200, 35,    true, false, 4, 0.001, 0.0,   0,   12,
         100, 1,  0,   false, 0,    0,     0, 0,     false, true},
        // Steps without a pivot or a diagonal element: each makes one.
        {90,  9,   150, 36,    false, false, 0, 0.001, 0.0,   1,     0,
         100, big, 0,   false, 0,     0,     0, 0,     false, false, 3},
        {90,  9, 150, 37,    true, false, 6, 0.001, 0.0,   0,     0,
         100, 1, 0,   false, 0,    4,     0, 0,     false, false, 2},
        // Every row and column a border: no elimination step, the lists only sorted.
        {30, 3, 60, 38, false, false, 0, 0.001, 0.0, 1, 33, 100, big},
        // RC ladders: pivots of product 1 that face their neighbour, the neighbour's diagonal
        // updated or made as a fill-in, with and without the product tree.
        {300, 0, 0,     43, true, false, 0, 0.001, 0.0,   1, 0,   100,
         1,   0, false, 0,  0,    0,     0, false, false, 0, 1000},
        {300, 0, 0,     44, false, false, 0, 0.001, 0.0,   1, 0,   100,
         big, 0, false, 0,  0,     0,     0, false, false, 0, 1000},
        {250, 0, 0,     45, true, false, 0, 0.001, 0.0,   1, 0, 100,
         1,   0, false, 0,  0,    0,     0, false, false, 0, 5},
        {250, 0, 0,     46, false, false, 0, 0.001, 0.0,   1, 0, 100,
         big, 0, false, 0,  0,     0,     0, false, false, 0, 3},
        {200, 0, 0,     47, true, false, 0, 0.001, 0.0,   1, 20, 100,
         1,   0, false, 0,  3,    0,     0, false, false, 0, 7},
        // Rows linked before: a row's list is taken from the frame's when a step first needs
        // it; from the columns when those lists do not hold the row's entries in order.
        {300, 0, 0,    48, true, false, 0, 0.001, 0.0,   1, 0, 100,
         1,   0, true, 0,  0,    0,     0, false, false, 0, 4},
        {150, 10, 300,  49, false, false, 4, 0.001, 0.0,   1, 0, 100,
         1,   0,  true, 0,  0,     0,     0, false, false, 0, 0, 1},
        {80,  8, 160,  50, true, false, 0, 0.001, 0.0,   0, 10, 100,
         big, 4, true, 0,  0,    0,     0, false, false, 2, 0,  2},
        {250, 0, 0,    51, false, false, 0, 0.001, 0.0,   1, 0, 100,
         big, 0, true, 0,  0,     0,     0, false, false, 0, 3, 2},
        // Grids: their last steps are a full block (dense from the smallest block on below),
        // with either search, ties, a right-hand side's counts, thresholds that reject in the
        // block, products that overflow there and a complex block (left to the steps).
        {0, 0,     0, 52, false, false, 0,     0.001, 0.0, 1, 0, 100, big,
         0, false, 0, 0,  0,     0,     false, false, 0,   0, 0, 14},
        {0, 0,     0, 53, false, false, 0,     0.001, 0.0, 1, 0, 100, 1,
         0, false, 0, 0,  0,     0,     false, false, 0,   0, 0, 14},
        {0, 0,     0, 54, false, true, 0,     0.001, 0.0, 1, 0, 100, big,
         0, false, 0, 0,  0,     0,    false, false, 0,   0, 0, 12},
        {0, 0,     0, 55, false, false, 0,     0.001, 0.0, 1, 0, 100, 1,
         3, false, 0, 0,  0,     0,     false, false, 0,   0, 0, -6},
        {0, 0,     0, 56, false, false, 0,     0.5,   0.5, 1, 0, 100, big,
         0, false, 0, 0,  0,     0,     false, false, 0,   0, 0, 12},
        {0, 0,     0, 57, false, false, 0,     0.001, 0.0, 1, 0, 100, big,
         0, false, 0, 0,  0,     2,     false, false, 0,   0, 0, 10},
        {0, 0,     0, 58, true, false, 0,     0.001, 0.0, 1, 0, 100, big,
         0, false, 0, 0,  0,    0,     false, false, 0,   0, 0, 10},
        {0, 0,    0, 59, false, false, 0,     0.001, 0.0, 1, 0, 100, big,
         2, true, 0, 0,  0,     0,     false, false, 0,   0, 0, -5},
        {0, 0,     0, 60, false, false, 0,     0.001, 0.0, 1, 0, 100, big,
         0, false, 0, 0,  0,     0,     false, false, 0,   0, 0, 30},
        {0, 0,     0, 61, false, false, 0,     0.001, 0.0, 1, 0, 100, 1,
         0, false, 0, 0,  0,     0,     false, false, 0,   0, 0, -8},
    };
    sparse_detail::thread_ordering_work() = sparse_detail::ordering_work{};
    for (const matrix_case& c : cases) {
        SCOPED_TRACE(c.seed);
        matrix_case in_order = c;
        in_order.rows_disordered = 0;
        const std::string expected = run(in_order, evListForm);
        // The records found kept one by one, and as runs however many.
        for (const size_t kept : {size_t{0}, std::numeric_limits<size_t>::max()}) {
            const size_t saved = sparse_detail::glRecordRunsKept;
            sparse_detail::glRecordRunsKept = kept;
            EXPECT_EQ(run(c, evInPlace), expected);
            sparse_detail::glRecordRunsKept = saved;
        }
        EXPECT_EQ(run(c, evIntoAnother), expected);
        // Into another frame with every array of the steps mapped.
        const size_t saved = sparse_detail::glMappedBytes;
        sparse_detail::glMappedBytes = 1;
        EXPECT_EQ(run(c, evIntoAnother), expected);
        sparse_detail::glMappedBytes = saved;
        // Column pools grown without sliding their columns together first: where the columns
        // sit must not matter.
        sparse_detail::glCompactPools = false;
        EXPECT_EQ(run(c, evInPlace), expected);
        EXPECT_EQ(run(c, evIntoAnother), expected);
        sparse_detail::glCompactPools = true;
        // The last steps on a dense copy of the active matrix from the smallest full block on,
        // and never.
        const int dense_from = sparse_detail::glDenseTailFrom;
        for (const int from : {2, 0}) {
            sparse_detail::glDenseTailFrom = from;
            EXPECT_EQ(run(c, evInPlace), expected);
            EXPECT_EQ(run(c, evIntoAnother), expected);
        }
        // The copy's updates each at its step, and waiting for passes of a few steps or of
        // more steps than the block has (thresholds that reject inside a waiting group).
        // The copy finishes (or gives up) alike: the search and the threshold test read what
        // the steps would read.
        const int delay = sparse_detail::glDenseDelaySteps;
        sparse_detail::glDenseTailFrom = 2;
        long long at_once = -1;
        for (const int steps : {1, 2, 5, 1000}) {
            SCOPED_TRACE(steps);
            sparse_detail::glDenseDelaySteps = steps;
            const long long before = sparse_detail::thread_ordering_work().dense_steps;
            EXPECT_EQ(run(c, evInPlace), expected);
            EXPECT_EQ(run(c, evIntoAnother), expected);
            const long long taken = sparse_detail::thread_ordering_work().dense_steps - before;
            if (at_once < 0)
                at_once = taken;
            EXPECT_EQ(taken, at_once);
        }
        sparse_detail::glDenseDelaySteps = delay;
        sparse_detail::glDenseTailFrom = dense_from;
    }
    // The cases slide pools together (else the runs above compare nothing new), and reach full
    // blocks.
    EXPECT_GT(sparse_detail::thread_ordering_work().pool_compactions, 0);
    EXPECT_GT(sparse_detail::thread_ordering_work().dense_steps, 0);
}

TEST(ProductTree, RightmostLeftmostAndLeastBelowAreTheScansAnswers) {
    // Fault caught: a tree walk that misses a position near a range end, crosses a subtree
    // boundary wrongly or answers outside [lo, hi] would give the searches another pivot; so
    // would a least value whose tie goes to a position further left.
    std::mt19937 rng(5);
    for (int positions : {1, 2, 7, 64, 1000}) {
        SCOPED_TRACE(positions);
        sparse_detail::product_tree tree(positions);
        std::vector<int> value(static_cast<size_t>(positions) + 1, std::numeric_limits<int>::max());
        std::uniform_int_distribution<int> pick(1, positions), product(0, 40);
        for (int round = 0; round < 2000; ++round) {
            const int p = pick(rng);
            const int v = round % 5 == 0 ? std::numeric_limits<int>::max() : product(rng);
            tree.set(p, v);
            value[static_cast<size_t>(p)] = v;
            int lo = pick(rng), hi = pick(rng);
            if (round % 7 == 0)
                std::swap(lo, hi); // some empty ranges
            const int bound = product(rng);
            int expected = 0;
            for (int q = hi; q >= lo && expected == 0; --q)
                if (value[static_cast<size_t>(q)] < bound)
                    expected = q;
            ASSERT_EQ(tree.rightmost_below(lo, hi, bound), expected)
                << lo << " " << hi << " " << bound;
            int first = 0;
            for (int q = lo; q <= hi && first == 0; ++q)
                if (value[static_cast<size_t>(q)] < bound)
                    first = q;
            ASSERT_EQ(tree.leftmost_below(lo, hi, bound), first) << lo << " " << hi << " " << bound;
            for (const int limit : {bound, std::numeric_limits<int>::max()}) {
                int least = 0;
                for (int q = hi, below = limit; q >= lo; --q)
                    if (value[static_cast<size_t>(q)] < below) {
                        below = value[static_cast<size_t>(q)];
                        least = q;
                    }
                ASSERT_EQ(tree.rightmost_least_below(lo, hi, limit), least)
                    << lo << " " << hi << " " << limit;
            }
        }
    }
}

TEST(PositionSet, RightmostIsTheScansAnswer) {
    // Fault caught: a summary bit left set or cleared wrongly, a mask off by one at a word's
    // end, or a scan that stops before lo or runs past it would give the quick search another
    // pivot. Sizes around the word (64), summary (4096) and top (262144) widths, members dense
    // and sparse.
    std::mt19937 rng(11);
    struct set_case {
        int positions;
        int member_in; // one in member_in assignments adds the position
    };
    for (const set_case c : {set_case{1, 2},
                             {63, 2},
                             {64, 3},
                             {65, 2},
                             {200, 9},
                             {4095, 40},
                             {4097, 300},
                             {9000, 2000},
                             {270000, 20},
                             {530000, 5}}) {
        SCOPED_TRACE(c.positions);
        sparse_detail::position_set set(c.positions);
        std::vector<bool> member(static_cast<size_t>(c.positions) + 1, false);
        std::uniform_int_distribution<int> pick(1, c.positions), coin(1, c.member_in);
        for (int round = 0; round < 3000; ++round) {
            const int p = pick(rng);
            const bool in = coin(rng) == 1;
            set.assign(p, in);
            member[static_cast<size_t>(p)] = in;
            int lo = pick(rng), hi = pick(rng);
            if (round % 7 == 0)
                std::swap(lo, hi);
            if (round % 5 == 0)
                lo = 1;
            int expected = 0;
            for (int q = hi; q >= lo && expected == 0; --q)
                if (member[static_cast<size_t>(q)])
                    expected = q;
            ASSERT_EQ(set.rightmost(lo, hi), expected) << lo << " " << hi;
        }
    }
}

TEST(ProductTree, ValuesAssignedAtOnceAnswerAsTheSameSetsOneByOne) {
    // Fault caught: an inner node left without its children's minimum, or a leaf off by one,
    // after the linear build the ordering starts from.
    std::mt19937 rng(9);
    for (int positions : {1, 2, 5, 64, 777}) {
        SCOPED_TRACE(positions);
        std::uniform_int_distribution<int> pick(1, positions), product(0, 30);
        std::vector<int> values(static_cast<size_t>(positions) + 1);
        for (int p = 1; p <= positions; ++p)
            values[static_cast<size_t>(p)] =
                p % 4 == 0 ? std::numeric_limits<int>::max() : product(rng);
        sparse_detail::product_tree one_by_one(positions), at_once(positions);
        for (int p = 1; p <= positions; ++p)
            one_by_one.set(p, values[static_cast<size_t>(p)]);
        at_once.assign(values);
        for (int round = 0; round < 500; ++round) {
            int lo = pick(rng), hi = pick(rng);
            if (lo > hi)
                std::swap(lo, hi);
            const int bound = product(rng);
            ASSERT_EQ(at_once.rightmost_below(lo, hi, bound),
                      one_by_one.rightmost_below(lo, hi, bound));
            const int p = pick(rng), v = product(rng); // and both stay alike under later sets
            one_by_one.set(p, v);
            at_once.set(p, v);
        }
    }
}

// The outcome of ordering and factoring the frame fill makes, with the dense copy from blocks
// of dense_from rows (0: never) and its updates waiting up to delay steps; dense_steps gets the
// number of steps the copy took.
template <class Fill>
std::string dense_outcome(const Fill& fill, int dense_from, int delay, double abs_threshold,
                          long long& dense_steps) {
    frame_ptr f = make_frame(0, false, true);
    fill(f.get());
    const int saved_from = sparse_detail::glDenseTailFrom;
    const int saved_delay = sparse_detail::glDenseDelaySteps;
    sparse_detail::glDenseTailFrom = dense_from;
    sparse_detail::glDenseDelaySteps = delay;
    const long long before = sparse_detail::thread_ordering_work().dense_steps;
    CaptureStdout();
    const int code =
        sparse_detail::order_and_factor(f.get(), nullptr, 1e-3, abs_threshold, 1, 1000, nullptr);
    const std::string printed = GetCapturedStdout();
    dense_steps = sparse_detail::thread_ordering_work().dense_steps - before;
    sparse_detail::glDenseTailFrom = saved_from;
    sparse_detail::glDenseDelaySteps = saved_delay;
    return outcome(f.get(), code, printed);
}

TEST(CompactOrdering, TheDenseBlockGivesTheStepsResultOnTheBenchmarksMatrices) {
    // Fault caught: a pivot, count, product, position or factor of the last steps that the
    // dense copy of a full block gets otherwise than the steps (blocks of hundreds of rows,
    // which the list-form cases above do not reach), with its updates at once or waiting.
    for (const bench::circuit_matrix& m : {bench::grid_2d(60, false), bench::grid_3d(10, false),
                                           bench::random_transistors(3000, 7)}) {
        SCOPED_TRACE(m.name);
        auto const fill = [&m](MatrixFrame* f) {
            for (size_t k = 0; k < m.rows.size(); ++k)
                spGetElement(f, m.rows[k], m.cols[k])->Real += m.values[k].real();
        };
        const int delay = sparse_detail::glDenseDelaySteps;
        auto ordered = [&](int dense_from, long long& dense_steps, int steps) {
            return dense_outcome(fill, dense_from, steps, 0.0, dense_steps);
        };
        long long never = 0, taken = 0;
        const std::string expected = ordered(0, never, delay);
        EXPECT_EQ(never, 0);
        EXPECT_EQ(ordered(sparse_detail::glDenseTailFrom, taken, delay), expected);
        if (m.name != "transistors") {
            EXPECT_GT(taken, 50); // the grids end in a full block of some 100 rows
        }
        // The updates at each step and in passes of several steps: pivot columns with runs of
        // consecutive rows and scattered ones, pivot rows that several waiting steps cross.
        for (const int steps : {1, 3, 16}) {
            SCOPED_TRACE(steps);
            EXPECT_EQ(ordered(sparse_detail::glDenseTailFrom, taken, steps), expected);
        }
    }
}

TEST(CompactOrdering, TheDenseCopysWaitingUpdatesLeaveTheSearchTheStepsDiagonals) {
    // Fault caught: a diagonal that the search reads before the waiting updates reach it. In a
    // full block with opposite signs across the diagonal, the small diagonals grow past the
    // absolute threshold as the steps go, the quick search passing over them until then: a
    // stale diagonal gives another pivot order.
    constexpr int csSize = 40;
    auto const fill = [](MatrixFrame* f) {
        for (int r = 1; r <= csSize; ++r)
            for (int c = 1; c <= csSize; ++c)
                spGetElement(f, r, c)->Real =
                    r != c ? (r < c ? 1.0 : -1.0) * (0.5 + 0.01 * ((r * 7 + c * 3) % 11))
                           : (r % 3 == 0 ? 0.5 : 4.0);
    };
    auto ordered = [&](int dense_from, int delay, long long& dense_steps) {
        return dense_outcome(fill, dense_from, delay, 1.0, dense_steps);
    };
    long long steps = 0;
    const std::string expected = ordered(0, 1, steps);
    for (const int delay : {1, 4, 64}) {
        SCOPED_TRACE(delay);
        EXPECT_EQ(ordered(2, delay, steps), expected);
        EXPECT_GT(steps, 0);
    }
}

TEST(CompactOrdering, AFailedOrderingGivesTheFrameBackUnchanged) {
    // Fill-in limit and a non-finite overflow-free matrix: the values, lists and maps after the
    // failure are those before it, so a reload finds every element where it was.
    int n = 0;
    matrix_case c{
        60, 6, 200, 21, false, false, 0, 0.001, 0.0, 1, 0, 0, std::numeric_limits<int>::max()};
    frame_ptr f = make_case(c, n);
    std::vector<double> before = dense_of(f.get(), n);
    std::vector<int> rows(f->IntToExtRow, f->IntToExtRow + f->Size + 1),
        cols(f->IntToExtCol, f->IntToExtCol + f->Size + 1);
    const int elements = f->Elements;
    CaptureStdout();
    EXPECT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.001, 0.0, 1, 0), spFILL_LIMIT);
    GetCapturedStdout();
    EXPECT_EQ(dense_of(f.get(), n), before);
    EXPECT_EQ(std::vector<int>(f->IntToExtRow, f->IntToExtRow + f->Size + 1), rows);
    EXPECT_EQ(std::vector<int>(f->IntToExtCol, f->IntToExtCol + f->Size + 1), cols);
    EXPECT_EQ(f->Elements, elements);
    EXPECT_EQ(f->Fillins, 0);
    EXPECT_EQ(f->Factored, 0);
    EXPECT_EQ(check_lists(f.get()), "");
    // And it orders with a wider limit as it would have at first.
    EXPECT_EQ(spFastOrderAndFactor(f.get(), nullptr, 0.001, 0.0, 1, 100), 0);
}

} // namespace
} // namespace voltaic::matrix::test
