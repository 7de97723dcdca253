// The static-pattern LU in dependency levels: which patterns split, and that the parallel
// factorisation and solve give the serial factors and solutions bit for bit.
#include "../src/asmp_levels.h"

#include "asmp_fixtures.h"

#include "voltaic/matrix/asmp.h"
#include "voltaic/matrix/bsmp.h"

#include "osprey/slot_region.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace voltaic::matrix::test {
namespace {

struct entry {
    int row;
    int col;
    double value;
};

// A circuit matrix as a list of entries (duplicates add), numbered from 1.
struct circuit_matrix {
    int size = 0;
    std::vector<entry> entries;

    void add(int r, int c, double v) {
        if (r > 0 && c > 0)
            entries.push_back({r, c, v});
    }
    void conductance(int p, int q, double g) {
        add(p, p, g);
        add(q, q, g);
        add(p, q, -g);
        add(q, p, -g);
    }
    // A x - b at x (entry 0 unused), the largest magnitude.
    double residual(const std::vector<double>& x, const std::vector<double>& b) const {
        std::vector<double> r(b);
        for (const entry& e : entries)
            r[static_cast<std::size_t>(e.row)] -= e.value * x[static_cast<std::size_t>(e.col)];
        double worst = 0.0;
        for (std::size_t i = 1; i < r.size(); ++i)
            worst = std::fmax(worst, std::fabs(r[i]));
        return worst;
    }
};

// A bank of stages on one shared node 1 driven through a voltage source (branch row 2): each
// stage a junction conductance from node 1 to its inner node, a series resistance to its output
// node and a resistor with a capacitor's companion conductance to ground. dead_stage (0-based,
// -1 for none) has every value 0, so that its pivots are floored.
circuit_matrix bank(int stages, std::mt19937& rng, int dead_stage) {
    std::uniform_real_distribution<double> u(0.5, 2.0);
    circuit_matrix m;
    m.size = 2 + 2 * stages;
    m.add(1, 2, 1.0);
    m.add(2, 1, 1.0);
    for (int i = 0; i < stages; ++i) {
        const int inner = 3 + 2 * i;
        const int out = inner + 1;
        const double k = i == dead_stage ? 0.0 : 1.0;
        m.conductance(1, inner, k * 1e-3 * u(rng));
        m.conductance(inner, out, k * u(rng));
        m.add(out, out, k * (1e-3 + 0.1 * u(rng)));
    }
    return m;
}

// A bank as above whose shared node also feeds a block of hub nodes, each joined to every
// other: eliminated last, the block's long rows carry most of the factorisation's work.
// Two banks of one pattern (the second's dead_stage without values, -1 none) and a right-hand
// side: the first bank and the side from seed, the second from seed + 1.
struct bank_pair {
    circuit_matrix first, second;
    std::vector<double> b;
};

bank_pair make_bank_pair(unsigned seed, int dead_stage) {
    std::mt19937 rng(seed);
    circuit_matrix first = bank(12000, rng, -1);
    std::mt19937 rng2(seed + 1);
    circuit_matrix second = bank(12000, rng2, dead_stage);
    std::vector<double> b(static_cast<std::size_t>(first.size) + 1, 0.0);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (std::size_t i = 1; i < b.size(); ++i)
        b[i] = u(rng);
    return bank_pair{std::move(first), std::move(second), std::move(b)};
}

circuit_matrix bank_with_hub(int stages, int hub, std::mt19937& rng) {
    circuit_matrix m = bank(stages, rng, -1);
    const int first = m.size + 1;
    m.size += hub;
    for (int i = 0; i < hub; ++i) {
        m.conductance(1, first + i, 1e-3);
        for (int j = i + 1; j < hub; ++j)
            m.conductance(first + i, first + j, 1.0);
    }
    return m;
}

// A chain: each node joined to the next, every row depending on the one before.
circuit_matrix ladder(int nodes) {
    circuit_matrix m;
    m.size = nodes;
    for (int i = 1; i < nodes; ++i)
        m.conductance(i, i + 1, 1.0);
    for (int i = 1; i <= nodes; ++i)
        m.add(i, i, 1e-3);
    return m;
}

std::unique_ptr<bsmp> ordered(const circuit_matrix& m) {
    auto b = std::make_unique<bsmp>(true);
    for (const entry& e : m.entries)
        b->insert_element(e.row, e.col, 0.0);
    b->assemble();
    b->clear();
    for (const entry& e : m.entries)
        *b->find_element(e.row, e.col, false) += e.value;
    b->preorder();
    if (!b->reorder(1e-3, 0.0, 100, true))
        return nullptr;
    return b;
}

void load(asmp& a, const circuit_matrix& m) {
    a.clear();
    for (const entry& e : m.entries)
        *a.find_element(e.row, e.col, false) += e.value;
    a.state = matrix::Initial;
}

struct outcome {
    std::vector<double> factors;
    std::vector<double> x;
    // The right-hand side in internal row order as the solve kept it (ASMPvec).
    std::vector<double> kept;
    bool small_pivot = false;
};

// Runs f on a matrix ordered on m's values, inside an arena of the given thread count.
template <class F> void with_ordered(const circuit_matrix& m, int threads, F&& f) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
        auto sparse = ordered(m);
        ASSERT_NE(sparse, nullptr);
        asmp a;
        a.init(*sparse);
        f(a);
    });
}

