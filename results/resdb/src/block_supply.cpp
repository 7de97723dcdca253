#include "block_supply.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace resdbapi::detail {

namespace {

// One write per page of this size maps every page (larger pages are just written again).
constexpr std::size_t csPageSlots = 4096 / sizeof(std::uint64_t);
// The bytes of a fresh block mapped at a time before the thread turns to the next one.
constexpr std::uintptr_t csStripe = 64 * 1024;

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

void block_supply::give_back(std::vector<std::unique_ptr<std::uint64_t[]>> blocks) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable() || stop_)
        return; // freed here, after the lock
    for (auto& b : blocks)
        given_back_.push_back(std::move(b));
    lock.unlock();
    wake_.notify_one();
}

std::unique_ptr<std::uint64_t[]> block_supply::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready_.empty()) {
        lock.unlock();
        std::unique_ptr<std::uint64_t[]> block = fresh();
        lock.lock();
        if (!maps_ || !thread_.joinable() || stop_)
            return block;
        // Whole pages only: the taker writes the first one at once anyway.
        static std::uintptr_t const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        auto const begin = reinterpret_cast<std::uintptr_t>(block.get());
        std::uintptr_t const end = (begin + block_slots_ * sizeof(std::uint64_t)) / page * page;
        std::uintptr_t const next = (begin + page - 1) / page * page + page;
        if (next < end) {
            unmapped_.push_back(unmapped{next, end});
            lock.unlock();
            wake_.notify_one();
        }
        return block;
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

void block_supply::map_stripe(std::unique_lock<std::mutex>& lock) {
    if (unmapped_next_ >= unmapped_.size())
        unmapped_next_ = 0;
    unmapped& u = unmapped_[unmapped_next_];
    std::uintptr_t const from = u.next;
    std::uintptr_t const to = std::min(u.end, from + csStripe);
    u.next = to;
    if (to == u.end)
        unmapped_.erase(unmapped_.begin() + static_cast<std::ptrdiff_t>(unmapped_next_));
    else
        ++unmapped_next_;
    lock.unlock();
    // Maps the pages writable as a write would, without changing a byte: the taker may be
    // writing them meanwhile.
    bool const mapped =
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) == 0 ||
        errno != EINVAL;
    lock.lock();
    if (!mapped) {
        // A kernel without it: the takers map their fresh blocks' pages themselves.
        maps_ = false;
        unmapped_.clear();
    }
}

void block_supply::make_blocks() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        if (!given_back_.empty()) {
            std::vector<std::unique_ptr<std::uint64_t[]>> freed;
            freed.swap(given_back_);
            lock.unlock();
            freed.clear();
            lock.lock();
            continue;
        }
        if (!unmapped_.empty()) {
            map_stripe(lock);
            continue;
        }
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
