// The threads of a frequency point: the count by the work, the arena that holds a point's
// parallel walks to it, and the point's solve still run once on the analysis thread.
#include "voltaic/smallsignal/point_threads.h"

#include <gtest/gtest.h>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using voltaic::analysis::point_threads;

// The count is work divided by grain, rounded down, then held between 1 and what is available:
// 20000 / 4096 gives 4, and 115000 / 4096 = 28 is cut to 8.
TEST(point_threads, the_count_gives_every_thread_a_grain_within_what_is_available) {
    struct row {
        std::uint64_t work;
        std::uint64_t grain;
        int available;
        int expected;
    };
    // A work of 2^62 gives a quotient of 2^50, which has to be limited before it is narrowed to
    // int, where its low 32 bits are zero. A grain of 0 takes every available thread, even with no
    // work.
    for (row const r :
         {row{0, 4096, 8, 1}, row{4095, 4096, 8, 1}, row{8191, 4096, 8, 1}, row{8192, 4096, 8, 2},
          row{11500, 4096, 8, 2}, row{20000, 4096, 8, 4}, row{115000, 4096, 8, 8},
          row{1ULL << 62, 4096, 8, 8}, row{115000, 4096, 1, 1}, row{115000, 4096, 0, 1},
          row{10, 0, 6, 6}, row{0, 0, 3, 3}})
        EXPECT_EQ(point_threads::count_for(r.work, r.grain, r.available), r.expected)
            << r.work << " / " << r.grain << " on " << r.available;
}

// The distinct threads a parallel loop of many small pieces runs on inside `p`.
std::size_t threads_used(point_threads& p) {
    // The pieces run at the same time, so inserting into the set needs the lock.
    std::mutex lock;
    std::set<std::thread::id> seen;
    p.run([&] {
        tbb::parallel_for(0, 20000, [&](int) {
            // The volatile sum keeps the loop from being optimised away, so the pieces last long
            // enough for other threads to join.
            volatile double spin = 0.0;
            for (int k = 0; k < 200; ++k)
                spin = spin + k;
            std::lock_guard<std::mutex> guard(lock);
            seen.insert(std::this_thread::get_id());
        });
        return true;
    });
    // No lock is needed here, because run returns only after the parallel loop has ended.
    return seen.size();
}

TEST(point_threads, fewer_threads_than_available_hold_the_parallel_walks_to_them) {
    // The limit lasts as long as this object, so it has to stay in scope for the whole test.
    tbb::global_control const limit(tbb::global_control::max_allowed_parallelism, 4);
    int const available = point_threads::available_threads();
    ASSERT_GE(available, 1);
    ASSERT_LE(available, 4);
    // With fewer than 3 threads, a choice of 2 would not be below what is available.
    if (available < 3)
        GTEST_SKIP() << "fewer than 3 hardware threads";

    point_threads two;
    two.choose(2);
    EXPECT_EQ(two.threads(), 2);
    int inside = 0;
    two.run([&] {
        inside = tbb::this_task_arena::max_concurrency();
        return true;
    });
    EXPECT_EQ(inside, 2);
    // Only an upper bound, since TBB does not promise that a second worker joins in.
    EXPECT_LE(threads_used(two), 2U);

    point_threads one;
    one.choose(1);
    EXPECT_EQ(threads_used(one), 1U);

    // As many as there are: the caller's own arena, as without a choice.
    point_threads all;
    all.choose(available + 3);
    all.run([&] {
        inside = tbb::this_task_arena::max_concurrency();
        return true;
    });
    EXPECT_EQ(inside, tbb::this_task_arena::max_concurrency());
}

// The same object is run with both outcomes and then with a throwing solve, so no run may depend
// on the one before. 1000 asks for more threads than the machine is likely to have.
TEST(point_threads, the_solve_runs_once_on_the_calling_thread_and_its_outcome_is_kept) {
    std::thread::id const caller = std::this_thread::get_id();
    for (int const threads : {1, 2, 1000}) {
        point_threads p;
        EXPECT_FALSE(p.chosen());
        p.choose(threads);
        EXPECT_TRUE(p.chosen());
        for (bool const outcome : {true, false}) {
            std::atomic<int> calls{0};
            // A default id equals that of no running thread, so a solve that never ran cannot pass
            // as one on the caller.
            std::thread::id ran_on;
            EXPECT_EQ(p.run([&] {
                ++calls;
                ran_on = std::this_thread::get_id();
                return outcome;
            }),
                      outcome)
                << threads;
            EXPECT_EQ(calls.load(), 1);
            EXPECT_EQ(ran_on, caller) << threads;
        }
        // The exception has to reach the caller through run. The return type is written out
        // because a body that only throws would be deduced as void.
        EXPECT_THROW(p.run([]() -> bool { throw std::runtime_error("solve failed"); }),
                     std::runtime_error);
    }
}

// A later choice replaces the earlier one, and each is raised to 1 on its own.
TEST(point_threads, a_count_below_one_is_one) {
    point_threads p;
    p.choose(0);
    EXPECT_EQ(p.threads(), 1);
    p.choose(-3);
    EXPECT_EQ(p.threads(), 1);
}

} // namespace
