// The static-pattern LU core: creation, the derived row fields, the refactorisation with its
// pivot floor, the solves and block substitutions, and the listings.
#include "voltaic/matrix/asmp_core.h"

#include "asmp_fixtures.h"
#include "sparse_fixtures.h"

#include "voltaic/matrix/asmp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace voltaic::matrix::test {
namespace {

// A core comes from ASMPcreate and must go back through ASMPfree, also when a fatal assertion
// leaves the test early.
struct core_deleter {
    void operator()(sASMPmatrix* m) const { ASMPfree(m); }
};
using core_ptr = std::unique_ptr<sASMPmatrix, core_deleter>;

// A finished core holding the non-zero entries (and every diagonal) of a row-major picture,
// with identity maps; the values are taken as they are.
core_ptr hand_core(int n, const dense& a) {
    // The core is created at its final size, so a first pass counts the slots. Rows and slots
    // count from 1, hence n + 1 and stored + 1: the picture {2, 1, 0, 3} has 3 stored entries and
    // is created with 4 slots, the sentinel being slot 4. Both passes must use the same condition,
    // or the slots and the size disagree.
    int stored = 0;
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            stored += (at(a, n, r, c) != 0.0 || r == c) ? 1 : 0;
    core_ptr m(ASMPcreate(n + 1, stored + 1));
    int slot = 1;
    for (int r = 1; r <= n; ++r) {
        m->ASMProwHead[r] = slot;
        for (int c = 1; c <= n; ++c) {
            // A zero diagonal still gets a slot, since ASMPdiagPtr needs one in each row.
            if (at(a, n, r, c) == 0.0 && r != c)
                continue;
            m->ASMProwNumber[slot] = r;
            m->ASMPcolNumber[slot] = c;
            m->ASMPvalue[slot] = at(a, n, r, c);
            if (r == c)
                m->ASMPdiagPtr[r] = slot;
            ++slot;
        }
        m->ASMProwMapIn[r] = m->ASMProwMapOut[r] = m->ASMPcolMapIn[r] = m->ASMPcolMapOut[r] = r;
    }
    // Has to come last: it derives the row fields from the heads, columns and diagonals filled
    // above, and takes ASMPsize from n + 1 down to n.
    ASMPinit(m.get());
    return m;
}

// Entry 0 is unused. For n = 6 the values are about 0.86, 0.37, -0.21, -0.54, -0.44 and 0.11, all
// different, so a solve that confuses two rows changes the result.
std::vector<double> rhs(int n) {
    std::vector<double> b(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 1; i <= n; ++i)
        b[static_cast<std::size_t>(i)] = std::cos(0.7 * i) + 0.1 * i;
    return b;
}

using AsmpCore = ordering_options;

// A size of 0 or below is not a failure: the caller gets a record it must still free, and the 7
// slots asked for are dropped to 0.
TEST_F(AsmpCore, CreateWithoutRowsGivesARecordWithoutArrays) {
    for (int size : {0, -3}) {
        SCOPED_TRACE(size);
        core_ptr m(ASMPcreate(size, 7));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->ASMPsize, 0);
        EXPECT_EQ(m->ASMPnonZero, 0);
        EXPECT_EQ(m->ASMProwHead, nullptr);
        EXPECT_EQ(m->ASMPvalue, nullptr);
    }
}

TEST_F(AsmpCore, CreateSetsTheSentinelsAndZeroesEverything) {
    core_ptr m(ASMPcreate(5, 9));
    EXPECT_EQ(m->ASMPsize, 5);
    EXPECT_EQ(m->ASMPnonZero, 9);
    EXPECT_EQ(m->ASMPlastEq, 5);
    // Size 5 with 9 slots means rows 1 to 4 and slots 1 to 8. The head at 5 ends row 4, so a row's
    // end can be read from the next head without a special case, and the sentinel slot 9 carries
    // row and column 6, a number past every real one.
    EXPECT_EQ(m->ASMProwHead[5], 9);
    EXPECT_EQ(m->ASMProwNumber[9], 6);
    EXPECT_EQ(m->ASMPcolNumber[9], 6);
    for (int i = 0; i <= 6; ++i) {
        EXPECT_EQ(m->ASMPtarget[i], 0);
        EXPECT_EQ(m->ASMPvecrs[i], 0.0);
        EXPECT_EQ(m->ASMPtargetRow[i], 0.0);
    }
    EXPECT_EQ(m->ASMPbadi + m->ASMPbadj + m->ASMPlevelCode + m->ASMPmode + m->ASMP1stIBR +
                  m->ASMP1stGVS + m->ASMP1stXEQ + m->ASMPtheEND,
              0);
    // The report counts size and slots as passed, not the extra elements around them. With 4-byte
    // int and 8-byte double this is 5 * 60 + 9 * 16 = 444 bytes plus the record itself.
    EXPECT_EQ(ASMPgetMemUsage(m.get()),
              5 * (9 * static_cast<int>(sizeof(int)) + 3 * static_cast<int>(sizeof(double))) +
                  9 * (2 * static_cast<int>(sizeof(int)) + static_cast<int>(sizeof(double))) +
                  static_cast<int>(sizeof(sASMPmatrix)));
}

