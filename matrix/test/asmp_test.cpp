// The static-pattern LU solver matrix: taking over an ordered Sparse-based matrix, refactoring
// new values, the pivot floor, the partial mode, the bordered pair, estimates and dumps.
#include "voltaic/matrix/asmp.h"

#include "asmp_fixtures.h"
#include "sparse_fixtures.h"

#include "voltaic/matrix/bsmp.h"
#include "voltaic/matrix/debug.h"
#include "voltaic/matrix/ija.h"

#include <gtest/gtest.h>

#include <lapacke.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace voltaic::matrix::test {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

class Asmp : public ordering_options {
protected:
    void SetUp() override {
        ordering_options::SetUp();
        set_trace(false);
    }
    void TearDown() override { set_trace(false); }
};

const std::vector<int> csScrambled = {4, 6, 1, 5, 3, 2};

std::vector<double> rhs(int n) {
    std::vector<double> b(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        b[static_cast<std::size_t>(i)] = std::sin(1.0 + i) + 0.25 * i;
    return b;
}

void expect_close(const std::vector<double>& x, const std::vector<double>& ref, double tol) {
    ASSERT_EQ(x.size(), ref.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        EXPECT_NEAR(x[i], ref[i], tol * (1.0 + std::fabs(ref[i]))) << "entry " << i;
}

// x of A x = b through the static-pattern matrix, in the picture's numbering.
std::vector<double> solve_with(asmp& a, const std::vector<double>& b,
                               const std::vector<int>& perm) {
    std::vector<double> v = to_external(b, perm);
    a.solve(v.data());
    return from_external(v, perm);
}

std::vector<double> solve_with(bsmp& m, const std::vector<double>& b,
                               const std::vector<int>& perm) {
    std::vector<double> v = to_external(b, perm);
    m.solve(v.data());
    return from_external(v, perm);
}

// The picture with row and column k removed.
dense without(const dense& a, int n, int k) {
    dense out;
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (r != k && c != k)
                out.push_back(at(a, n, r, c));
    return out;
}

TEST_F(Asmp, InitTakesOverTheSparseFactors) {
    // Faults caught: factors converted with the wrong pivot (lower/upper mix-up), maps applied
    // in the wrong direction under a permuted external numbering.
    struct row {
        std::vector<int> perm;
        const char* why;
    } rows[] = {{{}, "identity numbering"}, {csScrambled, "permuted external numbering"}};
    const int n = 6;
    const dense a = mna6();
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        auto b = ordered_bsmp(n, a, c.perm);
        ASSERT_NE(b, nullptr);
        asmp m;
        m.init(*b);
        EXPECT_EQ(m.state, matrix::Factorized);
        EXPECT_EQ(m.rows(), n);
        EXPECT_EQ(m.nonzeros(), b->nonzeros() + 1);
        const std::vector<double> x = solve_with(m, rhs(n), c.perm);
        expect_close(x, solve_with(*b, rhs(n), c.perm), 1e-12);
        std::vector<double> ref = rhs(n);
        ASSERT_TRUE(dense_solve(n, a, ref));
        expect_close(x, ref, 1e-12);
    }
}

TEST_F(Asmp, RefactorOfNewValuesEqualsAFreshOrdering) {
    const int n = 6;
    for (const auto& perm : {std::vector<int>{}, csScrambled}) {
        SCOPED_TRACE(perm.empty() ? "identity" : "permuted");
        auto b = ordered_bsmp(n, mna6(), perm);
        asmp m;
        m.init(*b);
        const dense changed = mna6(3.5);
        load_values(m, n, changed, perm);
        m.state = matrix::Initial;
        m.lu();
        EXPECT_FALSE(m.small_pivot);
        auto fresh = ordered_bsmp(n, changed, perm);
        expect_close(solve_with(m, rhs(n), perm), solve_with(*fresh, rhs(n), perm), 1e-12);
    }
}

TEST_F(Asmp, RefactorOfALargerCircuitMatchesDenseSolve) {
    std::mt19937 rng(7);
    const int n = 60;
    const dense a = random_circuit(52, 8, 150, rng);
    auto b = ordered_bsmp(n, a);
    ASSERT_NE(b, nullptr);
    asmp m;
    m.init(*b);
    dense changed = a;
    std::uniform_real_distribution<double> u(0.5, 2.0);
    for (double& v : changed)
        if (v != 0.0)
            v *= u(rng);
    load_values(m, n, changed);
    m.state = matrix::Initial;
    m.lu();
    std::vector<double> ref = rhs(n);
    ASSERT_TRUE(dense_solve(n, changed, ref));
    expect_close(solve_with(m, rhs(n), {}), ref, 1e-9);
}

TEST_F(Asmp, CoreFilledInTheRowChainsOrder) {
    // The core is filled by walking the Sparse matrix's columns; slot by slot it must equal a
    // walk along its row chains (fill-ins included, under a permuted numbering).
    std::mt19937 rng(17);
    const int n = 80;
    std::vector<int> perm(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        perm[static_cast<std::size_t>(i)] = i + 1;
    std::shuffle(perm.begin(), perm.end(), rng);
    auto b = ordered_bsmp(n, random_circuit(70, 10, 220, rng), perm);
    ASSERT_NE(b, nullptr);
    ASSERT_GT(b->get_frame()->Fillins, 0);
    asmp m;
    m.init(*b);
    MatrixFrame* f = b->get_frame();
    if (!f->RowsLinked)
        spcLinkRows(f);
    int slot = 1;
    for (int i = 1; i <= n; ++i) {
        EXPECT_EQ(m.core->ASMProwHead[i], slot);
        for (MatrixElement* e = f->RowHead[i]; e != nullptr; e = e->NextInRow, ++slot) {
            EXPECT_EQ(m.core->ASMProwNumber[slot], i);
            EXPECT_EQ(m.core->ASMPcolNumber[slot], e->Col);
            if (e->Row == e->Col) {
                EXPECT_EQ(m.core->ASMPdiagPtr[i], slot);
            }
        }
    }
    EXPECT_EQ(slot, m.nonzeros());
    EXPECT_EQ(m.core->ASMPcolNext, nullptr);
    ASMPlinkColumns(m.core);
    for (int c = 1; c <= n; ++c) {
        int last = 0;
        for (int k = m.core->ASMPcolHead[c]; k != 0; k = m.core->ASMPcolNext[k]) {
            EXPECT_EQ(m.core->ASMPcolNumber[k], c);
            EXPECT_GT(m.core->ASMProwNumber[k], last);
            last = m.core->ASMProwNumber[k];
        }
    }
}

TEST_F(Asmp, InitRefusedByTheSparseMatrixLeavesNoCore) {
    // Node numbers far beyond the matrix's size do not fit the core's maps: the Sparse matrix
    // refuses to fill it, and the half-filled core must not stay behind to be factored.
    auto b = ordered_bsmp(3, {4, -1, -1, -1, 4, -1, -1, -1, 4}, {3, 17, 40});
    ASSERT_NE(b, nullptr);
    auto good = ordered_bsmp(2, {2, 1, 1, 2});
    asmp m;
    m.init(*good);
    EXPECT_THROW(m.init(*b), std::out_of_range);
    EXPECT_EQ(m.core, nullptr);
    EXPECT_EQ(m.state, matrix::Empty);
    EXPECT_EQ(m.rows(), 0);
    m.lu();
}

TEST_F(Asmp, SizedConstructorCoreFilledByTheSparseMatrix) {
    const int n = 6;
    auto b = ordered_bsmp(n, mna6());
    asmp m(b->rows(), b->nonzeros());
    EXPECT_EQ(m.pivot_floor, 1e-12);
    EXPECT_EQ(m.rows(), n + 1); // rows + 1 until the core is finished
    b->setup(m.core);
    ASMPinit(m.core);
    m.convert_bsmp_values();
    m.state = matrix::Factorized;
    EXPECT_EQ(m.rows(), n);
    expect_close(solve_with(m, rhs(n), {}), solve_with(*b, rhs(n), {}), 1e-12);
}

TEST_F(Asmp, PivotFloorKeepsTheSignRuleAndSetsSmallPivot) {
    // A diagonal matrix: the pivots are exactly the loaded values.
    struct row {
        double floor, pivot, stored;
        bool small;
        const char* why;
    } rows[] = {
        {5e-13, -1e-14, 2e12, true, "tiny negative pivot floored to a positive one"},
        {5e-13, 1e-14, 2e12, true, "tiny positive pivot"},
        {5e-13, 5e-13, 1.0 / 5e-13, false, "exactly the floor is kept"},
        {5e-13, -5e-13, -1.0 / 5e-13, false, "minus the floor is kept"},
        {5e-13, 0.0, 2e12, true, "zero pivot"},
        {1e-12, 5e-13, 1e12, true, "the sized constructor's floor"},
        {5e-13, 2.0, 0.5, false, "ordinary pivot"},
    };
    const dense diag = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        auto b = ordered_bsmp(3, diag);
        asmp m;
        m.init(*b);
        m.pivot_floor = c.floor;
        load_values(m, 3, {1, 0, 0, 0, c.pivot, 0, 0, 0, 4});
        m.state = matrix::Initial;
        m.lu();
        EXPECT_EQ(*m.find_element(2, 2, false), c.stored);
        EXPECT_EQ(*m.find_element(3, 3, false), 0.25);
        EXPECT_EQ(m.small_pivot, c.small);
        EXPECT_EQ(m.state, matrix::Factorized);
    }
}

TEST_F(Asmp, SingularCircuitMatricesAreNeverSilent) {
    // The Sparse ordering substitutes a pivot where a singular circuit has none; taking over
    // that pattern, every row still has its diagonal slot and a refactorisation of the same
    // values floors the pivot and says so.
    const int n = 5;
    // A resistor chain 1-2-3 to ground, a source at node 1 (branch 4); unknown 5 as below.
    const dense chain = {1e-3,  -1e-3, 0,     1, 0, //
                         -1e-3, 3e-3,  -2e-3, 0, 0, //
                         0,     -2e-3, 3e-3,  0, 0, //
                         1,     0,     0,     0, 0, //
                         0,     0,     0,     0, 0};
    struct row {
        const char* why;
        std::vector<std::tuple<int, int, double>> extra;
        bool singular;
    } rows[] = {
        {"a regular circuit (node 5 tied to ground)", {{5, 5, 1e-3}}, false},
        {"an empty row (node 5 only controls a current)", {{2, 5, 1e-3}, {3, 5, -1e-3}}, true},
        {"a duplicated row", {{5, 1, -1e-3}, {5, 2, 3e-3}, {5, 3, -2e-3}}, true},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        dense a = chain;
        for (auto [r, col, v] : c.extra)
            a[static_cast<std::size_t>((r - 1) * n + col - 1)] += v;
        // The pattern also holds a (5, 5) entry of value 0 where the circuit has none.
        std::unique_ptr<bsmp> b = std::make_unique<bsmp>(true);
        for (int r = 1; r <= n; ++r)
            for (int q = 1; q <= n; ++q)
                if (at(a, n, r, q) != 0.0 || (r == 5 && q == 5))
                    b->insert_element(r, q, 0.0);
        b->assemble();
        load_values(*b, n, a);
        b->preorder();
        ASSERT_TRUE(b->reorder(1e-3, 0.0, 100, true));
        asmp m;
        m.init(*b);
        for (int i = 1; i <= n; ++i)
            EXPECT_NE(m.core->ASMPdiagPtr[i], 0) << "row " << i;
        load_values(m, n, a);
        m.state = matrix::Initial;
        m.lu();
        EXPECT_EQ(m.small_pivot, c.singular);
    }
}

TEST_F(Asmp, NanPivotIsNotReplacedByAFloor) {
    auto b = ordered_bsmp(2, {1, 0, 0, 1});
    asmp m;
    m.init(*b);
    load_values(m, 2, {std::nan(""), 0, 0, 2});
    m.state = matrix::Initial;
    m.lu();
    EXPECT_TRUE(std::isnan(*m.find_element(1, 1, false)));
    EXPECT_FALSE(m.small_pivot);
}

TEST_F(Asmp, LuTwiceFactorsOnce) {
    auto b = ordered_bsmp(6, mna6());
    asmp m;
    m.init(*b);
    load_values(m, 6, mna6(2.0));
    m.state = matrix::Initial;
    m.lu();
    std::vector<double> once(static_cast<std::size_t>(m.nonzeros()));
    m.save(once.data());
    m.lu();
    std::vector<double> twice(once.size());
    m.save(twice.data());
    EXPECT_EQ(once, twice);
    // The second call does no work at all: a value changed in between stays as written.
    *m.find_element(2, 2, false) = 1234.5;
    m.lu();
    EXPECT_EQ(*m.find_element(2, 2, false), 1234.5);
}

TEST_F(Asmp, WithoutFactorReuseEveryLuFactorsAndNoCopiesAreKept) {
    // An owner that skips repeated factorisations itself turns the matrix's own reuse off:
    // its copies must go (memory), and every lu() must still give a fresh matrix's factors,
    // repeated values included; each counts as a change of the values.
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    const auto factor = [&](asmp& x, const dense& a) {
        load_values(x, n, a, csScrambled);
        x.state = matrix::Initial;
        x.lu();
        std::vector<double> v(static_cast<std::size_t>(x.nonzeros()));
        x.save(v.data());
        return v;
    };
    factor(m, mna6());
    factor(m, mna6());
    const std::uint64_t with_copies = m.speedup_bytes();
    m.set_factor_reuse(false);
    EXPECT_LT(m.speedup_bytes(), with_copies);
    for (const dense& a : {mna6(1.5), mna6(1.5), mna6(), mna6(1.5)}) {
        asmp fresh;
        fresh.init(*b);
        const std::uint64_t before = m.value_version();
        const std::vector<double> mine = factor(m, a), theirs = factor(fresh, a);
        EXPECT_GT(m.value_version(), before);
        for (std::size_t k = 0; k < mine.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(mine[k]),
                      std::bit_cast<std::uint64_t>(theirs[k]))
                << "slot " << k;
    }
    EXPECT_LT(m.speedup_bytes(), with_copies);
}

TEST_F(Asmp, RepeatedValuesTakeTheSameFactorsAndNewValuesNewOnes) {
    // Faults caught: factors taken again after a value changed (a stale copy), a comparison
    // that holds -0.0 equal to 0.0, small_pivot not coming back with the factors, a changed
    // pivot floor ignored, and after many different matrices (the look-ups thinned out) a
    // repeated one factored wrongly. Each step's factors must be those of a fresh matrix.
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    std::vector<double> last;
    const auto factors_of = [&](const dense& a, double floor, double minus_zero_at_2_1) {
        asmp fresh;
        fresh.init(*b);
        for (asmp* x : {&m, &fresh}) {
            x->pivot_floor = floor;
            load_values(*x, n, a, csScrambled);
            if (minus_zero_at_2_1 != 0.0)
                *x->find_element(csScrambled[1], csScrambled[0], false) =
                    std::copysign(0.0, minus_zero_at_2_1);
            x->state = matrix::Initial;
            // As another factorisation (a partial one, say) may have left it.
            x->small_pivot = false;
            x->lu();
        }
        std::vector<double> mine(static_cast<std::size_t>(m.nonzeros())), theirs(mine.size());
        m.save(mine.data());
        fresh.save(theirs.data());
        for (std::size_t k = 0; k < mine.size(); ++k)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(mine[k]),
                      std::bit_cast<std::uint64_t>(theirs[k]))
                << "slot " << k;
        EXPECT_EQ(m.small_pivot, fresh.small_pivot);
        last = mine;
        return m.small_pivot;
    };
    // Conductances of 1e-20: their pivots are floored.
    const dense tiny = mna6(1e-20);
    struct step {
        dense a;
        double floor, zero_sign;
        bool small;
        const char* why;
    } steps[] = {
        {mna6(), 5e-13, 0.0, false, "first factorisation"},
        {mna6(), 5e-13, 0.0, false, "the same values"},
        {mna6(1.5), 5e-13, 0.0, false, "new values"},
        {mna6(1.5), 5e-13, -1.0, false, "a -0.0 where 0.0 stood"},
        {mna6(1.5), 5e-13, 1.0, false, "0.0 again"},
        {tiny, 5e-13, 0.0, true, "a floored pivot"},
        {tiny, 5e-13, 0.0, true, "the floored pivot again"},
        {tiny, 1e-30, 0.0, false, "a lower floor"},
        {mna6(), 5e-13, 0.0, false, "the first values again"},
    };
    std::vector<std::vector<double>> made;
    for (const step& c : steps) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(factors_of(c.a, c.floor, c.zero_sign), c.small);
        made.push_back(last);
    }
    // The fixture shows the signed zero: its factors differ from those of 0.0 in some bit.
    bool signed_zero_shows = false;
    for (std::size_t k = 0; k < made[3].size(); ++k)
        signed_zero_shows =
            signed_zero_shows || std::signbit(made[3][k]) != std::signbit(made[4][k]);
    EXPECT_TRUE(signed_zero_shows);
    for (int k = 0; k < 60; ++k) {
        SCOPED_TRACE(k);
        factors_of(k < 40 ? mna6(1.0 + k) : mna6(99.0), 5e-13, 0.0);
    }
    // A new ordering forgets the kept factors even where the values repeat.
    auto other = ordered_bsmp(n, mna6());
    m.init(*other);
    load_values(m, n, mna6(99.0));
    m.state = matrix::Initial;
    m.lu();
    auto fresh = ordered_bsmp(n, mna6(99.0));
    expect_close(solve_with(m, rhs(n), {}), solve_with(*fresh, rhs(n), {}), 1e-12);
}

