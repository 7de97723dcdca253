#include "block_supply.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace resdbapi::detail {

namespace {

// One write per page of this size maps every page (larger pages are just written again).
constexpr std::size_t csPageSlots = 4096 / sizeof(std::uint64_t);

} // namespace

block_supply::block_supply(std::size_t block_slots, std::size_t most_ahead)
    : block_slots_(block_slots), most_ahead_(most_ahead) {}

block_supply::~block_supply() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

std::unique_ptr<std::uint64_t[]> block_supply::fresh() const {
    return std::make_unique_for_overwrite<std::uint64_t[]>(block_slots_);
}

// Under the lock.
void block_supply::start() {
    if (started_)
        return;
    started_ = true;
    try {
        thread_ = std::thread([this] { make_blocks(); });
    } catch (std::system_error const&) {
        // No thread to spare: every block is fresh, as without a supply.
    }
}

void block_supply::expect_taker() {
    std::unique_lock<std::mutex> lock(mutex_);
    start();
    if (!thread_.joinable())
        return;
    ++expected_;
    lock.unlock();
    wake_.notify_one();
}

void block_supply::forget_takers(std::size_t n) {
    std::vector<std::unique_ptr<std::uint64_t[]>> spare; // freed after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ -= std::min(n, expected_);
    while (ready_.size() > target()) {
        spare.push_back(std::move(ready_.back()));
        ready_.pop_back();
    }
}

std::unique_ptr<std::uint64_t[]> block_supply::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready_.empty()) {
        lock.unlock();
        return fresh();
    }
    std::unique_ptr<std::uint64_t[]> block = std::move(ready_.back());
    ready_.pop_back();
    ++ready_takes_;
    lock.unlock();
    wake_.notify_one();
    return block;
}

std::size_t block_supply::ready_takes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_takes_;
}

std::size_t block_supply::ahead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return target();
}

void block_supply::make_blocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (ready_.size() >= target()) {
            wake_.wait(lock);
            continue;
        }
        lock.unlock();
        std::unique_ptr<std::uint64_t[]> block = fresh();
        for (std::size_t k = 0; k < block_slots_; k += csPageSlots)
            block[k] = 0;
        block[block_slots_ - 1] = 0; // the block need not start on a page
        lock.lock();
        if (ready_.size() < target()) {
            ready_.push_back(std::move(block));
        } else {
            // Takers left while it was made.
            lock.unlock();
            block.reset();
            lock.lock();
        }
    }
}

} // namespace resdbapi::detail