TEST_F(AsmpCore, CreateForAFillSetsTheSpareAndSentinelSlotsAsCreateDoes) {
    // The slot arrays come from room that held other values before, as a heap hands freed
    // blocks out again.
    constexpr int size = 5, slots = 60;
    // Blocks of the slot arrays' lengths are filled with 0xff and freed, so that the next
    // allocations are likely to get them back. An int read from such a block is -1 and a double is
    // NaN, and neither compares equal to the 0 of a properly set slot.
    for (const std::size_t bytes : {sizeof(int), sizeof(double)}) {
        std::vector<void*> used;
        for (int k = 0; k < 4; ++k) {
            used.push_back(std::malloc(bytes * (slots + 1)));
            std::memset(used.back(), 0xff, bytes * (slots + 1));
        }
        for (void* p : used)
            std::free(p);
    }
    core_ptr unset(ASMPcreateSlotsUnset(size, slots));
    core_ptr zeroed(ASMPcreate(size, slots));
    // Only the spare slot 0 and the sentinel slot are compared: the slots between them are left
    // for the caller to fill, and their content is unspecified until then.
    for (const int k : {0, slots}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(unset->ASMProwNumber[k], zeroed->ASMProwNumber[k]);
        EXPECT_EQ(unset->ASMPcolNumber[k], zeroed->ASMPcolNumber[k]);
        EXPECT_EQ(unset->ASMPvalue[k], zeroed->ASMPvalue[k]);
    }
    EXPECT_EQ(unset->ASMPsize, size);
    EXPECT_EQ(unset->ASMPnonZero, slots);
    EXPECT_EQ(unset->ASMProwHead[size], slots);
    for (int i = 0; i <= size + 1; ++i) {
        EXPECT_EQ(unset->ASMPtarget[i], 0);
        EXPECT_EQ(unset->ASMPdiagPtr[i], 0);
        EXPECT_EQ(unset->ASMPtargetRow[i], 0.0);
    }
    EXPECT_EQ(ASMPgetMemUsage(unset.get()), ASMPgetMemUsage(zeroed.get()));
}