// Loads m's values into the ordered matrix a, factors and solves for b.
outcome factor_once(asmp& a, const circuit_matrix& m, const std::vector<double>& b) {
    load(a, m);
    a.lu();
    outcome o;
    o.small_pivot = a.small_pivot;
    o.factors.resize(static_cast<std::size_t>(a.nonzeros()));
    a.save(o.factors.data());
    o.x = b;
    a.solve(o.x.data());
    o.kept.assign(a.core->ASMPvec + 1, a.core->ASMPvec + 1 + a.rows());
    return o;
}

// Orders on the first values, refactors the second (the Newton iterations' path) and solves.
outcome factor_and_solve(const circuit_matrix& first, const circuit_matrix& second,
                         const std::vector<double>& b, int threads) {
    outcome o;
    with_ordered(first, threads, [&](asmp& a) { o = factor_once(a, second, b); });
    return o;
}

bool same_bits(const outcome& x, const outcome& y) {
    return x.factors.size() == y.factors.size() && x.x.size() == y.x.size() &&
           std::memcmp(x.factors.data(), y.factors.data(), x.factors.size() * sizeof(double)) ==
               0 &&
           std::memcmp(x.x.data(), y.x.data(), x.x.size() * sizeof(double)) == 0 &&
           x.kept == y.kept && x.small_pivot == y.small_pivot;
}

// factor_and_solve with a thread region open around the factorisation and the solve; split
// tells whether the matrix solved in levels there, cleared whether a clear in the region left
// every value 0 afterwards, repeated whether the first values factored twice after the second
// ones, and then the second values twice, gave the factors and solutions of their first
// factorisations each time (the second time of each from the kept factors).
outcome factor_and_solve_held(const circuit_matrix& first, const circuit_matrix& second,
                              const std::vector<double>& b, int threads, bool& split, bool& cleared,
                              bool& repeated) {
    outcome o;
    with_ordered(first, threads, [&](asmp& a) {
        const osprey::slot_region region;
        split = a.solves_in_levels();
        o = factor_once(a, second, b);
        const outcome other = factor_once(a, first, b);
        const outcome other_kept = factor_once(a, first, b);
        const outcome back = factor_once(a, second, b);
        const outcome kept = factor_once(a, second, b);
        repeated = same_bits(other_kept, other) && same_bits(back, o) && same_bits(kept, o);
        a.clear();
        const double* val = a.core->ASMPvalue;
        cleared =
            std::all_of(val, val + a.core->ASMPnonZero + 1, [](double v) { return v == 0.0; });
    });
    return o;
}

bool worthwhile(const circuit_matrix& m, int threads) {
    bool answer = false;
    with_ordered(m, threads,
                 [&](asmp& a) { answer = asmp_detail::level_schedule(a.core).worthwhile(); });
    return answer;
}

