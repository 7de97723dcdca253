#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Loops of many sizes one after the other, among them more parts than the held tasks take
// (which run without them) and fewer parts than threads, so that a task late for one loop
// meets the next.
std::vector<std::size_t> const csPartCounts = {32, 1, 0, 7, 3, 100, 5000, 32, 2, 64, 33};

// The parts of one loop of `parts` run on the region's tasks: each exactly once, and each has
// ended when the loop returns.
void expect_each_part_once(std::size_t parts, std::set<std::thread::id>* ran_on = nullptr) {
    std::vector<std::atomic<int>> runs(parts);
    std::vector<std::atomic<bool>> ended(parts);
    std::mutex guard;
    osprey::for_each_slot_part(parts, [&](std::size_t p) {
        runs[p].fetch_add(1);
        if (ran_on != nullptr) {
            std::lock_guard<std::mutex> lock(guard);
            ran_on->insert(std::this_thread::get_id());
        }
        ended[p].store(true);
    });
    for (std::size_t p = 0; p < parts; ++p) {
        ASSERT_EQ(runs[p].load(), 1) << "part " << p << " of " << parts;
        ASSERT_TRUE(ended[p].load()) << "part " << p << " of " << parts;
    }
}

} // namespace

// Inside a region every loop runs each part once, for any part and thread counts; with one
// thread nothing but the calling thread runs them.
TEST(slot_region, every_part_of_every_loop_runs_once) {
    for (int const threads : {1, 2, 4, 8}) {
        SCOPED_TRACE(threads);
        ::tbb::task_arena arena(threads);
        arena.execute([&] {
            std::set<std::thread::id> ran_on;
            {
                osprey::slot_region const region;
                EXPECT_EQ(osprey::slot_region::is_open_here(), threads > 1);
                for (int round = 0; round < 50; ++round)
                    for (std::size_t const parts : csPartCounts)
                        expect_each_part_once(parts, &ran_on);
            }
            EXPECT_FALSE(osprey::slot_region::is_open_here());
            if (threads == 1) {
                EXPECT_EQ(ran_on, std::set<std::thread::id>{std::this_thread::get_id()});
            }
        });
    }
}

// The loops whose parts go in order to whichever thread comes run each part once too.
TEST(slot_region, loops_without_homes_run_every_part_once) {
    for (int const threads : {2, 8}) {
        SCOPED_TRACE(threads);
        ::tbb::task_arena arena(threads);
        arena.execute([&] {
            osprey::slot_region const region;
            for (int round = 0; round < 50; ++round)
                for (std::size_t const parts : csPartCounts) {
                    osprey::slot_region* const open =
                        osprey::slot_region::for_loop(parts, osprey::slot_thread_count());
                    ASSERT_NE(open, nullptr);
                    std::vector<std::atomic<int>> runs(parts);
                    std::vector<std::atomic<int>>* const counts = &runs;
                    open->run(
                        parts,
                        [](void const* with, std::size_t p) {
                            using counts_type = std::vector<std::atomic<int>>* const;
                            (**static_cast<counts_type*>(with))[p].fetch_add(1);
                        },
                        &counts, false);
                    for (std::size_t p = 0; p < parts; ++p)
                        ASSERT_EQ(runs[p].load(), 1) << "part " << p << " of " << parts;
                    expect_each_part_once(parts);
                }
        });
    }
}

// A loop inside a part, and a region opened inside a region, run as they would without one.
TEST(slot_region, loops_in_parts_and_inner_regions_run_without_it) {
    ::tbb::task_arena arena(4);
    arena.execute([&] {
        osprey::slot_region const region;
        std::vector<std::atomic<int>> runs(16 * 9);
        osprey::for_each_slot_part(16, [&](std::size_t p) {
            EXPECT_FALSE(osprey::slot_region::is_open_here());
            osprey::for_each_slot_part(9, [&](std::size_t q) { runs[p * 9 + q].fetch_add(1); });
        });
        for (std::size_t k = 0; k < runs.size(); ++k)
            ASSERT_EQ(runs[k].load(), 1) << k;
        {
            osprey::slot_region const inner;
            expect_each_part_once(32);
        }
        EXPECT_TRUE(osprey::slot_region::is_open_here()) << "the inner region left it open";
        expect_each_part_once(32);
    });
}