// The source of a row is its first slot left of the diagonal, or 0 when it has none, and the
// target is the slot just past its end. In the tridiagonal picture row 1 takes slots 1 and 2, row
// 2 slots 3 to 5 and row 3 slots 6 and 7, which gives the sources 0, 3, 6. In the third picture
// rows 1 and 2 eliminate nothing and row 3 starts at slot 3 with column 2, so the first eliminated
// column is 2.
TEST_F(AsmpCore, InitDerivesSourcesTargetsAndTheFirstEliminatedColumn) {
    struct row {
        int n;
        dense a;
        std::vector<int> source; // entries 1..n
        int first_ieq;
        const char* why;
    } rows[] = {
        {3, {2, 0, 0, 0, 3, 0, 0, 0, 4}, {0, 0, 0}, 3, "diagonal: no row eliminates"},
        {3, {2, 1, 0, 1, 3, 1, 0, 1, 4}, {0, 3, 6}, 1, "tridiagonal"},
        {4,
         {2, 0, 0, 0, 0, 3, 0, 0, 0, 1, 4, 0, 0, 0, 1, 5},
         {0, 0, 3, 5},
         2,
         "first left element in column 2"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        core_ptr m = hand_core(c.n, c.a);
        EXPECT_EQ(m->ASMPsize, c.n);
        EXPECT_EQ(m->ASMP1stIEQ, c.first_ieq);
        for (int r = 1; r <= c.n; ++r) {
            EXPECT_EQ(m->ASMPsource[r], c.source[static_cast<std::size_t>(r - 1)]) << "row " << r;
            // ASMPnonZero is one more than the last used slot, so it ends the last row just as the
            // next head ends the others.
            const int next = r < c.n ? m->ASMProwHead[r + 1] : m->ASMPnonZero;
            EXPECT_EQ(m->ASMPtarget[r], next) << "row " << r;
        }
    }
}

// The chains are made on request only, then hold every slot once: each column's slots in
// increasing row order, as a walk over the rows in slot order meets them.
TEST_F(AsmpCore, ColumnChainsAreLinkedOnRequestInIncreasingRowOrder) {
    const int n = 5;
    const dense a = {4, 0, 1, 0, 2, //
                     1, 3, 0, 0, 0, //
                     0, 2, 5, 1, 0, //
                     3, 0, 0, 6, 1, //
                     0, 1, 2, 0, 7};
    core_ptr m = hand_core(n, a);
    EXPECT_EQ(m->ASMPcolNext, nullptr);
    const int unlinked = ASMPgetMemUsage(m.get());
    std::vector<int> head(static_cast<std::size_t>(n) + 1, 0), next(m->ASMPnonZero + 1, 0),
        last(static_cast<std::size_t>(n) + 1, 0);
    // Builds the expected chains by a walk in slot order, where 0 can mean "none" because slots
    // count from 1. Column 1 has entries in rows 1, 2 and 4, at slots 1, 4 and 9, so its head is 1
    // and the chain runs 1, 4, 9, 0.
    for (int k = 1; k < m->ASMPnonZero; ++k) {
        const auto c = static_cast<std::size_t>(m->ASMPcolNumber[k]);
        if (last[c] == 0)
            head[c] = k;
        else
            next[static_cast<std::size_t>(last[c])] = k;
        last[c] = k;
    }
    ASMPlinkColumns(m.get());
    ASSERT_NE(m->ASMPcolNext, nullptr);
    // Linking adds one int per slot to the report; the column heads are not part of the growth.
    EXPECT_EQ(ASMPgetMemUsage(m.get()), unlinked + m->ASMPnonZero * static_cast<int>(sizeof(int)));
    int chained = 0;
    for (int c = 1; c <= n; ++c) {
        EXPECT_EQ(m->ASMPcolHead[c], head[static_cast<std::size_t>(c)]);
        for (int k = m->ASMPcolHead[c]; k != 0; k = m->ASMPcolNext[k], ++chained)
            EXPECT_EQ(m->ASMPcolNext[k], next[static_cast<std::size_t>(k)]);
    }
    // The picture has 14 entries and ASMPnonZero is 15. Together with the comparison of each link,
    // the count shows that no slot is missing from the chains.
    EXPECT_EQ(chained, m->ASMPnonZero - 1);
    // A second request keeps the chains as they are.
    int* chains = m->ASMPcolNext;
    ASMPlinkColumns(m.get());
    EXPECT_EQ(m->ASMPcolNext, chains);
}

// The diagonal is stored inverted, so the expected values are reciprocals. Row 1 has nothing right
// of its diagonal, so eliminating with it leaves row 2's pivot as given. With x = 1e-9, a pivot of
// 5e-10 lies below 9e-10 and becomes 1e-9, stored as 1e9, whereas 9.5e-10 is kept. With the last
// equation set to 1, row 2 is no longer floored and 5e-10 is stored as 2e9. A floored pivot is no
// error: the return value stays 0.
TEST_F(AsmpCore, LuFacFloorsSmallPivotsOnly) {
    struct row {
        double pivot, stored;
        int last_eq;
        const char* why;
    } rows[] = {
        {5e-10, 1e9, 3, "below 0.9 x: floored to x"},
        {-1e-9, -1e9, 3, "minus x is not below 0.9 x: kept"},
        {9.5e-10, 1.0 / 9.5e-10, 3, "between 0.9 x and x: kept"},
        {0.0, 1e9, 3, "zero pivot floored"},
        {5e-10, 2e9, 1, "row beyond the last floored equation"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        core_ptr m = hand_core(2, {4, 0, 1, c.pivot}); // row 2 eliminates, row 1 does not
        m->ASMPlastEq = c.last_eq;
        EXPECT_EQ(ASMPluFac(m.get(), 1e-9), 0);
        EXPECT_EQ(m->ASMPvalue[m->ASMPdiagPtr[1]], 0.25); // rows up to ASMP1stIEQ: plain inverse
        EXPECT_DOUBLE_EQ(m->ASMPvalue[m->ASMPdiagPtr[2]], c.stored);
    }
}

// The factors are compared exactly, not within a tolerance, so both implementations must do the
// same operations in the same order. The direct call gets the class's own pivot floor, as another
// floor could change a pivot. The solution is then checked against a dense solve of the original
// picture, which would show an error that both factorisations share.
TEST_F(AsmpCore, LuFacEqualsTheSolverClassFactorisation) {
    // Two implementations of the row step (one skips zero multipliers): same factors.
    std::mt19937 rng(3);
    const int n = 50;
    const dense a = random_circuit(44, 6, 120, rng);
    auto b = ordered_bsmp(n, a);
    ASSERT_NE(b, nullptr);
    asmp one, two;
    one.init(*b);
    two.init(*b);
    load_values(one, n, a);
    load_values(two, n, a);
    one.state = matrix::Initial;
    one.lu();
    ASMPluFac(two.core, two.pivot_floor);
    for (int k = 1; k < one.nonzeros(); ++k)
        EXPECT_EQ(one.core->ASMPvalue[k], two.core->ASMPvalue[k]) << "slot " << k;
    std::vector<double> x = rhs(n), ref(x.begin() + 1, x.end());
    ASMPsolve(two.core, x.data());
    ASSERT_TRUE(dense_solve(n, a, ref));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(x[static_cast<std::size_t>(i)], ref[static_cast<std::size_t>(i - 1)],
                    1e-10 * (1 + std::fabs(ref[static_cast<std::size_t>(i - 1)])));
}

// Unknown 1 of the picture is external number 3, unknown 2 is 5, and so on. No lu() is needed,
// because ordered_bsmp returns a factored matrix and init takes it over.
TEST_F(AsmpCore, SolveOnAPermutedMatrixKeepsThePermutedRightHandSide) {
    const int n = 6;
    const std::vector<int> perm = {3, 5, 6, 1, 2, 4};
    auto b = ordered_bsmp(n, mna6(), perm);
    asmp m;
    m.init(*b);
    std::vector<double> v = rhs(n);
    const std::vector<double> in = v;
    ASMPsolve(m.core, v.data());
    // The solve overwrites v with the solution, so ASMPvec is where the right-hand side survives,
    // in internal row order.
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(m.core->ASMPvec[i], in[static_cast<std::size_t>(m.core->ASMProwMapOut[i])]);
    // The solution comes back in external column order.
    std::vector<double> ref(in.begin() + 1, in.end());
    std::vector<double> picture_b(static_cast<std::size_t>(n));
    // Brings the right-hand side into the picture's order for the dense solve: entry 0 takes
    // in[3], and the solution's entry 0 is later compared with v[3].
    for (int i = 1; i <= n; ++i)
        picture_b[static_cast<std::size_t>(i - 1)] =
            in[static_cast<std::size_t>(perm[static_cast<std::size_t>(i - 1)])];
    ASSERT_TRUE(dense_solve(n, mna6(), picture_b));
    for (int i = 1; i <= n; ++i)
        EXPECT_NEAR(v[static_cast<std::size_t>(perm[static_cast<std::size_t>(i - 1)])],
                    picture_b[static_cast<std::size_t>(i - 1)], 1e-12);
}

// With no rows to substitute, the values only travel in through the row map and out through the
// column map. The null list is allowed because its length is 0.
TEST_F(AsmpCore, PartsolveWithAnEmptyListOnlyPermutes) {
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), {2, 1, 4, 3, 6, 5});
    asmp m;
    m.init(*b);
    std::vector<double> v = rhs(n);
    const std::vector<double> in = v;
    ASMPPartsolve(m.core, v.data(), nullptr, 0);
    for (int j = 1; j <= n; ++j)
        EXPECT_EQ(v[static_cast<std::size_t>(m.core->ASMPcolMapOut[j])],
                  in[static_cast<std::size_t>(m.core->ASMProwMapOut[j])]);
}