TEST_F(Asmp, SaveAndRestoreRoundTrip) {
    auto b = ordered_bsmp(6, mna6());
    asmp m;
    m.init(*b);
    std::vector<double> kept(static_cast<std::size_t>(m.nonzeros()));
    m.save(kept.data());
    m.clear();
    EXPECT_EQ(*m.find_element(2, 2, false), 0.0);
    m.restore(kept.data());
    expect_close(solve_with(m, rhs(6), {}), solve_with(*b, rhs(6), {}), 1e-14);
}

TEST_F(Asmp, PartialModeWithoutFlagsEqualsAFullFactorisation) {
    auto b = ordered_bsmp(6, mna6(), csScrambled);
    asmp full, partial;
    full.init(*b);
    partial.init(*b);
    for (asmp* m : {&full, &partial}) {
        load_values(*m, 6, mna6(1.7), csScrambled);
        m->state = matrix::Initial;
    }
    std::vector<int> flags(7, 0);
    partial.set_partial(flags.data());
    EXPECT_EQ(partial.partial_rows.size(), 6u);
    EXPECT_TRUE(partial.fixed_rows.empty());
    full.lu();
    partial.lu_partial();
    std::vector<double> a(static_cast<std::size_t>(full.nonzeros())), p(a.size());
    full.save(a.data());
    partial.save(p.data());
    EXPECT_EQ(a, p);
}

