// Blocks for the slots of kept points whose pages a thread of the supply's own has written
// already. The thread that keeps points is the run's, in the middle of its analysis; its first
// write to each page of a fresh block would cost it a page fault (the kernel finding and zeroing
// the page), about a fifth of the default output's time on a long transient. The supply's thread
// takes those faults instead, some blocks ahead.
//
// It keeps one block ready per data file made to keep points, up to a bound: the data files of
// a set fill their blocks at the same pace, so they come for new ones together, one each. They
// come for their first ones at the set's first point, before any is ready: the fresh blocks
// they get then have their pages mapped by the thread ahead of the taker's writes (without
// writing to them), a stripe of each in turn, as every taker writes its block from the start.
//
// Blocks whose points were read for the last time come back to the thread, which unmaps them
// while the reader goes on: otherwise the process's exit tears their pages down after
// everything else.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace resdbapi::detail {

class block_supply {
public:
    // Blocks of block_slots slots (at least 1); at most most_ahead ready at a time. The thread
    // starts at the first taker expected.
    block_supply(std::size_t block_slots, std::size_t most_ahead);
    block_supply(block_supply const&) = delete;
    block_supply& operator=(block_supply const&) = delete;
    // Stops the thread; blocks handed out stay their takers'.
    ~block_supply();

    // A block: a ready one, else (none ready, none expected, or no thread) a fresh one; never
    // waits for the thread. Any thread may take.
    std::unique_ptr<std::uint64_t[]> take();
    // A taker to come (a data file that will keep points): one more block kept ready, up to
    // the bound; starts the thread.
    void expect_taker();
    // Takers that will come no more (their set is finished): the blocks ready beyond those
    // the others need are given back.
    void forget_takers(std::size_t n);
    // Blocks nobody reads any more, freed by the thread (here, without one).
    void give_back(std::vector<std::unique_ptr<std::uint64_t[]>> blocks);

    // How many takes found a block ready, and how many blocks the thread keeps ready.
    [[nodiscard]] std::size_t ready_takes() const;
    [[nodiscard]] std::size_t ahead() const;

private:
    void start();
    [[nodiscard]] std::size_t target() const { return std::min(expected_, most_ahead_); }
    void make_blocks();
    [[nodiscard]] std::unique_ptr<std::uint64_t[]> fresh() const;
    // Maps the next stripe of the first block handed out fresh that has pages left unmapped;
    // under the lock, released while mapping.
    void map_stripe(std::unique_lock<std::mutex>& lock);

    std::size_t const block_slots_;
    std::size_t const most_ahead_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<std::uint64_t[]>> ready_;
    std::vector<std::unique_ptr<std::uint64_t[]>> given_back_;
    // Blocks handed out fresh whose pages are still to be mapped: the next byte to map, the
    // end. A block given back meanwhile leaves at most a mapping of pages nobody reads.
    struct unmapped {
        std::uintptr_t next;
        std::uintptr_t end;
    };
    std::vector<unmapped> unmapped_;
    std::size_t unmapped_next_ = 0;
    bool maps_ = true;
    std::size_t expected_ = 0;
    std::size_t ready_takes_ = 0;
    bool started_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace resdbapi::detail