TEST_F(AsmpCore, BlockSubstitutionsOverAllRowsEqualTheSolve) {
    std::mt19937 rng(11);
    const int n = 40;
    const dense a = random_circuit(35, 5, 100, rng);
    auto b = ordered_bsmp(n, a);
    asmp m;
    m.init(*b);
    sASMPmatrix* c = m.core;
    // The block calls take zero-based arrays, so entry 0 describes row 1. Ending a row at its
    // diagonal slot covers all of its left elements; ending it at its own first slot gives an
    // empty range, for which the forward step must leave the vector as it is.
    std::vector<int> starts(c->ASMProwHead + 1, c->ASMProwHead + 1 + n);
    std::vector<unsigned> diag_ends, first_ends;
    for (int r = 1; r <= n; ++r) {
        diag_ends.push_back(static_cast<unsigned>(c->ASMPdiagPtr[r]));
        first_ends.push_back(static_cast<unsigned>(c->ASMProwHead[r]));
    }
    std::vector<double> full = rhs(n);
    ASMPsolve(c, full.data());

    std::vector<double> v(static_cast<std::size_t>(n) + 2, 0.0), w;
    const std::vector<double> in = rhs(n);
    // The block substitutions work in internal order and do no mapping. What ASMPsolve does by
    // itself is done here by hand: in through the row map, and out through the column map when the
    // results are compared.
    for (int i = 1; i <= n; ++i)
        v[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(c->ASMProwMapOut[i])];
    w = v;
    std::vector<double> untouched = v;
    ASMPfwdSubBlock(c, starts.data(), n, v.data());
    ASMPfwdSubRowBlock(c, starts.data(), diag_ends.data(), n, w.data());
    EXPECT_EQ(v, w);
    ASMPfwdSubRowBlock(c, starts.data(), first_ends.data(), n, untouched.data());
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(untouched[static_cast<std::size_t>(i)],
                  in[static_cast<std::size_t>(c->ASMProwMapOut[i])]);
    ASMPbckSubBlock(c, starts.data(), n, v.data());
    for (int j = 1; j <= n; ++j)
        EXPECT_EQ(full[static_cast<std::size_t>(c->ASMPcolMapOut[j])],
                  v[static_cast<std::size_t>(j)]);
    // No rows: nothing changes.
    std::vector<double> same = v;
    ASMPbckSubBlock(c, starts.data(), 0, same.data());
    EXPECT_EQ(same, v);
}

