// A stretch of code (a Newton point's iterations) whose home-part loops (osprey/slot_parts.h)
// find the arena's other threads waiting for them: a dozen loops an iteration, each started
// through a fresh parallel_for, woke the threads anew each time, and on eight threads a start
// cost about as much as the loop's own work. While a region is open on a thread, its loops are
// handed to tasks held in the region, which spin between loops:
//
//   {
//       osprey::slot_region const region;
//       ... osprey::for_each_slot_part(...) ...   // run by the held tasks, no start
//   }                                            // the held tasks end here
//
// A thread done with its home parts takes those of a run its home thread has not started, or
// whose count has not moved for a while (its home thread held up), not those of a run its home
// thread is going through.
// A held task that waits longer than the limit between two loops goes back to the scheduler,
// and the next loop asks for a new one. A loop whose part throws ends when its other parts have
// ended (a part that starts after the throw is skipped) and rethrows on the calling thread; no
// held task outlives the region. With one thread the region holds nothing. Loops from other
// threads, and loops started inside a loop's part, run as they would without a region.
#pragma once

#include "osprey/export.h"

#include <chrono>
#include <cstddef>
#include <memory>

namespace osprey {

// Longest a held task spins between two loops: a serial stretch longer than this pays a
// wake-up, small beside it.
inline constexpr std::chrono::microseconds csRegionLimit{1000};

class OSPREY_API slot_region {
public:
    // Opens the region on the calling thread when wanted, unless one is open there already (it
    // then does nothing) or the arena has one thread.
    explicit slot_region(bool wanted = true, std::chrono::microseconds limit = csRegionLimit);
    // Ends the held tasks and waits for them.
    ~slot_region();
    slot_region(slot_region const&) = delete;
    slot_region& operator=(slot_region const&) = delete;

    // Whether a region is open on the calling thread and not running one of its loops there:
    // its held tasks then keep the arena's other threads, and a loop of the scheduler's own
    // would run on this thread alone.
    static bool is_open_here();

    // The open region that can run a loop of `parts` home parts on `threads` threads from the
    // calling thread, or nullptr.
    static slot_region* for_loop(std::size_t parts, std::size_t threads);

    // part(context, p) for every p in [0, parts), each exactly once, home parts first; with
    // homes false the parts go in order to whichever thread comes, the caller among them (for
    // a loop whose output the caller reads next on its own).
    void run(std::size_t parts, void (*part)(void const*, std::size_t), void const* context,
             bool homes = true);

    // run() in two halves, for a caller with work of its own beside the loop: start() hands the
    // loop to the held tasks and returns; finish() takes the parts still left, waits for the
    // others and rethrows a part's exception (unless told not to, on the way out of a throw).
    // Until finish(), loops of the calling thread run without the region.
    void start(std::size_t parts, void (*part)(void const*, std::size_t), void const* context,
               bool homes = true);
    void finish(bool rethrow = true);

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

} // namespace osprey
