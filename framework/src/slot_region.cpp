#include "osprey/slot_region.h"

#include "osprey/slot_parts.h"

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace osprey {

namespace {

// The region open on this thread, and whether one of its loops is running here (a loop
// inside a part then runs without the region).
thread_local slot_region* glOpenRegion = nullptr;
thread_local bool glInRegionLoop = false;

// Bits of a run's count that hold the next part.
constexpr unsigned csPartBits = 16;
constexpr std::uint64_t csPartMask = (std::uint64_t{1} << csPartBits) - 1;

inline void pause_core() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How long the others leave a run under way to its home thread while the run's count stands
// still, before they take its parts, in parts of their own and at most: a home thread held up
// by less loses none of them.
constexpr long csStealParts = 3;
constexpr std::chrono::microseconds csStealWait{20};

// What a thread waiting to take parts of another thread's run last saw of the run's count, and
// since when; stalled once it stood still for the wait (the thread then takes what is left).
struct run_watch {
    std::uint64_t count = 0;
    std::chrono::steady_clock::time_point since{};
    bool seen = false;
    bool stalled = false;
};

} // namespace

// The loop being run is published as a sequence: odd while the caller writes it, the next even
// number when it is there to be taken. The runs' counts carry the loop's number, so a held task
// that read an older loop takes nothing of a newer one.
struct slot_region::impl {
    std::size_t threads = 1;
    std::chrono::microseconds limit{};
    std::thread::id owner;
    // A run's count: the loop's number / 2 above csPartBits, the next part below. Each on a
    // line of its own: the threads take parts of their runs at the same time.
    struct alignas(64) run_line {
        std::atomic<std::uint64_t> number{0};
    };
    std::unique_ptr<run_line[]> runs;
    std::size_t capacity = 0;

    // The spinning tasks read sequence; the loop's parts write done.
    alignas(64) std::atomic<std::uint64_t> sequence{0};
    std::atomic<std::size_t> parts{0};
    // threads for home runs, 1 for one run that every thread takes from in order.
    std::atomic<std::size_t> run_count{1};
    std::atomic<void (*)(void const*, std::size_t)> part{nullptr};
    std::atomic<void const*> context{nullptr};
    alignas(64) std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;

    alignas(64) std::atomic<bool> over{false};
    // Held tasks asked for and not yet ended.
    std::atomic<std::size_t> asked{0};
    ::tbb::task_group held;

    void ask_for_tasks() {
        std::size_t const wanted = threads - 1;
        while (asked.load(std::memory_order_acquire) < wanted) {
            asked.fetch_add(1, std::memory_order_acq_rel);
            held.run([this] { hold(); });
        }
    }

    // The parts of loop `number` this thread can take: its home run first, then what is left
    // of the others' runs, the last runs first (their home threads arrive last). Each run has
    // a count of the parts taken from its front; a thread looking at a run reads one line
    // where a flag per part made it read one per part.
    void take_parts(std::uint64_t number, std::size_t n, std::size_t run_total,
                    void (*run_part)(void const*, std::size_t), void const* with) {
        std::uint64_t const tag = number / 2;
        // The next part of run k, or n when the run is done.
        auto const next_of = [&](std::size_t k) {
            std::size_t const first = k * n / run_total;
            std::size_t const end = (k + 1) * n / run_total;
            std::atomic<std::uint64_t>& count = runs[k].number;
            std::uint64_t seen = count.load(std::memory_order_relaxed);
            for (;;) {
                std::uint64_t const seen_tag = seen >> csPartBits;
                if (seen_tag > tag)
                    return n; // a newer loop: this one is over
                // A count of an older loop is this loop's count at its first part.
                std::size_t const p =
                    seen_tag < tag ? first : static_cast<std::size_t>(seen & csPartMask);
                if (p >= end)
                    return n;
                if (count.compare_exchange_weak(seen, (tag << csPartBits) | (p + 1),
                                                std::memory_order_acq_rel))
                    return p;
            }
        };
        // The parts taken are counted after the home run and at the end: a count shared part by
        // part made every thread wait for its line.
        std::size_t taken = 0;
        auto const take_run = [&](std::size_t k) {
            for (std::size_t p = next_of(k); p < n; p = next_of(k)) {
                ++taken;
                if (failed.load(std::memory_order_relaxed))
                    continue;
                try {
                    run_part(with, p);
                } catch (...) {
                    if (!failed.exchange(true, std::memory_order_acq_rel))
                        error = std::current_exception();
                }
            }
        };
        int const slot = ::tbb::this_task_arena::current_thread_index();
        bool const home = slot >= 0 && static_cast<std::size_t>(slot) < run_total;
        // The others' runs, the last first. A run none of whose parts is taken yet (its home
        // thread has not come) is taken from at once; one under way only once its count has
        // stood still for three of this thread's own parts (at most csStealWait): away from
        // home a part reads its lines from another core's cache and takes several times as
        // long (a bank's evaluation part 15-25 us against 5-6 us), longer than its home
        // thread, present and working, needs to come to it. On a busy machine most late runs
        // are of a home thread descheduled, which a wait for each would only add to.
        std::chrono::steady_clock::duration wait = csStealWait;
        if (home) {
            auto const start = std::chrono::steady_clock::now();
            take_run(static_cast<std::size_t>(slot));
            if (taken != 0) {
                // At once: the loop's end waits for the last home run, whose thread would
                // otherwise first look at every other run (and on a busy machine may lose its
                // core before it tells).
                done.fetch_add(taken, std::memory_order_release);
                wait = std::min(wait, (std::chrono::steady_clock::now() - start) * csStealParts /
                                          static_cast<long>(taken));
                taken = 0;
            }
        }
        thread_local std::vector<run_watch> watches;
        watches.assign(run_total, run_watch{});
        for (;;) {
            auto const now = std::chrono::steady_clock::now();
            bool left = false;
            for (std::size_t k = run_total; k-- > 0;) {
                if (home && k == static_cast<std::size_t>(slot))
                    continue;
                run_watch& watch = watches[k];
                if (!watch.stalled) {
                    std::uint64_t const count = runs[k].number.load(std::memory_order_relaxed);
                    std::uint64_t const count_tag = count >> csPartBits;
                    if (count_tag > tag ||
                        (count_tag == tag && (count & csPartMask) >= (k + 1) * n / run_total))
                        continue;
                    left = true;
                    if (run_total > 1 && count_tag == tag) {
                        if (!watch.seen || count != watch.count) {
                            watch = {count, now, true, false};
                            continue;
                        }
                        if (now - watch.since < wait)
                            continue;
                    }
                    watch.stalled = true;
                }
                take_run(k);
            }
            if (!left)
                break;
            pause_core();
        }
        if (taken != 0)
            done.fetch_add(taken, std::memory_order_release);
    }

    // A held task: takes the parts of each loop published, until the region ends or no loop
    // comes within the limit.
    void hold() {
        // The owner, waiting in a loop of the scheduler's own, may take a held task itself.
        if (std::this_thread::get_id() != owner) {
            std::uint64_t last = 0;
            auto until = std::chrono::steady_clock::now() + limit;
            for (unsigned spins = 1; !over.load(std::memory_order_acquire); ++spins) {
                std::uint64_t const number = sequence.load(std::memory_order_acquire);
                if (number != last && number % 2 == 0) {
                    std::size_t const n = parts.load(std::memory_order_relaxed);
                    std::size_t const run_total = run_count.load(std::memory_order_relaxed);
                    auto const run_part = part.load(std::memory_order_relaxed);
                    void const* const with = context.load(std::memory_order_relaxed);
                    std::atomic_thread_fence(std::memory_order_acquire);
                    if (sequence.load(std::memory_order_relaxed) == number) {
                        last = number;
                        // A part's own parallel loop must not wait in a held task.
                        ::tbb::this_task_arena::isolate(
                            [&] { take_parts(number, n, run_total, run_part, with); });
                        until = std::chrono::steady_clock::now() + limit;
                        continue;
                    }
                }
                if (spins % 64 == 0 && std::chrono::steady_clock::now() > until)
                    break;
                pause_core();
            }
        }
        asked.fetch_sub(1, std::memory_order_acq_rel);
    }
};

slot_region::slot_region(bool wanted, std::chrono::microseconds limit) {
    if (!wanted || glOpenRegion != nullptr)
        return;
    std::size_t const threads = slot_thread_count();
    if (threads <= 1)
        return;
    impl_ = std::make_unique<impl>();
    impl_->threads = threads;
    impl_->limit = limit;
    impl_->owner = std::this_thread::get_id();
    impl_->capacity = csPartMask;
    impl_->runs = std::make_unique<impl::run_line[]>(threads);
    impl_->ask_for_tasks();
    glOpenRegion = this;
}

slot_region::~slot_region() {
    if (impl_ == nullptr)
        return;
    glOpenRegion = nullptr;
    impl_->over.store(true, std::memory_order_release);
    impl_->held.wait();
}

bool slot_region::is_open_here() {
    return glOpenRegion != nullptr && !glInRegionLoop;
}

slot_region* slot_region::for_loop(std::size_t parts, std::size_t threads) {
    slot_region* const open = glOpenRegion;
    if (open == nullptr || glInRegionLoop || threads != open->impl_->threads ||
        parts > open->impl_->capacity)
        return nullptr;
    return open;
}

void slot_region::run(std::size_t parts, void (*part)(void const*, std::size_t),
                      void const* context, bool homes) {
    start(parts, part, context, homes);
    finish();
}

void slot_region::start(std::size_t parts, void (*part)(void const*, std::size_t),
                        void const* context, bool homes) {
    impl& r = *impl_;
    r.ask_for_tasks();
    std::uint64_t const number = r.sequence.load(std::memory_order_relaxed) + 2;
    r.sequence.store(number - 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    r.parts.store(parts, std::memory_order_relaxed);
    r.run_count.store(homes ? r.threads : 1, std::memory_order_relaxed);
    r.part.store(part, std::memory_order_relaxed);
    r.context.store(context, std::memory_order_relaxed);
    r.done.store(0, std::memory_order_relaxed);
    r.sequence.store(number, std::memory_order_release);
    glInRegionLoop = true;
}

void slot_region::finish(bool rethrow) {
    impl& r = *impl_;
    std::size_t const parts = r.parts.load(std::memory_order_relaxed);
    r.take_parts(r.sequence.load(std::memory_order_relaxed), parts,
                 r.run_count.load(std::memory_order_relaxed),
                 r.part.load(std::memory_order_relaxed), r.context.load(std::memory_order_relaxed));
    glInRegionLoop = false;
    // The parts others took reference the caller's frame: wait for every one, also after a
    // throw.
    while (r.done.load(std::memory_order_acquire) < parts)
        pause_core();
    if (r.failed.load(std::memory_order_acquire)) {
        std::exception_ptr error = std::move(r.error);
        r.error = nullptr;
        r.failed.store(false, std::memory_order_relaxed);
        if (rethrow)
            std::rethrow_exception(error);
    }
}

} // namespace osprey