// The levels from 16384 rows in wide levels on, so that banks of 12,000 stages run them.
class AsmpLevels : public ordering_options {
protected:
    void SetUp() override {
        ordering_options::SetUp();
        asmp_detail::glParallelRows = csTestParallelRows;
    }
    void TearDown() override { asmp_detail::glParallelRows = default_rows; }

    static constexpr std::size_t csTestParallelRows = 16384;
    const std::size_t default_rows = asmp_detail::glParallelRows;
};

TEST_F(AsmpLevels, BanksBelowTheDefaultRowCountStaySerial) {
    // Faults caught: the default threshold lowered back to where a bank of 10^4 stages (20,000
    // rows in wide levels) runs levels that lose to the serial solve; the test's own
    // threshold not reaching the schedule.
    std::mt19937 rng(3);
    const circuit_matrix wide = bank(12000, rng, -1);
    EXPECT_TRUE(worthwhile(wide, 4)) << "at the test's threshold";
    asmp_detail::glParallelRows = default_rows;
    EXPECT_FALSE(worthwhile(wide, 4)) << "about 24,000 rows in wide levels, below the default";
}

TEST_F(AsmpLevels, OnlyWideIndependentLevelsSplit) {
    // Faults caught: a chain split into pieces that wait on each other (or race), a bank left
    // serial, parallel pieces on one thread.
    std::mt19937 rng(3);
    const circuit_matrix wide = bank(12000, rng, -1);
    EXPECT_TRUE(worthwhile(wide, 4)) << "a bank of stages on four threads";
    EXPECT_FALSE(worthwhile(wide, 1)) << "one thread";
    EXPECT_FALSE(worthwhile(ladder(30000), 4)) << "a chain has one row per level";
    std::mt19937 small_rng(3);
    EXPECT_FALSE(worthwhile(bank(500, small_rng, -1), 4)) << "too few rows to pay";
    std::mt19937 hub_rng(3);
    EXPECT_FALSE(worthwhile(bank_with_hub(12000, 120, hub_rng), 4))
        << "most rows in wide levels, most of the work in the narrow ones after them";
}

std::size_t finished_in_forward(const circuit_matrix& m) {
    std::size_t rows = 0;
    with_ordered(m, 4, [&](asmp& a) {
        const asmp_detail::level_schedule levels(a.core);
        EXPECT_TRUE(levels.worthwhile());
        rows = levels.finished_in_forward();
    });
    return rows;
}

TEST_F(AsmpLevels, TheForwardPassFinishesTheRowsOfTheFirstBackwardLevelThatNoRowReads) {
    // A bank stage's output row has nothing right of its diagonal and is read by no row's
    // forward step: the forward pass finishes it. The shared node's source row has nothing
    // right of its diagonal either, but every stage reads it. Fault caught: a row that a
    // forward step reads finished first (its pivot here is 1, so only the count shows it).
    std::mt19937 rng(3);
    EXPECT_EQ(finished_in_forward(bank(12000, rng, -1)), 12000u);
}

