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
// The huge page size asked for (where there is none, the mapping just has small pages).
constexpr std::size_t csHugePage = 2 * 1024 * 1024;

} // namespace

void block_release::operator()(std::uint64_t* block) const noexcept {
    if (mapped_bytes == 0)
        delete[] block;
    else
        ::munmap(block, mapped_bytes);
}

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

block_ptr block_supply::fresh() const {
    return block_ptr(new std::uint64_t[block_slots_]);
}

std::vector<block_ptr> block_supply::huge_page_of_blocks() const {
    std::size_t const bytes = block_slots_ * sizeof(std::uint64_t);
    std::vector<block_ptr> blocks;
    if (bytes > csHugePage / 2 || csHugePage % bytes != 0)
        return blocks;
    // Twice the size, so that an aligned huge page lies inside; the rest is given back.
    void* const mapped =
        ::mmap(nullptr, 2 * csHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return blocks;
    auto const start = reinterpret_cast<std::uintptr_t>(mapped);
    std::uintptr_t const begin = (start + csHugePage - 1) / csHugePage * csHugePage;
    if (begin > start)
        ::munmap(mapped, begin - start);
    if (std::uintptr_t const tail = start + csHugePage - begin; tail > 0)
        ::munmap(reinterpret_cast<void*>(begin + csHugePage), tail);
    // Without huge pages (none configured, or none free) the pages are small, as elsewhere.
    ::madvise(reinterpret_cast<void*>(begin), csHugePage, MADV_HUGEPAGE);
    auto* const slots = reinterpret_cast<std::uint64_t*>(begin);
    std::size_t const total = csHugePage / sizeof(std::uint64_t);
    for (std::size_t k = 0; k < total; k += csPageSlots)
        slots[k] = 0;
    blocks.reserve(total / block_slots_);
    for (std::size_t k = 0; k < total; k += block_slots_)
        blocks.emplace_back(slots + k, block_release{bytes});
    return blocks;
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
    std::vector<block_ptr> spare; // freed after the lock
    std::lock_guard<std::mutex> lock(mutex_);
    expected_ -= std::min(n, expected_);
    while (ready_.size() > target()) {
        spare.push_back(std::move(ready_.back()));
        ready_.pop_back();
    }
}

block_ptr block_supply::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (ready_.empty()) {
        lock.unlock();
        block_ptr block = fresh();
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
    block_ptr block = std::move(ready_.back());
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
        if (!unmapped_.empty()) {
            map_stripe(lock);
            continue;
        }
        if (ready_.size() >= target()) {
            wake_.wait(lock);
            continue;
        }
        // A huge page of blocks when they are all wanted, else one block.
        std::size_t const wanted = target() - ready_.size();
        lock.unlock();
        std::vector<block_ptr> made;
        if (wanted * block_slots_ * sizeof(std::uint64_t) >= csHugePage)
            made = huge_page_of_blocks();
        if (made.empty()) {
            made.push_back(fresh());
            std::uint64_t* const block = made.back().get();
            for (std::size_t k = 0; k < block_slots_; k += csPageSlots)
                block[k] = 0;
            block[block_slots_ - 1] = 0; // the block need not start on a page
        }
        lock.lock();
        for (block_ptr& block : made)
            if (ready_.size() < target())
                ready_.push_back(std::move(block));
        if (std::any_of(made.begin(), made.end(),
                        [](block_ptr const& b) { return b != nullptr; })) {
            // Takers left while they were made.
            lock.unlock();
            made.clear();
            lock.lock();
        }
    }
}

} // namespace resdbapi::detail
