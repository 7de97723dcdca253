// Whole-vector scans and updates of the Newton checks, in parallel pieces on long vectors: at
// 1e5 diodes each of them is a pass over 2e5 unknowns between the parallel device passes, run
// by one thread while the others wait. Every result is the serial loop's: maxima and all-of
// tests do not depend on the order, and a first index of a maximum keeps the lowest index.
//
// The pieces are fixed stretches of the vectors, each with a home thread (osprey/slot_parts.h):
// an iteration runs a dozen of these passes over the same few vectors, and with pieces handed
// out by stealing a thread mostly read elements that another core wrote last.
#pragma once

#include "voltaic/newton/node_checker.h"

#include "osprey/slot_parts.h"
#include "osprey/slot_region.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <span>

namespace voltaic::newton::scan_detail {

// Below this length one thread is quicker than waking the others.
constexpr std::size_t csParallelLength = 16384;
// Elements of one piece.
constexpr std::size_t csGrain = 4096;

// Whether [0, n) goes in pieces: a long range, and more than one thread to run them.
inline bool in_pieces(std::size_t n) {
    return n >= csParallelLength && osprey::slot_thread_count() > 1;
}

// Runs body(begin, end) over [0, n), in pieces when n is long.
template <class Body> void for_each_piece(std::size_t n, Body const& body) {
    if (!in_pieces(n)) {
        body(std::size_t{0}, n);
        return;
    }
    osprey::for_each_slot_range(n, body);
}

// One step of a spin: lets the core's other work (and a waiting sibling) go on.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// How far ahead the passes that ask for lines for writing ask (four lines of doubles): for the
// guess's stores 16 elements came too late and 128 ran ahead of what the core keeps in flight.
constexpr std::size_t csWriteAhead = 32;

// Asks for the cache line at p for writing, ahead of a store there. A store to a line that
// another core wrote last (the level solve writes dx in parts by level, not by home range) or
// holds a copy of (a device read the solution at its nodes) waits for the line to come over or
// for the copy to go, and a loop of such stores waits for them one at a time; asked for some
// lines ahead, they come over together. A hint only: no value changes.
inline void prefetch_for_write(double const* p) {
#if defined(__x86_64__)
    // PREFETCHW: without an instruction-set flag the build does not set, the compiler's own
    // write prefetch is a read prefetch, which leaves the line where it is.
    asm volatile("prefetchw %0" : : "m"(*p));
#else
    __builtin_prefetch(p, 1);
#endif
}

// for_each_piece with pieces of csGrain handed out by stealing, for a pass whose output the
// calling thread reads next on its own: it writes a share itself, and fewer others take part.
// Inside a region (osprey/slot_region.h) the other threads are held there: the pieces go to
// them in order.
template <class Body> void for_each_stolen_piece(std::size_t n, Body const& body) {
    if (n < csParallelLength) {
        body(std::size_t{0}, n);
        return;
    }
    std::size_t const pieces = (n + csGrain - 1) / csGrain;
    if (osprey::slot_region* const region =
            osprey::slot_region::for_loop(pieces, osprey::slot_thread_count())) {
        struct piece_of {
            Body const& body;
            std::size_t n;
        };
        piece_of const of{body, n};
        region->run(
            pieces,
            [](void const* with, std::size_t p) {
                auto const& [piece_body, length] = *static_cast<piece_of const*>(with);
                piece_body(p * csGrain, std::min(length, (p + 1) * csGrain));
            },
            &of, false);
        return;
    }
    if (osprey::slot_region::is_open_here()) {
        for_each_piece(n, body);
        return;
    }
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, csGrain),
        [&body](tbb::blocked_range<std::size_t> const& r) { body(r.begin(), r.end()); });
}

// Longest a held thread waits (see holding_threads): a serial step longer than this pays the
// wake-up once, which is small beside it.
constexpr std::chrono::microseconds csHoldLimit{1000};

// Spins while stage holds during, for at most limit; false when the limit ended it.
inline bool spin_while(std::atomic<int> const& stage, int during, std::chrono::microseconds limit) {
    auto const until = std::chrono::steady_clock::now() + limit;
    for (unsigned spins = 1; stage.load(std::memory_order_acquire) == during; ++spins) {
        if (spins % 64 == 0 && std::chrono::steady_clock::now() > until)
            return false;
        spin_pause();
    }
    return true;
}