TEST_F(Asmp, FixedVariableIsDecoupledAndSolvesToZero) {
    // Faults caught: a fixed variable's column left in the other rows (its old value leaks into
    // the reduced system), its right-hand side read from the wrong position under a permuted
    // numbering, or its solution left non-zero.
    const int n = 6;
    const dense a = mna6(1.3);
    for (int k : {2, 3, 5}) {
        SCOPED_TRACE("variable " + std::to_string(k));
        auto b = ordered_bsmp(n, mna6(), csScrambled);
        const int ext = csScrambled[static_cast<std::size_t>(k - 1)];
        // The ordering pairs this node's row and column (they keep their diagonal).
        asmp m;
        m.init(*b);
        ASSERT_TRUE(m.is_diagonal(ext));
        std::vector<double> ref = without(a, n, k);
        std::vector<double> br = rhs(n);
        std::vector<double> reduced_b;
        for (int i = 1; i <= n; ++i)
            if (i != k)
                reduced_b.push_back(br[static_cast<std::size_t>(i - 1)]);
        ASSERT_TRUE(dense_solve(n - 1, ref, reduced_b));

        // set_partial, lu_partial, solve_partial.
        load_values(m, n, a, csScrambled);
        m.state = matrix::Initial;
        std::vector<int> flags(n + 1, 0);
        flags[static_cast<std::size_t>(ext)] = 1;
        m.set_partial(flags.data());
        EXPECT_EQ(m.partial_rows.size(), static_cast<std::size_t>(n - 1));
        m.lu_partial();
        std::vector<double> v = to_external(br, csScrambled);
        m.solve_partial(v.data());
        std::vector<double> x = from_external(v, csScrambled);
        EXPECT_EQ(x[static_cast<std::size_t>(k - 1)], 0.0);
        x.erase(x.begin() + (k - 1));
        expect_close(x, reduced_b, 1e-12);

        // The same through lu(rows) and solve(b, rows).
        asmp other;
        other.init(*b);
        load_values(other, n, a, csScrambled);
        other.state = matrix::Initial;
        std::vector<int> fixed = {ext};
        other.lu(fixed);
        std::vector<double> w = to_external(br, csScrambled);
        other.solve(w.data(), fixed);
        std::vector<double> y = from_external(w, csScrambled);
        EXPECT_EQ(y[static_cast<std::size_t>(k - 1)], 0.0);
        y.erase(y.begin() + (k - 1));
        expect_close(y, reduced_b, 1e-12);
    }
}

