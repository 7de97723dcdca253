#include "osprey/tbb.h"

#include "osprey/os/os.h"

#include <mutex>

#include <tbb/global_control.h>
#include <tbb/task_arena.h>

namespace osprey {

struct tbb::impl {
    std::unique_ptr<::tbb::global_control> control;
    std::size_t threads = 0;
};

namespace {

std::mutex& holder_lock() {
    static std::mutex m;
    return m;
}

tbb*& holder() {
    static tbb* h = nullptr;
    return h;
}

// The limit of the last holder deleted, in force until the next start or the end of the
// process. Lifting it lets oneTBB create workers, up to the machine's count, for the arenas a
// run left asking for them: at exit, threads nobody uses that the process' end then waits for.
::tbb::global_control*& kept_limit() {
    static ::tbb::global_control* limit = nullptr; // never destroyed: kept to the very end
    return limit;
}

} // namespace

tbb::tbb() : impl_(std::make_unique<impl>()) {}

tbb::~tbb() = default;

tbb& tbb::instance() {
    std::lock_guard<std::mutex> guard(holder_lock());
    if (holder() == nullptr)
        holder() = new tbb();
    return *holder();
}

void tbb::start() {
    tbb& h = instance();
    std::lock_guard<std::mutex> guard(holder_lock());
    auto n = static_cast<std::size_t>(os::get_num_cpus());
    h.impl_->control.reset(); // one limit at a time, so the new count takes effect
    h.impl_->control =
        std::make_unique<::tbb::global_control>(::tbb::global_control::max_allowed_parallelism, n);
    // A deleted holder's limit gives way once the new one holds, leaving no moment without one.
    delete kept_limit();
    kept_limit() = nullptr;
    h.impl_->threads = n;
}

void tbb::attach_thread() {
    // Entering an isolated region is the lightest call that registers the thread (and makes the
    // implicit arena, as a first loop would); the thread count stays that of the limit in force
    // when loops run.
    ::tbb::this_task_arena::isolate([] {});
}

void tbb::shutdown() {
    std::lock_guard<std::mutex> guard(holder_lock());
    if (holder() != nullptr && holder()->impl_->control != nullptr) {
        delete kept_limit();
        kept_limit() = holder()->impl_->control.release();
    }
    delete holder();
    holder() = nullptr;
}

bool tbb::is_started() {
    std::lock_guard<std::mutex> guard(holder_lock());
    return holder() != nullptr && holder()->impl_->control != nullptr;
}

std::size_t tbb::get_thread_count() {
    std::lock_guard<std::mutex> guard(holder_lock());
    return holder() != nullptr ? holder()->impl_->threads : 0;
}

} // namespace osprey