TEST_F(AsmpLevels, ParallelFactorsAndSolutionsAreTheSerialOnes) {
    // Faults caught: a row factored or substituted before a row it reads (a wrong level), two
    // rows of a level sharing one work vector, a floored pivot lost in the join, rows left out,
    // the rows of the first level not taken in from b, the permuted b not kept.
    struct row {
        int dead_stage;
        const char* why;
    } rows[] = {{-1, "regular values"},
                {7777, "one stage without values: floored pivots in a parallel level"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const auto [first, second, b] = make_bank_pair(11, c.dead_stage);

        const outcome serial = factor_and_solve(first, second, b, 1);
        const outcome parallel = factor_and_solve(first, second, b, 4);
        ASSERT_EQ(serial.factors.size(), parallel.factors.size());
        EXPECT_EQ(std::memcmp(serial.factors.data(), parallel.factors.data(),
                              serial.factors.size() * sizeof(double)),
                  0);
        EXPECT_EQ(std::memcmp(serial.x.data(), parallel.x.data(), serial.x.size() * sizeof(double)),
                  0);
        EXPECT_EQ(serial.kept, parallel.kept) << "the right-hand side kept in internal order";
        EXPECT_EQ(serial.small_pivot, c.dead_stage >= 0);
        EXPECT_EQ(parallel.small_pivot, serial.small_pivot);
        if (c.dead_stage < 0) {
            EXPECT_LT(second.residual(parallel.x, b), 1e-9);
        }
    }
}

TEST_F(AsmpLevels, InsideARegionTheLevelsSplitOnFewerRowsWithTheSerialResults) {
    // Below the default row count a bank splits only while a thread region is open, and its
    // levels then go to the region's held threads in home ranges. Faults caught: a range of
    // rows taken at the wrong offset, left out or taken twice, a row before the rows it reads,
    // a part's share of the last wide level or its home range of the solution's gather cut
    // short, the permuted b not kept, a floored pivot lost, the levels split with one thread
    // (the region holds nothing) or without a region below the default, values left uncleared
    // by the region's clear, a range of the kept values or factors not copied in the region's
    // passes (stale factors taken back for values seen before).
    asmp_detail::glParallelRows = default_rows;
    struct row {
        int threads;
        int dead_stage;
        const char* why;
    } rows[] = {{1, -1, "one thread: no region, serial"},
                {2, -1, "two threads, 8 home ranges a level"},
                {3, 7777, "three threads, uneven ranges, a floored pivot"},
                {4, -1, "four threads"},
                {8, 7777, "eight threads, 32 ranges of about 375 rows, a floored pivot"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const auto [first, second, b] = make_bank_pair(31, c.dead_stage);
        EXPECT_FALSE(worthwhile(first, c.threads)) << "no region: serial at the default";
        const outcome serial = factor_and_solve(first, second, b, 1);
        bool split = false;
        bool cleared = false;
        bool repeated = false;
        const outcome held =
            factor_and_solve_held(first, second, b, c.threads, split, cleared, repeated);
        EXPECT_EQ(split, c.threads > 1);
        EXPECT_TRUE(cleared);
        EXPECT_TRUE(repeated);
        ASSERT_EQ(serial.factors.size(), held.factors.size());
        EXPECT_EQ(std::memcmp(serial.factors.data(), held.factors.data(),
                              serial.factors.size() * sizeof(double)),
                  0);
        EXPECT_EQ(std::memcmp(serial.x.data(), held.x.data(), serial.x.size() * sizeof(double)), 0);
        EXPECT_EQ(serial.kept, held.kept) << "the right-hand side kept in internal order";
        EXPECT_EQ(held.small_pivot, c.dead_stage >= 0);
        if (c.dead_stage < 0) {
            EXPECT_LT(second.residual(held.x, b), 1e-9);
        }
    }
}

TEST_F(AsmpLevels, ASolveFromBGivesTheInPlaceSolutionAndLeavesBAsItIs) {
    // Inside a region on one thread (no levels: the copy, then the serial solve) and on four
    // (the levels take each row in from b), b tested against a bound. Faults caught: a row of
    // the solution left unwritten (the solution vector is NaN before), b written, a row taken
    // in from the solution vector instead of b, the serial path's copy left out, the permuted b
    // not kept, a value beyond the bound or a NaN not found, a value at the bound or b[0] (never
    // read) taken as beyond.
    asmp_detail::glParallelRows = default_rows;
    const auto [first, second, b] = make_bank_pair(31, -1);
    const std::size_t n = b.size() - 1;
    // b's values lie in (-1, 1); the last is set to 1.
    struct bound_case {
        double bound;
        std::size_t at;
        double value;
        bool within;
    } cases[] = {{1.0, n, 1.0, true},
                 {1.0, 0, 1e300, true},
                 {0.999999, n, 1.0, false},
                 {1.0, 7, -1.5, false},
                 {1.0, n / 2, std::nan(""), false}};
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        with_ordered(first, threads, [&](asmp& a) {
            const osprey::slot_region region;
            EXPECT_EQ(a.solves_in_levels(), threads > 1);
            load(a, second);
            a.lu();
            for (const bound_case& c : cases) {
                SCOPED_TRACE(c.at);
                std::vector<double> from = b;
                from[n] = 1.0;
                from[c.at] = c.value;
                std::vector<double> in_place = from;
                a.solve(in_place.data());
                const std::vector<double> kept(a.core->ASMPvec + 1, a.core->ASMPvec + 1 + n);
                std::fill(a.core->ASMPvec + 1, a.core->ASMPvec + 1 + n, 0.0);
                std::vector<double> x(b.size(), std::nan(""));
                const std::vector<double> given = from;
                EXPECT_EQ(a.solve_from(from.data(), x.data(), c.bound), c.within);
                EXPECT_EQ(std::memcmp(from.data(), given.data(), b.size() * sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(x.data() + 1, in_place.data() + 1, n * sizeof(double)), 0);
                EXPECT_EQ(std::memcmp(a.core->ASMPvec + 1, kept.data(), n * sizeof(double)), 0);
            }
        });
    }
}

TEST_F(AsmpLevels, AFactorisationThatSolvesInItsOwnLoopsGivesTheFactorsAndSolutionOfLuAndSolve) {
    // lu_solve_from against lu() and solve_from(), inside a region (the factorisation in
    // levels then solves in its own loops on more than one thread), and both against one
    // thread. Faults caught: a part that solves its rows before it factors them or skips them,
    // a floored pivot lost, the permuted b not kept, the bound's verdict lost, the solve left
    // out where the factorisation did not take it (one thread).
    asmp_detail::glParallelRows = default_rows;
    struct row {
        int dead_stage;
        double bound;
        const char* why;
    } rows[] = {{-1, DBL_MAX, "every pivot as it is, b within"},
                {7777, 0.5, "a floored pivot, b beyond the bound"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const auto [first, second, b] = make_bank_pair(43, c.dead_stage);
        std::vector<outcome> separate;
        std::vector<outcome> together;
        std::vector<int> within;
        for (const int threads : {1, 2, 4, 8}) {
            with_ordered(first, threads, [&](asmp& a) {
                const osprey::slot_region region;
                a.set_factor_reuse(false);
                for (const bool fused : {false, true}) {
                    load(a, second);
                    outcome o;
                    o.x.assign(b.size(), std::nan(""));
                    bool ok = false;
                    if (fused) {
                        ok = a.lu_solve_from(b.data(), o.x.data(), c.bound);
                    } else {
                        a.lu();
                        ok = a.solve_from(b.data(), o.x.data(), c.bound);
                    }
                    within.push_back(ok ? 1 : 0);
                    o.small_pivot = a.small_pivot;
                    o.factors.resize(static_cast<std::size_t>(a.nonzeros()));
                    a.save(o.factors.data());
                    o.kept.assign(a.core->ASMPvec + 1, a.core->ASMPvec + 1 + a.rows());
                    o.x[0] = 0.0;
                    (fused ? together : separate).push_back(std::move(o));
                }
            });
        }
        for (std::size_t i = 0; i < separate.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(same_bits(separate[i], separate[0]));
            EXPECT_TRUE(same_bits(together[i], separate[0]));
            EXPECT_EQ(separate[0].small_pivot, c.dead_stage >= 0);
        }
        for (const int w : within)
            EXPECT_EQ(w, c.bound == DBL_MAX ? 1 : 0);
    }
}

TEST_F(AsmpLevels, ReleasedSpeedupsComeBackWithTheSameFactorsAndSolutions) {
    // The levels and the factor copies are given back while the owner does not factor (a
    // frequency sweep) and made again by the next lu() and solve(). Faults caught: a released
    // schedule still used (freed rows), a kept copy surviving the release and taken for values
    // it was not made from, the copies or levels never made again, the memory report counting
    // them (it counts the object, its partial-mode lists and the core only), a chain's levels
    // kept although they never pay.
    struct row {
        bool bank;
        int threads;
        const char* why;
    } rows[] = {{true, 4, "a bank on four threads: parallel levels and factor copies"},
                {false, 1, "a chain on one thread: factor copies only"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        std::mt19937 rng(21);
        const circuit_matrix first = c.bank ? bank(12000, rng, -1) : ladder(30000);
        std::mt19937 rng2(22);
        const circuit_matrix second = c.bank ? bank(12000, rng2, -1) : first;
        std::vector<double> b(static_cast<std::size_t>(first.size) + 1, 0.0);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (std::size_t i = 1; i < b.size(); ++i)
            b[i] = u(rng);
        const outcome fresh = factor_and_solve(first, second, b, c.threads);
        with_ordered(first, c.threads, [&](asmp& a) {
            const auto factor_solve = [&] { return factor_once(a, second, b); };
            const auto same = [&](const outcome& o) {
                ASSERT_EQ(o.factors.size(), fresh.factors.size());
                EXPECT_EQ(std::memcmp(o.factors.data(), fresh.factors.data(),
                                      o.factors.size() * sizeof(double)),
                          0);
                EXPECT_EQ(std::memcmp(o.x.data(), fresh.x.data(), o.x.size() * sizeof(double)), 0);
                EXPECT_EQ(o.small_pivot, fresh.small_pivot);
            };
            const std::uint64_t report =
                sizeof(asmp) + (a.partial_rows.capacity() + a.fixed_rows.capacity()) * sizeof(int) +
                static_cast<std::uint64_t>(ASMPgetMemUsage(a.core));
            same(factor_solve());
            same(factor_solve()); // the kept factors taken again
            const std::uint64_t held = a.speedup_bytes();
            const std::uint64_t copies =
                2 * sizeof(double) * static_cast<std::uint64_t>(a.nonzeros());
            EXPECT_GE(held, copies);
            // Levels that never run keep only their verdict, not a level per row.
            if (!c.bank) {
                EXPECT_LT(held, copies + 4096);
            }
            EXPECT_EQ(a.get_mem_usage(), report);
            a.release_speedups();
            EXPECT_EQ(a.speedup_bytes(), 0u);
            EXPECT_EQ(a.get_mem_usage(), report);
            // The values of the last lu() are the factors: a solve needs no refactorisation.
            std::vector<double> x = b;
            a.solve(x.data());
            EXPECT_EQ(std::memcmp(x.data(), fresh.x.data(), x.size() * sizeof(double)), 0);
            same(factor_solve());
            same(factor_solve());
            // Made again (the levels' work vectors depend on the threads that took part).
            EXPECT_GE(a.speedup_bytes(), copies);
            if (!c.bank) {
                EXPECT_EQ(a.speedup_bytes(), held);
            }
            EXPECT_EQ(a.get_mem_usage(), report);
        });
    }
}

struct core_deleter {
    void operator()(sASMPmatrix* m) const { ASMPfree(m); }
};
using core_ptr = std::unique_ptr<sASMPmatrix, core_deleter>;

// A lower triangular core of three forward levels of `width` rows each (rows 1..width,
// width+1..2 width, 2 width+1..3 width), identity maps, the diagonal last in each row: row
// width + i reads row first(i) of level 0 and row 2 width + i reads row second(i) of level 1
// and, when given, row third(i) of level 0 (i and the results from 1 to width).
template <class First, class Second, class Third>
core_ptr three_levels(int width, const First& first, const Second& second, const Third& third) {
    const int n = 3 * width;
    std::vector<std::vector<int>> lefts(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= width; ++i) {
        lefts[static_cast<std::size_t>(width + i)] = {first(i)};
        std::vector<int>& last = lefts[static_cast<std::size_t>(2 * width + i)];
        last = {width + second(i)};
        if (const int c = third(i); c != 0)
            last.push_back(c);
        std::sort(last.begin(), last.end());
    }
    int stored = 0;
    for (const std::vector<int>& l : lefts)
        stored += static_cast<int>(l.size());
    stored += n;
    core_ptr m(ASMPcreate(n + 1, stored + 1));
    int slot = 1;
    for (int r = 1; r <= n; ++r) {
        m->ASMProwHead[r] = slot;
        for (int c : lefts[static_cast<std::size_t>(r)]) {
            m->ASMProwNumber[slot] = r;
            m->ASMPcolNumber[slot] = c;
            m->ASMPvalue[slot++] = -0.25;
        }
        m->ASMProwNumber[slot] = r;
        m->ASMPcolNumber[slot] = r;
        m->ASMPdiagPtr[r] = slot;
        m->ASMPvalue[slot++] = 2.0;
        m->ASMProwMapIn[r] = m->ASMProwMapOut[r] = m->ASMPcolMapIn[r] = m->ASMPcolMapOut[r] = r;
    }
    ASMPinit(m.get());
    return m;
}

TEST(AsmpLevelsJoined, ALevelJoinsTheLevelsBeforeOnlyWhenItReadsTheirRowsInItsOwnParts) {
    // Faults caught: a level joined although one of its rows reads a row of the level before
    // in another part (that part may not be done yet), or a row two levels back in the same
    // run; the run not restarted after a level that does not join (its rows are all done
    // before the next loop); a level never joined; home ranges other than those of for_level.
    constexpr int csWidth = 6000;
    const auto none = [](int) { return 0; };
    const auto same = [](int i) { return i; };
    // Half a level away: another part for any part count above one.
    const auto across = [](int i) { return (i + csWidth / 2 - 1) % csWidth + 1; };
    // The next row: another part only at the end of each range.
    const auto next = [](int i) { return i % csWidth + 1; };
    struct row {
        core_ptr core;
        bool level1, level2;
        const char* why;
    } rows[] = {
        {three_levels(csWidth, same, same, none), true, true, "each stage reads its own rows"},
        {three_levels(csWidth, same, across, none), true, false, "level 2 reads level 1 across"},
        {three_levels(csWidth, same, same, across), true, false,
         "level 2 reads level 0 across, in the same run"},
        {three_levels(csWidth, across, same, across), false, true,
         "level 2 reads level 0 across, done before the run that starts at level 1"},
        {three_levels(csWidth, next, same, none), false, true,
         "the last row of each range of level 1 reads the next range"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const asmp_detail::level_schedule levels(c.core.get());
        for (const std::size_t parts : {8u, 12u, 32u}) {
            SCOPED_TRACE(parts);
            const std::vector<bool> joined = levels.joined_levels(c.core.get(), parts);
            ASSERT_EQ(joined.size(), 3u);
            EXPECT_FALSE(joined[0]);
            EXPECT_EQ(joined[1], c.level1);
            EXPECT_EQ(joined[2], c.level2);
        }
    }
}

// A factored core of a bank of `width` stages, identity maps: row 1 a source row (diagonal
// only, inverted pivot 0.5), stage i's inner row 1 + i reads row 1 and has its output row
// 1 + width + i right of its diagonal, the output row reads its inner row and has nothing
// right of its diagonal. Backward level 0 is the source row and the outputs (only the source
// row read by forward steps), level 1 the inner rows, the last wide one. With a shift, the
// inner row of stage i has the output row of stage i + shift (modulo width) right of its
// diagonal instead.
core_ptr factored_bank(int width, int shift = 0) {
    const int n = 1 + 2 * width;
    core_ptr m(ASMPcreate(n + 1, 1 + 3 * width + 2 * width + 1));
    int slot = 1;
    const auto put = [&](int r, int c, double v) {
        m->ASMProwNumber[slot] = r;
        m->ASMPcolNumber[slot] = c;
        if (c == r)
            m->ASMPdiagPtr[r] = slot;
        m->ASMPvalue[slot++] = v;
    };
    for (int r = 1; r <= n; ++r) {
        m->ASMProwHead[r] = slot;
        m->ASMProwMapIn[r] = m->ASMProwMapOut[r] = m->ASMPcolMapIn[r] = m->ASMPcolMapOut[r] = r;
        if (r == 1) {
            put(r, r, 0.5);
        } else if (r <= 1 + width) {
            put(r, 1, -0.25 - 1e-5 * r);
            put(r, r, 0.75);
            put(r, 2 + width + (r - 2 + shift) % width, -0.125);
        } else {
            put(r, r - width, -0.5);
            put(r, r, 0.625 + 1e-6 * r);
        }
    }
    ASMPinit(m.get());
    return m;
}

TEST(AsmpLevelsFinished, RowsFinishedByTheForwardPassAndTheRestOfTheirLevelSolveAsTheSerialSolve) {
    // Faults caught: a finished row without its pivot, the rest of backward level 0 (the
    // source row, pivot 2) left out or finished before the forward steps read it, the output
    // rows not finished (counted).
    constexpr int csWidth = 9000;
    const core_ptr core = factored_bank(csWidth);
    const asmp_detail::level_schedule levels(core.get());
    EXPECT_EQ(levels.finished_in_forward(), static_cast<std::size_t>(csWidth));
    std::vector<double> b(static_cast<std::size_t>(2 * csWidth) + 3, 0.0);
    for (std::size_t i = 1; i < b.size() - 1; ++i)
        b[i] = std::sin(0.37 * static_cast<double>(i)) + 1.5;
    std::vector<double> serial = b;
    ASMPsolve(core.get(), serial.data());
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::vector<double> split = b;
        tbb::task_arena arena(threads);
        arena.execute([&] {
            const osprey::slot_region region;
            levels.solve(core.get(), split.data(), split.data(), DBL_MAX);
        });
        EXPECT_EQ(std::memcmp(serial.data(), split.data(), serial.size() * sizeof(double)), 0);
    }
}

TEST(AsmpLevelsFinished, ASolveIntoItsOwnVectorTakesTheInnerRowsInTheForwardLoop) {
    // Factored in a region, a bank's inner rows (backward level 1, each reading only its own
    // stage's output row) take their backward step in the forward pass's loop when the solve
    // writes a vector of its own. Faults caught: a part's finished rows or inner rows not
    // mapped out (the solution starts as NaN), an inner row's backward step left out or taken
    // before its output row is done, the source row (the rest of level 0) left out, the plan
    // made for inner rows that read another part's output row (which may not be done yet),
    // home ranges other than the forward loop's (uneven on three threads). A shifted bank's
    // pattern lacks the fill of its factors, which does not matter here: both solves use the
    // same factored values.
    constexpr int csWidth = 9000;
    struct row {
        int threads;
        int shift;
        std::size_t taken;
        const char* why;
    } rows[] = {{2, 0, csWidth, "two threads, 8 home parts"},
                {3, 0, csWidth, "three threads, uneven ranges"},
                {4, 0, csWidth, "four threads"},
                {8, 0, csWidth, "eight threads, 32 parts"},
                {4, csWidth / 2, 0, "inner rows reading outputs half a bank away"},
                {8, 1, 0, "the last inner row of each part reads the next part's output"}};
    std::vector<double> b(static_cast<std::size_t>(2 * csWidth) + 2, 0.0);
    for (std::size_t i = 1; i < b.size(); ++i)
        b[i] = std::sin(0.37 * static_cast<double>(i)) + 1.5;
    for (const row& c : rows) {
        SCOPED_TRACE(c.why);
        const core_ptr core = factored_bank(csWidth, c.shift);
        asmp_detail::level_schedule levels(core.get());
        std::vector<double> x(b.size(), std::nan(""));
        std::size_t taken = 0;
        tbb::task_arena arena(c.threads);
        arena.execute([&] {
            const osprey::slot_region region;
            levels.factor(core.get(), 1e-12);
            taken = levels.backward_in_forward();
            EXPECT_TRUE(levels.solve(core.get(), b.data(), x.data(), DBL_MAX));
        });
        EXPECT_EQ(taken, c.taken);
        std::vector<double> serial = b;
        ASMPsolve(core.get(), serial.data());
        EXPECT_EQ(std::memcmp(serial.data() + 1, x.data() + 1, (b.size() - 1) * sizeof(double)), 0);
    }
}

} // namespace
} // namespace voltaic::matrix::test
