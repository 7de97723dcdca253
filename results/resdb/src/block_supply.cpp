#include "block_supply.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

namespace resdbapi::detail {

namespace {

// One write per page of this size maps every page (larger pages are just written again).
constexpr std::size_t csPageSlots = 4096 / sizeof(std::uint64_t);
// The bytes of a fresh block mapped at a time before the thread turns to the next one.
constexpr std::uintptr_t csStripe = 64 * 1024;
// The bytes of blocks given back that the thread holds until it unmaps them together. A data
// file's blocks lie among those of the others, so the blocks of one seldom lie side by side;
// those of several do. Holding more would leave more to unmap after the last comes back.
constexpr std::size_t csUnmapBatch = 8 * 1024 * 1024;

std::uintptr_t page_bytes() {
    static std::uintptr_t const page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// Frees the blocks: those the supply mapped a run of adjacent ones per call (one flush of the
// other cores' address translations per run, not per block), the others one by one.
void release(std::vector<block_ptr>& blocks) {
    std::sort(blocks.begin(), blocks.end(), [](block_ptr const& a, block_ptr const& b) {
        return std::less<std::uint64_t*>()(a.get(), b.get());
    });
    std::size_t k = 0;
    while (k < blocks.size()) {
        std::size_t const bytes = blocks[k].get_deleter().mapped_bytes;
        if (blocks[k] == nullptr || bytes == 0) {
            blocks[k++].reset();
            continue;
        }
        auto const begin = reinterpret_cast<std::uintptr_t>(blocks[k].get());
        std::uintptr_t end = begin + bytes;
        std::size_t next = k + 1;
        for (; next < blocks.size() && blocks[next].get_deleter().mapped_bytes != 0 &&
               reinterpret_cast<std::uintptr_t>(blocks[next].get()) == end;
             ++next)
            end += blocks[next].get_deleter().mapped_bytes;
        for (; k < next; ++k)
            static_cast<void>(blocks[k].release());
        ::munmap(reinterpret_cast<void*>(begin), end - begin);
    }
    blocks.clear();
}

} // namespace

void block_release::operator()(std::uint64_t* block) const noexcept {
    if (mapped_bytes == 0)
        delete[] block;
    else
        ::munmap(block, mapped_bytes);
}

block_supply::block_supply(std::size_t block_slots, std::size_t most_ahead)
    : block_slots_(block_slots), most_ahead_(most_ahead),
      unmap_batch_(std::max<std::size_t>(1, csUnmapBatch / (block_slots * sizeof(std::uint64_t)))) {
}

block_supply::~block_supply() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    release(held_);
    release(given_back_);
}

block_ptr block_supply::fresh() const {
    std::size_t const bytes =
        (block_slots_ * sizeof(std::uint64_t) + page_bytes() - 1) / page_bytes() * page_bytes();
    void* const mapped =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    return block_ptr(static_cast<std::uint64_t*>(mapped), block_release{bytes});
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
    std::vector<block_ptr> spare; // without the thread, freed after the lock
    std::unique_lock<std::mutex> lock(mutex_);
    expected_ -= std::min(n, expected_);
    bool const to_thread = thread_.joinable() && !stop_;
    while (ready_.size() + reserve_.size() > target()) {
        std::vector<block_ptr>& from = reserve_.empty() ? ready_ : reserve_;
        (to_thread ? given_back_ : spare).push_back(std::move(from.back()));
        from.pop_back();
    }
    lock.unlock();
    if (to_thread)
        wake_.notify_one();
}

void block_supply::give_back(std::vector<block_ptr> blocks) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!thread_.joinable() || stop_)
        return; // freed here, after the lock
    out_ -= std::min(out_, blocks.size());
    for (auto& b : blocks)
        given_back_.push_back(std::move(b));
    lock.unlock();
    wake_.notify_one();
}

block_ptr block_supply::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready_.empty()) {
        block_ptr block;
        if (!reserve_.empty()) {
            block = std::move(reserve_.back());
            reserve_.pop_back();
        } else {
            lock.unlock();
            block = fresh();
            lock.lock();
            ++own_maps_;
        }
        ++out_;
        if (!maps_ || !thread_.joinable() || stop_)
            return block;
        // Whole pages only (a block starts on one): the taker writes the first one at once
        // anyway.
        std::uintptr_t const page = page_bytes();
        auto const begin = reinterpret_cast<std::uintptr_t>(block.get());
        std::uintptr_t const end = (begin + block_slots_ * sizeof(std::uint64_t)) / page * page;
        std::uintptr_t const next = begin + page;
        if (next < end) {
            unmapped_.push_back(unmapped{next, end});
            lock.unlock();
            wake_.notify_one();
        }
        return block;
    }
    block_ptr block = std::move(ready_.back());
    ready_.pop_back();
    ++ready_takes_;
    ++out_;
    lock.unlock();
    wake_.notify_one();
    return block;
}

std::size_t block_supply::ready_takes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_takes_;
}

std::size_t block_supply::own_maps() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return own_maps_;
}

std::size_t block_supply::mapped_ahead() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_.size() + reserve_.size();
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
            for (block_ptr& b : given_back_)
                held_.push_back(std::move(b));
            given_back_.clear();
            if (held_.size() >= unmap_batch_ || out_ == 0) {
                lock.unlock();
                release(held_);
                lock.lock();
            }
            continue;
        }
        // Mapped first, a few microseconds each, so that takers coming before their blocks are
        // ready make no mapping of their own.
        if (ready_.size() + reserve_.size() < target()) {
            lock.unlock();
            block_ptr block = fresh();
            lock.lock();
            reserve_.push_back(std::move(block));
            continue;
        }
        if (!unmapped_.empty()) {
            map_stripe(lock);
            continue;
        }
        if (ready_.size() >= target() || reserve_.empty()) {
            wake_.wait(lock);
            continue;
        }
        block_ptr block = std::move(reserve_.back());
        reserve_.pop_back();
        lock.unlock();
        for (std::size_t k = 0; k < block_slots_; k += csPageSlots)
            block[k] = 0;
        lock.lock();
        if (ready_.size() + reserve_.size() < target()) {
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
