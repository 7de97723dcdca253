// The Newton checks' vector scans on vectors long enough to run in pieces on several threads,
// against what the serial loops give: a bad value in any piece is seen, ties keep the first
// index, a NaN never leads; and a node checker's tolerances over a long shuffled list.
#include "parallel_scan.h"

#include "voltaic/newton/node_checker.h"

#include "osprey/slot_region.h"

#include <granite/util/vector.h>

#include <gtest/gtest.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace scan = voltaic::newton::scan_detail;

constexpr std::size_t csLong = 100000; // many pieces
constexpr double csNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double csInf = std::numeric_limits<double>::infinity();

std::vector<double> ramp(std::size_t n) {
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = (i % 2 == 0 ? 1.0 : -1.0) * 1e-3 * static_cast<double>(i % 1000);
    return v;
}

// Equal bits (a NaN equals only the same NaN).
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class ParallelScan : public ::testing::Test {
protected:
    tbb::global_control threads{tbb::global_control::max_allowed_parallelism, 4};
};

TEST_F(ParallelScan, AllWithinAndNormSeeABadValueInAnyPiece) {
    struct row {
        std::size_t n;
        std::size_t at; // where the value goes (n: nowhere)
        double value;
        bool within;
        char const* why;
    };
    double const bound = 0.999;
    row const rows[] = {
        {csLong, csLong, 0.0, true, "all below the bound"},
        {csLong, 0, -0.999, true, "at the bound counts as within"},
        {csLong, csLong - 1, csNaN, false, "a NaN in the last piece"},
        {csLong, csLong / 2 + 7, -csInf, false, "an infinity in a middle piece"},
        {csLong, 3, 1.5, false, "too large in the first piece"},
        {100, 50, csNaN, false, "a short vector, serially"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> v = ramp(r.n);
        if (r.at < r.n)
            v[r.at] = r.value;
        EXPECT_EQ(scan::all_within(v.data(), v.size(), bound), r.within);
        // The same value in either of two vectors scanned together, and in the sum of an
        // update added in the same pass, which adds every element whatever it finds.
        std::vector<double> const clean = ramp(r.n);
        EXPECT_EQ(scan::both_within(clean.data(), v.data(), r.n, bound), r.within);
        EXPECT_EQ(scan::both_within(v.data(), clean.data(), r.n, bound), r.within);
        std::vector<double> sum(r.n, 0.0);
        EXPECT_EQ(scan::add_both_within(sum.data(), v.data(), clean.data(), r.n, bound), r.within);
        EXPECT_TRUE(std::equal(sum.begin(), sum.end(), v.begin(), [](double a, double b) {
            return a == b || (std::isnan(a) && std::isnan(b));
        }));
        std::vector<double> added = clean;
        EXPECT_EQ(scan::add_both_within(added.data(), std::vector<double>(r.n, 0.0).data(),
                                        v.data(), r.n, bound),
                  r.within);
        // The right-hand side's half scanned apart (a thread beside the solve) and the update
        // added with the solution's half: the same decision, wherever the bad value lies, and
        // every element added.
        std::vector<double> half_sum(r.n, 0.0);
        EXPECT_EQ(scan::add_within(half_sum.data(), v.data(), r.n, bound), r.within);
        EXPECT_TRUE(std::equal(half_sum.begin(), half_sum.end(), v.begin(), [](double a, double b) {
            return a == b || (std::isnan(a) && std::isnan(b));
        }));
        EXPECT_EQ(scan::all_within_serially(v.data(), r.n, bound), r.within);
        for (bool const bad_in_rhs : {false, true}) {
            std::vector<double> const& x_from = bad_in_rhs ? clean : v;
            std::vector<double> const& rhs = bad_in_rhs ? v : clean;
            std::vector<double> fused = x_from;
            std::vector<double> apart = x_from;
            std::vector<double> const update = ramp(r.n);
            bool const one_pass =
                scan::add_both_within(fused.data(), update.data(), rhs.data(), r.n, bound);
            bool const rhs_ok = scan::all_within_serially(rhs.data(), r.n, bound);
            bool const x_ok = scan::add_within(apart.data(), update.data(), r.n, bound);
            EXPECT_EQ(x_ok && rhs_ok, one_pass) << bad_in_rhs;
            EXPECT_TRUE(std::equal(
                fused.begin(), fused.end(), apart.begin(),
                [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }))
                << bad_in_rhs;
        }
        double const serial = granite::util::vector::norm_inf(v.data(), v.size());
        double const pieces = scan::norm_inf(v.data(), v.size());
        if (std::isnan(serial))
            EXPECT_TRUE(std::isnan(pieces));
        else
            EXPECT_EQ(pieces, serial);
        // The update's norm found by the adding pass is norm_inf's, and the sums are the same.
        for (bool const both : {false, true}) {
            std::vector<double> with_norm(r.n, 0.0);
            double norm = -1.0;
            bool const within =
                both ? scan::add_both_within(with_norm.data(), v.data(), clean.data(), r.n, bound,
                                             &norm)
                     : scan::add_within(with_norm.data(), v.data(), r.n, bound, &norm);
            EXPECT_EQ(within, r.within) << both;
            EXPECT_TRUE(same_bits(norm, pieces)) << both << ": " << norm << " " << pieces;
            EXPECT_TRUE(std::equal(with_norm.begin(), with_norm.end(), half_sum.begin(), same_bits))
                << both;
        }
    }
}

TEST_F(ParallelScan, TheUpdatesNormFromItsPassIsNormInfsWhereverTheValuesLie) {
    // Two values placed in the update: the largest magnitude, or of NaNs the first, as
    // norm_inf's serial scan stops at it (its sign tells which one came out).
    struct row {
        std::size_t n;
        std::size_t first_at;
        double first;
        std::size_t second_at;
        double second;
        char const* why;
    };
    row const rows[] = {
        {csLong, 5000, -csNaN, csLong - 10, csNaN, "NaNs in far pieces: the first"},
        {csLong, 5000, csNaN, csLong - 10, -csNaN, "the same, signs swapped"},
        {csLong, csLong / 2 + 10, -csNaN, csLong / 2 + 20, csNaN, "NaNs in one piece"},
        {csLong, 3, -2.0, csLong - 1, 2.5, "the largest in the last piece"},
        {csLong, 3, -3.0, csLong - 1, 2.5, "the largest in the first piece, negative"},
        {csLong, 7, csInf, csLong / 2, csNaN, "an infinity before a NaN"},
        {100, 10, -csNaN, 50, csNaN, "a short vector, serially"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> update = ramp(r.n);
        update[r.first_at] = r.first;
        update[r.second_at] = r.second;
        double const expected = scan::norm_inf(update.data(), r.n);
        if (std::isnan(r.first)) {
            EXPECT_EQ(std::signbit(expected), std::signbit(r.first)) << "the reference itself";
        }
        for (bool const both : {false, true}) {
            std::vector<double> x = ramp(r.n);
            std::vector<double> const other(r.n, 0.0);
            double norm = -1.0;
            if (both)
                scan::add_both_within(x.data(), update.data(), other.data(), r.n, 1e6, &norm);
            else
                scan::add_within(x.data(), update.data(), r.n, 1e6, &norm);
            EXPECT_TRUE(same_bits(norm, expected)) << both << ": " << norm << " " << expected;
        }
    }
}

TEST_F(ParallelScan, TheWorstEntryIsTheFirstLargestRatio) {
    std::vector<double> ratio(csLong, 0.25);
    std::vector<double> error(csLong, 1.0);
    auto const entry = [&](std::size_t k, double& r, double& e) {
        if (k % 1000 == 999)
            return false; // skipped entries never count
        r = ratio[k];
        e = error[k];
        return true;
    };
    auto expect = [&](std::size_t index, double largest_error) {
        auto const w = scan::find_worst(csLong, entry);
        EXPECT_TRUE(w.found);
        EXPECT_EQ(w.index, index);
        EXPECT_EQ(w.ratio, ratio[index]);
        EXPECT_EQ(w.error, largest_error);
    };
    expect(0, 1.0);
    // Equal largest ratios in three pieces: the first wins; a NaN ratio or error never does.
    ratio[70001] = ratio[30002] = ratio[90003] = 4.0;
    ratio[10] = csNaN;
    error[20] = csNaN;
    error[80000] = 2.5;
    expect(30002, 2.5);
    // A larger ratio at a skipped entry is not seen.
    ratio[5999] = 9.0;
    expect(30002, 2.5);
    // No positive ratio: nothing found.
    std::fill(ratio.begin(), ratio.end(), 0.0);
    auto const none = scan::find_worst(csLong, entry);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.error, 2.5);
}

TEST_F(ParallelScan, NodeCheckerToleranceOverALongShuffledList) {
    std::uint64_t const n = 60000;
    std::vector<std::uint64_t> listed(n);
    std::iota(listed.begin(), listed.end(), 1);
    std::shuffle(listed.begin(), listed.end(), std::mt19937(7));
    std::vector<std::uint64_t> const unlisted(listed.end() - 100, listed.end());
    listed.resize(n - 100); // some equations are not listed
    std::vector<double> v(n + 1);
    for (std::uint64_t i = 0; i <= n; ++i)
        v[i] = std::sin(static_cast<double>(i)) * static_cast<double>(i % 97);
    v[listed.back()] = 500.0; // the global reference, last in the list
    for (char const* mode : {"pointlocal", "alllocal", "sigglobal"}) {
        SCOPED_TRACE(mode);
        voltaic::solver::node_checker c(n);
        c.resize_list(listed.size());
        for (auto i : listed)
            c.add_node(i);
        c.set_reference_mode(mode);
        c.set_tolerances(1e-6, 1e-3);
        c.tolerance_cap = 1e9;
        c.global_ceiling = 1e4;
        std::vector<double> first(v.size(), 0.0);
        for (std::size_t i = 0; i < v.size(); ++i)
            first[i] = 2.0 * v[i];
        c.update_reference(first.data());
        c.update_reference(v.data());
        for (auto i : listed) {
            double reference = std::fabs(v[i]);
            if (std::string(mode) == "alllocal")
                reference = std::fabs(first[i]); // the larger of the two
            if (std::string(mode) == "sigglobal")
                reference = 1000.0; // 2 * 500 seen first
            ASSERT_DOUBLE_EQ(c.tolerance[i], 1e-3 * reference + 1e-6) << "node " << i;
        }
        EXPECT_EQ(c.tolerance[0], 0.0);
        for (auto i : unlisted)
            ASSERT_EQ(c.tolerance[i], 0.0) << "unlisted " << i;
    }
}

TEST_F(ParallelScan, FindFirstIsTheSerialFirstHitInAnyPiece) {
    struct row {
        std::size_t begin;
        std::vector<std::size_t> hits;
        std::size_t expected;
        char const* why;
    };
    row const rows[] = {
        {0, {}, csLong, "no hit: the end"},
        {0, {5, 70000}, 5, "a hit in the serial stretch ends the scan there"},
        {0, {99999, 40000, 40001, 81234}, 40000, "several pieces hit: the lowest wins"},
        {0, {csLong - 1}, csLong - 1, "only the last entry"},
        {30000, {29999, 60000}, 60000, "hits before the start do not count"},
        {csLong - 10, {csLong - 3}, csLong - 3, "a short range, serially"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<char> hit(csLong, 0);
        for (auto h : r.hits)
            hit[h] = 1;
        EXPECT_EQ(scan::find_first(r.begin, csLong, [&hit](std::size_t i) { return hit[i] != 0; }),
                  r.expected);
    }
}

TEST_F(ParallelScan, RotatingScanOfALongListFindsTheSerialFailure) {
    // The scan from the cursor to the end and then from the front, over pieces: the first
    // failure in that order, with the cursor and the failure history the serial scan leaves.
    std::uint64_t const n = csLong;
    voltaic::solver::node_checker c(n);
    c.resize_list(n);
    for (std::uint64_t i = n; i >= 1; --i)
        c.add_node(i); // list position p holds node n - p
    c.set_tolerances(1.0, 0.0);
    std::vector<double> const zero(n + 1, 0.0);
    c.update_reference(zero.data());
    auto node_at = [n](std::uint64_t p) { return n - p; };
    struct row {
        std::vector<std::uint64_t> failing_positions;
        std::uint64_t node; // 0: none fails
        std::uint64_t cursor;
        char const* why;
    };
    row const rows[] = {
        {{70000, 90000}, node_at(70000), 70000, "from the front: the first of two failures far in"},
        {{20000, 80000},
         node_at(80000),
         80000,
         "from the cursor at 70000: 80000 comes before the wrap"},
        {{20000, 50000}, node_at(20000), 20000, "nothing after the cursor: the wrap finds 20000"},
        {{}, 0, 20000, "everything passes: the cursor stays"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> y(n + 1, 0.0);
        for (auto p : r.failing_positions)
            y[node_at(p)] = 2.0;
        EXPECT_EQ(c.scan_rotating(y.data(), 1.0), r.node);
        EXPECT_EQ(c.cursor, r.cursor);
        if (r.node != 0) {
            EXPECT_EQ(c.last_failed[0], r.node);
        }
    }
}

TEST_F(ParallelScan, RenewingWhileScanningDecidesAsTheTwoPasses) {
    // A long descending list, tolerances renewed from one vector or two and the rotating scan
    // in one pass of pieces, against update_reference and scan_rotating on a twin: the same
    // tolerances, failing node, cursor and failure history, the cap reached on some nodes.
    std::uint64_t const n = csLong;
    auto const make = [n] {
        voltaic::solver::node_checker c(n);
        c.resize_list(n);
        for (std::uint64_t i = n; i >= 1; --i)
            c.add_node(i); // list position p holds node n - p
        c.set_reference_mode("pointlocal");
        c.set_tolerances(1e-3, 1e-2);
        c.tolerance_cap = 0.4;
        return c;
    };
    std::vector<double> v(n + 1), w(n + 1);
    for (std::uint64_t i = 0; i <= n; ++i) {
        v[i] = (i % 3 == 0 ? -1.0 : 1.0) * 1e-3 * static_cast<double>(i % 5000);
        w[i] = (i % 7 == 0 ? 2.0 : -0.5) * v[i] + 1e-4;
    }
    struct row {
        std::vector<std::uint64_t> failing_nodes;
        std::uint64_t cursor;
        bool two;
        char const* why;
    };
    row const rows[] = {
        {{}, 0, false, "nothing fails"},
        {{n - 70000, n - 90000}, 0, false, "from the front: the first far in"},
        {{n - 20000, n - 80000}, 70000, true, "from the cursor: before the wrap"},
        {{n - 20000, n - 50000}, 60000, false, "only before the cursor: the wrap"},
        {{n - 10000, n - 60000}, 60000, false, "at the cursor itself, before the wrap"},
        {{n - 5, n - 99000}, 99990, true, "the cursor near the end"},
        {{1, n}, 500, true, "both ends of the list"},
    };
    for (auto const& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<double> y(n + 1, 1e-4);
        for (auto i : r.failing_nodes)
            y[i] = i % 2 == 0 ? 5.0 : -5.0;
        voltaic::solver::node_checker twin = make();
        voltaic::solver::node_checker fused = make();
        twin.cursor = fused.cursor = r.cursor;
        if (r.two)
            twin.update_reference(v.data(), w.data());
        else
            twin.update_reference(v.data());
        std::uint64_t const expected = twin.scan_rotating(y.data(), 1.0);
        ASSERT_TRUE(fused.point_local());
        EXPECT_EQ(
            fused.renew_and_scan_rotating(v.data(), r.two ? w.data() : nullptr, y.data(), 1.0),
            expected);
        EXPECT_EQ(fused.cursor, twin.cursor);
        EXPECT_EQ(fused.last_failed, twin.last_failed);
        EXPECT_EQ(fused.tolerance, twin.tolerance);
    }
}

TEST_F(ParallelScan, CopyAllCopiesEverySpanWholeWhereverThePiecesFall) {
    // Lengths that end inside pieces, on a piece's edge and at zero, laid end to end past
    // the parallel length; then the same spans too short for pieces. Copied by copy_all, and
    // range by range (the home ranges of a caller's own pass, last first).
    struct way {
        std::size_t scale;
        bool by_ranges;
    };
    for (way const w : {way{1, false}, way{1000, false}, way{1, true}, way{1000, true}}) {
        std::size_t const scale = w.scale;
        SCOPED_TRACE(scale);
        SCOPED_TRACE(w.by_ranges);
        std::vector<std::size_t> const lengths = {
            0, 7 * scan::csGrain / scale + 3,      0, 0, scan::csGrain / scale, 1, 40000 / scale,
            0, scan::csParallelLength / scale + 11};
        std::vector<std::vector<double>> sources;
        std::vector<std::vector<double>> dests;
        std::vector<scan::copy_span> spans;
        double value = 0.5;
        for (std::size_t n : lengths) {
            std::vector<double> src(n);
            for (double& v : src) {
                v = value;
                value += 1.0;
            }
            sources.push_back(std::move(src));
            // One slot more than copied, which must keep its value.
            dests.emplace_back(n + 1, -1.0);
        }
        for (std::size_t k = 0; k < lengths.size(); ++k)
            spans.push_back({sources[k].data(), lengths[k], dests[k].data()});
        if (w.by_ranges) {
            std::size_t const total = scan::spans_length(spans);
            EXPECT_EQ(total, std::accumulate(lengths.begin(), lengths.end(), std::size_t{0}));
            std::size_t const parts = osprey::slot_part_count();
            for (std::size_t p = parts; p-- > 0;)
                scan::copy_spans_range(spans, osprey::slot_range_start(p, parts, total),
                                       osprey::slot_range_start(p + 1, parts, total));
        } else {
            scan::copy_all(spans);
        }
        for (std::size_t k = 0; k < lengths.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(std::equal(sources[k].begin(), sources[k].end(), dests[k].begin()));
            EXPECT_EQ(dests[k].back(), -1.0);
        }
    }
}

// The two steps run once each, in order, on the calling thread, and the side job once, while
// the others are held, and the hold ends with them, also when a step throws: here the held
// threads wait without a limit, so a hold that is not released hangs. In the arena whose slots
// are all kept for calling threads no worker takes the held task: it stays with the caller,
// which runs it after the steps.
TEST_F(ParallelScan, HoldingThreadsRunsTheStepsOnceAndThenLetsTheOthersGo) {
    constexpr std::chrono::microseconds csForever = std::chrono::hours(1);
    tbb::task_arena with_workers(4);
    tbb::task_arena without_workers(4, 4);
    for (tbb::task_arena* arena : {&with_workers, &without_workers}) {
        arena->execute([csForever] {
            std::thread::id const caller = std::this_thread::get_id();
            for (std::size_t const n : {std::size_t{10}, csLong}) {
                for (int round = 0; round < 40; ++round) {
                    std::string order;
                    bool on_caller = true;
                    std::atomic<long> sum(0);
                    auto const step = [&](char name) {
                        order += name;
                        on_caller = on_caller && std::this_thread::get_id() == caller;
                        tbb::parallel_for(
                            tbb::blocked_range<long>(0, 64, 1),
                            [&sum](tbb::blocked_range<long> const& r) {
                                for (long i = r.begin(); i < r.end(); ++i)
                                    sum += i;
                            },
                            tbb::simple_partitioner());
                    };
                    std::atomic<int> sides(0);
                    scan::holding_threads(
                        n, [&step] { step('a'); }, [&step] { step('b'); }, [&sides] { ++sides; },
                        csForever);
                    EXPECT_EQ(order, "ab") << n;
                    EXPECT_EQ(sides.load(), 1) << n;
                    EXPECT_TRUE(on_caller) << n;
                    EXPECT_EQ(sum.load(), 2 * (64 * 63 / 2)) << n;
                }
                // A step that fails ends the hold too, and the next ones run.
                int after = 0;
                EXPECT_THROW(scan::holding_threads(
                                 n, [] { throw std::runtime_error("first failed"); },
                                 [&after] { ++after; }, [] {}, csForever),
                             std::runtime_error);
                EXPECT_EQ(after, 0) << n;
                EXPECT_THROW(scan::holding_threads(
                                 n, [&after] { ++after; },
                                 [] { throw std::runtime_error("second failed"); }, [] {},
                                 csForever),
                             std::runtime_error);
                scan::holding_threads(
                    n, [&after] { ++after; }, [&after] { ++after; }, [] {}, csForever);
                EXPECT_EQ(after, 3) << n;
            }
        });
    }
}

// Inside a region the held tasks keep the threads: the hold runs its steps in order on the
// calling thread and side() once (on a held task, or after the steps on the caller), also
// when a step throws; the stolen and home passes cover every element once. Also in the arena
// whose slots are all kept for calling threads (no worker takes a held task there).
TEST_F(ParallelScan, InsideARegionTheHoldAndThePassesRunEachPieceOnce) {
    tbb::task_arena with_workers(4);
    tbb::task_arena without_workers(4, 4);
    for (tbb::task_arena* arena : {&with_workers, &without_workers}) {
        arena->execute([] {
            std::thread::id const caller = std::this_thread::get_id();
            osprey::slot_region const region;
            for (int round = 0; round < 20; ++round) {
                std::string order;
                bool on_caller = true;
                auto const step = [&](char name) {
                    order += name;
                    on_caller = on_caller && std::this_thread::get_id() == caller;
                };
                std::atomic<int> sides(0);
                scan::holding_threads(
                    csLong, [&step] { step('a'); }, [&step] { step('b'); }, [&sides] { ++sides; },
                    std::chrono::hours(1));
                EXPECT_EQ(order, "ab");
                EXPECT_TRUE(on_caller);
                EXPECT_EQ(sides.load(), 1);
                EXPECT_THROW(scan::holding_threads(
                                 csLong, [] { throw std::runtime_error("first failed"); },
                                 [&step] { step('c'); }, [&sides] { ++sides; }),
                             std::runtime_error);
                EXPECT_EQ(order, "ab");
                EXPECT_EQ(sides.load(), 2);
                std::vector<std::atomic<int>> stolen(csLong);
                std::vector<std::atomic<int>> home(csLong);
                scan::for_each_stolen_piece(csLong, [&stolen](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        ++stolen[i];
                });
                scan::for_each_piece(csLong, [&home](std::size_t begin, std::size_t end) {
                    for (std::size_t i = begin; i < end; ++i)
                        ++home[i];
                });
                for (std::size_t i = 0; i < csLong; ++i) {
                    ASSERT_EQ(stolen[i].load(), 1) << i;
                    ASSERT_EQ(home[i].load(), 1) << i;
                }
            }
        });
    }
}

} // namespace