// first() then second() on the calling thread, when [0, n) goes in pieces with the arena's
// other threads held for the home pass that follows: after a serial step of a hundred
// microseconds (the solve between the load and the checks) that pass found them gone to sleep
// and waited 50 us of its 70 for them. One thread, taken while the others are still awake
// from the pass before, is held from the start; when first() ends it wakes the others (the
// wake-up, 30 us of system calls, is its own then), which are running when second() ends.
// The steps must not need the other threads (held, they do not help); they run isolated, so
// that a parallel loop of their own does not make this thread take a held task, which would
// wait for their end. side(), a job of its own that may run beside the steps, runs on the
// thread held from the start before it waits (or on the calling thread after the steps, when no
// other thread took it). limit (csHoldLimit by default) bounds each stage of a held thread's
// wait. Inside a region (osprey/slot_region.h) its held tasks keep the threads already: side()
// goes to them as a loop of one part, which the caller takes itself after the steps when no
// held task did.
template <class First, class Second, class Side>
void holding_threads(std::size_t n, First const& first, Second const& second, Side const& side,
                     std::chrono::microseconds limit = csHoldLimit) {
    if (!in_pieces(n)) {
        first();
        second();
        side();
        return;
    }
    if (osprey::slot_region* const region =
            osprey::slot_region::for_loop(1, osprey::slot_thread_count())) {
        region->start(
            1, [](void const* with, std::size_t) { (*static_cast<Side const*>(with))(); }, &side);
        // The side loop references this frame: it ends before a throw leaves it.
        struct finish_side {
            osprey::slot_region& region;
            ~finish_side() noexcept(false) { region.finish(std::uncaught_exceptions() == 0); }
        };
        finish_side const end_side{*region};
        tbb::this_task_arena::isolate([&] {
            first();
            second();
        });
        return;
    }
    enum : int { in_first, in_second, over };
    std::atomic<int> stage(in_first);
    std::size_t const threads = osprey::slot_thread_count();
    tbb::task_group held;
    // Ends the holding also when a step throws (declared after held: it goes first).
    struct release {
        std::atomic<int>& stage;
        ~release() { stage.store(over, std::memory_order_release); }
    };
    // The other held tasks go into the caller's group, which the held task keeps open while it
    // adds them: the caller's one wait sees them all end, where a wait of the held thread for
    // them before its own end put a second handshake on the caller's way out.
    held.run([&held, &stage, threads, limit, &side] {
        side();
        if (!spin_while(stage, in_first, limit))
            return;
        for (std::size_t k = 2; k < threads; ++k)
            held.run([&stage, limit] { spin_while(stage, in_second, limit); });
        spin_while(stage, in_second, limit);
    });
    {
        release const end_hold{stage};
        tbb::this_task_arena::isolate([&] {
            first();
            stage.store(in_second, std::memory_order_release);
            second();
        });
    }
    held.wait();
}

// piece(begin, end, init) over the pieces of [0, n) as for_each_piece makes them, each from
// init, the answers joined in piece order.
template <class T, class Piece, class Join>
T reduce_pieces(std::size_t n, T init, Piece const& piece, Join const& join) {
    if (!in_pieces(n))
        return piece(std::size_t{0}, n, init);
    std::size_t const parts = osprey::slot_part_count();
    std::unique_ptr<T[]> answers(new T[parts]);
    osprey::for_each_slot_part(parts, [&](std::size_t p) {
        answers[p] = piece(osprey::slot_range_start(p, parts, n),
                           osprey::slot_range_start(p + 1, parts, n), init);
    });
    T all = answers[0];
    for (std::size_t p = 1; p < parts; ++p)
        all = join(all, answers[p]);
    return all;
}

// copy, in the pieces of for_each_stolen_piece.
inline void copy_stolen(double const* src, std::size_t n, double* dest) {
    for_each_stolen_piece(n, [src, dest](std::size_t begin, std::size_t end) {
        std::copy(src + begin, src + end, dest + begin);
    });
}

// dest[i] = src[i] over [0, n), in pieces on long vectors.
inline void copy(double const* src, std::size_t n, double* dest) {
    for_each_piece(n, [src, dest](std::size_t begin, std::size_t end) {
        std::copy(src + begin, src + end, dest + begin);
    });
}

// One copy of copy_all: n doubles from src to dest.
struct copy_span {
    double const* src = nullptr;
    std::size_t n = 0;
    double* dest = nullptr;
};