// The solve takes a chain's neighbouring row from a register instead of memory; rows whose
// nearest lower or upper element is farther away, rows with several, and an empty
// neighbour's column must give the very values of the separate block substitutions.
TEST_F(AsmpCore, SolveOnChainsAndBandsEqualsTheBlockSubstitutionsBitForBit) {
    // One pattern to solve: the diagonal, the optional neighbours on both sides, and extra entries
    // that place a row's nearest element elsewhere.
    struct chain_case {
        const char* name;
        int n;
        std::vector<std::pair<int, int>> extra; // off-band (row, column) entries
        bool band = true;                       // the tridiagonal band
    };
    const std::vector<chain_case> cases = {
        {"ladder", 60, {}},
        {"ladder with far entries",
         60,
         {{10, 3}, {3, 10}, {40, 1}, {1, 40}, {59, 58}, {20, 22}, {22, 20}}},
        {"arrow without band", 30, {{30, 1}, {30, 7}, {30, 29}, {1, 30}, {7, 30}, {29, 30}}, false},
        {"band with an arrow", 30, {{30, 1}, {30, 7}, {1, 30}, {7, 30}}},
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.n;
        dense a(static_cast<std::size_t>(n * n), 0.0);
        const auto put = [&a, n](int r, int k, double v) {
            a[static_cast<std::size_t>((r - 1) * n + (k - 1))] = v;
        };
        for (int r = 1; r <= n; ++r) {
            put(r, r, 3.0 + 0.01 * r);
            if (c.band && r > 1)
                put(r, r - 1, -1.0 - 0.001 * r);
            if (c.band && r < n)
                put(r, r + 1, -0.5 - 0.002 * r);
        }
        // put assigns rather than adds, so an extra entry inside the band replaces the band's
        // value: (59, 58) becomes 0.25 / 117 instead of -1.059.
        for (auto [r, k] : c.extra)
            put(r, k, 0.25 / (r + k));
        // hand_core stores no fill, so with far entries the factors need not reproduce the
        // picture. That does not matter here, since both ways of solving read the same factored
        // values.
        core_ptr m = hand_core(n, a);
        ASMPluFac(m.get(), 1e-12);
        std::vector<double> in = rhs(n);
        // Signed zeros in the right-hand side: a product of -0.0 must not turn into +0.0.
        in[2] = -0.0;
        in[3] = -0.0;
        std::vector<double> full = in;
        ASMPsolve(m.get(), full.data());

        std::vector<int> starts(m->ASMProwHead + 1, m->ASMProwHead + 1 + n);
        std::vector<double> v(static_cast<std::size_t>(n) + 2, 0.0);
        for (int i = 1; i <= n; ++i)
            v[static_cast<std::size_t>(i)] = in[static_cast<std::size_t>(m->ASMProwMapOut[i])];
        ASMPfwdSubBlock(m.get(), starts.data(), n, v.data());
        ASMPbckSubBlock(m.get(), starts.data(), n, v.data());
        for (int j = 1; j <= n; ++j) {
            const double got = full[static_cast<std::size_t>(m->ASMPcolMapOut[j])];
            const double want = v[static_cast<std::size_t>(j)];
            // Compares bytes because == takes -0.0 and +0.0 as equal and would miss a lost sign.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof(double)), 0)
                << "row " << j << ": " << got << " against " << want;
            EXPECT_EQ(m->ASMPvec[j], in[static_cast<std::size_t>(m->ASMProwMapOut[j])]);
        }
    }
}