TEST_F(Asmp, LuWithRightHandSideForwardEliminates) {
    // After lu(b), backward substitution of b alone must give the solution.
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    load_values(m, n, mna6(0.8), csScrambled);
    m.state = matrix::Initial;
    std::vector<double> v = to_external(rhs(n), csScrambled);
    CaptureStdout();
    m.lu(v.data());
    EXPECT_EQ(GetCapturedStdout(), ""); // trace lines only with the debug switch
    std::vector<int> starts(m.core->ASMProwHead + 1, m.core->ASMProwHead + 1 + n);
    ASMPbckSubBlock(m.core, starts.data(), n, v.data());
    std::vector<double> x(static_cast<std::size_t>(n) + 1);
    for (int j = 1; j <= n; ++j)
        x[static_cast<std::size_t>(m.core->ASMPcolMapOut[j])] = v[static_cast<std::size_t>(j)];
    std::vector<double> ref = rhs(n);
    ASSERT_TRUE(dense_solve(n, mna6(0.8), ref));
    expect_close(from_external(x, csScrambled), ref, 1e-12);
}

struct bordered_case {
    std::vector<int> perm;
    int k; // the unit entry of the bordering row, in the picture's numbering
    double corner;
    const char* why;
};

TEST_F(Asmp, BorderedPairMatchesADenseBorderedSolve) {
    // Faults caught: the bordering row's unit entry placed at the wrong internal position,
    // the corner's reduction using an unreduced column, the extra variable left out of the
    // back substitution.
    const int n = 6;
    const dense a = mna6(1.1);
    const std::vector<double> c = {0.3, -0.2, 0.0, 0.7, 0.1, 0.4};
    const bordered_case cases[] = {
        {{}, 3, 0.5, "identity numbering"},
        {csScrambled, 3, 0.5, "permuted numbering"},
        {csScrambled, 1, 0.0, "unit entry on the source node, zero corner"},
        {csScrambled, 6, 2.0, "unit entry on the branch current"}};
    for (const bordered_case& bc : cases) {
        SCOPED_TRACE(bc.why);
        // Dense reference of [A c; e_k' h].
        dense big(static_cast<std::size_t>((n + 1) * (n + 1)), 0.0);
        for (int r = 1; r <= n; ++r) {
            for (int q = 1; q <= n; ++q)
                big[static_cast<std::size_t>((r - 1) * (n + 1) + q - 1)] = at(a, n, r, q);
            big[static_cast<std::size_t>((r - 1) * (n + 1) + n)] =
                c[static_cast<std::size_t>(r - 1)];
        }
        big[static_cast<std::size_t>(n * (n + 1) + bc.k - 1)] = 1.0;
        big[static_cast<std::size_t>(n * (n + 1) + n)] = bc.corner;
        std::vector<double> ref = rhs(n);
        ref.push_back(0.9);
        ASSERT_TRUE(dense_solve(n + 1, big, ref));

        auto b = ordered_bsmp(n, mna6(), bc.perm);
        asmp m;
        m.init(*b);
        load_values(m, n, a, bc.perm);
        m.state = matrix::Initial;
        std::vector<double> col = to_external(c, bc.perm);
        col.push_back(0.0);
        m.lu(col.data());
        std::vector<double> rowv(static_cast<std::size_t>(n) + 2, 0.0);
        rowv[static_cast<std::size_t>(n) + 1] = bc.corner;
        int index = bc.perm.empty() ? bc.k : bc.perm[static_cast<std::size_t>(bc.k - 1)];
        m.lu(col.data(), rowv.data(), index);
        std::vector<double> v = to_external(rhs(n), bc.perm);
        double s = 0.9;
        m.solve(v.data(), s, col.data(), rowv.data(), index);
        std::vector<double> x = from_external(v, bc.perm);
        x.push_back(s);
        expect_close(x, ref, 1e-12);
    }
}