// The positions begin .. end-1 of the spans laid end to end, each copied from its span's src
// to its dest.
inline void copy_spans_range(std::span<copy_span const> spans, std::size_t begin, std::size_t end) {
    // pos is an index into the spans laid end to end; base is where span k starts.
    std::size_t pos = begin;
    std::size_t k = 0;
    std::size_t base = 0;
    while (k < spans.size() && pos >= base + spans[k].n)
        base += spans[k++].n;
    while (pos < end) {
        copy_span const& s = spans[k];
        std::size_t const stop = std::min(end, base + s.n);
        std::copy(s.src + (pos - base), s.src + (stop - base), s.dest + (pos - base));
        pos = stop;
        base += s.n;
        ++k;
    }
}

// The spans' length laid end to end.
inline std::size_t spans_length(std::span<copy_span const> spans) {
    std::size_t total = 0;
    for (copy_span const& s : spans)
        total += s.n;
    return total;
}

// Every span's copy; when they add up to a long vector, in pieces of all of them together
// (one parallel pass for several vectors, which are each too short for one).
inline void copy_all(std::span<copy_span const> spans) {
    std::size_t const total = spans_length(spans);
    if (total < csParallelLength) {
        for (copy_span const& s : spans)
            std::copy(s.src, s.src + s.n, s.dest);
        return;
    }
    for_each_stolen_piece(total, [spans](std::size_t begin, std::size_t end) {
        copy_spans_range(spans, begin, end);
    });
}

// dest[i] += src[i] over [0, n), in pieces on long vectors.
inline void add(double* dest, double const* src, std::size_t n) {
    for_each_piece(n, [src, dest](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            dest[i] += src[i];
    });
}

// True when every |v[i]| is at most bound; false at a NaN or (for a finite bound) an infinity.
inline bool all_within(double const* v, std::size_t n, double bound) {
    auto const piece = [v, bound](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!(std::fabs(v[i]) <= bound))
                return false;
        return true;
    };
    return reduce_pieces(
        n, true,
        [&piece](std::size_t begin, std::size_t end, bool ok) { return ok && piece(begin, end); },
        [](bool a, bool b) { return a && b; });
}

// all_within on the calling thread alone, for a thread that has the time (see holding_threads).
inline bool all_within_serially(double const* v, std::size_t n, double bound) {
    // No early exit: the loop runs without branches.
    bool ok = true;
    for (std::size_t i = 0; i < n; ++i)
        ok &= std::fabs(v[i]) <= bound;
    return ok;
}

// all_within(a, n, bound) && all_within(b, n, bound) in one pass over both vectors.
inline bool both_within(double const* a, double const* b, std::size_t n, double bound) {
    auto const piece = [a, b, bound](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            if (!(std::fabs(a[i]) <= bound) || !(std::fabs(b[i]) <= bound))
                return false;
        return true;
    };
    return reduce_pieces(
        n, true,
        [&piece](std::size_t begin, std::size_t end, bool ok) { return ok && piece(begin, end); },
        [](bool left, bool right) { return left && right; });
}

// Whether piece(begin, end) holds for every piece of [0, n), each piece run whatever the
// others found (the passes that use it write as they test).
template <class Piece> bool every_piece(std::size_t n, Piece const& piece) {
    return reduce_pieces(
        n, true,
        [&piece](std::size_t begin, std::size_t end, bool ok) {
            bool const mine = piece(begin, end);
            return ok && mine;
        },
        [](bool left, bool right) { return left && right; });
}

// norm_inf's answer for src[begin, end) from the largest magnitude a pass found there (NaNs
// skipped): unless the pass's bound test failed there, src holds no NaN (a NaN fails it);
// otherwise the first NaN, if any, where norm_inf stops.
inline double piece_norm(double const* src, std::size_t begin, std::size_t end, double largest,
                         bool tested_within) {
    if (tested_within)
        return largest;
    for (std::size_t i = begin; i < end; ++i)
        if (std::isnan(src[i]))
            return src[i];
    return largest;
}

// The checkers whose trials an update's pass takes (node_checker::open_trial and
// open_worst_trial), either null.
struct pass_trials {
    solver::node_checker* update = nullptr;
    solver::node_checker* worst = nullptr;
    [[nodiscard]] bool any() const { return update != nullptr || worst != nullptr; }
};

// What an update's pass found: whether the values tested are within the bound, and
// norm_inf of the update when asked.
struct update_found {
    bool within = true;
    double norm = 0.0;
    solver::node_checker::row_scan rows;
    solver::node_checker::row_worst worst;
};