// The expected ratio is the smallest over the rows of the diagonal divided by the row's largest
// magnitude. For {1, 4, 0, 2} the rows give 1 / 4 and 2 / 2, so 0.25; for {1, 0, 0, -3} they give
// 1 and -1, and the sign makes -1 the smallest.
TEST_F(AsmpCore, PivotRatioOfTheLoadedValues) {
    struct row {
        dense a;
        double ratio;
        const char* why;
    } rows[] = {
        {{2, 1, 1, 2}, 1.0, "diagonally dominant rows: capped at 1"},
        {{1, 4, 0, 2}, 0.25, "small diagonal against its row"},
        {{1, 0, 0, -3}, -1.0, "signed ratio"},
        {{1, 0, 0, 0}, 1.0, "an all-zero row has no ratio"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        core_ptr m = hand_core(2, c.a);
        EXPECT_DOUBLE_EQ(ASMPgetPivot(m.get()), c.ratio);
    }
    // Created with size 1, the core has no rows after ASMPinit, and the ratio keeps its upper
    // limit of 1.
    core_ptr empty(ASMPcreate(1, 1));
    ASMPinit(empty.get());
    EXPECT_EQ(ASMPgetPivot(empty.get()), 1.0);
}

TEST_F(AsmpCore, ListingsAreExact) {
    core_ptr m = hand_core(2, {2, 1, 0, 3});
    const std::string path = temp_path("asmp_core_print.txt");
    FILE* f = std::fopen(path.c_str(), "w");
    ASMPprint(m.get(), f);
    std::fclose(f);
    EXPECT_EQ(read_file(path), " elem    intern intern     value of\n"
                               " addr     row    col       real\n"
                               "\n"
                               "       0      0      0   0.000000e+00\n"
                               "       1      1      1   2.000000e+00\n"
                               "       2      1      2   1.000000e+00\n"
                               "       3      2      2   3.000000e+00\n");
    // Entry 0 is unused and must not appear: the listing ends with rows 1 and 2 of the right-hand
    // side, each written as column 1. The matrix part before it does include the spare slot 0.
    double rhs_values[] = {0, 7.5, -1};
    f = std::fopen(path.c_str(), "w");
    ASMPprintForSparse(m.get(), rhs_values, f);
    std::fclose(f);
    EXPECT_EQ(read_file(path), "\n     0       0     0.00000000000000e+00"
                               "\n     1       1     2.00000000000000e+00"
                               "\n     1       2     1.00000000000000e+00"
                               "\n     2       2     3.00000000000000e+00"
                               "\n     1       1     7.50000000000000e+00"
                               "\n     2       1    -1.00000000000000e+00");
}

} // namespace
} // namespace voltaic::matrix::test
