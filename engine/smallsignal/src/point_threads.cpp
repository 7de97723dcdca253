/*
 * Picks a thread count for a piece of work and runs a callable under that limit. choose builds a
 * TBB arena only when the count is below what is available; run executes inside it, or calls
 * directly when there is none.
 */
#include "voltaic/smallsignal/point_threads.h"

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

#include <algorithm>

namespace voltaic::analysis {

struct point_threads::arena {
    explicit arena(int threads) : limited(threads) {}
    tbb::task_arena limited;
};

point_threads::point_threads() = default;

point_threads::~point_threads() = default;

int point_threads::count_for(std::uint64_t work, std::uint64_t grain, int available) {
    if (available <= 1)
        return 1;
    // One thread per full grain, held between 1 and available: work 1000 with grain 300 gives 3. A
    // zero grain asks for all threads and avoids dividing by zero.
    std::uint64_t const wanted = grain == 0 ? static_cast<std::uint64_t>(available) : work / grain;
    return static_cast<int>(
        std::clamp<std::uint64_t>(wanted, 1, static_cast<std::uint64_t>(available)));
}

int point_threads::available_threads() {
    auto const limit =
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
    return std::max(1, std::min(tbb::this_task_arena::max_concurrency(), static_cast<int>(limit)));
}

void point_threads::choose(int threads) {
    threads_ = std::max(1, threads);
    if (threads_ < available_threads())
        arena_ = std::make_unique<arena>(threads_);
    else
        arena_.reset();
}

bool point_threads::run(std::function<bool()> const& f) {
    if (arena_ == nullptr)
        return f();
    return arena_->limited.execute([&] { return f(); });
}

} // namespace voltaic::analysis