TEST_F(Asmp, TraceLinesOnlyWithTheDebugSwitch) {
    // A 1 x 1 system bordered by one variable: 2 x + s = 3, x = 2 (unit row on x, corner 0),
    // so x = 2 and s = -1.
    auto b = ordered_bsmp(1, {1});
    for (bool on : {false, true}) {
        SCOPED_TRACE(on ? "switch on" : "switch off");
        set_trace(on);
        asmp m;
        m.init(*b);
        load_values(m, 1, {2});
        m.state = matrix::Initial;
        std::vector<double> col = {0, 1, 0}, rowv = {0, 0, 0}, v = {0, 3};
        CaptureStdout();
        m.lu(col.data());
        int index = 1;
        m.lu(col.data(), rowv.data(), index);
        double s = 2;
        m.solve(v.data(), s, col.data(), rowv.data(), index);
        const std::string out = GetCapturedStdout();
        EXPECT_DOUBLE_EQ(v[1], 2.0);
        EXPECT_DOUBLE_EQ(s, -1.0);
        if (!on) {
            EXPECT_EQ(out, "");
            continue;
        }
        EXPECT_EQ(out, "1: 1\n"
                       "max_ind: original = 1, mapped = 1\n"
                       "lpRow = 1\n"
                       "loLastDiag = 0\n"
                       "loLastDiag = -0.5\n"
                       "col_1 = 1\n"
                       "row_1 = 0.5\n"
                       "dial_2 = -2\n"
                       "rhs(1) = 3\n"
                       "rhs(+1) = 2\n"
                       "sol(1) = 3\n"
                       "sol(+1) = -1\n"
                       "sol(1) = 2\n"
                       "sol(+1) = -1\n");
    }
}

