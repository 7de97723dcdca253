// Blocks for the slots of kept points whose pages a thread of the supply's own has written
// already. The thread that keeps points is the run's, in the middle of its analysis; its first
// write to each page of a fresh block would cost it a page fault (the kernel finding and zeroing
// the page), about a fifth of the default output's time on a long transient. The supply's thread
// takes those faults instead, some blocks ahead.
//
// It keeps one block ready per data file made to keep points, up to a bound: the data files of
// a set fill their blocks at the same pace, so they come for new ones together, one each. They
// come for their first ones at the set's first point, often before all are ready. So the
// thread first maps a fresh block for each taker expected (a few microseconds each), then makes
// them ready one by one: a taker's own mapping call there would wait milliseconds on the
// address space's lock while the thread writes pages. A fresh block handed
// out has its pages mapped by the thread ahead of the taker's writes (without writing to them), a
// stripe of each in turn, as every taker writes its block from the start.
//
// Blocks whose points were read for the last time come back to the thread, which unmaps them
// while the reader goes on: otherwise the process's exit tears their pages down after
// everything else. So do the blocks kept ready when the takers leave (a block ready per data
// file at the end of every set), instead of being torn down by the thread that ends the set.
// The supply maps its blocks itself, so that the thread unmaps blocks that lie side by side in
// one call: each call makes the kernel flush the address translations of every core the
// process runs on, the taker's included. It holds the blocks given back until a few MiB of
// them wait (or every block is back), as the blocks of one data file lie among the others'.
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

// How a block goes back: one the supply mapped is unmapped (mapped_bytes), any other deleted.
struct block_release {
    std::size_t mapped_bytes = 0;
    void operator()(std::uint64_t* block) const noexcept;
};
using block_ptr = std::unique_ptr<std::uint64_t[], block_release>;

class block_supply {
public:
    // Blocks of block_slots slots (at least 1); at most most_ahead ready at a time. The thread
    // starts at the first taker expected.
    block_supply(std::size_t block_slots, std::size_t most_ahead);
    block_supply(block_supply const&) = delete;
    block_supply& operator=(block_supply const&) = delete;
    // Stops the thread; blocks handed out stay their takers'.
    ~block_supply();

    // A block: a ready one, else (none ready, none expected, or no thread) a fresh one, mapped
    // by the thread beforehand when it could; never waits for the thread. Any thread may take.
    block_ptr take();
    // A taker to come (a data file that will keep points): one more block kept ready, up to
    // the bound; starts the thread.
    void expect_taker();
    // Takers that will come no more (their set is finished): the blocks ready beyond those
    // the others need are given back (to the thread, as by give_back).
    void forget_takers(std::size_t n);
    // Blocks nobody reads any more, freed by the thread (here, without one).
    void give_back(std::vector<block_ptr> blocks);

    // How many takes found a block ready, and how many blocks the thread keeps ready.
    [[nodiscard]] std::size_t ready_takes() const;
    [[nodiscard]] std::size_t ahead() const;
    // How many takes had to map their block themselves, and how many blocks the thread has
    // mapped ahead (ready or fresh).
    [[nodiscard]] std::size_t own_maps() const;
    [[nodiscard]] std::size_t mapped_ahead() const;

private:
    void start();
    [[nodiscard]] std::size_t target() const { return std::min(expected_, most_ahead_); }
    void make_blocks();
    // A block of its own mapping, its pages not yet mapped.
    [[nodiscard]] block_ptr fresh() const;
    // Maps the next stripe of the first block handed out fresh that has pages left unmapped;
    // under the lock, released while mapping.
    void map_stripe(std::unique_lock<std::mutex>& lock);

    std::size_t const block_slots_;
    std::size_t const most_ahead_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<block_ptr> ready_;
    // Fresh blocks mapped ahead, to be made ready or taken as they are: with ready_ and the one
    // being made ready, as many as target().
    std::vector<block_ptr> reserve_;
    std::vector<block_ptr> given_back_;
    // Given back blocks the thread holds until unmap_batch_ of them wait, or until no block
    // handed out is still out (out_: taken less given back), to unmap together those side by
    // side. Blocks their takers free themselves stay out.
    std::vector<block_ptr> held_;
    std::size_t const unmap_batch_;
    std::size_t out_ = 0;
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
    std::size_t own_maps_ = 0;
    bool started_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace resdbapi::detail