// dest[i] += src[i] over [0, n), testing each sum (and other[i], with Other) against bound and,
// with Norm, finding norm_inf(src, n) in the same pass: every element is added whatever the
// tests find. With Trial, each piece then takes the trials' rows of its rows (trial_rows and
// worst_trial_rows), row i + 1 being dest[i] (the rows' answers joined in rows).
template <bool Other, bool Norm, bool Trial = false>
update_found add_scanned(double* dest, double const* src, double const* other, std::size_t n,
                         double bound, pass_trials const& trials = {}) {
    auto const piece = [dest, src, other, bound, &trials](std::size_t begin, std::size_t end,
                                                          update_found found) {
        // The vectors are distinct; the tests without branches (nothing to skip: they have
        // no effects) let the loop run several elements at a time.
        double* __restrict const d = dest;
        double const* __restrict const s = src;
        double const* __restrict const o = other;
        double const limit = bound;
        bool ok = true;
        double largest = 0.0;
        // dest is the solution, whose lines are read at every evaluation by the cores that
        // evaluate the devices at them: asked for ahead, a line (8 elements) at a time (the bank
        // of 10^4 diodes on 8 threads: a piece of the pass a third quicker).
        for (std::size_t line = begin; line < end; line += 8) {
            if (line + csWriteAhead < end)
                prefetch_for_write(d + line + csWriteAhead);
            std::size_t const stop = std::min(end, line + 8);
            for (std::size_t i = line; i < stop; ++i) {
                // A NaN in the update makes the sum NaN, which fails the test.
                double const update = s[i];
                double const sum = d[i] + update;
                d[i] = sum;
                if constexpr (Other)
                    ok &= (std::fabs(sum) <= limit) & (std::fabs(o[i]) <= limit);
                else
                    ok &= std::fabs(sum) <= limit;
                if constexpr (Norm) {
                    double const a = std::fabs(update);
                    largest = a > largest ? a : largest;
                }
            }
        }
        if constexpr (Norm)
            found.norm = piece_norm(s, begin, end, largest, ok);
        found.within = ok;
        if constexpr (Trial) {
            if (trials.update != nullptr)
                found.rows = trials.update->trial_rows(begin + 1, end + 1);
            if (trials.worst != nullptr)
                found.worst = trials.worst->worst_trial_rows(begin + 1, end + 1);
        }
        return found;
    };
    // Joined as every_piece and norm_inf join their pieces.
    update_found const all =
        reduce_pieces(n, update_found{}, piece, [](update_found const& a, update_found const& b) {
            double const norm = std::isnan(a.norm)
                                    ? a.norm
                                    : (std::isnan(b.norm) ? b.norm : std::fmax(a.norm, b.norm));
            update_found joined{a.within && b.within, norm, {}, {}};
            if constexpr (Trial) {
                joined.rows = solver::node_checker::join_rows(a.rows, b.rows);
                joined.worst = solver::node_checker::join_worst(a.worst, b.worst);
            }
            return joined;
        });
    if constexpr (Trial) {
        if (trials.update != nullptr)
            trials.update->close_trial(all.rows);
        if (trials.worst != nullptr)
            trials.worst->close_trial(all.worst);
    }
    return all;
}

// add_scanned with trials, Norm when norm is not null (then *norm = norm_inf(src, n)); the
// sums' test. Out of line: inlined beside the passes without trials, it cost their loop an
// instruction an element.
template <bool Other>
[[gnu::noinline]] bool add_with_trials(double* dest, double const* src, double const* other,
                                       std::size_t n, double bound, double* norm,
                                       pass_trials const& trials) {
    update_found const found =
        norm == nullptr ? add_scanned<Other, false, true>(dest, src, other, n, bound, trials)
                        : add_scanned<Other, true, true>(dest, src, other, n, bound, trials);
    if (norm != nullptr)
        *norm = found.norm;
    return found.within;
}

// dest[i] += src[i] over [0, n), then all_within(dest, n, bound), in one pass: every element
// is added whatever the scan has found. With norm, *norm = norm_inf(src, n) from the same pass.
// With trials, as add_scanned.
inline bool add_within(double* dest, double const* src, std::size_t n, double bound,
                       double* norm = nullptr, pass_trials const& trials = {}) {
    if (trials.any())
        return add_with_trials<false>(dest, src, nullptr, n, bound, norm, trials);
    if (norm == nullptr)
        return add_scanned<false, false>(dest, src, nullptr, n, bound).within;
    update_found const found = add_scanned<false, true>(dest, src, nullptr, n, bound);
    *norm = found.norm;
    return found.within;
}