TEST_F(Asmp, FindElementOutsideThePatternIsNull) {
    // The matrix is tridiagonal with no fill: (1, 3) is not stored.
    auto b = ordered_bsmp(3, {2, -1, 0, -1, 2, -1, 0, -1, 2});
    asmp m;
    m.init(*b);
    struct row {
        int r, c;
        bool found;
        const char* why;
    } rows[] = {{1, 1, true, "diagonal"},
                {2, 3, true, "off-diagonal in the pattern"},
                {1, 3, false, "outside the pattern"},
                {0, 1, false, "ground row"},
                {1, 0, false, "ground column"},
                {4, 1, false, "beyond the matrix"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(m.find_element(c.r, c.c, false) != nullptr, c.found);
    }
    // Writing through a found address changes the listing.
    const std::string path = temp_path("asmp_find.txt");
    *m.find_element(2, 3, true) = 42.0;
    m.dump_for_testing(path.c_str(), false);
    EXPECT_NE(read_file(path).find(" 42\n"), std::string::npos);
    asmp empty;
    EXPECT_EQ(empty.find_element(1, 1, false), nullptr);
}

TEST_F(Asmp, CopytoWritesValuesBackAtTheSamePositions) {
    // Fault caught: internal numbers passed to the Sparse matrix's external lookup.
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    const dense changed = mna6(4.0);
    load_values(m, n, changed, csScrambled);
    m.copyto(*b);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (at(changed, n, r, c) != 0.0) {
                double* p = b->find_element(csScrambled[static_cast<std::size_t>(r - 1)],
                                            csScrambled[static_cast<std::size_t>(c - 1)], false);
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(*p, at(changed, n, r, c)) << r << "," << c;
            }
}

TEST_F(Asmp, MultiplyNormAndPivotRatio) {
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    EXPECT_EQ(m.get_pivot(), 1.0);
    const dense a = mna6(2.0);
    load_values(m, n, a, csScrambled);
    m.state = matrix::Initial;
    // Infinity norm of the loaded matrix.
    double norm = 0;
    for (int r = 1; r <= n; ++r) {
        double sum = 0;
        for (int c = 1; c <= n; ++c)
            sum += std::fabs(at(a, n, r, c));
        norm = std::max(norm, sum);
    }
    EXPECT_DOUBLE_EQ(m.norm_inf(), norm);
    // y = A x in internal numbers.
    std::vector<double> x(n + 1), y(n + 1);
    for (int j = 1; j <= n; ++j)
        x[static_cast<std::size_t>(j)] = 0.5 + j;
    CaptureStdout();
    m.multiply_vector(x.data(), y.data());
    EXPECT_EQ(GetCapturedStdout(), "");
    for (int i = 1; i <= n; ++i) {
        double ref = 0;
        for (int j = 1; j <= n; ++j) {
            double* p = m.find_element(m.core->ASMProwMapOut[i], m.core->ASMPcolMapOut[j], false);
            if (p != nullptr)
                ref += *p * x[static_cast<std::size_t>(j)];
        }
        EXPECT_DOUBLE_EQ(y[static_cast<std::size_t>(i)], ref);
    }
    // The pivot ratio of the loaded matrix: the smallest diagonal over largest row entry.
    double ratio = 1.0;
    for (int i = 1; i <= n; ++i) {
        double g = 0;
        for (int k = m.core->ASMProwHead[i]; k < m.core->ASMPtarget[i]; ++k)
            g = std::max(g, std::fabs(m.core->ASMPvalue[k]));
        ratio = std::min(ratio, m.core->ASMPvalue[m.core->ASMPdiagPtr[i]] / g);
    }
    EXPECT_DOUBLE_EQ(m.get_pivot(), ratio);
    m.lu();
    CaptureStdout();
    m.multiply_vector(x.data(), y.data());
    EXPECT_EQ(GetCapturedStdout(),
              "ASMP matrix has been factorized. Multiply vector function is invalid.\n");
}

TEST_F(Asmp, ConditionEstimateBoundsTheTrueConditionNumber) {
    // Fault caught: the second solve fed a permuted vector, which keeps the bound but loses the
    // estimator's choice of signs (typically 25 times too small instead of 4).
    std::mt19937 rng(21);
    const int trials = 20;
    double log_ratio = 0;
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int n = 30;
        const dense a = random_circuit(26, 4, 70, rng);
        auto b = ordered_bsmp(n, a);
        ASSERT_NE(b, nullptr);
        asmp m;
        m.init(*b);
        load_values(m, n, a);
        m.state = matrix::Initial;
        const double norm = m.norm_inf();
        EXPECT_EQ(m.get_condition_number(norm), 0.0); // no factors yet
        m.lu();
        const double estimate = m.get_condition_number(norm);
        // The exact infinity-norm condition number from a dense inverse.
        std::vector<double> inv = a;
        std::vector<lapack_int> piv(static_cast<std::size_t>(n));
        ASSERT_EQ(LAPACKE_dgetrf(LAPACK_ROW_MAJOR, n, n, inv.data(), n, piv.data()), 0);
        ASSERT_EQ(LAPACKE_dgetri(LAPACK_ROW_MAJOR, n, inv.data(), n, piv.data()), 0);
        double inv_norm = 0;
        for (int r = 0; r < n; ++r) {
            double sum = 0;
            for (int c = 0; c < n; ++c)
                sum += std::fabs(inv[static_cast<std::size_t>(r * n + c)]);
            inv_norm = std::max(inv_norm, sum);
        }
        const double exact = norm * inv_norm;
        // A lower bound (|A^-1 y| / |y| for one y), of the right magnitude.
        EXPECT_LE(estimate, exact * (1 + 1e-9));
        EXPECT_GE(estimate, exact / 100);
        log_ratio += std::log(exact / estimate);
    }
    EXPECT_LT(std::exp(log_ratio / trials), 8.0);
}