// A part that throws: the loop ends after its other parts (none twice), the exception reaches
// the caller, and the region goes on with the next loop; thrown out of the region, it ends the
// region on the way.
TEST(slot_region, a_part_that_throws_ends_its_loop_on_the_caller) {
    for (int const threads : {1, 4, 8}) {
        SCOPED_TRACE(threads);
        ::tbb::task_arena arena(threads);
        arena.execute([&] {
            for (std::size_t const thrower : {std::size_t{0}, std::size_t{5}, std::size_t{31}}) {
                SCOPED_TRACE(thrower);
                osprey::slot_region const region;
                std::vector<std::atomic<int>> runs(32);
                EXPECT_THROW(osprey::for_each_slot_part(32,
                                                        [&](std::size_t p) {
                                                            runs[p].fetch_add(1);
                                                            if (p == thrower)
                                                                throw std::runtime_error("part");
                                                        }),
                             std::runtime_error);
                EXPECT_EQ(runs[thrower].load(), 1);
                for (std::size_t p = 0; p < runs.size(); ++p)
                    ASSERT_LE(runs[p].load(), 1) << p;
                expect_each_part_once(32);
            }
            try {
                osprey::slot_region const region;
                osprey::for_each_slot_part(32, [](std::size_t p) {
                    if (p == 7)
                        throw std::logic_error("out of the region");
                });
                ADD_FAILURE() << "no throw";
            } catch (std::logic_error const& e) {
                EXPECT_STREQ(e.what(), "out of the region");
            }
            EXPECT_FALSE(osprey::slot_region::is_open_here());
            expect_each_part_once(32);
        });
    }
}

// Held tasks that waited past the limit between two loops have gone back to the scheduler; the
// next loops ask for them anew and still run every part once.
TEST(slot_region, loops_after_a_wait_past_the_limit_run_every_part_once) {
    ::tbb::task_arena arena(4);
    arena.execute([&] {
        osprey::slot_region const region(true, std::chrono::microseconds{20});
        for (int round = 0; round < 20; ++round) {
            std::this_thread::sleep_for(std::chrono::microseconds{500});
            expect_each_part_once(16);
            expect_each_part_once(16);
        }
    });
}

// A region not wanted opens nothing.
TEST(slot_region, a_region_not_wanted_stays_closed) {
    ::tbb::task_arena arena(4);
    arena.execute([&] {
        osprey::slot_region const region(false);
        EXPECT_FALSE(osprey::slot_region::is_open_here());
        expect_each_part_once(16);
    });
}

// A home thread held up inside the first part of its run leaves the rest of the run to the
// others, which take it once the run's count has stood still for a while. The part held up
// waits for the rest (with a bound, so that a loop that never finishes fails instead of
// hanging); it is held up only on its home thread, where no one else can be waiting inside it.
TEST(slot_region, the_rest_of_a_run_held_up_at_home_is_taken_by_the_others) {
    std::size_t constexpr threads = 4;
    std::size_t constexpr parts = 16;
    std::size_t constexpr first = parts / threads; // the first part of run 1
    ::tbb::task_arena arena(static_cast<int>(threads));
    arena.execute([&] {
        osprey::slot_region const region;
        // Rounds until the home thread of run 1 has been held up a few times: the arena's
        // threads may take a while to come at first.
        int held_up = 0;
        auto const enough = std::chrono::steady_clock::now() + std::chrono::seconds{20};
        for (int round = 0; held_up < 5 && std::chrono::steady_clock::now() < enough; ++round) {
            std::vector<std::atomic<int>> runs(parts);
            std::atomic<int> rest{0};
            bool gave_up = false;
            osprey::for_each_slot_part(parts, [&](std::size_t p) {
                runs[p].fetch_add(1);
                if (p > first && p < 2 * first)
                    rest.fetch_add(1);
                if (p != first || ::tbb::this_task_arena::current_thread_index() != 1)
                    return;
                ++held_up;
                auto const bound = std::chrono::steady_clock::now() + std::chrono::seconds{10};
                while (rest.load() < static_cast<int>(first) - 1 && !gave_up)
                    gave_up = std::chrono::steady_clock::now() > bound;
            });
            ASSERT_FALSE(gave_up) << "round " << round;
            for (std::size_t p = 0; p < parts; ++p)
                ASSERT_EQ(runs[p].load(), 1) << "part " << p;
        }
        EXPECT_GT(held_up, 0);
    });
}