// dest[i] += src[i] over [0, n), then both_within(dest, other, n, bound), in one pass: every
// element is added whatever the scan has found. With norm, as add_within.
inline bool add_both_within(double* dest, double const* src, double const* other, std::size_t n,
                            double bound, double* norm = nullptr, pass_trials const& trials = {}) {
    if (trials.any())
        return add_with_trials<true>(dest, src, other, n, bound, norm, trials);
    if (norm == nullptr)
        return add_scanned<true, false>(dest, src, other, n, bound).within;
    update_found const found = add_scanned<true, true>(dest, src, other, n, bound);
    *norm = found.norm;
    return found.within;
}

// True when every v[i] is finite.
inline bool all_finite(double const* v, std::size_t n) {
    return all_within(v, n, DBL_MAX);
}

// The largest |v[i]|, or NaN when any element is NaN (a failed solution must not look small).
inline double norm_inf(double const* v, std::size_t n) {
    auto const piece = [v](std::size_t begin, std::size_t end, double largest) {
        // No NaN gets past the first test: the larger of two numbers is fmax's answer
        // without the library call.
        for (std::size_t i = begin; i < end; ++i) {
            if (std::isnan(v[i]))
                return v[i];
            double const a = std::fabs(v[i]);
            if (a > largest)
                largest = a;
        }
        return largest;
    };
    return reduce_pieces(
        n, 0.0,
        [&piece](std::size_t begin, std::size_t end, double largest) {
            return std::isnan(largest) ? largest : piece(begin, end, largest);
        },
        [](double a, double b) {
            return std::isnan(a) ? a : (std::isnan(b) ? b : std::fmax(a, b));
        });
}

// The first index in [begin, end) at which pred(index) holds, end when none does: the serial
// scan's answer. A long range is looked at serially for its first stretch (a test that fails
// usually fails near where it failed last), then in parallel pieces that skip what lies beyond
// the first hit found so far.
template <class Pred> std::size_t find_first(std::size_t begin, std::size_t end, Pred const& pred) {
    std::size_t const head = end - begin < csParallelLength ? end : begin + csParallelLength;
    for (std::size_t i = begin; i < head; ++i)
        if (pred(i))
            return i;
    if (head == end)
        return end;
    std::atomic<std::size_t> first(end);
    for_each_stolen_piece(end - head, [head, &pred, &first](std::size_t from, std::size_t to) {
        for (std::size_t i = head + from; i < head + to; ++i) {
            if (i >= first.load(std::memory_order_relaxed))
                return;
            if (!pred(i))
                continue;
            std::size_t known = first.load(std::memory_order_relaxed);
            while (i < known && !first.compare_exchange_weak(known, i, std::memory_order_relaxed)) {
            }
            return;
        }
    });
    return first.load();
}

// The first index of the largest positive value of ratio(k) over [0, n) (none: index n, value
// 0; NaN values never count), with the largest error(k) beside it (NaN errors never count).
struct worst_entry {
    double ratio = 0.0;
    std::size_t index = 0;
    double error = 0.0;
    bool found = false;
};

template <class Entry> worst_entry find_worst(std::size_t n, Entry const& entry) {
    auto const piece = [&entry](std::size_t begin, std::size_t end, worst_entry w) {
        for (std::size_t k = begin; k < end; ++k) {
            double ratio = 0.0;
            double error = 0.0;
            if (!entry(k, ratio, error))
                continue;
            w.error = std::max(w.error, error);
            if (ratio > w.ratio) {
                w.ratio = ratio;
                w.index = k;
                w.found = true;
            }
        }
        return w;
    };
    return reduce_pieces(n, worst_entry{}, piece, [](worst_entry a, worst_entry b) {
        worst_entry m = a;
        m.error = std::max(a.error, b.error);
        // Equal ratios: the lower index, as the serial scan keeps the first.
        if (b.found &&
            (!a.found || b.ratio > a.ratio || (b.ratio == a.ratio && b.index < a.index))) {
            m.ratio = b.ratio;
            m.index = b.index;
            m.found = true;
        }
        return m;
    });
}

} // namespace voltaic::newton::scan_detail