TEST_F(Asmp, ReinitAfterANewOrderingMapsAgain) {
    // The Sparse matrix's records move at every ordering: init must rebuild from the current
    // frame, and addresses taken before are not reused.
    const int n = 6;
    auto b = ordered_bsmp(n, mna6(), csScrambled);
    asmp m;
    m.init(*b);
    const dense changed = mna6(0.2);
    b->clear();
    b->strip_fills();
    load_values(*b, n, changed, csScrambled);
    b->preorder();
    ASSERT_TRUE(b->reorder(1e-3, 0.0, 100, false));
    m.init(*b);
    expect_close(solve_with(m, rhs(n), csScrambled), solve_with(*b, rhs(n), csScrambled), 1e-12);
    load_values(m, n, changed, csScrambled);
    m.state = matrix::Initial;
    m.lu();
    std::vector<double> ref = rhs(n);
    ASSERT_TRUE(dense_solve(n, changed, ref));
    expect_close(solve_with(m, rhs(n), csScrambled), ref, 1e-12);
}

TEST_F(Asmp, EmptyObjectIsHarmless) {
    asmp m;
    EXPECT_EQ(m.rows(), 0);
    EXPECT_EQ(m.nonzeros(), 0);
    EXPECT_FALSE(m.is_diagonal(1));
    EXPECT_EQ(m.get_mem_usage(), sizeof(asmp));
    EXPECT_EQ(m.norm_inf(), 0.0);
    EXPECT_EQ(m.get_condition_number(1.0), 0.0);
    m.lu();
    std::vector<double> v = {0, 1};
    m.solve(v.data());
    EXPECT_EQ(v[1], 1.0);
    m.allocate_mem(3, 5);
    EXPECT_EQ(m.rows(), 4);
    EXPECT_EQ(m.nonzeros(), 6);
    EXPECT_GT(m.get_mem_usage(), sizeof(asmp));
    m.free_mem();
    EXPECT_EQ(m.core, nullptr);
}

TEST_F(Asmp, ListingsAndStructDumpAreExact) {
    // [[2, 1], [1, 2]]: factors L = [1 0; 0.5 1], U = [2 1; 0 1.5].
    auto b = ordered_bsmp(2, {2, 1, 1, 2});
    asmp m;
    m.init(*b);
    const std::string test_dump = temp_path("asmp_testing.txt");
    m.dump_for_testing(test_dump.c_str(), false);
    EXPECT_EQ(read_file(test_dump), "evGENERAL2 5 \n1 1 0.5\n1 2 1\n2 1 0.5\n2 2 0.666667\n");
    m.dump_for_testing(test_dump.c_str(), true);
    EXPECT_EQ(read_file(test_dump).size(),
              2 * std::string("evGENERAL2 5 \n1 1 0.5\n1 2 1\n2 1 0.5\n2 2 0.666667\n").size());

    const std::string matlab = temp_path("asmp_matlab.txt");
    m.print_matlab(matlab, false);
    const std::string listing =
        "\n     1       1     5.00000000000000e-01\n     1       2     1.00000000000000e+00"
        "\n     2       1     5.00000000000000e-01\n     2       2     6.66666666666667e-01\n\n";
    EXPECT_EQ(read_file(matlab), listing);
    m.print_for_test(matlab.c_str(), true);
    EXPECT_EQ(read_file(matlab), listing + listing);
    m.print_for_test(matlab.c_str(), false);
    EXPECT_EQ(read_file(matlab), listing);

    const std::string dump = temp_path("asmp_struct.txt");
    m.dump_asmp_struct(dump.c_str(), false);
    std::ostringstream want;
    want << "\nASMP struct: state= 3\nASMPsize= 2\nASMPnonZero= 5\n";
    auto lines = [&](const char* label, std::vector<double> v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            want << label << i << " ]= " << v[i] << "\n";
    };
    lines("ASMProwHead[ ", {0, 1, 3, 5, 0});
    lines("ASMPcolHead[ ", {0, 1, 2, 0});
    lines("ASMPdiagPtr[ ", {0, 1, 4, 0});
    lines("ASMPtargetRow[ ", {0, 0, 0, 0});
    lines("ASMPsource[ ", {0, 0, 3, 0});
    lines("ASMPtarget[ ", {1, 3, 5, 0});
    lines("ASMProwMapIn[ ", {0, 1, 2, 0});
    lines("ASMProwMapOut[ ", {0, 1, 2, 0});
    lines("ASMPcolMapIn[ ", {0, 1, 2, 0});
    lines("ASMPcolMapOut[ ", {0, 1, 2, 0});
    lines("ASMPvec[ ", {0, 0, 0, 0});
    lines("ASMPvecrs[ ", {0, 0, 0, 0});
    lines("ASMPcolNumber[ ", {0, 1, 2, 1, 2, 4}); // slot 5: the sentinel beyond the last element
    lines("ASMProwNumber[ ", {0, 1, 1, 2, 2, 4});
    lines("ASMPcolNext[ ", {0, 3, 4, 0, 0, 0});
    lines("ASMPvalue[ ", {0, 0.5, 1, 0.5, 1.0 / 1.5, 0});
    want
        << "ASMPbadi= 0\nASMPbadj= 0\nASMPlevelCode= 0\nASMPmode= 0\nASMP1stIBR= 0\nASMP1stGVS= 0\n"
           "ASMP1stIEQ= 1\nASMP1stXEQ= 0\nASMPtheEND= 0\nASMPlastEq= 3\n";
    EXPECT_EQ(read_file(dump), want.str());
}

} // namespace
} // namespace voltaic::matrix::test

