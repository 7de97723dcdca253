// The supply of blocks for kept points: every block is its taker's own and whole, whether the
// supply's thread made it ready (with every page mapped) or the taker got a fresh one, and the
// supply keeps no more ready than it expects takers, up to its bound.
#include "../src/block_supply.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using resdbapi::detail::block_ptr;
using resdbapi::detail::block_supply;

constexpr std::size_t csSlots = 1u << 16;

// Fills a block with a pattern of its number; true when the pattern reads back.
bool fill_and_check(std::uint64_t* block, std::uint64_t number) {
    for (std::size_t k = 0; k < csSlots; ++k)
        block[k] = number * csSlots + k;
    for (std::size_t k = 0; k < csSlots; ++k)
        if (block[k] != number * csSlots + k)
            return false;
    return true;
}

// Whether every page of the block is in memory (mapped), before anyone here wrote to it.
bool all_pages_resident(std::uint64_t const* block) {
    auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const begin = reinterpret_cast<std::uintptr_t>(block) / page * page;
    auto const end = reinterpret_cast<std::uintptr_t>(block + csSlots);
    std::vector<unsigned char> resident((end - begin + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0)
        return false;
    return std::all_of(resident.begin(), resident.end(),
                       [](unsigned char r) { return (r & 1) != 0; });
}

// Takes n blocks, waiting a little after each fresh one (the thread is behind); for the
// blocks that came ready, whether all their pages were mapped when taken.
std::vector<block_ptr> take_ready(block_supply& supply, std::size_t n,
                                  std::size_t& ready_unmapped) {
    std::vector<block_ptr> taken;
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (taken.size() < n && std::chrono::steady_clock::now() < until) {
        std::size_t const before = supply.ready_takes();
        taken.push_back(supply.take());
        if (supply.ready_takes() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        else if (!all_pages_resident(taken.back().get()))
            ++ready_unmapped;
    }
    return taken;
}

} // namespace

TEST(resdb_block_supply, blocks_are_whole_distinct_and_outlive_the_supply) {
    std::vector<block_ptr> taken;
    {
        block_supply supply(csSlots, 4);
        for (int k = 0; k < 6; ++k)
            supply.expect_taker();
        EXPECT_EQ(supply.ahead(), 4u);
        std::size_t ready_unmapped = 0;
        taken = take_ready(supply, 12, ready_unmapped);
        ASSERT_EQ(taken.size(), 12u);
        EXPECT_GT(supply.ready_takes(), 0u) << "the thread never made a block ready";
        EXPECT_EQ(ready_unmapped, 0u) << "ready blocks with pages not yet mapped";
        for (int k = 0; k < 40; ++k)
            taken.push_back(supply.take());
        EXPECT_EQ(supply.ahead(), 4u);
        // Takers that come no more: fewer kept ready, and none once every taker is gone.
        supply.forget_takers(3);
        EXPECT_EQ(supply.ahead(), 3u);
        supply.forget_takers(10);
        EXPECT_EQ(supply.ahead(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::size_t const ready = supply.ready_takes();
        for (int k = 0; k < 5; ++k)
            taken.push_back(supply.take());
        EXPECT_EQ(supply.ready_takes(), ready) << "blocks still ready after every taker left";
    }
    std::set<std::uint64_t const*> distinct;
    for (std::size_t b = 0; b < taken.size(); ++b) {
        distinct.insert(taken[b].get());
        EXPECT_TRUE(fill_and_check(taken[b].get(), b)) << "block " << b;
    }
    EXPECT_EQ(distinct.size(), taken.size());
    for (std::size_t b = 0; b < taken.size(); ++b)
        EXPECT_EQ(taken[b][csSlots - 1], b * csSlots + csSlots - 1);
}

TEST(resdb_block_supply, takers_on_several_threads_get_blocks_of_their_own) {
    block_supply supply(csSlots, 8);
    constexpr int csThreads = 4;
    constexpr int csEach = 30;
    for (int t = 0; t < csThreads; ++t)
        supply.expect_taker();
    std::vector<std::vector<block_ptr>> taken(csThreads);
    std::vector<bool> whole(csThreads, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < csThreads; ++t)
        threads.emplace_back([&, t] {
            for (int k = 0; k < csEach; ++k) {
                taken[t].push_back(supply.take());
                if (!fill_and_check(taken[t].back().get(), t * csEach + k))
                    whole[t] = false;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    for (std::thread& t : threads)
        t.join();
    std::set<std::uint64_t const*> distinct;
    for (int t = 0; t < csThreads; ++t) {
        EXPECT_TRUE(whole[t]) << "thread " << t;
        for (int k = 0; k < csEach; ++k) {
            distinct.insert(taken[t][k].get());
            EXPECT_EQ(taken[t][k][7], static_cast<std::uint64_t>(t * csEach + k) * csSlots + 7);
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(csThreads * csEach));
    EXPECT_EQ(supply.ahead(), 4u);
}

TEST(resdb_block_supply, without_takers_expected_every_block_is_fresh) {
    block_supply supply(csSlots, 64);
    std::vector<block_ptr> taken;
    for (int k = 0; k < 20; ++k) {
        taken.push_back(supply.take());
        EXPECT_TRUE(fill_and_check(taken.back().get(), k));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(supply.ahead(), 0u);
    EXPECT_EQ(supply.ready_takes(), 0u);
}

// Would catch: fresh blocks handed out while none is ready left for their takers to map page by
// page, or mapped by writing to them (a taker writes its block meanwhile).
TEST(resdb_block_supply, fresh_blocks_get_their_pages_mapped_under_the_takers_writes) {
    block_supply supply(csSlots, 0); // keeps none ready: every take is fresh
    supply.expect_taker();
    std::vector<block_ptr> taken;
    std::size_t const half = csSlots / 2;
    for (std::uint64_t b = 0; b < 6; ++b) {
        taken.push_back(supply.take());
        for (std::size_t k = 0; k < half; ++k)
            taken.back()[k] = b * csSlots + k;
    }
    EXPECT_EQ(supply.ready_takes(), 0u);
    // The second halves, which nobody here touched, come to be mapped by the supply's thread.
    auto second_halves_mapped = [&] {
        auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        for (auto const& block : taken) {
            auto const begin =
                (reinterpret_cast<std::uintptr_t>(block.get() + half) + page - 1) / page * page;
            auto const end = reinterpret_cast<std::uintptr_t>(block.get() + csSlots) / page * page;
            std::vector<unsigned char> resident((end - begin) / page);
            if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0)
                return false;
            if (!std::all_of(resident.begin(), resident.end(),
                             [](unsigned char r) { return (r & 1) != 0; }))
                return false;
        }
        return true;
    };
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!second_halves_mapped() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(second_halves_mapped()) << "fresh blocks' pages left unmapped";
    for (std::uint64_t b = 0; b < taken.size(); ++b) {
        bool kept = true;
        for (std::size_t k = 0; k < half; ++k)
            kept = kept && taken[b][k] == b * csSlots + k;
        EXPECT_TRUE(kept) << "block " << b << " changed under its taker";
        EXPECT_TRUE(fill_and_check(taken[b].get(), b));
    }
}

namespace {

// Whether any page of the block is still mapped (an unmapped range fails with ENOMEM).
bool still_mapped(std::uint64_t const* block) {
    auto const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((csSlots * sizeof(std::uint64_t) + page - 1) / page);
    for (std::size_t p = 0; p < resident.size(); ++p)
        if (mincore(const_cast<std::uint64_t*>(block) + p * page / sizeof(std::uint64_t), page,
                    resident.data()) == 0)
            return true;
    return false;
}

// Whether any page of block number b still holds what fill_and_check wrote there. A range the
// supply unmapped may be mapped again at once by someone else (the sanitizers' allocator does),
// which mincore cannot tell from a block left mapped; its contents can. The words are read
// through the kernel, which fails on an unmapped page where a load would fault.
bool still_ours(std::uint64_t const* block, std::uint64_t number) {
    auto const page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t const words = page / sizeof(std::uint64_t);
    for (std::size_t k = 0; k < csSlots; k += words) {
        std::uint64_t word = 0;
        iovec local{&word, sizeof word};
        iovec remote{const_cast<std::uint64_t*>(block + k), sizeof word};
        if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) ==
            static_cast<ssize_t>(sizeof word)) {
            if (word == number * csSlots + k)
                return true;
        } else if (errno != EFAULT) {
            // A machine that refuses the call itself (a container's filter): mincore alone.
            return still_mapped(block);
        }
    }
    return false;
}

} // namespace

// Would catch: blocks given back unmapped as one range from the lowest to the highest (taking a
// block still in use between them), a run of adjacent ones only partly unmapped, blocks given
// back left mapped, or the last ones held when every block is back.
TEST(resdb_block_supply, blocks_given_back_are_unmapped_and_their_neighbours_kept) {
    // The thread holds 8 MiB of blocks given back before it unmaps them.
    constexpr std::size_t csBatch = 8 * 1024 * 1024 / (csSlots * sizeof(std::uint64_t));
    // None kept ready: a block the thread maps meanwhile could take the place of one unmapped.
    block_supply supply(csSlots, 0);
    supply.expect_taker();
    std::vector<block_ptr> taken;
    for (std::size_t k = 0; k < csBatch + 8; ++k)
        taken.push_back(supply.take());
    std::sort(taken.begin(), taken.end(), [](block_ptr const& a, block_ptr const& b) {
        return std::less<std::uint64_t*>()(a.get(), b.get());
    });
    // Five blocks side by side (the supply maps each on its own; the kernel puts mappings made
    // one after the other next to each other).
    std::size_t first = 0;
    std::size_t run = 1;
    for (std::size_t b = 1; b < taken.size() && run < 5; ++b) {
        if (taken[b].get() == taken[b - 1].get() + csSlots) {
            ++run;
        } else {
            first = b;
            run = 1;
        }
    }
    ASSERT_EQ(run, 5u) << "no five blocks side by side";
    for (std::size_t b = 0; b < taken.size(); ++b)
        ASSERT_TRUE(fill_and_check(taken[b].get(), b));
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Gives the blocks back at once; true when they are all unmapped.
    auto back = [&](std::vector<std::size_t> const& numbers) {
        std::vector<std::uint64_t const*> at;
        std::vector<block_ptr> blocks;
        for (std::size_t b : numbers) {
            at.push_back(taken[b].get());
            blocks.push_back(std::move(taken[b]));
        }
        supply.give_back(std::move(blocks));
        auto any_mapped = [&] {
            for (std::size_t i = 0; i < at.size(); ++i)
                if (still_ours(at[i], numbers[i]))
                    return true;
            return false;
        };
        while (any_mapped() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !any_mapped();
    };
    // A batch: the first two of the five, the fourth, and others away from them.
    std::vector<std::size_t> some{first, first + 1, first + 3};
    for (std::size_t b = 0; some.size() < csBatch; ++b)
        if (b + 1 < first || b > first + 5)
            some.push_back(b);
    EXPECT_TRUE(back(some)) << "blocks given back still mapped";
    std::vector<std::size_t> rest;
    for (std::size_t b = 0; b < taken.size(); ++b)
        if (taken[b] != nullptr) {
            rest.push_back(b);
            ASSERT_TRUE(still_mapped(taken[b].get())) << "block " << b << " unmapped";
            bool kept = true;
            for (std::size_t k = 0; k < csSlots; ++k)
                kept = kept && taken[b][k] == b * csSlots + k;
            EXPECT_TRUE(kept) << "block " << b << " changed";
        }
    // The rest, fewer than a batch: every block is back.
    ASSERT_LT(rest.size(), csBatch);
    EXPECT_TRUE(back(rest)) << "the last blocks given back still mapped";
}

// Would catch: takers that come before their blocks are ready mapping fresh ones themselves,
// where the thread had mapped one ahead for each taker expected.
TEST(resdb_block_supply, takers_before_their_blocks_are_ready_map_none_themselves) {
    // Blocks of 16 MiB, slow to make ready: the takes below come while the thread writes them.
    constexpr std::size_t csBig = csSlots * 32;
    constexpr std::size_t csTakers = 6;
    block_supply supply(csBig, 8);
    for (std::size_t k = 0; k < csTakers; ++k)
        supply.expect_taker();
    // All but the one the thread may be making ready meanwhile (out of the count until it is).
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (supply.mapped_ahead() + 1 < csTakers && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_GE(supply.mapped_ahead() + 1, csTakers);
    // One fewer again: the thread may take one more to make ready after the count was seen.
    std::vector<block_ptr> taken;
    for (std::size_t k = 0; k + 2 < csTakers; ++k)
        taken.push_back(supply.take());
    EXPECT_EQ(supply.own_maps(), 0u);
    // With none expected, a take maps its own.
    supply.forget_takers(csTakers);
    taken.push_back(supply.take());
    EXPECT_EQ(supply.own_maps(), 1u);
    std::set<std::uint64_t const*> distinct;
    for (std::size_t b = 0; b < taken.size(); ++b) {
        distinct.insert(taken[b].get());
        EXPECT_TRUE(fill_and_check(taken[b].get(), b)) << "block " << b;
        taken[b][csBig - 1] = b;
        EXPECT_EQ(taken[b][csBig - 1], b);
    }
    EXPECT_EQ(distinct.size(), taken.size());
}