namespace voltaic::matrix::test {
namespace {

// A compressed-row store of the picture's pattern (columns rising in each row), values 1.
ija store_of(int n, const dense& a, const std::vector<int>& perm = {}) {
    std::vector<std::vector<int>> cols(static_cast<std::size_t>(n) + 1);
    int count = 0;
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            if (at(a, n, r, c) != 0.0) {
                const int er = perm.empty() ? r : perm[static_cast<std::size_t>(r - 1)];
                const int ec = perm.empty() ? c : perm[static_cast<std::size_t>(c - 1)];
                cols[static_cast<std::size_t>(er)].push_back(ec);
                ++count;
            }
    ija s(n, count);
    s.size = static_cast<std::uint64_t>(n) + 1;
    int k = 0;
    for (int r = 1; r <= n; ++r) {
        std::sort(cols[static_cast<std::size_t>(r)].begin(),
                  cols[static_cast<std::size_t>(r)].end());
        for (int c : cols[static_cast<std::size_t>(r)]) {
            s.col_index[k] = c;
            s.values[k++] = 1.0;
        }
        s.row_starts[r] = k;
    }
    return s;
}

// The entries of s that do not point at the element m's own look-up gives now, or that m
// does not hold without the store counting them as unmapped.
int wrong_targets(ija& s, matrix& m) {
    int wrong = 0;
    int missing = 0;
    for (int r = 1; r <= s.rows; ++r)
        for (int k = s.row_starts[r - 1]; k < s.row_starts[r]; ++k) {
            double* const element = m.find_element(r, s.col_index[k], false);
            if (element == nullptr) {
                ++missing;
            } else if (s.targets[k] != element) {
                ++wrong;
            }
        }
    return wrong + (missing == s.get_unmapped() ? 0 : 1);
}

} // namespace

// A map onto a static-pattern matrix the store is already mapped onto keeps the targets; each
// row changes the core, the store's pattern or what the store was last mapped onto between
// two maps, and the second map must give the targets of the matrix as it is then.
TEST_F(Asmp, AStoreMappedAgainPointsIntoThePresentCore) {
    const int n = 6;
    const dense a = mna6();
    enum class step {
        none,
        new_core,
        fresh_core_then_init,
        other_matrix_between,
        store_refilled,
        store_rewritten_in_place,
        store_diagonal_fixed,
        matrix_replaced
    };
    const struct {
        step between;
        const char* what;
    } rows[] = {
        {step::none, "nothing changed"},
        {step::new_core, "a new ordering's core"},
        {step::fresh_core_then_init, "an empty core, then a new ordering's"},
        {step::other_matrix_between, "mapped onto the Sparse-based matrix in between"},
        {step::store_refilled, "the store copied from another pattern"},
        {step::store_rewritten_in_place, "the store's arrays rewritten by a copy-out"},
        {step::store_diagonal_fixed, "a diagonal inserted into the store"},
        {step::matrix_replaced, "another matrix made where the first one lay"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto b = ordered_bsmp(n, a);
        ASSERT_NE(b, nullptr);
        std::optional<asmp> m;
        m.emplace();
        m->init(*b);
        dense sparse_picture = a;
        // Without its (3,3) entry, which the diagonal step then puts back.
        sparse_picture[static_cast<std::size_t>(2 * n + 2)] = 0.0;
        ija s = store_of(n, row.between == step::store_diagonal_fixed ? sparse_picture : a);
        s.map(*m);
        ASSERT_EQ(wrong_targets(s, *m), 0);
        switch (row.between) {
        case step::none:
            break;
        case step::new_core: {
            auto other = ordered_bsmp(n, a, csScrambled);
            m->init(*other);
            break;
        }
        case step::fresh_core_then_init:
            m->allocate_mem(n, 1);
            m->init(*b);
            break;
        case step::other_matrix_between:
            s.map(*b);
            break;
        case step::store_refilled: {
            const ija other = store_of(n, a, csScrambled);
            s.copy(other);
            break;
        }
        case step::store_rewritten_in_place:
            // The copy-out writes the ordered pattern (fill-ins too) into the store's own arrays.
            s.allocate_mem(n, b->nonzeros());
            s.map(*m);
            b->copyto(s);
            break;
        case step::store_diagonal_fixed: {
            std::vector<int> diagonal = {3};
            s.fix_diag(diagonal, 1.0);
            break;
        }
        case step::matrix_replaced: {
            // In the freed one's very room: its core is another all the same.
            m.reset();
            m.emplace();
            auto other = ordered_bsmp(n, a, csScrambled);
            m->init(*other);
            break;
        }
        }
        s.map(*m);
        EXPECT_EQ(wrong_targets(s, *m), 0);
    }
}

} // namespace voltaic::matrix::test
